// COMMITs whose answer was lost with their connection: the block's transaction id read before
// its COMMIT is sent, the server's identity, and a later session's question to the server of
// what became of them, where it is the same cluster.
#include "platform/db/dbconnection.h"
#include "platform/db/dbconnection_p.h"

#include "platform/db/dbdataset.h"
#include "platform/db/dbsavepoints.h"
#include "platform/file_write.h"

#include <QDateTime>
#include <QDir>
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

#include <cstdio>
#include <fcntl.h>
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

// The beginning of what a session says of a lost commit.
QString UnknownCommitLine(const LostCommit &c)
{
    return QStringLiteral("接続が切断されて結果が不明だったデータベース [ %1 @ %2 ] のトランザクション (ID %3) は、")
        .arg(c.user, c.database)
        .arg(c.xid);
}

// One commit: the same transaction of the same cluster.
bool sameCommit(const LostCommit &a, const LostCommit &b)
{
    return a.xid == b.xid && a.systemId == b.systemId && a.host == b.host && a.port == b.port;
}

// The largest record read: a commit takes some 150 bytes in it, and a record holds the few
// whose answer was lost. A larger file is no record of the program's.
constexpr qint64 kMaxLostCommitFileBytes = 1 << 20;

// What the file holds: the commits that read as one, and, when the file is damaged (cut,
// not the record's form, an entry that does not read, larger than a record, not a plain file
// of the user's), why, naming it.
struct FiledCommits {
    std::vector<LostCommit> commits;
    QString damage;
};

FiledCommits readLostCommitFile(const QString &path)
{
    FiledCommits filed;
    if (path.isEmpty())
        return filed;
    QByteArray bytes;
    QString reason;
    switch (ReadOwnFile(path, kMaxLostCommitFileBytes, bytes, &reason)) {
    case TOwnRead::Missing: return filed;
    case TOwnRead::Refused: filed.damage = reason; return filed;
    case TOwnRead::Read: break;
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    const QJsonValue list = doc.object().value(QStringLiteral("commits"));
    if (error.error != QJsonParseError::NoError || !doc.isObject() || !list.isArray()) {
        filed.damage = error.error != QJsonParseError::NoError
                           ? QStringLiteral("%1 バイト目: %2").arg(error.offset).arg(error.errorString())
                           : QStringLiteral("記録の形ではありません");
        return filed;
    }
    for (const QJsonValue &v : list.toArray()) {
        const QJsonObject o = v.toObject();
        bool ok = false;
        const quint64 xid = o.value(QStringLiteral("xid")).toString().toULongLong(&ok);
        if (!ok || xid == 0) {
            filed.damage = QStringLiteral("読めない項目があります");
            continue;
        }
        filed.commits.push_back({o.value(QStringLiteral("system")).toString(), o.value(QStringLiteral("host")).toString(),
                                 o.value(QStringLiteral("port")).toString(), o.value(QStringLiteral("user")).toString(),
                                 o.value(QStringLiteral("database")).toString(), xid, {}, 0,
                                 o.value(QStringLiteral("started")).toString()});
    }
    return filed;
}

// What the next logon says of a damaged record that was kept aside (under the file's lock
// and lostCommitsMutex()).
QStringList &damageNotes()
{
    static QStringList notes;
    return notes;
}

// Moves a damaged record aside ("<file>.damaged-<time>", never over another file) and notes
// what the next logon says of it: the commits it held cannot be asked after.
void keepDamagedAside(const QString &path, const QString &why)
{
    const QString aside = path + QStringLiteral(".damaged-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmsszzz"));
    const bool moved = ::renameat2(AT_FDCWD, QFile::encodeName(path).constData(), AT_FDCWD, QFile::encodeName(aside).constData(),
                                   RENAME_NOREPLACE) == 0;
    damageNotes() << QStringLiteral("接続が切断されて結果が不明だったトランザクションの記録 %1 が壊れているため、読めない部分がありました (%2)。%3"
                                    "その部分のトランザクションがサーバーでコミットされたかどうかはお知らせできません。変更が保存されているかどうかを確かめてください。")
                         .arg(QDir::toNativeSeparators(path), why,
                              moved ? QStringLiteral("記録は %1 として残しました。").arg(QDir::toNativeSeparators(aside))
                                    : QStringLiteral("記録はそのまま残っています。"));
}

// Changes the file's list under its lock file: read, `change`, written whole (beside, then moved
// over it; 0600 in a folder made 0700), removed when empty. A damaged file is kept aside first
// (its intact commits go on in the new file). False when it could not be written.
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
    FiledCommits filed = readLostCommitFile(path);
    if (!filed.damage.isEmpty())
        keepDamagedAside(path, filed.damage);
    std::vector<LostCommit> &kept = filed.commits;
    change(kept);
    if (kept.empty())
        return ForeignFileReason(path).isEmpty() ? (!QFile::exists(path) || QFile::remove(path)) : true;
    QJsonArray commits;
    for (const LostCommit &c : kept)
        commits.append(QJsonObject{{QStringLiteral("system"), c.systemId},   {QStringLiteral("host"), c.host},
                                   {QStringLiteral("port"), c.port},         {QStringLiteral("user"), c.user},
                                   {QStringLiteral("database"), c.database}, {QStringLiteral("xid"), QString::number(c.xid)},
                                   {QStringLiteral("started"), c.started}});
    const QByteArray bytes = QJsonDocument(QJsonObject{{QStringLiteral("commits"), commits}}).toJson();
    return SaveOwnFile(path, bytes, nullptr);
}
} // namespace

