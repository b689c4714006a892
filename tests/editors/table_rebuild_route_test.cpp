// The table editor's rebuild on the real program: a table opened from the connection window's
// list with Enter, a column moved up with the grid's ↑ button (or the source page typed into),
// then 作成. A rebuild keeps what hung on the old table — its identity sequence's comment and
// grants, a NOT VALID check over old rows that it never held — and is refused up front where
// another table's policy names it. What another session changes on the table while the
// rebuild's question or preview stands (committed then, or in a transaction left open across
// the click) is never dropped with the old table: the rebuild is refused, naming the changes,
// and runs nothing. Judged by the catalog, and the rows by column name.
#include "controls/kdgrid.h"
#include "controls/kdmemo.h"
#include "editors/editor_route_fixture.h"
#include "editors/table_rebuild_route_fixture.h"
#include "editors/table_editor.h"
#include "support/session_wait.h"
#include "support/token_samples.h"

#include <QPointer>
#include <QScopeGuard>
#include <QToolBar>
#include <gtest/gtest.h>

using editorroute::Joined;

namespace {

QString u(const char *s) { return QString::fromUtf8(s); }

} // namespace

using editorroute::TableRebuildRouteTest;

// A column moved up, 作成: the identity column's sequence, which DROP TABLE takes and the column
// makes anew, keeps its comment and grants and goes on from its value; a NOT VALID check that
// old rows break stands as it stood, still not validated, and the rows are kept. Before, the
// sequence came back without its comment and grants, and the check was added before the rows
// were copied back, so the rebuild of such a table always failed at their INSERT.
// An extended statistics object keeps its owner, target and comment. Before, it came back owned
// by the login.
TEST_F(TableRebuildRouteTest, ARebuildKeepsTheIdentitySequencesCommentAndGrantsAndANotValidCheck)
{
    const QString seq = QuoteLiteral(T(u("t_id_seq")));
    const struct {
        const char *what;
        QString setup;
        QString state; // compared before and after
    } cases[] = {
        {"the identity sequence's comment and grants",
         u("COMMENT ON SEQUENCE t_id_seq IS 'ID の注釈'; GRANT USAGE, SELECT ON SEQUENCE t_id_seq TO %1; "
           "GRANT UPDATE ON SEQUENCE t_id_seq TO %1 WITH GRANT OPTION").arg(Role),
         u("SELECT concat_ws(' / ', obj_description(%1::regclass, 'pg_class'), (SELECT string_agg(g, ',' ORDER BY g) "
           "FROM (SELECT concat_ws(':', a.grantor::regrole, a.grantee::regrole, a.privilege_type, a.is_grantable) AS g "
           "FROM pg_class c, aclexplode(c.relacl) a WHERE c.oid = %1::regclass) x))").arg(seq)},
        {"a NOT VALID check over old rows",
         u("ALTER TABLE t ADD CONSTRAINT t_n_check CHECK (n >= 0) NOT VALID; COMMENT ON CONSTRAINT t_n_check ON t IS '古い行'"),
         u("SELECT concat_ws(' / ', pg_get_constraintdef(k.oid), k.convalidated, obj_description(k.oid, 'pg_constraint')) "
           "FROM pg_constraint k WHERE k.conrelid = %1::regclass AND k.conname = 't_n_check'").arg(QuoteLiteral(T()))},
        {"an extended statistics object of another owner",
         u("CREATE STATISTICS t_st (dependencies) ON a, b FROM t; ALTER STATISTICS t_st OWNER TO %1; "
           "ALTER STATISTICS t_st SET STATISTICS 50; COMMENT ON STATISTICS t_st IS '統計'").arg(Role),
         u("SELECT concat_ws(' / ', s.stxowner::regrole, s.stxstattarget, obj_description(s.oid, 'pg_statistic_ext'), "
           "pg_get_statisticsobjdef(s.oid)) FROM pg_statistic_ext s WHERE s.stxrelid = %1::regclass").arg(QuoteLiteral(T()))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        exec(u("CREATE TABLE t (a text, id int GENERATED ALWAYS AS IDENTITY (START WITH 5), n int, b int)"));
        exec(u("INSERT INTO t (a, n, b) SELECT 'r' || g, -g, g FROM generate_series(1, 4) g"));
        exec(c.setup);
        const QString state = scalar(c.state);
        ASSERT_FALSE(state.isEmpty());
        const QString rows = RowsOf(u("a, id, n, b"));
        ShowFreshList();
        QPointer<TfrmTable> w = OpenTable();
        ASSERT_FALSE(w.isNull()) << Joined(Boxes).toStdString();
        MoveUp(w, 4); // b before n
        const QStringList logs = Rebuild(w);
        for (const QString &l : logs)
            EXPECT_FALSE(l.contains(u("エラー"))) << l.toStdString();
        EXPECT_EQ(ColumnOrder(), u("a,id,b,n")) << Joined(Boxes + logs).toStdString();
        EXPECT_EQ(scalar(c.state), state);
        EXPECT_EQ(RowsOf(u("a, id, n, b")), rows);
        EXPECT_EQ(scalar(u("INSERT INTO t (a, n, b) VALUES ('new', 1, 1) RETURNING id")), u("9")) << "the identity goes on";
        ASSERT_FALSE(w.isNull());
        EXPECT_FALSE(w->Modified());
        CloseWindow(w.data());
        exec(u("DROP TABLE t"));
    }
}

// A column moved up, 作成: the views and the routine with an SQL-standard body that stand on
// the table are made again with their literals, quoted names and bodies as the server held them,
// line breaks (LF, CR LF, a lone CR) and all, and the table's CHECK too. Before, the views'
// and the routine's texts were cut at every LF and the run joined the lines with CR LF: a view
// returning 'c⏎d' came back returning 'c\r\nd'.
TEST_F(TableRebuildRouteTest, DependantsComeBackWithTheLineBreaksInsideTheirTokens)
{
    QStringList columns;
    for (const tokensamples::TSample &n : tokensamples::NameSamples())
        columns << n.Text + u(" text");
    exec(u("CREATE TABLE t (a text, n int, b int, %1)").arg(columns.join(u(", "))));
    exec(u("INSERT INTO t (a, n, b) VALUES ('x', 1, 2)"));
    int i = 0;
    for (const tokensamples::TSample &v : tokensamples::ValueSamples()) {
        ++i;
        exec(u("ALTER TABLE t ADD CONSTRAINT k%1 CHECK (a <> %2)").arg(i).arg(v.Text));
        exec(u("CREATE VIEW v%1 AS SELECT a, %2 AS x FROM t").arg(i).arg(v.Text));
    }
    i = 0;
    for (const tokensamples::TSample &n : tokensamples::NameSamples())
        exec(u("CREATE VIEW vn%1 AS SELECT t.%2 FROM t").arg(++i).arg(n.Text));
    exec(u("CREATE FUNCTION f() RETURNS text LANGUAGE sql BEGIN ATOMIC SELECT a || 'c\nd' || 'e\r\nf' FROM t; END"));
    // The catalog's texts as bytes, and what the views and the routine answer.
    const QString state = u("SELECT concat_ws(' / ', "
                            "(SELECT string_agg(conname || '=' || encode(convert_to(pg_get_constraintdef(oid), 'UTF8'), 'hex'), ',' "
                            "ORDER BY conname) FROM pg_constraint WHERE conrelid = %1::regclass), "
                            "(SELECT string_agg(relname || '=' || encode(convert_to(pg_get_viewdef(c.oid), 'UTF8'), 'hex'), ',' "
                            "ORDER BY relname) FROM pg_class c WHERE relnamespace = %2::regnamespace AND relkind = 'v'), "
                            "encode(convert_to(pg_get_functiondef(%3::regprocedure), 'UTF8'), 'hex'), %4)")
                              .arg(QuoteLiteral(T()), QuoteLiteral(schema()), QuoteLiteral(T(u("f")) + u("()")));
    QStringList answers;
    for (int k = 1; k <= tokensamples::ValueSamples().size(); ++k)
        answers << u("(SELECT x FROM v%1)").arg(k);
    const QString before = scalar(state.arg(answers.join(u(", ")) + u(", f()")));
    ASSERT_FALSE(before.isEmpty());
    ShowFreshList();
    QPointer<TfrmTable> w = OpenTable();
    ASSERT_FALSE(w.isNull()) << Joined(Boxes).toStdString();
    MoveUp(w, 3); // b before n
    const QStringList logs = Rebuild(w);
    for (const QString &l : logs)
        EXPECT_FALSE(l.contains(u("エラー"))) << l.toStdString();
    EXPECT_EQ(ColumnOrder().section(QLatin1Char(','), 0, 2), u("a,b,n")) << Joined(Boxes + logs).toStdString();
    EXPECT_EQ(scalar(state.arg(answers.join(u(", ")) + u(", f()"))), before);
    ASSERT_FALSE(w.isNull());
    CloseWindow(w.data());
}

// A column moved up, 作成: twin routines with SQL-standard bodies that read the table (one name
// over integer, text and integer with a defaulted text; the same name and type in another
// schema; IN, OUT and VARIADIC arguments under quoted names; procedures with INOUT and a
// default) are dropped and made again, each with its own owner, comment and access list. Judged
// by pg_proc: every routine, by its signature, has what it had and no twin's. Each statement of
// the rebuild names its routine by its argument types (the one signature writer).
TEST_F(TableRebuildRouteTest, TwinRoutinesOnTheTableComeBackEachWithItsOwnOwnerCommentAndGrants)
{
    const QString other = schema() + u("_Other Sch");
    const QString o = QuoteIdentifier(other, true);
    const auto dropOther = qScopeGuard([&] {
        auto c = testdb::connect();
        testdb::exec(c.get(), u("DROP SCHEMA IF EXISTS %1 CASCADE").arg(o));
    });
    exec(u("CREATE TABLE t (id int, a text, b int); INSERT INTO t VALUES (1, 'x', 2); CREATE SCHEMA %1").arg(o));
    exec(u("CREATE FUNCTION tw(x integer) RETURNS bigint LANGUAGE sql BEGIN ATOMIC SELECT count(*) FROM t WHERE b = x; END;"
           "CREATE FUNCTION tw(x text) RETURNS bigint LANGUAGE sql BEGIN ATOMIC SELECT count(*) FROM t WHERE a = x; END;"
           "CREATE FUNCTION tw(x integer, y text DEFAULT 'd') RETURNS bigint LANGUAGE sql "
           "BEGIN ATOMIC SELECT count(*) FROM t WHERE b = x AND a <> y; END;"
           "CREATE FUNCTION %1.tw(x integer) RETURNS bigint LANGUAGE sql BEGIN ATOMIC SELECT count(*) FROM %2 WHERE id = x; END;"
           "CREATE FUNCTION \"Odd \"\"Name\"\"\"(IN \"In Arg\" integer, OUT \"Out\" bigint, VARIADIC \"Rest\" integer[]) "
           "LANGUAGE sql BEGIN ATOMIC SELECT count(*) FROM t WHERE id = \"In Arg\"; END;"
           "CREATE FUNCTION \"Odd \"\"Name\"\"\"(\"In Arg\" integer) RETURNS bigint LANGUAGE sql "
           "BEGIN ATOMIC SELECT count(*) FROM t WHERE id <> \"In Arg\"; END;"
           "CREATE PROCEDURE pr(INOUT n bigint, IN k text DEFAULT 'z') LANGUAGE sql BEGIN ATOMIC SELECT count(*) FROM t; END;"
           "CREATE PROCEDURE pr(INOUT n text) LANGUAGE sql BEGIN ATOMIC SELECT max(a) FROM t; END")
             .arg(o, T()));
    exec(u("DO $$ DECLARE r record; i integer := 0; BEGIN "
           "FOR r IN SELECT p.oid::regprocedure AS sig, p.prokind FROM pg_proc p "
           "WHERE p.pronamespace IN (%1::regnamespace, %2::regnamespace) ORDER BY p.oid LOOP "
           "i := i + 1; "
           "IF i % 2 = 0 THEN EXECUTE format('ALTER ROUTINE %s OWNER TO %I', r.sig, %3); END IF; "
           "EXECUTE format('COMMENT ON %s %s IS %L', CASE r.prokind WHEN 'p' THEN 'PROCEDURE' ELSE 'FUNCTION' END, "
           "r.sig, 'routine ' || i); "
           "IF i % 3 = 0 THEN EXECUTE format('REVOKE ALL ON ROUTINE %s FROM PUBLIC', r.sig); END IF; "
           "IF i % 4 < 2 THEN EXECUTE format('GRANT EXECUTE ON ROUTINE %s TO %I%s', r.sig, %3, "
           "CASE WHEN i % 4 = 1 THEN ' WITH GRANT OPTION' ELSE '' END); END IF; "
           "END LOOP; END $$")
             .arg(QuoteLiteral(QuoteIdentifier(schema(), true)), QuoteLiteral(o), QuoteLiteral(Role)));
    const QString state = u("SELECT string_agg(concat_ws(' | ', p.oid::regprocedure, pg_get_function_arguments(p.oid), "
                            "pg_get_userbyid(p.proowner), obj_description(p.oid, 'pg_proc'), "
                            "COALESCE(p.proacl, acldefault('f', p.proowner))), E'\\n' "
                            "ORDER BY p.oid::regprocedure::text) FROM pg_proc p "
                            "WHERE p.pronamespace IN (%1::regnamespace, %2::regnamespace)")
                              .arg(QuoteLiteral(QuoteIdentifier(schema(), true)), QuoteLiteral(o));
    const QString oids = u("SELECT string_agg(oid::text, ',' ORDER BY oid) FROM pg_proc WHERE pronamespace IN (%1::regnamespace, %2::regnamespace)")
                             .arg(QuoteLiteral(QuoteIdentifier(schema(), true)), QuoteLiteral(o));
    const QString before = scalar(state), oidsBefore = scalar(oids);
    // The eight above and the fixture's trigger function.
    ASSERT_EQ(before.count(QLatin1Char('\n')), 8) << before.toStdString();
    ShowFreshList();
    QPointer<TfrmTable> w = OpenTable();
    ASSERT_FALSE(w.isNull()) << Joined(Boxes).toStdString();
    MoveUp(w, 3); // b before a
    const QStringList logs = Rebuild(w);
    for (const QString &l : logs)
        EXPECT_FALSE(l.contains(u("エラー"))) << l.toStdString();
    EXPECT_EQ(ColumnOrder(), u("id,b,a")) << Joined(Boxes + logs).toStdString();
    EXPECT_NE(scalar(oids), oidsBefore) << "the routines were made again";
    EXPECT_EQ(scalar(state), before);
    ASSERT_FALSE(w.isNull());
    CloseWindow(w.data());
}

// A table that a policy of another table names cannot be dropped: its rebuild is refused before
// anything runs, naming the policy and its table, and the edits stay. Before, the rebuild ran
// and stopped at DROP TABLE with the server's error.
TEST_F(TableRebuildRouteTest, ARebuildOfATableAnotherTablesPolicyNamesIsRefusedNamingThePolicy)
{
    exec(u("CREATE TABLE t (id int PRIMARY KEY, a text, b int)"));
    exec(u("INSERT INTO t VALUES (1, 'x', 1)"));
    exec(u("CREATE TABLE u (x int)"));
    exec(u("CREATE POLICY u_sees ON u USING (x IN (SELECT id FROM t))"));
    QPointer<TfrmTable> w = OpenTable();
    ASSERT_FALSE(w.isNull());
    MoveUp(w, 3);
    const QStringList told = RefusedRebuild(w);
    EXPECT_EQ(told.value(0), u("次のオブジェクトがあるため、テーブルを再作成できません。"));
    EXPECT_TRUE(told.contains(u("このテーブルを参照する行セキュリティポリシー: u_sees ON %1.u").arg(schema()))) << Joined(told).toStdString();
    EXPECT_EQ(ColumnOrder(), u("id,a,b"));
    ASSERT_FALSE(w.isNull());
    EXPECT_TRUE(w->Modified()) << "the edits stay";
    CloseWindow(w.data());
}

// Where DROP TABLE must fail, the rebuild is refused before anything runs, the box naming why:
// another table's column default that draws from the table's identity sequence (DROP TABLE
// takes the sequence with the column); a partition of a partitioned table that foreign keys
// reference, its own table's among them (the partition holds a clone of each). The table, its
// rows and the window's edits stay. Before, the rebuild ran and stopped at DROP TABLE with the
// server's error.
TEST_F(TableRebuildRouteTest, ARebuildWhoseDropMustFailIsRefusedUpFrontNamingWhy)
{
    const struct {
        const char *what;
        QString setup;
        int row;          // the grid row moved up
        const char *order; // the columns, kept
        QStringList named; // lines of the box
    } cases[] = {
        {"another table's default on the identity sequence",
         u("CREATE TABLE t (id int GENERATED ALWAYS AS IDENTITY, a text, b int); INSERT INTO t (a, b) VALUES ('x', 1); "
           "CREATE TABLE u (x bigint DEFAULT nextval('t_id_seq'))"),
         3, "id,a,b",
         {u("ID列のシーケンス %1.t_id_seq を既定値で使う他のテーブルの列: %1.u.x").arg(schema())}},
        {"a partition of a partitioned table referenced by another table and by itself",
         u("CREATE TABLE p (id int PRIMARY KEY, r int REFERENCES p, a text, b int) PARTITION BY RANGE (id); "
           "CREATE TABLE t PARTITION OF p FOR VALUES FROM (0) TO (100); CREATE TABLE o (ref int REFERENCES p); "
           "INSERT INTO p VALUES (1, NULL, 'x', 1)"),
         4, "id,r,a,b",
         {u("パーティションテーブル %1.p を参照する外部キー: o_ref_fkey ON %1.o").arg(schema()),
          u("パーティションテーブル %1.p を参照する外部キー: p_r_fkey ON %1.p").arg(schema())}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        exec(c.setup);
        const QString rows = RowsOf(u("id, a, b"));
        ShowFreshList();
        QPointer<TfrmTable> w = OpenTable();
        ASSERT_FALSE(w.isNull()) << Joined(Boxes).toStdString();
        MoveUp(w, c.row);
        const QStringList told = RefusedRebuild(w);
        EXPECT_EQ(told.value(0), u("次のオブジェクトがあるため、テーブルを再作成できません。"));
        for (const QString &n : c.named)
            EXPECT_TRUE(told.contains(n)) << n.toStdString() << "\n" << Joined(told).toStdString();
        EXPECT_EQ(ColumnOrder(), u(c.order));
        EXPECT_EQ(RowsOf(u("id, a, b")), rows);
        ASSERT_FALSE(w.isNull());
        EXPECT_TRUE(w->Modified()) << "the edits stay";
        CloseWindow(w.data());
        exec(u("DROP TABLE IF EXISTS o, u, t, p CASCADE"));
    }
}

// While the rebuild's question (the source page) or its preview (the definition page) stands,
// another session adds an index and a trigger and comments the table, and commits; or it does so
// in a transaction left open across 作成, and commits once the rebuild waits for it. The rebuild
// is refused: the box names the index, the trigger and the comment, nothing runs, the table keeps
// what the other session made, its columns and rows, and the window keeps the edits. Before, the
// facts were read before the question and the rebuild's DROP TABLE took the index and the trigger
// with it, and the new table had the comment the window had read, with no word.
TEST_F(TableRebuildRouteTest, WhatAnotherSessionAddsWhileTheRebuildWaitsIsNeverDropped)
{
    const struct {
        const char *how;
        bool source; // the source page typed into (else a column moved)
        bool open;   // the other session's transaction stays open across 作成
    } ways[] = {{"source page, committed while the question stands", true, false},
                {"source page, a transaction open across the click", true, true},
                {"definition page, committed while the preview stands", false, false},
                {"definition page, a transaction open across the click", false, true}};
    const QString change = u("CREATE INDEX t_new_idx ON %1 (b); CREATE TRIGGER t_new_tr BEFORE UPDATE ON %1 FOR EACH ROW "
                             "EXECUTE FUNCTION %2.trf(); COMMENT ON TABLE %1 IS 'other session'")
                               .arg(T(), QuoteIdentifier(schema(), true));
    const QString made = u("SELECT concat_ws(' / ', (SELECT string_agg(c.relname, ',' ORDER BY c.relname) FROM pg_index i "
                           "JOIN pg_class c ON c.oid = i.indexrelid WHERE i.indrelid = t.oid), (SELECT string_agg(tgname, ',') FROM pg_trigger "
                           "WHERE tgrelid = t.oid AND NOT tgisinternal), obj_description(t.oid, 'pg_class')) FROM pg_class t "
                           "WHERE t.oid = %1::regclass").arg(QuoteLiteral(T()));
    for (const auto &way : ways) {
        SCOPED_TRACE(way.how);
        exec(u("CREATE TABLE t (id int PRIMARY KEY, a text, b int)"));
        exec(u("INSERT INTO t SELECT g, 'r' || g, g * 10 FROM generate_series(1, 5) g"));
        const QString rows = RowsOf(u("id, a, b"));
        const QString oid = scalar(u("SELECT %1::regclass::oid").arg(QuoteLiteral(T())));
        ShowFreshList();
        QPointer<TfrmTable> w = OpenTable();
        ASSERT_FALSE(w.isNull()) << Joined(Boxes).toStdString();
        QString typed;
        if (way.source) {
            ShowPage(w, w->tabSource);
            w->txtSource->setFocus();
            QTest::keyClick(w->txtSource, Qt::Key_End, Qt::ControlModifier);
            QTest::keyClick(w->txtSource, Qt::Key_Return);
            QTest::keyClicks(w->txtSource, u("COMMENT ON COLUMN %1.b IS 'typed'").arg(T()));
            QTest::keyClick(w->txtSource, Qt::Key_Return);
            QTest::keyClicks(w->txtSource, u(";"));
            Flush();
            typed = w->txtSource->text();
        } else {
            MoveUp(w, 3);
        }
        ASSERT_TRUE(w->Modified());

        auto other = testdb::connect();
        std::function<void()> atQuestion, atPreview;
        if (way.open) {
            testdb::exec(other.get(), u("BEGIN"));
            testdb::exec(other.get(), change);
            // Committed once the program's session waits for the other's locks.
            testdb::WhenSessionWaits(w, Conn->dbsMain()->backendPid(), u("Lock"),
                                     [&other] { testdb::exec(other.get(), u("COMMIT")); });
        } else {
            (way.source ? atQuestion : atPreview) = [&other, &change] { testdb::exec(other.get(), change); };
        }
        const QStringList logs = Rebuild(w, atQuestion, atPreview);

        EXPECT_TRUE(logs.isEmpty()) << Joined(Boxes + logs).toStdString();
        // Each way is judged on its own: a box missing here leaves the next ways to run.
        EXPECT_FALSE(Boxes.isEmpty());
        const QString told = Boxes.isEmpty() ? QString() : Boxes.last();
        EXPECT_TRUE(told.contains(u("何も実行しませんでした"))) << Joined(Boxes + logs).toStdString();
        for (const char *named : {"t_new_idx", "t_new_tr", "テーブルのコメント"})
            EXPECT_TRUE(told.contains(u(named))) << named << "\n" << told.toStdString();
        if (!Boxes.isEmpty())
            EXPECT_EQ(IconOf(Boxes.size() - 1), MB_ICONWARNING);
        EXPECT_EQ(scalar(made), u("t_new_idx,t_pkey / t_new_tr / other session"));
        EXPECT_EQ(scalar(u("SELECT %1::regclass::oid").arg(QuoteLiteral(T()))), oid) << "the table was not rebuilt";
        EXPECT_EQ(ColumnOrder(), u("id,a,b"));
        EXPECT_EQ(RowsOf(u("id, a, b")), rows);
        EXPECT_EQ(scalar(u("SELECT count(*) FROM pg_class WHERE relnamespace = %1::regnamespace AND relname LIKE 't\\_bk%'")
                             .arg(QuoteLiteral(QuoteIdentifier(schema(), true)))),
                  u("0"));
        EXPECT_FALSE(Conn->dbsMain()->inTransaction());
        ASSERT_FALSE(w.isNull());
        EXPECT_TRUE(w->Modified()) << "the edits stay";
        if (way.source) {
            EXPECT_EQ(w->txtSource->text(), typed);
        }
        CloseWindow(w.data());
        exec(u("DROP TABLE t"));
    }
}

// A column moved up, 作成, over the kinds of table a rebuild reaches: a plain table and a
// partitioned one without partitions, a partition, an inheritance child; with and without
// grants of the table itself, with grants of its columns and of a view on it, default
// privileges made after the table, its parent's row triggers (one clone disabled, one enabled
// under a disabled parent trigger), NOT VALID checks of its own and of its parent over old rows.
// Each kind is compared by the catalog before and after: every ACL of the schema's relations
// and of their columns, the default privileges, every check with its validation and
// inheritance, every trigger's state, the rows and what the parent's triggers wrote.
// Before: column grants of a table or view without a grant of its own were lost; default
// privileges reached the new table and the view (a role read what it could not); a partition's
// rows went through its parent's triggers again (b + 1000 twice, the audit doubled) and its
// clones took the parent's states; a partition of a table with a NOT VALID check failed at its
// ATTACH, and an inheritance child holding a row older than its parent's NOT VALID check at its
// rows.
TEST_F(TableRebuildRouteTest, EveryKindOfTableKeepsItsAclsTriggerStatesChecksAndRows)
{
    exec(u("CREATE FUNCTION bump() RETURNS trigger LANGUAGE plpgsql AS 'BEGIN NEW.b := NEW.b + 1000; RETURN NEW; END'"));
    exec(u("CREATE TABLE audit (n int)"));
    exec(u("CREATE FUNCTION note() RETURNS trigger LANGUAGE plpgsql AS 'BEGIN INSERT INTO audit VALUES (NEW.a); RETURN NULL; END'"));
    const QString S = QuoteLiteral(QuoteIdentifier(schema(), true));
    const QString defaults = u("ALTER DEFAULT PRIVILEGES IN SCHEMA %1 ").arg(QuoteIdentifier(schema(), true));
    const struct {
        const char *what;
        QString setup;
        int row;             // the grid row moved up
        const char *order;   // the columns after
        bool local;          // whether conislocal comes back (see the inheritance child)
    } cases[] = {
        {"a plain table and a view with column grants only",
         u("CREATE TABLE t (a int, b int, c text); INSERT INTO t VALUES (1, 1, 'x'), (2, 2, 'y'); "
           "CREATE VIEW v AS SELECT a, b FROM t; GRANT SELECT (a, b), UPDATE (c) ON t TO %1; "
           "GRANT SELECT (a) ON v TO %1 WITH GRANT OPTION").arg(Role),
         3, "a,c,b", true},
        {"a plain table with grants, an identity, a view without grants, default privileges made after them",
         u("CREATE TABLE t (a int, b int, id int GENERATED ALWAYS AS IDENTITY, c text); INSERT INTO t (a, b, c) VALUES (1, 1, 'x'); "
           "CREATE VIEW v AS SELECT a FROM t; GRANT SELECT ON t TO %1; GRANT UPDATE (b) ON t TO %1; "
           "%2 GRANT INSERT, DELETE ON TABLES TO %1; %2 GRANT USAGE ON SEQUENCES TO %1 WITH GRANT OPTION")
             .arg(Role, defaults),
         4, "a,b,c,id", true},
        {"a partitioned table without partitions, a column grant, default privileges made after it",
         u("CREATE TABLE t (a int, b int, c text) PARTITION BY RANGE (a); GRANT SELECT (b) ON t TO %1; "
           "%2 GRANT SELECT ON TABLES TO %1").arg(Role, defaults),
         3, "a,c,b", true},
        {"a partition under its parent's row triggers, clones in their own states",
         u("CREATE TABLE p (a int, b int, c text) PARTITION BY RANGE (a); CREATE TABLE t PARTITION OF p FOR VALUES FROM (0) TO (100); "
           "CREATE TRIGGER p_bump BEFORE INSERT ON p FOR EACH ROW EXECUTE FUNCTION bump(); "
           "CREATE TRIGGER p_audit AFTER INSERT ON p FOR EACH ROW EXECUTE FUNCTION note(); "
           "CREATE TRIGGER p_off AFTER UPDATE ON p FOR EACH ROW EXECUTE FUNCTION trf(); "
           "INSERT INTO p VALUES (1, 1, 'x'), (2, 2, 'y'); ALTER TABLE t DISABLE TRIGGER p_audit; "
           "ALTER TABLE p DISABLE TRIGGER p_off; ALTER TABLE t ENABLE TRIGGER p_off; GRANT SELECT (a) ON t TO %1")
             .arg(Role),
         3, "a,c,b", true},
        {"a partition of a table with a NOT VALID check, and one of its own over an old row",
         u("CREATE TABLE p (a int, b int, c text) PARTITION BY RANGE (a); CREATE TABLE t PARTITION OF p FOR VALUES FROM (0) TO (100); "
           "INSERT INTO p VALUES (1, 1, 'x'), (2, -2, 'y'); ALTER TABLE p ADD CONSTRAINT p_a CHECK (a > 0) NOT VALID; "
           "ALTER TABLE t ADD CONSTRAINT t_b CHECK (b > 0) NOT VALID"),
         3, "a,c,b", true},
        {"an inheritance child holding a row older than its parent's NOT VALID check",
         u("CREATE TABLE p (a int, b int); ALTER TABLE p ADD CONSTRAINT p_a CHECK (a > 0); "
           "CREATE TABLE t (c text, d int) INHERITS (p); INSERT INTO t VALUES (1, -1, 'x', 1), (2, 2, 'y', 2); "
           "ALTER TABLE p ADD CONSTRAINT p_b CHECK (b > 0) NOT VALID; GRANT SELECT (c) ON t TO %1").arg(Role),
         4, "a,b,d,c", false},
    };
    // The schema's relations (the backup excepted) with their ACLs and their columns' ACLs by
    // name, the default privileges, the checks, the triggers.
    const QString catalog =
        u("SELECT concat_ws(E'\\n', "
          "(SELECT string_agg(c.relname || '=' || COALESCE(c.relacl::text, 'NULL'), ' ' ORDER BY c.relname) FROM pg_class c "
          "WHERE c.relnamespace = %1::regnamespace AND c.relkind IN ('r', 'p', 'v', 'm', 'S') AND c.relname NOT LIKE '%\\_bk%'), "
          "(SELECT string_agg(c.relname || '.' || a.attname || '=' || a.attacl::text, ' ' ORDER BY c.relname, a.attname) "
          "FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid WHERE c.relnamespace = %1::regnamespace "
          "AND a.attnum > 0 AND NOT a.attisdropped AND a.attacl IS NOT NULL), "
          "(SELECT string_agg(defaclobjtype::text || '=' || defaclacl::text, ' ' ORDER BY defaclobjtype) FROM pg_default_acl "
          "WHERE defaclnamespace = %1::regnamespace), "
          "(SELECT string_agg(concat_ws(':', c.relname, k.conname, pg_get_constraintdef(k.oid), k.convalidated, k.coninhcount, "
          "CASE WHEN %2 THEN k.conislocal::text END), ' ' ORDER BY c.relname, k.conname) FROM pg_constraint k "
          "JOIN pg_class c ON c.oid = k.conrelid WHERE c.relnamespace = %1::regnamespace), "
          "(SELECT string_agg(concat_ws(':', c.relname, g.tgname, g.tgenabled, g.tgparentid <> 0), ' ' ORDER BY c.relname, g.tgname) "
          "FROM pg_trigger g JOIN pg_class c ON c.oid = g.tgrelid WHERE c.relnamespace = %1::regnamespace AND NOT g.tgisinternal))");
    const QString rows = u("SELECT concat_ws(' / ', (SELECT string_agg(to_jsonb(t)::text, ',' ORDER BY to_jsonb(t)::text) FROM t), "
                           "(SELECT string_agg(n::text, ',' ORDER BY n) FROM audit))");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        exec(c.setup);
        const QString state = scalar(catalog.arg(S, c.local ? u("true") : u("false")));
        const QString rowsBefore = scalar(rows);
        const QString reads = scalar(u("SELECT has_table_privilege(%1, %2, 'SELECT')").arg(QuoteLiteral(Role), QuoteLiteral(T())));
        ShowFreshList();
        QPointer<TfrmTable> w = OpenTable();
        ASSERT_FALSE(w.isNull()) << Joined(Boxes).toStdString();
        MoveUp(w, c.row);
        const QStringList logs = Rebuild(w);
        for (const QString &l : logs)
            EXPECT_FALSE(l.contains(u("エラー"))) << l.toStdString();
        EXPECT_EQ(ColumnOrder(), u(c.order)) << Joined(Boxes + logs).toStdString();
        EXPECT_EQ(scalar(catalog.arg(S, c.local ? u("true") : u("false"))), state);
        EXPECT_EQ(scalar(rows), rowsBefore);
        EXPECT_EQ(scalar(u("SELECT has_table_privilege(%1, %2, 'SELECT')").arg(QuoteLiteral(Role), QuoteLiteral(T()))), reads);
        ASSERT_FALSE(w.isNull());
        EXPECT_FALSE(w->Modified());
        CloseWindow(w.data());
        exec(u("DROP TABLE IF EXISTS t, p CASCADE; TRUNCATE audit; %1 REVOKE ALL ON TABLES FROM %2; "
               "%1 REVOKE ALL ON SEQUENCES FROM %2").arg(defaults, Role));
    }
}

namespace {

// The program logged on as a role that is no superuser: the test's schema is open to it, and
// it owns the tables it rebuilds (itself, or through a group role it belongs to).
class TableRebuildAsOwnerTest : public TableRebuildRouteTest
{
protected:
    void BeforeLogon() override
    {
        TableRebuildRouteTest::BeforeLogon();
        Owner = testdb::uniqueName(u("rb_owner"));
        Group = testdb::uniqueName(u("rb_group"));
        exec(u("CREATE ROLE %1 LOGIN PASSWORD %2").arg(Owner, QuoteLiteral(testdb::params().password)));
        exec(u("CREATE ROLE %1; GRANT %1 TO %2").arg(Group, Owner));
        exec(u("GRANT USAGE, CREATE ON SCHEMA %1 TO %2, %3").arg(QuoteIdentifier(schema(), true), Owner, Group));
    }
    QString LogonUser() const override { return Owner; }
    void TearDown() override
    {
        TableRebuildRouteTest::TearDown();
        auto c = testdb::connect();
        for (const QString &r : {Owner, Group})
            if (!r.isEmpty()) {
                testdb::exec(c.get(), u("DROP OWNED BY %1").arg(r));
                testdb::exec(c.get(), u("DROP ROLE IF EXISTS %1").arg(r));
            }
    }
    QString Owner, Group;
};

} // namespace

// A table whose row security policy shows its owner one row of three, the owner logged on
// (no superuser), a column moved up, 作成: all three rows come back, with the table's row
// security, FORCE and the policy as they were; so they do for a group role that owns the table
// with the login among its members, and for row security that does not bind the owner. Before,
// the copy aside read the rows through the policy, and the table was made again holding the
// one row the owner saw, with no word.
TEST_F(TableRebuildAsOwnerTest, ARebuildUnderRowSecurityKeepsTheRowsThePoliciesHideFromTheOwner)
{
    const struct {
        const char *what;
        const char *owner;  // "owner": the login; "group": a role it belongs to
        const char *forced; // FORCE ROW LEVEL SECURITY, or nothing
    } cases[] = {
        {"the login owns the table, row security forced", "owner", "FORCE"},
        {"a group role of the login owns it, row security forced", "group", "FORCE"},
        {"the login owns it, row security not forced on the owner", "owner", "NO FORCE"},
    };
    const QString security = u("SELECT concat_ws(' ', c.relrowsecurity, c.relforcerowsecurity, pg_get_userbyid(c.relowner), "
                               "(SELECT string_agg(p.polname || ':' || pg_get_expr(p.polqual, p.polrelid), ',') FROM pg_policy p "
                               "WHERE p.polrelid = c.oid)) FROM pg_class c WHERE c.oid = %1::regclass");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString owner = QString::fromLatin1(c.owner) == u("owner") ? Owner : Group;
        exec(u("CREATE TABLE t (id int PRIMARY KEY, a text, b int); INSERT INTO t VALUES (1, 'x', 1), (2, 'y', 2), (3, 'z', 3); "
               "ALTER TABLE t OWNER TO %1; ALTER TABLE t ENABLE ROW LEVEL SECURITY; ALTER TABLE t %2 ROW LEVEL SECURITY; "
               "CREATE POLICY only_one ON t USING (id = 1)")
                 .arg(owner, QString::fromLatin1(c.forced)));
        const QString rows = RowsOf(u("id, a, b"));
        const QString before = scalar(security.arg(QuoteLiteral(T())));
        ShowFreshList();
        QPointer<TfrmTable> w = OpenTable();
        ASSERT_FALSE(w.isNull()) << Joined(Boxes).toStdString();
        MoveUp(w, 3);
        const QStringList logs = Rebuild(w);
        for (const QString &l : logs)
            EXPECT_FALSE(l.contains(u("エラー"))) << l.toStdString();
        EXPECT_EQ(ColumnOrder(), u("id,b,a")) << Joined(Boxes + logs).toStdString();
        EXPECT_EQ(RowsOf(u("id, a, b")), rows);
        EXPECT_EQ(scalar(security.arg(QuoteLiteral(T()))), before);
        ASSERT_FALSE(w.isNull());
        EXPECT_FALSE(w->Modified());
        CloseWindow(w.data());
        exec(u("DROP TABLE t"));
    }
}

