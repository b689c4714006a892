// The dependency-matrix window on the sandbox server, opened by the connection window's
// "マトリックス表(&M)" with the windows RegisterProgramWindows registers: the three pages and
// their rules, Esc during a build, a catalog error during a build, the empty selection, the
// turned header texts where they belong, and both outputs from the window.
#include "browser/objcommands_fixture.h"
#include "core/kddialogsupport.h"
#include "editors/editor_fixture.h"
#include "editors/dependency_lookup.h"
#include "editors/matrix_window.h"
#include "main/program_windows.h"
#include "platform/workbook_fixture.h"

#include <QClipboard>
#include <QTabWidget>
#include <QTableView>
#include <stdexcept>

namespace {

using namespace objcmds;

// Fills the test schema with objects whose dependencies are known, so the pages can be compared
// cell by cell. Table t is used by an index, two views, a function, a trigger and a rule, while u
// only has the sequence behind its serial column.
class MatrixWindowTest : public ObjectCommandsTest
{
protected:
    void SetUp() override
    {
        ObjectCommandsTest::SetUp();
        // The option is global to the process, so the previous value is kept here and put back in
        // TearDown; otherwise later tests would run with this one's setting.
        FShowLevel1 = std::exchange(TkdOption::Global().ShowLevel1, true);
        const QString s = QuoteIdentifier(schema(), true);
        // Order matters: t comes before whatever refers to it, and tf before its trigger. Function
        // f has a BEGIN ATOMIC body, which PostgreSQL parses at creation and records as a
        // dependency on t. The body of tf is a plain string, so nothing is recorded for what it
        // does.
        const QStringList ddl = {
            "CREATE TABLE %S.t (a int PRIMARY KEY, b text, \"Upper\" int)",
            "CREATE TABLE %S.u (id serial PRIMARY KEY, a text)",
            "CREATE INDEX t_b ON %S.t (\"Upper\", b)",
            "CREATE VIEW %S.v AS SELECT a, b FROM %S.t",
            "CREATE VIEW %S.v2 AS SELECT a FROM %S.t WHERE a > 1",
            "CREATE FUNCTION %S.f(x int, y varchar) RETURNS bigint LANGUAGE sql BEGIN ATOMIC SELECT count(*) FROM %S.t WHERE t.a = x; END",
            "CREATE FUNCTION %S.tf() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RETURN NEW; END$$",
            "CREATE TRIGGER trg BEFORE INSERT ON %S.t FOR EACH ROW EXECUTE FUNCTION %S.tf()",
            "CREATE RULE r AS ON DELETE TO %S.t DO INSTEAD NOTHING",
        };
        for (const QString &d : ddl)
            exec(QString(d).replace("%S", s));
    }
    void TearDown() override
    {
        TkdOption::Global().ShowLevel1 = FShowLevel1;
        ObjectCommandsTest::TearDown();
    }
    TfrmMatrix *OpenMatrix(TfrmObject *f) { return OpenByCommand<TfrmMatrix>(f, "actMatrix"); }
    static void ShowPage(TfrmMatrix *m, int index)
    {
        m->pagMatrix->setCurrentIndex(index);
        Flush();
    }
    // Turns the grid into one string per row, cells joined by a bar. Rows 0 and 1 are the column
    // header lines and cells 0 and 1 of a row are its header, so marks start at row 2, cell 2; an
    // empty cell between others shows as two adjacent bars.
    static QStringList Grid(TfrmMatrix *m)
    {
        QStringList rows;
        for (int r = 0; r < m->Model()->GridRowCount(); ++r)
            rows << m->Model()->GridRow(r).join('|');
        return rows;
    }
    bool FShowLevel1 = false;
};

TEST_F(MatrixWindowTest, ReferencedByPage)
{
    TfrmObject *f = OpenWith({"t", "u", "f"});
    TfrmMatrix *m = OpenMatrix(f);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->windowTitle(), "マトリックス表 - " + f->Identity());
    EXPECT_EQ(m->ActivePage(), TfrmMatrix::pgReferencedBy);
    EXPECT_FALSE(m->cmbDBName->isVisible());
    const QString s = schema();
    const QStringList grid = Grid(m);
    ASSERT_EQ(grid.size(), 5) << grid.join('\n').toStdString();
    // columns, by schema + name text, then kind; rows in list order. The key indexes depend on
    // their constraints, not on the tables.
    const QStringList names = m->Model()->GridRow(1);
    EXPECT_EQ(names, QStringList({"", "", "f(int4,varchar)", "t.r", "t.trg", "t_b", "u_id_seq", "v", "v2"}));
    EXPECT_EQ(grid.value(2), "f(integer,character varying)|" + s + "|||||||") << "a row reads as the list shows it";
    // Read against the names above: t is marked under f, t.r, t.trg, t_b, v and v2, and the one
    // gap is u_id_seq, which belongs to u.
    EXPECT_EQ(grid.value(3), "t|" + s + "|○|○|○|○||○|○");
    EXPECT_EQ(grid.value(4), "u|" + s + "|||||○||") << "its own default is no column of its own";
    // ColumnHeader counts from the first object column, without the two corner cells, so 0, 1 and
    // 2 are f, t.r and t.trg.
    EXPECT_EQ(m->Model()->ColumnHeader(0).Code, 52);
    EXPECT_EQ(m->Model()->ColumnHeader(1).Code, 127);
    EXPECT_EQ(m->Model()->ColumnHeader(2).Code, 57);
    f->close();
    Flush();
}

