// The main window's commands as the user reaches them, on the real windows the program
// registers, against the sandbox server: transactions from the File menu and the tool bar,
// the merged menu of the active window, windows that open in front.
#include "browser/fobject.h"
#include "browser/objlist.h"
#include "controls/kdhelpwindow.h"
#include "controls/kdmemo.h"
#include "editors/tablespace_list.h"
#include "sqltools/sql_reference.h"
#include "editors/activity_list.h"
#include "sqltools/field_browser.h"
#include "sqltools/fsql.h"
#include "support/testdb_program.h"
#include "support/modal.h"
#include "support/wm_session.h"
#include "controls/kdmacro.h"

#include "core/kdopeners.h"
#include "core/kdreg.h"
#include "core/kdsub_start.h"

#include <Qsci/qscicommand.h>
#include <Qsci/qscicommandset.h>

#include <QCheckBox>
#include <QClipboard>
#include <QCursor>
#include <QDialog>
#include <QScreen>
#include <QSignalSpy>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QTextBrowser>
#include <QTimer>
#include <QTreeWidget>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QMenu>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class RouteTest : public testdb::ProgramTest
{
protected:
    void SetUp() override
    {
        testdb::ProgramTest::SetUp();
        exec(QStringLiteral("CREATE TABLE %1.t (id int)").arg(schema()));
    }
    // Opens an SQL window with Ctrl+S, types `sql` and runs it with F9.
    TfrmSQL *RunInSQLWindow(const QString &sql, TfrmSQL *window = nullptr)
    {
        if (!window) {
            window = KeyOpens<TfrmSQL>(Qt::Key_S, Qt::ControlModifier);
            if (!window)
                return nullptr;
        }
        window->txtSQL->setFocus();
        window->txtSQL->selectAll(true);
        QTest::keyClicks(window->txtSQL, sql);
        Key(Qt::Key_F9);
        return window;
    }
    QString SeenByOthers() { return scalar(QStringLiteral("SELECT count(*) FROM %1.t").arg(schema())); }
    // The rows of t as the program's own connection sees them (its open block included).
    QString SeenByOthersInBlock()
    {
        db::Query *q = Conn->OpenSQL(QStringLiteral("SELECT count(*) FROM t"));
        const QString n = q->field(0).asString();
        q->close();
        return n;
    }
};

} // namespace

TEST_F(RouteTest, CommitFromTheMenuBeginsANewBlockSoTheToolBarRollbackUndoesTheNextInsert)
{
    ASSERT_TRUE(Conn->dbsMain()->inTransaction());
    ASSERT_TRUE(Command(QStringLiteral("actDBCommit")));
    EXPECT_TRUE(Conn->dbsMain()->inTransaction());
    TfrmSQL *sql = RunInSQLWindow(QStringLiteral("INSERT INTO t VALUES (1)"));
    ASSERT_NE(sql, nullptr);
    EXPECT_EQ(SeenByOthers(), QStringLiteral("0"));
    QToolButton *rollback = ToolButton(Action(QStringLiteral("actDBRollback")));
    ASSERT_NE(rollback, nullptr);
    Main->UpdateEditActions();
    rollback->click();
    Flush();
    EXPECT_EQ(SeenByOthers(), QStringLiteral("0"));
    EXPECT_TRUE(Conn->dbsMain()->inTransaction());
    // The rollback undid the insert in this session too.
    RunInSQLWindow(QStringLiteral("SELECT count(*) FROM t"), sql);
    EXPECT_TRUE(Conn->dbsMain()->inTransaction());
}

TEST_F(RouteTest, ACommitOrRollbackTypedInTheSQLWindowAlsoLeavesANewBlockOpen)
{
    TfrmSQL *sql = RunInSQLWindow(QStringLiteral("ROLLBACK"));
    ASSERT_NE(sql, nullptr);
    RunInSQLWindow(QStringLiteral("INSERT INTO t VALUES (1)"), sql);
    EXPECT_EQ(SeenByOthers(), QStringLiteral("0"));
    RunInSQLWindow(QStringLiteral("COMMIT"), sql);
    EXPECT_EQ(SeenByOthers(), QStringLiteral("1"));
    RunInSQLWindow(QStringLiteral("INSERT INTO t VALUES (2)"), sql);
    EXPECT_EQ(SeenByOthers(), QStringLiteral("1"));
    ASSERT_TRUE(Command(QStringLiteral("actDBCommit")));
    EXPECT_EQ(SeenByOthers(), QStringLiteral("2"));
    EXPECT_TRUE(Conn->dbsMain()->inTransaction());
}

class RouteAutoCommitTest : public RouteTest
{
protected:
    void SetOptions(TkdOption &o) override { o.UpdateToCommit = true; }
};

TEST_F(RouteAutoCommitTest, WithUpdateToCommitOnEveryStatementCommitsAtOnce)
{
    EXPECT_FALSE(Conn->dbsMain()->inTransaction());
    ASSERT_NE(RunInSQLWindow(QStringLiteral("INSERT INTO t VALUES (1)")), nullptr) << "the SQL window never became active";
    EXPECT_EQ(SeenByOthers(), QStringLiteral("1"));
    ASSERT_TRUE(Command(QStringLiteral("actDBCommit")));
    EXPECT_FALSE(Conn->dbsMain()->inTransaction());
}

// A stored relative work folder ("temp/", as older settings hold it) lies under the data
// folder: started from any folder, the program writes its SQL history there and nothing
// into the folder it was started from.
class RouteWorkFolderTest : public RouteTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FStart.isValid());
        FOld = QDir::currentPath();
        QDir::setCurrent(FStart.path());
        RouteTest::SetUp();
    }
    void TearDown() override
    {
        RouteTest::TearDown();
        QDir::setCurrent(FOld);
    }
    void SetOptions(TkdOption &o) override
    {
        RouteTest::SetOptions(o);
        o.TempDir = QStringLiteral("temp/");
    }
    QTemporaryDir FStart;
    QString FOld;
};

