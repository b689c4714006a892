// The storage frame in an editor window against the sandbox server: storage types, the
// autovacuum settings of a table and its TOAST table, parents, and the statements that
// change them.
#include "controls/kdgrid.h"
#include "controls/kdstdctl.h"
#include "core/kdsub_text.h"
#include "frames/storage_frame.h"
#include "frames_fixture.h"
#include "support/testdb.h"

#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTest>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

using Host = FrameHostForm<TfraStorage>;

// Returns the entries in list order, so a comparison catches a wrong order or a doubled entry as
// well as a missing one.
QStringList Items(QComboBox *c)
{
    QStringList out;
    for (int i = 0; i < c->count(); ++i)
        out << c->itemText(i);
    return out;
}

// Loads an existing table as the table editor does.
void LoadTable(Host &host, const QString &schema, const QString &name)
{
    TfraStorage *f = host.Frame;
    // Init names the table before ShowDefine reads its definition into the controls.
    f->Init(schema, name);
    f->ShowDefine();
    // Save makes the loaded state the one that later changes are compared with. Without it, an
    // untouched table could yield ALTER statements.
    f->Save();
    // Filling the controls can count as a change, so the flag is cleared to let a test see only
    // its own edits.
    host.SetModified(false);
}

// Runs generated lines the way the frame delivers them: a line that is exactly ";" ends a
// statement. For example "ALTER TABLE t SET (", "    X = 1", ")", ";" becomes one call with three
// lines of text. A semicolon inside a longer line does not split.
void RunAll(FakeConnForm &conn, const QStringList &lines)
{
    QString statement;
    for (const QString &line : lines) {
        if (line == u";") {
            conn.ExecuteSQL(statement);
            statement.clear();
        } else {
            statement += line + QStringLiteral("\n");
        }
    }
    // A last statement without its ";" line is still run, while leftover blank text is not sent.
    if (!statement.trimmed().isEmpty())
        conn.ExecuteSQL(statement);
}

// Resets the global options before each test, since one test turns ShowStorageSource off. Q and
// Alter build the quoted names that the expected statements are compared with.
class StorageFrameTest : public testdb::SchemaTest
{
protected:
    void SetUp() override
    {
        testdb::SchemaTest::SetUp();
        ResetFrameOptions();
    }
    QString Q(const QString &n) const { return QuoteIdentifier(n); }
    QString Alter(const QString &table) const { return QStringLiteral("ALTER TABLE ") + Q(schema()) + "." + Q(table); }
};

} // namespace

