// The main window's windows and keys as a user meets them under a real window manager (Xvfb
// and openbox, keys and clicks through the X server): a keyboard macro played with Ctrl+M as
// often as the key is pressed; the Edit menu clicked with the mouse acting on the control the
// user last worked in, also in the SQL reference; 上下に並べて表示 and 重ねて表示 keeping every
// window's title bar and close button inside the work area without scroll bars and without
// storing the arranged sizes; an SQL window squeezed by the tiling leaving the next SQL
// window's text pane usable; windows kept inside a work area that the task bar's second row
// made smaller.
#include "controls/kdmacro.h"
#include "controls/kdmemo.h"
#include "core/kdwindowplace.h"
#include "sqltools/fsql.h"
#include "sqltools/sql_reference.h"
#include "support/testdb_program.h"
#include "support/title_bar.h"
#include "support/wm_session.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionComplex>
#include <QStyleOptionTitleBar>
#include <gtest/gtest.h>

namespace {

class WindowsRouteTest : public testdb::ProgramTest
{
protected:
    // A new SQL window (Ctrl+S on the main window).
    TfrmSQL *NewSQLWindow()
    {
        QApplication::setActiveWindow(Main);
        return KeyOpens<TfrmSQL>(Qt::Key_S, Qt::ControlModifier);
    }
    // A real click into the editor of `sql`, which takes the focus.
    static bool ClickInto(TkdMemo *memo, QPoint at = QPoint(40, 10))
    {
        return testwm::Click(memo->viewport(), at)
               && WaitFor([memo] { return memo->hasFocus() && memo->isActiveWindow(); }, 10000);
    }
    // The menu bar's menu `menuName` opened with a real click on its title; the item `item`
    // clicked in it, after `look` has seen the open menu.
    bool ClickMenuItem(const char *menuName, QAction *item, const std::function<void(QMenu *)> &look = {})
    {
        auto *menu = Main->findChild<QMenu *>(QLatin1String(menuName));
        if (!menu || !item)
            return false;
        QMenuBar *bar = Main->menuBar();
        if (!testwm::Click(bar, bar->actionGeometry(menu->menuAction()).center()))
            return false;
        if (!WaitFor([menu] { return QApplication::activePopupWidget() == menu && menu->isVisible(); }, 10000)) {
            ADD_FAILURE() << "the menu " << menuName << " did not open";
            return false;
        }
        if (look)
            look(menu);
        if (!testwm::Click(menu, menu->actionGeometry(item).center()))
            return false;
        return WaitFor([] { return QApplication::activePopupWidget() == nullptr; }, 10000);
    }
    QMdiSubWindow *Frame(QWidget *window) const
    {
        for (QMdiSubWindow *sub : Main->mdiMain->subWindowList())
            if (sub->widget() == window)
                return sub;
        return nullptr;
    }
    QRect WorkArea() const { return QRect(QPoint(0, 0), Main->mdiMain->viewport()->size()); }
    // The point of the frame's title bar where its caption begins, in the work area.
    static QPoint TitlePoint(QMdiSubWindow *sub)
    {
        const int title = sub->widget() ? sub->widget()->y() : 20;
        return sub->geometry().topLeft() + QPoint(std::min(60, sub->width() / 2), title / 2);
    }
    // True when a click at p (in the work area) reaches sub: p lies in the work area and no
    // other window covers it there.
    bool Reaches(QMdiSubWindow *sub, const QPoint &p) const
    {
        if (!WorkArea().contains(p))
            return false;
        QWidget *hit = Main->mdiMain->viewport()->childAt(p);
        return hit && (hit == sub || sub->isAncestorOf(hit));
    }
    // True when a click at the caption of sub's title bar reaches sub.
    bool TitleReachable(QMdiSubWindow *sub) const { return Reaches(sub, TitlePoint(sub)); }
    // The close button at the right end of the frame's title bar, in the work area.
    static QPoint CloseButtonPoint(QMdiSubWindow *sub) { return sub->geometry().topLeft() + testsupport::CloseBoxPoint(sub); }
    // Every arranged window inside the work area with its title bar and close button where a
    // click reaches them, and no scroll bar in the work area.
    void ExpectArranged(const QList<QMdiSubWindow *> &subs, const char *how)
    {
        SCOPED_TRACE(how);
        const QRect area = WorkArea();
        for (QMdiSubWindow *sub : subs) {
            const std::string name = sub->windowTitle().toStdString();
            EXPECT_TRUE(area.contains(sub->geometry()))
                << name << " at " << sub->x() << "," << sub->y() << " " << sub->width() << "x" << sub->height()
                << " in " << area.width() << "x" << area.height();
            EXPECT_TRUE(TitleReachable(sub)) << name << " at " << sub->y() << " height " << sub->height();
            EXPECT_TRUE(Reaches(sub, CloseButtonPoint(sub))) << name << ": its close button is covered or outside";
        }
        EXPECT_FALSE(Main->mdiMain->verticalScrollBar()->isVisible());
        EXPECT_FALSE(Main->mdiMain->horizontalScrollBar()->isVisible());
    }
    static void Shot(const QString &name)
    {
        const QString dir = qEnvironmentVariable("VANTOR_SHOT_DIR");
        if (dir.isEmpty())
            return;
        Flush();
        EXPECT_TRUE(testwm::GrabScreen().save(dir + QLatin1Char('/') + name + QStringLiteral(".png")));
    }
    // Ends the program as the user does and starts it again with the same settings.
    void Restart()
    {
        const QRect place = Main->geometry();
        Main->close();
        Flush();
        delete Main;
        Main = nullptr;
        Conn = nullptr;
        const testdb::Params &p = testdb::params();
        Main = new TfrmMain({QStringLiteral("/U=") + LogonUser(), QStringLiteral("/PS=") + p.password,
                             QStringLiteral("/D=") + LogonDatabase(), QStringLiteral("/H=") + p.host,
                             QStringLiteral("/P=") + p.port, QStringLiteral("/S=") + LogonSchema()});
        Main->SetCloseSteps({});
        // The tests' main window stores no layout of its own (no close steps): it takes the
        // place it had.
        Main->setGeometry(place);
        Main->show();
        ASSERT_TRUE(testwm::Activate(Main));
        ASSERT_TRUE(WaitFor([this] { return !Main->Connections().isEmpty(); })) << Boxes.join(u'\n').toStdString();
        Conn = dynamic_cast<TfrmObject *>(Main->Connections().first());
        ASSERT_NE(Conn, nullptr);
        Flush();
    }
};

} // namespace

