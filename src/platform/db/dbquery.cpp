#include "platform/db/dbquery.h"
#include "platform/db/dbblockend.h"
#include "platform/db/dbsavepoints.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <libpq-fe.h>

namespace db {

namespace {

Error usage(const QString &text) { return Error(Error::Kind::Usage, text); }

} // namespace

unsigned paramTypeOid(ParamType t)
{
    switch (t) {
    case ParamType::Text: return 0; // untyped: the server infers it as for a quoted literal
    case ParamType::Integer: return 23;
    case ParamType::LargeInt: return 20;
    case ParamType::Float: return 701;
    case ParamType::Decimal: return 1700;
    case ParamType::Date: return 1082;
    case ParamType::Time: return 1083;
    case ParamType::DateTime: return 1114;
    case ParamType::Boolean: return 16;
    }
    return 0;
}

QString Param::asString() const
{
    if (isNull())
        return QString();
    switch (FValue.typeId()) {
    case QMetaType::Bool:
        return FValue.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::Double:
    case QMetaType::Float:
        return QString::number(FValue.toDouble(), 'g', 17);
    case QMetaType::QDate:
        return FValue.toDate().toString(Qt::ISODate);
    case QMetaType::QTime:
        return FValue.toTime().toString(QStringLiteral("HH:mm:ss.zzz"));
    case QMetaType::QDateTime:
        return FValue.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    default:
        return FValue.toString();
    }
}

Query::Query(Connection *conn, QObject *parent) : DataSet(parent)
{
    setConnectionInternal(conn);
}

void Query::setConnection(Connection *conn)
{
    close();
    setConnectionInternal(conn);
}

const QStringList &Query::sql() const
{
    if (!FLinesSplit) {
        FSql = FText.split(QLatin1Char('\n'));
        FLinesSplit = true;
    }
    return FSql;
}

void Query::setSql(const QStringList &lines)
{
    close();
    FSql = lines;
    FLinesSplit = true;
    FText = lines.join(QLatin1Char('\n'));
    FPrepared = false;
    FAnalyzed = false;
    rebuildParams();
}

void Query::setSql(const QString &text)
{
    close();
    FText = text;
    FSql.clear();
    FLinesSplit = false;
    FPrepared = false;
    FAnalyzed = false;
    rebuildParams();
}

void Query::setSql(const QString &text, const AnalyzedSql &analysis)
{
    const SqlLexOptions options = connection() ? connection()->sqlLexOptions() : SqlLexOptions();
    if (analysis.paramsRead != FParamCreation || analysis.options.standardStrings != options.standardStrings) {
        setSql(text);
        return;
    }
    close();
    FText = text;
    FSql.clear();
    FLinesSplit = false;
    FPrepared = false;
    adopt(analysis);
}

void Query::setParamCreation(bool on)
{
    if (FParamCreation == on)
        return;
    FParamCreation = on;
    FPrepared = false;
    FAnalyzed = false;
    rebuildParams();
}

void Query::rebuildParams()
{
    // Parameters are needed as soon as the text is set; without them the text is read when
    // it is prepared.
    if (FParamCreation) {
        analyze();
        return;
    }
    FParams.clear();
    FParsed = ParsedSql();
}

void Query::analyze()
{
    const SqlLexOptions options = connection() ? connection()->sqlLexOptions() : SqlLexOptions();
    adopt(analyzeSql(FText, options, FParamCreation));
}

void Query::adopt(AnalyzedSql analysis)
{
    FInfo = std::move(analysis.info);
    FAnalyzedStandardStrings = analysis.options.standardStrings;
    FAnalyzed = true;
    if (!FParamCreation) {
        FParams.clear();
        FParsed = ParsedSql();
        return;
    }
    FParsed = std::move(analysis.params);
    std::vector<Param> fresh;
    fresh.reserve(std::size_t(FParsed.names.size()));
    for (const QString &name : FParsed.names) {
        Param p(name);
        if (Param *old = findParam(name)) {
            p.setDataType(old->dataType());
            p.setValue(old->value());
        }
        fresh.push_back(std::move(p));
    }
    FParams = std::move(fresh);
}

Param &Query::param(int i)
{
    if (i < 0 || i >= paramCount())
        throw usage(QStringLiteral("パラメータ番号 %1 は範囲外です。").arg(i));
    return FParams[std::size_t(i)];
}

Param *Query::findParam(const QString &name)
{
    for (Param &p : FParams)
        if (p.name().compare(name, Qt::CaseInsensitive) == 0)
            return &p;
    return nullptr;
}

Param &Query::paramByName(const QString &name)
{
    if (Param *p = findParam(name))
        return *p;
    throw usage(QStringLiteral("パラメータ %1 が見つかりません。").arg(name));
}

void Query::clearParams()
{
    FParams.clear();
}

void Query::prepare()
{
    const SqlLexOptions options = connection() ? connection()->sqlLexOptions() : SqlLexOptions();
    // The text was read with the string rules of the moment it was set; a connection that
    // reads backslashes differently now reads it again.
    if (!FAnalyzed || options.standardStrings != FAnalyzedStandardStrings)
        analyze();
    FPrepared = true;
}

CommandKind Query::commandKind()
{
    if (!FPrepared)
        prepare();
    return FInfo.kind;
}

QString Query::commandKeyword()
{
    if (!FPrepared)
        prepare();
    return FInfo.keyword;
}

detail::ResultPtr Query::runStatement(bool forOpen)
{
    qsizetype bodyStart = -1;
    try {
        return sendStatement(forOpen, bodyStart);
    } catch (Error &e) {
        mapErrorPosition(e, bodyStart);
        throw;
    }
}

void Query::mapErrorPosition(Error &e, qsizetype bodyStart) const
{
    if (e.position <= 0)
        return;
    const bool withParams = FParamCreation && !FParams.empty();
    const QString sent = withParams ? FParsed.text : sqlText();
    // The server counts characters from 1; the text sent before the statement is ASCII.
    qsizetype chars = bodyStart < 0 ? -1 : e.position - 1 - bodyStart;
    e.position = 0;
    if (chars < 0)
        return;
    qsizetype at = 0;
    for (; at < sent.size() && chars > 0; --chars)
        at += (sent.at(at).isHighSurrogate() && at + 1 < sent.size()) ? 2 : 1;
    if (chars > 0 || at >= sent.size())
        return; // the place lies in what the layer added after the statement
    e.position = int((withParams ? FParsed.sqlOffset(at) : at) + 1);
}

detail::ResultPtr Query::sendStatement(bool forOpen, qsizetype &bodyStart)
{
    Connection *c = connection();
    if (!c)
        throw usage(QStringLiteral("クエリに接続が設定されていません。"));
    c->requireOpen();
    if (!FPrepared)
        prepare();
    c->notifyStatement(sqlText(), FInfo.changesCatalog);
    // The user's own text (one statement) may call a routine of the user's that changes a
    // setting inside; the program's texts call none that does. A definition (CREATE, ALTER,
    // DROP) is not counted: its parentheses are column lists, which read as calls.
    const bool definition =
        FInfo.kind == CommandKind::Create || FInfo.kind == CommandKind::Alter || FInfo.kind == CommandKind::Drop;
    OutputSettingsWatch settings(c, FInfo.changesSettings || (FSingleStatement && FInfo.callsRoutine && !definition));
    const bool withParams = FParamCreation && !FParams.empty();
    std::vector<unsigned> types;
    std::vector<std::optional<QByteArray>> values;
    if (withParams) {
        for (const Param &p : FParams) {
            types.push_back(p.typeOid());
            if (p.isNull())
                values.emplace_back(std::nullopt);
            else
                values.emplace_back(c->encode(p.asString()));
        }
    }
    FRowsAffected = -1;

    if (forOpen && FInfo.cursorable && !FSmallResult) {
        // A plain query runs behind a cursor so that its first rows show at once and other
        // statements can run while it is partly read.
        const QByteArray body = c->encode(FInfo.cursorText);
        const QByteArray name = c->nextName("vantor_c").toLatin1();
        const QByteArray fetch = "FETCH FORWARD " + QByteArray::number(fetchRows()) + " FROM " + name;
        Source src;
        src.cursor = name;
        detail::ResultPtr first;
        // Declares the cursor and fetches the first block; a dropped error leaves `first` null.
        // A statement with parameters declares over the extended protocol, and so does one
        // that must go out as one command (a caller that wants the server to refuse a second
        // command) unless it holds no ";" at all, so that the server cannot read a second
        // statement in it: the declaration, the first block and the layer's BEGIN then go in
        // one message.
        const bool extended = withParams || (FSingleStatement && FInfo.cursorText.contains(u';'));
        auto declareAndFetch = [&](const QByteArray &declare, const QByteArray &prefix) {
            // The declaration's words before the statement are ASCII: bytes are characters.
            const qsizetype head = declare.size() - body.size();
            if (extended) {
                const quint64 asked = c->cancelsAsked();
                if (!prefix.isEmpty())
                    c->runControl(prefix.constData());
                bodyStart = head;
                if (c->runParams(declare, types, values)) {
                    bodyStart = -1; // a place in the FETCH is none of the caller's text
                    // The query runs in the FETCH: Esc while it was declared stops it there.
                    c->stopIfCancelledSince(asked);
                    first = c->run(fetch);
                }
            } else {
                // The ";" after the declaration goes on a line of its own: a query that
                // ends in a "--" comment would otherwise swallow it.
                bodyStart = (prefix.isEmpty() ? 0 : prefix.size() + 2) + head;
                first = c->run(prefix + (prefix.isEmpty() ? "" : ";\n") + declare + "\n;\n" + fetch);
            }
        };
        if (c->inTransaction()) {
            // In the caller's block: the cursor lives as long as the block.
            src.generation = c->FBlockState.generation();
            const QByteArray declare = "DECLARE " + name + " NO SCROLL CURSOR FOR " + body;
            auto work = [&] { declareAndFetch(declare, QByteArray()); };
            if (c->statementSavepoints())
                c->protect(work);
            else
                work();
        } else {
            // Outside any block: a cursor (without HOLD) of a block of the layer's own, which
            // stays open while the result waits for its reader, so that the server computes no
            // row that is not fetched. Beside other results of that block the opening runs
            // under a savepoint, so a failure spares them. A statement that may change data
            // never shares the block: giving it up rolls its block back.
            src.ownBlock = true;
            src.mayWrite = FSingleStatement && FInfo.callsRoutine;
            c->settle(); // a block on its way may end the layer's block
            if (c->FOwnBlock && (src.mayWrite || c->ownBlockMayWrite()))
                c->leaveOwnBlock();
            const bool nested = c->FOwnBlock;
            const QByteArray declare = "DECLARE " + name + " NO SCROLL CURSOR FOR " + body;
            auto undoNested = [&] {
                if (c->isConnected()) {
                    detail::ResultPtr(c->execRaw(savepointUndo(kCursorOpenSavepoint).constData()));
                    c->afterCommand();
                }
            };
            // A block begun for this result alone that it cannot use: ended.
            auto endEmpty = [&] {
                try {
                    if (c->FOwnBlock && !nested && c->isConnected())
                        c->leaveReader(this, QByteArray(), false);
                } catch (const Error &) {
                    // A lost connection: the statement's own error says so.
                }
            };
            try {
                QByteArray prefix;
                if (nested) {
                    // Sent on its own: a statement that fails to parse would take a savepoint
                    // in the same text down with it. A new statement of the block sees the
                    // statistics as they are now, as one of its own would.
                    c->runControl(savepointMake(kCursorOpenSavepoint) + "; SELECT pg_catalog.pg_stat_clear_snapshot()");
                } else {
                    c->beginOwnBlock();
                    // Begin, declare and the first block in one round trip. Read committed
                    // whatever the session's default: every statement that joins the block
                    // sees the data as it stands then, as it would in a block of its own.
                    prefix = "BEGIN ISOLATION LEVEL READ COMMITTED";
                }
                src.generation = c->FOwnBlockId;
                declareAndFetch(declare, prefix);
                // The results that wait in the block say what it holds locked now, this
                // statement's tables too.
                if (nested && first)
                    c->noteOwnLocks(c->runControl(savepointRelease(kCursorOpenSavepoint) + "; " + Connection::ownLocksSql()).get(),
                                    c->iconvNow());
            } catch (...) {
                if (nested)
                    undoNested();
                endEmpty();
                throw;
            }
            if (!first) { // an error dropped by the filter
                if (nested)
                    undoNested();
                endEmpty();
                return nullptr;
            }
        }
        if (first) {
            noteUntaggedWrite();
            settings.done(); // before the next block is asked for ahead
            openOn(c, std::move(first), src);
        }
        return nullptr;
    }

    // A small result of the program's own (a catalog look-up) that only reads runs inside the
    // layer's block when one is open; anything else of the caller ends that block first.
    const bool ownRead = forOpen && FSmallResult && FInfo.cursorable && !(FSingleStatement && FInfo.callsRoutine);
    const QString &sent = withParams ? FParsed.text : sqlText();
    // The simple protocol unless the statement has parameters or must go out as one command
    // and the server could read a second statement in it (atMostOneStatement): the extended
    // protocol's prepared statement and portal cost the server more and add messages.
    const bool extended = withParams || (FSingleStatement && !atMostOneStatement(sent));
    detail::ResultPtr res;
    QByteArray text;
    std::optional<KeptBlockGuard> keep;
    auto work = [&] {
        bodyStart = 0;
        res = extended ? c->runParams(text, types, values) : c->run(text);
        if (res && storesBlock(FInfo))
            c->checkCommitTag(res.get());
    };
    if (ownRead && c->FOwnBlock) {
        text = c->encode(sent);
        c->readInOwnBlock(work);
    } else {
        c->leaveOwnBlock();
        keep.emplace(c);
        text = c->encode(sent);
        if (c->statementSavepoints())
            c->protect(work);
        else
            work();
    }
    if (res) {
        const char *n = PQcmdTuples(res.get());
        FRowsAffected = n && *n ? std::strtoll(n, nullptr, 10) : -1;
        noteUntaggedWrite();
    }
    return res;
}

void Query::noteUntaggedWrite() const
{
    // A query's tag says SELECT whatever it did: the caller's block learns from the text that
    // it wrote (a WITH whose part changes data) or may have (a routine called by the user's
    // own text, which may write; the program's own reads call none that does).
    Connection *c = connection();
    if (!c->FBlockState.inBlock() || c->FOwnBlock)
        return;
    if (FInfo.modifyingWith)
        c->FBlockState.noteWrite();
    else if (FInfo.callsRoutine && FSingleStatement)
        c->FBlockState.noteMaybeWrite();
}

void Query::open()
{
    close();
    detail::ResultPtr res = runStatement(true);
    if (isActive() || !res)
        return; // opened on a cursor, or an error was dropped by the filter
    if (PQresultStatus(res.get()) != PGRES_TUPLES_OK)
        throw usage(QStringLiteral("この文は結果セットを返しませんでした。"));
    openOn(connection(), std::move(res), Source());
}

void Query::execute()
{
    close();
    if (commandKind() == CommandKind::Select)
        throw usage(QStringLiteral("行を返す文は実行できません。"
                                   "Use open for SELECT-like commands (結果を返す文は open で開いてください)。"));
    FReturnedNames.clear();
    FReturnedValues.clear();
    const detail::ResultPtr res = runStatement(false);
    if (res && PQresultStatus(res.get()) == PGRES_TUPLES_OK && PQntuples(res.get()) > 0) {
        Connection *c = connection();
        for (int i = 0; i < PQnfields(res.get()); ++i) {
            const char *name = PQfname(res.get(), i);
            FReturnedNames << c->decode(name, int(std::strlen(name)));
            FReturnedValues << (PQgetisnull(res.get(), 0, i)
                                    ? QString()
                                    : c->decode(PQgetvalue(res.get(), 0, i), PQgetlength(res.get(), 0, i)));
        }
    }
}

StatementDescription Query::describe()
{
    Connection *c = connection();
    if (!c)
        throw usage(QStringLiteral("クエリに接続が設定されていません。"));
    c->requireOpen();
    close();
    const bool withParams = FParamCreation && !FParams.empty();
    std::vector<unsigned> types;
    if (withParams)
        for (const Param &p : FParams)
            types.push_back(p.typeOid());
    const QByteArray text = c->encode(withParams ? FParsed.text : sqlText());
    // Only the statement's text goes to the observer: the prepare changes no catalog.
    c->observeStatement(sqlText());
    detail::ResultPtr res;
    auto work = [&] { res = c->prepareAndDescribe(QByteArray(), text, types, Connection::Filter::Never); };
    // Nothing runs: inside the layer's block, which its results keep, or the caller's.
    if (c->statementSavepoints() || !c->inTransaction())
        c->readInOwnBlock(work);
    else
        work();
    StatementDescription d;
    if (!res)
        return d;
    const int n = PQnfields(res.get());
    d.columns.reserve(std::size_t(n));
    for (int i = 0; i < n; ++i) {
        ColumnDescription col;
        const char *name = PQfname(res.get(), i);
        col.name = c->decode(name, int(std::strlen(name)));
        col.typeOid = PQftype(res.get(), i);
        col.typeModifier = PQfmod(res.get(), i);
        col.type = fieldTypeOf(col.typeOid);
        col.tableOid = PQftable(res.get(), i);
        col.tableColumn = PQftablecol(res.get(), i);
        d.columns.push_back(std::move(col));
    }
    const int np = PQnparams(res.get());
    for (int i = 0; i < np; ++i)
        d.paramTypes.push_back(PQparamtype(res.get(), i));
    return d;
}

} // namespace db