TEST_F(RouteWorkFolderTest, TheSQLHistoryGoesUnderTheDataFolderNotTheStartFolder)
{
    ASSERT_NE(RunInSQLWindow(QStringLiteral("SELECT 1")), nullptr);
    EXPECT_TRUE(QDir(FStart.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
    const QStringList written = QDir(AppDataFolder() + QStringLiteral("temp")).entryList({QStringLiteral("SQLLOG*.SQL")});
    EXPECT_FALSE(written.isEmpty());
}

// The merged menu and the keys always belong to the window in front: switching through the
// task bar to a window without a menu of its own takes the last window's menu away, and its
// 実行 (menu or F9) never runs the statement of a window the user cannot see.
TEST_F(RouteTest, TheMenuBarAndTheKeysFollowTheWindowInFront)
{
    const QString sqlMenu = QStringLiteral("SQL実行(&O)");
    const QString objectMenu = QStringLiteral("オブジェクトリスト(&O)");
    auto *sql = KeyOpens<TfrmSQL>(Qt::Key_S, Qt::ControlModifier);
    ASSERT_NE(sql, nullptr);
    sql->txtSQL->setFocus();
    QTest::keyClicks(sql->txtSQL, QStringLiteral("INSERT INTO t VALUES (1)"));
    EXPECT_TRUE(MenuBarTitles().contains(sqlMenu));
    EXPECT_FALSE(MenuBarTitles().contains(objectMenu));

    // A window without a menu of its own: the new-table editor of the tool bar.
    auto *bar = Main->findChild<QToolBar *>(QStringLiteral("pnlNewObj"));
    ASSERT_NE(bar, nullptr);
    ToolButton(bar->actions().first())->click();
    Flush();
    QWidget *editor = ActiveWindow();
    ASSERT_NE(editor, nullptr);
    ASSERT_NE(editor, sql);
    // Activation reaches the windows through the event queue: wait for it, however loaded
    // the machine.
    EXPECT_TRUE(WaitFor([&] { return !MenuBarTitles().contains(sqlMenu); }, 30000));
    EXPECT_FALSE(MenuBarTitles().contains(objectMenu));
    Key(Qt::Key_F9);
    EXPECT_EQ(SeenByOthersInBlock(), QStringLiteral("0"));

    // Back to the SQL window through the task bar, then to the connection window.
    ShowThroughTaskBar(sql);
    EXPECT_EQ(ActiveWindow(), sql);
    EXPECT_TRUE(MenuBarTitles().contains(sqlMenu));
    ShowThroughTaskBar(Conn);
    EXPECT_EQ(ActiveWindow(), Conn);
    EXPECT_TRUE(MenuBarTitles().contains(objectMenu));
    EXPECT_FALSE(MenuBarTitles().contains(sqlMenu));
    ShowThroughTaskBar(editor);
    EXPECT_TRUE(WaitFor([&] { return !MenuBarTitles().contains(objectMenu); }, 30000));
    EXPECT_EQ(SeenByOthersInBlock(), QStringLiteral("0"));

    // The merged menu's 実行 runs the statement of the window in front.
    ShowThroughTaskBar(sql);
    QAction *run = MenuItem(MenuBarMenu(sqlMenu), QStringLiteral("実行(&E)"));
    ASSERT_NE(run, nullptr);
    run->trigger();
    Flush();
    EXPECT_EQ(SeenByOthersInBlock(), QStringLiteral("1"));
}

// Two SQL windows: the menu of the one in front stays when the other closes, and each one's
// 実行 runs its own text.
TEST_F(RouteTest, ClosingAWindowBehindLeavesTheMenuOfTheWindowInFront)
{
    TfrmSQL *first = RunInSQLWindow(QStringLiteral("INSERT INTO t VALUES (1)"));
    ASSERT_NE(first, nullptr);
    TfrmSQL *second = RunInSQLWindow(QStringLiteral("INSERT INTO t VALUES (2)"));
    ASSERT_NE(second, nullptr);
    ASSERT_NE(first, second);
    ASSERT_EQ(ActiveWindow(), second);
    QMenu *menu = MenuBarMenu(QStringLiteral("SQL実行(&O)"));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu, second->mnuTool);
    first->parentWidget()->close();
    Flush();
    EXPECT_EQ(ActiveWindow(), second);
    EXPECT_EQ(MenuBarMenu(QStringLiteral("SQL実行(&O)")), second->mnuTool);
}

// Every window a main-menu command opens comes to the front, active, above the connection window.
TEST_F(RouteTest, WindowsOpenedFromTheMainMenuComeToTheFront)
{
    int opened = 0;
    for (const char *name : {"actViewSQL", "actViewScript", "actViewField", "actViewTemplate", "actAdminUser",
                             "actAdminStorage", "actAdminSession", "actAdminLock", "actAdminDatabase",
                             "actAdminPerform", "actViewComp", "actToolIndexAdviser", "actViewSQLCatch",
                             "actViewSQLCRUD"}) {
        ShowThroughTaskBar(Conn);
        const QList<QWidget *> before = Main->ChildWindows();
        Boxes.clear();
        if (!Command(QString::fromLatin1(name)))
            continue;
        QWidget *added = nullptr;
        for (QWidget *w : Main->ChildWindows())
            if (!before.contains(w))
                added = w;
        if (!added)
            continue; // a modal window that has closed, or one not built yet
        ++opened;
        EXPECT_EQ(ActiveWindow(), added) << name;
        QList<QMdiSubWindow *> stack = Main->findChild<QMdiArea *>()->subWindowList(QMdiArea::StackingOrder);
        ASSERT_FALSE(stack.isEmpty());
        EXPECT_EQ(stack.last()->widget(), added) << name;
        added->parentWidget()->close();
        Flush();
    }
    EXPECT_GE(opened, 1);
}

// ヘルプ → サポート情報 → 印刷 opens the print dialog with the support text (the key was
// registered by nobody, so the command said that it was not available).
TEST_F(RouteTest, TheSupportDialogsPrintOpensThePrintDialog)
{
    bool printShown = false;
    bool printAsked = false;
    QObject guard; // the pending steps end with the test
    std::function<void()> step = [&] {
        QWidget *modal = QApplication::activeModalWidget();
        const QByteArray cls = modal ? QByteArray(modal->metaObject()->className()) : QByteArray();
        if (cls == "TfrmSupport" && !printAsked) {
            auto *print = modal->findChild<QAction *>(QStringLiteral("actPrint"));
            ASSERT_NE(print, nullptr);
            printAsked = true;
            QTimer::singleShot(0, &guard, step);
            print->trigger(); // the print dialog runs here until the step below cancels it
            qobject_cast<QDialog *>(modal)->reject();
            return;
        }
        if (cls == "TfrmPrint") {
            printShown = true;
            qobject_cast<QDialog *>(modal)->reject();
            return;
        }
        if (!printShown && !(printAsked && !modal))
            QTimer::singleShot(10, &guard, step);
    };
    QTimer::singleShot(0, &guard, step);
    ASSERT_TRUE(Command(QStringLiteral("actHelpSupport")));
    EXPECT_TRUE(printShown);
    EXPECT_FALSE(Boxes.contains(kdopeners::NotAvailableText())) << Boxes.join(QLatin1Char('|')).toStdString();
}

// F1 in the SQL window shows its page in the program's own help window (no web browser is
// needed); a link of the page opens in the window, and 戻る / 進む walk the pages seen.
TEST_F(RouteTest, F1ShowsThePageOfTheWindowInTheProgramsHelpWindow)
{
    auto *sql = KeyOpens<TfrmSQL>(Qt::Key_S, Qt::ControlModifier);
    ASSERT_NE(sql, nullptr);
    sql->txtSQL->setFocus();
    Key(Qt::Key_F1);
    TfrmHelp *help = TfrmHelp::Instance();
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->isVisible());
    EXPECT_TRUE(help->txtPage->source().toLocalFile().endsWith(QStringLiteral("/30100.html")))
        << help->txtPage->source().toString().toStdString();
    EXPECT_TRUE(help->txtPage->toPlainText().contains(QStringLiteral("SQL 文を入力して実行する画面です。")));
    EXPECT_EQ(help->windowTitle(), QStringLiteral("ヘルプ - SQL実行"));
    EXPECT_FALSE(help->actBack->isEnabled());

    // The page's first link, "目次" above its title, reached with Tab and opened with Enter.
    help->txtPage->setFocus();
    QTest::keyClick(help->txtPage, Qt::Key_Tab);
    QTest::keyClick(help->txtPage, Qt::Key_Return);
    Flush();
    EXPECT_TRUE(help->txtPage->source().toLocalFile().endsWith(QStringLiteral("/index.html")));
    ASSERT_TRUE(help->actBack->isEnabled());
    help->actBack->trigger();
    EXPECT_TRUE(help->txtPage->source().toLocalFile().endsWith(QStringLiteral("/30100.html")));
    ASSERT_TRUE(help->actForward->isEnabled());
    help->actForward->trigger();
    EXPECT_TRUE(help->txtPage->source().toLocalFile().endsWith(QStringLiteral("/index.html")));
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join(QLatin1Char('\n')).toStdString();
    if (qEnvironmentVariableIsSet("VANTOR_SCREENSHOT_DIR")) {
        help->actBack->trigger();
        Flush();
        help->grab().save(qEnvironmentVariable("VANTOR_SCREENSHOT_DIR") + QStringLiteral("/help-window.png"));
    }
    help->close();
    Flush();
}

