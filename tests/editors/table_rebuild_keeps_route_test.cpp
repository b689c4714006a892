// What a table rebuild keeps, on the real program (a table opened from the list with Enter, a
// column moved up with the grid's ↑ button, 作成): what other sessions do while the rebuild
// copies the rows (another session's nextval on the table's identity sequence, a GRANT on the
// table, its columns or the sequence), every mark of the table and its dependents (CLUSTER ON
// a key's index, a materialised view's CLUSTER ON, statistics targets and storage, a
// partition's own name for its copy of its parent's key, an identity column's sequence range
// after int became bigint), and what a login without rights on the table's sequences may do.
// Judged by the server: the sequence's position and the next INSERT, relacl, and a catalog
// diff of the table and its dependents before and after (CatalogFacts).
#include "controls/kdgrid.h"
#include "editors/editor_route_fixture.h"
#include "editors/table_rebuild_route_fixture.h"
#include "support/session_wait.h"

#include <QPointer>
#include <QSet>
#include <gtest/gtest.h>

using editorroute::Joined;
using editorroute::TableRebuildRouteTest;

namespace {

QString u(const char *s) { return QString::fromUtf8(s); }

// A session of the test's own that sends a statement and comes back for its answer later.
class AsyncSession
{
public:
    AsyncSession() : FConn(testdb::connect()) {}
    int Pid() const { return PQbackendPID(FConn.get()); }
    void Send(const QString &Sql) { ASSERT_EQ(PQsendQuery(FConn.get(), Sql.toUtf8().constData()), 1) << PQerrorMessage(FConn.get()); }
    // Whether the answer has come (without waiting for it).
    bool Answered()
    {
        PQconsumeInput(FConn.get());
        return !PQisBusy(FConn.get());
    }
    // The answer: the first row's values joined by ",", or "ERROR: " and the server's words.
    QString Answer()
    {
        QString out;
        while (PGresult *r = PQgetResult(FConn.get())) {
            if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0) {
                QStringList values;
                for (int i = 0; i < PQnfields(r); ++i)
                    values << QString::fromUtf8(PQgetvalue(r, 0, i));
                out = values.join(QLatin1Char(','));
            } else if (PQresultStatus(r) == PGRES_FATAL_ERROR) {
                out = u("ERROR: ") + QString::fromUtf8(PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY));
            }
            PQclear(r);
        }
        return out;
    }

private:
    testdb::ConnPtr FConn;
};

class TableRebuildKeepsTest : public TableRebuildRouteTest
{
protected:
    // The table t with an identity key and rows, and u, whose foreign key references it: the
    // rebuild's first statement drops that key, and waits while Holder reads u in an open
    // transaction. The program's session then holds t and its sequence, and the test acts.
    void MakeTableAndHolder()
    {
        exec(u("CREATE TABLE t (id int GENERATED ALWAYS AS IDENTITY PRIMARY KEY, a text, b int); "
               "INSERT INTO t (a, b) SELECT 'r' || g, g FROM generate_series(1, 5) g; "
               "CREATE TABLE u (ref int REFERENCES t); INSERT INTO u VALUES (1)"));
        Holder = testdb::connect();
        testdb::exec(Holder.get(), u("BEGIN; SELECT count(*) FROM %1").arg(T(u("u"))));
    }
    // While the rebuild waits for Holder: Act runs, then Holder commits and the rebuild goes on.
    void WhileTheRebuildWaits(QObject *Owner, const std::function<void()> &Act)
    {
        testdb::WhenSessionWaits(Owner, Conn->dbsMain()->backendPid(), u("Lock"), [this, Act] {
            Act();
            testdb::exec(Holder.get(), u("COMMIT"));
            Acted = true;
        });
    }
    // Whether session Pid waits for a lock, or its statement has ended (Session answered).
    bool WaitsOrEnded(AsyncSession &Session)
    {
        return WaitFor(
            [&] {
                return Session.Answered()
                       || scalar(u("SELECT wait_event_type FROM pg_stat_activity WHERE pid = %1").arg(Session.Pid())) == u("Lock");
            },
            20000);
    }
    testdb::ConnPtr Holder;
    bool Acted = false;
};

} // namespace

