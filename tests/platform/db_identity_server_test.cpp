// Which server a session reached, on real servers: the sandbox and clusters of the test's own
// (support/private_server.h), one of them withholding pg_control_system() (and, in a case,
// pg_postmaster_start_time()) from a role that is not a superuser. The identity a session reads
// and what it costs; the proof a second session gives (requireSameServerAs, openBeside); a
// COMMIT whose answer was lost, asked of the server at its address once that address leads to
// another cluster, and the records of the file written by an earlier run.
#include "platform/db_fixture.h"
#include "platform/db/dbconnection.h"
#include "support/commit_cut_relay.h"
#include "support/private_server.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QThread>

namespace {

const QString kRole = QStringLiteral("vantor_identity_role");

// A cluster of the test's own with a role that is not a superuser (the sandbox's password) and
// a table `t` it may write in the test database; `withhold` names the functions the role may
// not execute (withheld from PUBLIC, as a careful administrator may).
QString PrepareCluster(testdb::PrivateServer &server, const QStringList &withhold)
{
    if (const QString trouble = server.Start(); !trouble.isEmpty())
        return trouble;
    testdb::ConnPtr c = server.Connect();
    QStringList sql{QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD '%2'").arg(kRole, testdb::params().password),
                    QStringLiteral("CREATE TABLE public.t (id int)"),
                    QStringLiteral("GRANT ALL ON public.t TO %1").arg(kRole)};
    for (const QString &f : withhold)
        sql << QStringLiteral("REVOKE EXECUTE ON FUNCTION pg_catalog.%1() FROM PUBLIC").arg(f);
    for (const QString &s : sql) {
        PGresult *r = PQexec(c.get(), s.toUtf8().constData());
        const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        const QString error = QString::fromUtf8(PQresultErrorMessage(r));
        PQclear(r);
        if (!ok)
            return s + QStringLiteral(": ") + error;
    }
    return QString();
}

void SetParams(db::Connection &c, const QString &port, const QString &user = QString())
{
    dbtest::setSandboxParams(c);
    c.setParam(QStringLiteral("Server"), QStringLiteral("127.0.0.1"));
    c.setParam(QStringLiteral("Port"), port);
    if (!user.isEmpty())
        c.setParam(QStringLiteral("User_Name"), user);
}

QString Rows(testdb::PrivateServer &server)
{
    testdb::ConnPtr c = server.Connect();
    return testdb::scalar(c.get(), QStringLiteral("SELECT coalesce(string_agg(id::text, ',' ORDER BY id), '') FROM public.t"));
}

class ServerIdentityDbTest : public dbtest::DbTest
{
};

// The sandbox's own session reads its identity once (the system identifier, the server's start,
// the database), with what the server itself says; inside the user's block it costs the block
// nothing. A role that may not execute one of the functions reads what it may, in a block too,
// and a block whose read failed goes on as if nothing had been asked.
TEST_F(ServerIdentityDbTest, ASessionReadsWhatItsRoleMayReadOnceAndTheBlockGoesOn)
{
    const db::ServerIdentity &id = FDb.serverIdentity();
    ASSERT_TRUE(id.read);
    EXPECT_EQ(id.systemId, scalar(QStringLiteral("SELECT system_identifier::text FROM pg_control_system()")));
    EXPECT_EQ(id.started, scalar(QStringLiteral("SELECT to_char(pg_postmaster_start_time() AT TIME ZONE 'UTC', 'YYYYMMDDHH24MISSUS')")));
    EXPECT_EQ(id.database, scalar(QStringLiteral("SELECT oid::text FROM pg_database WHERE datname = current_database()")));
    const qint64 trips = FDb.roundTrips();
    FDb.serverIdentity();
    EXPECT_EQ(FDb.roundTrips(), trips) << "read once a session";

    testdb::PrivateServer server;
    const QString trouble = PrepareCluster(server, {QStringLiteral("pg_control_system")});
    ASSERT_TRUE(trouble.isEmpty()) << trouble.toStdString();
    struct Case {
        const char *what;
        bool block;
    };
    for (const Case &c : {Case{"outside a block", false}, Case{"inside a block that wrote", true}}) {
        SCOPED_TRACE(c.what);
        db::Connection role;
        SetParams(role, server.Port(), kRole);
        ASSERT_NO_THROW(role.open());
        if (c.block) {
            role.startTransaction();
            role.execute(QStringLiteral("INSERT INTO public.t VALUES (1)"));
        }
        const db::ServerIdentity &own = role.serverIdentity();
        ASSERT_TRUE(own.read);
        EXPECT_TRUE(own.systemId.isEmpty()) << "withheld from the role";
        EXPECT_FALSE(own.started.isEmpty());
        EXPECT_FALSE(own.database.isEmpty());
        if (c.block) {
            EXPECT_EQ(role.transactionState(), db::TransactionState::InBlock);
            ASSERT_NO_THROW(role.commit());
            EXPECT_EQ(Rows(server), QStringLiteral("1"));
        }
        // The superuser reads the identifier; the same start and database.
        db::Connection owner;
        SetParams(owner, server.Port());
        ASSERT_NO_THROW(owner.open());
        EXPECT_FALSE(owner.serverIdentity().systemId.isEmpty());
        EXPECT_EQ(owner.serverIdentity().started, own.started);
        EXPECT_EQ(db::MatchServer(owner.serverIdentity(), own, true).result, db::Sameness::Same);
        EXPECT_EQ(db::MatchServer(FDb.serverIdentity(), own, true).result, db::Sameness::Other) << "another server";
    }
}

// A second session proves it reached the server and database of the first before anything of its
// work is sent: another cluster at the same address, another database of the same server, and a
// first session whose server was never read are refused with what differs or what could not be
// compared; the same server and database pass, and openBeside opens such a session.
TEST_F(ServerIdentityDbTest, ASecondSessionIsRefusedUnlessItReachedTheSameServerAndDatabase)
{
    testdb::PrivateServer other;
    const QString trouble = PrepareCluster(other, {});
    ASSERT_TRUE(trouble.isEmpty()) << trouble.toStdString();
    testdb::CommitCutRelay relay(testdb::params().port.toInt());
    ASSERT_TRUE(relay.listening());
    db::Connection window;
    SetParams(window, relay.port());
    ASSERT_NO_THROW(window.open());
    ASSERT_TRUE(window.serverIdentity().read);

    ASSERT_NO_THROW(db::Connection::openBeside(window)) << "the same server and database";
    relay.retarget(other.Port().toInt());
    try {
        db::Connection::openBeside(window);
        ADD_FAILURE() << "another server passed";
    } catch (const db::Error &e) {
        EXPECT_EQ(e.kind, db::Error::Kind::Refused);
        EXPECT_TRUE(e.message.startsWith(QStringLiteral("接続先 (127.0.0.1:%1) のサーバーは、データベース [ %2 @ %3 ] の接続のサーバーとは別のサーバーです（")
                                             .arg(relay.port(), testdb::params().user, testdb::params().database)))
            << e.message.toStdString();
        EXPECT_TRUE(e.message.contains(QStringLiteral("システム識別子が異なります"))) << e.message.toStdString();
    }
    relay.retarget(testdb::params().port.toInt());

    db::Connection sample;
    SetParams(sample, testdb::params().port);
    sample.setParam(QStringLiteral("Database"), testdb::params().sampleDatabase);
    ASSERT_NO_THROW(sample.open());
    try {
        sample.requireSameServerAs(window);
        ADD_FAILURE() << "another database passed";
    } catch (const db::Error &e) {
        EXPECT_TRUE(e.message.contains(QStringLiteral("データベースが異なります"))) << e.message.toStdString();
    }

    db::Connection unread;
    SetParams(unread, testdb::params().port);
    ASSERT_NO_THROW(unread.open());
    db::Connection same;
    SetParams(same, testdb::params().port);
    ASSERT_NO_THROW(same.open());
    try {
        same.requireSameServerAs(unread);
        ADD_FAILURE() << "a first session whose server was never read passed";
    } catch (const db::Error &e) {
        EXPECT_TRUE(e.message.contains(QStringLiteral("同じかどうかを確かめられません（元のサーバーの識別情報を読めていません）")))
            << e.message.toStdString();
    }
    EXPECT_FALSE(unread.knownServerIdentity().read) << "the reference is never asked";
}

// A COMMIT whose answer was cut on its way (the server stored it), sent through an address that
// leads to another cluster afterwards. The role may not read the system identifier on either
// cluster, so the clusters are told apart by their start, which tells a restart from another
// cluster no more than it tells them apart. A session at the address, now at the other cluster,
// says the outcome is still unknown and why, and keeps the record; a session of the other cluster
// at another address says nothing; once the address leads to the first cluster again, its session
// says the COMMIT was stored. With the identifier readable, the other cluster is said to be
// another server. Before, a server without the identifier was matched by its host and port: the
// other cluster answered for the transaction id (rolled back, or someone else's), and the record
// went.
TEST_F(ServerIdentityDbTest, ALostCommitIsAskedOnlyOfItsOwnClusterWhateverTheAddressLeadsTo)
{
    struct Case {
        const char *what;
        QStringList withhold;
        QString said; // at the address, now the other cluster
    };
    const Case cases[] = {
        {"without the system identifier", {QStringLiteral("pg_control_system")},
         QStringLiteral("この接続先で今つながるサーバーが COMMIT を受け取ったサーバーと同じかどうかを確かめられないため、結果はまだ分かりません（")},
        {"with the system identifier", {},
         QStringLiteral("この接続先で今つながるサーバーが COMMIT を受け取ったサーバーとは別のサーバーのため、結果はまだ分かりません（サーバーのシステム識別子が異なります）。")},
    };
    // What a new session of the role at `port` says of the commits kept.
    auto askAt = [](const QString &port) {
        db::Connection session;
        SetParams(session, port, kRole);
        EXPECT_NO_THROW(session.open());
        return session.resolveLostCommits();
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        testdb::PrivateServer first, second;
        for (testdb::PrivateServer *s : {&first, &second}) {
            const QString trouble = PrepareCluster(*s, c.withhold);
            ASSERT_TRUE(trouble.isEmpty()) << trouble.toStdString();
        }
        // The second cluster has had as many transactions: the lost one's id names one of its own.
        for (int i = 0; i < 3; ++i) {
            testdb::ConnPtr s = second.Connect();
            testdb::exec(s.get(), QStringLiteral("INSERT INTO public.t VALUES (%1)").arg(100 + i));
        }
        testdb::CommitCutRelay relay(first.Port().toInt());
        ASSERT_TRUE(relay.listening());
        db::Connection conn;
        SetParams(conn, relay.port(), kRole);
        ASSERT_NO_THROW(conn.open());
        const int pid = conn.backendPid();
        conn.startTransaction();
        conn.execute(QStringLiteral("INSERT INTO public.t VALUES (1)"));
        relay.arm(testdb::CommitCutRelay::Cut::AfterAnswer);
        EXPECT_THROW(conn.commit(), db::Error);
        relay.arm(testdb::CommitCutRelay::Cut::None);
        ASSERT_TRUE(conn.commitOutcomeUnknown());
        EXPECT_EQ(Rows(first), QStringLiteral("1")) << "stored on the first cluster";
        ASSERT_EQ(db::Connection::lostCommitsKept(), 1);
        {
            testdb::ConnPtr f = first.Connect();
            for (int i = 0; i < 500 && testdb::scalar(f.get(), QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = %1").arg(pid)) != "0"; ++i)
                QThread::msleep(10);
        }

        relay.retarget(second.Port().toInt());
        const QStringList said = askAt(relay.port());
        ASSERT_EQ(said.size(), 1) << said.join(u'|').toStdString();
        EXPECT_TRUE(said.first().startsWith(QStringLiteral("接続が切断されて結果が不明だったデータベース [ %1 @ %2 ] のトランザクション (ID ")
                                                .arg(kRole, testdb::params().database)))
            << said.first().toStdString();
        EXPECT_TRUE(said.first().contains(c.said)) << said.first().toStdString();
        EXPECT_TRUE(said.first().endsWith(QStringLiteral("記録は残してあります。COMMIT を受け取ったサーバーに接続すると、その時の結果をお知らせします。")))
            << said.first().toStdString();
        EXPECT_EQ(db::Connection::lostCommitsKept(), 1) << "kept";
        EXPECT_EQ(Rows(second), QStringLiteral("100,101,102"));

        EXPECT_EQ(askAt(second.Port()), QStringList()) << "another address: nothing said";
        EXPECT_EQ(db::Connection::lostCommitsKept(), 1);

        relay.retarget(first.Port().toInt());
        const QStringList told = askAt(relay.port());
        ASSERT_EQ(told.size(), 1) << told.join(u'|').toStdString();
        EXPECT_TRUE(told.first().endsWith(QStringLiteral("サーバーでコミットされていました。変更は保存されています。"))) << told.first().toStdString();
        EXPECT_EQ(db::Connection::lostCommitsKept(), 0);
    }
}

// Records an earlier run of the program wrote into the file: one of another cluster at the
// sandbox's address, one of an older program without the server's identity, and one of the
// sandbox's own cluster sent to another address. The sandbox's session asks about its own alone
// (which then leaves the file) and says why it asks nothing of the two others, which stay.
TEST_F(ServerIdentityDbTest, FiledCommitsOfAnotherOrAnUnknownServerAreKeptAndSaidWhereTheyWereSent)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("lostcommits.json"));
    const testdb::Params &p = testdb::params();
    const QString xid = scalar(QStringLiteral("SELECT txid_current()::text"));
    const QString system = scalar(QStringLiteral("SELECT system_identifier::text FROM pg_control_system()"));
    auto record = [&](const QString &sys, const QString &host, const QString &port, const QString &id) {
        return QJsonObject{{QStringLiteral("system"), sys}, {QStringLiteral("host"), host}, {QStringLiteral("port"), port},
                           {QStringLiteral("user"), p.user},  {QStringLiteral("database"), p.database},
                           {QStringLiteral("xid"), id}};
    };
    const QJsonArray commits{record(QStringLiteral("1"), FDb.sessionHost(), FDb.sessionPort(), QStringLiteral("5")),
                             record(QString(), FDb.sessionHost(), FDb.sessionPort(), QStringLiteral("6")),
                             record(system, QStringLiteral("elsewhere.invalid"), QStringLiteral("5432"), xid)};
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QJsonDocument(QJsonObject{{QStringLiteral("commits"), commits}}).toJson());
    }
    db::Connection::keepLostCommitsIn(path);
    db::Connection later;
    dbtest::openConnection(later);
    const QStringList said = later.resolveLostCommits();
    db::Connection::keepLostCommitsIn(QString());
    ASSERT_EQ(said.size(), 3) << said.join(u'\n').toStdString();
    const QString head = QStringLiteral("接続が切断されて結果が不明だったデータベース [ %1 @ %2 ] のトランザクション (ID %3) は、").arg(p.user, p.database);
    EXPECT_TRUE(said.filter(head.arg(5) + QStringLiteral("この接続先で今つながるサーバーが COMMIT を受け取ったサーバーとは別のサーバーのため")).size() == 1)
        << said.join(u'\n').toStdString();
    EXPECT_TRUE(said.filter(head.arg(6) + QStringLiteral("この接続先で今つながるサーバーが COMMIT を受け取ったサーバーと同じかどうかを確かめられないため")).size() == 1)
        << said.join(u'\n').toStdString();
    EXPECT_TRUE(said.filter(head.arg(xid) + QStringLiteral("サーバーでコミットされていました。変更は保存されています。")).size() == 1)
        << said.join(u'\n').toStdString();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QStringList left;
    for (const QJsonValue &v : QJsonDocument::fromJson(f.readAll()).object().value(QStringLiteral("commits")).toArray())
        left << v.toObject().value(QStringLiteral("xid")).toString();
    EXPECT_EQ(left, (QStringList{QStringLiteral("5"), QStringLiteral("6")}));
}

} // namespace