// Ctrl+M pressed three times in a row plays the macro three times. Before, the playback's own
// typing disabled マクロ実行 while it ran and nothing enabled it again afterwards, so the second
// and third Ctrl+M did nothing until a key was typed or the Edit menu opened.
TEST_F(WindowsRouteTest, CtrlMThreeTimesInARowPlaysTheMacroThreeTimesUnderAWindowManager)
{
    VANTOR_RUN_UNDER_WINDOW_MANAGER();
    Main->resize(1300, 900);
    ASSERT_TRUE(testwm::Activate(Main));
    TfrmSQL *sql = NewSQLWindow();
    ASSERT_NE(sql, nullptr);
    ASSERT_TRUE(ClickInto(sql->txtSQL));
    QAction *record = Action(QStringLiteral("actEditMacroSave"));
    ASSERT_TRUE(ClickMenuItem("mnuEdit", record, [record](QMenu *) { EXPECT_EQ(record->text(), QStringLiteral("マクロ記録開始")); }));
    ASSERT_TRUE(WaitFor([] { return SharedMacroList()->Status() == TkdMacroStatus::msRecording; }, 10000));
    ASSERT_TRUE(testwm::Key({QStringLiteral("x"), QStringLiteral("y")}));
    ASSERT_TRUE(WaitFor([sql] { return sql->txtSQL->text() == QStringLiteral("xy"); }, 10000));
    ASSERT_TRUE(ClickMenuItem("mnuEdit", record, [record](QMenu *) { EXPECT_EQ(record->text(), QStringLiteral("マクロ記録終了")); }));
    ASSERT_TRUE(WaitFor([] { return SharedMacroList()->Status() == TkdMacroStatus::msWaiting; }, 10000));
    ASSERT_TRUE(WaitFor([sql] { return sql->txtSQL->hasFocus(); }, 10000));

    ASSERT_TRUE(testwm::Key({QStringLiteral("ctrl+m"), QStringLiteral("ctrl+m"), QStringLiteral("ctrl+m")}));
    EXPECT_TRUE(WaitFor([sql] { return sql->txtSQL->text() == QStringLiteral("xyxyxyxy"); }, 10000))
        << sql->txtSQL->text().toStdString();
    // Once more after the three: the command stays ready.
    EXPECT_TRUE(Action(QStringLiteral("actEditMacroExec"))->isEnabled());
    ASSERT_TRUE(testwm::Key({QStringLiteral("ctrl+m")}));
    EXPECT_TRUE(WaitFor([sql] { return sql->txtSQL->text() == QStringLiteral("xyxyxyxyxy"); }, 10000))
        << sql->txtSQL->text().toStdString();
    EXPECT_EQ(SharedMacroList()->Status(), TkdMacroStatus::msWaiting);
}

