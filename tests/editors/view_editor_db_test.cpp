// The view editor against the sandbox server: the editor table's contract for code 47, a
// table of hand-written views that survive a compile of the window (never dropped: same
// oid, grants and triggers kept) and a script round trip, copies under another name, a
// compile the server refuses, comment edits, the new-view template and its renaming, the
// data and plan pages with the row limit, file save and Delete.
#include "controls/kdcomctrls.h"
#include "controls/kdgrid.h"
#include "controls/kdmemo.h"
#include "controls/kdstdctl.h"
#include "core/kddialogsupport.h"
#include "core/script_file.h"
#include "editors/view_editor.h"
#include "frames/data_frame.h"
#include "frames/filter_panel.h"
#include "frames/plan_frame.h"
#include "platform/db/dbquery.h"
#include "support/editor_contract.h"
#include "support/roundtrip.h"
#include "support/testdb.h"
#include "editors/editor_fixture.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QSplitter>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidget>

namespace {

// Runs the view editor against a live server: each test builds its own objects on top of the table
// made in SetUp, opens them as object code 47 and checks the window's state and text against what
// the server's catalog reports. Open and Compile flush pending events, so a test looks at the
// window only after queued work has run. ViewDef and Oid read the server side. Global options set
// by one test carry over to the next unless SetUp sets them again or the test puts them back.
class ViewEditorTest : public EditorDbTest
{
protected:
    void SetUp() override
    {
        EditorDbTest::SetUp();
        // S is the schema with its quotes forced on, for SQL the tests send themselves. Text
        // written by the editor is compared with the bare schema() where it quotes only when
        // needed.
        S = QuoteIdentifier(schema(), true);
        TkdOption::Global().ShowColumnSource = true;
        // The column list test switches this off and leaves it off, so it has to be set again
        // before each test.
        TScriptOption::Global().ViewCol = true;
        // The columns cover a plain type, a length pair, a modifier in the middle of a type name,
        // an interval range and a name with a space and a quote. ColumnTypesAndLengths relies on
        // their order.
        exec("CREATE TABLE " + S + ".t (a int PRIMARY KEY, b text, c numeric(10,2), d timestamp(3) with time zone, "
             "e interval day to second, \"Odd \"\"Col\"\"\" int)");
        // 500 rows are far more than the limits of 3, 5, 7 and 20 used below, so a record count
        // equal to the limit shows that the limit was applied.
        exec("INSERT INTO " + S + ".t SELECT g, 'row ' || g, g / 3.0, now(), '1 day', g FROM generate_series(1, 500) g");
    }
    // An empty name opens the new-view template, and rows becomes the row limit of the data page.
    // The result is null when the opened widget is not a TfrmView, which is why callers assert on
    // it before use.
    TfrmView *Open(const QString &name, TOpenMode mode = omDefine, int rows = 0)
    {
        QWidget *w = Conn->OpenObject(47, schema(), name, mode, false, rows);
        FlushEvents();
        return qobject_cast<TfrmView *>(w);
    }
    // The name is quoted twice: first as an identifier, then the whole path as a literal for the
    // regclass cast. A view called select becomes '"schema"."select"', which the cast resolves
    // without folding case or reading a keyword.
    QString ViewDef(const QString &name)
    {
        return scalar("SELECT pg_get_viewdef(" + QuoteLiteral(S + "." + QuoteIdentifier(name, true)) + "::regclass)");
    }
    // CREATE OR REPLACE keeps a view's oid, while DROP and CREATE give a new one, so an equal oid
    // before and after a compile proves that the view was replaced in place.
    QString Oid(const QString &name)
    {
        return scalar("SELECT " + QuoteLiteral(S + "." + QuoteIdentifier(name, true)) + "::regclass::oid");
    }
    void Compile(TObjectEditor *e)
    {
        GuardedCall([e] { e->Compile(); });
        FlushEvents();
    }
    QString S;
};

TEST_F(ViewEditorTest, EditorTableContract)
{
    exec("CREATE VIEW " + S + ".contract_v AS SELECT a FROM " + S + ".t");
    TEditorContract c;
    c.Owner = Conn;
    c.Code = 47;
    c.Schema = schema();
    c.Name = "contract_v";
    // Each pair gives an open mode and the index of the page it must show. Inserting or moving a
    // tab shifts these indexes.
    c.PagesOfModes = {{omDefine, 0}, {omSource, 1}, {omData, 2}, {omCross, 5}, {omGrant, 4}};
    CheckEditorContract(c);
}

// One row of the fixture table. extra holds statements to run after the ddl, and its empty default
// means there are none.
struct ViewFixture {
    const char *what;
    const char *name;
    const char *ddl; // %S schema, %N quoted name
    const char *extra = "";
};

TEST_F(ViewEditorTest, FixturesSurviveCompileAndScript)
{
    // Names 0 to 9 have 27 letters, so the list line reaches 5 + 3 * 28 = 89 characters after the
    // third name and breaks there. Fourteen names are enough for several wrapped lines.
    exec("CREATE TABLE " + S + ".wide (" + [] {
        QStringList cols;
        for (int i = 0; i < 14; ++i)
            cols << QStringLiteral("a_rather_long_column_name_%1 int").arg(i);
        return cols.join(", ");
    }() + ")");
    // Each entry carries something a rewrite of the view could lose: a long column list, comments
    // with quotes and line breaks, check options, security options, or names that are wrong unless
    // quoted.
    const QList<ViewFixture> fixtures = {
        {"column list wrapped at 70", "wide_v", "CREATE VIEW %N AS SELECT * FROM %S.wide"},
        {"comments on the view and its columns", "commented",
         "CREATE VIEW %N AS SELECT a, b AS \"Bee\" FROM %S.t",
         "COMMENT ON VIEW %N IS 'it''s 日本語'; COMMENT ON COLUMN %N.\"Bee\" IS 'two\nlines'"},
        {"local check option", "checked_local", "CREATE VIEW %N AS SELECT a, b FROM %S.t WHERE a > 0 WITH LOCAL CHECK OPTION"},
        {"cascaded check option", "checked", "CREATE VIEW %N AS SELECT a, b FROM %S.t WHERE a > 0 WITH CHECK OPTION"},
        {"security barrier", "barrier", "CREATE VIEW %N WITH (security_barrier) AS SELECT a FROM %S.t WHERE a < 10"},
        {"security invoker", "invoker", "CREATE VIEW %N WITH (security_invoker = true) AS SELECT a, c, d, e FROM %S.t"},
        {"awkward name", "ビュー \"q\".名", "CREATE VIEW %N AS SELECT \"Odd \"\"Col\"\"\" FROM %S.t"},
        {"keyword name", "select", "CREATE VIEW %N AS SELECT 1 AS \"from\""},
    };
    // One runner serves all fixtures, so Ran grows through the loop. That is why each round
    // compares with the size taken just before its own compile instead of with 1.
    TRecordingRunner runner;
    for (const ViewFixture &f : fixtures) {
        SCOPED_TRACE(f.what);
        const QString name = QString::fromUtf8(f.name);
        // %S is replaced before %N, so the inserted view name is never searched for the schema
        // mark.
        auto fill = [&](const char *text) {
            return QString::fromUtf8(text).replace("%S", S).replace("%N", S + "." + QuoteIdentifier(name, true));
        };
        exec(fill(f.ddl));
        if (*f.extra)
            exec(fill(f.extra));
        // what the compile must keep on the server
        exec("GRANT SELECT ON " + S + "." + QuoteIdentifier(name, true) + " TO PUBLIC");
        // pg_get_viewdef returns only the query. Options, comments and grants show up in the
        // schema dump alone, so both are recorded before the editor touches the view.
        const QString def = ViewDef(name);
        const QString oid = Oid(name);
        const QString dump = roundtrip::SchemaDump({"-t", roundtrip::ExactPattern(schema(), name)});

        TfrmView *w = Open(name, omSource);
        ASSERT_NE(w, nullptr);
        const QStringList source = w->txtSource->text().split('\n');
        EXPECT_TRUE(source.value(0).startsWith("CREATE OR REPLACE VIEW " + schema() + ".")) << source.value(0);
        // A list line may pass 70 by the one name that ends it. With names of at most 28 letters
        // plus a comma that stays below 100, so 110 leaves room while still catching a list that
        // is not wrapped.
        for (const QString &l : source)
            EXPECT_LE(l.size(), 70 + 40) << l.toStdString();
        // a trivial change on the source page, then compile: replaced in place
        w->txtSource->append("\n");
        EXPECT_TRUE(w->Modified());
        const int ran = runner.Ran.size();
        Compile(w);
        ASSERT_EQ(runner.Ran.size(), ran + 1);
        EXPECT_EQ(runner.Errors, 0);
        EXPECT_EQ(ViewDef(name), def);
        EXPECT_EQ(Oid(name), oid) << "never dropped";
        EXPECT_EQ(roundtrip::SchemaDump({"-t", roundtrip::ExactPattern(schema(), name)}), dump);
        EXPECT_FALSE(w->Modified());
        CloseEditor(w);

        // script, drop, run: the same view (the grant is not part of the view's script)
        TScriptSink sink;
        ASSERT_TRUE(Conn->OutputScript(47, schema(), name, sink));
        // With the view gone, the script must bring back every property itself. Run over the
        // existing view, it could match the dump thanks to what was still there.
        exec("DROP VIEW " + S + "." + QuoteIdentifier(name, true));
        roundtrip::RunLines(Conn, sink.Lines());
        // The drop removed the grant too, and the recorded dump contains it, so it is given again
        // before the two dumps are compared.
        exec("GRANT SELECT ON " + S + "." + QuoteIdentifier(name, true) + " TO PUBLIC");
        EXPECT_EQ(ViewDef(name), def) << sink.Lines().join('\n');
        EXPECT_EQ(roundtrip::SchemaDump({"-t", roundtrip::ExactPattern(schema(), name)}), dump);
    }
}

TEST_F(ViewEditorTest, ColumnListLinesOfAWideView)
{
    QStringList cols;
    for (int i = 0; i < 14; ++i)
        cols << QStringLiteral("a_rather_long_column_name_%1 int").arg(i);
    exec("CREATE TABLE " + S + ".wide (" + cols.join(", ") + ")");
    exec("CREATE VIEW " + S + ".wide_v AS SELECT * FROM " + S + ".wide");
    TScriptSink sink;
    ASSERT_TRUE(Conn->OutputScript(47, schema(), "wide_v", sink));
    const QStringList l = sink.Lines();
    ASSERT_GE(l.size(), 5);
    EXPECT_TRUE(l[1].startsWith("    (a_rather_long_column_name_0,"));
    int i = 1;
    for (; !l[i].endsWith(")"); ++i) {
        EXPECT_GT(l[i].size(), 70) << "a line ends only once it passed 70";
        EXPECT_TRUE(l[i].endsWith(","));
    }
    EXPECT_TRUE(l[i].startsWith("    a_rather_long_column_name_"));
    EXPECT_EQ(l[i + 1], "AS");
    // without the column list
    TScriptOption::Global().ViewCol = false;
    TScriptSink plain;
    ASSERT_TRUE(Conn->OutputScript(47, schema(), "wide_v", plain));
    // Without the list, AS moves up onto the CREATE line. The schema prefix depends on the
    // connection's current schema, so the expected text asks the same helper instead of fixing it.
    EXPECT_EQ(plain.Lines().value(0), "CREATE OR REPLACE VIEW " + SchemaPrefixFor(smText, schema(), Conn->CurrentSchema())
                                          + "wide_v AS");
}

TEST_F(ViewEditorTest, CopyUnderAnotherNameKeepsDefinitionAndComments)
{
    // S ends with its closing quote. Chopping that one character and adding _copy" turns "abc"
    // into "abc_copy", still a single quoted identifier.
    exec("CREATE SCHEMA " + S.chopped(1) + "_copy\"");
    exec("CREATE VIEW " + S + ".orig AS SELECT a, b FROM " + S + ".t");
    exec("COMMENT ON VIEW " + S + ".orig IS 'v'; COMMENT ON COLUMN " + S + ".orig.b IS 'bee'");
    TScriptSink sink;
    ASSERT_TRUE(Conn->OutputScript(47, schema(), "orig", sink, schema() + "_copy", "Copy of"));
    for (const QString &l : sink.Lines())
        EXPECT_FALSE(l.contains("orig")) << l;
    roundtrip::RunLines(Conn, sink.Lines());
    const QString copy = QuoteIdentifier(schema() + "_copy", true) + ".\"Copy of\"";
    // Both views read the same table, so their stored queries must be identical although schema
    // and name differ.
    EXPECT_EQ(scalar("SELECT pg_get_viewdef(" + QuoteLiteral(copy) + "::regclass)"), ViewDef("orig"));
    EXPECT_EQ(scalar("SELECT obj_description(" + QuoteLiteral(copy) + "::regclass, 'pg_class')"), "v");
    // col_description takes the column's number, and b is the second column of the view.
    EXPECT_EQ(scalar("SELECT col_description(" + QuoteLiteral(copy) + "::regclass, 2)"), "bee");
    // one of the two new names alone renames nothing
    TScriptSink half;
    ASSERT_TRUE(Conn->OutputScript(47, schema(), "orig", half, QString(), "other"));
    EXPECT_TRUE(half.Lines().join('\n').contains("orig"));
    // The copy lives in a second schema made by this test, so the test drops it, with CASCADE
    // because the copied view is still inside.
    exec("DROP SCHEMA " + S.chopped(1) + "_copy\" CASCADE");
}

TEST_F(ViewEditorTest, RefusedReplaceLeavesTheViewAndTheEdits)
{
    exec("CREATE VIEW " + S + ".narrow AS SELECT a, b FROM " + S + ".t");
    const QString def = ViewDef("narrow");
    TRecordingRunner runner;
    TfrmView *w = Open("narrow", omSource);
    ASSERT_NE(w, nullptr);
    // a view cannot lose columns through CREATE OR REPLACE
    const QString edited = "CREATE OR REPLACE VIEW " + S + ".narrow AS SELECT a FROM " + S + ".t\n;";
    w->txtSource->setText(edited);
    Compile(w);
    // The server refuses the statement as a whole, so its definition must equal the one read
    // earlier. On the window's side the edited text and the modified flag must both stay, or the
    // user's work would pass for saved.
    EXPECT_EQ(runner.Errors, 1);
    EXPECT_EQ(runner.Waits, 1) << "the window waits for the run log also after a stopped run";
    EXPECT_EQ(ViewDef("narrow"), def);
    EXPECT_TRUE(w->Modified());
    EXPECT_EQ(w->txtSource->text(), edited);
    CloseEditor(w);
}

TEST_F(ViewEditorTest, DefinitionPageWritesOnlyChangedComments)
{
    exec("CREATE VIEW " + S + ".cv AS SELECT a, b FROM " + S + ".t");
    exec("COMMENT ON COLUMN " + S + ".cv.a IS 'old'");
    TRecordingRunner runner;
    TfrmView *w = Open("cv");
    ASSERT_NE(w, nullptr);
    // Row 0 of the grid is the header, so row 1 is the view's first column. Cells takes the grid
    // column first and the row second.
    EXPECT_EQ(w->grdColumn->Cells(vgcName, 1), "a");
    EXPECT_EQ(w->grdColumn->Cells(vgcComment, 1), "old");
    EXPECT_EQ(w->grdColumn->Cells(vgcType, 2), "text");
    {
        TBoxes boxes;
        // Marks the window as changed without changing anything, so that Compile gets as far as
        // comparing comments. It finds no difference, tells the user so and sends no statement.
        w->OnChange();
        Compile(w);
        EXPECT_EQ(boxes.Texts, QStringList{"変更箇所が見つかりませんでした。"});
        EXPECT_TRUE(runner.Ran.isEmpty());
    }
    w->grdColumn->StoreEditText(vgcComment, 1, "");
    w->grdColumn->StoreEditText(vgcComment, 2, "it's b");
    w->txtComment->setText("view");
    EXPECT_TRUE(w->Modified());
    Compile(w);
    ASSERT_EQ(runner.Ran.size(), 1);
    // The view's own comment comes first, then the columns in view order. The cleared comment of a
    // is written as an empty literal, because leaving it out would keep the old text on the
    // server.
    EXPECT_EQ(runner.Ran[0], QStringList({"COMMENT ON VIEW " + schema() + ".cv IS 'view'", ";",
                                          "COMMENT ON COLUMN " + schema() + ".cv.a IS ''", ";",
                                          "COMMENT ON COLUMN " + schema() + ".cv.b IS 'it''s b'", ";"}));
    EXPECT_EQ(scalar("SELECT col_description(" + QuoteLiteral(S + ".cv") + "::regclass, 2)"), "it's b");
    // PostgreSQL treats an empty comment as removal, so the catalog returns NULL here and not an
    // empty string.
    EXPECT_EQ(scalar("SELECT col_description(" + QuoteLiteral(S + ".cv") + "::regclass, 1) IS NULL"), "t");
    EXPECT_EQ(w->txtComment->text(), "view");
    CloseEditor(w);
}

TEST_F(ViewEditorTest, ColumnTypesAndLengths)
{
    exec("CREATE VIEW " + S + ".typed AS SELECT b, c, d, e FROM " + S + ".t");
    TfrmView *w = Open("typed");
    ASSERT_NE(w, nullptr);
    // A modifier at the end of the type moves to the length cell: numeric(10,2) splits into
    // numeric and 10,2. In timestamp(3) with time zone it stands in the middle, so the type stays
    // whole and the length is empty.
    EXPECT_EQ(w->grdColumn->Cells(vgcType, 2), "numeric");
    EXPECT_EQ(w->grdColumn->Cells(vgcLength, 2), "10,2");
    EXPECT_EQ(w->grdColumn->Cells(vgcType, 3), "timestamp(3) with time zone");
    EXPECT_EQ(w->grdColumn->Cells(vgcLength, 3), "");
    EXPECT_TRUE(w->grdColumn->Cells(vgcType, 4).startsWith("interval")) << w->grdColumn->Cells(vgcType, 4);
    CloseEditor(w);
}

TEST_F(ViewEditorTest, NewViewFromTheTemplateWithRenaming)
{
    TRecordingRunner runner;
    TfrmView *w = Open(QString());
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->IsNew());
    EXPECT_EQ(w->pagObject->currentWidget(), w->tabSource);
    // These pages describe a view that exists on the server, so they stay hidden until the first
    // compile has created it.
    for (QWidget *p : {w->tabDefine, w->tabData, w->tabExplan, w->tabGrant, w->tabCross})
        EXPECT_FALSE(w->pagObject->isTabVisible(w->pagObject->indexOf(p)));
    w->cmbSchema->setEditText(schema());
    w->txtName->setText("orders");
    // setText does not make the field lose focus, so the exit handler is called by hand. It is the
    // step that writes the name into the template.
    w->txtNameExit(w->txtName);
    EXPECT_EQ(w->txtSource->text(), "CREATE VIEW " + schema() + ".orders AS\nSELECT\n");
    w->txtSource->setText(w->txtSource->text() + "a FROM " + S + ".t\n");
    w->txtName->setText("orders_new");
    w->txtNameExit(w->txtName);
    // The rename has to change the name in the first line and leave the typed query below it,
    // since the compile that follows needs both.
    EXPECT_TRUE(w->txtSource->text().startsWith("CREATE VIEW " + schema() + ".orders_new AS\n")) << w->txtSource->text();
    Compile(w);
    ASSERT_EQ(runner.Ran.size(), 1);
    // After a successful compile the window turns into an editor of the saved view: title and
    // pages follow, and the source now opens with CREATE OR REPLACE in place of the template's
    // CREATE.
    EXPECT_FALSE(w->IsNew());
    EXPECT_TRUE(Exists(schema() + ".orders_new"));
    EXPECT_TRUE(w->windowTitle().startsWith("VIEW - " + schema() + ".orders_new @ "));
    EXPECT_TRUE(w->pagObject->isTabVisible(w->pagObject->indexOf(w->tabData)));
    EXPECT_TRUE(w->txtSource->text().startsWith("CREATE OR REPLACE VIEW "));
    CloseEditor(w);
}