TEST_F(MatrixWindowTest, ReferencesPageAndTheFieldPage)
{
    TfrmObject *f = OpenWith({"v", "v2", "f", "t_b", "tf"});
    TfrmMatrix *m = OpenMatrix(f);
    ASSERT_NE(m, nullptr);
    ShowPage(m, 1);
    EXPECT_EQ(m->ActivePage(), TfrmMatrix::pgReferences);
    const QStringList grid = Grid(m);
    // the table used by both views and the function is one column with three marks
    const int t = m->Model()->GridRow(1).indexOf("t");
    ASSERT_GE(t, 2) << grid.join('\n').toStdString();
    int marks = 0;
    // Five objects are selected but four marks are expected: tf stays unmarked because its string
    // body leaves no recorded dependency on t.
    for (int r = 2; r < grid.size(); ++r)
        marks += m->Model()->GridRow(r).value(t) == "○";
    EXPECT_EQ(marks, 4) << "v, v2, f and the index use t";

    ShowPage(m, 2);
    EXPECT_EQ(m->ActivePage(), TfrmMatrix::pgField);
    // columns: the index and the views in list order (the functions add none), rows sorted by
    // code unit
    EXPECT_EQ(m->Model()->GridRow(0), QStringList({"", "", "t_b", "v", "v2"}));
    // The first two cells are field name and type, the rest follow the column order t_b, v, v2.
    // The index covers "Upper" and b, v selects a and b, v2 only a; objects share a row when name
    // and type agree. "Upper" sorts first because U (0x55) is below a (0x61).
    EXPECT_EQ(Grid(m).mid(2), QStringList({"Upper|integer|○||", "a|integer||○|○", "b|text|○|○|"}))
        << "views have no key, index marks are ○";
    f->close();
    Flush();

    TfrmObject *g = OpenWith({"t", "u"});
    TfrmMatrix *n = OpenMatrix(g);
    ASSERT_NE(n, nullptr);
    ShowPage(n, 2);
    // Both tables have a field a, but one is integer and the other text, so they take two rows.
    // Primary key fields carry ◎ instead of ○, here a of t and id of u.
    EXPECT_EQ(Grid(n).mid(2), QStringList({"Upper|integer|○|", "a|integer|◎|", "a|text||○", "b|text|○|",
                                           "id|integer||◎"}));
    g->close();
    Flush();
}

