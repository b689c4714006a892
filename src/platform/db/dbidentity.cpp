// Which server a session reached: the cluster's system identifier, the server's start and the
// database, read once a session; how two of them compare; the proof a window's second session
// gives before it sends anything of its work.
#include "platform/db/dbconnection.h"
#include "platform/db/dbconnection_p.h"

#include <libpq-fe.h>

namespace db {

namespace {

// The parts of the identity's text, in this order, separated by "|".
constexpr QChar kSeparator = u'|';

// The statement that tells which of the two functions the role may execute. A call of a
// function the role may not execute fails the whole statement when it is planned, whatever
// branch of a CASE it stands in: the right is asked first, in a statement of its own.
const char *const kRightsSql = "SELECT pg_catalog.has_function_privilege('pg_catalog.pg_control_system()', 'EXECUTE'),"
                               " pg_catalog.has_function_privilege('pg_catalog.pg_postmaster_start_time()', 'EXECUTE')";

// The identity's text from the parts the role may read: the others stand as empty texts.
QString IdentityColumn(bool systemId, bool started)
{
    const QString sep = QStringLiteral(" || '|' || ");
    return (systemId ? QStringLiteral("(SELECT system_identifier::text FROM pg_catalog.pg_control_system())")
                     : QStringLiteral("''"))
           + sep
           + (started ? QStringLiteral("pg_catalog.to_char(pg_catalog.pg_postmaster_start_time() AT TIME ZONE 'UTC', "
                                       "'YYYYMMDDHH24MISSUS')")
                      : QStringLiteral("''"))
           + sep + QStringLiteral("(SELECT oid::text FROM pg_catalog.pg_database WHERE datname = pg_catalog.current_database())");
}

// What differs between two parts both sides read, or nothing.
QString Differs(const ServerIdentity &a, const ServerIdentity &b, bool database)
{
    if (!a.systemId.isEmpty() && !b.systemId.isEmpty() && a.systemId != b.systemId)
        return QStringLiteral("サーバーのシステム識別子が異なります");
    if (!a.started.isEmpty() && !b.started.isEmpty() && a.started != b.started)
        return !a.systemId.isEmpty() && a.systemId == b.systemId
                   ? QStringLiteral("システム識別子は同じですが、サーバーの起動時刻が異なります。再起動したサーバーか、スタンバイです")
                   : QStringLiteral("サーバーの起動時刻が異なります");
    if (database && a.database != b.database)
        return QStringLiteral("データベースが異なります");
    return QString();
}

// Why neither part could be compared.
QString Unreadable(const ServerIdentity &then, const ServerIdentity &now)
{
    if (!then.read)
        return QStringLiteral("元のサーバーの識別情報を読めていません");
    if (!now.read)
        return QStringLiteral("接続先のサーバーの識別情報を読めません");
    return QStringLiteral("ロールにシステム識別子 (pg_control_system) とサーバーの起動時刻 (pg_postmaster_start_time) "
                          "の両方を読む権限がないため、比べられません");
}

} // namespace

ServerMatch MatchCluster(const ServerIdentity &then, const ServerIdentity &now)
{
    if (!then.read || !now.read)
        return {Sameness::Unknown, Unreadable(then, now)};
    if (!then.systemId.isEmpty() && !now.systemId.isEmpty()) {
        if (then.systemId == now.systemId)
            return {Sameness::Same, QString()};
        return {Sameness::Other, QStringLiteral("サーバーのシステム識別子が異なります")};
    }
    if (!then.started.isEmpty() && !now.started.isEmpty()) {
        if (then.started == now.started)
            return {Sameness::Same, QString()};
        // A server started again keeps its transactions; another server has others: without the
        // system identifier the two cannot be told apart.
        return {Sameness::Unknown, QStringLiteral("システム識別子 (pg_control_system) を読めず、サーバーの起動時刻が異なります")};
    }
    return {Sameness::Unknown, Unreadable(then, now)};
}

ServerMatch MatchServer(const ServerIdentity &then, const ServerIdentity &now, bool database)
{
    if (!then.read || !now.read)
        return {Sameness::Unknown, Unreadable(then, now)};
    if (const QString differs = Differs(then, now, database); !differs.isEmpty())
        return {Sameness::Other, differs};
    const bool compared = (!then.systemId.isEmpty() && !now.systemId.isEmpty())
                          || (!then.started.isEmpty() && !now.started.isEmpty());
    if (!compared)
        return {Sameness::Unknown, Unreadable(then, now)};
    return {Sameness::Same, QString()};
}

QString Connection::serverIdentityColumn(int serverVersion)
{
    // pg_control_system() came with 9.6.
    return IdentityColumn(serverVersion >= 90600, true);
}

void Connection::takeServerIdentity(const QString &value)
{
    const QStringList parts = value.split(kSeparator);
    if (parts.size() != 3 || parts.at(2).isEmpty())
        return;
    FIdentity = {parts.at(0), parts.at(1), parts.at(2), true};
}

void Connection::readServerIdentityCarefully()
{
    bool systemId = false;
    bool started = true;
    if (serverVersion() >= 90600) {
        ResultPtr rights = run(kRightsSql, Filter::Never);
        if (!rights || PQntuples(rights.get()) != 1)
            return;
        systemId = PQgetvalue(rights.get(), 0, 0)[0] == 't';
        started = PQgetvalue(rights.get(), 0, 1)[0] == 't';
    }
    ResultPtr res = run("SELECT " + IdentityColumn(systemId, started).toUtf8(), Filter::Never);
    if (res && PQntuples(res.get()) == 1)
        takeServerIdentity(QString::fromUtf8(PQgetvalue(res.get(), 0, 0)));
}

const ServerIdentity &Connection::serverIdentity()
{
    if (FIdentity.read || FBusy || !FConn || PQstatus(FConn) != CONNECTION_OK)
        return FIdentity;
    const TransactionState state = transactionState();
    if (state != TransactionState::Idle && state != TransactionState::InBlock)
        return FIdentity;
    // In a block each try runs under a savepoint of its own: a refusal costs the block nothing.
    auto guarded = [this, state](const std::function<void()> &work) {
        if (state == TransactionState::InBlock)
            protect(work);
        else
            work();
    };
    try {
        guarded([this] {
            ResultPtr res = run("SELECT " + serverIdentityColumn(serverVersion()).toUtf8(), Filter::Never);
            if (res && PQntuples(res.get()) == 1)
                takeServerIdentity(QString::fromUtf8(PQgetvalue(res.get(), 0, 0)));
        });
    } catch (const Error &e) {
        if (e.kind == Error::Kind::ConnectionLost)
            throw;
        // The role may not execute one of the functions: each is asked for alone.
        try {
            guarded([this] { readServerIdentityCarefully(); });
        } catch (const Error &again) {
            if (again.kind == Error::Kind::ConnectionLost)
                throw;
        }
    }
    return FIdentity;
}

void Connection::requireSameServerAs(const Connection &reference)
{
    const ServerMatch match = MatchServer(reference.knownServerIdentity(), serverIdentity(), true);
    if (match.result == Sameness::Same)
        return;
    const QString where = sessionHost() + QLatin1Char(':') + sessionPort();
    const QString whose = QStringLiteral("[ %1 @ %2 ]")
                              .arg(reference.param(QStringLiteral("User_Name")), reference.param(QStringLiteral("Database")));
    const QString said = match.result == Sameness::Other
                             ? QStringLiteral("接続先 (%1) のサーバーは、データベース %2 の接続のサーバーとは別のサーバーです（%3）。")
                             : QStringLiteral("接続先 (%1) のサーバーが、データベース %2 の接続のサーバーと同じかどうかを確かめられません（%3）。");
    throw Error(Error::Kind::Refused, said.arg(where, whose, match.reason));
}

std::unique_ptr<Connection> Connection::openBeside(const Connection &reference)
{
    auto session = std::make_unique<Connection>();
    for (auto it = reference.params().cbegin(); it != reference.params().cend(); ++it)
        session->setParam(it.key(), it.value());
    session->open();
    session->requireSameServerAs(reference);
    return session;
}

} // namespace db