TEST_F(ViewEditorTest, DataAndPlanPagesHonourTheRowLimit)
{
    exec("CREATE VIEW " + S + ".big AS SELECT a, b FROM " + S + ".t");
    TfrmView *w = Open("big", omData, 7);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->pagObject->currentWidget(), w->tabData);
    EXPECT_EQ(w->txtRecord->text(), "7");
    ASSERT_TRUE(w->fraData->qryData()->isActive());
    EXPECT_EQ(w->fraData->qryData()->recordCount(), 7);
    EXPECT_FALSE(w->actDelete->isEnabled()) << "no Delete on the data page";
    w->txtRecord->setText("3");
    // The new limit is only text in the field until the data is read again, so ShowData runs
    // before the count is checked.
    GuardedCall([w] { w->ShowData(); });
    EXPECT_EQ(w->fraData->qryData()->recordCount(), 3);
    w->pagObject->setCurrentWidget(w->tabExplan);
    FlushEvents();
    EXPECT_EQ(w->pnlWhere->parentWidget(), w->tabExplan) << "the bar moves with the page";
    // The plan page takes its limit from the same field, so it explains the query with the 3 typed
    // above and not the 7 the window was opened with.
    EXPECT_TRUE(w->fraExplan->SQL().contains("LIMIT 3"));
    EXPECT_GT(w->fraExplan->lstPlan()->topLevelItemCount(), 0);
    EXPECT_TRUE(w->actDelete->isEnabled());
    CloseEditor(w);
}