// 編集 → コピー clicked with the mouse in the main window's menu bar copies the text selected
// in the SQL reference, the window the user was working in: the click activated the main
// window, and the command took the main window's editor instead, so the clipboard kept its
// old text (and 切り取り, 貼り付け, 削除 stood enabled on the reference's read-only text). The
// Edit tool bar's button reaches the reference the same way; once the user works in the SQL
// window again, the same menu item copies from there.
TEST_F(WindowsRouteTest, EditCopyClickedInTheMenuBarCopiesFromTheSQLReferenceUnderAWindowManager)
{
    VANTOR_RUN_UNDER_WINDOW_MANAGER();
    Main->resize(1300, 900);
    ASSERT_TRUE(testwm::Activate(Main));
    TfrmSQL *sql = NewSQLWindow();
    ASSERT_NE(sql, nullptr);
    QTest::keyClicks(sql->txtSQL, QStringLiteral("select"));
    ASSERT_TRUE(ClickInto(sql->txtSQL));
    // The word selected: the reference opens on its template.
    ASSERT_TRUE(testwm::Key({QStringLiteral("Home"), QStringLiteral("shift+End"), QStringLiteral("ctrl+j")}));
    TfrmTemplate *ref = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        ref = Main->findChildren<TfrmTemplate *>().value(0);
        return ref && ref->isActiveWindow() && !ref->txtSQL->text().isEmpty();
    })) << "the reference did not open active with a template's text: " << (ref ? "open" : "none") << " "
        << (ref && ref->isActiveWindow()) << " " << (ref ? ref->txtSQL->text().size() : -1) << " "
        << Boxes.join(u'|').toStdString();
    ASSERT_TRUE(ClickInto(ref->txtSQL));
    ASSERT_TRUE(testwm::Key({QStringLiteral("ctrl+Home"), QStringLiteral("shift+Down"), QStringLiteral("shift+End")}));
    ASSERT_TRUE(WaitFor([ref] { return ref->txtSQL->hasSelectedText(); }, 10000));
    const QString selected = ref->txtSQL->selectedText();
    ASSERT_FALSE(selected.trimmed().isEmpty());

    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    ASSERT_TRUE(WaitFor([] { return testwm::ClipboardText() == QStringLiteral("before"); }, 10000));
    QAction *copy = Action(QStringLiteral("actEditCopy"));
    ASSERT_TRUE(ClickMenuItem("mnuEdit", copy, [this, copy](QMenu *) {
        EXPECT_TRUE(Main->isActiveWindow()) << "the click did not activate the main window";
        EXPECT_TRUE(copy->isEnabled());
        for (const char *name : {"actEditCut", "actEditPaste", "actEditDelete"})
            EXPECT_FALSE(Action(QLatin1String(name))->isEnabled()) << name << " on the reference's read-only text";
        Shot(QStringLiteral("edit-menu-over-sql-reference"));
    }));
    EXPECT_TRUE(WaitFor([&] { return testwm::ClipboardText() == selected; }, 10000))
        << testwm::ClipboardText().toStdString() << " instead of " << selected.toStdString();

    // The tool bar's コピー, after another selection in the reference.
    ASSERT_TRUE(ClickInto(ref->txtSQL));
    ASSERT_TRUE(testwm::Key({QStringLiteral("ctrl+End"), QStringLiteral("shift+Home")}));
    ASSERT_TRUE(WaitFor([&] { return ref->txtSQL->hasSelectedText() && ref->txtSQL->selectedText() != selected; }, 10000));
    const QString last = ref->txtSQL->selectedText();
    QToolButton *button = ToolButton(copy);
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(testwm::Click(button, button->rect().center()));
    EXPECT_TRUE(WaitFor([&] { return testwm::ClipboardText() == last; }, 10000)) << testwm::ClipboardText().toStdString();

    // Back in the SQL window (a click right of the reference, which stands over its left
    // part): the menu copies its selection.
    ASSERT_TRUE(ClickInto(sql->txtSQL, QPoint(sql->txtSQL->viewport()->width() - 30, 10)));
    ASSERT_TRUE(testwm::Key({QStringLiteral("ctrl+a")}));
    ASSERT_TRUE(WaitFor([sql] { return sql->txtSQL->selectedText() == QStringLiteral("select"); }, 10000));
    ASSERT_TRUE(ClickMenuItem("mnuEdit", copy, [this](QMenu *) {
        EXPECT_TRUE(Action(QStringLiteral("actEditCut"))->isEnabled());
    }));
    EXPECT_TRUE(WaitFor([] { return testwm::ClipboardText() == QStringLiteral("select"); }, 10000))
        << testwm::ClipboardText().toStdString();
    ref->close();
    Flush();
}

