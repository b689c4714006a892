#include "platform/db/dbconnection.h"
#include "platform/db/dbconnection_p.h"
#include "platform/db/dbblockend.h"
#include "platform/db/dbencoding.h"
#include "platform/db/dbnamelength.h"

#include "platform/db/dbdataset.h"
#include "platform/db/dbsql.h"
#include "platform/textcodec.h"

#include <QElapsedTimer>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <libintl.h>
#include <libpq-fe.h>
#include <mutex>
#include <poll.h>
#include <utility>

namespace db {

using detail::lostCommits;
using detail::lostCommitsMutex;
using detail::trimmedMessage;

void detail::ResultDeleter::operator()(pg_result *r) const { PQclear(r); }

namespace {

// Characters that glibc's table carries through the round trip but the server's own
// conversion of the encoding turns into others (found by comparing the two tables over
// the symbol, punctuation and full-width ranges).
struct ServerChange { const char *encoding; char16_t from, to; };
const ServerChange kServerChanges[] = {
    {"SHIFT_JIS_2004", 0x00A5, 0x005C}, {"SHIFT_JIS_2004", 0x203E, 0x007E},
    {"SHIFT_JIS_2004", 0xFF3C, 0x005C}, {"SHIFT_JIS_2004", 0xFF5E, 0x007E},
    {"EUC_JIS_2004", 0xFFE3, 0x203E},   {"EUC_JIS_2004", 0xFFE5, 0x00A5},
    {"BIG5", 0x00AF, 0x203E}, {"BIG5", 0x2027, 0x2022}, {"BIG5", 0xFF0F, 0xFFFD},
    {"BIG5", 0xFF3C, 0xFFFD}, {"BIG5", 0xFF5E, 0x223C}, {"BIG5", 0xFFE0, 0x00A2},
    {"BIG5", 0xFFE1, 0x00A3}, {"BIG5", 0xFFE3, 0xFFFD}, {"BIG5", 0xFFE5, 0x00A5},
};

bool hasServerChanges(const QByteArray &encoding)
{
    for (const ServerChange &c : kServerChanges)
        if (encoding == c.encoding)
            return true;
    return false;
}

// What the server makes of `ch` in `encoding`, or 0 when it keeps it.
char16_t serverChangeOf(const QByteArray &encoding, QChar ch)
{
    for (const ServerChange &c : kServerChanges)
        if (ch.unicode() == c.from && encoding == c.encoding)
            return c.to;
    return 0;
}

// Two reports of one failure as one text: libpq repeats the result's words in the
// connection's message, so a text that holds the other is taken alone.
QString joinedWords(const QString &first, const QString &second)
{
    if (second.isEmpty() || first.contains(second))
        return first;
    if (first.isEmpty() || second.contains(first))
        return second;
    return first + QLatin1Char('\n') + second;
}

// What every report of a lost connection says first, whichever call finds it lost.
const char16_t *const kLostConnectionText = u"データベースとの接続が切断されています。再接続してください。";
// Said with the first report of a loss that found the caller's block open: the server rolled
// it back, so what was posted in it and not committed is not in the database.
const char16_t *const kLostBlockText =
    u"開いていたトランザクションはサーバーによってロールバックされました。コミットされていない変更は保存されていません。";
// The same for a block that may have written: it ran a statement whose tag cannot tell (a
// SELECT that calls a routine).
const char16_t *const kMaybeLostBlockText =
    u"開いていたトランザクションはサーバーによってロールバックされました。コミットされていない変更があった場合、"
    u"その変更は保存されていません。";
// Said with the first report of a loss that cut short a COMMIT of a block that had written: the
// server may have stored the block before the connection went, or not.
const char16_t *const kUnknownCommitText =
    u"COMMIT の応答を受け取る前に接続が切断されたため、トランザクションがコミットされたかどうかは不明です。";
// ... followed by one of these: whether a later session can ask the server.
const char16_t *const kUnknownCommitTracedText =
    u"同じデータベースに接続し直すと、サーバーでの結果をお知らせします。同じ変更をもう一度行う前に、その結果を確かめてください。";
const char16_t *const kUnknownCommitUntracedText =
    u"接続し直して、変更が保存されているかどうかを確かめてください。";
// ... and after the first of them when the record could not be written to its file.
const char16_t *const kUnknownCommitUnfiledText =
    u"この記録はファイルに保存できなかったため、プログラムを終了するまでの間だけ保たれます。";
// Said with the first report of a loss that cut short a statement outside any block that may
// have stored something: the server commits each such statement before it answers.
const char16_t *const kUnknownStatementText =
    u"文の応答を受け取る前に接続が切断されたため、その文の変更が保存されたかどうかは不明です。"
    u"接続し直して、データを確かめてください。";

// Said with the first report of a loss that came after the server had answered the COMMIT: its
// tag is the answer.
const char16_t *const kAnsweredCommitText =
    u"COMMIT の応答は接続が切断される前に届いていました。トランザクションはコミットされ、変更は保存されています。";
// Said with the first report of a loss found while the layer's own preparation of a change (the
// block's BEGIN, the read of its transaction id) was on its way: the change itself was never sent.
const char16_t *const kNotSentText =
    u"変更をサーバーに送る前に接続が切断されたため、この変更は保存されていません。";

// Said first with the error of an exchange that ended the caller's block without storing it
// (a COMMIT the server refused: a deferred constraint, a serialization failure, any error at
// commit): the server rolled the block back.
const char16_t *const kRefusedCommitText =
    u"トランザクションはコミットされずにロールバックされました。コミットされていない変更は保存されていません。";
// Said first with the error of a statement that failed after the caller's block had ended in a
// rollback ("ROLLBACK; BEGIN; …" sent as one text), or that failed where its own savepoint
// commands had taken the statement's savepoint away, so that the layer rolled the failed block
// back: the error alone would let the user believe that the block and its changes were kept.
const char16_t *const kRolledBackBlockText =
    u"開いていたトランザクションはロールバックされました。コミットされていない変更は保存されていません。";

// libpq's line for a wait on a socket it has already closed: once it finds a connection
// closed without a word from the server (a server stopped at once, a network cut), every wait
// for a result adds it after its own "server closed the connection unexpectedly". It says
// nothing of the loss, so the report leaves it out, in English and in libpq's translation.
QString withoutClosedSocketLine(const QString &words)
{
    static const QStringList lines = [] {
        QStringList out{QStringLiteral("invalid socket")};
        const QByteArray domain = "libpq5-" + QByteArray::number(PQlibVersion() / 10000);
        const QString translated = QString::fromUtf8(dgettext(domain.constData(), "invalid socket\n")).trimmed();
        if (!translated.isEmpty() && !out.contains(translated))
            out << translated;
        return out;
    }();
    QStringList kept = words.split(QLatin1Char('\n'));
    kept.removeIf([](const QString &line) { return lines.contains(line.trimmed()); });
    return kept.join(QLatin1Char('\n'));
}

// The report of a connection found lost: the line every later call gives too, then the
// words of the server or of libpq on why it ended (kept for the user and for support).
QString lostConnectionMessage(const QString &given)
{
    const QString head = QString::fromUtf16(kLostConnectionText);
    const QString reason = withoutClosedSocketLine(given);
    if (reason.isEmpty())
        return head;
    if (reason.startsWith(head))
        return reason;
    return head + QLatin1Char('\n') + reason;
}

} // namespace

QString detail::trimmedMessage(QString text)
{
    while (!text.isEmpty() && text.back().isSpace())
        text.chop(1);
    return text;
}

Connection::Connection()
{
    FBlockState.setKeyRule([this](const QString &name) { return savepointKey(name); });
    // The changes the data sets posted since a savepoint rolled back to are gone from the
    // server: they put them back (once the running call has returned).
    FBlockState.setRollbackListener([this](const BlockState::RolledBackTo &r) {
        if (FConn && PQstatus(FConn) == CONNECTION_OK)
            DataSet::savepointRolledBack(this, r.generation, r.since, r.until);
    });
}

Connection::~Connection()
{
    close();
    DataSet::forgetConnection(this);
}

QString Connection::param(const QString &name) const
{
    return FParams.value(name);
}

void Connection::setParam(const QString &name, const QString &value)
{
    FParams.insert(name, value);
}

void Connection::clearParams()
{
    FParams.clear();
}

void Connection::close()
{
    if (FBusy) {
        // Asked from inside a waiting call (the call waiter let an event through): the
        // call still uses the connection, so it closes once the call has returned.
        FCloseWhenIdle = true;
        cancel();
        return;
    }
    // Open data sets keep the rows they hold, but lose their cursor.
    const std::vector<DataSet *> sets = FDataSets;
    for (DataSet *ds : sets)
        ds->connectionGone();
    FDataSets.clear();
    FPendingFetch = nullptr; // dropped with the connection
    if (FCancel) {
        PQfreeCancel(FCancel);
        FCancel = nullptr;
    }
    if (FConn) {
        PQfinish(FConn);
        FConn = nullptr;
    }
    FBlockState.sessionClosed();
    FOwnBlock = false;
    FOwnReaders.clear();
    FOwnMayWrite = false;
    FOwnLocks.clear();
    FSettingsOwed = false;
    FDateStyleWatch = false;
    FLostReason.clear();
    FLossReported = false;
    FLossNoted = false;
    FLossOutcome = LossOutcome::None;
    FLostChanges = false;
    FLostMaybeChanges = false;
    FLostCommitTraced = false;
    FLostCommitUnfiled = false;
    FBlockXid = {};
    FSystemId.reset();
    dropCatalogCaches();
}

void Connection::dropCatalogCaches()
{
    // A cache still in a caller's hands is stale from now on; the connection lets go of all.
    markCatalogChanged();
    FCatalogCaches.clear();
}

void Connection::notifyStatement(const QString &sql)
{
    notifyStatement(sql, mayChangeCatalog(sql, sqlLexOptions()));
}

void Connection::notifyStatement(const QString &sql, bool changesCatalog)
{
    noteCatalogEffect(changesCatalog);
    observeStatement(sql);
}

void Connection::observeStatement(const QString &sql)
{
    ++FStatementCount;
    if (FStatementObserver)
        FStatementObserver(sql);
}

void Connection::noteCatalogEffect(bool changesCatalog)
{
    // Before the statement is sent, so that nothing read after it is taken for current. In
    // a failed block the server refuses every statement but the one that ends the block,
    // and that rolls back (a COMMIT too).
    if (changesCatalog || transactionState() == TransactionState::InFailedBlock)
        markCatalogChanged();
}

bool Connection::isConnected() const
{
    return FConn && PQstatus(FConn) == CONNECTION_OK;
}

int Connection::serverVersion() const
{
    return FConn ? PQserverVersion(FConn) : 0;
}

int Connection::dbVer() const
{
    const int v = serverVersion();
    if (v >= 100000)
        return (v / 10000) * 10000 + (v % 10000) * 100; // from 10 on: major.minor
    return v;
}

int Connection::backendPid() const
{
    return FConn ? PQbackendPID(FConn) : 0;
}

QString Connection::sessionDatabase() const
{
    return FConn ? QString::fromUtf8(PQdb(FConn)) : QString();
}

QString Connection::sessionHost() const
{
    return FConn ? QString::fromUtf8(PQhost(FConn)) : QString();
}

QString Connection::sessionPort() const
{
    return FConn ? QString::fromUtf8(PQport(FConn)) : QString();
}

QString Connection::encryptPassword(const QString &password, const QString &user) const
{
    if (!FConn)
        throw Error(Error::Kind::Usage, QStringLiteral("not connected"));
    const QByteArray pw = encode(password);
    const QByteArray us = encode(user);
    char *verifier = PQencryptPasswordConn(FConn, pw.constData(), us.constData(), nullptr);
    if (!verifier)
        throw Error(Error::Kind::Client, decode(PQerrorMessage(FConn), int(std::strlen(PQerrorMessage(FConn)))).trimmed());
    const QString out = QString::fromLatin1(verifier);
    PQfreemem(verifier);
    return out;
}

QStringList Connection::takeNotices()
{
    QStringList out;
    out.swap(FNotices);
    return out;
}

std::vector<Connection::Notification> Connection::takeNotifications()
{
    collectNotifications();
    std::vector<Notification> out;
    out.swap(FNotifications);
    return out;
}

void Connection::collectNotifications()
{
    if (!FConn)
        return;
    while (PGnotify *n = PQnotifies(FConn)) {
        if (FKeepNotifications)
            FNotifications.push_back({decode(n->relname, int(std::strlen(n->relname))),
                                      decode(n->extra, int(std::strlen(n->extra))), n->be_pid});
        PQfreemem(n);
    }
}

void Connection::noticeReceiver(void *arg, const PGresult *res)
{
    auto *self = static_cast<Connection *>(arg);
    const char *sev = PQresultErrorField(res, PG_DIAG_SEVERITY);
    const char *msg = PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY);
    QString text;
    if (sev && msg) {
        text = self->decode(sev, int(std::strlen(sev))) + QStringLiteral(": ")
               + self->decode(msg, int(std::strlen(msg)));
    } else {
        const char *all = PQresultErrorMessage(res);
        text = trimmedMessage(self->decode(all, int(std::strlen(all))));
    }
    self->FNotices.append(text);
}

