// A COMMIT whose answer was lost, on the user's route: the program logged on through an address
// (a relay) to a cluster of the test's own as a role that may not read pg_control_system(), an
// INSERT typed in the SQL window and ファイル → コミット, the answer cut after the server stored
// the row. The address then leads to another cluster: the next logon there says that the outcome
// is still unknown and keeps the record; once the address leads to the first cluster again, the
// logon after says the row was stored. Judged by the boxes and each cluster's rows.
#include "support/commit_cut_relay.h"
#include "support/private_server.h"
#include "support/testdb_program.h"

#include "controls/kdmemo.h"
#include "sqltools/fsql.h"

#include <QTest>

namespace {

const QString kRole = QStringLiteral("vantor_lost_role");

class LostCommitServerRouteTest : public testdb::ProgramTest
{
protected:
    testdb::PrivateServer First, Second;
    std::unique_ptr<testdb::CommitCutRelay> Relay;

    QString LogonUser() const override { return kRole; }
    QString LogonPort() const override { return Relay ? Relay->port() : QString(); }
    void SetOptions(TkdOption &o) override { o.UpdateToCommit = false; }
    void BeforeLogon() override
    {
        for (testdb::PrivateServer *s : {&First, &Second}) {
            const QString trouble = s->Start();
            ASSERT_TRUE(trouble.isEmpty()) << trouble.toStdString();
            testdb::ConnPtr c = s->Connect();
            testdb::exec(c.get(), QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD '%2'").arg(kRole, testdb::params().password));
            testdb::exec(c.get(), QStringLiteral("REVOKE EXECUTE ON FUNCTION pg_catalog.pg_control_system() FROM PUBLIC"));
            testdb::exec(c.get(), QStringLiteral("CREATE SCHEMA %1 AUTHORIZATION %2").arg(schema(), kRole));
            testdb::exec(c.get(), QStringLiteral("CREATE TABLE %1.notes (id int); ALTER TABLE %1.notes OWNER TO %2").arg(schema(), kRole));
        }
        Relay = std::make_unique<testdb::CommitCutRelay>(First.Port().toInt());
        ASSERT_TRUE(Relay->listening());
    }
    void TearDown() override
    {
        // The windows go before the relay they reach their servers through.
        ProgramTest::TearDown();
        Relay.reset();
    }
    static QString Rows(testdb::PrivateServer &server, const QString &schemaName)
    {
        testdb::ConnPtr c = server.Connect();
        return testdb::scalar(c.get(), QStringLiteral("SELECT coalesce(string_agg(id::text, ','), '') FROM %1.notes").arg(schemaName));
    }
};

TEST_F(LostCommitServerRouteTest, TheNextLogonAtTheAddressAsksOnlyTheClusterThatGotTheCommit)
{
    auto *sql = KeyOpens<TfrmSQL>(Qt::Key_S, Qt::ControlModifier);
    ASSERT_NE(sql, nullptr);
    sql->txtSQL->setFocus();
    QTest::keyClicks(sql->txtSQL, QStringLiteral("INSERT INTO notes VALUES (1)"));
    Key(Qt::Key_F9);
    ASSERT_TRUE(Boxes.filter(QStringLiteral("ERROR")).isEmpty()) << Boxes.join(u'|').toStdString();
    const int pid = Conn->dbsMain()->backendPid();

    Relay->arm(testdb::CommitCutRelay::Cut::AfterAnswer);
    Boxes.clear();
    ASSERT_TRUE(Command(QStringLiteral("actDBCommit")));
    EXPECT_EQ(Relay->cuts(), 1);
    ASSERT_EQ(Boxes.size(), 1) << Boxes.join(u'|').toStdString();
    EXPECT_TRUE(Boxes.first().contains(QStringLiteral("同じデータベースに接続し直すと、サーバーでの結果をお知らせします。")))
        << Boxes.first().toStdString();
    EXPECT_EQ(Rows(First, schema()), QStringLiteral("1")) << "the first cluster stored it";
    {
        testdb::ConnPtr f = First.Connect();
        ASSERT_TRUE(WaitFor([&] {
            return testdb::scalar(f.get(), QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = %1").arg(pid)) == "0";
        }));
    }

    // ファイル → データベース接続 with the same values, the address leading to the second cluster.
    Relay->retarget(Second.Port().toInt());
    Boxes.clear();
    LogOnBeside();
    ASSERT_EQ(Main->Connections().size(), 2) << Boxes.join(u'|').toStdString();
    ASSERT_EQ(Boxes.size(), 1) << Boxes.join(u'|').toStdString();
    EXPECT_TRUE(Boxes.first().startsWith(QStringLiteral("接続が切断されて結果が不明だったデータベース [ %1 @ %2 ] のトランザクション (ID ")
                                             .arg(kRole, testdb::params().database)))
        << Boxes.first().toStdString();
    EXPECT_TRUE(Boxes.first().contains(QStringLiteral("この接続先で今つながるサーバーが COMMIT を受け取ったサーバーと同じかどうかを確かめられないため、"
                                                      "結果はまだ分かりません（")))
        << Boxes.first().toStdString();
    EXPECT_FALSE(Boxes.first().contains(QStringLiteral("ロールバックされていました"))) << Boxes.first().toStdString();
    EXPECT_EQ(Rows(Second, schema()), QString());
    EXPECT_EQ(db::Connection::lostCommitsKept(), 1) << "kept for the cluster that got it";

    // Once the address leads to the first cluster again, the logon there tells.
    Relay->retarget(First.Port().toInt());
    Boxes.clear();
    LogOnBeside();
    ASSERT_EQ(Main->Connections().size(), 3) << Boxes.join(u'|').toStdString();
    ASSERT_EQ(Boxes.size(), 1) << Boxes.join(u'|').toStdString();
    EXPECT_TRUE(Boxes.first().endsWith(QStringLiteral("サーバーでコミットされていました。変更は保存されています。"))) << Boxes.first().toStdString();
    EXPECT_EQ(db::Connection::lostCommitsKept(), 0);
    EXPECT_EQ(Rows(First, schema()), QStringLiteral("1"));
}

} // namespace