TEST_F(ViewEditorTest, FilterGridQuotesFiltersSortsAndFollowsThePage)
{
    QTemporaryDir temp;
    // The free conditions are remembered under this folder. A fresh one for the test makes the
    // history start empty, which the exact counts further down depend on.
    TkdOption::Global().TempDir = temp.path() + "/hist/";
    TkdOption::Global().WhereAutoQuote = true;
    exec("CREATE TABLE " + S + ".src (\"名前\" varchar(10), n int, code char(3), memo text)");
    exec("INSERT INTO " + S + ".src VALUES ('abc', 1, 'x1', 'm'), ('abd', 2, 'y2', 'm'), ('ab', 3, 'x3', 'm'), "
         "('abc', 4, 'z4', 'm')");
    // The quote must be doubled in SQL, and the slash cannot stand in a file name as it is. The
    // name therefore tests both the queries and finding the history again in a new window.
    const QString odd = "Odd \"V\" 表/x";
    exec("CREATE VIEW " + S + "." + QuoteIdentifier(odd, true) + " AS SELECT * FROM " + S + ".src");
    TfrmView *w = Open(odd, omData);
    ASSERT_NE(w, nullptr);
    w->resize(900, 600);
    w->show();
    FlushEvents();
    TfraFilterPanel *p = w->pnlWhere;
    TkdStringGrid *g = p->grdWhere;
    EXPECT_EQ(p->parentWidget(), w->splWhere);
    EXPECT_EQ(p->btnExec, w->btnExec);
    // One header row and one row for each of the view's four columns.
    ASSERT_EQ(g->RowCount(), 5);
    EXPECT_EQ(g->Cells(0, 1), "名前");
    EXPECT_EQ(g->Cells(0, 4), "memo");
    ASSERT_TRUE(w->fraData->qryData()->isActive());
    EXPECT_EQ(w->fraData->qryData()->recordCount(), 4);

    g->StoreEditText(5, 1, "ab");   // 名前 LIKE ab: quoted as it is, no % added in a view
    g->StoreEditText(3, 2, "2");    // n >= 2
    g->StoreEditText(6, 2, "desc");
    g->StoreEditText(2, 3, "'z4'"); // code <> 'z4': already quoted, left alone
    p->cmbWhere->setEditText("n < 9");
    p->btnExec->trigger();
    FlushEvents();
    EXPECT_EQ(g->Cells(5, 1), "'ab'");
    EXPECT_EQ(g->Cells(2, 3), "'z4'");
    // The typed direction is rewritten in capitals with its place in the sort order in front, here
    // the first and only sort key.
    EXPECT_EQ(g->Cells(6, 2), "1 DESC");
    const QString from = "\"" + schema() + "\".\"Odd \"\"V\"\" 表/x\"";
    // Filled cells are joined with AND in column order. The free condition stands in its own
    // parentheses, so an OR inside it cannot loosen the conditions before it.
    const QString select = "SELECT \"名前\", \"n\", \"code\", \"memo\" FROM " + from
                           + " WHERE \"名前\" LIKE 'ab' AND \"n\" >= 2 AND \"code\" <> 'z4'  AND (\nn < 9\n) ORDER BY \"n\" DESC";
    EXPECT_EQ(w->fraData->SQL(), select);
    ASSERT_TRUE(w->fraData->qryData()->isActive());
    // LIKE without a wildcard matches the whole value, so of abc, abd, ab and abc only ab passes.
    // Its n is 3 and its code x3, which meets the other conditions as well.
    EXPECT_EQ(w->fraData->qryData()->recordCount(), 1);
    EXPECT_EQ(p->cmbWhere->itemText(0), "n < 9");
    // A picture of the data page for a look by hand.
    if (const QString dir = qEnvironmentVariable("VANTOR_SCREENSHOT_DIR"); !dir.isEmpty()) {
        EXPECT_TRUE(w->grab().save(dir + "/view_data_filter.png"));
    }

    // The plan page takes the panel and explains the same filtered text with the limit.
    w->pagObject->setCurrentWidget(w->tabExplan);
    FlushEvents();
    EXPECT_EQ(p->parentWidget(), w->tabExplan);
    EXPECT_TRUE(w->fraExplan->SQL().startsWith(select)) << w->fraExplan->SQL();
    EXPECT_TRUE(w->fraExplan->SQL().contains("LIMIT "));
    EXPECT_GT(w->fraExplan->lstPlan()->topLevelItemCount(), 0);
    w->pagObject->setCurrentWidget(w->tabData);
    FlushEvents();
    EXPECT_EQ(p->parentWidget(), w->splWhere) << "back above the rows";
    EXPECT_EQ(g->Cells(5, 1), "'ab'") << "the grid is carried over the reloads";

    // The clipboard button copies the same SELECT.
    {
        TBoxes boxes;
        p->btnExecSQL->trigger();
        FlushEvents();
        // The copied text equals the filtered SELECT exactly, so it carries no LIMIT, unlike the
        // text on the plan page.
        EXPECT_EQ(QApplication::clipboard()->text(), select);
        ASSERT_EQ(boxes.Texts.size(), 1);
        EXPECT_EQ(boxes.Texts[0], "指定した条件のSELECT文を、\r\nクリップボードに出力しました。");
    }

    // A row limit that is not a positive number: the warning and nothing read.
    {
        TBoxes boxes;
        p->txtRecord->setText("0");
        p->btnExec->trigger();
        FlushEvents();
        ASSERT_EQ(boxes.Texts.size(), 1);
        EXPECT_EQ(boxes.Texts[0], "表示件数には1以上の整数を入力して下さい。");
        p->txtRecord->setText("");
    }

    // The free condition used again stays once; the history survives a new window of the
    // oddly named view.
    p->cmbWhere->setEditText("n > 0");
    p->btnExec->trigger();
    FlushEvents();
    // Differs from the first condition only in case and counts as the same entry. The list goes
    // from "n > 0", "n < 9" to "N < 9", "n > 0": still two entries, with the latest spelling on
    // top.
    p->cmbWhere->setEditText("N < 9");
    p->btnExec->trigger();
    FlushEvents();
    EXPECT_EQ(p->cmbWhere->count(), 2);
    CloseEditor(w);
    w = Open(odd, omData);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->pnlWhere->cmbWhere->count(), 2);
    EXPECT_EQ(w->pnlWhere->cmbWhere->itemText(0), "N < 9");
    EXPECT_EQ(w->pnlWhere->cmbWhere->itemText(1), "n > 0");
    CloseEditor(w);
}

