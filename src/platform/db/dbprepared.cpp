/*
 * Runs one PostgreSQL statement repeatedly, either a call at a time or as a pipelined batch of
 * stored rows. Setting the text parses it and rebuilds the parameters; both ways of running
 * prepare it on demand and then send only its server-side name with encoded values. The name
 * together with the session number decides whether the prepared statement can still be used, so a
 * new session leads to a new prepare. Batch rows are encoded when added, and a change of text or
 * connection discards them.
 */
#include "platform/db/dbprepared.h"
#include "platform/db/dbsavepoints.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cerrno>
#include <libpq-fe.h>
#include <poll.h>

namespace db {

namespace {

Error usage(const QString &text) { return Error(Error::Kind::Usage, text); }

// Commands of a batch of n rows: the batch's savepoint, then SAVEPOINT, the statement and
// RELEASE for each row, then the release of the batch's savepoint.
constexpr int kCommandsPerRow = 3;
// Numbering starts at 0 with the batch's savepoint. Row 0 takes commands 1 to 3 with its statement
// at 2, row 1 takes 4 to 6 with its statement at 1 + 3 + 1 = 5.
int statementCommand(int row) { return 1 + row * kCommandsPerRow + 1; }

} // namespace

PreparedStatement::PreparedStatement(Connection *conn) : FConn(conn) {}

PreparedStatement::~PreparedStatement()
{
    drop();
}

void PreparedStatement::setConnection(Connection *conn)
{
    if (conn == FConn)
        return;
    // Must come before FConn changes, because the DEALLOCATE has to go to the connection that
    // holds the statement. The pending rows go too, as their bytes were encoded by the old
    // connection.
    drop();
    FRows.clear();
    FConn = conn;
}

void PreparedStatement::setSql(const QString &text)
{
    drop();
    FRows.clear();
    FSql = text;
    FParsed = parseParams(text);
    // The parameters are built anew even when a name occurs in both texts, so values and types set
    // earlier are lost and references obtained from param() no longer hold.
    std::vector<Param> fresh;
    fresh.reserve(std::size_t(FParsed.names.size()));
    for (const QString &name : FParsed.names)
        fresh.emplace_back(name);
    FParams = std::move(fresh);
}

Param &PreparedStatement::param(int i)
{
    if (i < 0 || i >= paramCount())
        throw usage(QStringLiteral("パラメータ番号 %1 は範囲外です。").arg(i));
    return FParams[std::size_t(i)];
}

std::vector<unsigned> PreparedStatement::paramTypes() const
{
    std::vector<unsigned> types;
    types.reserve(FParams.size());
    for (const Param &p : FParams)
        types.push_back(p.typeOid());
    return types;
}

bool PreparedStatement::isPrepared() const
{
    // The session number guards against a reconnect: a name from an earlier session means nothing
    // to the new one, so it counts as not prepared.
    return !FName.isEmpty() && FConn && FConn->isConnected() && FSession == FConn->sessionNumber();
}

void PreparedStatement::prepare()
{
    if (!FConn)
        throw usage(QStringLiteral("文に接続が設定されていません。"));
    Connection *c = FConn;
    c->requireOpen();
    // Clears FName before the new attempt, so if anything below throws, the object is left
    // unprepared and not pointing at an old statement.
    drop();
    const QByteArray text = c->encode(FParsed.text);
    FText = text;
    const QByteArray name = c->nextName("vantor_ps").toLatin1();
    const std::vector<unsigned> types = paramTypes();
    c->leaveOwnBlock();
    auto work = [&] { c->prepareAndDescribe(name, text, types, Connection::Filter::Never); };
    // A statement the server cannot parse would abort the caller's block.
    if (c->inTransaction())
        c->protect(work);
    else
        work();
    // Recorded only once the server has accepted the statement. The two effect flags are set here
    // as well, which is why execute() and executeBatch() read them only after preparing.
    FName = name;
    FSession = c->sessionNumber();
    const StatementEffects effects = statementEffects(FSql);
    FChangesCatalog = effects.changesCatalog;
    FChangesSettings = effects.changesSettings;
}

void PreparedStatement::drop()
{
    // The name is forgotten before anything is sent, so a failed or skipped DEALLOCATE is not
    // tried again. A busy connection is skipped because it cannot take another command now.
    const QByteArray name = FName;
    FName.clear();
    if (name.isEmpty() || !FConn || !FConn->isConnected() || FSession != FConn->sessionNumber() || FConn->isBusy())
        return;
    Connection *c = FConn;
    try {
        auto work = [&] { c->run("DEALLOCATE " + name, Connection::Filter::Never); };
        c->leaveOwnBlock();
        if (c->inTransaction())
            c->protect(work);
        else
            work();
    } catch (const Error &) {
        // Best effort: the statement goes with the session anyway.
    }
}

qint64 PreparedStatement::execute()
{
    if (!FConn)
        throw usage(QStringLiteral("文に接続が設定されていません。"));
    Connection *c = FConn;
    c->requireOpen();
    if (!isPrepared())
        prepare();
    // Three parallel arrays in the form libpq expects. The pointers refer to the character data of
    // the entries in values, which therefore has to live until the statement has been sent;
    // growing the vector moves the QByteArray objects but not their heap data.
    std::vector<QByteArray> values;
    std::vector<const char *> ptrs;
    std::vector<int> lengths;
    for (const Param &p : FParams) {
        if (p.isNull()) {
            // A NULL still adds an empty entry, so that the length taken from values.back() below
            // is its own 0 and not the size of the previous parameter. The null pointer is what
            // makes it NULL; an empty string has a valid pointer with length 0.
            values.emplace_back();
            ptrs.push_back(nullptr);
        } else {
            values.push_back(c->encode(p.asString()));
            ptrs.push_back(values.back().constData());
        }
        lengths.push_back(int(values.back().size()));
    }
    c->notifyStatement(FSql, FChangesCatalog);
    OutputSettingsWatch settings(c, FChangesSettings);
    qint64 rows = -1;
    auto work = [&] {
        c->settle();
        ++c->FRoundTrips;
        const detail::ResultPtr res = c->finish(c->exec([&] {
            return PQsendQueryPrepared(c->FConn, FName.constData(), int(ptrs.size()), ptrs.data(), lengths.data(),
                                       nullptr, 0);
        },
                                                        FText),
                                                Connection::Filter::Apply);
        if (res) {
            // libpq gives the count as text, "3" after an UPDATE of three rows, and an empty
            // string for commands without a count, which becomes -1.
            const char *n = PQcmdTuples(res.get());
            rows = n && *n ? QByteArray(n).toLongLong() : -1;
        }
    };
    c->leaveOwnBlock();
    if (c->statementSavepoints() && c->inTransaction())
        c->protect(work);
    else
        work();
    return rows;
}

void PreparedStatement::addRow()
{
    if (!FConn)
        throw usage(QStringLiteral("文に接続が設定されていません。"));
    // nullopt stands for NULL, which keeps it apart from an empty string. The row holds bytes of
    // its own, so the parameters can be given new values straight afterwards.
    std::vector<std::optional<QByteArray>> row;
    row.reserve(FParams.size());
    for (const Param &p : FParams) {
        if (p.isNull())
            row.emplace_back(std::nullopt);
        else
            row.emplace_back(FConn->encode(p.asString()));
    }
    FRows.push_back(std::move(row));
}

PreparedStatement::BatchResult PreparedStatement::executeBatch()
{
    BatchResult result;
    // An empty batch succeeds with 0 rows before any check, even with no connection or open block.
    if (FRows.empty())
        return result;
    if (!FConn)
        throw usage(QStringLiteral("文に接続が設定されていません。"));
    Connection *c = FConn;
    c->requireOpen();
    c->leaveOwnBlock();
    if (!c->inTransaction())
        throw usage(QStringLiteral("行のまとめ送りはトランザクションの中でのみ実行できます。"));
    if (c->transactionState() == TransactionState::InFailedBlock)
        throw Error(Error::Kind::Refused,
                    QStringLiteral("トランザクションはエラーで中断されています。ROLLBACK してから実行してください。"));
    // Has to happen before pipeline mode is entered, since preparing runs commands of its own and
    // waits for their answers.
    if (!isPrepared())
        prepare();
    c->settle();

    // Each row counts as one statement of the caller.
    const int n = int(FRows.size());
    for (int i = 0; i < n; ++i)
        c->observeStatement(FSql);
    if (FChangesCatalog)
        c->markCatalogChanged();
    OutputSettingsWatch settings(c, FChangesSettings);

    // Two commands for the batch's savepoint and three per row: 2 rows make 8 commands, numbered 0
    // to 7. The sync comes after them and is not counted.
    const int total = 2 + n * kCommandsPerRow;
    std::optional<std::pair<int, Error>> firstError;
    bool synced = false;
    {
        Connection::BusyGuard busy(c);
        c->discardLeftovers();
        ++c->FRoundTrips;
        PGconn *pg = c->FConn;
        if (PQenterPipelineMode(pg) != 1) {
            c->afterCommand();
            c->raiseConnectionError(Connection::Filter::Never);
        }
        // In non-blocking mode PQflush returns when the socket is full, which lets the flush loop
        // below read answers and call the waiter in between.
        PQsetnonblocking(pg, 1);
        bool syncSent = false;
        // Leaves pipeline mode on every way out; after an early exit what the server still
        // sends up to the sync is read and dropped.
        struct PipelineEnd {
            PGconn *pg;
            bool &syncSent;
            bool &synced;
            int bound;
            // Pipeline mode can be left only when no results are outstanding, hence the reading up
            // to the sync. If the sync was never queued it is sent here, as otherwise there would
            // be no end to read to. The count of null results bounds the loop. Being declared
            // after the busy guard, this runs before the guard is released.
            ~PipelineEnd()
            {
                PQsetnonblocking(pg, 0);
                if (PQstatus(pg) != CONNECTION_OK || PQpipelineStatus(pg) == PQ_PIPELINE_OFF)
                    return;
                if (!syncSent)
                    PQpipelineSync(pg);
                for (int nulls = 0; !synced && nulls <= bound && PQstatus(pg) == CONNECTION_OK;) {
                    PGresult *r = PQgetResult(pg);
                    if (!r) {
                        ++nulls;
                        continue;
                    }
                    synced = PQresultStatus(r) == PGRES_PIPELINE_SYNC;
                    PQclear(r);
                }
                PQexitPipelineMode(pg);
            }
        } end{pg, syncSent, synced, total + 2};

        QElapsedTimer clock;
        clock.start();
        qint64 nextHook = c->FCallWaitDelay;
        auto callWaiter = [&] {
            if (CallWaiter *w = Connection::callWaiter(); w && clock.elapsed() >= nextHook) {
                w->waiting(*c);
                nextHook = clock.elapsed() + kCallWaitIntervalMs;
            }
        };
        // Hands the buffered commands to the socket, reading the server's answers meanwhile
        // so that neither side waits on a full buffer.
        auto flush = [&] {
            for (;;) {
                const int r = PQflush(pg);
                if (r == 0)
                    return true;
                if (r < 0)
                    return false;
                // PQflush returned 1, so data is left over. Waiting for input as well matters: a
                // server blocked on writing its answers stops reading commands. The timeout lets
                // the call waiter run even when the socket stays silent, and an interrupted poll
                // simply goes round again.
                pollfd pfd{PQsocket(pg), POLLIN | POLLOUT, 0};
                const int rc = ::poll(&pfd, 1, kCallWaitIntervalMs);
                if (rc < 0 && errno != EINTR)
                    return false;
                if (rc > 0 && (pfd.revents & POLLIN) && PQconsumeInput(pg) == 0)
                    return false;
                callWaiter();
            }
        };
        // Uses the extended protocol although there are no parameters, because pipeline mode does
        // not accept simple queries.
        auto control = [&](const QByteArray &sql) {
            return PQsendQueryParams(pg, sql.constData(), 0, nullptr, nullptr, nullptr, nullptr, 0) == 1;
        };
        static const QByteArray makeBatch = savepointMake(kBatchSavepoint), makeRow = savepointMake(kBatchRowSavepoint),
                                releaseRow = savepointRelease(kBatchRowSavepoint), releaseBatch = savepointRelease(kBatchSavepoint);
        bool sent = control(makeBatch);
        // Reused for every row; libpq copies the values into its output buffer on each send.
        std::vector<const char *> ptrs(FParams.size());
        std::vector<int> lengths(FParams.size());
        for (int i = 0; sent && i < n; ++i) {
            const auto &row = FRows[std::size_t(i)];
            for (std::size_t k = 0; k < row.size() && k < ptrs.size(); ++k) {
                ptrs[k] = row[k] ? row[k]->constData() : nullptr;
                lengths[k] = row[k] ? int(row[k]->size()) : 0;
            }
            sent = control(makeRow)
                   && PQsendQueryPrepared(pg, FName.constData(), int(ptrs.size()), ptrs.data(), lengths.data(),
                                          nullptr, 0) == 1
                   && control(releaseRow);
            // Every few rows the buffer goes out, so that the server starts on them at once.
            if (sent && (i % 16) == 15)
                sent = flush();
        }
        sent = sent && control(releaseBatch);
        // The sync marks where the server resumes after an error: it skips the commands between a
        // failing one and this point.
        syncSent = sent && PQpipelineSync(pg) == 1;
        if (!syncSent || !flush()) {
            c->afterCommand();
            c->raiseConnectionError(Connection::Filter::Never);
        }
        PQsetnonblocking(pg, 0);

        std::vector<bool> seen(std::size_t(total), false);
        // Index of the command whose results are being read. PQgetResult returns null after each
        // command's results, so each null moves it on by one; the limit above total ends the loop
        // if the sync does not arrive.
        int command = 0;
        for (;;) {
            c->awaitResult(clock, nextHook);
            if (!c->FConn)
                break;
            PGresult *raw = PQgetResult(pg);
            if (!raw) {
                if (PQstatus(pg) == CONNECTION_BAD || ++command > total + 1)
                    break;
                continue;
            }
            const detail::ResultPtr res(raw);
            const ExecStatusType st = PQresultStatus(raw);
            if (st == PGRES_PIPELINE_SYNC) {
                synced = true;
                break;
            }
            // Only a command's first result is looked at. Commands skipped after a failure report
            // an aborted status, not a fatal error, so firstError names the command that really
            // failed.
            if (command < total && !seen[std::size_t(command)]) {
                seen[std::size_t(command)] = true;
                if (st == PGRES_FATAL_ERROR && !firstError)
                    firstError.emplace(command, c->errorOf(raw));
            }
            if (PQstatus(pg) == CONNECTION_BAD)
                break;
        }
    }
    c->afterCommand();
    if (!c->FConn || PQstatus(c->FConn) == CONNECTION_BAD || !synced)
        c->raiseConnectionError(Connection::Filter::Never);

    if (!firstError) {
        if (n > 0)
            c->FBlockState.noteWrite(); // the batch's results are not read for tags
        FRows.clear();
        result.succeeded = n;
        return result;
    }
    const int failed = firstError->first;
    Error error = firstError->second;
    // Maps the command back to its row: with failed = 5 row 1 matches, while 4 or 6, the savepoint
    // and release around it, match no row and leave -1.
    int row = -1;
    for (int i = 0; i < n; ++i)
        if (statementCommand(i) == failed)
            row = i;
    // The batch's savepoints stand on the server (the pipeline's results are not read for the
    // block's savepoints): the connection learns them before they are rolled back to.
    c->FBlockState.pushSavepoint(QLatin1String(kBatchSavepoint));
    if (row < 0 || error.kind == Error::Kind::ConnectionLost) {
        // A savepoint command failed (a cancel that reached it, the server out of resources):
        // the whole batch is undone and stays pending.
        c->runControl(savepointUndo(kBatchSavepoint));
        c->raise(std::move(error), Connection::Filter::Never);
    }
    // The failing row goes back to its savepoint; the rows before it stay.
    if (row > 0)
        c->FBlockState.noteWrite();
    c->FBlockState.pushSavepoint(QLatin1String(kBatchRowSavepoint));
    // The rollback must come first, as the aborted block refuses a RELEASE. Releasing the batch's
    // savepoint also removes the row's savepoint nested in it and keeps the work of the earlier
    // rows.
    c->runControl(savepointUndo(kBatchRowSavepoint) + "; " + savepointRelease(kBatchSavepoint));
    if (c->FOnError) {
        // The handler works on a copy and may replace the error; if it empties the optional, the
        // original error is still reported.
        std::optional<Error> changed(error);
        c->FOnError(changed);
        if (changed)
            error = *changed;
    }
    // Removes the rows that ran and the failed one: if the third of five fails, row is 2, three
    // rows go, two stay pending and succeeded is 2.
    FRows.erase(FRows.begin(), FRows.begin() + row + 1);
    result.succeeded = row;
    result.failure = std::move(error);
    return result;
}

} // namespace db