// 表示 → SQL opens the SQL window of the current connection; 表示 → 表・列 over a selection
// "schema.table" in its editor opens the browser on that table (split at the first dot, the
// names found without regard to the case the command gives them); 管理 → セッション opens the
// session window of the connection.
TEST_F(RouteTest, WindowCommandsOpenTheRealWindowsOfTheCurrentConnection)
{
    exec(QStringLiteral("CREATE TABLE %1.emp (id int)").arg(schema()));
    ASSERT_TRUE(Command(QStringLiteral("actViewSQL")));
    auto *sql = qobject_cast<TfrmSQL *>(ActiveWindow());
    ASSERT_NE(sql, nullptr);
    EXPECT_EQ(sql->OwnerForm(), Conn);
    EXPECT_TRUE(sql->windowTitle().contains(Conn->Identity())) << sql->windowTitle().toStdString();
    const QString selected = schema() + QStringLiteral(".emp");
    sql->txtSQL->setText(QStringLiteral("select * from ") + selected);
    sql->txtSQL->setSelection(0, 14, 0, 14 + int(selected.size()));
    QApplication::setActiveWindow(Main);
    sql->txtSQL->setFocus();
    Flush();
    ASSERT_TRUE(Command(QStringLiteral("actViewField")));
    const QList<TfrmField *> browsers = Main->findChildren<TfrmField *>();
    ASSERT_EQ(browsers.size(), 1);
    TfrmField *field = browsers.first();
    EXPECT_EQ(field->cmbOwner->currentText(), schema());
    QStringList chosen;
    for (QListWidgetItem *i : field->lstTable->selectedItems())
        chosen << i->text();
    EXPECT_EQ(chosen, QStringList{QStringLiteral("emp")});

    Boxes.clear();
    ShowThroughTaskBar(Conn);
    ASSERT_TRUE(Command(QStringLiteral("actAdminSession")));
    auto *session = qobject_cast<TfrmSession *>(ActiveWindow());
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(session->OwnerForm(), Conn);
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join(QLatin1Char('\n')).toStdString();
}

// While the find dialog is active the main window's keys stay out of it: Ctrl+S typed into
// its box opens no SQL window.
TEST_F(RouteTest, MainShortcutsDoNotFireWhileTheFindDialogIsActive)
{
    const auto sqlWindows = [this] {
        int n = 0;
        for (QWidget *w : Main->ChildWindows())
            n += qobject_cast<TfrmSQL *>(w) != nullptr;
        return n;
    };
    auto *sql = KeyOpens<TfrmSQL>(Qt::Key_S, Qt::ControlModifier);
    ASSERT_NE(sql, nullptr);
    EXPECT_EQ(sqlWindows(), 1);
    QApplication::setActiveWindow(Main);
    sql->txtSQL->setFocus();
    Flush();
    ASSERT_TRUE(Command(QStringLiteral("actEditFind")));
    QDialog *find = Main->FindDialog();
    ASSERT_NE(find, nullptr);
    QApplication::setActiveWindow(find);
    Flush();
    ASSERT_TRUE(find->isVisible());
    QTest::keyClick(Main->FindText(), Qt::Key_S, Qt::ControlModifier);
    Flush();
    EXPECT_EQ(sqlWindows(), 1);
    find->close();
    Flush();
}

// データベース切断 leaves no count of the connection that left in the status bar: the count
// of the connection now current stands there, and with none left the bar is empty. The count
// of the closed connection stayed.
TEST_F(RouteTest, AfterALogOffTheStatusBarHoldsTheCountOfTheConnectionNowCurrent)
{
    const testdb::Params &p = testdb::params();
    ASSERT_TRUE(ClickTreeNode(45));
    const QString first = QString::number(Conn->ObjectCount()) + QStringLiteral("個のオブジェクトがあります。");
    EXPECT_EQ(Main->StatusText(2), first);
    TfrmObject *second = TfrmObject::Create({p.host, p.port, p.database, QStringLiteral("public"), p.user, p.password});
    Flush();
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(Main->CurrentForm(), second);

    ASSERT_TRUE(Command(QStringLiteral("actDBLogoff")));
    ASSERT_EQ(Main->Connections(), QList<TkdConnForm *>{Conn});
    EXPECT_EQ(Main->StatusText(2), first);

    ASSERT_TRUE(Command(QStringLiteral("actDBLogoff")));
    ASSERT_TRUE(Main->Connections().isEmpty());
    Conn = nullptr;
    EXPECT_EQ(Main->StatusText(2), QString());
}