// A table owned by a group role whose rights the login does not inherit (NOINHERIT), under row
// security that hides two of its three rows from the login: 作成 is refused before anything
// runs, the box saying why, and the table keeps its rows and its columns. Before, the rebuild
// copied the one row the login saw aside and stopped only at DROP TABLE with the server's error.
TEST_F(TableRebuildAsOwnerTest, ARebuildThatCouldCopyOnlyTheRowsThePoliciesShowIsRefusedUpFront)
{
    exec(u("CREATE TABLE t (id int PRIMARY KEY, a text, b int); INSERT INTO t VALUES (1, 'x', 1), (2, 'y', 2), (3, 'z', 3); "
           "ALTER TABLE t OWNER TO %1; ALTER TABLE t ENABLE ROW LEVEL SECURITY; CREATE POLICY only_one ON t USING (id = 1); "
           "GRANT SELECT ON t TO %2; ALTER ROLE %2 NOINHERIT")
             .arg(Group, Owner));
    const QString rows = RowsOf(u("id, a, b"));
    QPointer<TfrmTable> w = OpenTable();
    ASSERT_FALSE(w.isNull()) << Joined(Boxes).toStdString();
    MoveUp(w, 3);
    const QStringList told = RefusedRebuild(w);
    EXPECT_TRUE(told.contains(u("行セキュリティ: ログインユーザー「%1」はテーブルの所有者ではないため、"
                                "行セキュリティポリシーで見えない行を退避できません")
                                  .arg(Owner)))
        << Joined(told).toStdString();
    EXPECT_EQ(ColumnOrder(), u("id,a,b"));
    EXPECT_EQ(RowsOf(u("id, a, b")), rows);
    ASSERT_FALSE(w.isNull());
    EXPECT_TRUE(w->Modified()) << "the edits stay";
    CloseWindow(w.data());
}

