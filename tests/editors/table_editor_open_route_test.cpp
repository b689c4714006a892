// Opening a table's data window on the real program (the tables' node, the list row, the
// data command): the window is built, the event loop runs once before it is loaded and
// shown, input that arrives meanwhile reaches its control afterwards, once, and the rows
// are shown as before.
#include "controls/kddbgrid.h"
#include "controls/kddbmodel.h"
#include "editors/table_editor.h"
#include "frames/data_frame.h"
#include "platform/db/dbquery.h"
#include "support/testdb_program.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QTabWidget>
#include <functional>
#include <gtest/gtest.h>

namespace {

class TableOpenRouteTest : public testdb::ProgramTest
{
protected:
    void BeforeLogon() override
    {
        exec(QStringLiteral("CREATE TABLE %1.rows (n int PRIMARY KEY, s text)").arg(schema()));
        exec(QStringLiteral("INSERT INTO %1.rows SELECT g, 'v' || g FROM generate_series(1, 25) g").arg(schema()));
    }
};

// Counts the key presses of one key that reach a widget, and whether a table window was
// shown when each arrived.
class KeyWatch : public QObject
{
public:
    KeyWatch(QWidget *target, TfrmMain *main) : FMain(main) { target->installEventFilter(this); }
    int Count = 0;
    bool AfterShown = true;

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(e)->key() == Qt::Key_F13) {
            ++Count;
            bool shown = false;
            for (QWidget *w : FMain->ChildWindows())
                shown = shown || (qobject_cast<TfrmTable *>(w) && w->isVisible());
            AfterShown = AfterShown && shown;
            return true;
        }
        return false;
    }
    TfrmMain *FMain;
};

} // namespace

TEST_F(TableOpenRouteTest, TheDataWindowLetsTheEventLoopRunBeforeItIsShownAndLosesNoInput)
{
    ASSERT_TRUE(ClickTreeNode(45));
    ASSERT_TRUE(ClickListRow(QStringLiteral("rows")));
    Conn->lstObject->setFocus();

    // An event posted again each time the queue runs, and a key already in the queue when the
    // command starts.
    bool ranWhileBuilt = false;
    bool watching = true;
    std::function<void()> look = [&] {
        for (QWidget *w : QApplication::allWidgets())
            if (auto *t = qobject_cast<TfrmTable *>(w))
                ranWhileBuilt = ranWhileBuilt || !t->isVisible();
        if (watching)
            QMetaObject::invokeMethod(Main, look, Qt::QueuedConnection);
    };
    QMetaObject::invokeMethod(Main, look, Qt::QueuedConnection);
    KeyWatch watch(Conn->lstObject, Main);
    QCoreApplication::postEvent(Conn->lstObject, new QKeyEvent(QEvent::KeyPress, Qt::Key_F13, Qt::NoModifier));

    // データを開く, the connection window's command as the list's menu item runs it.
    QAction *open = Conn->Action(QStringLiteral("actOpenData"));
    ASSERT_TRUE(open && open->isEnabled());
    open->trigger();
    watching = false;
    EXPECT_TRUE(ranWhileBuilt); // the event loop ran with the window built and not yet shown
    EXPECT_EQ(watch.Count, 0);  // input held back until the window is open
    Flush();
    EXPECT_EQ(watch.Count, 1); // then delivered, once
    EXPECT_TRUE(watch.AfterShown);

    auto *w = Child<TfrmTable>();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->pagObject->currentWidget(), w->tabData);
    db::Query *q = w->fraData->qryData();
    ASSERT_TRUE(q->isActive());
    q->fetchAll();
    EXPECT_EQ(q->fetchedCount(), 25);
    EXPECT_EQ(w->fraData->Model()->rowCount(), 25);
    q->first();
    EXPECT_EQ(q->field(0).asInteger(), 1);
}