// 上下に並べて表示 and 重ねて表示 with nine windows: every window stands inside the work area,
// its title bar and its close button where a click reaches them, and the work area shows no
// scroll bar (before, tiling made the connection window a strip on top and an editor taller
// than its strip covered seven others; later the overlapped windows reached below the work
// area, which then showed both scroll bars with every close button half under the vertical
// one; the cascade pushed the later windows back inside over the title bars of the earlier
// ones, three of eight left readable); the sizes the arrangements forced are not stored: the
// next start opens each window at the size it had before.
TEST_F(WindowsRouteTest, TilingNineWindowsKeepsEveryTitleBarReachableAndTheNextStartHasTheUsersSizesUnderAWindowManager)
{
    VANTOR_RUN_UNDER_WINDOW_MANAGER();
    ASSERT_TRUE(testwm::Place(Main, QRect(20, 20, 1300, 860)));
    ASSERT_TRUE(testwm::Activate(Main));
    // The connection window, five SQL windows and three new objects' editors.
    for (int i = 0; i < 5; ++i)
        ASSERT_NE(NewSQLWindow(), nullptr);
    for (const char *button : {"btnNewTable", "btnNewView", "btnNewFunc"}) {
        QApplication::setActiveWindow(Main);
        ShowThroughTaskBar(Conn);
        QToolButton *b = ToolButton(Action(QLatin1String(button)));
        ASSERT_NE(b, nullptr) << button;
        b->click();
        Flush();
    }
    QList<QMdiSubWindow *> subs = Main->mdiMain->subWindowList(QMdiArea::CreationOrder);
    ASSERT_EQ(subs.size(), 9);
    // The sizes the windows had before (the connection window opened in the main window's
    // first, smaller work area, which fitted it: its own size is the one it had before that).
    QHash<QString, QSize> before, users;
    for (QMdiSubWindow *sub : subs) {
        before.insert(QLatin1String(sub->widget()->metaObject()->className()), sub->size());
        users.insert(QLatin1String(sub->widget()->metaObject()->className()), UserSize(sub));
    }
    QMdiSubWindow *front = Main->mdiMain->activeSubWindow();

    ASSERT_TRUE(testwm::Activate(Main));
    ASSERT_TRUE(testwm::MenuBarLetter(Main->menuBar(), QStringLiteral("ウィンドウ(&W)"), QStringLiteral("h")));
    ASSERT_TRUE(WaitFor([&] {
        for (QMdiSubWindow *sub : subs)
            if (sub->size() == before.value(QLatin1String(sub->widget()->metaObject()->className())))
                return false;
        return true;
    }, 10000)) << "the windows were not tiled";
    Flush();
    Shot(QStringLiteral("tiled-nine-windows"));
    ExpectArranged(subs, "上下に並べて表示");
    EXPECT_EQ(Main->mdiMain->activeSubWindow(), front) << "the window in front stays in front";
    // A real click on the caption of the window at the bottom of the stack brings it up.
    QMdiSubWindow *bottom = Main->mdiMain->subWindowList(QMdiArea::StackingOrder).first();
    ASSERT_TRUE(testwm::Click(Main->mdiMain->viewport(), TitlePoint(bottom)));
    EXPECT_TRUE(WaitFor([&] { return Main->mdiMain->activeSubWindow() == bottom; }, 10000));

    // 重ねて表示: one size for all, each a title bar further right and down.
    ASSERT_TRUE(testwm::Activate(Main));
    ASSERT_TRUE(testwm::MenuBarLetter(Main->menuBar(), QStringLiteral("ウィンドウ(&W)"), QStringLiteral("c")));
    ASSERT_TRUE(WaitFor([&] {
        for (QMdiSubWindow *sub : subs)
            if (sub->size() != subs.first()->size())
                return false;
        return true;
    }, 10000)) << "the windows were not cascaded";
    Flush();
    Shot(QStringLiteral("cascaded-nine-windows"));
    ExpectArranged(subs, "重ねて表示");
    EXPECT_EQ(Main->mdiMain->activeSubWindow(), bottom) << "the window in front stays in front";

    // The next start: the same kinds of windows open at the sizes they had before the tiling,
    // also when the database has gained a schema with a long name meanwhile (other sessions
    // add them): the editors' schema boxes list it, and the windows must not grow for it.
    const testdb::ExtraSchemas wide({QStringLiteral("schema_with_a_long_name_that_another_session_added_meanwhile_x")});
    Restart();
    ASSERT_NE(NewSQLWindow(), nullptr);
    for (const char *button : {"btnNewTable", "btnNewView", "btnNewFunc"}) {
        ShowThroughTaskBar(Conn);
        ToolButton(Action(QLatin1String(button)))->click();
        Flush();
    }
    subs = Main->mdiMain->subWindowList(QMdiArea::CreationOrder);
    ASSERT_EQ(subs.size(), 5);
    for (QMdiSubWindow *sub : subs) {
        const QString kind = QLatin1String(sub->widget()->metaObject()->className());
        const QSize user = users.value(kind);
        EXPECT_EQ(sub->size(), user) << kind.toStdString() << ": " << sub->width() << "x" << sub->height()
                                     << " instead of " << user.width() << "x" << user.height();
    }
}