// ---- encoding ------------------------------------------------------------------------

QString Connection::clientEncoding() const
{
    if (!FConn)
        return QString();
    // The name iconvNow() keeps stands while libpq's number of the encoding does: no walk
    // through every parameter the server reported (the script runner asks before and after
    // each statement).
    iconvNow();
    if (FEncodingId >= 0 && FEncodingId == PQclientEncoding(FConn))
        return QString::fromLatin1(FEncodingName);
    const char *enc = PQparameterStatus(FConn, "client_encoding");
    return enc ? QString::fromLatin1(enc) : QString();
}

QString Connection::serverEncoding() const
{
    const char *enc = FConn ? PQparameterStatus(FConn, "server_encoding") : nullptr;
    return enc ? QString::fromLatin1(enc) : QString();
}

SqlLexOptions Connection::sqlLexOptions() const
{
    SqlLexOptions options;
    const char *scs = FConn ? PQparameterStatus(FConn, "standard_conforming_strings") : nullptr;
    options.standardStrings = !scs || qstrcmp(scs, "off") != 0;
    return options;
}

QByteArray Connection::iconvNow() const
{
    // libpq keeps the encoding's number beside the name the server reported and changes both
    // together: while the number stands, so does the name, which is not looked up again
    // (a walk through every parameter the server reported, each statement).
    const int id = FConn ? PQclientEncoding(FConn) : -1;
    if (id >= 0 && id == FEncodingId)
        return FIconvName;
    const char *enc = FConn ? PQparameterStatus(FConn, "client_encoding") : nullptr;
    if (!enc)
        return QByteArray();
    if (FEncodingName != enc) {
        FEncodingName = enc;
        const char *ic = iconvNameOf(enc);
        FIconvName = ic ? QByteArray(ic) : QByteArray();
    }
    // A name libpq does not know counts as SQL_ASCII there: the number then stands for more
    // than one name and is not relied on.
    const char *named = id >= 0 ? pg_encoding_to_char(id) : nullptr;
    FEncodingId = named && std::strcmp(named, enc) == 0 ? id : -1;
    return FIconvName;
}

QString Connection::decodeIn(const QByteArray &iconv, const char *bytes, int length)
{
    if (length <= 0)
        return QString();
    if (iconv.isEmpty())
        return textcodec::fromUtf8(QByteArrayView(bytes, length));
    return textcodec::decode(QByteArray::fromRawData(bytes, length), iconv.constData());
}

QByteArray Connection::encode(const QString &text) const
{
    const QByteArray ic = iconvNow();
    if (ic.isEmpty())
        return encodeUtf8(text); // UTF-8 carries every character; the parameter's character set may not
    if (text.contains(QChar(0)))
        throw Error(Error::Kind::Refused,
                    QStringLiteral("送信するテキストに NUL 文字 (0x00) が含まれているため、送信しませんでした。"));
    return encodeIn(text, ic, FEncodingName);
}

QByteArray Connection::encodeUtf8(const QString &text) const
{
    if (text.contains(QChar(0)))
        throw Error(Error::Kind::Refused,
                    QStringLiteral("送信するテキストに NUL 文字 (0x00) が含まれているため、送信しませんでした。"));
    if (!FCharacterSetIconv.isEmpty())
        encodeIn(text, FCharacterSetIconv, FCharacterSetName);
    return text.toUtf8();
}

QByteArray Connection::quoteIdent(const QString &name) const
{
    const QByteArray bytes = encode(name);
    char *q = FConn ? PQescapeIdentifier(FConn, bytes.constData(), std::size_t(bytes.size())) : nullptr;
    if (!q)
        throw Error(Error::Kind::Refused, QStringLiteral("名前 %1 を引用符で囲めません。").arg(name));
    QByteArray out(q);
    PQfreemem(q);
    return out;
}

