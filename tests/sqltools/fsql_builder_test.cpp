// The SQL window's query builder, script files and code assist on the real window, the real
// main window and a connection window on the sandbox server: the panel and its stored state,
// the kind menu, the table chooser, drags from the object list and the work space, the
// canvas, the column grid, the join dialog, files opened, saved and dropped, history steps
// read into a visible builder, and F6.
#include "browser/ftablelist.h"
#include "controls/kdcodeassist.h"
#include "controls/kdgrid.h"
#include "controls/kdhooks.h"
#include "controls/kdmemo.h"
#include "core/kddialogsupport.h"
#include "core/kdreg.h"
#include "core/kdsub_text.h"
#include "core/kdworkspace.h"
#include "platform/db/dbquery.h"
#include "sqltools/fsql_fixture.h"
#include "sqltools/join_dialog.h"
#include "sqltools/query_builder.h"
#include "platform/db/dbsqllex.h"
#include "support/modal.h"
#include "support/token_samples.h"
#include "../core/msghook.h"

#include <QAction>
#include <QButtonGroup>
#include <QGroupBox>
#include <QHeaderView>
#include <QToolBar>
#include "browser/objlist.h"
#include "controls/kdcomctrls.h"
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QSplitterHandle>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <QWheelEvent>

namespace {

using sqlwindowtest::Flush;

const QString kRefused = QStringLiteral("この SQL は、SQLビルダ上に表示する事は出来ません。");

// Sends a drag enter, move and drop at Pos of Target as if dragged from Source.
bool Drop(QWidget *Target, const QPoint &Pos, QObject *Source, QMimeData *Data)
{
    TDragSourceHook old = SetDragSourceHook([Source](const QDropEvent *) { return Source; });
    QDragEnterEvent enter(Pos, Qt::CopyAction | Qt::LinkAction, Data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(Target, &enter);
    QDragMoveEvent move(Pos, Qt::CopyAction | Qt::LinkAction, Data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(Target, &move);
    bool accepted = false;
    if (move.isAccepted()) {
        QDropEvent drop(Pos, Qt::CopyAction | Qt::LinkAction, Data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(Target, &drop);
        accepted = drop.isAccepted();
    }
    SetDragSourceHook(std::move(old));
    Flush();
    return accepted;
}

class BuilderTest : public sqlwindowtest::SqlWindowTest {
protected:
    void SetUp() override
    {
        sqlwindowtest::SqlWindowTest::SetUp();
        FSavedLower = TkdOption::Global().UseLowerName;
        TkdOption::Global().UseLowerName = false;
        FSavedFormat = TFormatOption::Global();
        TFormatOption::Global().Reset();
        exec(QStringLiteral("CREATE TABLE emp (empno int PRIMARY KEY, ename text, sal numeric, deptno int)"));
        exec(QStringLiteral("CREATE TABLE dept (deptno int PRIMARY KEY, dname text)"));
        exec(QStringLiteral("CREATE VIEW rich AS SELECT * FROM emp WHERE sal > 1000"));
        exec(QStringLiteral("CREATE FUNCTION calc() RETURNS int LANGUAGE sql AS 'SELECT 1'"));
    }
    void TearDown() override
    {
        SetOpenFilesHook({});
        SetSaveFileHook({});
        TkdOption::Global().UseLowerName = FSavedLower;
        TFormatOption::Global() = FSavedFormat;
        sqlwindowtest::SqlWindowTest::TearDown();
    }
    // The main window at a 1024×768 screen's size (below a task bar) and a new SQL window at
    // its first size in it.
    void OpenAt1024By768()
    {
        Main->showNormal();
        Main->resize(1024, 768 - 30);
        Flush();
        Open();
        Flush();
        QApplication::setActiveWindow(Main);
    }
    // Opens the window and shows the builder.
    TfrmSQL *OpenBuilder()
    {
        Open();
        QApplication::setActiveWindow(Main);
        Window->parentWidget()->resize(900, 700);
        Flush();
        if (!Window->btnShowDesign->isChecked())
            Window->btnShowDesign->click();
        Flush();
        return Window;
    }
    TkdSQLDesigner *Designer() const { return Window->SQLDesign; }
    SqlDesignModel &Design() const { return Window->SQLDesign->Model(); }
    // The table chooser of the add-table command, choosing Names.
    void AddFromChooser(const QStringList &Names)
    {
        OnModalDialog<TfrmTableList>([Names](TfrmTableList *d) {
            for (int i = 0; i < d->lstTable->count(); ++i)
                d->lstTable->item(i)->setSelected(Names.contains(d->lstTable->item(i)->text()));
            d->btnOk->click();
        });
        Window->actInsTable->trigger();
        Flush();
    }
    QStringList Titles() const
    {
        QStringList t;
        for (TSQLBuildBox *b : Designer()->BoxWidgets())
            t << b->Caption();
        return t;
    }
    QString Text() const { return Window->txtSQL->text(); }
    // Statement read into the builder and written again after a change made there: a grid row
    // added and taken away again with the row buttons. The text written.
    QString WrittenAgain(const QString &Statement)
    {
        Window->txtSQL->setText(Statement);
        Focus(Designer());
        EXPECT_EQ(Design().Boxes().size(), 1);
        Window->grdColumn->SetCurrentCell(0, 1);
        for (QAction *a : {Window->btnInsColumn, Window->btnDelColumn}) {
            QWidget *button = Window->tolColumn->widgetForAction(a);
            EXPECT_NE(button, nullptr);
            if (button)
                QTest::mouseClick(button, Qt::LeftButton);
            Flush();
        }
        return Text();
    }
    // Gives W the keyboard focus in the active main window (a modal dialog that closed may
    // have left no window active), as a click would.
    void Focus(QWidget *W)
    {
        QApplication::setActiveWindow(Main);
        W->setFocus(Qt::MouseFocusReason);
        Flush();
    }
    bool FSavedLower = false;
    TFormatOption FSavedFormat;
};

// Drags the handle above pane `index` of Splitter down by Dy pixels (up when negative) with the
// mouse, as the user moves it.
void DragHandle(QSplitter *Splitter, int Index, int Dy)
{
    QSplitterHandle *handle = Splitter->handle(Index);
    // The mouse's places in the splitter, each given to the handle where it stands then: the
    // handle moves along with the mouse.
    const QPoint from = handle->geometry().center();
    const auto at = [&](int dy) { return from + QPoint(0, dy) - handle->pos(); };
    QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, at(0));
    QTest::mouseMove(handle, at(Dy / 2));
    QTest::mouseMove(handle, at(Dy));
    QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, at(Dy));
    Flush();
}

// The heights the user gave the panes by dragging their splitters in a window of the user's
// size, and the builder shown, are stored when the window closes and the next window opens
// with them.
TEST_F(BuilderTest, PanelHeightsAndTheShownStateAreStored)
{
    // Tall enough that the results keep more than their minimum height, the window inside
    // the work area (a window the main window has to squeeze into it stores no heights).
    Main->resize(1000, 1500);
    Open();
    Flush();
    const int area = Window->parentWidget()->parentWidget()->height();
    ASSERT_GT(area, 800);
    Window->parentWidget()->resize(900, area - 20);
    Flush();
    EXPECT_FALSE(Window->pnlBuild->isVisible());
    Window->btnShowDesign->click();
    Flush();
    ASSERT_TRUE(Window->pnlBuild->isVisible());
    const int v = (Window->height() - Window->tolCmd->sizeHint().height()) / 4;
    EXPECT_NEAR(Window->pnlSQL->height(), 3 * v, 12);
    EXPECT_NEAR(Window->pnlBuild->height(), 2 * v, 12);
    EXPECT_NEAR(Window->pnlDesign->height(), v, 12);
    // The user drags the editor panel's lower edge up, the builder's lower edge up and the
    // designer's lower edge down.
    const int sqlBefore = Window->pnlSQL->height();
    DragHandle(Window->splSQL, 1, -60);
    const int sql = Window->pnlSQL->height();
    EXPECT_NEAR(sql, sqlBefore - 60, 4);
    const int buildBefore = Window->pnlBuild->height();
    DragHandle(Window->splBuild, 1, -50);
    const int build = Window->pnlBuild->height();
    EXPECT_NEAR(build, buildBefore - 50, 4);
    const int designBefore = Window->pnlDesign->height();
    DragHandle(Window->pnlBuild, 1, 30);
    const int design = Window->pnlDesign->height();
    EXPECT_NEAR(design, designBefore + 30, 4);
    EXPECT_EQ(Window->pnlSQL->height(), sql);
    EXPECT_EQ(Window->pnlBuild->height(), build);
    Window->close();
    Flush();
    {
        TkdRegistry reg(HKEY_CURRENT_USER);
        ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software\\Tarnwell\\ZUMAQ\\GUI\\EXECSQL"), false));
        EXPECT_TRUE(reg.GetBool(QStringLiteral("ShowBuild"), false));
        EXPECT_EQ(reg.GetInteger(QStringLiteral("SQLHeight"), 0), sql);
        EXPECT_EQ(reg.GetInteger(QStringLiteral("BuildHeight"), 0), build);
        EXPECT_EQ(reg.GetInteger(QStringLiteral("DesignHeight"), 0), design);
        reg.CloseKey();
    }
    // Opened again at the size it had: shown, with the heights the user gave the panes.
    Window = new TfrmSQL(Conn);
    Flush();
    EXPECT_TRUE(Window->btnShowDesign->isChecked());
    EXPECT_TRUE(Window->pnlBuild->isVisible());
    EXPECT_NEAR(Window->pnlSQL->height(), sql, 12);
    EXPECT_NEAR(Window->pnlBuild->height(), build, 12);
    EXPECT_NEAR(Window->pnlDesign->height(), design, 12);
    // Hidden, the editor panel gives the builder's height back.
    Window->btnShowDesign->click();
    Flush();
    EXPECT_FALSE(Window->pnlBuild->isVisible());
    EXPECT_LT(Window->pnlSQL->height(), sql - build + 20);
}

// At 1024×768 the SQL window opens at its first size (and maximised) with room for the
// builder: the designer and the column grid each get room to work in (the grid shows rows,
// not only its header), the text keeps its three lines and the results their minimum height.
// Before, the results' minimum took the room back and the designer got 30 pixels and the grid
// 28 (its header).
TEST_F(BuilderTest, TheBuilderGetsRoomAtTheFirstSizeOfA1024By768Screen)
{
    OpenAt1024By768();
    for (bool maximised : {false, true}) {
        SCOPED_TRACE(maximised ? "maximised" : "first size");
        if (maximised) {
            Window->parentWidget()->showMaximized();
            Flush();
        }
        if (Window->btnShowDesign->isChecked())
            Window->btnShowDesign->click();
        Flush();
        QTest::mouseClick(Window->btnShowDesign, Qt::LeftButton);
        Flush();
        ASSERT_TRUE(Window->pnlBuild->isVisible());
        if (const QString dir = qEnvironmentVariable("VANTOR_SHOT_DIR"); !dir.isEmpty())
            Main->grab().save(dir + (maximised ? QStringLiteral("/builder-1024-maximised.png") : QStringLiteral("/builder-1024.png")));
        const int rowHeight = Window->grdColumn->verticalHeader()->defaultSectionSize();
        const int gridBody = Window->grdColumn->viewport()->height();
        QWidget *results = Window->splSQL->widget(1);
        const std::string sizes = QStringLiteral("window %1x%2, text %3, designer %4, grid body %5, results %6 (least %7)")
                                      .arg(Window->width()).arg(Window->height()).arg(Window->splParam->height())
                                      .arg(Window->pnlDesign->height()).arg(gridBody).arg(results->height())
                                      .arg(results->minimumSizeHint().height()).toStdString();
        EXPECT_GE(Window->pnlDesign->height(), 3 * rowHeight) << sizes;
        EXPECT_GE(gridBody, 3 * rowHeight) << sizes;
        EXPECT_GE(Window->splParam->height(), Window->splParam->minimumHeight()) << sizes;
        EXPECT_GE(results->height(), results->minimumSizeHint().height()) << sizes;
        // Designer and grid share the builder as 1 : 1 (v and v of 2v).
        EXPECT_NEAR(Window->pnlDesign->height(), Window->pnlBuild->height() / 2, rowHeight) << sizes;
        if (maximised)
            continue;
        // The results are lower than the result grid's column of buttons: the wheel over the
        // column brings the last button into view.
        auto *column = results->findChild<QScrollArea *>(QStringLiteral("scrButtonArea"));
        auto *last = results->findChild<QToolButton *>(QStringLiteral("btnLast"));
        ASSERT_TRUE(column && last);
        auto shown = [&] {
            return column->viewport()->rect().contains(QRect(last->mapTo(column->viewport(), QPoint(0, 0)), last->size()));
        };
        EXPECT_FALSE(shown()) << sizes;
        for (int i = 0; i < 20 && !shown(); ++i) {
            const QPointF at(12, 12);
            QWheelEvent wheel(at, column->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(column->viewport(), &wheel);
        }
        EXPECT_TRUE(shown());
    }
}

// A window that opens with the builder remembered (shown when the last window closed, the
// program started again) gets the room a fresh switch-on gives at the same size: at 1024×768
// the designer and the column grid show rows. Before, the stored heights were shared out before
// the window was laid out in the work area, and it opened with the designer 18 to 30 pixels
// high and the grid's header only.
TEST_F(BuilderTest, AWindowOpenedWithTheBuilderRememberedGetsTheRoomOfAFreshSwitchOn)
{
    OpenAt1024By768();
    QTest::mouseClick(Window->btnShowDesign, Qt::LeftButton);
    Flush();
    ASSERT_TRUE(Window->pnlBuild->isVisible());
    const int rowHeight = Window->grdColumn->verticalHeader()->defaultSectionSize();
    const QSize size = Window->size();
    const int design = Window->pnlDesign->height();
    const int grid = Window->grdColumn->viewport()->height();
    ASSERT_GE(design, 3 * rowHeight);
    ASSERT_GE(grid, 3 * rowHeight);
    Window->close();
    Flush();

    // The program closed and started again on the same settings: a new main window, the
    // layout the window stored read by the next SQL window.
    Restart({});
    OpenAt1024By768();
    if (const QString dir = qEnvironmentVariable("VANTOR_SHOT_DIR"); !dir.isEmpty())
        Main->grab().save(dir + QStringLiteral("/builder-remembered-1024.png"));
    ASSERT_TRUE(Window->btnShowDesign->isChecked());
    ASSERT_TRUE(Window->pnlBuild->isVisible());
    const std::string sizes = QStringLiteral("window %1x%2 (was %3x%4), designer %5 (was %6), grid body %7 (was %8)")
                                  .arg(Window->width()).arg(Window->height()).arg(size.width()).arg(size.height())
                                  .arg(Window->pnlDesign->height()).arg(design)
                                  .arg(Window->grdColumn->viewport()->height()).arg(grid).toStdString();
    EXPECT_EQ(Window->size(), size) << sizes;
    EXPECT_GE(Window->pnlDesign->height(), 3 * rowHeight) << sizes;
    EXPECT_GE(Window->grdColumn->viewport()->height(), 3 * rowHeight) << sizes;
    EXPECT_NEAR(Window->pnlDesign->height(), design, rowHeight) << sizes;
    EXPECT_NEAR(Window->grdColumn->viewport()->height(), grid, rowHeight) << sizes;
}

TEST_F(BuilderTest, TheKindMenuAndTheViewNamePrompt)
{
    OpenBuilder();
    AddFromChooser({"emp"});
    Window->popSQLTypePopup();
    EXPECT_TRUE(Window->mnuSQLSelect->isChecked());
    ScriptedMessageBoxes boxes;
    // CREATE VIEW with the prompt cancelled changes nothing.
    boxes.Answer(IDCANCEL);
    const QString before = Text();
    Window->mnuSQLCreate->trigger();
    Flush();
    EXPECT_EQ(boxes.Last().kind, MessageBoxRequest::Kind::Input);
    EXPECT_EQ(boxes.Last().text, QStringLiteral("ビュー名"));
    EXPECT_EQ(Designer()->SQLType(), TkdSQLType::sqltSelect);
    EXPECT_EQ(Text(), before);
    // Named, the design stays and the text becomes a view.
    boxes.Answer(IDOK, [](MessageBoxRequest &r) { r.value = QStringLiteral("富裕層"); });
    Window->mnuSQLCreate->trigger();
    Flush();
    EXPECT_EQ(Designer()->SQLType(), TkdSQLType::sqltCreateView);
    EXPECT_EQ(Design().Boxes().size(), 1);
    EXPECT_TRUE(Text().startsWith(QStringLiteral("CREATE VIEW 富裕層 AS"))) << Text().toStdString();
    // Back to SELECT keeps the design too.
    Window->mnuSQLSelect->trigger();
    Flush();
    EXPECT_EQ(Design().Boxes().size(), 1);
    EXPECT_TRUE(Text().startsWith(QStringLiteral("SELECT"))) << Text().toStdString();
    // UPDATE clears boxes, grid and text; column 1 is headed "値" and column 2 only shows.
    Window->mnuSQLUpdate->trigger();
    Flush();
    EXPECT_TRUE(Design().Boxes().isEmpty());
    EXPECT_TRUE(Text().isEmpty());
    EXPECT_EQ(Window->grdColumn->Header().value(1), QStringLiteral("値"));
    EXPECT_EQ(Window->grdColumn->EditStyles(2), geViewCheckBox);
    Window->popSQLTypePopup();
    EXPECT_TRUE(Window->mnuSQLUpdate->isChecked());
    // The cleared text comes back with the editor's undo.
    Window->txtSQL->undo();
    EXPECT_TRUE(Text().startsWith(QStringLiteral("SELECT")));
}

TEST_F(BuilderTest, TheChooserAddsTablesAndOnlyTheFirstForOtherKinds)
{
    OpenBuilder();
    AddFromChooser({"emp", "dept", "rich"});
    EXPECT_EQ(Titles(), (QStringList{schema() + ".dept", schema() + ".emp", schema() + ".rich"}));
    EXPECT_EQ(Text(), Design().SavedText);
    EXPECT_TRUE(Text().contains(QStringLiteral("FROM")));
    Window->mnuSQLDelete->trigger();
    Flush();
    EXPECT_TRUE(Window->actInsTable->isEnabled());
    AddFromChooser({"emp", "dept"});
    EXPECT_EQ(Titles(), (QStringList{schema() + ".dept"}));
    EXPECT_FALSE(Window->actInsTable->isEnabled());
    EXPECT_EQ(Text().simplified(), QStringLiteral("DELETE FROM dept"));
    // Removing the selected box through its command.
    Designer()->SetSelected(Design().Boxes().first().Id);
    Flush();
    ASSERT_TRUE(Window->actDelTable->isEnabled());
    Window->actDelTable->trigger();
    Flush();
    EXPECT_TRUE(Design().Boxes().isEmpty());
    EXPECT_FALSE(Window->actDelTable->isEnabled());
}

// Tables whose names differ only by a trailing blank or by case read differently in the table
// chooser (as SQL writes them), and the line the user clicks by what it shows is the table the
// builder adds: the statement it writes reads that table.
TEST_F(BuilderTest, TwinTablesReadApartInTheChooserAndTheOneClickedIsQueried)
{
    exec(QStringLiteral("CREATE TABLE lt (who text); CREATE TABLE \"lt \" (who text); CREATE TABLE \"Lt\" (who text)"));
    OpenBuilder();
    QStringList lines;
    OnModalDialog<TfrmTableList>([&lines](TfrmTableList *d) {
        for (int i = 0; i < d->lstTable->count(); ++i)
            if (d->lstTable->item(i)->text().contains(QStringLiteral("lt"), Qt::CaseInsensitive))
                lines << d->lstTable->item(i)->text();
        const QList<QListWidgetItem *> blank = d->lstTable->findItems(QStringLiteral("\"lt \""), Qt::MatchExactly);
        if (blank.size() == 1) {
            d->lstTable->scrollToItem(blank.first());
            QTest::mouseClick(d->lstTable->viewport(), Qt::LeftButton, {}, d->lstTable->visualItemRect(blank.first()).center());
        }
        QTest::mouseClick(d->btnOk, Qt::LeftButton);
    });
    Window->actInsTable->trigger();
    Flush();
    lines.sort();
    EXPECT_EQ(lines, (QStringList{"\"Lt\"", "\"lt \"", "lt"}));
    ASSERT_EQ(Design().Boxes().size(), 1);
    EXPECT_EQ(Design().Boxes().first().Name, QStringLiteral("lt "));
    // The relation the server reads for the statement written.
    const QString plan = scalar(QStringLiteral("EXPLAIN (FORMAT JSON) ") + Text());
    EXPECT_TRUE(plan.contains(QStringLiteral("\"Relation Name\": \"lt \""))) << Text().toStdString() << plan.toStdString();
}

// The builder reads and writes a table named without its schema as the window's session
// reads it. After a SET search_path run in the window that puts another schema first, "t" in
// the text read into the builder is that schema's t (its columns), and stays unqualified when
// written again; the login schema's t and a table of the login schema named pg_settings, added
// from the chooser, are written with their schema, so the server reads them and not the other
// schema's t or pg_catalog's view (judged by EXPLAIN VERBOSE in the same session). Before, the
// login schema was "the current schema": t read as the login schema's, and both added tables
// written bare, so the statement read the other t twice and pg_catalog's pg_settings.
TEST_F(BuilderTest, ATableNamedWithoutItsSchemaIsTheOneTheSessionReads)
{
    const QString other = schema() + QStringLiteral("_o");
    testdb::ExtraSchemas extra({other});
    exec(QStringLiteral("CREATE TABLE t (mine int)"));
    exec(QStringLiteral("CREATE TABLE pg_settings (mine_too int)"));
    exec(QStringLiteral("CREATE TABLE %1.t (theirs int)").arg(QuoteIdentifier(other, true)));
    Open();
    QApplication::setActiveWindow(Main);
    Window->parentWidget()->resize(900, 700);
    {
        ScriptedMessageBoxes boxes;
        boxes.Answer(IDOK);
        Run(QStringLiteral("SET search_path TO %1, %2").arg(QuoteIdentifier(other, true), QuoteIdentifier(schema(), true)));
        ASSERT_EQ(boxes.Shown().size(), 1);
        EXPECT_TRUE(boxes.Last().text.contains(QStringLiteral("SQLを実行しました"))) << boxes.Last().text.toStdString();
    }
    Window->txtSQL->setText(QStringLiteral("SELECT a.theirs FROM t a"));
    Window->btnShowDesign->click();
    Flush();
    ASSERT_EQ(Design().Boxes().size(), 1);
    EXPECT_EQ(Design().Boxes().first().Schema, other);
    EXPECT_EQ(Design().Boxes().first().Items(), (QStringList{QStringLiteral("*"), QStringLiteral("theirs")}));

    AddFromChooser({QStringLiteral("t"), QStringLiteral("pg_settings")});
    ASSERT_EQ(Design().Boxes().size(), 3);
    const QString text = Text();
    // Every relation the statement scans, as EXPLAIN VERBOSE names it in the window's session.
    db::Query q(Conn->dbsMain());
    q.setParamCreation(false);
    q.setSql(QStringLiteral("EXPLAIN VERBOSE ") + text);
    q.open();
    QStringList scanned;
    static const QRegularExpression scan(QStringLiteral("Scan on (\\S+)"));
    for (; !q.eof(); q.next())
        if (const QRegularExpressionMatch m = scan.match(q.field(0).asString()); m.hasMatch())
            scanned << m.captured(1);
    q.close();
    scanned.sort();
    QStringList expected{QuoteIdentifier(other, false) + QStringLiteral(".t"),
                         QuoteIdentifier(schema(), false) + QStringLiteral(".pg_settings"),
                         QuoteIdentifier(schema(), false) + QStringLiteral(".t")};
    expected.sort();
    EXPECT_EQ(scanned, expected) << text.toStdString();
    EXPECT_FALSE(text.contains(other)) << "the table the session finds first stays unqualified: " << text.toStdString();
}

// A table dragged out of the builder's own table chooser (its add-table command) onto the
// canvas is added at once, with the mouse as the user drags it, and the chooser stays open for
// more; its 終了 then adds nothing further. Only the 選択 button added tables: the chooser's
// list gave no drag, and the canvas behind the modal chooser took no drop.
TEST_F(BuilderTest, ATableDraggedFromTheChooserOntoTheCanvasIsAdded)
{
    OpenBuilder();
    QStringList whileOpen;
    bool stillOpen = false;
    OnModalDialog<TfrmTableList>([&](TfrmTableList *d) {
        QListWidgetItem *emp = nullptr;
        for (int i = 0; i < d->lstTable->count(); ++i)
            if (d->lstTable->item(i)->text() == QStringLiteral("emp"))
                emp = d->lstTable->item(i);
        ASSERT_NE(emp, nullptr);
        QWidget *list = d->lstTable->viewport();
        QWidget *canvas = Designer()->Canvas();
        // A point of the canvas that the chooser does not cover.
        QPoint target;
        for (int y = 10; y < canvas->height() && target.isNull(); y += 20)
            for (int x = 10; x < canvas->width() && target.isNull(); x += 20)
                if (!d->frameGeometry().contains(canvas->mapToGlobal(QPoint(x, y))))
                    target = canvas->mapToGlobal(QPoint(x, y));
        ASSERT_FALSE(target.isNull());
        const QPoint from = d->lstTable->visualItemRect(emp).center();
        QTest::mousePress(list, Qt::LeftButton, Qt::NoModifier, from);
        QTest::mouseMove(list, from + QPoint(0, 12));
        QTest::mouseMove(list, list->mapFromGlobal(target));
        QTest::mouseRelease(list, Qt::LeftButton, Qt::NoModifier, list->mapFromGlobal(target));
        Flush();
        whileOpen = Titles();
        stillOpen = d->isVisible();
        if (const QString dir = qEnvironmentVariable("VANTOR_SHOT_DIR"); !dir.isEmpty()) {
            EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(dir + QStringLiteral("/builder-chooser-drag.png")));
        }
        d->btnExit->click();
    });
    Window->actInsTable->trigger();
    Flush();
    EXPECT_EQ(whileOpen, QStringList{schema() + ".emp"});
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(Titles(), QStringList{schema() + ".emp"});
    EXPECT_TRUE(Text().contains(QStringLiteral("FROM"))) << Text().toStdString();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(BuilderTest, TablesAndViewsDraggedFromTheObjectListAndTheWorkSpace)
{
    OpenBuilder();
    // The connection window's list showing every kind of the schema.
    QTreeWidgetItem *schemaNode = nullptr;
    for (QTreeWidgetItemIterator it(Conn->trvObject); *it && !schemaNode; ++it)
        if ((*it)->text(0) == schema())
            schemaNode = *it;
    ASSERT_NE(schemaNode, nullptr);
    Conn->trvObject->setCurrentItem(schemaNode);
    QTRY_VERIFY_WITH_TIMEOUT(Conn->ObjectCount() >= 4, 30000);
    Conn->lstObject->selectAll();
    QMimeData data;
    EXPECT_TRUE(Drop(Designer()->Canvas(), QPoint(300, 300), Conn->ObjectListWidget(), &data));
    QStringList names;
    for (const TSqlDesignBox &b : Design().Boxes())
        names << b.Name;
    names.sort();
    // The function is left out.
    EXPECT_EQ(names, (QStringList{"dept", "emp", "rich"}));
    // A drag from elsewhere is not taken.
    EXPECT_FALSE(Drop(Designer()->Canvas(), QPoint(300, 300), Window->txtSQL, &data));

    // The work space: tables and views only.
    Designer()->Clear();
    WorkSpaceStore() = {{45, "emp", schema(), "emp", Conn->Identity(), 0, {}},
                        {52, "calc", schema(), "calc", Conn->Identity(), 1, {}},
                        {47, "rich", schema(), "rich", Conn->Identity(), 0, {}}};
    SaveWorkSpace();
    Main->ShowWorkSpace(nullptr);
    Main->lstWorkSpace->selectAll();
    EXPECT_TRUE(Drop(Designer()->Canvas(), QPoint(200, 200), Main->WorkSpaceListWidget(), &data));
    EXPECT_EQ(Titles(), (QStringList{schema() + ".emp", schema() + ".rich"}));
    WorkSpaceStore().clear();
    SaveWorkSpace();
}

TEST_F(BuilderTest, BoxesMoveJoinAndGreyOutWhileTheTextIsEdited)
{
    OpenBuilder();
    AddFromChooser({"emp", "dept"});
    TSQLBuildBox *dept = Designer()->BoxWidget(Design().Boxes().at(0).Id);
    TSQLBuildBox *emp = Designer()->BoxWidget(Design().Boxes().at(1).Id);
    ASSERT_TRUE(dept && emp);
    // A join by dropping emp.deptno on dept.deptno; "*" makes none.
    auto itemPos = [](TSQLBuildBox *b, const QString &text) {
        for (int i = 0; i < b->List()->count(); ++i)
            if (b->List()->item(i)->text() == text)
                return b->List()->visualItemRect(b->List()->item(i)).center();
        return QPoint();
    };
    QMimeData data;
    emp->List()->setCurrentRow(0); // "*"
    EXPECT_FALSE(Drop(dept->List()->viewport(), itemPos(dept, "deptno"), emp->List(), &data));
    emp->List()->setCurrentRow(4); // deptno
    EXPECT_FALSE(Drop(dept->List()->viewport(), itemPos(dept, "*"), emp->List(), &data));
    EXPECT_TRUE(Design().Joins().isEmpty());
    EXPECT_TRUE(Drop(dept->List()->viewport(), itemPos(dept, "deptno"), emp->List(), &data));
    ASSERT_EQ(Design().Joins().size(), 1);
    EXPECT_TRUE(Text().contains(QStringLiteral("b.deptno = a.deptno"))) << Text().toStdString();

    // Moving a box by its title: stopped at the left edge, the line follows.
    const std::array<QPoint, 4> before = Designer()->JoinLine(0);
    // The to-box stands left of the from-box: the line leaves the from-box's left side.
    EXPECT_EQ(before[0].x(), emp->x());
    const QPoint title = emp->Title()->geometry().center();
    QTest::mousePress(emp, Qt::LeftButton, {}, title);
    QMouseEvent move(QEvent::MouseMove, QPointF(title - QPoint(500, -40)), emp->mapToGlobal(QPointF(title - QPoint(500, -40))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(emp, &move);
    QTest::mouseRelease(emp, Qt::LeftButton, {}, title - QPoint(500, -40));
    Flush();
    EXPECT_EQ(emp->x(), 0);
    EXPECT_EQ(Design().Box(emp->BoxId())->Rect.topLeft(), emp->pos());
    const std::array<QPoint, 4> after = Designer()->JoinLine(0);
    EXPECT_NE(before[3], after[3]);
    // Now the from-box stands left: the line leaves its right side.
    EXPECT_EQ(after[0].x(), emp->x() + emp->width());

    // Typing greys the boxes out; reading the text brings them back.
    EXPECT_TRUE(dept->isEnabled());
    Focus(Window->txtSQL);
    Window->txtSQL->append(QStringLiteral("\n"));
    EXPECT_FALSE(dept->isEnabled());
    Focus(Designer());
    Flush();
    EXPECT_TRUE(Designer()->BoxWidgets().first()->isEnabled());

    // A double click on the line opens the join dialog; 削除 removes the join.
    const std::array<QPoint, 4> line = Designer()->JoinLine(0);
    const QPoint mid = (line[1] + line[2]) / 2;
    EXPECT_GE(Designer()->JoinAt(mid), 0);
    // Far from the segment but on the line through it: no hit.
    const QPoint beyond = line[2] + (line[2] - line[1]) * 3;
    EXPECT_EQ(Designer()->JoinAt(beyond), -1);
    OnModalDialog<TfrmSQLBldConnect>([](TfrmSQLBldConnect *d) { d->btnDelete->click(); });
    QTest::mouseDClick(Designer()->Canvas(), Qt::LeftButton, {}, mid);
    Flush();
    EXPECT_TRUE(Design().Joins().isEmpty());
    EXPECT_FALSE(Text().contains(QStringLiteral("WHERE")));
}

TEST_F(BuilderTest, TheJoinDialog)
{
    OpenBuilder();
    Window->txtSQL->setText(QStringLiteral("SELECT a.ename FROM emp a, dept b WHERE a.deptno = b.deptno(+)"));
    Focus(Designer());
    Flush();
    ASSERT_EQ(Design().Joins().size(), 1);
    EXPECT_EQ(Design().Joins().first().Kind, TkdSQLBuildJoinType::jtLeftOuter);
    // Preselected columns and operator; Cancel changes nothing.
    OnModalDialog<TfrmSQLBldConnect>([](TfrmSQLBldConnect *d) {
        EXPECT_EQ(d->cmbColumn1->currentText(), QStringLiteral("deptno"));
        EXPECT_EQ(d->cmbColumn2->currentText(), QStringLiteral("deptno"));
        EXPECT_EQ(d->FConnectType->checkedId(), 0);
        EXPECT_TRUE(d->chkLeftFull->isChecked());
        EXPECT_FALSE(d->chkLeftFull->isVisible());
        EXPECT_EQ(d->cmbColumn1->findText(QStringLiteral("*")), -1);
        EXPECT_EQ(d->grpTable1->title(), QStringLiteral(" emp の列選択 "));
        d->btnCancel->click();
    });
    EXPECT_FALSE(Window->SQLDesignConnectDblClick(0));
    // OK takes the columns and operator and keeps the outer kind; without a column no OK.
    OnModalDialog<TfrmSQLBldConnect>([](TfrmSQLBldConnect *d) {
        d->cmbColumn2->setCurrentIndex(-1);
        EXPECT_FALSE(d->btnOk->isEnabled());
        d->cmbColumn2->setCurrentIndex(d->cmbColumn2->findText(QStringLiteral("dname")));
        d->cmbColumn1->setCurrentIndex(d->cmbColumn1->findText(QStringLiteral("ename")));
        d->FConnectType->button(5)->setChecked(true);
        EXPECT_TRUE(d->btnOk->isEnabled());
        d->btnOk->click();
    });
    const std::array<QPoint, 4> line = Designer()->JoinLine(0);
    QTest::mouseDClick(Designer()->Canvas(), Qt::LeftButton, {}, (line[1] + line[2]) / 2);
    Flush();
    const TSqlDesignJoin &j = Design().Joins().first();
    EXPECT_EQ(j.FromColumn, QStringLiteral("ename"));
    EXPECT_EQ(j.ToColumn, QStringLiteral("dname"));
    EXPECT_EQ(j.Op, TkdSQLBuildConnectType::ctNE);
    EXPECT_EQ(j.Kind, TkdSQLBuildJoinType::jtLeftOuter);
    // Regenerated, the join is written as ANSI.
    EXPECT_TRUE(Text().contains(QStringLiteral("LEFT JOIN dept b ON a.ename != b.dname"))) << Text().toStdString();
}

TEST_F(BuilderTest, TheColumnGrid)
{
    OpenBuilder();
    AddFromChooser({"emp"});
    TSQLBuildBox *emp = Designer()->BoxWidgets().first();
    TkdStringGrid *g = Window->grdColumn;
    // A double click with "*" and ename selected: a.* and a.ename, both shown.
    emp->List()->item(0)->setSelected(true);
    emp->List()->item(2)->setSelected(true);
    QTest::mouseDClick(emp->List()->viewport(), Qt::LeftButton, {}, emp->List()->visualItemRect(emp->List()->item(2)).center());
    Flush();
    ASSERT_GE(g->RowCount(), 4);
    EXPECT_EQ(g->Cells(0, 1), QStringLiteral("a.*"));
    EXPECT_EQ(g->Cells(0, 2), QStringLiteral("a.ename"));
    EXPECT_TRUE(g->Checked(2, 1));
    EXPECT_TRUE(g->Checked(2, 2));
    EXPECT_TRUE(g->Cells(0, g->RowCount() - 1).isEmpty());
    // The drop-down of column 0 offers every item with its qualifier.
    QStringList items;
    g->OnGetPickListitems(0, 1, items);
    EXPECT_EQ(items, (QStringList{"a.*", "a.empno", "a.ename", "a.sal", "a.deptno"}));
    // Typing an expression into the entry row: a new entry row, shown, in the text at once.
    const int entry = g->RowCount() - 1;
    g->StoreEditText(0, entry, QStringLiteral("a.sal * 12"));
    Flush();
    EXPECT_EQ(g->RowCount(), entry + 2);
    EXPECT_TRUE(g->Checked(2, entry));
    EXPECT_TRUE(Text().contains(QStringLiteral("a.sal * 12"))) << Text().toStdString();
    // Direction and position empty each other.
    g->StoreEditText(3, 1, QStringLiteral("降順"));
    Flush();
    EXPECT_EQ(g->Cells(4, 1), QStringLiteral("1"));
    g->StoreEditText(4, 1, QString());
    Flush();
    EXPECT_TRUE(g->Cells(3, 1).isEmpty());
    g->StoreEditText(3, 2, QStringLiteral("昇順"));
    Flush();
    g->StoreEditText(3, 2, QString());
    Flush();
    EXPECT_TRUE(g->Cells(4, 2).isEmpty());
    EXPECT_FALSE(Text().contains(QStringLiteral("ORDER")));
    // The row tool bar: down, up, insert, delete.
    g->SetCurrentCell(0, 1);
    Window->btnDownColumn->trigger();
    EXPECT_EQ(g->Cells(0, 2), QStringLiteral("a.*"));
    EXPECT_EQ(g->Row(), 2);
    Window->btnUpColumn->trigger();
    EXPECT_EQ(g->Cells(0, 1), QStringLiteral("a.*"));
    Window->btnInsColumn->trigger();
    EXPECT_TRUE(g->Cells(0, 1).isEmpty());
    Window->btnDelColumn->trigger();
    EXPECT_EQ(g->Cells(0, 1), QStringLiteral("a.*"));

    // Under INSERT, columns 3 to 6 are not live and column 2 only shows.
    Window->mnuSQLInsert->trigger();
    AddFromChooser({"emp"});
    for (int c : {3, 4, 5, 6})
        EXPECT_FALSE(TkdSQLDesigner::CellEditable(TkdSQLType::sqltInsert, c)) << c;
    EXPECT_EQ(g->EditStyles(2), geViewCheckBox);
    g->SetCurrentCell(4, 1);
    Flush();
    EXPECT_EQ(g->editTriggers(), QAbstractItemView::NoEditTriggers);
    g->SetCurrentCell(1, 1);
    Flush();
    EXPECT_NE(g->editTriggers(), QAbstractItemView::NoEditTriggers);
    // Under UPDATE with an empty alias box, references without qualifier, not shown.
    Window->mnuSQLUpdate->trigger();
    AddFromChooser({"emp"});
    TSQLBuildBox *u = Designer()->BoxWidgets().first();
    u->List()->item(1)->setSelected(true);
    QTest::mouseDClick(u->List()->viewport(), Qt::LeftButton, {}, u->List()->visualItemRect(u->List()->item(1)).center());
    Flush();
    EXPECT_EQ(g->Cells(0, 1), QStringLiteral("ename"));
    EXPECT_FALSE(g->Checked(2, 1));
    // A drop of column items on the grid does the same.
    u->List()->clearSelection();
    u->List()->item(2)->setSelected(true);
    QMimeData data;
    EXPECT_TRUE(Drop(g->viewport(), QPoint(20, 20), u->List(), &data));
    EXPECT_EQ(g->Cells(0, 2), QStringLiteral("sal"));
}

TEST_F(BuilderTest, AliasRenamesAndRefusedTextsAndCatalogErrors)
{
    OpenBuilder();
    AddFromChooser({"emp"});
    TSQLBuildBox *emp = Designer()->BoxWidgets().first();
    Window->grdColumn->StoreEditText(0, 1, QStringLiteral("a.ename || 'a.x' || data.y"));
    Flush();
    Focus(emp->AliasEdit());
    QTest::keyClick(emp->AliasEdit(), Qt::Key_Backspace);
    QTest::keyClicks(emp->AliasEdit(), QStringLiteral("e"));
    Flush();
    EXPECT_EQ(Window->grdColumn->Cells(0, 1), QStringLiteral("e.ename || 'a.x' || data.y"));
    EXPECT_TRUE(Text().contains(QStringLiteral("emp e"))) << Text().toStdString();

    // A text the builder cannot show: one warning per changed text; the editor stays.
    ScriptedMessageBoxes boxes;
    boxes.Answer(IDOK);
    const QString refused = QStringLiteral("SELECT a FROM emp UNION SELECT b FROM dept");
    Window->txtSQL->setText(refused);
    Focus(Designer());
    Flush();
    ASSERT_EQ(boxes.Shown().size(), 1);
    EXPECT_EQ(boxes.Last().text, kRefused);
    EXPECT_EQ(boxes.Last().flags & 0xF0, MB_ICONWARNING);
    EXPECT_TRUE(Design().Boxes().isEmpty());
    EXPECT_EQ(Text(), refused);
    Focus(Window->grdColumn);
    Focus(Window->txtSQL);
    Focus(Designer());
    Flush();
    EXPECT_EQ(boxes.Shown().size(), 1);

    // A catalog error while adding: one message; the builder stays usable.
    Window->txtSQL->clear();
    Focus(Designer());
    Flush();
    testdb::exec(conn(), QStringLiteral("SELECT pg_terminate_backend(%1)").arg(Conn->dbsMain()->backendPid()));
    boxes.Answer(IDOK);
    EXPECT_FALSE(GuardedCall([&] { Designer()->AddTable(schema(), QStringLiteral("emp")); }));
    EXPECT_EQ(boxes.Shown().size(), 2);
    EXPECT_FALSE(Designer()->SQLDesign());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(Design().Boxes().size(), 1);
}

// Statements over columns a and "A", which differ only in letter case, read into the builder
// and written again after a change made there (a row added and taken away again with the
// grid's row buttons): the
// statement written again updates or selects exactly the rows the original does, both run on
// the server. Before, conditions and sort keys found their grid rows without regard to case,
// so UPDATE … WHERE "a" = 'low' came out as … WHERE "A" = 'low' and updated other rows; and
// a WHERE condition on a name that is also a column's alias moved onto that column.
TEST_F(BuilderTest, StatementsOverLookAlikeColumnsReachTheSameRowsWhenWrittenAgain)
{
    exec(QStringLiteral("CREATE TABLE cols (id int PRIMARY KEY, a text, \"A\" text)"));
    exec(QStringLiteral("INSERT INTO cols VALUES (1, 'low', 'LOW'), (2, 'LOW', 'low'), (3, 'low', 'low'), (4, 'x', 'y')"));
    // What a statement does: the table after an UPDATE (rolled back), the rows of a SELECT.
    auto effect = [this](const QString &statement) {
        if (statement.trimmed().startsWith(QStringLiteral("UPDATE"), Qt::CaseInsensitive)) {
            exec(QStringLiteral("BEGIN"));
            exec(statement);
            const QString table = scalar(QStringLiteral("SELECT string_agg(format('%s|%s|%s', id, a, \"A\"), ',' ORDER BY id) FROM cols"));
            exec(QStringLiteral("ROLLBACK"));
            return table;
        }
        return scalar(QStringLiteral("SELECT json_agg(q)::text FROM (") + statement + QStringLiteral(") q"));
    };
    OpenBuilder();
    const QString statements[] = {
        QStringLiteral("UPDATE cols SET \"A\" = 'x' WHERE \"a\" = 'low'"),
        QStringLiteral("UPDATE cols SET a = 'x' WHERE \"A\" = 'low'"),
        QStringLiteral("SELECT id, a, \"A\" FROM cols WHERE \"a\" = 'low' ORDER BY \"A\", id"),
        QStringLiteral("SELECT id, \"A\", a FROM cols WHERE \"A\" = 'low' ORDER BY a DESC, id"),
        QStringLiteral("SELECT \"A\", id FROM cols WHERE A <> 'x' ORDER BY \"A\" DESC, id DESC"),
        QStringLiteral("SELECT \"A\" AS a, id FROM cols WHERE a = 'low' ORDER BY id"),
        QStringLiteral("SELECT c.id, c.\"A\" FROM cols c WHERE c.\"a\" = 'LOW' OR c.\"A\" = 'LOW' ORDER BY c.a, c.id"),
    };
    for (const QString &statement : statements) {
        SCOPED_TRACE(statement.toStdString());
        const QString written = WrittenAgain(statement);
        ASSERT_NE(written, statement) << "the builder wrote the statement again";
        EXPECT_EQ(effect(written), effect(statement)) << written.toStdString();
    }
}

// A select item's alias that the server takes as a column label only after AS (year, over,
// filter, day … as pg_get_keywords() marks them) keeps its AS when the builder writes the
// statement again, as does every alias the text wrote with AS, and the statement written
// again returns the original's rows on the server. Before, the builder wrote
// "c.NAME YEAR" and the server refused it with a syntax error.
TEST_F(BuilderTest, AnAliasThatNeedsAsKeepsItWhenWrittenAgain)
{
    exec(QStringLiteral("CREATE TABLE customers (customer_id int PRIMARY KEY, name text)"));
    exec(QStringLiteral("INSERT INTO customers VALUES (1, 'a'), (2, 'b'), (3, 'c'), (4, 'd'), (7, 'x')"));
    auto rows = [this](const QString &statement) {
        return scalar(QStringLiteral("SELECT json_agg(q)::text FROM (") + statement + QStringLiteral(") q"));
    };
    OpenBuilder();
    const QStringList labels = scalar(QStringLiteral("SELECT string_agg(word, ',' ORDER BY word) FROM pg_get_keywords() "
                                                     "WHERE NOT barelabel AND catcode = 'U'"))
                                   .split(u',');
    ASSERT_TRUE(labels.contains(QStringLiteral("year")) && labels.contains(QStringLiteral("over"))) << labels.join(u' ').toStdString();
    for (const QString &label : labels + QStringList{QStringLiteral("char"), QStringLiteral("\"Year\"")}) {
        SCOPED_TRACE(label.toStdString());
        const QString statement = QStringLiteral("SELECT c.name AS %1, c.customer_id AS id FROM customers c "
                                                 "WHERE c.customer_id < 5 ORDER BY c.customer_id")
                                      .arg(label);
        const QString written = WrittenAgain(statement);
        ASSERT_NE(written, statement) << "the builder wrote the statement again";
        EXPECT_EQ(rows(written), rows(statement)) << written.toStdString();
    }
    // AS stays where the text wrote it, and none is added where the text had none.
    const QString written = WrittenAgain(QStringLiteral("SELECT c.name AS nm, c.customer_id ident FROM customers c"));
    EXPECT_TRUE(written.contains(QRegularExpression(QStringLiteral("\\bAS\\s+nm\\b"), QRegularExpression::CaseInsensitiveOption)))
        << written.toStdString();
    EXPECT_FALSE(written.contains(QRegularExpression(QStringLiteral("\\bAS\\s+ident\\b"), QRegularExpression::CaseInsensitiveOption)))
        << written.toStdString();
    EXPECT_EQ(rows(written), rows(QStringLiteral("SELECT c.name AS nm, c.customer_id ident FROM customers c")));
}

// Statements whose literals, escape and Unicode strings (continued on the next line too),
// dollar-quoted bodies and quoted names hold line breaks (LF, CR LF, a lone CR), read into the
// builder and written again after a change made there (a row added and taken away again), and
// made a view by the kind menu: every token comes back byte for byte, and the statement
// written again selects, deletes and updates exactly the rows the original does, the view
// gives the original's rows (all run on the server). Before, the reading made every LF a
// CR LF, and a condition's line breaks blanks: DELETE … WHERE ename = 'x⏎y' deleted the row
// 'x y', "c⏎d" became another column.
TEST_F(BuilderTest, TokensHoldingLineBreaksComeBackByteForByteWhenWrittenAgain)
{
    using tokensamples::TSample;
    const QList<TSample> values = tokensamples::ValueSamples();
    const QList<TSample> names = tokensamples::NameSamples();
    QStringList columns;
    for (const TSample &n : names)
        columns << n.Text + QStringLiteral(" text");
    exec(QStringLiteral("CREATE TABLE tk (id int PRIMARY KEY, v text, %1)").arg(columns.join(QStringLiteral(", "))));
    // Each sample's value, the look-alikes a changed line break would give, and rows of the
    // name columns.
    int id = 0;
    for (const TSample &v : values)
        exec(QStringLiteral("INSERT INTO tk (id, v) VALUES (%1, %2)").arg(++id).arg(v.Text));
    for (const char *like : {"x y", "x\ny", "x\r\ny", "x\ry", "x\n\ty", "x\r\n\ty", "a b", "a\r\nb", "ab", "A\nB"})
        exec(QStringLiteral("INSERT INTO tk (id, v) VALUES (%1, %2)").arg(++id).arg(QuoteLiteral(QString::fromUtf8(like))));
    for (const TSample &n : names)
        exec(QStringLiteral("INSERT INTO tk (id, %1) VALUES (%2, 'p')").arg(n.Text).arg(++id));
    // What a statement does: the table after a DELETE or UPDATE (rolled back), else its rows.
    auto effect = [this](const QString &statement) {
        if (!statement.trimmed().startsWith(QStringLiteral("SELECT"), Qt::CaseInsensitive)) {
            exec(QStringLiteral("BEGIN"));
            exec(statement);
            const QString table = scalar(QStringLiteral("SELECT json_agg(t ORDER BY id)::text FROM tk t"));
            exec(QStringLiteral("ROLLBACK"));
            return table;
        }
        return scalar(QStringLiteral("SELECT json_agg(q)::text FROM (") + statement + QStringLiteral(") q"));
    };
    struct Case {
        QString name, statement, sample;
    };
    QList<Case> cases;
    for (const TSample &v : values) {
        const QString s = v.Text;
        cases << Case{QString::fromUtf8(v.Name) + QStringLiteral(" select"),
                      QStringLiteral("SELECT t.id, %1 AS w FROM tk t WHERE t.v = %1 ORDER BY t.id").arg(s), s}
              << Case{QString::fromUtf8(v.Name) + QStringLiteral(" delete"), QStringLiteral("DELETE FROM tk WHERE v = %1").arg(s), s}
              << Case{QString::fromUtf8(v.Name) + QStringLiteral(" update"),
                      QStringLiteral("UPDATE tk SET v = %1 || 'z' WHERE v = %1").arg(s), s};
    }
    for (const TSample &n : names) {
        const QString s = n.Text;
        cases << Case{QString::fromUtf8(n.Name) + QStringLiteral(" select"),
                      QStringLiteral("SELECT t.%1, t.id FROM tk t WHERE t.%1 = 'p' ORDER BY t.id").arg(s), s}
              << Case{QString::fromUtf8(n.Name) + QStringLiteral(" update"),
                      QStringLiteral("UPDATE tk SET %1 = 'q' WHERE %1 = 'p'").arg(s), s};
    }
    OpenBuilder();
    ScriptedMessageBoxes boxes;
    int views = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QString written = WrittenAgain(c.statement);
        ASSERT_EQ(Design().Boxes().size(), 1) << written.toStdString();
        ASSERT_NE(written, c.statement) << "the builder wrote the statement again";
        for (const db::SqlToken &t : db::lexSql(c.sample))
            EXPECT_TRUE(written.contains(c.sample.mid(t.FStart, t.FLength))) << written.toStdString();
        const QString expected = effect(c.statement);
        EXPECT_EQ(effect(written), expected) << written.toStdString();
        if (!c.statement.startsWith(QStringLiteral("SELECT")))
            continue;
        // The same design as a view: the kind menu names it, the text made runs.
        const QString view = QStringLiteral("v%1").arg(++views);
        boxes.Answer(IDOK, [view](MessageBoxRequest &r) { r.value = view; });
        Window->mnuSQLCreate->trigger();
        Flush();
        ASSERT_EQ(Designer()->SQLType(), TkdSQLType::sqltCreateView);
        exec(Text());
        EXPECT_EQ(scalar(QStringLiteral("SELECT json_agg(q)::text FROM %1 q").arg(view)), expected) << Text().toStdString();
        Window->mnuSQLSelect->trigger();
        Flush();
    }
}

// Conditions typed into the grid's condition cells stand each in parentheses, the next one on
// a line of its own: an OR binds inside its row's condition, and a "--" comment at the end of
// one comments out nothing more. The statement gives the rows of the same conditions written
// by hand (WHERE and HAVING), and reading it back gives each row its condition again. Before,
// the rows' conditions were glued with a bare AND, so "= 800 OR a.sal = 5000" beside
// "= 10" returned the rows of sal 5000 in any department, and the comment swallowed the AND
// behind it.
TEST_F(BuilderTest, EachConditionOfTheGridStandsAloneInTheStatement)
{
    exec(QStringLiteral("INSERT INTO emp VALUES (1, 'a', 800, 10), (2, 'b', 5000, 20), (3, 'c', 5000, 10), "
                        "(4, 'd', 1200, 10), (5, NULL, 800, 10), (6, 'f', 800, 30)"));
    OpenBuilder();
    AddFromChooser({"emp"});
    TkdStringGrid *g = Window->grdColumn;
    auto rows = [this](const QString &statement) {
        return scalar(QStringLiteral("SELECT json_agg(q)::text FROM (") + statement + QStringLiteral(") q"));
    };
    // WHERE: three rows, each with its condition typed into column 6.
    g->StoreEditText(0, 1, QStringLiteral("a.empno"));
    g->StoreEditText(3, 1, QStringLiteral("昇順"));
    g->StoreEditText(0, 2, QStringLiteral("a.deptno"));
    g->StoreEditText(6, 2, QStringLiteral("= 10"));
    g->StoreEditText(0, 3, QStringLiteral("a.sal"));
    g->StoreEditText(6, 3, QStringLiteral("= 800 OR a.sal = 5000"));
    g->StoreEditText(0, 4, QStringLiteral("a.ename"));
    g->StoreEditText(6, 4, QStringLiteral("IS NOT NULL -- 名前のある行"));
    Flush();
    const QString where = Text();
    EXPECT_EQ(rows(where), rows(QStringLiteral("SELECT a.empno, a.deptno, a.sal, a.ename FROM emp a WHERE a.deptno = 10 "
                                               "AND (a.sal = 800 OR a.sal = 5000) AND a.ename IS NOT NULL ORDER BY a.empno")))
        << where.toStdString();
    EXPECT_EQ(rows(where).count(QStringLiteral("empno")), 2) << where.toStdString();
    // Read back, each row has its own condition again.
    Focus(Window->txtSQL);
    Window->txtSQL->setText(where + QStringLiteral(" "));
    Focus(Designer());
    EXPECT_EQ(g->Cells(6, 2), QStringLiteral("= 10"));
    EXPECT_EQ(g->Cells(6, 4), QStringLiteral("IS NOT NULL"));
    EXPECT_TRUE(g->Cells(6, 3).isEmpty()); // the OR stays one condition of its own
    EXPECT_EQ(rows(Text()), rows(where)) << Text().toStdString();

    // HAVING: the grouped row's condition and a row of its own for the aggregate's.
    Focus(Window->txtSQL);
    Window->txtSQL->setText(QStringLiteral("SELECT a.deptno, count(*) AS n FROM emp a GROUP BY a.deptno ORDER BY a.deptno"));
    Focus(Designer());
    ASSERT_EQ(g->Cells(5, 1), QStringLiteral("GROUP BY"));
    g->StoreEditText(6, 1, QStringLiteral("> 20 OR a.deptno = 10 --"));
    const int entry = g->RowCount() - 1;
    g->StoreEditText(0, entry, QStringLiteral("count(*)"));
    g->StoreEditText(5, entry, QStringLiteral("HAVING"));
    g->StoreEditText(6, entry, QStringLiteral("> 1"));
    Flush();
    const QString having = Text();
    EXPECT_EQ(scalar(QStringLiteral("SELECT string_agg(deptno::text, ',' ORDER BY deptno) FROM (") + having
                     + QStringLiteral(") q")),
              QStringLiteral("10"))
        << having.toStdString();
}

TEST_F(BuilderTest, ScriptFilesOpenSaveAndDrop)
{
    Open();
    QTemporaryDir dir;
    auto write = [&](const QString &name, const QByteArray &bytes) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    };
    const QString b = write("b.sql", "SELECT 2;\n");
    const QString a = write("a.sql", "\xEF\xBB\xBFSELECT 1; -- 一\n");
    const QString c = write("c.sql", QByteArray("\xFF\xFE", 2) + QByteArray::fromRawData(reinterpret_cast<const char *>(u"SELECT 3;"), 18));
    // Three files chosen in any order come in name order; a mark wins over the option.
    SetOpenFilesHook([&](const TOpenFilesRequest &r) {
        EXPECT_TRUE(r.Filter.startsWith(QStringLiteral("SQLファイル(*.sql)|*.sql|テキストファイル(*.txt)|*.txt|")));
        return QStringList{c, a, b};
    });
    Window->actOpen->trigger();
    Flush();
    EXPECT_EQ(Text(), QStringLiteral("SELECT 1; -- 一\nSELECT 2;\nSELECT 3;"));
    EXPECT_FALSE(Window->txtSQL->isUndoAvailable());

    // An unreadable file, a folder, a wrong encoding: a message naming it, the text stays.
    ScriptedMessageBoxes boxes;
    const QString sjis = write("d.sql", QByteArray("SELECT '\x93\xfa\x96\x7b'"));
    for (const QString &bad : {dir.filePath("none.sql"), dir.path(), sjis}) {
        boxes.Answer(IDOK);
        SetOpenFilesHook([&](const TOpenFilesRequest &) { return QStringList{a, bad}; });
        Window->actOpen->trigger();
        Flush();
        EXPECT_TRUE(boxes.Last().text.contains(bad)) << boxes.Last().text.toStdString();
        EXPECT_EQ(Text(), QStringLiteral("SELECT 1; -- 一\nSELECT 2;\nSELECT 3;"));
    }

    // Saving writes no mark, in UTF-8 and in UTF-16, and tells so.
    Window->txtSQL->setText(QStringLiteral("SELECT '日本';"));
    for (int encoding : {2, 3}) {
        TkdOption::Global().Encoding = encoding;
        const QString out = dir.filePath(QStringLiteral("out%1.sql").arg(encoding));
        SetSaveFileHook([&](const TSaveFileRequest &r) {
            EXPECT_EQ(r.FileName, QStringLiteral("Script.sql"));
            return std::optional<QString>(out);
        });
        boxes.Answer(IDOK);
        Window->actSave->trigger();
        EXPECT_EQ(boxes.Last().text, QStringLiteral("ファイルに出力しました。"));
        QFile f(out);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        if (encoding == 2)
            EXPECT_EQ(bytes, QStringLiteral("SELECT '日本';").toUtf8());
        else
            EXPECT_EQ(bytes.size(), 2 * QStringLiteral("SELECT '日本';").size());
    }
    // A save that fails (a character the code page lacks) keeps the old file.
    TkdOption::Global().Encoding = 0;
    Window->txtSQL->setText(QStringLiteral("SELECT '😀';"));
    const QString kept = dir.filePath(QStringLiteral("out2.sql"));
    SetSaveFileHook([&](const TSaveFileRequest &) { return std::optional<QString>(kept); });
    boxes.Answer(IDOK);
    Window->actSave->trigger();
    EXPECT_TRUE(boxes.Last().text.contains(kept));
    QFile old(kept);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QStringLiteral("SELECT '日本';").toUtf8());
    TkdOption::Global().Encoding = 2;

    // Dropped files replace a modified text after a Yes; the undo list is empty.
    Window->txtSQL->setText(QStringLiteral("edited"));
    Window->txtSQL->setModified(true);
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(b), QUrl::fromLocalFile(a)});
    boxes.Answer(IDNO);
    EXPECT_TRUE(Drop(Window->txtSQL->viewport(), QPoint(10, 10), nullptr, &files));
    EXPECT_EQ(Text(), QStringLiteral("edited"));
    boxes.Answer(IDYES);
    EXPECT_TRUE(Drop(Window->txtSQL->viewport(), QPoint(10, 10), nullptr, &files));
    EXPECT_EQ(Text(), QStringLiteral("SELECT 1; -- 一\nSELECT 2;\n"));
    EXPECT_FALSE(Window->txtSQL->isUndoAvailable());
    EXPECT_EQ(boxes.Pending(), 0);
}