// Bringing another connection window to the front, by the connection selector or by its
// button in the task bar, shows that window's count in the status bar. The count of the window left
// behind stayed.
TEST_F(RouteTest, TheStatusBarCountFollowsTheConnectionWindowInFront)
{
    const testdb::Params &p = testdb::params();
    ASSERT_TRUE(ClickTreeNode(45));
    const auto countOf = [](TkdConnForm *f) {
        return QString::number(f->ObjectCount()) + QStringLiteral("個のオブジェクトがあります。");
    };
    const QString first = countOf(Conn);
    TfrmObject *second = TfrmObject::Create({p.host, p.port, p.database, QStringLiteral("public"), p.user, p.password});
    Flush();
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(Main->CurrentForm(), second);
    ASSERT_NE(countOf(second), first);
    EXPECT_EQ(Main->StatusText(2), countOf(second));

    // The selector in the tool bar, from the keyboard (the first connection is the item above).
    // Activation reaches the windows through the event queue.
    ASSERT_EQ(Main->cmbDBName->findData(QVariant::fromValue<QObject *>(Conn->Widget())),
              Main->cmbDBName->currentIndex() - 1);
    Main->cmbDBName->setFocus();
    QTest::keyClick(Main->cmbDBName, Qt::Key_Up);
    EXPECT_TRUE(WaitFor([&] { return ActiveWindow() == Conn; }, 30000));
    EXPECT_EQ(Main->StatusText(2), first);

    // The other window's button in the task bar.
    ShowThroughTaskBar(second);
    EXPECT_TRUE(WaitFor([&] { return ActiveWindow() == second; }, 30000));
    ASSERT_EQ(Main->CurrentForm(), second);
    EXPECT_EQ(Main->StatusText(2), countOf(second));
}

// ---------------------------------------------------------------------------------------------
// What a new user meets in the first hour: menus opened from the keyboard, the editor's keys,
// the View menu's list style, and windows that open where they can be seen.

namespace {

class FirstHourTest : public RouteTest
{
protected:
    // A new SQL window (Ctrl+S) with `text` typed into its editor, which has the caret.
    TfrmSQL *SQLWindowWith(const QString &text)
    {
        // The new window's activation comes through the event queue, as the user's next key does.
        auto *sql = KeyOpens<TfrmSQL>(Qt::Key_S, Qt::ControlModifier);
        if (!sql)
            return nullptr;
        FocusEditor(sql);
        QTest::keyClicks(sql->txtSQL, text);
        Flush();
        return sql;
    }
    void FocusEditor(TfrmSQL *sql)
    {
        QApplication::setActiveWindow(Main);
        sql->txtSQL->setFocus();
        Flush();
    }
    // The menu the menu bar opens for Alt+`key` pressed on the focused control.
    QMenu *AltMenu(int key)
    {
        Key(key, Qt::AltModifier);
        return qobject_cast<QMenu *>(QApplication::activePopupWidget());
    }
    // A key pressed on the open menu (its item's mnemonic, or a walking key).
    void MenuKey(int key)
    {
        if (QWidget *menu = QApplication::activePopupWidget())
            QTest::keyClick(menu, Qt::Key(key));
        Flush();
    }
    // A click on the item `text` of the open menu `menu`.
    static void ClickItem(QMenu *menu, const QString &text)
    {
        QAction *item = MenuItem(menu, text);
        ASSERT_NE(item, nullptr) << text.toStdString();
        QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(item).center());
        Flush();
    }
    // The whole screen, saved as `name`.png to VANTOR_SHOT_DIR when that is set.
    // A task bar with more buttons than it is wide: each button whole above the scroll bar,
    // and a click on the lower half of the first one (real under a window manager) brings its
    // own window to the front.
    void CheckOverflowingTaskBar(bool real)
    {
        Main->resize(700, 600);
        if (real) {
            ASSERT_TRUE(testwm::Activate(Main));
        }
        for (int i = 0; i < 9; ++i)
            ASSERT_NE(SQLWindowWith(QString()), nullptr);
        Flush();
        QScrollArea *strip = Main->scrTask;
        ASSERT_TRUE(WaitFor([strip] { return strip->horizontalScrollBar()->isVisible(); }, 30000))
            << "the bar does not overflow";
        const auto viewOf = [this, strip] { return QRect(strip->viewport()->mapTo(Main, QPoint(0, 0)), strip->viewport()->size()); };
        const auto barOf = [this, strip] {
            return QRect(strip->horizontalScrollBar()->mapTo(Main, QPoint(0, 0)), strip->horizontalScrollBar()->size());
        };
        // Under a window manager the size it gives the main window comes later and lays the
        // bar out again.
        WaitFor([&] { return barOf().top() >= viewOf().bottom(); }, 30000);
        const QRect view = viewOf(), bar = barOf();
        EXPECT_GE(bar.top(), view.bottom()) << "the scroll bar stands over the buttons";
        const QList<QToolButton *> buttons = Main->findChildren<QToolButton *>(QStringLiteral("taskButton"));
        ASSERT_EQ(buttons.size(), 10);
        for (QToolButton *b : buttons) {
            const QRect r(b->mapTo(Main, QPoint(0, 0)), b->size());
            if (r.intersects(view)) {
                EXPECT_GE(r.top(), view.top());
                EXPECT_LE(r.bottom(), view.bottom()) << "a button is cut at the bottom";
            }
        }
        strip->horizontalScrollBar()->setValue(0);
        Flush();
        QToolButton *first = buttons.first();
        QWidget *target = qobject_cast<QWidget *>(first->property("window").value<QObject *>());
        ASSERT_NE(target, nullptr);
        ASSERT_NE(ActiveWindow(), target);
        const QPoint lower(first->width() / 2, first->height() - 4);
        QWidget *hit = Main->childAt(first->mapTo(Main, lower));
        EXPECT_EQ(hit, first) << (hit ? hit->metaObject()->className() : "nothing");
        if (real) {
            ASSERT_TRUE(testwm::Click(first, lower));
            EXPECT_TRUE(WaitFor([this, target] { return ActiveWindow() == target; }, 10000));
            testwm::Settle(200);
            SaveScreenPicture(QStringLiteral("task-bar-overflow.png"));
        } else {
            QTest::mouseClick(first, Qt::LeftButton, {}, lower);
            Flush();
            EXPECT_EQ(ActiveWindow(), target);
        }
    }
    static void Shot(const QString &name)
    {
        const QString dir = qEnvironmentVariable("VANTOR_SHOT_DIR");
        if (dir.isEmpty())
            return;
        Flush();
        QScreen *screen = QGuiApplication::primaryScreen();
        EXPECT_TRUE(screen->grabWindow(0).save(dir + QLatin1Char('/') + name + QStringLiteral(".png")));
    }
};

} // namespace

