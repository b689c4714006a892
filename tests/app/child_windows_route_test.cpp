// Child windows opened while the one in front is maximised, on the real program: the user
// maximises the connection window (a double click on its title bar) and opens two editors from
// its menu; each editor fills the work area at once, and the windows behind stay maximised. The
// same route runs on the offscreen platform and under a real window manager.
#include "editors/object_editor.h"
#include "editors/sequence_editor.h"
#include "editors/view_editor.h"
#include "support/modal.h"
#include "support/testdb_program.h"
#include "support/wm_session.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QStyle>
#include <QStyleOptionComplex>
#include <QStyleOptionTitleBar>
#include <gtest/gtest.h>

namespace {

class MaximisedChildrenTest : public testdb::ProgramTest
{
protected:
    QMdiArea *Area() const { return Main->findChild<QMdiArea *>(); }
    static QMdiSubWindow *Frame(QWidget *w) { return qobject_cast<QMdiSubWindow *>(w->parentWidget()); }
    // A double click on the middle of the frame's title bar, as the user maximises it.
    void DoubleClickTitle(QMdiSubWindow *sub, bool real)
    {
        const QPoint at(sub->width() / 2, sub->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, sub) / 2);
        if (real) {
            const QPoint g = sub->mapToGlobal(at);
            ASSERT_TRUE(testwm::Xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(g.x()),
                                         QString::number(g.y()), QStringLiteral("click"), QStringLiteral("--repeat"),
                                         QStringLiteral("2"), QStringLiteral("--delay"), QStringLiteral("80"),
                                         QStringLiteral("1")}));
        } else {
            QTest::mouseMove(sub, at);
            QTest::mousePress(sub, Qt::LeftButton, {}, at);
            QTest::mouseRelease(sub, Qt::LeftButton, {}, at);
            QTest::mouseDClick(sub, Qt::LeftButton, {}, at);
        }
        Flush();
    }
    // オブジェクトリスト → 新規作成 → the kind's letter, chosen with the keyboard.
    QWidget *NewFromConnectionMenu(const char *Command, const QString &letter, bool real)
    {
        if (real) {
            EXPECT_TRUE(testwm::Key({QStringLiteral("alt+o"), QStringLiteral("n"), letter}));
            EXPECT_TRUE(QTest::qWaitFor([this] { return ActiveWindow() != Conn; }, 20000))
                << "no new window came to the front for " << letter.toStdString();
        } else {
            Conn->Action(QString::fromLatin1(Command))->trigger();
            Flush();
        }
        return ActiveWindow();
    }
    void BringUp(QWidget *w, bool real)
    {
        if (real) {
            QToolButton *b = TaskButton(w);
            ASSERT_NE(b, nullptr);
            ASSERT_TRUE(testwm::Click(b, b->rect().center()));
            EXPECT_TRUE(QTest::qWaitFor([this, w] { return ActiveWindow() == w; }, 20000))
                << "a click on its task button did not bring the window to the front";
        } else {
            ShowThroughTaskBar(w);
        }
        Flush();
    }
    // The frame is maximised and covers the whole work area.
    void ExpectFills(QWidget *w, const char *what)
    {
        SCOPED_TRACE(what);
        QMdiSubWindow *sub = Frame(w);
        ASSERT_NE(sub, nullptr);
        EXPECT_TRUE(sub->isMaximized());
        const QRect g = sub->geometry(), area = Area()->viewport()->rect();
        EXPECT_EQ(g, area) << g.x() << "," << g.y() << " " << g.width() << "x" << g.height() << " in an area of "
                           << area.width() << "x" << area.height();
    }
    // Maximises the connection window and opens a table, a sequence and a view editor from
    // its menu: each opens maximised, the view last and in front.
    void OpenMaximisedEditors(QWidget *&table, QWidget *&sequence, QWidget *&view)
    {
        Main->resize(1400, 900);
        ASSERT_TRUE(testwm::Activate(Main));
        QMdiSubWindow *conn = Frame(Conn);
        DoubleClickTitle(conn, true);
        ASSERT_TRUE(QTest::qWaitFor([conn] { return conn->isMaximized(); }, 10000));
        table = NewFromConnectionMenu("actNewTable", QStringLiteral("t"), true);
        BringUp(Conn, true);
        sequence = NewFromConnectionMenu("actNewSeq", QStringLiteral("q"), true);
        BringUp(Conn, true);
        view = NewFromConnectionMenu("actNewView", QStringLiteral("v"), true);
        ASSERT_NE(qobject_cast<TfrmSeq *>(sequence), nullptr);
        ASSERT_NE(qobject_cast<TfrmView *>(view), nullptr);
        for (QWidget *w : QList<QWidget *>{Conn, table, sequence, view})
            ExpectFills(w, "opened maximised");
    }
    static const QString &Title()
    {
        static const QString title = QStringLiteral("Kelvane for Symfoware");
        return title;
    }
    // The main window's title and the menu bar's window buttons belong to the window in
    // front: its caption and its buttons while it is maximised, none otherwise.
    void ExpectTitleAndButtonsOf(QWidget *front, const char *what)
    {
        SCOPED_TRACE(what);
        QMdiSubWindow *sub = front ? Frame(front) : nullptr;
        const bool maximised = sub && sub->isMaximized();
        const QString title = maximised ? Title() + QStringLiteral(" - [") + sub->windowTitle() + QLatin1Char(']') : Title();
        EXPECT_TRUE(QTest::qWaitFor([&] { return Main->windowTitle() == title; }, 30000))
            << Main->windowTitle().toStdString() << " instead of " << title.toStdString();
        // Every window button shown in the menu bar belongs to the window in front.
        for (QWidget *w : Main->menuBar()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            if (w->isHidden() || !(w->inherits("QMdi::ControllerWidget") || w->inherits("QMdi::ControlLabel")))
                continue;
            EXPECT_TRUE(maximised && (w == sub->maximizedButtonsWidget() || w == sub->maximizedSystemMenuIconWidget()))
                << w->metaObject()->className() << " of another window";
        }
        QWidget *buttons = Main->menuBar()->cornerWidget(Qt::TopRightCorner);
        if (maximised) {
            ASSERT_NE(buttons, nullptr);
            EXPECT_EQ(buttons, sub->maximizedButtonsWidget());
            EXPECT_TRUE(buttons->isVisible());
        } else {
            EXPECT_TRUE(!buttons || buttons->isHidden());
        }
    }
    // The point of one of the menu bar's window buttons (SC_MdiMinButton, SC_MdiNormalButton,
    // SC_MdiCloseButton).
    QPoint MenuBarButton(QStyle::SubControl control) const
    {
        QWidget *buttons = Main->menuBar()->cornerWidget(Qt::TopRightCorner);
        QStyleOptionComplex opt;
        opt.initFrom(buttons);
        opt.subControls = QStyle::SC_MdiMinButton | QStyle::SC_MdiNormalButton | QStyle::SC_MdiCloseButton;
        return buttons->style()->subControlRect(QStyle::CC_MdiControls, &opt, control, buttons).center();
    }
    // A window arranged in the work area: restored, with its frame and title bar, its content
    // filling the frame, inside the work area.
    // What ExpectArranged checks, as a condition to wait for: the window manager and the
    // arrangement may still be moving the frames when the command returns.
    bool Arranged(QWidget *w)
    {
        QMdiSubWindow *sub = Frame(w);
        return sub && !sub->isMaximized() && !sub->isMinimized()
               && sub->contentsMargins().top() >= sub->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, sub)
               && w->geometry() == sub->contentsRect() && Area()->viewport()->rect().contains(sub->geometry());
    }
    void ExpectArranged(QWidget *w, const char *what)
    {
        SCOPED_TRACE(what);
        QMdiSubWindow *sub = Frame(w);
        ASSERT_NE(sub, nullptr);
        EXPECT_FALSE(sub->isMaximized());
        EXPECT_FALSE(sub->isMinimized());
        const int titleBar = sub->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, sub);
        EXPECT_GE(sub->contentsMargins().top(), titleBar) << "the frame has no title bar";
        EXPECT_EQ(w->geometry(), sub->contentsRect()) << "the content does not fill its frame";
        const QRect area = Area()->viewport()->rect();
        EXPECT_TRUE(area.contains(sub->geometry())) << sub->geometry().x() << "," << sub->geometry().y() << " "
                                                    << sub->width() << "x" << sub->height() << " in "
                                                    << area.width() << "x" << area.height();
    }
    void Route(bool real)
    {
        // Room for every editor's smallest size.
        Main->resize(1400, 900);
        if (real)
            ASSERT_TRUE(testwm::Activate(Main));
        Flush();
        QMdiSubWindow *conn = Frame(Conn);
        ASSERT_NE(conn, nullptr);
        ASSERT_FALSE(conn->isMaximized());
        DoubleClickTitle(conn, real);
        ASSERT_TRUE(QTest::qWaitFor([conn] { return conn->isMaximized(); }, 10000));
        ExpectFills(Conn, "the connection window");

        QWidget *table = NewFromConnectionMenu("actNewTable", QStringLiteral("t"), real);
        ASSERT_NE(qobject_cast<TObjectEditor *>(table), nullptr);
        ExpectFills(table, "the first editor");
        ExpectFills(Conn, "the connection window behind the first editor");

        BringUp(Conn, real);
        ASSERT_EQ(ActiveWindow(), Conn);
        QWidget *view = NewFromConnectionMenu("actNewView", QStringLiteral("v"), real);
        ASSERT_NE(qobject_cast<TObjectEditor *>(view), nullptr);
        ASSERT_NE(view, table);
        ExpectFills(view, "the second editor");
        ExpectFills(table, "the first editor behind the second");
        ExpectFills(Conn, "the connection window behind both");
        const QString dir = qEnvironmentVariable("VANTOR_SHOT_DIR");
        if (real && !dir.isEmpty())
            testwm::GrabScreen().save(dir + QStringLiteral("/two-maximised-editors.png"));

        // The first brought back to the front fills the area as before; the window behind it
        // too.
        BringUp(table, real);
        ASSERT_EQ(ActiveWindow(), table);
        ExpectFills(table, "the first editor in front again");
        ExpectFills(view, "the second editor behind it");

        // Restored by the user, an editor has its own size again, not the area's.
        Frame(table)->showNormal();
        Flush();
        EXPECT_FALSE(Frame(table)->isMaximized());
        EXPECT_NE(Frame(table)->size(), Area()->viewport()->size());
        // Closing the maximised window in front shows the next one maximised, as the window
        // before it was.
        qobject_cast<TkdForm *>(view)->SetModified(false);
        BringUp(view, real);
        ExpectFills(view, "the second editor in front again");
        Frame(view)->close();
        Flush();
        ASSERT_EQ(ActiveWindow(), table);
        ExpectFills(table, "the first editor after the second closed");
    }
};

} // namespace