QByteArray Connection::encodeIn(const QString &text, const QByteArray &iconv, const QByteArray &pgEncoding)
{
    bool ok = true;
    QByteArray out = textcodec::encode(text, iconv.constData(), &ok);
    bool changed = !ok || textcodec::decode(out, iconv.constData()) != text;
    if (!changed && hasServerChanges(pgEncoding))
        changed = std::any_of(text.cbegin(), text.cend(), [&](QChar ch) { return serverChangeOf(pgEncoding, ch) != 0; });
    if (changed)
        throw Error(Error::Kind::Refused, changedCharacterMessage(text, iconv, pgEncoding));
    return out;
}

void Connection::noteCharacterSet()
{
    // The server's name of it ("sjis" and "Shift_JIS" are SJIS, "unicode" UTF8); UTF8 and
    // SQL_ASCII need no check.
    QByteArray name = FParams.value(QStringLiteral("CharacterSet")).trimmed().toLatin1();
    if (const int id = name.isEmpty() ? -1 : pg_char_to_encoding(name.constData()); id >= 0)
        name = pg_encoding_to_char(id);
    const char *iconv = name.isEmpty() ? nullptr : iconvNameOf(name.constData());
    FCharacterSetName = iconv ? name : QByteArray();
    FCharacterSetIconv = iconv ? QByteArray(iconv) : QByteArray();
}

QString Connection::changedCharacterMessage(const QString &text, const QByteArray &iconv, const QByteArray &pgEncoding)
{
    const QString encoding = QString::fromLatin1(pgEncoding);
    // Only on the way to a refusal: the first character that does not come back as itself.
    int line = 1, column = 1;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype n = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString ch = text.mid(i, n);
        bool ok = true;
        // The look-alike the encoding would write, to name it.
        const QByteArray bytes = textcodec::encode(ch, iconv.constData(), &ok, textcodec::LookAlike::Accept);
        QString back = ok ? textcodec::decode(bytes, iconv.constData()) : QString();
        if (ok && back == ch)
            if (const char16_t server = serverChangeOf(pgEncoding, ch.at(0)))
                back = QString(QChar(server));
        if (!ok || back != ch) {
            const QString where = QStringLiteral("%1 行 %2 文字目").arg(line).arg(column);
            const QString code = QStringLiteral("U+%1").arg(ch.toUcs4().value(0), 4, 16, QLatin1Char('0')).toUpper();
            if (!ok)
                return QStringLiteral("文字「%1」(%2, %3) はクライアントの文字コード %4 で表せないため、送信しませんでした。")
                    .arg(ch, code, where, encoding);
            const QString backCode = QStringLiteral("U+%1").arg(back.toUcs4().value(0), 4, 16, QLatin1Char('0')).toUpper();
            return QStringLiteral("文字「%1」(%2, %3) はクライアントの文字コード %4 では「%5」(%6) に変わってしまうため、送信しませんでした。")
                .arg(ch, code, where, encoding, back, backCode);
        }
        if (ch == QLatin1String("\n")) {
            ++line;
            column = 1;
        } else {
            ++column;
        }
        i += n;
    }
    return QStringLiteral("クライアントの文字コード %1 で正しく送れない文字が含まれているため、送信しませんでした。").arg(encoding);
}

QString Connection::decode(const char *bytes, int length) const
{
    return decodeIn(iconvNow(), bytes, length);
}

// ---- errors ----------------------------------------------------------------------------

void Connection::raise(Error error, Filter filter)
{
    if (!FErrorFilter)
        filter = Filter::Never;
    const BlockState::EndNote note = FBlockState.takeEndNote();
    if (note != BlockState::EndNote::None && error.kind != Error::Kind::ConnectionLost)
        error.message = QString::fromUtf16(note == BlockState::EndNote::Refused ? kRefusedCommitText : kRolledBackBlockText)
                        + QLatin1Char('\n') + error.message;
    std::optional<Error> e(error);
    if (FOnError)
        FOnError(e);
    if (!e) {
        // The handler cleared it. The layer's own work (fetching, edits, COPY, transaction
        // control) cannot go on as if it had succeeded: there the error is raised anyway.
        if (filter == Filter::Never)
            throw error;
        return;
    }
    if (filter == Filter::Apply && errorIsFiltered(e->message))
        return;
    throw *e;
}

Error Connection::errorOf(const PGresult *res) const
{
    auto field = [&](int code) {
        const char *v = PQresultErrorField(res, code);
        return v ? decode(v, int(std::strlen(v))) : QString();
    };
    Error e;
    e.kind = Error::Kind::Server;
    e.severity = field(PG_DIAG_SEVERITY);
    e.sqlState = field(PG_DIAG_SQLSTATE);
    e.primary = field(PG_DIAG_MESSAGE_PRIMARY);
    e.detail = field(PG_DIAG_MESSAGE_DETAIL);
    e.hint = field(PG_DIAG_MESSAGE_HINT);
    e.context = field(PG_DIAG_CONTEXT);
    e.position = field(PG_DIAG_STATEMENT_POSITION).toInt();
    if (e.primary.isEmpty()) {
        // Made by libpq itself (lost connection, protocol trouble): its own text.
        const char *all = PQresultErrorMessage(res);
        e.message = trimmedMessage(decode(all, int(std::strlen(all))));
        if (e.message.isEmpty() && FConn)
            e.message = trimmedMessage(QString::fromLocal8Bit(PQerrorMessage(FConn)));
        e.kind = Error::Kind::Client;
    } else {
        e.message = e.severity + QStringLiteral(": ") + e.primary;
        if (!e.detail.isEmpty())
            e.message += QStringLiteral("\nDETAIL: ") + e.detail;
        if (!e.hint.isEmpty())
            e.message += QStringLiteral("\nHINT: ") + e.hint;
    }
    if (e.sqlState == QLatin1String("57014") && FCancelRequested)
        e.kind = Error::Kind::Cancelled; // ended at the user's request, not by a time-out
    if (FConn && PQstatus(FConn) == CONNECTION_BAD) {
        e.kind = Error::Kind::ConnectionLost;
        const QString lost = trimmedMessage(QString::fromLocal8Bit(PQerrorMessage(FConn)));
        e.message = lossMessage(joinedWords(e.message, lost));
        FLossReported = true;
    }
    return e;
}

void Connection::raiseFromResult(const PGresult *res, Filter filter)
{
    raise(errorOf(res), filter);
}

void Connection::raiseConnectionError(Filter filter)
{
    const QString text = trimmedMessage(QString::fromLocal8Bit(PQerrorMessage(FConn)));
    if (PQstatus(FConn) != CONNECTION_BAD) {
        raise(Error(Error::Kind::Client, text), filter);
        return;
    }
    // The words of the exchange that found the loss come first; libpq's own follow when they add to them.
    FLossReported = true;
    raise(Error(Error::Kind::ConnectionLost, lossMessage(joinedWords(FLostReason, text))), filter);
}

void Connection::noteBlockLoss() const
{
    if (FLossNoted || !FConn || PQstatus(FConn) != CONNECTION_BAD)
        return;
    FLossNoted = true;
    if (FOwnBlock)
        return; // the layer's own block only read
    if (FBlockState.inBlock()) {
        // A COMMIT on its way may have reached the server, which then stored the block before
        // the connection went; or not. Which, only the server can tell (resolveLostCommits): the
        // rows the data sets posted in the block stay as they stand.
        if (FAnswerOwed && !FSentInFailedBlock && FBlockState.mayHaveWritten() && textCommits(FInFlight)) {
            // The COMMIT's tag came before the loss: that is the server's answer, the block stored.
            if (commitsAnswered()) {
                FLossOutcome = LossOutcome::Committed;
                return;
            }
            const quint64 generation = FBlockState.generation();
            const bool xidKnown = FBlockXid.generation == generation;
            if (xidKnown && FBlockXid.xid == 0)
                return; // the block had no transaction id: it changed nothing a COMMIT stores
            FLossOutcome = LossOutcome::CommitUnknown;
            FLostCommitTraced = xidKnown;
            const std::lock_guard<std::mutex> lock(lostCommitsMutex());
            if (xidKnown) {
                lostCommits().push_back({FSystemId.value_or(QString()), sessionHost(), sessionPort(),
                                         QString::fromLocal8Bit(PQuser(FConn)), sessionDatabase(), FBlockXid.xid,
                                         DataSet::changedInBlock(this, generation), generation});
                FLostCommitUnfiled = !detail::fileLostCommit(lostCommits().back());
            }
            return;
        }
        // Anything else: the block never ended, and the server rolls back what it held.
        FLossOutcome = LossOutcome::RolledBack;
        FLostChanges = FBlockState.wrote();
        FLostMaybeChanges = FBlockState.mayHaveWritten();
        // The data sets put back the rows they posted in it, as the server holds them again.
        DataSet::blockRolledBack(this, FBlockState.generation());
        return;
    }
    // The layer's own control text (the BEGIN and transaction-id read before a change that
    // commits at once) stores nothing: the caller's change had not been sent.
    if (FAnswerOwed && FInControl.load()) {
        FLossOutcome = LossOutcome::NotSent;
        return;
    }
    // Outside a block the server commits each statement before it answers; a read of the
    // program's own stores nothing, whatever routines it calls (obj_description, format_type).
    if (FAnswerOwed && !FInFlight.isEmpty() && !FInFlightReads
        && mayStoreOutsideBlock(decode(FInFlight.data(), int(FInFlight.size())), sqlLexOptions()))
        FLossOutcome = LossOutcome::StatementUnknown;
}

