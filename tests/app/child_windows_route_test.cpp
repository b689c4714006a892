// Child windows opened while the one in front is maximised, on the real program: the user
// maximises the connection window (a double click on its title bar) and opens two editors from
// its menu; each editor fills the work area at once, and the windows behind stay maximised. The
// same route runs on the offscreen platform and under a real window manager.
#include "editors/object_editor.h"
#include "support/testdb_program.h"
#include "support/wm_session.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStyle>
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
            QTest::qWaitFor([this] { return ActiveWindow() != Conn; }, 20000);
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
            QTest::qWaitFor([this, w] { return ActiveWindow() == w; }, 20000);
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
