// A published table is never rebuilt behind its subscribers: on a server of the test's own with
// wal_level = logical (the publisher, which the program logs on to) and a second one that
// subscribes to it, the table editor's rebuild of a table that a publication publishes (FOR ALL
// TABLES, FOR TABLES IN SCHEMA, listed, or as the partitioned table above it) is refused before
// anything runs, naming the publication; the table keeps its OID and order, and a row added on
// the publisher afterwards reaches the subscriber.
#include "controls/kdgrid.h"
#include "editors/editor_route_fixture.h"
#include "editors/table_rebuild_route_fixture.h"
#include "support/private_server.h"

#include <QPointer>
#include <gtest/gtest.h>

using editorroute::Joined;

namespace {

QString u(const char *s) { return QString::fromUtf8(s); }

class TableRebuildPublicationTest : public editorroute::TableRebuildRouteTest
{
protected:
    void BeforeLogon() override
    {
        for (auto *server : {&Publisher, &Subscriber}) {
            const QString failed = server->Start(server == &Publisher ? u("wal_level = logical") : QString());
            ASSERT_TRUE(failed.isEmpty()) << failed.toStdString();
        }
        Pub(u("CREATE SCHEMA %1").arg(S()));
        Sub(u("CREATE SCHEMA %1").arg(S()));
    }
    QString LogonPort() const override { return Publisher.Port(); }
    void TearDown() override
    {
        editorroute::TableRebuildRouteTest::TearDown();
        // The subscription goes before the servers (its worker holds a slot of the publisher).
        if (Subscribed) {
            testdb::ConnPtr c = Subscriber.Connect();
            testdb::exec(c.get(), u("DROP SUBSCRIPTION IF EXISTS rb_sub"));
        }
    }
    // The schema as the server quotes it (quote_ident).
    QString S() const { return QuoteIdentifier(schema()); }
    // A statement on the publisher or the subscriber; the first value of its answer, if any.
    static QString On(testdb::PrivateServer &Server, const QString &Sql)
    {
        testdb::ConnPtr c = Server.Connect();
        if (!Sql.trimmed().startsWith(u("SELECT"))) {
            testdb::exec(c.get(), Sql);
            return QString();
        }
        return testdb::scalar(c.get(), Sql);
    }
    QString Pub(const QString &Sql) { return On(Publisher, Sql); }
    QString Sub(const QString &Sql) { return On(Subscriber, Sql); }
    // The subscriber's subscription to Publication, its tables' rows copied once.
    void Subscribe(const QString &Publication)
    {
        const testdb::Params &p = testdb::params();
        Sub(u("CREATE SUBSCRIPTION rb_sub CONNECTION %1 PUBLICATION %2")
                .arg(QuoteLiteral(u("host=127.0.0.1 port=%1 dbname=%2 user=%3 password=%4")
                                      .arg(Publisher.Port(), p.database, p.user, p.password)),
                     Publication));
        Subscribed = true;
    }
    void Unsubscribe()
    {
        Sub(u("DROP SUBSCRIPTION rb_sub"));
        Subscribed = false;
    }
    // Whether the subscriber's table Table holds Rows rows, once it has had the time to.
    bool Arrived(const QString &Table, int Rows)
    {
        return WaitFor([&] { return Sub(u("SELECT count(*) FROM %1.%2").arg(S(), Table)) == QString::number(Rows); }, 60000);
    }
    testdb::PrivateServer Publisher, Subscriber;
    bool Subscribed = false;
};

} // namespace

TEST_F(TableRebuildPublicationTest, APublishedTableIsNeverRebuiltBehindItsSubscribers)
{
    const struct {
        const char *What;
        const char *Publication; // {schema} stands for the schema
        const char *Named;       // the box's line
        const char *Table;       // the table the subscriber receives the rows in
    } cases[] = {
        {"FOR ALL TABLES", "CREATE PUBLICATION rb_pub FOR ALL TABLES", "パブリケーション: rb_pub（FOR ALL TABLES）", "t"},
        {"FOR TABLES IN SCHEMA", "CREATE PUBLICATION rb_pub FOR TABLES IN SCHEMA {schema}",
         "パブリケーション: rb_pub（FOR TABLES IN SCHEMA {schema}）", "t"},
        {"listed", "CREATE PUBLICATION rb_pub FOR TABLE {schema}.t", "パブリケーション: rb_pub", "t"},
        {"as the partitioned table above it", "CREATE PUBLICATION rb_pub FOR TABLE {schema}.pt WITH (publish_via_partition_root = true)",
         "パブリケーション: rb_pub（パーティションテーブル {schema}.pt として）", "pt"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.What);
        const bool partition = QLatin1String(c.Table) == QLatin1String("pt");
        const QString made = partition ? u("CREATE TABLE %1.pt (id int PRIMARY KEY, a text, b int) PARTITION BY RANGE (id); "
                                           "CREATE TABLE %1.t PARTITION OF %1.pt FOR VALUES FROM (0) TO (1000)")
                                       : u("CREATE TABLE %1.t (id int PRIMARY KEY, a text, b int)");
        Pub(made.arg(S()) + u("; INSERT INTO %1.t SELECT g, 'r' || g, g FROM generate_series(1, 3) g").arg(S()));
        Sub(u("CREATE TABLE %1.%2 (id int PRIMARY KEY, a text, b int)").arg(S(), u(c.Table)));
        Pub(u(c.Publication).replace(u("{schema}"), S()));
        Subscribe(u("rb_pub"));
        ASSERT_TRUE(Arrived(u(c.Table), 3)) << "the subscription copies the rows";
        const QString oid = Pub(u("SELECT '%1.t'::regclass::oid").arg(S()));

        ShowFreshList();
        QPointer<TfrmTable> w = OpenTable();
        ASSERT_FALSE(w.isNull()) << Joined(Boxes).toStdString();
        MoveUp(w, 3);
        const QStringList told = RefusedRebuild(w);
        EXPECT_EQ(told, QStringList({u("次のオブジェクトがあるため、テーブルを再作成できません。"), u(c.Named).replace(u("{schema}"), S())}))
            << Joined(told).toStdString();
        EXPECT_EQ(Pub(u("SELECT '%1.t'::regclass::oid").arg(S())), oid) << "not rebuilt";
        EXPECT_EQ(Pub(u("SELECT string_agg(attname, ',' ORDER BY attnum) FROM pg_attribute WHERE attrelid = '%1.t'::regclass "
                        "AND attnum > 0").arg(S())),
                  u("id,a,b"));
        ASSERT_FALSE(w.isNull());
        EXPECT_TRUE(w->Modified()) << "the edits stay";
        CloseWindow(w.data());

        // The subscriber goes on receiving the table's changes.
        Pub(u("INSERT INTO %1.t VALUES (4, 'after', 4)").arg(S()));
        EXPECT_TRUE(Arrived(u(c.Table), 4)) << "a row added after the refusal reaches the subscriber";
        Unsubscribe();
        Pub(u("DROP PUBLICATION rb_pub; DROP TABLE %1.%2 CASCADE").arg(S(), partition ? u("pt") : u("t")));
        Sub(u("DROP TABLE %1.%2").arg(S(), u(c.Table)));
    }
}
