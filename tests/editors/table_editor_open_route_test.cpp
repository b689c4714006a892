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
#include <QTimer>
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

// The same input, held back while the window is built, stays held while the window's reads
// wait for the server: another session holds the table, so the rows wait for its lock long
// enough that the call waiter lets the events run (dropping input, by design, so a click
// never queues a second run). Posted back before those waits, the key was dropped there.
TEST_F(TableOpenRouteTest, InputHeldWhileTheWindowIsBuiltOutlivesItsWaitsForTheServer)
{
    ASSERT_TRUE(ClickTreeNode(45));
    ASSERT_TRUE(ClickListRow(QStringLiteral("rows")));
    Conn->lstObject->setFocus();

    testdb::ConnPtr watcher = testdb::connect();
    ASSERT_TRUE(watcher);
    // Let go once the program waits for it (should the timer below never run, the bound takes
    // it away and the test says so).
    testdb::HeldLock holder(QStringLiteral("LOCK TABLE %1.rows IN ACCESS EXCLUSIVE MODE").arg(schema()));
    // The program's own session: the lock list holds every session of the server, and other
    // tests' sessions may wait for locks of their own meanwhile.
    const QString programPid = QString::number(Conn->MYSID);

    // Runs only while the window's call lets the events run: once the program's session waits
    // for the lock, the lock is let go.
    bool waited = false;
    QTimer release;
    QObject::connect(&release, &QTimer::timeout, &release, [&] {
        const QString waiting = testdb::scalar(
            watcher.get(), QStringLiteral("SELECT count(*) FROM pg_locks WHERE NOT granted AND pid = %1").arg(programPid));
        if (waiting.toInt() == 0)
            return;
        waited = true;
        release.stop();
        holder.Release();
    });
    release.start(5);

    KeyWatch watch(Conn->lstObject, Main);
    QCoreApplication::postEvent(Conn->lstObject, new QKeyEvent(QEvent::KeyPress, Qt::Key_F13, Qt::NoModifier));
    QAction *open = Conn->Action(QStringLiteral("actOpenData"));
    ASSERT_TRUE(open && open->isEnabled());
    open->trigger();
    release.stop();
    EXPECT_TRUE(waited) << "the window's reads never waited for the lock";
    EXPECT_EQ(watch.Count, 0);
    Flush();
    EXPECT_EQ(watch.Count, 1); // delivered once, after the waits
    EXPECT_TRUE(watch.AfterShown);

    auto *w = Child<TfrmTable>();
    ASSERT_NE(w, nullptr);
    db::Query *q = w->fraData->qryData();
    ASSERT_TRUE(q->isActive());
    q->fetchAll();
    EXPECT_EQ(q->fetchedCount(), 25);
}