QString Connection::lossMessage(const QString &reason) const
{
    noteBlockLoss();
    const QString head = lostConnectionMessage(QString());
    QString text = lostConnectionMessage(reason);
    QString said;
    switch (FLossOutcome) {
    case LossOutcome::RolledBack:
        // Only a block that had written lost anything: a block that only read (every statement
        // of a connection that keeps its block open runs in one) says nothing of changes.
        if (FLostChanges || FLostMaybeChanges)
            said = QString::fromUtf16(FLostChanges ? kLostBlockText : kMaybeLostBlockText);
        break;
    case LossOutcome::CommitUnknown:
        said = QString::fromUtf16(kUnknownCommitText) + QLatin1Char('\n')
               + QString::fromUtf16(FLostCommitTraced ? kUnknownCommitTracedText : kUnknownCommitUntracedText);
        if (FLostCommitTraced && FLostCommitUnfiled)
            said += QLatin1Char('\n') + QString::fromUtf16(kUnknownCommitUnfiledText);
        break;
    case LossOutcome::StatementUnknown:
        said = QString::fromUtf16(kUnknownStatementText);
        break;
    case LossOutcome::Committed:
        said = QString::fromUtf16(kAnsweredCommitText);
        break;
    case LossOutcome::NotSent:
        said = QString::fromUtf16(kNotSentText);
        break;
    case LossOutcome::None:
        break;
    }
    if (!said.isEmpty())
        text.insert(head.size(), QLatin1Char('\n') + said);
    return text;
}

namespace {
// protect()'s savepoint: one name for every statement. Savepoints of one name nest, and
// RELEASE or ROLLBACK TO reach the innermost, which is always the running call's own. A new
// name per statement made each one a statement of its own for the server's statement
// statistics, which then spent its time evicting entries during long scripts. The texts are
// made once: they go with every statement of a block.
const QByteArray kStatementSavepointName(kStatementSavepoint);
const QByteArray kStatementMake(savepointMake(kStatementSavepointName));
const QByteArray kStatementRelease(savepointRelease(kStatementSavepointName));
const QByteArray kStatementReleaseAndMake(kStatementRelease + "; " + kStatementMake);
} // namespace

bool Connection::commitsAnswered() const
{
    const int tags = FBlockState.commitTags();
    if (tags == 0)
        return false;
    int commits = 0;
    for (const TransactionCommand &c : transactionCommands(decode(FInFlight.data(), int(FInFlight.size())), sqlLexOptions()))
        commits += c.kind == TransactionCommand::Kind::Commit ? 1 : 0;
    return tags >= commits;
}

bool Connection::textCommits(QByteArrayView text) const
{
    // The layer's own statement savepoints, which go with every statement of a block, never
    // commit: they are known by their text before any byte is read for the words.
    if (text == kStatementMake || text == kStatementReleaseAndMake || text == kStatementRelease)
        return false;
    // Most texts name none of the words: they are not read. The look runs before every
    // statement of a block that has written, so it skips the bytes no word begins with by a
    // table and compares the rest in place (ASCII letters folded by their 0x20 bit).
    static constexpr auto kFirst = [] {
        std::array<bool, 256> t{};
        for (unsigned char ch : {'c', 'C', 'e', 'E', 'p', 'P'})
            t[ch] = true;
        return t;
    }();
    const char *const end = text.data() + text.size();
    auto names = [end](const char *at, const char *word) {
        for (; *word; ++at, ++word)
            if (at == end || char(*at | 0x20) != *word)
                return false;
        return true;
    };
    bool named = false;
    for (const char *at = text.data(); at != end && !named; ++at) {
        if (!kFirst[static_cast<unsigned char>(*at)])
            continue;
        const char ch = char(*at | 0x20);
        named = names(at, ch == 'c' ? "commit" : ch == 'e' ? "end" : "prepare");
    }
    if (!named)
        return false;
    for (const TransactionCommand &c : transactionCommands(decode(text.data(), int(text.size())), sqlLexOptions())) {
        if (c.kind == TransactionCommand::Kind::Commit)
            return true;
        if (c.kind == TransactionCommand::Kind::Rollback)
            return false;
    }
    return false;
}

Connection::InFlightGuard::InFlightGuard(Connection *conn, QByteArrayView sent, bool reads) : c(conn)
{
    c->FInFlight = sent;
    c->FAnswerOwed = true;
    c->FInFlightReads = reads;
}

Connection::InFlightGuard::~InFlightGuard()
{
    c->FInFlight = {};
    c->FAnswerOwed = false;
    c->FInFlightReads = false;
}

void Connection::noteLoss(const pg_result *res)
{
    noteBlockLoss();
    if (!FConn || PQstatus(FConn) != CONNECTION_BAD || !FLostReason.isEmpty())
        return;
    const char *words = res ? PQresultErrorMessage(res) : "";
    FLostReason = trimmedMessage(words[0] ? decode(words, int(std::strlen(words)))
                                          : QString::fromLocal8Bit(PQerrorMessage(FConn)));
}

void Connection::requireOpen() const
{
    if (!FConn)
        throw Error(Error::Kind::ConnectionLost, QStringLiteral("データベースに接続されていません。"));
    if (PQstatus(FConn) == CONNECTION_BAD) {
        // The first report of the loss says why, when an exchange that raised nothing found it.
        const bool first = !FLossReported;
        FLossReported = true;
        throw Error(Error::Kind::ConnectionLost, first ? lossMessage(FLostReason)
                                                      : QString::fromUtf16(kLostConnectionText));
    }
}

// ---- running -----------------------------------------------------------------------------

Connection::ResultPtr Connection::finish(PGresult *raw, Filter filter)
{
    ResultPtr res(raw);
    if (!res) {
        afterCommand();
        raiseConnectionError(filter);
        return nullptr;
    }
    switch (PQresultStatus(res.get())) {
    case PGRES_COPY_IN:
    case PGRES_COPY_OUT:
    case PGRES_COPY_BOTH:
        // Only copyIn() and copyOut() carry a COPY's data: anywhere else the COPY is ended
        // here, before anything else is sent, and the block follows what the server did.
        if (!FCopyAsked)
            return endUnaskedCopy(std::move(res), filter);
        [[fallthrough]];
    case PGRES_COMMAND_OK:
    case PGRES_TUPLES_OK:
    case PGRES_EMPTY_QUERY:
        afterCommand();
        FBlockState.clearEndNote(); // no error of this exchange to say it with
        return res;
    default:
        afterCommand();
        raiseFromResult(res.get(), filter);
        return nullptr;
    }
}


bool Connection::takeOwedRelease()
{
    return FBlockState.takeOwedRelease(FConn && PQstatus(FConn) == CONNECTION_OK && PQtransactionStatus(FConn) == PQTRANS_INTRANS);
}

void Connection::settle()
{
    // Every send begins here: a connection whose call is still waiting takes no other.
    requireIdle();
    if (FPendingFetch) {
        // Another result's answer (or this one's, asked for ahead): taken first, on behalf of
        // the call, whose Esc gives up the wait and the call, not that result's work.
        DataSet *ds = FPendingFetch;
        FPendingFetch = nullptr;
        ++FOnBehalf;
        const bool taken = [&] {
            const auto behalf = qScopeGuard([this] { --FOnBehalf; });
            return ds->collectFetch();
        }();
        // A close asked while that answer was awaited happens now, before anything is sent.
        closeIfAsked();
        if (!taken)
            throwAbandoned();
        requireOpen();
    }
    if (FBlockState.owesRelease() && takeOwedRelease())
        runControl(kStatementRelease);
    if (FSettingsOwed || FDateStyleWatch)
        fixOutputSettings();
}

