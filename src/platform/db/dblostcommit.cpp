// COMMITs whose answer was lost with their connection: the block's transaction id read before
// its COMMIT is sent, the cluster's identity, and a later session's question to the server of
// what became of them.
#include "platform/db/dbconnection.h"
#include "platform/db/dbconnection_p.h"

#include "platform/db/dbdataset.h"
#include "platform/db/dbsavepoints.h"
#include "platform/file_write.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QScopeGuard>

#include <algorithm>
#include <functional>
#include <libpq-fe.h>
#include <mutex>
#include <utility>
#include <vector>

namespace db {

using detail::LostCommit;
using detail::lostCommits;
using detail::lostCommitsMutex;

std::mutex &detail::lostCommitsMutex()
{
    static std::mutex m;
    return m;
}
std::vector<detail::LostCommit> &detail::lostCommits()
{
    static std::vector<LostCommit> kept;
    return kept;
}

namespace {

// The file of the lost commits (Connection::keepLostCommitsIn), under lostCommitsMutex().
QString &lostCommitFile()
{
    static QString path;
    return path;
}

// One commit: the same transaction of the same cluster.
bool sameCommit(const LostCommit &a, const LostCommit &b)
{
    return a.xid == b.xid && a.systemId == b.systemId && a.host == b.host && a.port == b.port;
}

// The commits the file holds (none when it is missing or unreadable; entries that do not read
// as one are passed over).
std::vector<LostCommit> readLostCommitFile(const QString &path)
{
    std::vector<LostCommit> kept;
    QFile f(path);
    if (path.isEmpty() || !f.open(QIODevice::ReadOnly))
        return kept;
    const QJsonArray commits = QJsonDocument::fromJson(f.readAll()).object().value(QStringLiteral("commits")).toArray();
    for (const QJsonValue &v : commits) {
        const QJsonObject o = v.toObject();
        bool ok = false;
        const quint64 xid = o.value(QStringLiteral("xid")).toString().toULongLong(&ok);
        if (!ok || xid == 0)
            continue;
        kept.push_back({o.value(QStringLiteral("system")).toString(), o.value(QStringLiteral("host")).toString(),
                        o.value(QStringLiteral("port")).toString(), o.value(QStringLiteral("user")).toString(),
                        o.value(QStringLiteral("database")).toString(), xid, {}, 0});
    }
    return kept;
}

// Changes the file's list under its lock file: read, `change`, written whole (beside, then moved
// over it; 0600 in a folder made 0700), removed when empty. False when it could not be written.
bool changeLostCommitFile(const QString &path, const std::function<void(std::vector<LostCommit> &)> &change)
{
    if (path.isEmpty())
        return true;
    if (!MakePrivateFolder(QFileInfo(path).absolutePath()))
        return false;
    QLockFile lock(path + QStringLiteral(".lock"));
    lock.setStaleLockTime(30000);
    if (!lock.tryLock(10000))
        return false;
    std::vector<LostCommit> kept = readLostCommitFile(path);
    change(kept);
    if (kept.empty())
        return !QFile::exists(path) || QFile::remove(path);
    QJsonArray commits;
    for (const LostCommit &c : kept)
        commits.append(QJsonObject{{QStringLiteral("system"), c.systemId},   {QStringLiteral("host"), c.host},
                                   {QStringLiteral("port"), c.port},         {QStringLiteral("user"), c.user},
                                   {QStringLiteral("database"), c.database}, {QStringLiteral("xid"), QString::number(c.xid)}});
    const QByteArray bytes = QJsonDocument(QJsonObject{{QStringLiteral("commits"), commits}}).toJson();
    return SaveFileBytes(path, bytes, TFileAccess::Private, nullptr);
}
} // namespace

bool detail::fileLostCommit(const LostCommit &commit)
{
    return changeLostCommitFile(lostCommitFile(), [&commit](std::vector<LostCommit> &kept) {
        if (std::none_of(kept.begin(), kept.end(), [&](const LostCommit &c) { return sameCommit(c, commit); }))
            kept.push_back({commit.systemId, commit.host, commit.port, commit.user, commit.database, commit.xid, {}, 0});
    });
}

void Connection::keepLostCommitsIn(const QString &path)
{
    const std::lock_guard<std::mutex> lock(lostCommitsMutex());
    lostCommitFile() = path;
}

const char *Connection::blockXidSql(bool assign) const
{
    // The id of the whole block, also when asked under one of its savepoints.
    return assign ? detail::kBlockXidSelect : detail::kBlockXidIfAssignedSelect;
}

void Connection::keepBlockXid(const pg_result *res)
{
    if (!res || PQresultStatus(res) != PGRES_TUPLES_OK || PQntuples(res) != 1)
        return;
    FBlockXid = {FBlockState.generation(), PQgetisnull(res, 0, 0) ? 0 : QByteArray(PQgetvalue(res, 0, 0)).toULongLong()};
}

void Connection::readSystemId()
{
    if (FSystemId)
        return;
    FSystemId = QString();
    // A server may withhold the function from the role: under a savepoint in a block, so that
    // the refusal costs the block nothing.
    auto read = [this] {
        ResultPtr res = run("SELECT system_identifier::text FROM pg_catalog.pg_control_system()", Filter::Never);
        if (res && PQntuples(res.get()) == 1)
            FSystemId = QString::fromLatin1(PQgetvalue(res.get(), 0, 0));
    };
    try {
        if (transactionState() == TransactionState::InBlock)
            protect(read);
        else
            read();
    } catch (const Error &) {
        // Not readable: the session's host and port stand for the cluster.
    }
}

void Connection::noteXidBeforeCommit(QByteArrayView text)
{
    if (FOwnBlock || FBusy || !FConn || PQstatus(FConn) != CONNECTION_OK || PQtransactionStatus(FConn) != PQTRANS_INTRANS
        || FBlockXid.generation == FBlockState.generation() || !FBlockState.mayHaveWritten() || !textCommits(text))
        return;
    try {
        readBlockXid(false);
    } catch (const Error &) {
        // The COMMIT that follows finds what became of the connection.
    }
}

void Connection::beginTracedBlock()
{
    readBlockXid(true);
}

Connection::ResultPtr Connection::tryControl(const QByteArray &sql)
{
    const bool outerControl = FInControl.exchange(true);
    const auto restore = qScopeGuard([&] { FInControl.store(outerControl); });
    ResultPtr res(execRaw(sql.constData()));
    afterCommand();
    if (!FConn || PQstatus(FConn) == CONNECTION_BAD)
        raiseConnectionError(Filter::Never);
    FBlockState.clearEndNote();
    const ExecStatusType st = res ? PQresultStatus(res.get()) : PGRES_FATAL_ERROR;
    return st == PGRES_TUPLES_OK || st == PGRES_COMMAND_OK ? std::move(res) : nullptr;
}

void Connection::readBlockXid(bool beginBlock)
{
    const QByteArray xid = blockXidSql(beginBlock);
    const QByteArray plain = beginBlock ? "BEGIN; " + xid : xid;
    if (!FSystemId) {
        // The cluster's identity goes with the session's first id. A server may withhold the
        // function from the role: the exchange fails then, which costs the block nothing (its
        // own savepoint, left for the COMMIT that follows to end, or a block not yet used), and
        // the session's host and port stand for the cluster.
        FSystemId = QString();
        const QByteArray first = (beginBlock ? QByteArray("BEGIN; ") : savepointMake(kXidSavepoint) + "; ") + xid
                                 + ", (SELECT system_identifier::text FROM pg_catalog.pg_control_system())";
        if (ResultPtr res = tryControl(first); res && PQnfields(res.get()) == 2 && PQntuples(res.get()) == 1) {
            keepBlockXid(res.get());
            if (!PQgetisnull(res.get(), 0, 1))
                FSystemId = QString::fromLatin1(PQgetvalue(res.get(), 0, 1));
            return;
        }
        tryControl(beginBlock ? QByteArray("ROLLBACK") : savepointUndo(kXidSavepoint));
    }
    if (ResultPtr res = tryControl(plain))
        keepBlockXid(res.get());
    else if (beginBlock && PQtransactionStatus(FConn) == PQTRANS_IDLE)
        runControl("BEGIN"); // the change needs its block all the same
}

int Connection::lostCommitsKept()
{
    const std::lock_guard<std::mutex> lock(lostCommitsMutex());
    return int(lostCommits().size());
}

QStringList Connection::resolveLostCommits()
{
    QStringList reports;
    // Those of this run, and those an earlier run of the program (or another one running now)
    // kept in the file.
    std::vector<LostCommit> filed;
    {
        const std::lock_guard<std::mutex> lock(lostCommitsMutex());
        filed = readLostCommitFile(lostCommitFile());
        if (lostCommits().empty() && filed.empty())
            return reports;
    }
    if (!FConn || PQstatus(FConn) != CONNECTION_OK)
        return reports;
    try {
        readSystemId();
    } catch (...) {
        return reports;
    }
    const QString systemId = FSystemId.value_or(QString());
    const QString host = sessionHost();
    const QString port = sessionPort();
    auto ofThisCluster = [&](const LostCommit &c) {
        return !c.systemId.isEmpty() || !systemId.isEmpty() ? c.systemId == systemId : c.host == host && c.port == port;
    };
    std::vector<LostCommit> asked;
    {
        const std::lock_guard<std::mutex> lock(lostCommitsMutex());
        std::vector<LostCommit> &kept = lostCommits();
        for (auto it = kept.begin(); it != kept.end();) {
            if (ofThisCluster(*it)) {
                asked.push_back(std::move(*it));
                it = kept.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (LostCommit &c : filed)
        if (ofThisCluster(c)
            && std::none_of(asked.begin(), asked.end(), [&c](const LostCommit &a) { return sameCommit(a, c); }))
            asked.push_back(std::move(c));
    if (asked.empty())
        return reports;
    // An id the server has not reached yet (a standby promoted before the block reached it) is
    // none of its transactions; asked of it, the server refuses the whole statement.
    QByteArray ids = "{";
    for (const LostCommit &c : asked)
        ids += (ids.size() > 1 ? "," : "") + QByteArray::number(c.xid);
    ids += "}";
    const QByteArray sql = "SELECT CASE WHEN x < txid_snapshot_xmax(txid_current_snapshot()) THEN txid_status(x) "
                           "ELSE 'unknown' END FROM unnest('" + ids + "'::bigint[]) WITH ORDINALITY AS u(x, n) ORDER BY n";
    std::vector<QString> statuses;
    try {
        auto read = [&] {
            ResultPtr res = run(sql, Filter::Never);
            for (int r = 0; res && r < PQntuples(res.get()); ++r)
                statuses.push_back(PQgetisnull(res.get(), r, 0) ? QString() : QString::fromLatin1(PQgetvalue(res.get(), r, 0)));
        };
        if (transactionState() == TransactionState::InBlock)
            protect(read);
        else
            read();
    } catch (const Error &) {
        statuses.clear();
    }
    std::vector<LostCommit> again;
    std::vector<LostCommit> answered; // the server said what became of them: the file forgets them
    for (std::size_t i = 0; i < asked.size(); ++i) {
        LostCommit &c = asked[i];
        const QString status = i < statuses.size() ? statuses[i] : QStringLiteral("?");
        const QString which = QStringLiteral("接続が切断されて結果が不明だったデータベース [ %1 @ %2 ] のトランザクション (ID %3) は、")
                                  .arg(c.user, c.database)
                                  .arg(c.xid);
        if (status != QLatin1String("in progress") && status != QLatin1String("?"))
            answered.push_back({c.systemId, c.host, c.port, c.user, c.database, c.xid, {}, 0});
        if (status == QLatin1String("committed")) {
            reports << which + QStringLiteral("サーバーでコミットされていました。変更は保存されています。");
        } else if (status == QLatin1String("aborted")) {
            reports << which + QStringLiteral("サーバーでコミットされずにロールバックされていました。変更は保存されていません。");
            DataSet::blockLearntRolledBack(c.sets, c.generation);
        } else if (status == QLatin1String("in progress")) {
            reports << which + QStringLiteral("サーバーでまだ終わっていません。もう一度接続すると、その時の結果をお知らせします。");
            again.push_back(std::move(c));
        } else if (status == QLatin1String("?")) {
            again.push_back(std::move(c)); // not asked: the next session asks
        } else {
            reports << which + QStringLiteral("このサーバーでは確かめられません。変更が保存されているかどうかを確かめてください。");
        }
    }
    const std::lock_guard<std::mutex> lock(lostCommitsMutex());
    for (LostCommit &c : again)
        lostCommits().push_back(std::move(c));
    if (!answered.empty())
        changeLostCommitFile(lostCommitFile(), [&answered](std::vector<LostCommit> &kept) {
            std::erase_if(kept, [&answered](const LostCommit &c) {
                return std::any_of(answered.begin(), answered.end(), [&c](const LostCommit &a) { return sameCommit(a, c); });
            });
        });
    return reports;
}

} // namespace db