TEST_F(StorageFrameTest, StorageTypeListsAndPages)
{
    FakeConnForm conn;
    exec(QStringLiteral("CREATE TABLE %1.t (a int)").arg(schema()));
    {
        Host host(&conn, 45, true);
        // An empty table name together with the true flag of the host stands for a table that does
        // not exist yet, the only case here that offers all three storage types.
        host.Frame->Init(schema(), QString());
        EXPECT_EQ(Items(host.Frame->cmbStorageType), QStringList({"標準", "一時表", "継承"}));
        EXPECT_EQ(host.Frame->pagStorage->currentWidget(), host.Frame->tabDefault);
        // The host is never shown, so isVisible would be false for every control. isHidden reports
        // only what was hidden explicitly.
        EXPECT_FALSE(host.Frame->chkAutoVacuum->isHidden());
        host.Frame->cmbStorageType->setCurrentIndex(1);
        EXPECT_EQ(host.Frame->pagStorage->currentWidget(), host.Frame->tabTemporary);
        EXPECT_FALSE(host.Frame->grpOnCommit->isHidden());
        host.Frame->cmbStorageType->setCurrentIndex(2);
        EXPECT_EQ(host.Frame->pagStorage->currentWidget(), host.Frame->tabPartition);
    }
    {
        Host host(&conn, 45);
        host.Frame->grpOnCommit->hide(); // the table editor shows it only for a temporary table
        LoadTable(host, schema(), QStringLiteral("t"));
        // PostgreSQL cannot turn an ordinary table into a temporary one, so the list of an
        // existing table leaves that type out.
        EXPECT_EQ(Items(host.Frame->cmbStorageType), QStringList({"標準", "継承"}));
        EXPECT_EQ(host.Frame->cmbStorageType->currentText(), "標準");
    }
    {
        // An index holds only the tablespace; a second Init keeps its list.
        Host host(&conn, 46);
        host.Frame->Init(schema(), QStringLiteral("ix"));
        host.Frame->Init(schema(), QStringLiteral("ix2"));
        // If the second Init added to the list instead of keeping it, the entry would appear
        // twice.
        EXPECT_EQ(Items(host.Frame->cmbStorageType), QStringList({"標準"}));
        EXPECT_TRUE(host.Frame->chkAutoVacuum->isHidden());
        EXPECT_TRUE(host.Frame->grpAutoVacuum->isHidden());
    }
    {
        // A user's schema whose name holds "pg_temp" holds ordinary tables (it was taken for a
        // temporary schema: only 一時表 was offered).
        const QString mine = testdb::uniqueName(QStringLiteral("my_pg_temp"));
        testdb::ExtraSchemas extra({mine});
        // The table is made under the quoted form of the name, while LoadTable gets the plain one.
        exec(QStringLiteral("CREATE TABLE %1.t2 (a int)").arg(Q(mine)));
        Host host(&conn, 45);
        LoadTable(host, mine, QStringLiteral("t2"));
        EXPECT_EQ(Items(host.Frame->cmbStorageType), QStringList({"標準", "継承"}));
    }
    {
        // An existing temporary table: only 一時表, and no retention choice.
        conn.ExecuteSQL(QStringLiteral("CREATE TEMP TABLE tmp_t (a int) ON COMMIT PRESERVE ROWS"));
        // The server picks the name of a session's temporary schema, so it has to be asked for.
        db::Query *q = conn.OpenSQL(QStringLiteral("SELECT nspname FROM pg_namespace WHERE oid = pg_my_temp_schema()"), {});
        const QString tempSchema = q->field(0).asString();
        q->close();
        Host host(&conn, 45);
        LoadTable(host, tempSchema, QStringLiteral("tmp_t"));
        EXPECT_EQ(Items(host.Frame->cmbStorageType), QStringList({"一時表"}));
        EXPECT_EQ(host.Frame->pagStorage->currentWidget(), host.Frame->tabTemporary);
        EXPECT_TRUE(host.Frame->grpOnCommit->isHidden());
    }
}