// A column moved up, 作成, over identity and serial columns whose sequences stand where the user
// put them: restarted, set with is_called false, used, never used. Each sequence's last_value and
// is_called come back as they were, the rows stay, and the next INSERT takes the id the old table
// would have given. Before, an identity sequence restarted or set with is_called false (which
// pg_sequence_last_value reads as NULL) came back at its start: the next INSERT failed on the
// primary key with "duplicate key value", and without a key an id was handed out twice.
TEST_F(TableRebuildRouteTest, ARebuildLeavesEverySequenceWhereItStood)
{
    const struct {
        const char *what;
        const char *column; // the id column
        const char *fill;   // rows 1-5
        const char *set;    // what the user did to the sequence afterwards
        const char *next;   // the next INSERT's id
    } cases[] = {
        {"an identity restarted", "id int GENERATED ALWAYS AS IDENTITY PRIMARY KEY",
         "INSERT INTO t (a, n, b) SELECT 'r' || g, g, g FROM generate_series(1, 5) g",
         "ALTER TABLE t ALTER COLUMN id RESTART WITH 1000", "1000"},
        {"a BY DEFAULT identity set with is_called false", "id int GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY",
         "INSERT INTO t (a, n, b) SELECT 'r' || g, g, g FROM generate_series(1, 5) g",
         "SELECT setval('t_id_seq', 500, false)", "500"},
        {"an identity that handed out values", "id int GENERATED ALWAYS AS IDENTITY PRIMARY KEY",
         "INSERT INTO t (a, n, b) SELECT 'r' || g, g, g FROM generate_series(1, 5) g", "SELECT 1", "6"},
        {"an identity that never handed out a value", "id int GENERATED BY DEFAULT AS IDENTITY (START WITH 7) PRIMARY KEY",
         "INSERT INTO t SELECT 'r' || g, g, g, g FROM generate_series(1, 5) g", "SELECT 1", "7"},
        {"a serial restarted", "id serial PRIMARY KEY",
         "INSERT INTO t (a, n, b) SELECT 'r' || g, g, g FROM generate_series(1, 5) g",
         "ALTER SEQUENCE t_id_seq RESTART WITH 300", "300"},
    };
    const QString state = u("SELECT last_value || ' ' || is_called FROM %1").arg(T(u("t_id_seq")));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        exec(u("CREATE TABLE t (a text, %1, n int, b int)").arg(u(c.column)));
        exec(u(c.fill));
        exec(u(c.set));
        const QString before = scalar(state);
        const QString rows = RowsOf(u("a, id, n, b"));
        ShowFreshList();
        QPointer<TfrmTable> w = OpenTable();
        ASSERT_FALSE(w.isNull()) << Joined(Boxes).toStdString();
        MoveUp(w, 4); // b before n
        const QStringList logs = Rebuild(w);
        for (const QString &l : logs)
            EXPECT_FALSE(l.contains(u("エラー"))) << l.toStdString();
        EXPECT_EQ(ColumnOrder(), u("a,id,b,n")) << Joined(Boxes + logs).toStdString();
        EXPECT_EQ(scalar(state), before);
        EXPECT_EQ(RowsOf(u("a, id, n, b")), rows);
        EXPECT_EQ(scalar(u("INSERT INTO t (a, n, b) VALUES ('new', 0, 0) RETURNING id")), u(c.next));
        ASSERT_FALSE(w.isNull());
        CloseWindow(w.data());
        exec(u("DROP TABLE t"));
    }
}

