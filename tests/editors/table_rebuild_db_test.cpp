// The table rebuild against the sandbox server. A table with everything that can hang on it
// (serial, identity and generated columns, foreign keys in from another schema and out, two
// triggers of which one is disabled, a rule, extended statistics, a view on a view with
// grants and comments, column grants, a grant made by a non-owner, an owner other than the
// login) has a column moved: afterwards `pg_dump` of the schemas reads the same but for the
// order of the table's column lines, the rows are the same and the sequences go on. A
// failure forced after each statement of the list leaves the catalog and the rows exactly as
// before and no backup table. The same holds for a table with routines of SQL-standard bodies
// that use it (directly, through a view and under a view), deferred foreign keys in and out,
// a dependent materialised view in a tablespace and column, TOAST and index settings made by
// ALTER, and row security under FORCE with its policies (which a rebuild once refused to
// touch). Refusals run nothing.
#include "controls/kdgrid.h"
#include "core/kdsub_options.h"
#include "editors/editor_fixture.h"
#include "editors/table_editor.h"
#include "editors/table_rebuild.h"
#include "support/roundtrip.h"
#include "support/testdb.h"

#include <algorithm>
#include <functional>

namespace {

// Fixture for rebuilds of a table whose column is moved in the editor window. A test makes its
// table with one of the Make methods or its own SQL, takes Dump() and a digest of the rows, drives
// the window through OpenMoved and CompileWindow, and compares both again. The catalog is judged
// by pg_dump text and the data by md5 over columns taken by name, so a changed column order shows
// in the first and not in the second.
class TableRebuildTest : public EditorDbTest
{
protected:
    void SetUp() override
    {
        EditorDbTest::SetUp();
        Owner = testdb::uniqueName("own");
        Grantor = testdb::uniqueName("gnt");
        Reader = testdb::uniqueName("rdr");
        // Roles belong to the whole server and not to a schema, hence the unique names here and
        // the separate drops in TearDown.
        for (const QString &r : {Owner, Grantor, Reader})
            exec("CREATE ROLE " + r);
        // Only the name is settled here. The two Make methods create the schema, so a test that
        // calls neither leaves TearDown nothing to drop.
        Other = schema() + "_in";
        TkdOption::Global().BackupData = true;
        // The rebuild's questions (a dependent materialised view that holds rows is filled
        // anew) are answered はい, as the user goes on; a test that reads its boxes sets its own.
        FBoxes = SetMessageBoxHook([](MessageBoxRequest &r) {
            return r.text.contains(QString::fromUtf8("処理を続行しますか")) ? IDYES : IDOK;
        });
    }
    void TearDown() override
    {
        // Puts back the hook that was in place before SetUp, which SetMessageBoxHook returned when
        // the test's own was set.
        SetMessageBoxHook(std::move(FBoxes));
        EditorDbTest::TearDownWindows();
        // Schemas go before the roles, because PostgreSQL will not drop a role that still owns an
        // object. CASCADE is needed as the foreign keys and views cross between the two schemas.
        exec("DROP SCHEMA IF EXISTS " + Other + " CASCADE");
        exec("DROP SCHEMA IF EXISTS " + schema() + " CASCADE");
        for (const QString &r : {Owner, Grantor, Reader}) {
            // DROP OWNED also takes back the grants the role still holds in this database; any
            // that stayed would make DROP ROLE fail.
            exec("DROP OWNED BY " + r);
            exec("DROP ROLE IF EXISTS " + r);
        }
        EditorDbTest::TearDown();
    }