TEST_F(StorageFrameTest, CreateClausesOfANewTable)
{
    FakeConnForm conn;
    // Each setup works the controls of a new table, and expected is the full list of clauses that
    // GetSourceCreate must give for them.
    struct Case {
        const char *name;
        std::function<void(TfraStorage *)> setup;
        QStringList expected;
    };
    const QList<Case> cases = {
        {"temporary, kept for the session",
         [](TfraStorage *f) {
             // The tablespace is set on purpose: the expected result has only the ON COMMIT
             // clause, so the temporary page must ignore it.
             f->cmbTBS->setEditText(QStringLiteral("pg_default"));
             f->cmbStorageType->setCurrentIndex(1);
             f->rdoSession->setChecked(true);
         },
         {"ON COMMIT PRESERVE ROWS"}},
        {"temporary, emptied at commit",
         [](TfraStorage *f) {
             f->cmbStorageType->setCurrentIndex(1);
             f->rdoTransaction->setChecked(true);
         },
         {"ON COMMIT DELETE ROWS"}},
        {"custom autovacuum with one threshold",
         [](TfraStorage *f) {
             f->chkAutoVacuum->setChecked(true);
             // setChecked does not emit clicked, so the handler is called by hand, as a user's
             // click would do.
             f->chkAutoVacuumClick();
             f->chkEnabled->setChecked(true);
             // The first index of Field picks the target, 0 for the table and 1 for its TOAST
             // table. The second is the row of the option: 1 vacuum threshold, 2 analyze
             // threshold, 3 vacuum scale factor, 4 analyze scale factor, 5 cost delay.
             f->Field(0, 1)->setText(QStringLiteral("100"));
         },
         {"WITH (", "    AUTOVACUUM_ENABLED = TRUE,", "    AUTOVACUUM_VACUUM_THRESHOLD = 100", ")"}},
        {"TOAST settings and a tablespace",
         [](TfraStorage *f) {
             f->chkAutoVacuum->setChecked(true);
             f->chkAutoVacuumClick();
             f->chkToastEnabled->setChecked(true);
             f->Field(1, 3)->setText(QStringLiteral("0.2"));
             // The 50 must be missing from the expected clause although the field holds it.
             f->Field(1, 2)->setText(QStringLiteral("50")); // no ANALYZE settings for TOAST
             f->cmbTBS->setEditText(QStringLiteral("pg_default"));
         },
         {"WITH (", "    TOAST.AUTOVACUUM_ENABLED = TRUE,", "    TOAST.AUTOVACUUM_VACUUM_SCALE_FACTOR = 0.2", ")",
          "TABLESPACE " + QuoteIdentifier(QStringLiteral("pg_default"))}},
        {"a tablespace whose name ends with a blank is that tablespace",
         [](TfraStorage *f) { f->cmbTBS->setEditText(QStringLiteral("ts ")); },
         {"TABLESPACE \"ts \""}},
        {"a clear enabled box writes nothing",
         [](TfraStorage *f) {
             // Custom settings are on but nothing is filled in, so the whole WITH clause has to
             // go. An empty pair of parentheses would be a syntax error.
             f->chkAutoVacuum->setChecked(true);
             f->chkAutoVacuumClick();
         },
         {}},
        {"typed parents",
         [](TfraStorage *f) {
             // The grid is addressed by column, then row, and row 0 is the heading. The typed text
             // is taken apart into schema and name and quoted anew, so the doubled quotes of Memo
             // "Draft" must come out doubled once and not twice.
             f->grdPartition->SetCells(0, 1, QStringLiteral("\"Archive\".\"Memo \"\"Draft\"\"\""));
             // Adds row 2 for the second parent. Both parents then share one INHERITS clause in
             // the order of the rows.
             f->btnPartInsClick();
             f->grdPartition->SetCells(0, 2, QStringLiteral("inventory.inspections"));
         },
         {"INHERITS (" + QuoteIdentifier("Archive") + "." + QuoteIdentifier("Memo \"Draft\"") + ", " +
          QuoteIdentifier("inventory") + "." + QuoteIdentifier("inspections") + ")"}},
    };
    for (const Case &c : cases) {
        // A new host per case keeps the settings of one case out of the next.
        Host host(&conn, 45, true);
        host.Frame->Init(schema(), QString());
        // The untouched form is saved first, so the setup counts as the user's change.
        host.Frame->Save();
        c.setup(host.Frame);
        QStringList s;
        host.Frame->GetSourceCreate(s);
        EXPECT_EQ(s, c.expected) << c.name;
    }
    // A parent name that is not a name is refused before anything is built.
    Host host(&conn, 45, true);
    host.Frame->Init(schema(), QString());
    host.Frame->Save();
    host.Frame->grdPartition->SetCells(0, 1, QStringLiteral("a; DROP TABLE b"));
    QStringList s;
    // The exception is caught by hand because its message is checked as well as its type.
    try {
        host.Frame->GetSourceCreate(s);
        ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "親テーブル名が正しくありません。");
    }
    // The check must come before the first line is added, so the caller is not left with half a
    // statement.
    EXPECT_TRUE(s.isEmpty());
}