// While the rebuild holds the table (it waits for another session to finish with a table whose
// key references it), another session asks the identity sequence for two values. They are never
// handed out again: the session waits for the rebuild and is then told the sequence is gone (as
// any session is whose sequence was dropped), or it got values the new sequence goes on after.
// The sequence's position and the next INSERT judge it. Before, the values read before the copy
// were put back with setval: the other session got 6 and 7, and the next INSERT got 6 again (a
// duplicate key).
TEST_F(TableRebuildKeepsTest, AnotherSessionsNextvalWhileTheRebuildRunsIsNeverHandedOutAgain)
{
    MakeTableAndHolder();
    ShowFreshList();
    QPointer<TfrmTable> w = OpenTable();
    ASSERT_FALSE(w.isNull()) << Joined(Boxes).toStdString();
    MoveUp(w, 3); // b before a
    AsyncSession other;
    bool waited = false;
    WhileTheRebuildWaits(w, [&] {
        other.Send(u("SELECT nextval(%1), nextval(%1)").arg(QuoteLiteral(T(u("t_id_seq")))));
        waited = WaitsOrEnded(other);
    });
    const QStringList logs = Rebuild(w);
    EXPECT_TRUE(Acted) << Joined(Boxes + logs).toStdString();
    EXPECT_TRUE(waited);
    ExpectRan(logs);
    EXPECT_EQ(ColumnOrder(), u("id,b,a")) << Joined(Boxes + logs).toStdString();
    const QString got = other.Answer();
    const QString next = scalar(u("INSERT INTO t (a, b) VALUES ('new', 99) RETURNING id"));
    ASSERT_FALSE(next.isEmpty());
    if (!got.startsWith(u("ERROR: ")))
        for (const QString &v : got.split(QLatin1Char(',')))
            EXPECT_GT(next.toLongLong(), v.toLongLong()) << "handed out twice: " << v.toStdString();
    else
        EXPECT_EQ(next, u("6")) << got.toStdString();
    EXPECT_EQ(scalar(u("SELECT count(*) FROM t")), u("6"));
    ASSERT_FALSE(w.isNull());
    CloseWindow(w.data());
}