// 上下に並べて表示 with nine windows in a main window of 1366 × 768 squeezes the SQL windows;
// one of them is closed with a real click on its close button, a new one opened with Ctrl+S:
// its text pane shows three lines and more, and so does the SQL window of the next start.
// Before, the squeezed window stored the heights of its panes ("SQLHeight" 30), and every
// later SQL window opened with a text pane about 5 pixels high, also after a restart.
TEST_F(WindowsRouteTest, ASqueezedSQLWindowClosedLeavesTheNextSQLWindowsTextPaneUsableUnderAWindowManager)
{
    VANTOR_RUN_UNDER_WINDOW_MANAGER();
    ASSERT_TRUE(testwm::Place(Main, QRect(0, 0, 1366, 768)));
    ASSERT_TRUE(testwm::Activate(Main));
    TfrmSQL *first = NewSQLWindow();
    ASSERT_NE(first, nullptr);
    // The user's own panes: what the first SQL window opened with.
    const int userPane = first->pnlSQL->height();
    const auto usable = [](TfrmSQL *sql) {
        const int line = sql->txtSQL->textHeight(0);
        return sql->txtSQL->viewport()->height() >= 3 * line;
    };
    ASSERT_TRUE(WaitFor([&] { return usable(first); }, 10000)) << first->txtSQL->viewport()->height();
    for (int i = 0; i < 7; ++i)
        ASSERT_NE(NewSQLWindow(), nullptr);
    QList<QMdiSubWindow *> subs = Main->mdiMain->subWindowList(QMdiArea::CreationOrder);
    ASSERT_EQ(subs.size(), 9);
    QHash<QMdiSubWindow *, QSize> before;
    for (QMdiSubWindow *sub : subs)
        before.insert(sub, sub->size());

    ASSERT_TRUE(testwm::Activate(Main));
    ASSERT_TRUE(testwm::MenuBarLetter(Main->menuBar(), QStringLiteral("ウィンドウ(&W)"), QStringLiteral("h")));
    ASSERT_TRUE(WaitFor([&] {
        for (QMdiSubWindow *sub : subs)
            if (sub->size() == before.value(sub))
                return false;
        return true;
    }, 10000)) << "the windows were not tiled";
    Flush();
    ExpectArranged(subs, "上下に並べて表示");
    // The lowest SQL window: squeezed the most.
    QMdiSubWindow *squeezed = nullptr;
    for (QMdiSubWindow *sub : subs)
        if (qobject_cast<TfrmSQL *>(sub->widget()) && (!squeezed || sub->height() < squeezed->height()))
            squeezed = sub;
    ASSERT_NE(squeezed, nullptr);
    auto *squeezedSql = qobject_cast<TfrmSQL *>(squeezed->widget());
    ASSERT_LT(squeezedSql->pnlSQL->height(), userPane) << "the tiling squeezed no SQL window";
    Shot(QStringLiteral("tiled-squeezed-sql-windows"));
    QPointer<QMdiSubWindow> closing = squeezed;
    ASSERT_TRUE(testwm::Click(Main->mdiMain->viewport(), CloseButtonPoint(squeezed)));
    ASSERT_TRUE(WaitFor([&] { return closing.isNull(); }, 10000)) << "the squeezed window did not close";

    // A new SQL window, Ctrl+S from the main window.
    ASSERT_TRUE(testwm::Activate(Main));
    ASSERT_TRUE(testwm::Key({QStringLiteral("ctrl+s")}));
    ASSERT_TRUE(WaitFor([&] { return ActiveWindow() && qobject_cast<TfrmSQL *>(ActiveWindow()) && ActiveWindow()->isVisible()
                                     && !subs.contains(Frame(ActiveWindow())); }, 10000));
    auto *next = qobject_cast<TfrmSQL *>(ActiveWindow());
    EXPECT_TRUE(WaitFor([&] { return usable(next); }, 10000))
        << "text pane " << next->txtSQL->viewport()->height() << " pixels, a line " << next->txtSQL->textHeight(0);
    EXPECT_EQ(next->pnlSQL->height(), userPane);
    Shot(QStringLiteral("new-sql-window-after-the-squeezed-one"));

    // Every window closed and the program started again: its first SQL window too.
    Restart();
    ASSERT_TRUE(testwm::Key({QStringLiteral("ctrl+s")}));
    ASSERT_TRUE(WaitFor([&] { return qobject_cast<TfrmSQL *>(ActiveWindow()) != nullptr; }, 10000));
    auto *again = qobject_cast<TfrmSQL *>(ActiveWindow());
    EXPECT_TRUE(WaitFor([&] { return usable(again); }, 10000))
        << "text pane " << again->txtSQL->viewport()->height() << " pixels after the restart";
    EXPECT_EQ(again->pnlSQL->height(), userPane);
    Shot(QStringLiteral("sql-window-after-restart"));
    // It opens at its stored size beside the connection window, inside the work area.
    QMdiSubWindow *frame = Frame(again);
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(WorkArea().contains(frame->geometry()))
        << frame->x() << "," << frame->y() << " " << frame->width() << "x" << frame->height() << " in "
        << WorkArea().width() << "x" << WorkArea().height() << ", at least " << frame->minimumSizeHint().width() << "x"
        << frame->minimumSizeHint().height();
    EXPECT_FALSE(Main->mdiMain->verticalScrollBar()->isVisible());
    EXPECT_FALSE(Main->mdiMain->horizontalScrollBar()->isVisible());
}