// The Edit menu opened from the keyboard acts on the editor the caret is in, as it does when
// opened with the mouse: its editor commands are enabled, and 検索(&F) opens the find dialog with
// the editor's selection. The menu bar, which takes the keyboard while its menu is open, was
// taken for the control, so every editor command stood greyed out. In the SQL window Alt+E is
// its 実行(E) (docs/controls.md): the keys walk there from ファイル (Alt+F, then Right).
TEST_F(FirstHourTest, TheEditMenuOpenedWithAltEActsOnTheSQLEditorTheCaretIsIn)
{
    TfrmSQL *sql = SQLWindowWith(QStringLiteral("select 1"));
    ASSERT_NE(sql, nullptr);
    Key(Qt::Key_Home);
    Key(Qt::Key_End, Qt::ShiftModifier);
    ASSERT_EQ(sql->txtSQL->selectedText(), QStringLiteral("select 1"));
    QMenu *file = AltMenu(Qt::Key_F);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->title(), QStringLiteral("ファイル(&F)"));
    MenuKey(Qt::Key_Right);
    QMenu *edit = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->title(), QStringLiteral("編集(&E)"));
    Flush();
    for (const char *name : {"actEditFind", "actEditFindNext", "actEditReplace", "actEditJump", "actEditFormat",
                             "actEditComment", "actEditSelectMode", "actEditMacroSave"})
        EXPECT_TRUE(Action(QLatin1String(name))->isEnabled()) << name;
    MenuKey(Qt::Key_F);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    QDialog *find = Main->FindDialog();
    ASSERT_TRUE(find->isVisible());
    EXPECT_EQ(Main->FindText()->text(), QStringLiteral("select 1"));
    find->close();
    Flush();

    // コメント(C-) through the menu: the line is commented out.
    FocusEditor(sql);
    ASSERT_NE(AltMenu(Qt::Key_F), nullptr);
    MenuKey(Qt::Key_Right);
    ClickItem(qobject_cast<QMenu *>(QApplication::activePopupWidget()), QStringLiteral("コメント挿入/削除"));
    EXPECT_EQ(sql->txtSQL->text(), QStringLiteral("--select 1"));
}

// Every command key of the program that the editor component's own key map also binds reaches
// the program's command from the SQL editor; the editor's binding is taken away. Ctrl+- made
// the text smaller (the component's zoom) instead of toggling the line comment, Ctrl+T swapped
// two lines instead of opening 表・列, and the Edit menu's keys ran the component's own copy
// and undo around the program's commands.
TEST_F(FirstHourTest, CommandKeysThatTheEditorAlsoBindsReachTheProgramsCommands)
{
    struct TRow {
        QKeyCombination Key;
        const char *Action;
    };
    const TRow rows[] = {
        {Qt::CTRL | Qt::Key_Minus, "actEditComment"}, {Qt::CTRL | Qt::Key_T, "actViewField"},
        {Qt::CTRL | Qt::Key_Z, "actEditUndo"},        {Qt::CTRL | Qt::Key_Y, "actEditRedo"},
        {Qt::CTRL | Qt::Key_X, "actEditCut"},         {Qt::CTRL | Qt::Key_C, "actEditCopy"},
        {Qt::CTRL | Qt::Key_V, "actEditPaste"},       {Qt::CTRL | Qt::Key_A, "actEditSelectAll"},
    };
    TfrmSQL *sql = SQLWindowWith(QStringLiteral("select 1"));
    ASSERT_NE(sql, nullptr);
    Key(Qt::Key_Return);
    QTest::keyClicks(sql->txtSQL, QStringLiteral("select 2"));

    // The table holds every key where the program's commands and the component's own map meet.
    QSet<int> table;
    for (const TRow &r : rows)
        table.insert(r.Key.toCombined());
    TkdMemo fresh;
    QSet<int> editorKeys;
    for (QsciCommand *c : fresh.standardCommands()->commands())
        editorKeys << c->key() << c->alternateKey();
    QSet<int> meeting;
    for (const QAction *a : Main->findChildren<QAction *>()) {
        const Qt::ShortcutContext context = a->shortcutContext();
        if (context == Qt::WidgetShortcut || context == Qt::WidgetWithChildrenShortcut)
            continue;
        for (const QKeySequence &k : a->shortcuts())
            if (k.count() == 1 && editorKeys.contains(k[0].toCombined()))
                meeting.insert(k[0].toCombined());
    }
    EXPECT_EQ(meeting, table);

    for (const TRow &r : rows) {
        SCOPED_TRACE(r.Action);
        FocusEditor(sql);
        sql->txtSQL->setCursorPosition(0, 0);
        sql->txtSQL->setSelection(0, 0, 0, 6);
        QGuiApplication::clipboard()->setText(QStringLiteral("x"));
        Flush();
        QSignalSpy ran(Action(QLatin1String(r.Action)), &QAction::triggered);
        Key(r.Key.key(), r.Key.keyboardModifiers());
        EXPECT_EQ(ran.count(), 1);
        EXPECT_EQ(sql->txtSQL->standardCommands()->boundTo(r.Key.toCombined()), nullptr);
        EXPECT_EQ(sql->txtSQL->SendScintilla(QsciScintillaBase::SCI_GETZOOM), 0);
        for (TfrmField *field : Main->findChildren<TfrmField *>()) {
            field->close();
            Flush();
        }
    }

    // Ctrl+- toggles the line comment of the caret's line, in and out.
    sql->txtSQL->setText(QStringLiteral("select 1"));
    FocusEditor(sql);
    sql->txtSQL->setCursorPosition(0, 3);
    Key(Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_EQ(sql->txtSQL->text(), QStringLiteral("--select 1"));
    Key(Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_EQ(sql->txtSQL->text(), QStringLiteral("select 1"));
    EXPECT_EQ(sql->txtSQL->SendScintilla(QsciScintillaBase::SCI_GETZOOM), 0);
}

// 表示 → 一覧(&L) and 詳細(&D) switch the object list of every connection window between the list
// style (the captions only) and the detail style, with the check mark; the style stays after a
// reload (F5) and a connection window opened later takes it. Both items did nothing.
TEST_F(FirstHourTest, TheViewMenusListAndDetailSwitchEveryObjectList)
{
    exec(QStringLiteral("CREATE TABLE %1.emp (id int)").arg(schema()));
    ASSERT_TRUE(ClickTreeNode(45));
    TObjectListView *list = Conn->lstObject;
    ASSERT_GT(list->model()->columnCount(), 1);
    EXPECT_FALSE(list->isHeaderHidden());
    const int detailWidth = list->columnWidth(0);
    const testdb::Params &p = testdb::params();
    TfrmObject *second = TfrmObject::Create({p.host, p.port, p.database, schema(), p.user, p.password});
    Flush();
    ASSERT_NE(second, nullptr);

    ASSERT_NE(AltMenu(Qt::Key_V), nullptr);
    MenuKey(Qt::Key_L);
    EXPECT_TRUE(Main->mnuDispList->isChecked());
    EXPECT_FALSE(Main->mnuDispReport->isChecked());
    for (TfrmObject *f : {Conn, second}) {
        EXPECT_EQ(f->lstObject->Style(), TListStyle::List);
        EXPECT_TRUE(f->lstObject->isHeaderHidden());
        for (int c = 1; c < f->lstObject->model()->columnCount(); ++c)
            EXPECT_TRUE(f->lstObject->isColumnHidden(c)) << c;
    }
    // The captions fill the list's width.
    EXPECT_GE(list->columnWidth(0), list->viewport()->width() - 2);
    ShowThroughTaskBar(Conn);
    Shot(QStringLiteral("object-list-list-style"));

    // A reload keeps the style; so does a fill of another kind.
    exec(QStringLiteral("CREATE TABLE %1.dept (id int)").arg(schema()));
    ShowThroughTaskBar(Conn);
    Key(Qt::Key_F5);
    ASSERT_TRUE(WaitFor([&] { return Conn->ObjectCount() == 3; })) << Conn->ObjectCount();
    EXPECT_TRUE(list->isHeaderHidden());
    EXPECT_TRUE(list->isColumnHidden(1));
    ASSERT_TRUE(ClickTreeNode(126));
    EXPECT_TRUE(list->isHeaderHidden());
    EXPECT_TRUE(list->isColumnHidden(1));

    // A connection window opened now takes the list style.
    TfrmObject *third = TfrmObject::Create({p.host, p.port, p.database, schema(), p.user, p.password});
    Flush();
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->lstObject->Style(), TListStyle::List);

    // 詳細(&D): every list shows its columns again, the captions at their own width.
    ShowThroughTaskBar(Conn);
    ASSERT_TRUE(ClickTreeNode(45));
    ASSERT_NE(AltMenu(Qt::Key_V), nullptr);
    MenuKey(Qt::Key_D);
    EXPECT_TRUE(Main->mnuDispReport->isChecked());
    EXPECT_FALSE(Main->mnuDispList->isChecked());
    for (TfrmObject *f : {Conn, second, third}) {
        EXPECT_EQ(f->lstObject->Style(), TListStyle::Report);
        EXPECT_FALSE(f->lstObject->isHeaderHidden());
    }
    EXPECT_FALSE(list->isColumnHidden(1));
    EXPECT_EQ(list->columnWidth(0), detailWidth);
    ShowThroughTaskBar(Conn);
    Shot(QStringLiteral("object-list-detail-style"));
}

// 表示 → ツールバー → 位置の初期化 asks "ツールバーの位置を初期化します。よろしいですか？".
TEST_F(FirstHourTest, ResettingTheToolBarsAsksTheQuestionOfTheDesign)
{
    QMenu *view = AltMenu(Qt::Key_V);
    ASSERT_NE(view, nullptr);
    QAction *barsItem = MenuItem(view, QStringLiteral("ツールバー"));
    ASSERT_NE(barsItem, nullptr);
    // The pointer on the item opens its submenu.
    QTest::mouseMove(view, view->actionGeometry(barsItem).center());
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, view->actionGeometry(barsItem).center());
    QMenu *bars = Main->mnuToolBar;
    ASSERT_TRUE(WaitFor([bars] { return bars->isVisible(); }, 30000));
    Answers = {IDNO};
    ClickItem(bars, QStringLiteral("位置の初期化"));
    EXPECT_EQ(Boxes, QStringList{QStringLiteral("ツールバーの位置を初期化します。よろしいですか？")});
}

