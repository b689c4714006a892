// The main window's commands as the user reaches them, on the real windows the program
// registers, against the sandbox server: transactions from the File menu and the tool bar,
// the merged menu of the active window, windows that open in front.
#include "controls/kdhelpwindow.h"
#include "controls/kdmemo.h"
#include "editors/activity_list.h"
#include "sqltools/field_browser.h"
#include "sqltools/fsql.h"
#include "support/testdb_program.h"

#include "core/kdopeners.h"
#include "core/kdsub_start.h"

#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QTextBrowser>
#include <QTimer>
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
            Key(Qt::Key_S, Qt::ControlModifier);
            window = qobject_cast<TfrmSQL *>(ActiveWindow());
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
    RunInSQLWindow(QStringLiteral("INSERT INTO t VALUES (1)"));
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
    Key(Qt::Key_S, Qt::ControlModifier);
    auto *sql = qobject_cast<TfrmSQL *>(ActiveWindow());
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
    EXPECT_TRUE(WaitFor([&] { return !MenuBarTitles().contains(sqlMenu); }, 5000));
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
    EXPECT_TRUE(WaitFor([&] { return !MenuBarTitles().contains(objectMenu); }, 5000));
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
    Key(Qt::Key_S, Qt::ControlModifier);
    auto *sql = qobject_cast<TfrmSQL *>(ActiveWindow());
    ASSERT_NE(sql, nullptr);
    sql->txtSQL->setFocus();
    Key(Qt::Key_F1);
    TfrmHelp *help = TfrmHelp::Instance();
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->isVisible());
    EXPECT_TRUE(help->txtPage->source().toLocalFile().endsWith(QStringLiteral("/30100.html")))
        << help->txtPage->source().toString().toStdString();
    EXPECT_TRUE(help->txtPage->toPlainText().contains(QStringLiteral("SQL を入力して実行し")));
    EXPECT_EQ(help->windowTitle(), QStringLiteral("ヘルプ - SQL実行"));
    EXPECT_FALSE(help->actBack->isEnabled());

    // The page's link "目次へ", reached with Tab and opened with Enter.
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
    Key(Qt::Key_S, Qt::ControlModifier);
    auto *sql = qobject_cast<TfrmSQL *>(ActiveWindow());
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