// While the rebuild copies the rows, another session grants on the table, on one of its columns,
// or on its identity sequence. Nothing granted is lost: a grant on the table or a column stops the
// rebuild right before the old table goes, which says so and rolls everything back (the table
// keeps its OID, rows, order and the grant; the edits stay), and 作成 again rebuilds it with the
// grant; a grant on the sequence waits for the rebuild and is then refused, telling its session.
// Before, the access lists read before the copy were written back and the grant was lost.
TEST_F(TableRebuildKeepsTest, AGrantWhileTheRebuildRunsIsNeverLost)
{
    const struct {
        const char *What;
        const char *Grant;  // {role}, {table}, {sequence} stand for their names
        bool Stops;         // the rebuild stops and is made again
        const char *Judged; // the access list after the rebuild(s)
        const char *Level;  // the session's default isolation level (SET by the user)
    } cases[] = {
        {"on the table", "GRANT SELECT ON {table} TO {role}", true, "SELECT relacl::text FROM pg_class WHERE oid = '{table}'::regclass",
         "read committed"},
        {"on the table, the session at REPEATABLE READ", "GRANT SELECT ON {table} TO {role}", true,
         "SELECT relacl::text FROM pg_class WHERE oid = '{table}'::regclass", "repeatable read"},
        {"on a column", "GRANT UPDATE (a) ON {table} TO {role}", true,
         "SELECT attacl::text FROM pg_attribute WHERE attrelid = '{table}'::regclass AND attname = 'a'", "read committed"},
        {"on a column, the session at SERIALIZABLE", "GRANT UPDATE (a) ON {table} TO {role}", true,
         "SELECT attacl::text FROM pg_attribute WHERE attrelid = '{table}'::regclass AND attname = 'a'", "serializable"},
        {"on the identity sequence", "GRANT USAGE ON SEQUENCE {sequence} TO {role}", false,
         "SELECT relacl::text FROM pg_class WHERE oid = '{sequence}'::regclass", "read committed"},
    };
    auto named = [this](const char *Text) {
        return u(Text).replace(u("{role}"), Role).replace(u("{table}"), T()).replace(u("{sequence}"), T(u("t_id_seq")));
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.What);
        Acted = false;
        MakeTableAndHolder();
        const QString oid = scalar(u("SELECT %1::regclass::oid").arg(QuoteLiteral(T())));
        const QString rows = RowsOf(u("id, a, b"));
        ShowFreshList();
        QPointer<TfrmTable> w = OpenTable();
        ASSERT_FALSE(w.isNull()) << Joined(Boxes).toStdString();
        MoveUp(w, 3);
        AsyncSession other;
        const QString grant = named(c.Grant);
        // The rebuild's own transaction begins at the session's default level.
        Conn->ExecuteSQL(u("SET default_transaction_isolation = '%1'").arg(u(c.Level)));
        WhileTheRebuildWaits(w, [&] {
            other.Send(grant);
            WaitsOrEnded(other);
        });
        QStringList logs = Rebuild(w);
        EXPECT_TRUE(Acted);
        const QString answer = other.Answer();
        const QString told = Joined(Boxes + logs);
        if (c.Stops) {
            EXPECT_TRUE(answer.isEmpty()) << answer.toStdString();
            EXPECT_TRUE(told.contains(u("権限が、再作成の実行中に他のセッションで変更されたため、再作成を取り消しました"))) << told.toStdString();
            EXPECT_EQ(scalar(u("SELECT %1::regclass::oid").arg(QuoteLiteral(T()))), oid) << "rolled back";
            EXPECT_EQ(ColumnOrder(), u("id,a,b"));
            EXPECT_EQ(RowsOf(u("id, a, b")), rows);
            EXPECT_TRUE(scalar(named(c.Judged)).contains(Role));
            ASSERT_FALSE(w.isNull());
            EXPECT_TRUE(w->Modified()) << "the edits stay";
            // 作成 again: the table is rebuilt with the grant.
            logs = Rebuild(w);
            ExpectRan(logs);
            EXPECT_TRUE(scalar(named(c.Judged)).contains(Role))
                << "the grant came back";
        } else {
            ExpectRan(logs);
            // The grant's session was told, or the grant stands.
            const QString acl = scalar(named(c.Judged));
            EXPECT_TRUE(answer.startsWith(u("ERROR: ")) || acl.contains(Role)) << answer.toStdString() << " / " << acl.toStdString();
        }
        EXPECT_EQ(ColumnOrder(), u("id,b,a")) << told.toStdString();
        EXPECT_EQ(RowsOf(u("id, a, b")), rows);
        ASSERT_FALSE(w.isNull());
        CloseWindow(w.data());
        Conn->ExecuteSQL(u("RESET default_transaction_isolation"));
        exec(u("DROP TABLE u, t"));
    }
}