TEST_F(MaximisedChildrenTest, EditorsOpenedFromAMaximisedConnectionWindowFillTheWorkArea)
{
    Route(false);
}

TEST_F(MaximisedChildrenTest, EditorsOpenedFromAMaximisedConnectionWindowFillTheWorkAreaUnderAWindowManager)
{
    VANTOR_RUN_UNDER_WINDOW_MANAGER();
    Route(true);
}

// Cascade and both tilings while the child windows are maximised, chosen from the ウィンドウ
// menu with its keys: the maximised windows are restored first, as the window system does,
// and every window keeps its frame and title bar inside the work area with its content
// filling the frame; the title and the menu bar keep no maximised window's caption or
// buttons. Before, the windows were maximised again while they were arranged: frames without
// title bars, content filling half its frame, the buttons and the caption left in the menu
// bar and the title.
TEST_F(MaximisedChildrenTest, CascadeAndTileWithMaximisedWindowsKeepEveryFrameInsideTheWorkAreaUnderAWindowManager)
{
    VANTOR_RUN_UNDER_WINDOW_MANAGER();
    QWidget *table = nullptr, *sequence = nullptr, *view = nullptr;
    OpenMaximisedEditors(table, sequence, view);
    ASSERT_FALSE(HasFailure());
    const QList<QWidget *> windows{Conn, table, sequence, view};
    ExpectTitleAndButtonsOf(view, "before arranging");
    struct Arrangement {
        const char *letter, *name;
    };
    for (const Arrangement &a : {Arrangement{"c", "cascade"}, Arrangement{"h", "tile-one-above-the-other"},
                                 Arrangement{"v", "tile-side-by-side"}}) {
        SCOPED_TRACE(a.name);
        // Every window maximised again: the one in front by its title bar, the others as they
        // come to the front after it.
        QWidget *front = ActiveWindow();
        if (!Frame(front)->isMaximized())
            DoubleClickTitle(Frame(front), true);
        for (QWidget *w : windows)
            BringUp(w, true);
        for (QWidget *w : windows)
            ASSERT_TRUE(QTest::qWaitFor([this, w] { return Frame(w)->isMaximized(); }, 10000));
        ASSERT_TRUE(testwm::MenuBarLetter(Main->menuBar(), QStringLiteral("ウィンドウ(&W)"), QString::fromLatin1(a.letter)));
        ASSERT_TRUE(QTest::qWaitFor([&] {
            for (QWidget *w : windows)
                if (Frame(w)->isMaximized())
                    return false;
            return true;
        }, 10000));
        EXPECT_TRUE(QTest::qWaitFor([&] {
            for (QWidget *w : windows)
                if (!Arranged(w))
                    return false;
            return ActiveWindow() == view;
        }, 10000)) << a.name << ": the windows were not arranged with the view in front";
        for (QWidget *w : windows)
            ExpectArranged(w, w->metaObject()->className());
        EXPECT_EQ(ActiveWindow(), view) << "the window in front stays in front";
        ExpectTitleAndButtonsOf(view, "arranged");
        SaveScreenPicture(QStringLiteral("arranged-%1.png").arg(QLatin1String(a.name)));
    }

    // 全てを最小化, then one window back from the task bar: inside the work area, with its frame.
    ASSERT_TRUE(testwm::MenuBarLetter(Main->menuBar(), QStringLiteral("ウィンドウ(&W)"), QStringLiteral("m")));
    ASSERT_TRUE(QTest::qWaitFor([this] { return Frame(Conn)->isMinimized(); }, 10000));
    BringUp(sequence, true);
    ASSERT_TRUE(QTest::qWaitFor([this, sequence] { return !Frame(sequence)->isMinimized(); }, 10000));
    EXPECT_TRUE(QTest::qWaitFor([this, sequence] { return Arranged(sequence); }, 10000))
        << "the window restored from the task bar was not placed inside the work area";
    ExpectArranged(sequence, "restored from the task bar");
    SaveScreenPicture(QStringLiteral("restored-after-minimise-all.png"));
}