    // The table of many dependants, `t` in the test schema.
    void MakeTortureTable()
    {
        const QString s = schema();
        exec("CREATE TABLE " + s + ".parent (pid int PRIMARY KEY)");
        exec("INSERT INTO " + s + ".parent SELECT g FROM generate_series(1, 5) g");
        // The identity starts at 100 so that its values cannot be mistaken for the serial's: the
        // 40 rows below get id 1 to 40 and code 100 to 139.
        exec("CREATE TABLE " + s + ".t (id serial PRIMARY KEY, code int GENERATED ALWAYS AS IDENTITY (START WITH 100), "
             "a text NOT NULL DEFAULT 'x', n numeric(10,2), g numeric GENERATED ALWAYS AS (n * 2) STORED, "
             "pid int REFERENCES " + s + ".parent, \"列 b\" varchar(10)[] COLLATE \"C\", "
             "CONSTRAINT t_n_check CHECK (n >= 0))");
        exec("COMMENT ON TABLE " + s + ".t IS '拷問'");
        exec("COMMENT ON COLUMN " + s + ".t.a IS '列の注釈'");
        exec("COMMENT ON CONSTRAINT t_n_check ON " + s + ".t IS 'check の注釈'");
        exec("CREATE INDEX t_a_idx ON " + s + ".t (lower(a)) WHERE n > 0");
        exec("COMMENT ON INDEX " + s + ".t_a_idx IS '索引の注釈'");
        exec("CREATE STATISTICS " + s + ".t_stat (dependencies) ON a, n FROM " + s + ".t");
        // Neither id, code nor g is given, so the server fills them. For g = 1 the row is id 1,
        // code 100, a 'r1', n 1.50, g 3.00, pid 2; 1 + g % 5 stays within the parents 1 to 5.
        exec("INSERT INTO " + s + ".t (a, n, pid, \"列 b\") SELECT 'r' || g, g * 1.5, 1 + g % 5, ARRAY['x' || g] "
             "FROM generate_series(1, 40) g");
        // Returns the row unchanged, so the triggers can be present without altering any value the
        // tests compare.
        exec("CREATE FUNCTION " + s + ".touch() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RETURN NEW; END$$");
        exec("CREATE TRIGGER t_on BEFORE UPDATE ON " + s + ".t FOR EACH ROW EXECUTE FUNCTION " + s + ".touch()");
        exec("CREATE TRIGGER t_off BEFORE INSERT ON " + s + ".t FOR EACH ROW EXECUTE FUNCTION " + s + ".touch()");
        // The disabled state is no part of CREATE TRIGGER. A rebuild that only repeats the
        // trigger's definition would bring it back enabled.
        exec("ALTER TABLE " + s + ".t DISABLE TRIGGER t_off");
        exec("COMMENT ON TRIGGER t_on ON " + s + ".t IS 'トリガーの注釈'");
        exec("CREATE RULE t_keep AS ON DELETE TO " + s + ".t WHERE old.a = 'keep' DO INSTEAD NOTHING");
        exec("COMMENT ON RULE t_keep ON " + s + ".t IS 'ルールの注釈'");
        exec("CREATE SCHEMA " + Other);
        // The unnamed foreign key gets the server's default name, child_tid_fkey, which the
        // COMMENT below relies on.
        exec("CREATE TABLE " + Other + ".child (cid int PRIMARY KEY, tid int REFERENCES " + s + ".t (id) ON DELETE CASCADE)");
        exec("INSERT INTO " + Other + ".child SELECT g, g FROM generate_series(1, 10) g");
        exec("COMMENT ON CONSTRAINT child_tid_fkey ON " + Other + ".child IS '外から入るキー'");
        // First of a chain t, v1, v2, m that has to be dropped from the far end and made again
        // from the near one. n > 3 leaves out rows 1 and 2 (1.5 and 3.0), so v2 and the count in m
        // see 38 rows.
        exec("CREATE VIEW " + s + ".v1 AS SELECT id, a, n, g FROM " + s + ".t WHERE n > 3");
        exec("CREATE VIEW " + s + ".v2 WITH (security_barrier) AS SELECT id, a FROM " + s + ".v1");
        exec("CREATE MATERIALIZED VIEW " + Other + ".m AS SELECT count(*) AS c FROM " + s + ".v2");
        exec("CREATE INDEX m_c ON " + Other + ".m (c)");
        exec("COMMENT ON VIEW " + s + ".v1 IS 'ビュー1'");
        exec("COMMENT ON COLUMN " + s + ".v2.a IS 'ビュー2の列'");
        // A column default of a view is not in its query, so it is lost unless it is set again
        // after the view is created.
        exec("ALTER VIEW " + s + ".v2 ALTER COLUMN a SET DEFAULT 'v'");
        exec("ALTER TABLE " + s + ".t OWNER TO " + Owner);
        exec("ALTER VIEW " + s + ".v1 OWNER TO " + Owner);
        exec("GRANT SELECT ON " + s + ".v2 TO " + Reader);
        exec("GRANT SELECT, UPDATE (a) ON " + s + ".t TO " + Reader);
        exec("GRANT SELECT, INSERT ON " + s + ".t TO " + Grantor + " WITH GRANT OPTION");
        // Without USAGE on the schema the Grantor role could not name the table in the GRANT it
        // issues below.
        exec("GRANT USAGE ON SCHEMA " + s + " TO " + Grantor);
        // The grant to Reader must be recorded as made by Grantor. Issued by the login it would
        // carry another grantor, and nothing would test that a rebuild keeps who gave what.
        exec("SET ROLE " + Grantor);
        exec("GRANT INSERT ON " + s + ".t TO " + Reader);
        exec("RESET ROLE");
        // An owner holds every privilege by default. Taking one away gives an access list that
        // differs from the one a newly created table has.
        exec("REVOKE TRUNCATE ON " + s + ".t FROM " + Owner);
    }