TEST_F(StorageFrameTest, SampleSettingsAndParents)
{
    // These tables come from the sample database and not from the schema of the test.
    FakeConnForm conn(testdb::params().sampleDatabase);
    {
        Host host(&conn, 45);
        LoadTable(host, QStringLiteral("inventory"), QStringLiteral("stock"));
        // The table carries stored options, so the box for custom settings is ticked on loading
        // and the fields can be edited.
        EXPECT_TRUE(host.Frame->chkAutoVacuum->isChecked());
        EXPECT_EQ(host.Frame->Field(0, 3)->text(), "0.05");
        EXPECT_EQ(host.Frame->Field(0, 4)->text(), "0.02");
        EXPECT_FALSE(host.Frame->chkEnabled->isChecked());
        EXPECT_TRUE(host.Frame->Field(0, 1)->isEnabled());
    }
    {
        Host host(&conn, 45);
        LoadTable(host, QStringLiteral("inventory"), QStringLiteral("冷蔵点検"));
        EXPECT_EQ(host.Frame->grdPartition->Cells(0, 1), QuoteIdentifier("inventory") + "." + QuoteIdentifier("inspections"));
        EXPECT_EQ(host.Frame->grdPartition->Objects(0, 1).toInt(), 1);
        // The three rows are the heading, the single parent and an empty row for the next one. A
        // table with n parents therefore has n + 2 rows.
        EXPECT_EQ(host.Frame->grdPartition->RowCount(), 3);
        EXPECT_EQ(host.Frame->grdPartition->Cells(0, 2), "");
        // The standard page of an existing child names its parents in CREATE.
        QStringList s;
        host.Frame->GetSourceCreate(s);
        // The storage type was not switched here, so the parents must reach CREATE from the
        // standard page too.
        EXPECT_TRUE(s.contains("INHERITS (" + QuoteIdentifier("inventory") + "." + QuoteIdentifier("inspections") + ")"))
            << s.join("\n").toStdString();
    }
    {
        // A partitioned table has no autovacuum settings; its partitions no classic parents.
        Host host(&conn, 45);
        LoadTable(host, QStringLiteral("inventory"), QStringLiteral("stock_movements"));
        EXPECT_TRUE(host.Frame->IsPartitioned());
        EXPECT_TRUE(host.Frame->chkAutoVacuum->isHidden());
        EXPECT_TRUE(host.Frame->grpAutoVacuum->isHidden());
        QStringList s;
        // PostgreSQL refuses storage parameters on a partitioned table, so no ALTER may be built
        // for them.
        host.Frame->GetSourceAlterV(s);
        EXPECT_TRUE(s.isEmpty());
        Host part(&conn, 45);
        LoadTable(part, QStringLiteral("inventory"), QStringLiteral("stock_movements_2025q1"));
        // The server records a partition in pg_inherits just like a child of a classic parent, so
        // the frame has to tell them apart. Only the heading and the empty row are left.
        EXPECT_EQ(part.Frame->grdPartition->RowCount(), 2);
        EXPECT_EQ(part.Frame->grdPartition->Cells(0, 1), "");
    }
}

TEST_F(StorageFrameTest, AlterStatementsOfAutovacuumSettings)
{
    const QString t = QStringLiteral("t");
    // The blocks below share this table and run in order: the second one loads what the first has
    // altered, and the third finds no options left.
    exec(QStringLiteral("CREATE TABLE %1.t (a int, b text) WITH (autovacuum_enabled = true, "
                        "autovacuum_vacuum_threshold = 100, autovacuum_vacuum_cost_delay = 2.5, "
                        "autovacuum_vacuum_scale_factor = 1)").arg(schema()));
    FakeConnForm conn;
    const QString s = Alter(t);
    {
        // Clearing the threshold: a SET of the rest, then a RESET of the threshold alone.
        Host host(&conn, 45);
        LoadTable(host, schema(), t);
        // The fields show the numbers as they were written, without added digits or a lost
        // fraction.
        EXPECT_EQ(host.Frame->Field(0, 5)->text(), "2.5");
        EXPECT_EQ(host.Frame->Field(0, 3)->text(), "1");
        host.Frame->Field(0, 1)->clear();
        EXPECT_TRUE(host.Modified());
        QStringList out;
        host.Frame->GetSourceAlterV(out);
        // SET leaves options it does not name as they are, so dropping the threshold from the list
        // would keep the old 100 on the server. Only RESET removes it.
        EXPECT_EQ(out, QStringList({s + " SET (", "    AUTOVACUUM_ENABLED = TRUE,",
                                    "    AUTOVACUUM_VACUUM_SCALE_FACTOR = 1,", "    AUTOVACUUM_VACUUM_COST_DELAY = 2.5", ")",
                                    ";", s + " RESET (", "    AUTOVACUUM_VACUUM_THRESHOLD", ")", ";"}));
        RunAll(conn, out);
        // Running the statements and reading the catalog proves that the server accepts the text
        // and that the other three options survive.
        EXPECT_EQ(scalar(QStringLiteral("SELECT array_to_string(reloptions, ',') FROM pg_class WHERE oid = '%1.t'::regclass").arg(schema())),
                  "autovacuum_enabled=true,autovacuum_vacuum_scale_factor=1,autovacuum_vacuum_cost_delay=2.5");
    }
    {
        // Custom settings off on the table target: RESET of the flag and all nine options.
        Host host(&conn, 45);
        LoadTable(host, schema(), t);
        host.Frame->chkAutoVacuum->setChecked(false);
        host.Frame->chkAutoVacuumClick();
        EXPECT_FALSE(host.Frame->Field(0, 1)->isEnabled());
        QStringList out;
        host.Frame->GetSourceAlterV(out);
        QStringList expected{s + " RESET (", "    AUTOVACUUM_ENABLED,"};
        // Rows 1 to 9 of VacuumOptions are the numeric options. The flag is written before them,
        // and the last row takes no comma.
        for (int row = 1; row < 10; ++row)
            expected << QStringLiteral("    ") + VacuumOptions[row].Word + (row < 9 ? "," : "");
        expected << ")" << ";";
        EXPECT_EQ(out, expected);
        RunAll(conn, out);
        // With no options left reloptions is null and array_length gives null, which coalesce
        // turns into 0.
        EXPECT_EQ(scalar(QStringLiteral("SELECT coalesce(array_length(reloptions, 1), 0) FROM pg_class WHERE oid = '%1.t'::regclass").arg(schema())), "0");
    }
    {
        // Nothing changed: nothing to do.
        Host host(&conn, 45);
        LoadTable(host, schema(), t);
        QStringList out;
        host.Frame->GetSourceAlterV(out);
        EXPECT_TRUE(out.isEmpty()) << out.join("\n").toStdString();
    }
}