// A typed value is a literal of its column's type, whatever the type; a value the type cannot
// read is the server's error, and the typed values stay.
TEST_F(ViewEditorTest, FilterQuotesEveryTypedValueAsALiteralAndKeepsValuesOnAServerError)
{
    QTemporaryDir temp;
    TkdOption::Global().TempDir = temp.path() + "/hist/";
    TkdOption::Global().WhereAutoQuote = true;
    // One column for each kind of type: varchar, char, text, an array and an integer. The letter a
    // is valid for the first three and unreadable for the last two.
    exec("CREATE VIEW " + S + ".kinds AS SELECT 'a'::varchar(5) AS v, 'a'::char(2) AS c, 'a'::text AS t, "
         "ARRAY['a']::varchar[] AS va, 1 AS i");
    TfrmView *w = Open("kinds", omData);
    ASSERT_NE(w, nullptr);
    TkdStringGrid *g = w->pnlWhere->grdWhere;
    ASSERT_EQ(g->RowCount(), 6);
    struct Case {
        int row;
        const char *typed;
        const char *after;
    } cases[] = {{1, "a", "'a'"}, {2, "a", "'a'"}, {3, "a", "'a'"}, {4, "a", "'a'"}, {5, "a", "'a'"}};
    for (const Case &c : cases)
        g->StoreEditText(1, c.row, c.typed);
    // Has to exist before the query runs, so that the server's message is collected here.
    TBoxes boxes;
    w->pnlWhere->btnExec->trigger();
    FlushEvents();
    for (const Case &c : cases)
        EXPECT_EQ(g->Cells(1, c.row), c.after) << g->Cells(0, c.row).toStdString();
    ASSERT_FALSE(boxes.Texts.isEmpty()) << "'a' is no array and no integer";
    EXPECT_TRUE(boxes.Texts.last().contains("\"a\"")) << boxes.Texts.last().toStdString();

    // Without auto-quoting only the typed text reaches the server.
    TkdOption::Global().WhereAutoQuote = false;
    // Only the varchar and char rows keep a value. Unquoted, a is sent as an identifier instead of
    // a string, and the cell must still show it as typed.
    for (const Case &c : cases)
        g->StoreEditText(1, c.row, c.row <= 2 ? "a" : "");
    boxes.Texts.clear();
    w->pnlWhere->btnExec->trigger();
    FlushEvents();
    EXPECT_EQ(g->Cells(1, 1), "a");
    // SetUp does not set this option, so it is put back for the tests that follow.
    TkdOption::Global().WhereAutoQuote = true;
    CloseEditor(w);
}

