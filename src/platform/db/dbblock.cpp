#include "platform/db/dbblock.h"

#include "platform/db/dbsql.h"
#include "platform/textcodec.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace db {

namespace {

// Whether the tag's first word is `word` (a tag is one or more words: "SET CONSTRAINTS").
bool tagWordIs(const char *tag, const char *word)
{
    const std::size_t n = std::strlen(word);
    return std::strncmp(tag, word, n) == 0 && (tag[n] == '\0' || tag[n] == ' ');
}

// Whether a result with this tag may have changed what a COMMIT of the block would store.
// Reads (a query's rows, SHOW, FETCH), COPY TO STDOUT, and transaction, cursor, session and
// notification commands leave the database as it was; everything else counts, also a command
// the list does not know and an EXPLAIN, whose ANALYZE runs the statement.
bool tagMayWrite(const char *tag, BlockState::Result result, bool copyOut)
{
    if (!tag[0])
        return false; // no command ended with this result
    if (result == BlockState::Result::Rows)
        return !(tagWordIs(tag, "SELECT") || tagWordIs(tag, "SHOW") || tagWordIs(tag, "FETCH"));
    // A SELECT tag without rows is a SELECT … INTO or CREATE TABLE AS: it made a table.
    static const char *const unchanging[] = {
        "BEGIN",   "START", "COMMIT",   "ROLLBACK", "SAVEPOINT", "RELEASE", "PREPARE", "DEALLOCATE",
        "SET",     "RESET", "SHOW",     "DECLARE",  "CLOSE",     "MOVE",    "FETCH",   "LISTEN",
        "UNLISTEN", "NOTIFY", "LOCK",   "DISCARD",  "CHECKPOINT", "LOAD",
    };
    for (const char *word : unchanging)
        if (tag[0] == word[0] && tagWordIs(tag, word))
            return false;
    return !(copyOut && tagWordIs(tag, "COPY"));
}

// The transaction commands of a short text sent, kept for the two texts read last: the
// layer's own SAVEPOINT and RELEASE of a statement savepoint go with every statement of a
// block, and reading them anew each time (the text decoded, its tokens read) was a fifth of
// such a statement's work in the program. The reading depends on the text's bytes, the
// string rules and the encoding alone, so it is kept per thread, for every connection.
// A text of bytes below 0x80 (the layer's own commands) decodes the same in every client
// encoding but for the backslash and the tilde, which SHIFT_JIS_2004 and JOHAB decode as other
// signs; and without a backslash the string rules read it alike: such a plain text's reading
// is kept whatever the encoding and the rules.
struct TReadCommands {
    QByteArray sent;
    bool plain = false;
    bool standardStrings = true; // of a text that is not plain
    QByteArray iconv;            // the same
    std::vector<TransactionCommand> commands;
};
constexpr qsizetype kKeptCommandText = 64; // longer texts (the user's) are read each time
thread_local TReadCommands keptCommands[2];
thread_local int nextKeptCommands = 0;

bool isPlainCommandText(QByteArrayView text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return uchar(c) < 0x80 && c != '\\' && c != '~'; });
}

QString decodedText(QByteArrayView sent, const QByteArray &iconv)
{
    if (sent.isEmpty())
        return QString();
    if (iconv.isEmpty())
        return QString::fromUtf8(sent.data(), sent.size());
    return textcodec::decode(QByteArray::fromRawData(sent.data(), sent.size()), iconv.constData());
}

} // namespace

BlockState::BlockState() = default;

void BlockState::sessionOpened()
{
    FLevels.clear();
    endSavepoints();
    FInBlock = false;
    FWrote = Written::No;
}

void BlockState::sessionClosed()
{
    sessionOpened();
    ++FGeneration;
}

void BlockState::beginExchange()
{
    FTagEvents.clear();
    FCopyOut = false;
    FEndNote = EndNote::None;
}

void BlockState::noteTag(const char *tag, Result result)
{
    // "ROLLBACK" is the tag of a ROLLBACK (AND CHAIN or not), of a COMMIT of a failed block
    // and of ROLLBACK TO SAVEPOINT alike: readTags tells them apart by the text sent. A
    // prepared transaction is kept by the server, as a committed block is.
    if (result == Result::CopyOut)
        FCopyOut = true;
    if (std::strcmp(tag, "ROLLBACK") == 0)
        FTagEvents.push_back(TagEvent::RollbackTag);
    else if (std::strcmp(tag, "COMMIT") == 0 || std::strcmp(tag, "PREPARE TRANSACTION") == 0)
        FTagEvents.push_back(TagEvent::Commit);
    else if (std::strcmp(tag, "SAVEPOINT") == 0)
        FTagEvents.push_back(TagEvent::SavepointMade);
    else if (std::strcmp(tag, "RELEASE") == 0)
        FTagEvents.push_back(TagEvent::SavepointGone);
    else if (tagMayWrite(tag, result, FCopyOut))
        FTagEvents.push_back(TagEvent::Wrote);
}