// The task bar's second row (its scroll bar, once it holds more buttons than it is wide)
// makes the work area smaller: a window placed at the bottom right before stays inside it,
// and a maximised editor restored afterwards too, its close button reachable. Before, the
// restored window reached past the work area's edge and the work area's scroll bar covered
// its close button.
TEST_F(WindowsRouteTest, WindowsPlacedOrRestoredStayInsideTheWorkAreaAfterTheTaskBarGrewUnderAWindowManager)
{
    VANTOR_RUN_UNDER_WINDOW_MANAGER();
    ASSERT_TRUE(testwm::Place(Main, QRect(20, 20, 1060, 700)));
    ASSERT_TRUE(testwm::Activate(Main));
    QScrollArea *strip = Main->scrTask;
    ASSERT_FALSE(strip->horizontalScrollBar()->isVisible());
    // A window the user moved to the bottom right corner, and an editor that is maximised.
    TfrmSQL *placed = NewSQLWindow();
    ASSERT_NE(placed, nullptr);
    QMdiSubWindow *placedFrame = Frame(placed);
    placedFrame->resize(QSize(420, 300).expandedTo(placedFrame->minimumSizeHint()));
    placedFrame->move(WorkArea().bottomRight() - QPoint(placedFrame->width() - 1, placedFrame->height() - 1));
    TfrmSQL *editor = NewSQLWindow();
    ASSERT_NE(editor, nullptr);
    QMdiSubWindow *frame = Frame(editor);
    frame->resize(QSize(600, 400).expandedTo(frame->minimumSizeHint())); // as wide as its layout needs
    frame->move(WorkArea().bottomRight() - QPoint(frame->width() - 1, frame->height() - 1));
    const int workHeight = WorkArea().height();
    Flush();
    const QSize size = frame->size();
    // Maximised by a double click on its title bar.
    const QPoint title = Main->mdiMain->viewport()->mapToGlobal(TitlePoint(frame));
    ASSERT_TRUE(testwm::Xdotool({QStringLiteral("mousemove"), QString::number(title.x()), QString::number(title.y()),
                                 QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("1")}));
    ASSERT_TRUE(WaitFor([frame] { return frame->isMaximized(); }, 10000));
    // More windows than the task bar holds: its scroll bar comes and the work area shrinks.
    for (int i = 0; i < 16 && !strip->horizontalScrollBar()->isVisible(); ++i) {
        ASSERT_NE(NewSQLWindow(), nullptr);
        Flush();
    }
    ASSERT_TRUE(WaitFor([&] { return strip->horizontalScrollBar()->isVisible() && WorkArea().height() < workHeight; }, 10000))
        << "the task bar did not take a second row";
    const QRect area = WorkArea();
    EXPECT_TRUE(area.contains(placedFrame->geometry())) << "the placed window reaches past the work area";

    // The maximised editor brought to the front and restored with the menu bar's button.
    ShowThroughTaskBar(editor);
    ASSERT_TRUE(WaitFor([&] { return Main->mdiMain->activeSubWindow() == frame && frame->isMaximized(); }, 10000));
    QWidget *buttons = frame->maximizedButtonsWidget();
    ASSERT_NE(buttons, nullptr);
    ASSERT_TRUE(WaitFor([buttons] { return buttons->isVisible(); }, 10000));
    QStyleOptionComplex opt;
    opt.initFrom(buttons);
    opt.subControls = QStyle::SC_MdiMinButton | QStyle::SC_MdiNormalButton | QStyle::SC_MdiCloseButton;
    const QRect restore = buttons->style()->subControlRect(QStyle::CC_MdiControls, &opt, QStyle::SC_MdiNormalButton, buttons);
    ASSERT_TRUE(testwm::Click(buttons, restore.center()));
    ASSERT_TRUE(WaitFor([&] { return !frame->isMaximized() && WorkArea().contains(frame->geometry()); }, 10000))
        << "restored at " << frame->geometry().x() << "," << frame->geometry().y() << " " << frame->width() << "x"
        << frame->height() << " in " << WorkArea().width() << "x" << WorkArea().height();
    EXPECT_FALSE(Main->mdiMain->verticalScrollBar()->isVisible());
    EXPECT_FALSE(Main->mdiMain->horizontalScrollBar()->isVisible());
    // Its close button, at the right end of its title bar, is where a click reaches it.
    const QPoint closeAt(frame->geometry().right() - 8, frame->geometry().top() + editor->y() / 2);
    QWidget *hit = Main->mdiMain->viewport()->childAt(closeAt);
    EXPECT_TRUE(hit && (hit == frame || frame->isAncestorOf(hit)));
    Shot(QStringLiteral("restored-after-task-bar-grew"));
    // The size the work area forced is not stored as the editor's.
    EXPECT_EQ(UserSize(frame), size);
}