TEST_F(ViewEditorTest, ShownColumnsFollowARedefinedView)
{
    QTemporaryDir temp;
    TkdOption::Global().TempDir = temp.path() + "/hist/";
    exec("CREATE VIEW " + S + ".shape AS SELECT a, b, c FROM " + S + ".t");
    TfrmView *w = Open("shape", omData, 5);
    ASSERT_NE(w, nullptr);
    // The order given here is the order in the SELECT, so c comes before a although the view has
    // them the other way round.
    w->pnlWhere->SetShownColumns({"c", "a"});
    w->pnlWhere->grdWhere->StoreEditText(3, 1, "10"); // a >= 10
    w->pnlWhere->btnExec->trigger();
    FlushEvents();
    EXPECT_EQ(w->fraData->SQL(), "SELECT \"c\", \"a\" FROM \"" + schema() + "\".\"shape\" WHERE \"a\" >= 10 ");
    // CREATE OR REPLACE cannot rename or remove columns, so the view is dropped and made again
    // while its window stays open. The next run has to notice the new columns.
    exec("DROP VIEW " + S + ".shape");
    exec("CREATE VIEW " + S + ".shape AS SELECT b AS \"A\", a AS z FROM " + S + ".t");
    TBoxes boxes;
    w->pnlWhere->btnExec->trigger();
    FlushEvents();
    EXPECT_EQ(w->pnlWhere->grdWhere->Cells(0, 1), "A");
    // The value was a bare 10 while a was an integer. The column it now belongs to is text, so the
    // same value is quoted.
    EXPECT_EQ(w->pnlWhere->grdWhere->Cells(3, 1), "'10'") << "kept by name regardless of case, a literal of the text column";
    // The filter value followed a to A, but the chosen columns did not: had a matched A, only A
    // would be shown.
    EXPECT_EQ(w->pnlWhere->ShownColumns(), QStringList({"A", "z"})) << "none left: every column";
    CloseEditor(w);
}