void BlockState::noteWrite()
{
    FWrote = Written::Yes;
}

void BlockState::noteMaybeWrite()
{
    if (FWrote == Written::No)
        FWrote = Written::Maybe;
}

void BlockState::readTags(QByteArrayView sent, const TextRulesSource &rules)
{
    if (FTagEvents.empty())
        return;
    // A COMMIT ends the block whatever its text; every other tag of transaction control is
    // matched with its statement: the i-th such tag answers the i-th such statement of the text.
    std::vector<TransactionCommand> read;
    const std::vector<TransactionCommand> *commands = &read;
    if (std::any_of(FTagEvents.begin(), FTagEvents.end(), [](TagEvent e) { return e != TagEvent::Commit && e != TagEvent::Wrote; })) {
        const bool keep = sent.size() <= kKeptCommandText;
        // The string rules and the encoding, read once and only where a reading depends on them.
        std::optional<TextRules> now;
        auto readRules = [&]() -> const TextRules & {
            if (!now)
                now = rules ? rules() : TextRules{};
            return *now;
        };
        const TReadCommands *kept = nullptr;
        if (keep)
            for (const TReadCommands &k : keptCommands) {
                if (k.sent.isNull() || k.sent != sent)
                    continue;
                if (!k.plain) {
                    const TextRules &r = readRules();
                    if (k.standardStrings != r.options.standardStrings || k.iconv != r.iconv)
                        continue;
                }
                kept = &k;
            }
        if (kept) {
            commands = &kept->commands;
        } else {
            const bool plain = keep && isPlainCommandText(sent);
            const TextRules r = plain ? TextRules{} : readRules();
            read = transactionCommands(decodedText(sent, r.iconv), r.options);
            if (keep) {
                TReadCommands &k = keptCommands[nextKeptCommands];
                nextKeptCommands = 1 - nextKeptCommands;
                k = {sent.toByteArray(), plain, plain || r.options.standardStrings, plain ? QByteArray() : r.iconv, read};
            }
        }
    }
    using Kind = TransactionCommand::Kind;
    std::size_t i = 0;
    for (TagEvent &e : FTagEvents) {
        if (e == TagEvent::Wrote) {
            FWrote = Written::Yes;
            continue;
        }
        const TransactionCommand *c = i < commands->size() ? &(*commands)[i] : nullptr;
        ++i;
        if (e == TagEvent::SavepointMade || e == TagEvent::SavepointGone || (c && c->kind == Kind::RollbackTo))
            ++FCommands;
        switch (e) {
        case TagEvent::Commit:
            endSavepoints();
            FWrote = Written::No; // what follows belongs to the next block
            break;
        case TagEvent::RollbackTag:
            if (c && c->kind == Kind::RollbackTo) {
                e = TagEvent::RolledBackTo;
                rollBackToSavepoint(c->name);
            } else {
                // A block's end (also a COMMIT of a failed block): what the text does not tell
                // counts as one, as the server's state afterwards is read anyway.
                e = TagEvent::Rollback;
                endSavepoints();
                FWrote = Written::No;
            }
            break;
        case TagEvent::SavepointMade:
            if (!c || c->kind != Kind::Savepoint)
                FUnsure = true;
            pushSavepoint(c && c->kind == Kind::Savepoint ? c->name : QString());
            break;
        case TagEvent::SavepointGone:
            if (c && c->kind == Kind::Release)
                releaseSavepoint(c->name);
            else
                FUnsure = true;
            break;
        case TagEvent::Rollback:
        case TagEvent::RolledBackTo:
        case TagEvent::Wrote:
            break;
        }
    }
    std::erase(FTagEvents, TagEvent::Wrote); // counted in their place
}