// A column moved up, 作成, under two materialised views of the table: one filled and stale (a row
// came to the table since its last refresh), one never filled. The question names the filled
// one, which comes back filled with the rows of the table as it stands; the other comes back
// never filled, and answering いいえ runs nothing. Before, the rebuild asked nothing and made the
// filled one anew with the table's rows of now without a word.
TEST_F(TableRebuildRouteTest, MaterialisedViewsComeBackFilledOnlyWhenTheyWereAndTheQuestionSaysSo)
{
    exec(u("CREATE TABLE t (id int PRIMARY KEY, a text, b int); INSERT INTO t SELECT g, 'r' || g, g FROM generate_series(1, 3) g; "
           "CREATE MATERIALIZED VIEW m_full AS SELECT id, a FROM t; INSERT INTO t VALUES (4, 'r4', 4); "
           "CREATE MATERIALIZED VIEW m_empty AS SELECT id, b FROM t WITH NO DATA"));
    const QString populated = u("SELECT string_agg(relname || '=' || relispopulated, ',' ORDER BY relname) FROM pg_class "
                                "WHERE relnamespace = %1::regnamespace AND relkind = 'm'")
                                  .arg(QuoteLiteral(QuoteIdentifier(schema(), true)));
    ASSERT_EQ(scalar(populated), u("m_empty=false,m_full=true"));
    ASSERT_EQ(scalar(u("SELECT count(*) FROM m_full")), u("3"));
    const QString rows = RowsOf(u("id, a, b"));
    const QString question = u("次のマテリアライズドビューはテーブルと共に再作成され、そのデータは現在のテーブルの内容から"
                               "作り直されます（REFRESH MATERIALIZED VIEW と同じ内容になります）。\r\n%1.m_full\r\n処理を続行しますか？")
                                 .arg(schema());
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "はい" : "いいえ");
        ShowFreshList();
        QPointer<TfrmTable> w = OpenTable();
        ASSERT_FALSE(w.isNull()) << Joined(Boxes).toStdString();
        MoveUp(w, 3);
        QStringList logs;
        if (yes) {
            logs = Rebuild(w);
        } else {
            ClearBoxes();
            Answers = {IDNO};
            ClickTool(w, w->actCompile);
            Answers.clear();
        }
        EXPECT_TRUE(Boxes.contains(question)) << Joined(Boxes + logs).toStdString();
        for (const QString &l : logs)
            EXPECT_FALSE(l.contains(u("エラー"))) << l.toStdString();
        EXPECT_EQ(ColumnOrder(), yes ? u("id,b,a") : u("id,a,b")) << Joined(Boxes + logs).toStdString();
        EXPECT_EQ(scalar(populated), u("m_empty=false,m_full=true"));
        EXPECT_EQ(scalar(u("SELECT count(*) FROM m_full")), yes ? u("4") : u("3"));
        EXPECT_EQ(RowsOf(u("id, a, b")), rows);
        ASSERT_FALSE(w.isNull());
        EXPECT_EQ(w->Modified(), !yes);
        CloseWindow(w.data());
    }
}