bool detail::fileLostCommit(const LostCommit &commit)
{
    return changeLostCommitFile(lostCommitFile(), [&commit](std::vector<LostCommit> &kept) {
        if (std::none_of(kept.begin(), kept.end(), [&](const LostCommit &c) { return sameCommit(c, commit); }))
            kept.push_back({commit.systemId, commit.host, commit.port, commit.user, commit.database, commit.xid, {}, 0,
                            commit.started});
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
    bool identityRefused = false;
    if (!FIdentity.read) {
        // The server's identity goes with the session's first id. A server may withhold one of
        // its functions from the role: the exchange fails then, which costs the block nothing
        // (its own savepoint, left for the COMMIT that follows to end, or a block not yet used),
        // and the identity is read part by part once the id is known.
        const QByteArray first = (beginBlock ? QByteArray("BEGIN; ") : savepointMake(kXidSavepoint) + "; ") + xid + ", "
                                 + serverIdentityColumn(serverVersion()).toUtf8();
        if (ResultPtr res = tryControl(first); res && PQnfields(res.get()) == 2 && PQntuples(res.get()) == 1) {
            keepBlockXid(res.get());
            if (!PQgetisnull(res.get(), 0, 1))
                takeServerIdentity(QString::fromUtf8(PQgetvalue(res.get(), 0, 1)));
            return;
        }
        tryControl(beginBlock ? QByteArray("ROLLBACK") : savepointUndo(kXidSavepoint));
        identityRefused = true;
    }
    if (ResultPtr res = tryControl(plain))
        keepBlockXid(res.get());
    else if (beginBlock && PQtransactionStatus(FConn) == PQTRANS_IDLE)
        runControl("BEGIN"); // the change needs its block all the same
    if (identityRefused && transactionState() == TransactionState::InBlock) {
        // Statements that ask no more than the role may, under a savepoint all the same.
        try {
            protect([this] { readServerIdentityCarefully(); });
        } catch (const Error &e) {
            if (e.kind == Error::Kind::ConnectionLost)
                throw;
        }
    }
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
        FiledCommits read = readLostCommitFile(lostCommitFile());
        // A damaged record is kept aside (under the file's lock) and said, with what it held.
        if (!read.damage.isEmpty()) {
            changeLostCommitFile(lostCommitFile(), [](std::vector<LostCommit> &) {});
            read = readLostCommitFile(lostCommitFile());
        }
        reports << damageNotes();
        damageNotes().clear();
        filed = std::move(read.commits);
        if (lostCommits().empty() && filed.empty())
            return reports;
    }
    if (!FConn || PQstatus(FConn) != CONNECTION_OK)
        return reports;
    ServerIdentity here;
    try {
        here = serverIdentity();
    } catch (...) {
        return reports;
    }
    // A transaction id is asked only of its own cluster: an address may lead to another server
    // by now, whose transaction of the same id tells nothing of this one. The others stay kept;
    // a session that reached the address the COMMIT was sent to says why it did not ask.
    const QString host = sessionHost();
    const QString port = sessionPort();
    auto match = [&here](const LostCommit &c) {
        return MatchCluster({c.systemId, c.started, QString(), true}, here);
    };
    std::vector<LostCommit> asked;
    // Those sent to this address that this server does not answer for, each with why.
    std::vector<std::pair<LostCommit, ServerMatch>> untold;
    auto noteUntold = [&](const LostCommit &c, const ServerMatch &m) {
        if (c.host == host && c.port == port
            && std::none_of(untold.begin(), untold.end(), [&c](const auto &u) { return sameCommit(u.first, c); }))
            untold.push_back({{c.systemId, c.host, c.port, c.user, c.database, c.xid, {}, 0, c.started}, m});
    };
    {
        const std::lock_guard<std::mutex> lock(lostCommitsMutex());
        std::vector<LostCommit> &kept = lostCommits();
        for (auto it = kept.begin(); it != kept.end();) {
            const ServerMatch m = match(*it);
            if (m.result == Sameness::Same) {
                asked.push_back(std::move(*it));
                it = kept.erase(it);
            } else {
                noteUntold(*it, m);
                ++it;
            }
        }
    }
    for (LostCommit &c : filed) {
        if (std::any_of(asked.begin(), asked.end(), [&c](const LostCommit &a) { return sameCommit(a, c); }))
            continue;
        const ServerMatch m = match(c);
        if (m.result == Sameness::Same)
            asked.push_back(std::move(c));
        else
            noteUntold(c, m);
    }
    for (const auto &[c, m] : untold)
        reports << UnknownCommitLine(c)
                       + (m.result == Sameness::Other
                              ? QStringLiteral("この接続先で今つながるサーバーが COMMIT を受け取ったサーバーとは別のサーバーのため、"
                                               "結果はまだ分かりません（%1）。")
                              : QStringLiteral("この接続先で今つながるサーバーが COMMIT を受け取ったサーバーと同じかどうかを"
                                               "確かめられないため、結果はまだ分かりません（%1）。"))
                             .arg(m.reason)
                       + QStringLiteral("記録は残してあります。COMMIT を受け取ったサーバーに接続すると、その時の結果をお知らせします。");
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
        const QString which = UnknownCommitLine(c);
        if (status != QLatin1String("in progress") && status != QLatin1String("?"))
            answered.push_back({c.systemId, c.host, c.port, c.user, c.database, c.xid, {}, 0, c.started});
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