TEST_F(StorageFrameTest, ParentsReplacedAndRemovedInOrder)
{
    const QString sc = schema();
    // Table q has a column a because a parent can be attached only if the child already has its
    // columns. The child keeps a after it leaves p1, so q fits.
    exec(QStringLiteral("CREATE TABLE %1.p1 (a int); CREATE TABLE %1.p2 (b int); CREATE TABLE %1.q (a int);"
                        "CREATE TABLE %1.child (d int) INHERITS (%1.p1, %1.p2);").arg(sc));
    // A table of the same name in another schema with other parents.
    exec(QStringLiteral("CREATE SCHEMA %1_x; CREATE TABLE %1_x.p9 (z int); CREATE TABLE %1_x.child (d int) INHERITS (%1_x.p9);").arg(sc));
    FakeConnForm conn;
    Host host(&conn, 45);
    LoadTable(host, sc, QStringLiteral("child"));
    TfraStorage *f = host.Frame;
    // Heading, p1, p2 and the empty row. The assertion stops the test before rows that may not
    // exist are read.
    ASSERT_EQ(f->grdPartition->RowCount(), 4);
    EXPECT_EQ(f->grdPartition->Cells(0, 1), Q(sc) + "." + Q("p1"));
    EXPECT_EQ(f->grdPartition->Cells(0, 2), Q(sc) + "." + Q("p2"));
    f->cmbStorageType->setCurrentText(QStringLiteral("継承"));
    EXPECT_EQ(f->pagStorage->currentWidget(), f->tabPartition);
    // Overwriting the name in row 1 replaces p1 by q, and deleting row 2 removes p2. This gives
    // one case of each kind of change.
    f->grdPartition->SetCells(0, 1, sc + ".q");
    f->grdPartition->SetCurrentCell(0, 2);
    f->btnPartDelClick();
    QStringList out;
    f->GetSourceAlterP(out);
    const QString s = Alter(QStringLiteral("child"));
    // A replaced parent gives NO INHERIT for the old name and then INHERIT for the new one. The
    // removed parent follows, and each statement is closed by its own ";" line.
    EXPECT_EQ(out, QStringList({s + " NO INHERIT " + Q(sc) + "." + Q("p1"), ";", s + " INHERIT " + Q(sc) + "." + Q("q"), ";",
                                s + " NO INHERIT " + Q(sc) + "." + Q("p2"), ";"}));
    RunAll(conn, out);
    EXPECT_EQ(scalar(QStringLiteral("SELECT string_agg(c.relnamespace::regnamespace::text || '.' || c.relname, ',') FROM pg_inherits JOIN pg_class c ON c.oid = inhparent WHERE inhrelid = '%1.child'::regclass").arg(sc)),
              sc + ".q");
    // The child of the same name in the other schema must still have its own parent after the
    // statements ran.
    EXPECT_EQ(scalar(QStringLiteral("SELECT string_agg(c.relnamespace::regnamespace::text || '.' || c.relname, ',') FROM pg_inherits JOIN pg_class c ON c.oid = inhparent WHERE inhrelid = '%1_x.child'::regclass").arg(sc)),
              sc + "_x.p9");
    // Deleting the single data row deletes nothing but marks the window modified.
    Host again(&conn, 45);
    LoadTable(again, sc, QStringLiteral("child"));
    ASSERT_EQ(again.Frame->grdPartition->RowCount(), 3);
    // The child now has one parent, so the grid loads with 3 rows. Cutting it to 2 leaves the
    // heading and one data row, the smallest grid the delete button has to handle.
    again.Frame->grdPartition->SetRowCount(2);
    again.Frame->grdPartition->SetCurrentCell(0, 1);
    again.Frame->btnPartDelClick();
    EXPECT_EQ(again.Frame->grdPartition->RowCount(), 2);
    EXPECT_TRUE(again.Modified());
    // The second schema was made by hand above, and CASCADE takes its tables along.
    exec(QStringLiteral("DROP SCHEMA %1_x CASCADE").arg(sc));
}