// A plain table that a partitioned table's foreign key references (its partitions, one of them
// partitioned itself, hold the key's clones), a column moved up, 作成: the table is rebuilt, and
// the key stands again on the partitioned table and every partition as it stood, with the rows
// of both tables. Before, the rebuild was refused as if the table were a partition of a
// referenced table: "パーティションテーブル s.k を参照する外部キー: …" named the plain table.
TEST_F(TableRebuildRouteTest, ATablePartitionedTablesReferenceIsRebuiltWithTheirKeys)
{
    exec(u("CREATE TABLE k (id int PRIMARY KEY, a text, b int); INSERT INTO k SELECT g, 'r' || g, g FROM generate_series(1, 3) g; "
           "CREATE TABLE p (id int, kid int REFERENCES k ON DELETE CASCADE, x text) PARTITION BY RANGE (id); "
           "CREATE TABLE p1 PARTITION OF p FOR VALUES FROM (0) TO (10); "
           "CREATE TABLE p2 PARTITION OF p FOR VALUES FROM (10) TO (20) PARTITION BY RANGE (id); "
           "CREATE TABLE p21 PARTITION OF p2 FOR VALUES FROM (10) TO (20); "
           "INSERT INTO p VALUES (1, 1, 'x'), (11, 2, 'y'), (12, NULL, 'z')"));
    const QString keys = u("SELECT string_agg(concat_ws(':', c.conrelid::regclass, c.conname, pg_get_constraintdef(c.oid), "
                           "c.convalidated, (SELECT pk.conrelid::regclass::text || '.' || pk.conname FROM pg_constraint pk "
                           "WHERE pk.oid = c.conparentid)), ' ' ORDER BY c.conrelid::regclass::text, c.conname) FROM pg_constraint c "
                           "WHERE c.contype = 'f' AND c.confrelid = %1::regclass")
                             .arg(QuoteLiteral(T(u("k"))));
    const QString before = scalar(keys);
    // The key on p and its clones on p1, p2 and p21.
    ASSERT_EQ(scalar(u("SELECT count(*) FROM pg_constraint WHERE contype = 'f' AND confrelid = %1::regclass").arg(QuoteLiteral(T(u("k"))))),
              u("4"));
    const QString rows = u("SELECT concat_ws(' / ', (SELECT string_agg(concat_ws('|', id, a, b), ',' ORDER BY id) FROM k), "
                           "(SELECT string_agg(concat_ws('|', tableoid::regclass, id, kid, x), ',' ORDER BY id) FROM p))");
    const QString rowsBefore = scalar(rows);
    QPointer<TfrmTable> w = OpenTable(u("k"));
    ASSERT_FALSE(w.isNull()) << Joined(Boxes).toStdString();
    MoveUp(w, 3);
    const QStringList logs = Rebuild(w);
    for (const QString &l : logs)
        EXPECT_FALSE(l.contains(u("エラー"))) << l.toStdString();
    EXPECT_FALSE(Joined(Boxes).contains(u("テーブルを再作成できません"))) << Joined(Boxes).toStdString();
    EXPECT_EQ(ColumnOrder(u("k")), u("id,b,a")) << Joined(Boxes + logs).toStdString();
    EXPECT_EQ(scalar(keys), before);
    EXPECT_EQ(scalar(rows), rowsBefore);
    ASSERT_FALSE(w.isNull());
    EXPECT_FALSE(w->Modified());
    CloseWindow(w.data());
}