TEST_F(MatrixWindowTest, EscAfterTwoOfFiveKeepsAFinishedPartialMatrix)
{
    for (int i = 1; i <= 3; ++i)
        exec(u("CREATE TABLE %1.e%2 (x int)").arg(QuoteIdentifier(schema(), true)).arg(i));
    TfrmObject *f = OpenWith({"t", "u", "e1", "e2", "e3"});
    int roots = 0;
    // Set before the window opens because the matrix is built during opening. The build looks up a
    // selected table with a statement that begins like this, so the second match means the second
    // object is in work. If that beginning changes in the look-up code, the count stays 0 and Esc
    // is not sent.
    f->dbsMain()->setStatementObserver([&](const QString &sql) {
        // Posting only queues the key, so the observer returns and the statement in hand goes
        // ahead; the queue then owns and deletes the event.
        if (sql.startsWith("SELECT c.oid FROM pg_class c") && ++roots == 2)
            QCoreApplication::postEvent(QApplication::activeWindow(), new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    });
    TfrmMatrix *m = OpenMatrix(f);
    f->dbsMain()->setStatementObserver({});
    ASSERT_NE(m, nullptr);
    // Rows follow the list, which shows e1, e2, e3, t, u whatever order OpenWith was given; Esc
    // during the second object therefore keeps e1 and e2.
    EXPECT_EQ(m->Model()->rowCount(), 2);
    EXPECT_EQ(m->Model()->GridRow(2).value(0), "e1") << "the first two in list order";
    EXPECT_EQ(m->Model()->GridRow(3).value(0), "e2");
    EXPECT_GT(m->Model()->columnCount(), 0);
    f->close();
    Flush();
}

TEST_F(MatrixWindowTest, CatalogErrorShowsTheMessageAndFinishesThePartialMatrix)
{
    TfrmObject *f = OpenWith({"t", "u", "v"});
    TfrmMatrix *m = OpenMatrix(f);
    ASSERT_NE(m, nullptr);
    int roots = 0;
    // Installed after the window is open, so the first build succeeds and the refresh is the one
    // that fails: t is read, u throws, and v is not reached, which leaves two rows.
    f->dbsMain()->setStatementObserver([&](const QString &sql) {
        if (sql.startsWith("SELECT c.oid FROM pg_class c") && ++roots == 2)
            throw std::runtime_error("catalog read failed");
    });
    Boxes.clear();
    m->actRefresh->trigger();
    f->dbsMain()->setStatementObserver({});
    EXPECT_EQ(Boxes, QStringList{u("catalog read failed")});
    EXPECT_EQ(m->Model()->rowCount(), 2) << "the row of the failed object stands without marks";
    EXPECT_GE(m->Model()->GridColumnCount(), 3);
    f->close();
    Flush();
}

TEST_F(MatrixWindowTest, EmptySelectionOnRebuildGivesThePlaceholders)
{
    TfrmObject *f = OpenWith({"t"});
    TfrmMatrix *m = OpenMatrix(f);
    ASSERT_NE(m, nullptr);
    // A refresh reads the list's selection again instead of keeping the objects the window was
    // opened with, so clearing it first makes the build start from nothing.
    f->lstObject->clearSelection();
    m->actRefresh->trigger();
    Flush();
    // Three lines of three cells: one placeholder column named 該当なし and one placeholder row named
    // 未選択, so the view still has one of each.
    EXPECT_EQ(Grid(m), QStringList({"||", "||(該当なし)", "(未選択)||"}));
    EXPECT_EQ(m->Model()->RowHeader(0).Code, 41);
    // nothing selected: the command opens no window
    const qsizetype count = Main->ChildWindows().size();
    f->Action(u("actMatrix"))->trigger();
    Flush();
    EXPECT_EQ(Main->ChildWindows().size(), count);
    f->close();
    Flush();
}

// The turned texts are painted inside their own header cells: ink in line 0 of a column
// header stays in line 0, the row header's text starts right of its icon.
TEST_F(MatrixWindowTest, HeaderTextsArePaintedInTheirCells)
{
    TfrmObject *f = OpenWith({"t"});
    TfrmMatrix *m = OpenMatrix(f);
    ASSERT_NE(m, nullptr);
    QWidget *frame = m->parentWidget() ? m->parentWidget() : m;
    frame->resize(700, 500);
    frame->show();
    Flush();
    TMatrixHeaderView *h = m->hdrColumns;
    EXPECT_EQ(h->height(), m->HeaderSizes().ColumnLine0 + m->HeaderSizes().ColumnLine1);
    EXPECT_EQ(m->hdrRows->width(), m->HeaderSizes().RowLine0 + m->HeaderSizes().RowLine1);
    EXPECT_GT(m->HeaderSizes().ColumnLine1, 26) << "room for the icon and the name";
    QImage img = h->grab().toImage();
    // the first column's line 0 (schema) is drawn turned: ink taller than wide
    const QRect cell0 = h->LineRect(QRect(h->sectionViewportPosition(0), 0, h->sectionSize(0), h->height()), 0);
    const QColor back = h->palette().button().color();
    // The limits start inverted, so a cell without ink leaves maxX at -1 and the assertion below
    // stops the test before the sizes are compared.
    int minX = 1 << 30, maxX = -1, minY = 1 << 30, maxY = -1;
    for (int y = cell0.top(); y < cell0.bottom() - 1; ++y)
        for (int x = cell0.left(); x < cell0.right() - 1; ++x)
            if (qGray(img.pixel(x, y)) < qGray(back.rgb()) - 80) {
                minX = std::min(minX, x), maxX = std::max(maxX, x);
                minY = std::min(minY, y), maxY = std::max(maxY, y);
            }
    ASSERT_GE(maxX, 0) << "the schema is drawn";
    EXPECT_GT(maxY - minY, maxX - minX) << "turned text is taller than wide";
    EXPECT_LE(maxY, cell0.bottom() - 2);
    EXPECT_GE(minX, cell0.left() + 2);
    f->close();
    Flush();
}

TEST_F(MatrixWindowTest, OutputsFromTheWindow)
{
    TfrmObject *f = OpenWith({"v"});
    TfrmMatrix *m = OpenMatrix(f);
    ASSERT_NE(m, nullptr);
    ShowPage(m, 1);
    // clipboard, with the question and commas
    const QString text = CopyThroughQuestion(m->actCopy);
    EXPECT_TRUE(text.startsWith(",,")) << text.toStdString();
    // v uses only t, so its line is name, schema and a single mark; with that one column filled,
    // no line may end in an empty cell.
    EXPECT_TRUE(text.contains(u("\r\nv,") + schema() + u(",○"))) << text.toStdString();
    EXPECT_FALSE(text.contains(u(",\r\n")));

    // workbook, through the save question; the folder is kept only after success
    QTemporaryDir dir;
    const QString file = dir.filePath(u("sub/MATRIX.xlsx"));
    SaveWorkbookThroughDialog(m->actExcel, file, u("MATRIX.xlsx"), u("ファイルが出力されました。"));
    const QJsonObject book = wbtest::dump(file);
    // Sheet rows follow the grid: two header lines with the page's caption in the corner, then the
    // objects, so v stands in row 3.
    EXPECT_EQ(wbtest::cellOf(wbtest::sheetOf(book, 0), u("A1")).value(u("v")).toString(), u("OBJECT＼参照"));
    EXPECT_EQ(wbtest::cellOf(wbtest::sheetOf(book, 0), u("A3")).value(u("v")).toString(), u("v"));
    f->close();
    Flush();
}

} // namespace