    // A table `d` with routines of SQL-standard bodies, deferred keys and ALTER-made settings.
    void MakeRoutineTable()
    {
        const QString s = schema(), o = Other;
        // Must name an existing tablespace other than the database's default: the catalog stores
        // the default as 0, and the later join to pg_tablespace would then find no row.
        const QString tbs = qEnvironmentVariable("VANTOR_TBS");
        ASSERT_FALSE(tbs.isEmpty()) << "the sandbox has no tablespace";
        exec("CREATE SCHEMA " + o);
        exec("CREATE TABLE " + s + ".p (pid int PRIMARY KEY)");
        exec("INSERT INTO " + s + ".p SELECT g FROM generate_series(1, 5) g");
        exec("CREATE TABLE " + s + ".d (id int PRIMARY KEY, pid int REFERENCES " + s + ".p DEFERRABLE INITIALLY DEFERRED, "
             "body text COMPRESSION lz4, note text, x int, CONSTRAINT d_u UNIQUE (x) DEFERRABLE INITIALLY DEFERRED)");
        exec("INSERT INTO " + s + ".d SELECT g, 1 + g % 5, repeat('b', g), 'n' || g, g FROM generate_series(1, 30) g");
        // pg_dump writes settings like these as ALTER statements apart from the column lines, so a
        // setting the rebuild forgets shows as a missing line.
        exec("ALTER TABLE " + s + ".d ALTER COLUMN note SET STORAGE EXTERNAL");
        exec("ALTER TABLE " + s + ".d ALTER COLUMN note SET (n_distinct = 25)");
        exec("ALTER TABLE " + s + ".d ALTER COLUMN x SET STATISTICS 300");
        exec("ALTER TABLE " + s + ".d SET (fillfactor = 90, toast.autovacuum_enabled = false)");
        exec("CREATE INDEX d_expr ON " + s + ".d ((x * 2))");
        // An expression has no column name, so its statistics target is addressed by its position
        // in the index.
        exec("ALTER INDEX " + s + ".d_expr ALTER COLUMN 1 SET STATISTICS 400");
        // The replica identity needs a unique index that is not deferrable, over NOT NULL columns.
        // The deferrable d_u would be refused; id is NOT NULL through the primary key.
        exec("CREATE UNIQUE INDEX d_ident ON " + s + ".d (id)");
        exec("ALTER TABLE " + s + ".d REPLICA IDENTITY USING INDEX d_ident");
        // Only marks the index for later CLUSTER commands; no row is moved here.
        exec("ALTER TABLE " + s + ".d CLUSTER ON d_expr");
        exec("ALTER TABLE " + s + ".d ENABLE ROW LEVEL SECURITY");
        // FORCE puts the owner under the policies as well, which ENABLE alone does not.
        exec("ALTER TABLE " + s + ".d FORCE ROW LEVEL SECURITY");
        exec("CREATE POLICY d_read ON " + s + ".d FOR SELECT TO " + Reader + ", " + Grantor + " USING (x > 2 AND note <> '')");
        exec("CREATE POLICY \"d 書く\" ON " + s + ".d AS RESTRICTIVE FOR INSERT WITH CHECK (body IS NOT NULL)");
        // With no command and no role named, this permissive policy covers every command and role,
        // and its USING serves as the check for new rows too.
        exec("CREATE POLICY d_all ON " + s + ".d USING (true)");
        exec("COMMENT ON POLICY d_read ON " + s + ".d IS 'ポリシーの注釈'");
        exec("CREATE TABLE " + o + ".kid (k int PRIMARY KEY, did int REFERENCES " + s + ".d DEFERRABLE INITIALLY DEFERRED)");
        exec("INSERT INTO " + o + ".kid SELECT g, g FROM generate_series(1, 10) g");
        // A body of this form is parsed when the function is created and recorded as depending on
        // the table, so the table cannot be dropped while the function stands. A body given as a
        // string would leave no such dependency.
        exec("CREATE FUNCTION " + s + ".cnt() RETURNS bigint LANGUAGE sql BEGIN ATOMIC SELECT count(*) FROM " + s + ".d; END");
        exec("CREATE FUNCTION " + s + ".total(m int) RETURNS bigint LANGUAGE sql STABLE RETURN (SELECT sum(x) * m FROM " + s + ".d)");
        exec("CREATE PROCEDURE " + s + ".bump() LANGUAGE sql BEGIN ATOMIC UPDATE " + s + ".d SET x = x; END");
        // dv depends on d twice, directly and through total(), and over_view() below depends on
        // dv. The order of dropping is therefore over_view, dv, total, d, and the reverse for
        // making them again.
        exec("CREATE VIEW " + s + ".dv AS SELECT id, " + s + ".total(1) AS t FROM " + s + ".d");
        exec("CREATE FUNCTION " + s + ".over_view() RETURNS bigint LANGUAGE sql RETURN (SELECT count(*) FROM " + s + ".dv)");
        exec("CREATE MATERIALIZED VIEW " + o + ".dm TABLESPACE " + tbs + " AS SELECT count(*) AS c FROM " + s + ".d");
        exec("ALTER TABLE " + s + ".d OWNER TO " + Owner);
        exec("ALTER FUNCTION " + s + ".cnt() OWNER TO " + Owner);
        exec("COMMENT ON FUNCTION " + s + ".cnt() IS '関数の注釈'");
        exec("COMMENT ON PROCEDURE " + s + ".bump() IS '手続きの注釈'");
        // EXECUTE goes to PUBLIC by default, so a function that is simply created again would be
        // open to everyone. The REVOKE makes that visible in the dump.
        exec("REVOKE ALL ON FUNCTION " + s + ".total(int) FROM PUBLIC");
        exec("GRANT USAGE ON SCHEMA " + s + " TO " + Grantor);
        exec("GRANT EXECUTE ON FUNCTION " + s + ".total(int) TO " + Grantor + " WITH GRANT OPTION");
        exec("SET ROLE " + Grantor);
        exec("GRANT EXECUTE ON FUNCTION " + s + ".total(int) TO " + Reader);
        exec("RESET ROLE");
        exec("REVOKE EXECUTE ON PROCEDURE " + s + ".bump() FROM PUBLIC");
        exec("GRANT SELECT ON " + s + ".dv TO " + Reader);
    }
    QString RoutineRows()
    {
        // The columns are named in a fixed order and the rows sorted, so the digest does not
        // depend on where a column stands.
        return scalar("SELECT md5(string_agg(concat_ws('|', id, pid, body, note, x), ',' ORDER BY id)) FROM " + schema() + ".d")
               + scalar("SELECT md5(string_agg(concat_ws('|', k, did), ',' ORDER BY k)) FROM " + Other + ".kid")
               + scalar("SELECT " + schema() + ".over_view() || '/' || " + schema() + ".total(2)");
    }
    // Opens the table, moves column `row` up, compiles; each statement may be failed in turn.
    void FailEachStatement(const QString &table, int row, const std::function<QString()> &rows)
    {
        const QString before = Dump();
        const QString data = rows();
        int count = 0;
        {
            TRecordingRunner probe;
            // The probe declines the preview, so this pass yields the statement list for counting
            // and leaves the table as it is.
            probe.PreviewAnswer = false;
            TfrmTable *w = OpenMoved(table, row);
            ASSERT_NE(w, nullptr);
            CompileWindow(w);
            ASSERT_EQ(probe.Previewed.size(), 1);
            count = StatementCount(probe.Previewed[0]);
            CloseEditor(w);
        }
        // Guards the loop below: a list that was empty or wrongly split would let it pass after
        // few rounds or none.
        ASSERT_GT(count, 25);
        for (int k = 0; k < count; ++k) {
            SCOPED_TRACE(k);
            TRecordingRunner runner;
            // FailAt counts from 1 and k from 0, so the rounds run from the first statement to the
            // last.
            runner.FailAt = k + 1;
            TfrmTable *w = OpenMoved(table, row);
            ASSERT_NE(w, nullptr);
            const QString moved = w->grdColumn->Cells(tgcName, row - 1);
            CompileWindow(w);
            EXPECT_EQ(runner.Errors, 1);
            EXPECT_TRUE(w->Modified()) << "the edits are kept";
            // The moved column is still at its new row, so the failure did not reload the grid
            // from the server.
            EXPECT_EQ(w->grdColumn->Cells(tgcName, row - 1), moved);
            CloseEditor(w);
            // These are ASSERTs because all rounds share one table: once a round has left a trace,
            // the following ones would compare against a damaged start.
            ASSERT_EQ(Dump(), before);
            ASSERT_EQ(rows(), data);
            ASSERT_EQ(Backups(table), "0");
        }
    }