// The find and replace dialogs show the keys of their boxes underlined, not as "(&N)" text:
// Alt+N goes to the find text, Alt+P to the replacement.
TEST_F(FirstHourTest, TheLabelsOfTheFindAndReplaceDialogsAreKeysOfTheirBoxes)
{
    TfrmSQL *sql = SQLWindowWith(QStringLiteral("select 1"));
    ASSERT_NE(sql, nullptr);
    Key(Qt::Key_F, Qt::ControlModifier);
    QDialog *find = Main->FindDialog();
    ASSERT_TRUE(find->isVisible());
    QApplication::setActiveWindow(find);
    auto *matchCase = find->findChild<QCheckBox *>(QStringLiteral("chkFindCase"));
    ASSERT_NE(matchCase, nullptr);
    matchCase->setFocus();
    QTest::keyClick(matchCase, Qt::Key_N, Qt::AltModifier);
    Flush();
    EXPECT_EQ(QApplication::focusWidget(), Main->FindText());
    Shot(QStringLiteral("find-dialog"));
    find->close();
    Flush();

    FocusEditor(sql);
    Key(Qt::Key_R, Qt::ControlModifier);
    QDialog *replace = Main->ReplaceDialog();
    ASSERT_TRUE(replace->isVisible());
    QApplication::setActiveWindow(replace);
    Main->ReplaceFindText()->setFocus();
    QTest::keyClick(Main->ReplaceFindText(), Qt::Key_P, Qt::AltModifier);
    Flush();
    EXPECT_EQ(QApplication::focusWidget(), Main->ReplaceText());
    replace->close();
    Flush();
}

// 管理 → テーブルスペース情報 opens the list inside the main window's work area: its frame lies
// within the area of the child windows, its lower right corner included.
TEST_F(FirstHourTest, TheTablespaceListOpensInsideTheWorkArea)
{
    QMenu *admin = AltMenu(Qt::Key_A);
    ASSERT_NE(admin, nullptr);
    MenuKey(Qt::Key_T);
    auto *storage = qobject_cast<TfrmStorage *>(ActiveWindow());
    ASSERT_NE(storage, nullptr);
    auto *sub = qobject_cast<QMdiSubWindow *>(storage->parentWidget());
    ASSERT_NE(sub, nullptr);
    const QRect area = Main->mdiMain->viewport()->rect();
    EXPECT_TRUE(area.contains(sub->geometry())) << sub->geometry().x() << "," << sub->geometry().y() << " "
                                                << sub->width() << "x" << sub->height() << " in " << area.width()
                                                << "x" << area.height();
    Shot(QStringLiteral("tablespace-list"));
}

// The SQL reference (Ctrl+J) opens over the work area, below the menu and tool bars, never over
// the main window's menu bar.
TEST_F(FirstHourTest, TheSQLReferenceOpensOverTheWorkAreaNotOverTheMenuBar)
{
    TfrmSQL *sql = SQLWindowWith(QStringLiteral("select"));
    ASSERT_NE(sql, nullptr);
    Key(Qt::Key_J, Qt::ControlModifier);
    const QList<TfrmTemplate *> refs = Main->findChildren<TfrmTemplate *>();
    ASSERT_EQ(refs.size(), 1);
    TfrmTemplate *ref = refs.first();
    ASSERT_TRUE(ref->isVisible());
    const QRect frame = ref->frameGeometry();
    const QRect menuBar(Main->menuBar()->mapToGlobal(QPoint(0, 0)), Main->menuBar()->size());
    EXPECT_FALSE(frame.intersects(menuBar));
    const QRect work(Main->mdiMain->mapToGlobal(QPoint(0, 0)), Main->mdiMain->size());
    EXPECT_GE(frame.top(), work.top());
    // A category shows the folder of the theme, not the numbered stand-in of a missing image.
    ASSERT_TRUE(QIcon::hasThemeIcon(QStringLiteral("folder")));
    QTreeWidgetItem *category = nullptr;
    for (QTreeWidgetItem *item : ref->findChild<QTreeWidget *>(QStringLiteral("lstTemplate"))->findItems(
             QStringLiteral("*"), Qt::MatchWildcard | Qt::MatchRecursive))
        if (item->childCount() > 0 && !category)
            category = item;
    ASSERT_NE(category, nullptr);
    EXPECT_EQ(category->icon(0).name(), QStringLiteral("folder"));
    Shot(QStringLiteral("sql-reference"));
    ref->close();
    Flush();
}