namespace {

// The look-ups by themselves: a function by the list's OID first, by its argument text only
// when the list gives none; overloads told apart; kinds without a look-up add nothing.
TEST_F(MatrixWindowTest, LookupsFindFunctionsByOidThenByArgumentText)
{
    const QString s = QuoteIdentifier(schema(), true);
    // The two overloads read different tables, t for int and u for text, so the table found tells
    // which overload the look-up took.
    exec("CREATE FUNCTION " + s + ".g(int) RETURNS int LANGUAGE sql BEGIN ATOMIC SELECT count(*)::int FROM " + s + ".t; END");
    exec("CREATE FUNCTION " + s + ".g(text) RETURNS int LANGUAGE sql BEGIN ATOMIC SELECT count(*)::int FROM " + s + ".u; END");
    exec("CREATE FUNCTION " + s + ".once() RETURNS int LANGUAGE sql BEGIN ATOMIC SELECT count(*)::int FROM " + s + ".v; END");
    TfrmObject *f = Open();
    TDependencyLookup lookup(f);
    auto uses = [&](TListTarget t) {
        QStringList names;
        for (const TRefObj &e : lookup.Dependencies(t, true))
            names << e.sType + ":" + e.sName;
        names.sort();
        return names;
    };
    TListTarget g;
    g.Code = 52;
    g.Schema = schema();
    g.Name = "g";
    // The OID is that of g(text) while the argument text is useless, so finding u shows that the
    // OID alone decides.
    g.Oid = ListOid(scalar("SELECT '" + s + ".g(text)'::regprocedure::oid"));
    g.Args = "whatever the list shows";
    EXPECT_TRUE(uses(g).contains("TABLE:u")) << uses(g).join(',').toStdString();
    g.Oid = 0;
    g.Args = "int4";
    EXPECT_TRUE(uses(g).contains("TABLE:t"));
    g.Args = "pg_catalog.int4";
    EXPECT_TRUE(uses(g).isEmpty()) << "a qualified argument text matches no overload";
    TListTarget once{52, schema(), "once", "anything"};
    EXPECT_TRUE(uses(once).contains("VIEW:v")) << "a single function is found whatever its argument text";
    TListTarget schemaRow{126, QString(), schema()};
    EXPECT_TRUE(lookup.Dependencies(schemaRow, false).isEmpty());
    f->close();
    Flush();
}

// The three pages over the sample database's sales tables, and the window as the user sees
// it (the picture goes to $VANTOR_SHOT_DIR when that is set).
TEST_F(MatrixWindowTest, ThreePagesOnTheSampleDatabase)
{
    const testdb::Params &p = testdb::params();
    TkdRegistry reg(HKEY_CURRENT_USER);
    if (reg.OpenKey(QString::fromUtf16(kMainKey) + u("\\OBJECTTREE\\") + p.sampleDatabase, true)) {
        reg.WriteInteger(u("Disp"), 1);
        reg.CloseKey();
    }
    TfrmObject *f = TfrmObject::Create({p.host, p.port, p.sampleDatabase, u("sales"), p.user, p.password});
    ASSERT_NE(f, nullptr);
    Flush();
    SelectType(f, 45);
    f->lstObject->selectAll();
    f->mnuObjectClick();
    TfrmMatrix *m = OpenMatrix(f);
    ASSERT_NE(m, nullptr);
    const int tables = f->SelectedObjectCount();
    EXPECT_GE(tables, 5);
    for (int page = 0; page < 3; ++page) {
        SCOPED_TRACE(page);
        ShowPage(m, page);
        EXPECT_GT(m->Model()->MarkCount(), 0);
        // The first two pages have a row for each selected table; the field page puts the tables
        // across and the fields down, so the count moves to the columns.
        if (page < 2)
            EXPECT_EQ(m->Model()->rowCount(), tables);
        else
            EXPECT_EQ(m->Model()->columnCount(), tables);
    }
    ShowPage(m, 0);
    QWidget *frame = m->parentWidget() ? m->parentWidget() : m;
    frame->resize(900, 560);
    frame->show();
    Flush();
    const QPixmap shot = frame->grab();
    if (const QByteArray dir = qgetenv("VANTOR_SHOT_DIR"); !dir.isEmpty())
        shot.save(QString::fromLocal8Bit(dir) + "/matrix_referenced_by.png");
    ShowPage(m, 2);
    if (const QByteArray dir = qgetenv("VANTOR_SHOT_DIR"); !dir.isEmpty())
        frame->grab().save(QString::fromLocal8Bit(dir) + "/matrix_fields.png");
    f->close();
    Flush();
}

} // namespace