TEST_F(ViewEditorTest, SaveWritesTheScriptAndDeleteDrops)
{
    exec("CREATE VIEW " + S + ".saved AS SELECT a FROM " + S + ".t");
    QTemporaryDir dir;
    const QString file = dir.filePath("saved.sql");
    // Stands in for the save dialog: it checks the proposed name and returns the path to write. It
    // captures locals by reference, so the previous hook is put back once the file is saved.
    TSaveFileHook previous = SetSaveFileHook([&](const TSaveFileRequest &r) -> std::optional<QString> {
        EXPECT_TRUE(r.FileName.endsWith(schema() + ".saved.sql"));
        return file;
    });
    TfrmView *w = Open("saved");
    ASSERT_NE(w, nullptr);
    {
        TBoxes boxes;
        GuardedCall([w] { w->actSaveExecute(); });
        EXPECT_EQ(boxes.Texts, QStringList{"スクリプトが出力されました。"});
    }
    SetSaveFileHook(previous);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.startsWith("CREATE OR REPLACE VIEW "));
    // The window's text names every other object with its schema, whatever the search path,
    // so that the query it writes reads the same table wherever it is run.
    EXPECT_TRUE(bytes.contains((schema() + ".t").toUtf8())) << bytes.toStdString();
    // The folder of the saved file is remembered, with a trailing slash.
    EXPECT_EQ(TkdOption::Global().FileDir, dir.path() + "/");

    TBoxes boxes;
    // The answers are used in order: Yes to the question, then OK to the notice that the view is
    // gone.
    boxes.Answers = {IDYES, IDOK};
    GuardedCall([w] { w->actDeleteExecute(); });
    FlushEvents();
    EXPECT_EQ(boxes.Texts, QStringList({"オブジェクトを削除しますか？", "オブジェクトが削除されました。"}));
    // The second button is the default, so pressing Enter without reading does not delete the
    // view.
    EXPECT_EQ(boxes.Flags.value(0) & MB_DEFBUTTON2, MB_DEFBUTTON2);
    EXPECT_FALSE(Exists(schema() + ".saved"));
}

} // namespace