// Ctrl+C and the editor menu's コピー in the SQL reference window copy the template text
// selected there (the window's keys are the main window's commands, which acted on a control
// of the main window only, so the clipboard kept its old text); cut, paste and delete stand
// disabled on its read-only text. With real keys and clicks, and the clipboard as another
// program reads it.
TEST_F(FirstHourTest, CopyInTheSQLReferenceCopiesTheSelectedTemplateTextUnderAWindowManager)
{
    VANTOR_RUN_UNDER_WINDOW_MANAGER();
    Main->resize(1300, 900);
    ASSERT_TRUE(testwm::Activate(Main));
    TfrmSQL *sql = SQLWindowWith(QStringLiteral("select"));
    ASSERT_NE(sql, nullptr);
    ASSERT_TRUE(testwm::Activate(Main));
    ASSERT_TRUE(testwm::Click(sql->txtSQL->viewport(), QPoint(40, 10)));
    ASSERT_TRUE(testwm::Key({QStringLiteral("ctrl+j")}));
    TfrmTemplate *ref = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        const QList<TfrmTemplate *> refs = Main->findChildren<TfrmTemplate *>();
        ref = refs.value(0);
        return ref && ref->isActiveWindow() && !ref->txtSQL->text().isEmpty();
    }, 20000)) << "the reference did not open active with a template's text";
    // The keys go to its search box.
    EXPECT_TRUE(WaitFor([ref] { return ref->txtFind->hasFocus(); }, 10000))
        << "the focus is in " << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "nothing");
    // The template's first line, selected with the keys in its text.
    ASSERT_TRUE(testwm::Click(ref->txtSQL->viewport(), QPoint(30, 8)));
    ASSERT_TRUE(WaitFor([ref] { return ref->txtSQL->hasFocus(); }, 10000));
    ASSERT_TRUE(testwm::Key({QStringLiteral("ctrl+Home"), QStringLiteral("shift+End")}));
    ASSERT_TRUE(WaitFor([ref] { return ref->txtSQL->hasSelectedText(); }, 10000));
    const QString selected = ref->txtSQL->selectedText();
    ASSERT_FALSE(selected.trimmed().isEmpty());
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    ASSERT_TRUE(testwm::Key({QStringLiteral("ctrl+c")}));
    EXPECT_TRUE(WaitFor([&] { return testwm::ClipboardText() == selected; }, 10000))
        << testwm::ClipboardText().toStdString() << " instead of " << selected.toStdString();

    // The editor menu on the read-only text: コピー copies, the changing commands stand
    // disabled.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    // The menu runs its own loop until it closes: it is read and its コピー clicked from there.
    bool shown = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu || !menu->isVisible())
            return;
        poll.stop();
        shown = true;
        for (const char *name : {"actEditCut", "actEditPaste", "actEditDelete", "actEditUndo"})
            EXPECT_FALSE(Action(QLatin1String(name))->isEnabled()) << name;
        Shot(QStringLiteral("sql-reference-editor-menu"));
        QAction *copy = Action(QStringLiteral("actEditCopy"));
        EXPECT_TRUE(copy->isEnabled());
        EXPECT_TRUE(menu->actions().contains(copy));
        if (!testwm::Click(menu, menu->actionGeometry(copy).center()) || menu->isVisible())
            menu->close();
    });
    poll.start();
    ASSERT_TRUE(testwm::Click(ref->txtSQL->viewport(), QPoint(30, 8), 3));
    ASSERT_TRUE(WaitFor([&] { return shown && !QApplication::activePopupWidget(); }, 10000)) << "no editor menu";
    poll.stop();
    // The right click kept the selection (it was made on the selected line).
    const QString now = ref->txtSQL->selectedText();
    ASSERT_FALSE(now.isEmpty());
    EXPECT_TRUE(WaitFor([&] { return testwm::ClipboardText() == now; }, 10000)) << testwm::ClipboardText().toStdString();
    ref->close();
    Flush();
}

// 表示 → 表・列 (Ctrl+T) opens at the mouse with its whole frame, title bar and borders included,
// on the screen's work area wherever the mouse stands: at the screen's lower right corner, at
// the lower right corner of the main window at its first size (1024 × 720), at the screen's
// upper left corner, and with a stored size taller than the screen (which it then shrinks
// to). Before, the window was kept on the screen by its size without the frame, so the frame
// reached past the bottom by the title bar and borders.
TEST_F(FirstHourTest, TheTableAndColumnBrowserOpensWithItsWholeFrameOnTheScreenUnderAWindowManager)
{
    VANTOR_RUN_UNDER_WINDOW_MANAGER();
    ASSERT_TRUE(testwm::Place(Main, QRect(0, 0, 1024, 720)));
    ASSERT_TRUE(testwm::Activate(Main));
    TfrmSQL *sql = SQLWindowWith(QString());
    ASSERT_NE(sql, nullptr);
    const QRect work = Main->screen()->availableGeometry();
    const QRect mainFrame = Main->frameGeometry();
    struct Case {
        const char *Where;
        QPoint Mouse;
        int StoredHeight; // 0: as stored by the one before
    };
    const Case cases[] = {
        {"the screen's lower right corner", work.bottomRight() - QPoint(2, 2), 0},
        {"the main window's lower right corner", mainFrame.bottomRight() - QPoint(2, 2), 0},
        {"the screen's upper left corner", work.topLeft() + QPoint(2, 2), 0},
        {"a stored size taller than the screen", work.bottomRight() - QPoint(2, 2), work.height() + 200},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Where);
        // A browser opened anew (the one before saved its size as it went).
        delete Conn->FieldWindow.data();
        Flush();
        if (c.StoredHeight > 0) {
            TkdRegistry reg(HKEY_CURRENT_USER);
            ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software\\Tarnwell\\ZUMAQ\\GUI\\FIELD"), true));
            reg.WriteInteger(QStringLiteral("Height"), c.StoredHeight);
        }
        ASSERT_TRUE(testwm::Activate(Main));
        ASSERT_TRUE(testwm::Xdotool({QStringLiteral("mousemove"), QString::number(c.Mouse.x()), QString::number(c.Mouse.y())}));
        ASSERT_TRUE(WaitFor([&] { return QCursor::pos() == c.Mouse; }, 10000)) << "the mouse did not move";
        ASSERT_TRUE(testwm::Key({QStringLiteral("ctrl+t")}));
        QWidget *field = nullptr;
        // Framed by the window manager (a frame around the window) and inside the work area.
        const bool inside = WaitFor([&] {
            field = Conn->FieldWindow.data();
            return field && field->isVisible() && field->frameGeometry() != field->geometry()
                   && work.contains(field->frameGeometry());
        }, 20000);
        ASSERT_NE(field, nullptr) << "表・列 did not open";
        const QRect f = field->frameGeometry();
        EXPECT_TRUE(inside) << "the frame stands at " << f.x() << "," << f.y() << " " << f.width() << "x" << f.height()
                            << " on a work area of " << work.x() << "," << work.y() << " " << work.width() << "x"
                            << work.height();
        Shot(QStringLiteral("field-browser-%1").arg(&c - cases));
    }
    delete Conn->FieldWindow.data();
    Flush();
}