TEST_F(StorageFrameTest, ShowStorageSourceOffKeepsOnlyTheAutovacuumAlter)
{
    exec(QStringLiteral("CREATE TABLE %1.p (a int); CREATE TABLE %1.t (b int) INHERITS (%1.p)").arg(schema()));
    FakeConnForm conn;
    Host host(&conn, 45);
    LoadTable(host, schema(), QStringLiteral("t"));
    // The option is turned off only after loading, so the parent and the settings are read as
    // usual and only the generated source differs.
    TkdOption::Global().ShowStorageSource = false;
    host.Frame->chkAutoVacuum->setChecked(true);
    host.Frame->chkAutoVacuumClick();
    host.Frame->Field(0, 1)->setText(QStringLiteral("5"));
    // The tablespace would normally add a clause to CREATE, and the row added below an INHERIT to
    // the ALTER. Both are set so that the empty results mean something.
    host.Frame->cmbTBS->setEditText(QStringLiteral("pg_default"));
    QStringList create, alterP, alterV;
    host.Frame->GetSourceCreate(create);
    host.Frame->cmbStorageType->setCurrentText(QStringLiteral("継承"));
    host.Frame->btnPartInsClick();
    host.Frame->grdPartition->SetCells(0, 2, schema() + ".p");
    host.Frame->GetSourceAlterP(alterP);
    host.Frame->GetSourceAlterV(alterV);
    EXPECT_TRUE(create.isEmpty());
    EXPECT_TRUE(alterP.isEmpty());
    // The four lines are the opening SET, the threshold of 5, the closing parenthesis and the ";"
    // line.
    EXPECT_EQ(alterV.size(), 4);
}