// Every mark of the table and of what stands on it comes back: the catalog of the schema (every
// relation, column, key, index, trigger, sequence, view and comment, by name) reads the same
// after the rebuild. Before: CLUSTER ON a primary key's or a unique constraint's index was lost
// (a plain index kept it); a dependent materialised view lost its CLUSTER ON, its columns'
// statistics targets and storage; a partition's own name for its copy of its parent's key came
// back as the parent key's name.
TEST_F(TableRebuildKeepsTest, EveryMarkOfTheTableAndItsDependentsComesBack)
{
    const struct {
        const char *What;
        const char *Setup;
    } cases[] = {
        {"CLUSTER ON the primary key",
         "CREATE TABLE t (id int PRIMARY KEY, a text, b int UNIQUE, c int); ALTER TABLE t CLUSTER ON t_pkey; "
         "ALTER TABLE t ALTER COLUMN c SET STATISTICS 321"},
        {"CLUSTER ON a unique constraint",
         "CREATE TABLE t (id int PRIMARY KEY, a text, b int CONSTRAINT t_b_uk UNIQUE, c int); ALTER TABLE t CLUSTER ON t_b_uk; "
         "ALTER TABLE t REPLICA IDENTITY USING INDEX t_pkey"},
        {"a materialised view's marks",
         "CREATE TABLE t (id int PRIMARY KEY, a text, b int, c int); "
         "CREATE MATERIALIZED VIEW mv AS SELECT id, a, b, c FROM t; CREATE UNIQUE INDEX mv_id ON mv (id); "
         "CREATE INDEX mv_expr ON mv ((b + 1)); ALTER INDEX mv_expr ALTER COLUMN 1 SET STATISTICS 55; "
         "ALTER MATERIALIZED VIEW mv CLUSTER ON mv_id; ALTER MATERIALIZED VIEW mv ALTER COLUMN a SET STATISTICS 77; "
         "ALTER MATERIALIZED VIEW mv ALTER COLUMN a SET STORAGE EXTERNAL; ALTER MATERIALIZED VIEW mv ALTER COLUMN c SET (n_distinct = 5); "
         "REFRESH MATERIALIZED VIEW mv"},
        {"a partition's own name for its copy of its parent's key",
         "CREATE TABLE r (k int PRIMARY KEY); INSERT INTO r SELECT generate_series(1, 10); "
         "CREATE TABLE pt (id int, a text, b int, c int) PARTITION BY RANGE (id); "
         "CREATE TABLE t (id int, a text, b int, c int, CONSTRAINT t_own_fk FOREIGN KEY (c) REFERENCES r); "
         "COMMENT ON CONSTRAINT t_own_fk ON t IS 'own key'; ALTER TABLE pt ADD CONSTRAINT pt_c_fk FOREIGN KEY (c) REFERENCES r; "
         "ALTER TABLE pt ATTACH PARTITION t FOR VALUES FROM (0) TO (100)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.What);
        exec(u(c.Setup));
        exec(u("INSERT INTO t (id, a, b, c) SELECT g, repeat('x', 3000) || g, g, g FROM generate_series(1, 5) g"));
        exec(u("DO $$BEGIN IF EXISTS (SELECT FROM pg_class WHERE relname = 'mv' AND relnamespace = %1::regnamespace) "
               "THEN REFRESH MATERIALIZED VIEW mv; END IF; END$$").arg(QuoteLiteral(QuoteIdentifier(schema(), true))));
        const QString before = CatalogFacts();
        const QString rows = RowsOf(u("id, a, b, c"));
        ShowFreshList();
        QPointer<TfrmTable> w = OpenTable();
        ASSERT_FALSE(w.isNull()) << Joined(Boxes).toStdString();
        MoveUp(w, 3); // b before a
        const QStringList logs = Rebuild(w);
        ExpectRan(logs);
        EXPECT_EQ(ColumnOrder(), u("id,b,a,c")) << Joined(Boxes + logs).toStdString();
        EXPECT_EQ(CatalogFacts(), before);
        EXPECT_EQ(RowsOf(u("id, a, b, c")), rows);
        ASSERT_FALSE(w.isNull());
        CloseWindow(w.data());
        exec(u("DROP TABLE IF EXISTS t, pt, r CASCADE"));
    }
}

// An identity column of type integer made bigint and another column moved in one 作成: its
// sequence becomes bigint with the bigint range, as ALTER COLUMN ... TYPE bigint alone gives it,
// and goes on from where it stood. Before, the sequence came back capped at 2147483647.
TEST_F(TableRebuildKeepsTest, AnIdentityMadeBigintWithAColumnMoveGetsTheBigintRange)
{
    exec(u("CREATE TABLE t (id int GENERATED BY DEFAULT AS IDENTITY, a text, b int); "
           "INSERT INTO t (a, b) SELECT 'r' || g, g FROM generate_series(1, 5) g; "
           "CREATE TABLE t2 (id int GENERATED BY DEFAULT AS IDENTITY, a text, b int); ALTER TABLE t2 ALTER COLUMN id TYPE bigint"));
    const QString sequence = u("SELECT concat_ws(' ', format_type(seqtypid, NULL), seqstart, seqincrement, seqmin, seqmax, seqcache, seqcycle) "
                               "FROM pg_sequence WHERE seqrelid = %1::regclass");
    ShowFreshList();
    QPointer<TfrmTable> w = OpenTable();
    ASSERT_FALSE(w.isNull()) << Joined(Boxes).toStdString();
    ChooseInGrid(w->grdColumn, tgcType, 1, u("bigint"));
    MoveUp(w, 3);
    const QStringList logs = Rebuild(w);
    ExpectRan(logs);
    EXPECT_EQ(ColumnOrder(), u("id,b,a")) << Joined(Boxes + logs).toStdString();
    EXPECT_EQ(scalar(u("SELECT format_type(atttypid, NULL) FROM pg_attribute WHERE attrelid = %1::regclass AND attname = 'id'")
                         .arg(QuoteLiteral(T()))),
              u("bigint"));
    // As the type change alone leaves it.
    EXPECT_EQ(scalar(sequence.arg(QuoteLiteral(T(u("t_id_seq"))))), scalar(sequence.arg(QuoteLiteral(T(u("t2_id_seq"))))));
    EXPECT_EQ(scalar(sequence.arg(QuoteLiteral(T(u("t_id_seq"))))), u("bigint 1 1 1 9223372036854775807 1 f"));
    EXPECT_EQ(scalar(u("INSERT INTO t (a, b) VALUES ('new', 6) RETURNING id")), u("6"));
    EXPECT_EQ(scalar(u("SELECT setval(%1, 3000000000)").arg(QuoteLiteral(T(u("t_id_seq"))))), u("3000000000"));
    ASSERT_FALSE(w.isNull());
    CloseWindow(w.data());
}

namespace {

// The program logged on as a role that owns no table it opens unless the test says so: Reader
// may read t but not its sequences; Owner owns t2 but has given up its rights on its identity
// sequence.
class TableSequenceRightsTest : public TableRebuildRouteTest
{
protected:
    void BeforeLogon() override
    {
        TableRebuildRouteTest::BeforeLogon();
        Login = testdb::uniqueName(u("rb_login"));
        exec(u("CREATE ROLE %1 LOGIN PASSWORD %2").arg(Login, QuoteLiteral(testdb::params().password)));
        exec(u("GRANT USAGE, CREATE ON SCHEMA %1 TO %2").arg(QuoteIdentifier(schema(), true), Login));
        exec(u("CREATE TABLE t (id int GENERATED ALWAYS AS IDENTITY, s serial, a text, b int); "
               "INSERT INTO t (a, b) VALUES ('x', 1); GRANT SELECT ON t TO %1; "
               "CREATE TABLE t2 (id int GENERATED ALWAYS AS IDENTITY, a text, b int); INSERT INTO t2 (a, b) VALUES ('y', 2); "
               "ALTER TABLE t2 OWNER TO %1; REVOKE ALL ON SEQUENCE t2_id_seq FROM %1")
                 .arg(Login));
    }
    QString LogonUser() const override { return Login; }
    void TearDown() override
    {
        TableRebuildRouteTest::TearDown();
        auto c = testdb::connect();
        if (!Login.isEmpty()) {
            testdb::exec(c.get(), u("DROP OWNED BY %1").arg(Login));
            testdb::exec(c.get(), u("DROP ROLE IF EXISTS %1").arg(Login));
        }
    }
    QString Login;
};

} // namespace

// A login that may read a table but neither its identity nor its serial sequence opens the table
// editor on it: the columns show, nothing is refused. Before, the load stopped with "permission
// denied for sequence". A login that owns a table but may not read its identity sequence's state
// is refused the rebuild that needs it before anything runs, and the box says why; the table and
// the edits stay.
TEST_F(TableSequenceRightsTest, ATableOpensWithoutRightsOnItsSequencesAndARebuildNeedingThemIsRefused)
{
    ShowFreshList();
    QPointer<TfrmTable> w = OpenTable();
    ASSERT_FALSE(w.isNull()) << Joined(Boxes).toStdString();
    EXPECT_TRUE(Boxes.isEmpty()) << Joined(Boxes).toStdString();
    EXPECT_EQ(w->grdColumn->Cells(tgcName, 1), u("id"));
    EXPECT_EQ(w->grdColumn->Cells(tgcName, 4), u("b"));
    CloseWindow(w.data());

    const QString oid = scalar(u("SELECT %1::regclass::oid").arg(QuoteLiteral(T(u("t2")))));
    ShowFreshList();
    w = OpenTable(u("t2"));
    ASSERT_FALSE(w.isNull()) << Joined(Boxes).toStdString();
    MoveUp(w, 3);
    const QStringList told = RefusedRebuild(w);
    EXPECT_EQ(told.value(1), u("ID列のシーケンス %1: ログインユーザーにはその現在値を読む権限（SELECT）がないため、"
                               "再作成したテーブルの ID 列が既に払い出した値を再び払い出さないようにできません")
                                 .arg(schema() + u(".t2_id_seq")))
        << Joined(told).toStdString();
    EXPECT_EQ(scalar(u("SELECT %1::regclass::oid").arg(QuoteLiteral(T(u("t2"))))), oid);
    EXPECT_EQ(ColumnOrder(u("t2")), u("id,a,b"));
    ASSERT_FALSE(w.isNull());
    EXPECT_TRUE(w->Modified()) << "the edits stay";
    CloseWindow(w.data());
}