// A column moved where the new table cannot take it, 作成: in a typed table (its type orders its
// columns), in an inheritance child before a column it inherits (INHERITS puts its parents'
// columns first, in their order; the box names the order a rebuild would give). The box says
// why, and nothing runs: the table, its rows and its oid stay, the edits stay in the window.
// Before, the whole rebuild ran, made the table again in the order it had, and the window said
// it was done.
TEST_F(TableRebuildRouteTest, AColumnOrderTheNewTableCannotTakeIsRefusedAndNothingRuns)
{
    const struct {
        const char *what;
        QString setup;
        int row;           // the grid row moved up
        const char *order; // the columns, kept
        QString told;      // the box
    } cases[] = {
        {"a typed table", u("CREATE TYPE ty AS (id int, a text, b int); CREATE TABLE t OF ty; INSERT INTO t VALUES (1, 'x', 1), (2, 'y', 2)"),
         3, "id,a,b", u("型付きテーブルの列の順序は型「%1」の属性の順序で決まるため、変更できません。").arg(schema() + u(".ty"))},
        {"an inheritance child, its own column before an inherited one",
         u("CREATE TABLE p (id int, a text); CREATE TABLE t (b int, c int) INHERITS (p); "
           "INSERT INTO t VALUES (1, 'x', 1, 1), (2, 'y', 2, 2)"),
         3, "id,a,b,c",
         u("親テーブル（%1.p）から継承した列は子テーブルの先頭に親テーブルの列の順序で並ぶため、この列の順序には変更できません。"
           "\r\n再作成した場合の列の順序: id, a, b, c").arg(schema())},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        exec(c.setup);
        const QString oid = scalar(u("SELECT %1::regclass::oid").arg(QuoteLiteral(T())));
        const QString rows = RowsOf(u("id, a, b"));
        ShowFreshList();
        QPointer<TfrmTable> w = OpenTable();
        ASSERT_FALSE(w.isNull()) << Joined(Boxes).toStdString();
        MoveUp(w, c.row);
        const QStringList logs = Rebuild(w);
        EXPECT_TRUE(logs.isEmpty()) << Joined(logs).toStdString();
        ASSERT_EQ(Boxes.size(), 1) << Joined(Boxes).toStdString();
        EXPECT_EQ(Boxes[0], c.told);
        EXPECT_EQ(IconOf(0), MB_ICONWARNING);
        EXPECT_EQ(scalar(u("SELECT %1::regclass::oid").arg(QuoteLiteral(T()))), oid);
        EXPECT_EQ(ColumnOrder(), u(c.order));
        EXPECT_EQ(RowsOf(u("id, a, b")), rows);
        ASSERT_FALSE(w.isNull());
        EXPECT_TRUE(w->Modified()) << "the edits stay";
        CloseWindow(w.data());
        exec(u("DROP TABLE t; DROP TABLE IF EXISTS p; DROP TYPE IF EXISTS ty"));
    }
}