namespace {

// The data page of a view as the user sees it; the picture goes to $VANTOR_SHOT_DIR when
// that is set.
TEST_F(ViewEditorTest, DataPagePaints)
{
    exec("CREATE VIEW " + S + ".\"売上 view\" AS SELECT a AS \"番号\", b AS \"名前\", c, d FROM " + S + ".t");
    exec("COMMENT ON COLUMN " + S + ".\"売上 view\".\"名前\" IS '顧客名'");
    TfrmView *w = Open("売上 view", omData, 20);
    ASSERT_NE(w, nullptr);
    // When the editor sits inside another widget, that one is resized and grabbed, so the picture
    // includes the surrounding frame.
    QWidget *frame = w->parentWidget() ? w->parentWidget() : w;
    frame->resize(960, 520);
    frame->show();
    FlushEvents();
    const QPixmap shot = frame->grab();
    EXPECT_FALSE(shot.isNull());
    EXPECT_EQ(w->fraData->qryData()->recordCount(), 20);
    if (const QByteArray dir = qgetenv("VANTOR_SHOT_DIR"); !dir.isEmpty()) {
        shot.save(QString::fromLocal8Bit(dir) + "/view_data.png");
        w->pagObject->setCurrentWidget(w->tabDefine);
        FlushEvents();
        frame->grab().save(QString::fromLocal8Bit(dir) + "/view_define.png");
    }
    CloseEditor(w);
}

} // namespace