TEST_F(BuilderTest, HistoryStepsAndOpenedFilesAreReadIntoAVisibleBuilder)
{
    OpenBuilder();
    Run(QStringLiteral("SELECT e.ename FROM emp e"));
    Run(QStringLiteral("SELECT d.dname FROM dept d"));
    Window->actPrevExecute();
    Flush();
    ASSERT_EQ(Design().Boxes().size(), 1);
    EXPECT_EQ(Design().Boxes().first().Name, QStringLiteral("emp"));
    Window->actNextExecute();
    Flush();
    EXPECT_EQ(Design().Boxes().first().Name, QStringLiteral("dept"));
    QTemporaryDir dir;
    QFile f(dir.filePath("q.sql"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("SELECT a.empno FROM emp a, dept b WHERE a.deptno = b.deptno\n");
    f.close();
    SetOpenFilesHook([&](const TOpenFilesRequest &) { return QStringList{f.fileName()}; });
    Window->actOpen->trigger();
    Flush();
    EXPECT_EQ(Design().Boxes().size(), 2);
    EXPECT_EQ(Design().Joins().size(), 1);
}

TEST_F(BuilderTest, F6PopsCodeAssist)
{
    InstallControlHooks();
    TkdOption::Global().CodeAssist = true;
    Open();
    Window->activateWindow();
    Focus(Window->txtSQL);
    Window->txtSQL->setText(QStringLiteral("SELECT * FROM emp e WHERE e."));
    Window->txtSQL->setCursorPosition(0, Window->txtSQL->text().size());
    QTest::keyClick(Window->txtSQL, Qt::Key_F6);
    Flush();
    ASSERT_NE(Window->txtSQL->CodeAssist, nullptr);
    Window->txtSQL->CloseCodeAssist(false);
    RemoveControlHooks();
}

TEST_F(BuilderTest, ScreenshotOfThreeJapaneseBoxesWithAnOuterJoin)
{
    exec(QStringLiteral("CREATE TABLE \"社員\" (\"社員番号\" int PRIMARY KEY, \"氏名\" text, \"部門コード\" int, \"給与\" numeric)"));
    exec(QStringLiteral("CREATE TABLE \"部門\" (\"部門コード\" int PRIMARY KEY, \"部門名\" text)"));
    exec(QStringLiteral("CREATE TABLE \"賞与\" (\"社員番号\" int, \"金額\" numeric)"));
    Main->resize(1100, 1000);
    OpenBuilder();
    Window->parentWidget()->resize(1000, 900);
    Flush();
    Window->btnShowDesign->click();
    Window->btnShowDesign->click();
    Flush();
    Window->txtSQL->setText(QStringLiteral(
        "SELECT a.\"氏名\", b.\"部門名\", c.\"金額\" FROM \"社員\" a JOIN \"部門\" b ON a.\"部門コード\" = b.\"部門コード\" "
        "LEFT JOIN \"賞与\" c ON a.\"社員番号\" = c.\"社員番号\" WHERE a.\"給与\" > 300000 ORDER BY b.\"部門名\""));
    Focus(Designer());
    Flush();
    ASSERT_EQ(Design().Boxes().size(), 3);
    ASSERT_EQ(Design().Joins().size(), 2);
    // Written again: the outer join comes out as LEFT JOIN.
    Window->mnuSQLSelect->trigger();
    Flush();
    EXPECT_TRUE(Text().contains(QStringLiteral("LEFT JOIN 賞与 c ON a.社員番号 = c.社員番号"))) << Text().toStdString();
    // Room for the three boxes; the joined box sits lower, so lines and labels show apart.
    Window->splSQL->setSizes({720, 160});
    Window->splBuild->setSizes({560, 160});
    Window->pnlBuild->setSizes({360, 200});
    Designer()->BoxWidgets().at(1)->move(300, 16);
    Designer()->BoxWidgets().at(2)->move(300, 170);
    Flush();
    const QString dir = qEnvironmentVariable("VANTOR_SCREENSHOT_DIR", QDir::tempPath());
    EXPECT_TRUE(Window->grab().save(dir + QStringLiteral("/sql_builder.png")));
    OnModalDialog<TfrmSQLBldConnect>([dir](TfrmSQLBldConnect *d) {
        EXPECT_TRUE(d->grab().save(dir + QStringLiteral("/sql_builder_join.png")));
        d->btnCancel->click();
    });
    Window->SQLDesignConnectDblClick(1);
}

} // namespace