// A column moved up, 作成, over columns whose values the table keeps uncompressed (STORAGE EXTERNAL
// out of line, STORAGE PLAIN inline) or compressed with lz4: every value comes back stored as it
// was (pg_column_compression, row by row) and the columns keep their settings. Before, the rows
// went aside into columns of the types' own storage, which compressed them, and came back before
// the settings: the EXTERNAL and PLAIN values came back compressed with pglz.
TEST_F(TableRebuildRouteTest, EveryValueComesBackStoredAsItWas)
{
    exec(u("CREATE TABLE t (id int PRIMARY KEY, e text, p text, l text, b int); "
           "ALTER TABLE t ALTER COLUMN e SET STORAGE EXTERNAL; ALTER TABLE t ALTER COLUMN p SET STORAGE PLAIN; "
           "ALTER TABLE t ALTER COLUMN l SET COMPRESSION lz4; "
           "INSERT INTO t SELECT g, repeat('e', 5000), repeat('p', 3000), repeat('l', 5000), g FROM generate_series(1, 3) g; "
           "INSERT INTO t VALUES (4, 'short', 'short', 'short', 4)"));
    const QString stored = u("SELECT string_agg(concat_ws(':', id, COALESCE(pg_column_compression(e), 'none'), "
                             "COALESCE(pg_column_compression(p), 'none'), COALESCE(pg_column_compression(l), 'none'), "
                             "md5(e || p || l)), ',' ORDER BY id) FROM t");
    const QString settings = u("SELECT string_agg(attname || '=' || attstorage::text || attcompression::text, ',' ORDER BY attname) "
                               "FROM pg_attribute WHERE attrelid = %1::regclass AND attnum > 0 AND NOT attisdropped")
                                 .arg(QuoteLiteral(T()));
    const QString before = scalar(stored);
    ASSERT_TRUE(before.startsWith(u("1:none:none:lz4:"))) << before.toStdString();
    const QString set = scalar(settings);
    QPointer<TfrmTable> w = OpenTable();
    ASSERT_FALSE(w.isNull()) << Joined(Boxes).toStdString();
    MoveUp(w, 5); // b before l
    const QStringList logs = Rebuild(w);
    for (const QString &l : logs)
        EXPECT_FALSE(l.contains(u("エラー"))) << l.toStdString();
    EXPECT_EQ(ColumnOrder(), u("id,e,p,b,l")) << Joined(Boxes + logs).toStdString();
    EXPECT_EQ(scalar(stored), before);
    EXPECT_EQ(scalar(settings), set);
    ASSERT_FALSE(w.isNull());
    CloseWindow(w.data());
}