BlockState::Ending BlockState::endExchange(Session session, bool ownBlock, bool live)
{
    // While a COPY goes on or a block of rows fetched ahead is on its way, libpq says only that
    // a command is active: the block stands as it stood.
    const bool inBlock = session == Session::InBlock || session == Session::InFailedBlock
                         || (session == Session::Active && FInBlock);
    // The first end of a block among the exchange's results decides how the block open
    // before it ended ("ROLLBACK; COMMIT" stored nothing).
    std::optional<TagEvent> end;
    for (TagEvent e : FTagEvents)
        if (e == TagEvent::Commit || e == TagEvent::Rollback || e == TagEvent::RollbackTag) {
            end = e;
            break;
        }
    // Writes whose tags were not read with the text sent count all the same.
    if (std::find(FTagEvents.begin(), FTagEvents.end(), TagEvent::Wrote) != FTagEvents.end())
        FWrote = Written::Yes;
    FTagEvents.clear();
    FCopyOut = false;
    Ending out;
    // A block ends when the session leaves it, and also when the exchange ended it and began
    // another at once (COMMIT or ROLLBACK AND CHAIN, "ROLLBACK; BEGIN" sent as one text).
    if (FInBlock && (!inBlock || (end && !ownBlock))) {
        // Its savepoints and the cursors declared in it are gone (those made by the exchange in
        // a block it began, "ROLLBACK; BEGIN; SAVEPOINT a", stand).
        FLevels.clear();
        if (!inBlock || !end)
            endSavepoints();
        if (ownBlock) {
            out.kind = Ending::Kind::OwnBlock;
        } else {
            // The caller's block ended without being stored: by a ROLLBACK or ABORT (typed, AND
            // CHAIN or not, rollback(), or a COMMIT the server answered with one), or by a COMMIT
            // the server refused with an error (a deferred constraint, a serialization failure),
            // after which the server has rolled the block back too. An exchange that committed
            // keeps what it stored.
            out.generation = FGeneration;
            out.kind = end == TagEvent::Commit ? Ending::Kind::Committed : Ending::Kind::RolledBack;
            // Without a ROLLBACK tag the exchange failed; an error after one says too that the
            // block is gone.
            if (end != TagEvent::Commit && live)
                FEndNote = end ? EndNote::RolledBack : EndNote::Refused;
            ++FGeneration;
        }
    }
    if (session == Session::Unknown) {
        FLevels.clear();
        endSavepoints();
        ++FGeneration;
    }
    if (!inBlock)
        FWrote = Written::No;
    FInBlock = inBlock;
    return out;
}

QStringList BlockState::savepointKeys() const
{
    QStringList keys;
    for (const SavepointMark &m : FStack)
        keys << m.key;
    return keys;
}

QString BlockState::keyOf(const QString &name) const
{
    return FKeyRule ? FKeyRule(name) : name;
}

void BlockState::pushSavepoint(const QString &name)
{
    if (name.isEmpty())
        FUnsure = true; // the layer cannot tell which later command reaches it
    FStack.push_back({name.isEmpty() ? QString() : keyOf(name), ++FIds, ++FClock, FWrote});
}

int BlockState::findSavepoint(const QString &name)
{
    const QString key = name.isEmpty() ? QString() : keyOf(name);
    for (int j = int(FStack.size()) - 1; j >= 0 && !key.isEmpty() && !FUnsure; --j) {
        if (FStack[std::size_t(j)].key == key)
            return j;
    }
    FUnsure = true;
    return -1;
}

void BlockState::releaseSavepoint(const QString &name)
{
    const int j = findSavepoint(name);
    if (j >= 0)
        FStack.erase(FStack.begin() + j, FStack.end());
}

void BlockState::rollBackToSavepoint(const QString &name)
{
    const int j = findSavepoint(name);
    if (j < 0)
        return;
    FStack.erase(FStack.begin() + j + 1, FStack.end());
    SavepointMark &mark = FStack[std::size_t(j)];
    const quint64 now = ++FClock;
    // The changes the data sets posted since the savepoint are gone from the server: they put
    // them back. The savepoint stands, begun anew, and what was written after it is undone.
    if (!FUnsure && FOnRollback)
        FOnRollback({FGeneration, mark.since, now});
    mark.since = now;
    FWrote = Written(mark.wroteBefore);
}

void BlockState::endSavepoints()
{
    FOwed = {};
    FStack.clear();
    FUnsure = false;
}

int BlockState::savepointShadows(QByteArrayView name, quint64 id, quint64 commands) const
{
    if (id == 0)
        return -1;
    if (FUnsure) // a work that sent no savepoint command left its savepoint innermost
        return FCommands == commands && !FStack.empty() && FStack.back().id == id ? 0 : -1;
    // The layer's own names are ASCII: a key is the name itself.
    const QLatin1StringView key(name.data(), name.size());
    int shadows = 0;
    for (auto it = FStack.rbegin(); it != FStack.rend(); ++it) {
        if (it->id == id)
            return shadows;
        if (it->key == key)
            ++shadows;
    }
    return -1;
}

bool BlockState::statementSavepointInnermost(quint64 id, quint64 commands) const
{
    return savepointShadows(QByteArrayView(kStatementSavepoint), id, commands) == 0 && !FStack.empty()
           && FStack.back().id == id;
}

bool BlockState::takeOwedRelease(bool sessionInBlock)
{
    const OwedRelease owed = std::exchange(FOwed, OwedRelease{});
    return owed.id && sessionInBlock && FGeneration == owed.generation && statementSavepointInnermost(owed.id, owed.commands);
}

QString BlockState::popLevel()
{
    if (FLevels.empty())
        return QString();
    QString name = std::move(FLevels.back());
    FLevels.pop_back();
    return name;
}

} // namespace db