    QString Dump()
    {
        // Both schemas are dumped, since the foreign key from outside and the materialised view
        // live in the second.
        return roundtrip::SchemaDump({"-n", roundtrip::ExactPattern(schema()), "-n", roundtrip::ExactPattern(Other)});
    }
    // The dump's lines sorted, trailing commas dropped: equal when only the order differs.
    static QStringList Sorted(const QString &dump)
    {
        QStringList l;
        for (QString line : dump.split('\n')) {
            // The last entry of a CREATE TABLE list has no comma, so a column moved to or from the
            // end would otherwise differ by that comma alone.
            if (line.endsWith(','))
                line.chop(1);
            l << line;
        }
        std::sort(l.begin(), l.end());
        return l;
    }
    QString Rows()
    {
        // Includes the identity and generated columns, so a copy that numbered the rows anew would
        // change the digest.
        return scalar("SELECT md5(string_agg(concat_ws('|', id, code, a, n, g, pid, \"列 b\"), ',' ORDER BY id)) FROM "
                      + schema() + ".t")
               + scalar("SELECT md5(string_agg(concat_ws('|', cid, tid), ',' ORDER BY cid)) FROM " + Other + ".child")
               + scalar("SELECT count(*) FROM " + schema() + ".v2");
    }
    QString Backups(const QString &table = "t")
    {
        // In LIKE a bare underscore matches any character; the escaped one is literal, so t_bk1 is
        // counted and txbk1 is not.
        return scalar("SELECT count(*) FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                      "WHERE n.nspname = '" + schema() + "' AND c.relname LIKE '" + table + "\\_bk%'");
    }
    TfrmTable *OpenMoved(const QString &name = "t", int row = 3)
    {
        TfrmTable *w = OpenEditor<TfrmTable>(45, schema(), name);
        if (!w)
            return nullptr;
        // Columns start at grid row 1. In t, row 3 is a (after id and code), and moving it up by
        // one puts it in row 2.
        w->grdColumn->SetCurrentCell(tgcName, row);
        w->MoveColumn(-1);
        return w;
    }
    static void CompileWindow(TObjectEditor *e)
    {
        GuardedCall([e] { e->Compile(); });
        FlushEvents();
    }
    static int StatementCount(const QStringList &lines)
    {
        int n = 0;
        QString current;
        for (const QString &l : lines) {
            // A separator is a line holding nothing but a semicolon; one at the end of a line of
            // SQL does not split. Blank stretches are not counted and the last statement needs no
            // separator: A, ;, blank, ;, B gives 2.
            if (l.trimmed() == ";") {
                n += current.trimmed().isEmpty() ? 0 : 1;
                current.clear();
            } else {
                current += l;
            }
        }
        return n + (current.trimmed().isEmpty() ? 0 : 1);
    }

    QString Owner, Grantor, Reader, Other;
    MessageBoxHook FBoxes;
};

TEST_F(TableRebuildTest, MovingAColumnKeepsRowsDependantsGrantsAndSequences)
{
    MakeTortureTable();
    const QString before = Dump();
    const QString rows = Rows();
    // Read before the rebuild and without nextval, which would itself use up a number. After 40
    // rows this is 41.
    const QString nextId = scalar("SELECT last_value + 1 FROM " + schema() + ".t_id_seq");
    TRecordingRunner runner;
    TfrmTable *w = OpenMoved();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->grdColumn->Cells(tgcName, 2), "a");
    CompileWindow(w);
    ASSERT_EQ(runner.Ran.size(), 1);
    EXPECT_EQ(runner.Errors, 0) << runner.Statements.join("\n;\n").toStdString();
    EXPECT_EQ(scalar("SELECT string_agg(attname, ',' ORDER BY attnum) FROM pg_attribute WHERE attrelid = '" + schema()
                     + ".t'::regclass AND attnum > 0 AND NOT attisdropped"),
              "id,a,code,n,g,pid,列 b");
    const QString after = Dump();
    // Without this check a rebuild that did nothing would pass the comparison of sorted lines
    // below.
    EXPECT_NE(after, before) << "the column order changed";
    EXPECT_EQ(Sorted(after), Sorted(before));
    EXPECT_EQ(Rows(), rows);
    EXPECT_EQ(Backups(), "0");
    // Comes after the comparisons, as it adds a row. The expected pair is 41:140; a sequence
    // started afresh would give a lower number or collide with an existing id.
    exec("INSERT INTO " + schema() + ".t (a, n) VALUES ('new', 1)");
    EXPECT_EQ(scalar("SELECT id || ':' || code FROM " + schema() + ".t WHERE a = 'new'"), nextId + ":140")
        << "serial and identity go on";
    EXPECT_FALSE(w->Modified());
    CloseEditor(w);
}

TEST_F(TableRebuildTest, AFailureAfterAnyStatementLeavesEverythingAsItWas)
{
    MakeTortureTable();
    FailEachStatement("t", 3, [this] { return Rows(); });
}

TEST_F(TableRebuildTest, RoutinesDeferredKeysAndSettingsComeBackWithTheTable)
{
    MakeRoutineTable();
    const QString before = Dump();
    const QString rows = RoutineRows();
    TRecordingRunner runner;
    TfrmTable *w = OpenMoved("d", 4); // note before body
    ASSERT_NE(w, nullptr);
    CompileWindow(w);
    ASSERT_EQ(runner.Ran.size(), 1);
    EXPECT_EQ(runner.Errors, 0) << runner.Statements.join("\n;\n").toStdString();
    const QString all = runner.Statements.join("\n");
    // over_view() does not name the table and reaches it only through dv, so finding its DROP
    // shows that dependants are followed through views.
    EXPECT_TRUE(all.contains("DROP FUNCTION \"" + schema() + "\".\"over_view\"()")) << all.toStdString();
    // PostgreSQL refuses to alter a table that has pending trigger events, and rows written under
    // deferred foreign keys queue such events until the end of the transaction.
    EXPECT_TRUE(all.contains("SET CONSTRAINTS")) << "the deferred checks are settled before the table is altered";
    EXPECT_EQ(scalar("SELECT string_agg(attname, ',' ORDER BY attnum) FROM pg_attribute WHERE attrelid = '" + schema()
                     + ".d'::regclass AND attnum > 0 AND NOT attisdropped"),
              "id,pid,note,body,x");
    const QString after = Dump();
    EXPECT_NE(after, before) << "the column order changed";
    EXPECT_EQ(Sorted(after), Sorted(before));
    EXPECT_EQ(RoutineRows(), rows);
    EXPECT_EQ(Backups("d"), "0");
    EXPECT_EQ(scalar("SELECT t.spcname FROM pg_class c JOIN pg_tablespace t ON t.oid = c.reltablespace WHERE c.oid = '" + Other
                     + ".dm'::regclass"),
              qEnvironmentVariable("VANTOR_TBS"));
    EXPECT_FALSE(w->Modified());
    CloseEditor(w);
}

TEST_F(TableRebuildTest, AFailureAfterAnyStatementLeavesRoutinesAndSettingsAsTheyWere)
{
    MakeRoutineTable();
    FailEachStatement("d", 4, [this] { return RoutineRows(); });
}

TEST_F(TableRebuildTest, RefusalsNameWhatStandsInTheWayAndRunNothing)
{
    const QString s = schema();
    // Every setup creates a table r with columns a and b, so that b in row 2 can be moved up. The
    // second string is what the refusal must mention: the name of the obstacle, or words
    // describing it.
    struct Case {
        QString setup, expected;
    } cases[] = {
        {"CREATE TABLE " + s + ".r (a int, b int); CREATE TABLE " + s + ".r_kid () INHERITS (" + s + ".r)", "r_kid"},
        {"CREATE TABLE " + s + ".r (a int, b int) PARTITION BY LIST (a); CREATE TABLE " + s + ".r_p1 PARTITION OF " + s
             + ".r FOR VALUES IN (1)",
         "r_p1"},
        {"CREATE TABLE " + s + ".r (a int, b int); CREATE PUBLICATION " + s + "_pub FOR TABLE " + s + ".r", s + "_pub"},
        // A routine made again is used where it cannot be made again; the row type is a column elsewhere.
        {"CREATE TABLE " + s + ".r (a int, b int); CREATE FUNCTION " + s + ".rf() RETURNS bigint LANGUAGE sql RETURN "
             "(SELECT count(*) FROM " + s + ".r); CREATE TABLE " + s + ".u (z bigint DEFAULT " + s + ".rf())",
         "default value for column z"},
        {"CREATE TABLE " + s + ".r (a int, b int); CREATE TABLE " + s + ".u (z " + s + ".r)", "column z"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        exec(c.setup);
        TRecordingRunner runner;
        TBoxes boxes;
        TfrmTable *w = OpenMoved("r", 2);
        ASSERT_NE(w, nullptr);
        CompileWindow(w);
        // One box and no more: the refusal comes before the preview, as the empty Previewed below
        // confirms.
        ASSERT_EQ(boxes.Texts.size(), 1);
        EXPECT_TRUE(boxes.Texts[0].contains(c.expected)) << boxes.Texts[0].toStdString();
        EXPECT_TRUE(runner.Previewed.isEmpty());
        EXPECT_TRUE(runner.Ran.isEmpty());
        EXPECT_TRUE(w->Modified());
        CloseEditor(w);
        // A publication belongs to the database, so dropping the test's schemas would not remove
        // it.
        exec("DROP PUBLICATION IF EXISTS " + s + "_pub");
        // Dropped by itself because the CASCADE on r would take only u's column z or its default,
        // and the table u left behind would collide with the next case that creates one.
        exec("DROP TABLE IF EXISTS " + s + ".u");
        exec("DROP TABLE " + s + ".r CASCADE");
    }
}

TEST_F(TableRebuildTest, TemporaryTableKeepsItsRowsThroughATemporaryBackup)
{
    // The editor's connection holds the temporary table.
    Conn->ExecuteSQL("CREATE TEMPORARY TABLE tmp_r (a int, b text, c int)");
    Conn->ExecuteSQL("INSERT INTO tmp_r SELECT g, 'v' || g, g * 2 FROM generate_series(1, 5) g");
    // The session's temporary schema exists once it has created a temporary table, so its name is
    // asked for after the CREATE.
    const QString tempSchema = [&] {
        db::Query *q = Conn->OpenSQL("SELECT nspname FROM pg_namespace WHERE oid = pg_my_temp_schema()", {});
        const QString n = q->field(0).asString();
        q->close();
        return n;
    }();
    TRecordingRunner runner;
    TfrmTable *w = OpenEditor<TfrmTable>(45, tempSchema, "tmp_r");
    ASSERT_NE(w, nullptr);
    w->grdColumn->SetCurrentCell(tgcName, 3);
    // Two rows up from row 3 puts c first, giving the order c, a, b.
    w->MoveColumn(-2);
    CompileWindow(w);
    EXPECT_EQ(runner.Errors, 0) << runner.Statements.join("\n;\n").toStdString();
    EXPECT_TRUE(runner.Statements.join("\n").contains("CREATE TEMPORARY TABLE"));
    // Each value is read by column name, so a copy that matched columns by position would show up:
    // the first row must be c 2, a 1, b v1.
    db::Query *q = Conn->OpenSQL("SELECT string_agg(c || '/' || a || '/' || b, ',' ORDER BY a) FROM tmp_r", {});
    EXPECT_EQ(q->field(0).asString(), "2/1/v1,4/2/v2,6/3/v3,8/4/v4,10/5/v5");
    q->close();
    q = Conn->OpenSQL("SELECT string_agg(attname, ',' ORDER BY attnum) FROM pg_attribute WHERE attrelid = 'tmp_r'::regclass "
                      "AND attnum > 0 AND NOT attisdropped",
                      {});
    EXPECT_EQ(q->field(0).asString(), "c,a,b");
    q->close();
    CloseEditor(w);
    // The table lives in the session's temporary schema, which the schema drops in TearDown do not
    // reach.
    Conn->ExecuteSQL("DROP TABLE tmp_r");
}

TEST_F(TableRebuildTest, RenamedAndMovedColumnsAndAnInsertedOneKeepTheirValues)
{
    const QString s = schema();
    exec("CREATE TABLE " + s + ".m (a int PRIMARY KEY, b text, c int)");
    exec("CREATE VIEW " + s + ".mv AS SELECT a, b FROM " + s + ".m");
    exec("INSERT INTO " + s + ".m VALUES (1, 'x', 10), (2, 'y', 20)");
    TRecordingRunner runner;
    TfrmTable *w = OpenMoved("m", 3); // c before b
    ASSERT_NE(w, nullptr);
    TkdStringGrid *g = w->grdColumn;
    // After the move the grid reads a, c, b, so row 3 is b. The rename has to be carried into the
    // copy, which reads the old name and writes the new one.
    g->StoreEditText(tgcName, 3, "b2"); // b renamed
    g->SetCurrentCell(tgcName, 2);
    // The new row takes the place of the current one and pushes c and b2 down to rows 3 and 4, so
    // the edits to row 2 below fill in the new column.
    w->btnColInsertClick(); // a new column between a and c
    g->StoreEditText(tgcName, 2, "new");
    g->StoreEditText(tgcType, 2, "integer");
    g->StoreEditText(tgcDefault, 2, "5");
    CompileWindow(w);
    EXPECT_EQ(runner.Errors, 0) << runner.Statements.join("\n;\n").toStdString();
    // The inserted column has no source in the old rows and takes its default, 5, in both of them.
    EXPECT_EQ(scalar("SELECT string_agg(concat_ws('/', a, new, c, b2), ',' ORDER BY a) FROM " + s + ".m"), "1/5/10/x,2/5/20/y");
    // The view keeps its own column name and reads the renamed column.
    EXPECT_EQ(scalar("SELECT string_agg(b, ',' ORDER BY a) FROM " + s + ".mv"), "x,y");
    EXPECT_TRUE(scalar("SELECT pg_get_viewdef('" + s + ".mv'::regclass)").contains("b2")) << "the view follows the rename";
    CloseEditor(w);
}

} // namespace

// The rebuild's check of the table read at load names the table, and its name of now when
// another session renamed it. Before, it said "テーブルが読み込み後に削除または再作成されました。"
// in every case, naming no table.
TEST_F(TableRebuildTest, ARefusalOfATableThatMovedNamesItAndWhatItIsNow)
{
    // Calls the check directly, with no window: one definition is loaded and then held against a
    // table that changes twice behind it.
    const QString s = schema();
    exec("CREATE TABLE " + s + ".r (a int, b int)");
    TTableDef loaded;
    ASSERT_TRUE(LoadTableDef(Conn, s, "r", loaded));
    // A rename keeps the table's OID, so the loaded definition still leads to the same table under
    // its new name.
    exec("ALTER TABLE " + s + ".r RENAME TO r2");
    TRebuildFacts facts;
    ReadRebuildFacts(Conn, loaded, facts);
    EXPECT_TRUE(facts.Refusals.contains("テーブル「" + s + ".r」の名前は読み込み後に「" + s + ".r2」に変更されました。"))
        << facts.Refusals.join('|').toStdString();
    // The name is back but belongs to a different table with a new OID, so a check by name alone
    // would miss the change.
    exec("DROP TABLE " + s + ".r2; CREATE TABLE " + s + ".r (a int, b int)");
    // Starts from empty facts, so that the refusal found next cannot be left over from the first
    // call.
    facts = TRebuildFacts();
    ReadRebuildFacts(Conn, loaded, facts);
    EXPECT_TRUE(facts.Refusals.contains("テーブル「" + s + ".r」は読み込み後に削除または再作成されました。"))
        << facts.Refusals.join('|').toStdString();
}