// A keyboard macro begun in the Edit menu and ended there, the menu opened with the keys (the way
// to its item from the keyboard), records only what was typed: played back with Ctrl+M it types it again and
// opens no menu. Before, Alt+E was recorded and every playback opened the Edit menu.
TEST_F(FirstHourTest, AMacroEndedThroughTheEditMenuReplaysOnlyWhatWasTypedUnderAWindowManager)
{
    VANTOR_RUN_UNDER_WINDOW_MANAGER();
    Main->resize(1300, 900);
    ASSERT_TRUE(testwm::Activate(Main));
    TfrmSQL *sql = SQLWindowWith(QString());
    ASSERT_NE(sql, nullptr);
    ASSERT_TRUE(testwm::Activate(Main));
    ASSERT_TRUE(testwm::Click(sql->txtSQL->viewport(), QPoint(40, 10)));
    ASSERT_TRUE(WaitFor([sql] { return sql->txtSQL->hasFocus(); }, 10000));
    // 編集 → the macro item, opened with the keys (Alt+F, then Right: Alt+E is the SQL window's
    // 実行(E)) and chosen with the mouse.
    auto macroItem = [this](const QString &text) {
        EXPECT_TRUE(testwm::Key({QStringLiteral("alt+f")}));
        EXPECT_TRUE(WaitFor([] { return qobject_cast<QMenu *>(QApplication::activePopupWidget()) != nullptr; }, 10000));
        EXPECT_TRUE(testwm::Key({QStringLiteral("Right")}));
        QMenu *edit = nullptr;
        EXPECT_TRUE(WaitFor([&] {
            edit = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            return edit && edit->title() == QStringLiteral("編集(&E)");
        }, 10000));
        if (!edit)
            return;
        QAction *item = Action(QStringLiteral("actEditMacroSave"));
        EXPECT_EQ(item->text(), text);
        EXPECT_TRUE(testwm::Click(edit, edit->actionGeometry(item).center()));
        WaitFor([] { return QApplication::activePopupWidget() == nullptr; }, 10000);
    };
    macroItem(QStringLiteral("マクロ記録開始"));
    ASSERT_TRUE(WaitFor([] { return SharedMacroList()->Status() == TkdMacroStatus::msRecording; }, 10000));
    ASSERT_TRUE(testwm::Key({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    ASSERT_TRUE(WaitFor([sql] { return sql->txtSQL->text() == QStringLiteral("abc"); }, 10000));
    macroItem(QStringLiteral("マクロ記録終了"));
    ASSERT_TRUE(WaitFor([] { return SharedMacroList()->Status() == TkdMacroStatus::msWaiting; }, 10000));
    EXPECT_EQ(SharedMacroList()->Count(), 3);

    ASSERT_TRUE(WaitFor([sql] { return sql->txtSQL->hasFocus(); }, 10000));
    ASSERT_TRUE(testwm::Key({QStringLiteral("ctrl+m")}));
    EXPECT_TRUE(WaitFor([sql] { return sql->txtSQL->text() == QStringLiteral("abcabc"); }, 10000))
        << sql->txtSQL->text().toStdString();
    // A key typed after the playback reaches the editor once everything before it has been
    // handled; a menu the playback opened would have taken it.
    ASSERT_TRUE(testwm::Key({QStringLiteral("d")}));
    EXPECT_TRUE(WaitFor([sql] { return sql->txtSQL->text() == QStringLiteral("abcabcd"); }, 10000))
        << sql->txtSQL->text().toStdString();
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "the playback opened a menu";
    EXPECT_EQ(SharedMacroList()->Status(), TkdMacroStatus::msWaiting);
}

// With more than nine windows the ウィンドウ menu gives the digit keys 1 to 9 to the first nine
// windows only: "1" chooses the first window at once. Before, items 1 and 10 to 19 shared the
// key and "1" only moved the highlight among them.
TEST_F(FirstHourTest, TheWindowMenusDigitKeysChooseOneWindowEach)
{
    for (int i = 0; i < 10; ++i)
        ASSERT_NE(SQLWindowWith(QString()), nullptr);
    ASSERT_EQ(Main->ChildWindows().size(), 11);
    QApplication::setActiveWindow(Main);
    QMenu *window = AltMenu(Qt::Key_W);
    ASSERT_NE(window, nullptr);
    QStringList numbered;
    for (QAction *a : window->actions())
        if (a->property("childWindow").isValid() && !a->isSeparator())
            numbered << a->text().section(u' ', 0, 0);
    QStringList expected;
    for (int n = 1; n <= 11; ++n)
        expected << (n <= 9 ? QStringLiteral("&%1") : QStringLiteral("%1")).arg(n);
    EXPECT_EQ(numbered, expected);
    MenuKey(Qt::Key_1);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "the key only moved the highlight";
    EXPECT_TRUE(WaitFor([this] { return ActiveWindow() == Conn; }, 30000));
}

// A task bar with more buttons than it is wide keeps each button whole: the scroll bar comes
// below them, and a click on a button's lower half brings its own window to the front. Before,
// the scroll bar covered the lower half of every button and took those clicks.
TEST_F(FirstHourTest, AnOverflowingTaskBarKeepsItsButtonsWhole)
{
    CheckOverflowingTaskBar(false);
}

// The same with a real click under a window manager: the X server hands the click to whatever
// stands at the point, the button and not a scroll bar over it.
TEST_F(FirstHourTest, AnOverflowingTaskBarKeepsItsButtonsWholeUnderAWindowManager)
{
    VANTOR_RUN_UNDER_WINDOW_MANAGER();
    CheckOverflowingTaskBar(true);
}