namespace {

// Opening a view reads its definition only; its rows are read when the data page is shown,
// and then no more of them than the row limit.
TEST_F(ViewEditorTest, OpeningReadsNoRowsUntilTheDataPage)
{
    // With 50 million rows behind the view, a count of exactly 5 can only come from the limit.
    exec("CREATE VIEW " + S + ".huge AS SELECT g AS n FROM generate_series(1, 50000000) g");
    QStringList statements;
    // The observer writes into a local list. It is removed after the data page has been read,
    // before that list goes out of scope.
    Conn->dbsMain()->setStatementObserver([&](const QString &sql) { statements << sql; });
    TfrmView *w = Open("huge", omDefine, 5);
    ASSERT_NE(w, nullptr);
    for (const QString &s : statements)
        EXPECT_FALSE(s.contains("FROM " + S + ".\"huge\"")) << s;
    // Drops the statements from opening, so that what is collected next belongs to the data page
    // alone.
    statements.clear();
    w->pagObject->setCurrentWidget(w->tabData);
    FlushEvents();
    Conn->dbsMain()->setStatementObserver({});
    // The loop checks only statements that read the view and would pass if there were none. This
    // flag makes sure that at least one was seen.
    bool read = false;
    for (const QString &s : statements)
        if (s.contains("FROM " + S + ".\"huge\"")) {
            read = true;
            EXPECT_TRUE(s.contains("LIMIT 5")) << s;
        }
    EXPECT_TRUE(read);
    EXPECT_EQ(w->fraData->qryData()->recordCount(), 5);
    CloseEditor(w);
}

} // namespace