// With several editors maximised, the menu bar's restore button of the window in front (a
// view that opened maximised) leaves it normal and active with its menu merged, and the title
// and the menu bar's buttons with it: none of the sequence editor behind. Maximised again,
// the menu bar's close button closes the view, not the sequence editor; after データベース切断
// the title names no closed window. Before, the title named the sequence editor and the
// menu bar's close button closed it.
TEST_F(MaximisedChildrenTest, RestoringTheFrontMaximisedWindowLeavesTitleMenuAndButtonsWithItUnderAWindowManager)
{
    VANTOR_RUN_UNDER_WINDOW_MANAGER();
    QWidget *table = nullptr, *sequence = nullptr, *view = nullptr;
    OpenMaximisedEditors(table, sequence, view);
    ASSERT_FALSE(HasFailure());
    ExpectTitleAndButtonsOf(view, "the view in front, maximised");
    SaveScreenPicture(QStringLiteral("three-maximised-editors.png"));

    ASSERT_TRUE(testwm::Click(Main->menuBar()->cornerWidget(Qt::TopRightCorner), MenuBarButton(QStyle::SC_MdiNormalButton)));
    ASSERT_TRUE(QTest::qWaitFor([this, view] { return !Frame(view)->isMaximized(); }, 10000));
    EXPECT_TRUE(QTest::qWaitFor(
        [this, view] { return ActiveWindow() == view && MenuBarTitles().contains(QStringLiteral("VIEW(&O)")); }, 10000))
        << "the restored view did not stay in front with its menu";
    EXPECT_EQ(ActiveWindow(), view);
    EXPECT_TRUE(MenuBarTitles().contains(QStringLiteral("VIEW(&O)"))) << MenuBarTitles().join(u' ').toStdString();
    ExpectTitleAndButtonsOf(view, "the view restored");
    EXPECT_TRUE(Frame(sequence)->isMaximized()) << "the windows behind keep their state";
    SaveScreenPicture(QStringLiteral("front-window-restored.png"));

    // Maximised again by its title bar; the menu bar's close button closes it.
    DoubleClickTitle(Frame(view), true);
    ASSERT_TRUE(QTest::qWaitFor([this, view] { return Frame(view)->isMaximized(); }, 10000));
    ExpectTitleAndButtonsOf(view, "the view maximised again");
    QPointer<QWidget> closing = view;
    ASSERT_TRUE(testwm::Click(Main->menuBar()->cornerWidget(Qt::TopRightCorner), MenuBarButton(QStyle::SC_MdiCloseButton)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return closing.isNull(); }, 10000)) << "the view stayed open";
    EXPECT_TRUE(Main->ChildWindows().contains(sequence)) << "the sequence editor closed instead";
    ExpectTitleAndButtonsOf(ActiveWindow(), "the window before it in front");

    // データベース切断: the connection window closes with its editors; the title follows.
    ASSERT_TRUE(testwm::Key({QStringLiteral("alt+f"), QStringLiteral("d")}));
    ASSERT_TRUE(QTest::qWaitFor([this] { return Main->ChildWindows().isEmpty(); }, 20000))
        << Boxes.join(u'|').toStdString();
    Conn = nullptr;
    ExpectTitleAndButtonsOf(nullptr, "every window closed");
}