TEST_F(StorageFrameTest, ControlRulesAndModified)
{
    FakeConnForm conn;
    exec(QStringLiteral("CREATE TABLE %1.t (a int, b text)").arg(schema()));
    Host host(&conn, 45);
    LoadTable(host, schema(), QStringLiteral("t"));
    TfraStorage *f = host.Frame;
    // Custom settings off: the target's controls are disabled.
    EXPECT_FALSE(f->chkAutoVacuum->isChecked());
    EXPECT_FALSE(f->rdoVacuumTarget->isEnabled());
    EXPECT_FALSE(f->chkEnabled->isEnabled());
    EXPECT_FALSE(f->Field(0, 1)->isEnabled());
    f->chkAutoVacuum->setChecked(true);
    f->chkAutoVacuumClick();
    EXPECT_TRUE(f->rdoVacuumTarget->isEnabled());
    EXPECT_TRUE(f->Field(0, 2)->isEnabled());
    // The TOAST target has no ANALYZE settings.
    f->rdoTargetToast->setChecked(true);
    // Checking the radio button in code does not emit clicked, so the handler is called to switch
    // the target.
    f->rdoVacuumTargetClick();
    // The table and the TOAST table have separate edit fields. Choosing a target hides one set and
    // shows the other, so values typed for either are kept apart.
    EXPECT_TRUE(f->Field(0, 1)->isHidden());
    EXPECT_FALSE(f->Field(1, 1)->isHidden());
    EXPECT_FALSE(f->Field(1, 2)->isEnabled());
    EXPECT_FALSE(f->Field(1, 4)->isEnabled());
    EXPECT_FALSE(f->lblAnalyzeThreshold->isEnabled());
    // Going back to the table must also enable the ANALYZE controls that the TOAST target turned
    // off.
    f->rdoTargetTable->setChecked(true);
    f->rdoVacuumTargetClick();
    EXPECT_TRUE(f->Field(0, 2)->isEnabled());
    EXPECT_TRUE(f->lblAnalyzeFactor->isEnabled());

    // Every kind of change marks the host modified.
    const QList<std::pair<const char *, std::function<void()>>> changes = {
        {"threshold", [f] { f->Field(0, 1)->setText("7"); }},
        {"toast field", [f] { f->Field(1, 5)->setText("3"); }},
        {"enabled", [f] { f->chkEnabled->setChecked(!f->chkEnabled->isChecked()); }},
        {"toast enabled", [f] { f->chkToastEnabled->setChecked(!f->chkToastEnabled->isChecked()); }},
        {"tablespace", [f] { f->cmbTBS->setEditText("pg_default"); }},
        {"retention", [f] { f->rdoSession->setChecked(true); }},
        {"storage type", [f] { f->cmbStorageType->setCurrentText("継承"); }},
        {"add parent row", [f] { f->btnPartInsClick(); }},
        {"custom settings", [f] { f->chkAutoVacuumClick(); }},
    };
    for (const auto &[name, change] : changes) {
        // The flag is cleared before each change, so a mark left by an earlier one cannot hide a
        // control that fails to report.
        host.SetModified(false);
        change();
        EXPECT_TRUE(host.Modified()) << name;
    }
    // Tablespace and retention changes ask for a re-creation.
    Host other(&conn, 45);
    LoadTable(other, schema(), QStringLiteral("t"));
    EXPECT_FALSE(other.Frame->IsCreate());
    other.Frame->cmbTBS->setEditText("pg_default");
    EXPECT_TRUE(other.Frame->IsCreate());
    // Numeric fields keep digits and one point only.
    other.Frame->Field(0, 5)->setText(QStringLiteral("2.5.1x-"));
    // The input has two points, a letter and a minus sign. Only one point may stay and the letter
    // must go.
    EXPECT_EQ(other.Frame->Field(0, 5)->text().count(u'.'), 1);
    EXPECT_FALSE(other.Frame->Field(0, 5)->text().contains(u'x'));
}

TEST_F(StorageFrameTest, TablespaceOfATableCreatedInIt)
{
    const QString tbs = testdb::params().tablespace;
    // A sandbox without a tablespace fails the test instead of skipping it, so the missing setup
    // is noticed.
    if (tbs.isEmpty())
        GTEST_FAIL() << "the sandbox has no tablespace (VANTOR_TBS not set by scripts/pg-sandbox.sh)";
    exec(QStringLiteral("CREATE TABLE %1.t (a int) TABLESPACE %2").arg(schema(), tbs));
    FakeConnForm conn;
    Host host(&conn, 45);
    // The table editor writes the table's tablespace into the box before loading.
    host.Frame->cmbTBS->setEditText(scalar(QStringLiteral(
        "SELECT spcname FROM pg_class c JOIN pg_tablespace s ON s.oid = c.reltablespace WHERE c.oid = '%1.t'::regclass").arg(schema())));
    LoadTable(host, schema(), QStringLiteral("t"));
    // Opening the list fills it from the server. That must neither lose the current text nor count
    // as a change of tablespace.
    host.Frame->cmbTBSDropDown();
    EXPECT_TRUE(Items(host.Frame->cmbTBS).contains(tbs));
    EXPECT_EQ(host.Frame->cmbTBS->currentText(), tbs);
    EXPECT_FALSE(host.Frame->IsCreate());
    QStringList s;
    host.Frame->GetSourceCreate(s);
    EXPECT_TRUE(s.contains("TABLESPACE " + QuoteIdentifier(tbs))) << s.join("\n").toStdString();
}