PGresult *Connection::execRaw(const char *sql)
{
    settle();
    ++FRoundTrips;
    return exec([&] { return PQsendQuery(FConn, sql); }, QByteArrayView(sql));
}

namespace {
CallWaiter *&callWaiterSlot()
{
    static CallWaiter *waiter = nullptr;
    return waiter;
}
} // namespace

CallWaiter *setCallWaiter(CallWaiter *waiter)
{
    CallWaiter *old = callWaiterSlot();
    callWaiterSlot() = waiter;
    return old;
}

CallWaiter *Connection::callWaiter()
{
    return callWaiterSlot();
}

int Connection::setCallWaitDelay(int ms)
{
    const int old = FCallWaitDelay;
    FCallWaitDelay = std::max(0, ms);
    return old;
}

void Connection::requireIdle() const
{
    if (FBusy)
        throw Error(Error::Kind::Refused,
                    QStringLiteral("この接続では別の処理を実行中です。処理が終わってから、もう一度実行してください。"));
}

void Connection::awaitResult(const QElapsedTimer &clock, qint64 &nextHook)
{
    awaitWhile(clock, nextHook, [this] { return PQisBusy(FConn) != 0; });
}

template <class Waiting>
void Connection::awaitWhile(const QElapsedTimer &clock, qint64 &nextHook, Waiting waiting)
{
    // The server ignores a cancel that comes before it has begun the statement (while it
    // still reads it). So after a cancel, a quiet second sends it again, until the
    // statement ends.
    constexpr qint64 kCancelAgainMs = 1000;
    // The clock is read once before and once after each wait: a short statement waits once.
    if (!FConn || !waiting()) {
        FMeanwhile = nullptr;
        return;
    }
    if (FMeanwhile) {
        const std::function<void()> work = std::move(FMeanwhile);
        FMeanwhile = nullptr;
        work();
    }
    qint64 now = clock.elapsed();
    qint64 lastHeard = now;
    do {
        CallWaiter *waiter = callWaiterSlot();
        qint64 timeout = -1;
        if (waiter)
            timeout = std::clamp<qint64>(nextHook - now, 0, kCallWaitIntervalMs * 4);
        if (FCancelRequested) {
            const qint64 untilAgain = std::max<qint64>(0, lastHeard + kCancelAgainMs - now);
            timeout = timeout < 0 ? untilAgain : std::min(timeout, untilAgain);
        }
        const int socket = PQsocket(FConn);
        if (socket < 0)
            return; // PQgetResult reports the trouble
        pollfd pfd{socket, POLLIN, 0};
        const int rc = ::poll(&pfd, 1, int(timeout));
        if (rc < 0 && errno != EINTR)
            return;
        if (rc > 0 && PQconsumeInput(FConn) == 0)
            return; // a broken connection: PQgetResult returns the error
        now = clock.elapsed();
        if (rc > 0) {
            lastHeard = now;
        } else if (FCancelRequested && now - lastHeard >= kCancelAgainMs) {
            cancel();
            lastHeard = now = clock.elapsed();
        }
        if (waiter && now >= nextHook) {
            waiter->waiting(*this);
            now = clock.elapsed();
            nextHook = now + kCallWaitIntervalMs;
        }
    } while (FConn && waiting() && !(FForeignWait.load() > 0 && FWaitAbandoned.load()));
}

Connection::BusyGuard::BusyGuard(Connection *conn) : c(conn)
{
    c->requireIdle();
    c->FBusy = true;
    c->FCancelRequested = false;
}

Connection::BusyGuard::~BusyGuard()
{
    c->FBusy = false;
    c->closeIfAsked();
}

void Connection::closeIfAsked()
{
    if (FCloseWhenIdle && !FBusy) {
        FCloseWhenIdle = false;
        close();
    }
}

bool Connection::awaitAnswer()
{
    if (!FConn || FBusy || !PQisBusy(FConn))
        return true;
    FBusy = true;
    FCancelRequested = false;
    // Waited for on behalf of another call: Esc gives the wait up, never the answer's work.
    std::optional<ForeignWait> foreign;
    if (FOnBehalf > 0)
        foreign.emplace(this);
    FWaitAbandoned = false;
    try {
        awaitWhole();
    } catch (...) {
        FBusy = false;
        throw;
    }
    FBusy = false;
    return !(foreign && FWaitAbandoned.load() && FConn && PQisBusy(FConn));
}

void Connection::discardLeftovers()
{
    // What an earlier exchange left behind (unread results, a COPY that no path of the layer
    // should leave open) is ended first, as PQexec does, so that the new command can be sent.
    // Its results are read as an exchange of their own: the block follows what they did (a
    // COPY ended with an error has failed the block, which the caller's next step then sees).
    PGresult *left = PQgetResult(FConn);
    if (!left)
        return;
    FBlockState.beginExchange();
    do {
        const ExecStatusType st = PQresultStatus(left);
        noteEndTag(left);
        noteLoss(left);
        PQclear(left);
        if (st == PGRES_COPY_IN) {
            PQputCopyEnd(FConn, "COPY terminated by a new command");
        } else if (st == PGRES_COPY_OUT) {
            detail::dropCopyRows(FConn);
        } else if (st == PGRES_COPY_BOTH) {
            break;
        }
        if (PQstatus(FConn) == CONNECTION_BAD)
            break;
    } while ((left = PQgetResult(FConn)));
    FBlockState.clearEndNote();
    afterCommand();
}

PGresult *Connection::exec(const std::function<int()> &send, QByteArrayView sent)
{
    BusyGuard busy(this);
    discardLeftovers();
    FBlockState.beginExchange();
    FSentInFailedBlock = PQtransactionStatus(FConn) == PQTRANS_INERROR;
    if (send() != 1)
        return nullptr;
    // From here the server may run the text, whatever becomes of its answer.
    const InFlightGuard inFlight(this, sent);
    QElapsedTimer clock;
    clock.start();
    qint64 nextHook = FCallWaitDelay;
    PGresult *last = nullptr;
    for (;;) {
        awaitResult(clock, nextHook);
        if (!FConn)
            break;
        PGresult *r = PQgetResult(FConn);
        if (!r)
            break;
        noteEndTag(r);
        if (last)
            PQclear(last);
        last = r;
        const ExecStatusType st = PQresultStatus(r);
        if (st == PGRES_COPY_IN || st == PGRES_COPY_OUT || st == PGRES_COPY_BOTH || PQstatus(FConn) == CONNECTION_BAD)
            break;
    }
    noteLoss(last);
    readTags(sent);
    return last;
}

void Connection::awaitWhole()
{
    // Each wait counts on its own: results that keep coming never call the waiter, a pause
    // of the server does after the usual delay.
    QElapsedTimer clock;
    clock.start();
    qint64 nextHook = FCallWaitDelay;
    awaitResult(clock, nextHook);
}

Connection::ResultPtr Connection::nextResult()
{
    awaitWhole();
    ResultPtr res(FConn ? PQgetResult(FConn) : nullptr);
    noteLoss(res.get());
    noteEndTag(res.get());
    return res;
}

void Connection::noteEndTag(const pg_result *res)
{
    // Every path reads its results through here: the notifications that came with them are
    // taken in the client encoding they came in, before a later statement may change it.
    collectNotifications();
    if (!res)
        return;
    const ExecStatusType st = PQresultStatus(res);
    FBlockState.noteTag(PQcmdStatus(const_cast<pg_result *>(res)),
                   st == PGRES_TUPLES_OK || st == PGRES_SINGLE_TUPLE ? BlockState::Result::Rows
                   : st == PGRES_COPY_OUT                            ? BlockState::Result::CopyOut
                                                                     : BlockState::Result::Command);
}

void Connection::readTags(QByteArrayView sent)
{
    FBlockState.readTags(sent, [this] { return BlockState::TextRules{sqlLexOptions(), iconvNow()}; });
}

BlockState::Session Connection::sessionState() const
{
    switch (PQtransactionStatus(FConn)) {
    case PQTRANS_IDLE:
        return BlockState::Session::Idle;
    case PQTRANS_ACTIVE:
        return BlockState::Session::Active;
    case PQTRANS_INTRANS:
        return BlockState::Session::InBlock;
    case PQTRANS_INERROR:
        return BlockState::Session::InFailedBlock;
    default:
        return BlockState::Session::Unknown;
    }
}

} // namespace db

TNameLength TNameLength::Of(const db::Connection *Conn)
{
    return OfEncoding(Conn ? Conn->serverEncoding() : QString());
}

namespace db {

QString Connection::savepointKey(const QString &name) const
{
    // Four bytes at most per character in every encoding the server has: a short name is
    // whole without asking the encoding.
    if (name.size() * 4 <= kMaxNameBytes)
        return name;
    return TNameLength::Of(this).Cut(name);
}

int Connection::nextCopyRow(char *&buf, const std::function<bool()> *beforeWait)
{
    // Rows libpq holds already are taken without a look at the clock.
    int n = PQgetCopyData(FConn, &buf, 1);
    if (n != 0)
        return n;
    if (beforeWait && *beforeWait && !(*beforeWait)())
        return kCopyStopped;
    QElapsedTimer clock;
    clock.start();
    qint64 nextHook = FCallWaitDelay;
    awaitWhile(clock, nextHook, [&] {
        n = PQgetCopyData(FConn, &buf, 1);
        return n == 0;
    });
    return n == 0 ? -2 : n; // a wait that ended without a row: the socket failed
}

Connection::ResultPtr Connection::run(const QByteArray &sql, Filter filter)
{
    requireOpen();
    noteXidBeforeCommit(sql);
    settle();
    ++FRoundTrips;
    return finish(exec([&] { return PQsendQuery(FConn, sql.constData()); }, sql), filter);
}

Connection::ResultPtr Connection::runParams(const QByteArray &sql, const std::vector<unsigned> &types,
                                           const std::vector<std::optional<QByteArray>> &values, Filter filter)
{
    return runParams(sql, types, values, {}, 0, filter);
}

Connection::ResultPtr Connection::runParams(const QByteArray &sql, const std::vector<unsigned> &types,
                                           const std::vector<std::optional<QByteArray>> &values,
                                           const std::vector<int> &formats, int resultFormat, Filter filter)
{
    requireOpen();
    noteXidBeforeCommit(sql);
    settle();
    std::vector<const char *> ptrs(values.size());
    std::vector<int> lengths(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        ptrs[i] = values[i] ? values[i]->constData() : nullptr;
        lengths[i] = values[i] ? int(values[i]->size()) : 0;
    }
    std::vector<int> paramFormats;
    if (!formats.empty()) {
        paramFormats = formats;
        paramFormats.resize(values.size(), 0);
    }
    ++FRoundTrips;
    return finish(exec([&] {
                      return PQsendQueryParams(FConn, sql.constData(), int(values.size()),
                                               reinterpret_cast<const Oid *>(types.data()), ptrs.data(),
                                               lengths.data(), paramFormats.empty() ? nullptr : paramFormats.data(),
                                               resultFormat);
                  },
                       sql),
                  filter);
}

Connection::ResultPtr Connection::prepareAndDescribe(const QByteArray &name, const QByteArray &sql,
                                                    const std::vector<unsigned> &types, Filter filter)
{
    requireOpen();
    settle();
    ++FRoundTrips;
    // Preparing runs nothing: no text of the exchange is one the server may have run.
    if (!finish(exec([&] {
                    return PQsendPrepare(FConn, name.constData(), sql.constData(), int(types.size()),
                                         reinterpret_cast<const Oid *>(types.data()));
                },
                     {}),
                filter))
        return nullptr;
    ++FRoundTrips;
    return finish(exec([&] { return PQsendDescribePrepared(FConn, name.constData()); }, {}), filter);
}

void Connection::afterCommand()
{
    if (!FConn)
        return;
    noteBlockLoss(); // before the block's end below counts the generation on
    const BlockState::Session session = sessionState();
    const BlockState::Ending ending = FBlockState.endExchange(session, FOwnBlock, PQstatus(FConn) == CONNECTION_OK);
    switch (ending.kind) {
    case BlockState::Ending::Kind::OwnBlock:
        ownBlockEnded(FOwnEndWhy);
        break;
    case BlockState::Ending::Kind::RolledBack:
        // The rows the data sets posted in the block stand as the server holds them again, as
        // after a lost connection (noteBlockLoss), and the catalog is as before the block.
        markCatalogChanged();
        if (PQstatus(FConn) == CONNECTION_OK)
            DataSet::blockRolledBack(this, ending.generation);
        break;
    case BlockState::Ending::Kind::Committed:
    case BlockState::Ending::Kind::None:
        break;
    }
    if (session == BlockState::Session::Unknown)
        ownBlockEnded(FOwnEndWhy);
}

QString Connection::nextName(const char *prefix)
{
    return QString::fromLatin1(prefix) + QString::number(++FNameCounter);
}

Connection::ResultPtr Connection::runControl(const char *sql)
{
    return runControl(QByteArray::fromRawData(sql, qstrlen(sql)));
}

Connection::ResultPtr Connection::runControl(const QByteArray &sql)
{
    const bool outerControl = FInControl.exchange(true);
    const auto restore = qScopeGuard([&] { FInControl.store(outerControl); });
    return run(sql, Filter::Never);
}

void Connection::stopIfCancelledSince(quint64 asked)
{
    if (cancelsAsked() == asked)
        return;
    Error e(Error::Kind::Cancelled, QStringLiteral("ERROR: canceling statement due to user request"));
    e.severity = QStringLiteral("ERROR");
    e.sqlState = QStringLiteral("57014");
    e.primary = e.message.mid(7);
    raise(std::move(e), Filter::Never);
}

void Connection::checkCommitTag(const PGresult *res)
{
    if (res && std::strcmp(PQcmdStatus(const_cast<PGresult *>(res)), "ROLLBACK") == 0) {
        FBlockState.clearEndNote(); // the error below says it
        Error e(Error::Kind::Server,
                QStringLiteral("ERROR: トランザクションはエラーで中断されていたため、コミットされずにロールバックされました。"));
        e.severity = QStringLiteral("ERROR");
        e.sqlState = QStringLiteral("25P02");
        e.primary = e.message.mid(7);
        raise(std::move(e), Filter::Never);
    }
}

void Connection::reopenKeptBlock() noexcept
{
    if (!FKeepBlockOpen || !FConn || FBusy || FOwnBlock || FPendingFetch || PQstatus(FConn) != CONNECTION_OK
        || PQtransactionStatus(FConn) != PQTRANS_IDLE)
        return;
    try {
        ResultPtr res(execRaw("BEGIN"));
        afterCommand();
    } catch (...) {
        // The next statement reports a connection that went away; nothing is lost here.
    }
}

// ---- the layer's own block for reading results -------------------------------------------

void Connection::beginOwnBlock()
{
    settle(); // a fetch still on its way belongs to the state before the block
    FOwnBlock = true;
    FBlockState.setInBlock(true);
    ++FOwnBlockId;
    FOwnReaders.clear();
    FOwnMayWrite = false;
    FOwnLocks.clear();
    FOwnLocksStale = true;
}

void Connection::joinOwnBlock(DataSet *ds, bool mayWrite)
{
    if (std::find(FOwnReaders.begin(), FOwnReaders.end(), ds) == FOwnReaders.end())
        FOwnReaders.push_back(ds);
    FOwnMayWrite = FOwnMayWrite || mayWrite;
}

QString Connection::leaveReader(DataSet *ds, const QByteArray &cursor, bool complete, const QString &failure)
{
    auto leaves = [&] { FOwnReaders.erase(std::remove(FOwnReaders.begin(), FOwnReaders.end(), ds), FOwnReaders.end()); };
    if (!FOwnBlock || !FConn || PQstatus(FConn) != CONNECTION_OK) {
        leaves();
        return QString();
    }
    try {
        // Another result's block on its way comes first. Esc while it comes leaves this cursor
        // to the block's end: the other result still reads from the block, which ends with it.
        settle();
    } catch (const Error &e) {
        leaves();
        if (e.kind != Error::Kind::Cancelled || !FOwnBlock)
            throw;
        return QString();
    }
    leaves();
    if (!FOwnBlock)
        return QString();
    const QByteArray close = cursor.isEmpty() ? QByteArray() : "CLOSE " + cursor;
    if (!FOwnReaders.empty() && PQtransactionStatus(FConn) == PQTRANS_INTRANS) {
        if (!close.isEmpty())
            run(close, Filter::Never);
        return QString();
    }
    // The last reader, or a block that failed: the block ends. A statement that may change data
    // and stops before its end never stores a cut effect; a failed block stores nothing anyway.
    const bool store = PQtransactionStatus(FConn) == PQTRANS_INTRANS && !(FOwnMayWrite && !complete);
    const QByteArray end = store ? QByteArray("COMMIT") : QByteArray("ROLLBACK");
    const QByteArray text = close.isEmpty() || !store ? end : close + "; " + end;
    QString why;
    bool committed = false;
    // What the other readers of a block that failed are told when the exchange ends it.
    FOwnEndWhy = failure;
    const auto told = qScopeGuard([this] { FOwnEndWhy.clear(); });
    try {
        ResultPtr res = run(text, Filter::Never);
        committed = store && res && std::strcmp(PQcmdStatus(res.get()), "COMMIT") == 0;
        if (store && !committed)
            why = QStringLiteral("ERROR: トランザクションはエラーで中断されていたため、コミットされずにロールバックされました。");
    } catch (const Error &e) {
        if (e.kind == Error::Kind::ConnectionLost) {
            ownBlockEnded(e.message);
            throw;
        }
        why = e.message;
        if (FConn && PQtransactionStatus(FConn) != PQTRANS_IDLE)
            ResultPtr(execRaw("ROLLBACK"));
    }
    ownBlockEnded(committed ? QString() : why);
    return store ? why : QString();
}

bool Connection::sendOwnBlockEnd(DataSet *ds, const QByteArray &cursor)
{
    if (!FOwnBlock || FBusy || FPendingFetch || !FConn || PQstatus(FConn) != CONNECTION_OK
        || PQtransactionStatus(FConn) != PQTRANS_INTRANS || FOwnReaders.size() != 1 || FOwnReaders.front() != ds)
        return false;
    const QByteArray text = "CLOSE " + cursor + "; COMMIT";
    if (PQsendQuery(FConn, text.constData()) != 1)
        return false; // the next statement finds the connection as it is
    ++FRoundTrips;
    FOwnReaders.clear();
    FPendingFetch = ds;
    return true;
}

void Connection::ownBlockEnded(const QString &why)
{
    if (!FOwnBlock)
        return;
    FOwnBlock = false;
    FBlockState.setInBlock(false);
    FOwnMayWrite = false;
    FOwnLocks.clear();
    FOwnLocksStale = false;
    const std::vector<DataSet *> readers = std::exchange(FOwnReaders, {});
    for (DataSet *ds : readers)
        ds->ownCursorEnded(why);
}

const QByteArray &Connection::ownLocksSql()
{
    // The relations the block's statements read (tables, views, materialized views, foreign
    // tables), named schema first as the server quotes names; the catalogs of the layer's own
    // look-ups are left out.
    static const QByteArray sql =
        "SELECT DISTINCT pg_catalog.format('%I.%I', n.nspname, c.relname), n.nspname, c.relname "
        "FROM pg_catalog.pg_locks l JOIN pg_catalog.pg_class c ON c.oid = l.relation "
        "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
        "WHERE l.pid = pg_catalog.pg_backend_pid() AND l.locktype = 'relation' AND l.granted "
        "AND c.relkind IN ('r', 'p', 'v', 'm', 'f') AND n.nspname NOT IN ('pg_catalog', 'information_schema') "
        "ORDER BY 2, 3";
    return sql;
}

void Connection::noteOwnLocks(const pg_result *res, const QByteArray &codec)
{
    if (!FOwnBlock || !res || PQresultStatus(res) != PGRES_TUPLES_OK)
        return;
    auto *r = const_cast<PGresult *>(res);
    QStringList tables;
    for (int row = 0; row < PQntuples(r); ++row)
        tables << decodeIn(codec, PQgetvalue(r, row, 0), PQgetlength(r, row, 0));
    FOwnLocksStale = false;
    if (tables == FOwnLocks)
        return;
    FOwnLocks = std::move(tables);
    const std::vector<DataSet *> readers = FOwnReaders;
    for (DataSet *ds : readers)
        ds->noteHoldChanged();
}

void Connection::leaveOwnBlock()
{
    if (!FOwnBlock || !FConn)
        return;
    requireIdle(); // a call that waits keeps the block and its results as they are
    // Whatever ends a block reads its results to their end first: a statement that may change
    // data is never cut, and a result the user still reads loses no row. The wait is the
    // caller's: Esc stops it and nothing of the results (their block on its way stays theirs).
    {
        ++FOnBehalf;
        const auto behalf = qScopeGuard([this] { --FOnBehalf; });
        // Between blocks the call's waiter runs as during a wait (a read of many quick blocks
        // never waits long on one): the window repaints, and Esc gives the call up.
        QElapsedTimer clock;
        clock.start();
        qint64 nextHook = FCallWaitDelay;
        const auto between = [&] {
            CallWaiter *waiter = callWaiter();
            if (!waiter || clock.elapsed() < nextHook)
                return;
            {
                const ForeignWait foreign(this);
                FWaitAbandoned = false;
                FBusy = true;
                const auto idle = qScopeGuard([this] { FBusy = false; });
                waiter->waiting(*this);
            }
            nextHook = clock.elapsed() + kCallWaitIntervalMs;
            closeIfAsked();
            if (FWaitAbandoned.exchange(false))
                throwAbandoned();
            requireOpen();
        };
        const std::vector<DataSet *> readers = FOwnReaders;
        for (DataSet *ds : readers) {
            if (!FOwnBlock)
                break;
            if (std::find(FOwnReaders.begin(), FOwnReaders.end(), ds) == FOwnReaders.end())
                continue;
            try {
                ds->readRestForBlockEnd(between);
            } catch (const Error &e) {
                // A later row's error is the result's own (it says so when read further); Esc
                // and a lost connection end the caller's work, the loss in its own words.
                if (e.kind == Error::Kind::Cancelled)
                    throw;
                requireOpen();
                if (e.kind == Error::Kind::ConnectionLost)
                    throw;
            }
        }
    }
    if (!FOwnBlock || !FConn)
        return;
    // Readers whose cursor failed and a block without readers left: ended here.
    const std::vector<DataSet *> left = FOwnReaders;
    for (DataSet *ds : left)
        leaveReader(ds, QByteArray(), true);
    if (FOwnBlock)
        leaveReader(nullptr, QByteArray(), true);
}

void Connection::readInOwnBlock(const std::function<void()> &work)
{
    // An answer on its way first: it may be the end of the layer's block.
    if (FOwnBlock)
        settle();
    if (!FOwnBlock) {
        if (inTransaction())
            protect(work);
        else
            work();
        return;
    }
    // A new statement of the block sees the statistics as they are now, as one of its own
    // would: the server keeps the first read of them for the rest of a block.
    runControl(savepointMake(kLookUpSavepoint) + "; SELECT pg_catalog.pg_stat_clear_snapshot()");
    try {
        work();
        // A read stopped by its caller (a cancel) leaves the savepoint's work failed.
        if (FOwnBlock && FConn && PQtransactionStatus(FConn) == PQTRANS_INERROR) {
            ResultPtr(execRaw(savepointUndo(kLookUpSavepoint).constData()));
            afterCommand();
        } else if (FOwnBlock) {
            runControl(savepointRelease(kLookUpSavepoint));
        }
    } catch (...) {
        if (FOwnBlock && isConnected()) {
            ResultPtr(execRaw(savepointUndo(kLookUpSavepoint).constData()));
            afterCommand();
        }
        throw;
    }
}

void Connection::throwAbandoned()
{
    Error e(Error::Kind::Cancelled,
            QStringLiteral("処理を中止しました。同じ接続の結果の行を受け取っている間に中止したため、この処理はサーバーに送っていません。"));
    e.severity = QStringLiteral("ERROR");
    e.sqlState = QStringLiteral("57014");
    e.primary = e.message;
    raise(e, Filter::Never);
    throw e; // raise throws for Filter::Never
}

void Connection::attach(DataSet *ds)
{
    if (std::find(FDataSets.begin(), FDataSets.end(), ds) == FDataSets.end())
        FDataSets.push_back(ds);
}

void Connection::detach(DataSet *ds)
{
    FDataSets.erase(std::remove(FDataSets.begin(), FDataSets.end(), ds), FDataSets.end());
    // Never a reader it does not know: a data set leaves the layer's block before it detaches.
    FOwnReaders.erase(std::remove(FOwnReaders.begin(), FOwnReaders.end(), ds), FOwnReaders.end());
}

// ---- transactions ------------------------------------------------------------------------

TransactionState Connection::transactionState() const
{
    if (!FConn)
        return TransactionState::Unknown;
    switch (PQtransactionStatus(FConn)) {
    case PQTRANS_IDLE:
        return TransactionState::Idle;
    case PQTRANS_ACTIVE:
        // A block of rows fetched ahead is on its way; such fetches run outside any
        // block of the caller.
        return FPendingFetch ? TransactionState::Idle : TransactionState::Active;
    case PQTRANS_INTRANS:
        return FOwnBlock ? TransactionState::Idle : TransactionState::InBlock;
    case PQTRANS_INERROR:
        return FOwnBlock ? TransactionState::Idle : TransactionState::InFailedBlock;
    default:
        return TransactionState::Unknown;
    }
}

bool Connection::inTransaction() const
{
    const TransactionState st = transactionState();
    return st == TransactionState::InBlock || st == TransactionState::InFailedBlock;
}

bool Connection::blockHoldsChanges()
{
    requireOpen();
    // The layer's own block (results read with automatic commit) is none of the caller's.
    if (transactionState() != TransactionState::InBlock)
        return false;
    // The server gives a block its transaction id when it first writes; a block that has only
    // read has none, and its COMMIT would store nothing.
    ResultPtr res = run(QByteArray(detail::kBlockXidIfAssignedSelect) + " IS NOT NULL", Filter::Never);
    return res && PQntuples(res.get()) == 1 && PQgetvalue(res.get(), 0, 0)[0] == 't';
}

void Connection::startTransaction()
{
    requireOpen();
    leaveOwnBlock();
    if (!inTransaction()) {
        runControl("BEGIN");
        return;
    }
    const QString name = nextName(kTransactionSavepointPrefix);
    runControl(savepointMake(name.toLatin1()));
    FBlockState.pushLevel(name);
}

void Connection::commit()
{
    requireOpen();
    // Outside the caller's block there is nothing of its to store: the layer's own block, which
    // its results still read from, stays.
    KeptBlockGuard keep(this);
    if (transactionState() == TransactionState::InFailedBlock)
        markCatalogChanged(); // the block ends in a rollback
    if (FBlockState.levelCount()) {
        const QString name = FBlockState.popLevel();
        runControl(savepointRelease(name.toLatin1()));
        return;
    }
    if (!inTransaction())
        return;
    ResultPtr res = run("COMMIT", Filter::Never);
    checkCommitTag(res.get());
}

void Connection::rollback()
{
    requireOpen();
    KeptBlockGuard keep(this);
    if (FBlockState.levelCount()) {
        const QString name = FBlockState.popLevel();
        markCatalogChanged(); // a rollback can undo DDL
        runControl(savepointUndo(name.toLatin1()));
        return;
    }
    if (!inTransaction())
        return;
    markCatalogChanged();
    runControl("ROLLBACK");
}

void Connection::protect(const std::function<void()> &work)
{
    requireOpen();
    leaveOwnBlock();
    // Outside a block there is nothing to keep, and a failed block takes nothing but its end.
    if (transactionState() != TransactionState::InBlock) {
        work();
        return;
    }
    const quint64 generation = FBlockState.generation();
    const QByteArray &name = kStatementSavepointName;
    const quint64 asked = cancelsAsked();
    ++FProtectDepth;
    const auto depth = qScopeGuard([this] { --FProtectDepth; });
    // The previous statement's savepoint, still owed its release, is released in this exchange.
    runControl(takeOwedRelease() ? kStatementReleaseAndMake : kStatementMake);
    // This call's savepoint among the block's: the work's own savepoint commands (a text the
    // user typed) may take it away (RELEASE, or ROLLBACK TO an older one), make others above
    // it (SAVEPOINT), or make one of the same name, which the name would then reach instead.
    const quint64 ours = FBlockState.innermostSavepoint();
    const quint64 commands = FBlockState.savepointCommands();
    auto live = [&] { return FConn && PQstatus(FConn) == CONNECTION_OK; };
    auto stillOurs = [&] { return live() && FBlockState.generation() == generation && inTransaction(); };
    // The work ended the block and failed in one it began ("ROLLBACK; BEGIN; …"): nothing in
    // that one can be stored, and a connection that keeps its block open needs one it can use.
    auto leaveFailedNewBlock = [&] {
        if (live() && FBlockState.generation() != generation && PQtransactionStatus(FConn) == PQTRANS_INERROR)
            rollBackFailedBlock();
    };
    try {
        stopIfCancelledSince(asked); // Esc while the savepoint was made: the statement is not sent
        work();
    } catch (...) {
        if (stillOurs()) {
            if (!undoStatement(name, ours, commands)) {
                // The block went with the statement: its error says so first.
                try {
                    throw;
                } catch (Error &e) {
                    e.message = QString::fromUtf16(kRolledBackBlockText) + QLatin1Char('\n') + e.message;
                    throw;
                }
            }
        } else {
            leaveFailedNewBlock();
        }
        throw;
    }
    if (!stillOurs()) {
        leaveFailedNewBlock(); // the work ended the block itself (COMMIT, ROLLBACK, also AND CHAIN)
        return;
    }
    if (PQtransactionStatus(FConn) == PQTRANS_INERROR) // an error was dropped by the filter
        undoStatement(name, ours, commands);
    else if (FBlockState.statementSavepointInnermost(ours, commands)) {
        // Still the innermost: nothing of the work's stands above it.
        if (FProtectDepth == 1)
            FBlockState.oweRelease(ours, commands); // sent with the next exchange
        else
            runControl(kStatementRelease);
    }
    // Otherwise the work's savepoint commands took this savepoint away, or made one above it
    // that a RELEASE would take along: it is left to the block, as it stands.
}

bool Connection::undoStatement(const QByteArray &name, quint64 id, quint64 commands)
{
    if (const int shadows = FBlockState.savepointShadows(name, id, commands); shadows >= 0) {
        // Also when the statement made, released or rolled back to savepoints of its own above
        // this one: the block is as before the statement. Savepoints the statement made under
        // the same name are reached first by the name: each is rolled back to and released
        // (which takes every later one along) until the name reaches this one.
        QByteArray undo;
        for (int i = 0; i <= shadows; ++i)
            undo += QByteArray(i ? "; " : "") + savepointUndo(name);
        ResultPtr(execRaw(undo));
        afterCommand();
        return true;
    }
    // The savepoint is gone: a ROLLBACK TO its name could reach an older one of the same name
    // and undo more than the statement. A block that goes on is left as it is.
    if (PQtransactionStatus(FConn) != PQTRANS_INERROR)
        return true;
    rollBackFailedBlock();
    return false;
}

void Connection::rollBackFailedBlock()
{
    // As its COMMIT would: the data sets put back what they posted in it.
    ResultPtr(execRaw("ROLLBACK"));
    afterCommand();
    FBlockState.clearEndNote(); // the caller's error says it
}

qint64 Connection::execute(const QString &sql)
{
    requireOpen();
    const StatementInfo info = classify(sql, sqlLexOptions());
    notifyStatement(sql, info.changesCatalog);
    leaveOwnBlock();
    KeptBlockGuard keep(this);
    OutputSettingsWatch settings(this, info.changesSettings);
    const QByteArray text = encode(sql);
    qint64 rows = -1;
    auto work = [&] {
        ResultPtr res = run(text);
        if (!res)
            return;
        if (storesBlock(info))
            checkCommitTag(res.get());
        const char *n = PQcmdTuples(res.get());
        rows = n && *n ? QByteArray(n).toLongLong() : -1;
    };
    if (FStatementSavepoints)
        protect(work);
    else
        work();
    return rows;
}

bool Connection::cancel(QString *errorMessage)
{
    FCancelsAsked.fetch_add(1, std::memory_order_relaxed);
    if (FInControl.load())
        return true; // held for the statement that follows (stopIfCancelledSince)
    if (FForeignWait.load() > 0) {
        // The answer waited for is another result's: the wait is given up, not that work.
        FWaitAbandoned = true;
        return true;
    }
    if (!FCancel)
        return false;
    char err[256] = {0};
    const bool ok = PQcancel(FCancel, err, sizeof err) == 1;
    if (ok)
        FCancelRequested = true;
    if (!ok && errorMessage)
        *errorMessage = QString::fromLocal8Bit(err);
    return ok;
}

} // namespace db
