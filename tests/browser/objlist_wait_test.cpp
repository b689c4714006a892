// The object list while it waits for the server, with the program's call waiter installed:
// the event loop keeps running during the wait, and what may happen meanwhile is safe: Esc,
// a second fill, a close of the connection, a close of the connection window. The wait is
// made certain by another session that holds a sequence locked (the sequence values of the
// detail list read the sequence) until the test lets it go.
#include "app/fmain.h"
#include "browser/fobject.h"
#include "browser/objbrowser_fixture.h"
#include "browser/objlist.h"
#include "browser/objtree.h"
#include "core/kdcallwait.h"
#include "core/kdopeners.h"
#include "core/kdforms.h"
#include "core/kdsub_msg.h"
#include "main/program_windows.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTimer>
#include <gtest/gtest.h>
#include <functional>
#include <memory>

namespace {

void Flush()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

class ListWaitTest : public testdb::SchemaTest {
protected:
    void SetUp() override
    {
        testdb::SchemaTest::SetUp();
        ResetOptionsToDefaults();
        InstallCallWaiter(); // as the program does
        // The windows main() registers; the main window logs on to nothing by itself.
        RegisterProgramWindows();
        SetLogonProc({});
        TkdOption::Global().TreeData = true;
        exec(QStringLiteral("CREATE TABLE %1.t1 (id int)").arg(schema()));
        for (const char *s : {"s1", "s2", "s3"})
            exec(QStringLiteral("CREATE SEQUENCE %1.%2").arg(schema(), QLatin1String(s)));
        FOldHook = SetMessageBoxHook([this](MessageBoxRequest &r) {
            Boxes << r.text;
            return IDOK;
        });
    }
    void TearDown() override
    {
        if (FLocked)
            Release();
        SetMessageBoxHook(FOldHook);
        UnregisterProgramWindows();
        kdopeners::Clear();
        testdb::SchemaTest::TearDown();
    }
    // Another session holds s2 until Release: reading its values waits (should nothing of the
    // test let it go, the bound takes the lock away and the test says so).
    void Lock()
    {
        FHolder = std::make_unique<testdb::HeldLock>(QStringLiteral("DROP SEQUENCE %1.s2").arg(schema()));
        FLocked = true;
    }
    void Release()
    {
        FLocked = false;
        FHolder.reset();
    }
    TTreeSelection Node(const QString &kind) const
    {
        TTreeSelection n;
        n.Level = 2;
        n.Text = kind;
        n.ParentText = schema();
        return n;
    }
    static QStringList Names(TObjectListPane &list)
    {
        QStringList n;
        for (int r = 0; r < list.lstObject->Model()->rowCount(); ++r)
            n << list.lstObject->Model()->Row(r).Caption;
        return n;
    }
    // Whether the session `backend` waits for a lock on the server now.
    bool Waits(int backend)
    {
        return scalar(QStringLiteral("SELECT wait_event_type = 'Lock' FROM pg_catalog.pg_stat_activity WHERE pid = %1")
                          .arg(backend))
               == QLatin1String("t");
    }
    // Runs `action` once from the event loop, when the session `backend` waits for the lock and
    // the loop has turned `turns` times more while it waits; no clock decides when. The timer
    // that looks goes with the returned object.
    std::unique_ptr<QTimer> WhenWaiting(int backend, int turns, std::function<void()> action)
    {
        auto look = std::make_unique<QTimer>();
        look->setInterval(5);
        QTimer *t = look.get();
        QObject::connect(t, &QTimer::timeout, [this, t, backend, turns, seen = 0, action = std::move(action)]() mutable {
            if (!FLocked || !Waits(backend) || ++seen < turns)
                return;
            t->stop();
            action();
        });
        look->start();
        return look;
    }
    // A fill that goes on waiting for the lock after it should have ended would wait for as long
    // as the lock is held: the lock goes after a minute, and the test says so.
    std::unique_ptr<QTimer> Backstop(bool &Needed)
    {
        auto t = std::make_unique<QTimer>();
        t->setSingleShot(true);
        QObject::connect(t.get(), &QTimer::timeout, [this, &Needed] {
            if (FLocked) {
                Needed = true;
                Release();
            }
        });
        t->start(60000);
        return t;
    }

    QStringList Boxes;

private:
    MessageBoxHook FOldHook;
    bool FLocked = false;
    std::unique_ptr<testdb::HeldLock> FHolder;
};

// The lock is let go from the event loop, and only once the fill's session waits for it on
// the server and the loop has turned five times more meanwhile: the fill can end only if the
// event loop keeps running while it waits. No clock decides anything, so a loaded machine
// that gives the loop its turns late makes the test slower, never wrong.
TEST_F(ListWaitTest, EventLoopRunsWhileTheFillWaitsAndTheFillCompletes)
{
    TestConnServices conn(testdb::params().database, schema());
    QWidget window;
    TObjectListPane list(&conn, &window);
    window.show();
    const int backend = conn.dbsMain()->backendPid();
    ASSERT_NE(backend, 0);
    Lock();
    bool released = false, fillingAtTheRelease = false;
    const auto look = WhenWaiting(backend, 5, [&] {
        released = true;
        fillingAtTheRelease = list.Filling();
        Release();
    });
    list.ShowObject(false, Node(QStringLiteral("SEQUENCE")), 0);
    EXPECT_TRUE(released && fillingAtTheRelease) << "the lock was let go from the event loop while the fill waited for it";
    EXPECT_EQ(Names(list), (QStringList{QStringLiteral("s1"), QStringLiteral("s2"), QStringLiteral("s3")}));
    EXPECT_FALSE(list.lstObject->Model()->SubItem(1, 1).isEmpty()) << "values of the released sequence";
    EXPECT_FALSE(list.Filling());
    EXPECT_EQ(conn.dbsMain()->callWaitDelay(), db::kCallWaitDelayMs) << "the fill's shorter delay is undone";
}

// What may interrupt a waiting fill; each ends it at once, without an error, leaving the
// list usable. The session holding the lock keeps it throughout: the fill never got past it.
TEST_F(ListWaitTest, InterruptionsDuringTheWait)
{
    struct Case {
        const char *name;
        std::function<void(TObjectListPane &, db::Connection &)> interrupt;
        QStringList rowsAfter; // after the events have run
        bool connected;
    };
    const Case cases[] = {
        {"Esc",
         [](TObjectListPane &l, db::Connection &) {
             QCoreApplication::postEvent(l.lstObject, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
         },
         {}, true},
        {"second fill",
         [this](TObjectListPane &l, db::Connection &) { l.ShowObject(false, Node(QStringLiteral("TABLE")), 0); },
         {QStringLiteral("t1")}, true},
        {"connection closed", [](TObjectListPane &, db::Connection &c) { c.close(); }, {}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestConnServices conn(testdb::params().database, schema());
        QWidget window;
        TObjectListPane list(&conn, &window);
        window.show();
        QApplication::setActiveWindow(&window);
        list.lstObject->setFocus();
        Lock();
        bool interrupted = false, backstopped = false;
        const auto look = WhenWaiting(conn.dbsMain()->backendPid(), 1, [&] {
            interrupted = true;
            c.interrupt(list, *conn.dbsMain());
        });
        const auto backstop = Backstop(backstopped);
        EXPECT_NO_THROW(list.ShowObject(false, Node(QStringLiteral("SEQUENCE")), 0));
        EXPECT_TRUE(interrupted);
        EXPECT_FALSE(backstopped) << "the fill went on waiting";
        EXPECT_FALSE(list.Filling());
        Flush(); // a deferred fill runs here
        EXPECT_EQ(Names(list), c.rowsAfter);
        EXPECT_EQ(conn.dbsMain()->isConnected(), c.connected);
        if (!backstopped)
            Release();
        if (c.connected) {
            // The connection took no harm: the same list fills in full.
            list.ShowObject(false, Node(QStringLiteral("SEQUENCE")), 0);
            EXPECT_EQ(Names(list).size(), 3);
        }
    }
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join(QStringLiteral("\n")).toStdString();
}

// Closing the connection window while its list waits: the close waits for the fill to stop
// (the fill still uses the window's connection and list), then goes on as usual.
TEST_F(ListWaitTest, WindowClosedDuringTheWaitClosesAfterTheFill)
{
    auto *main = new TfrmMain;
    main->SetCloseSteps({});
    TkdOption::Global().UpdateToCommit = false;
    TkdOption::Global().CharacterSet = QStringLiteral("UTF8");
    TkdOption::Global().TreeData = true;
    main->show();
    QApplication::setActiveWindow(main);
    Flush();
    const testdb::Params &p = testdb::params();
    QPointer<TfrmObject> f = TfrmObject::Create({p.host, p.port, p.database, schema(), p.user, p.password});
    ASSERT_TRUE(f);
    Flush();
    Lock();
    bool closeReturned = false;
    const auto look = WhenWaiting(f->dbsMain()->backendPid(), 1, [&] {
        if (auto *sub = qobject_cast<QMdiSubWindow *>(f->parentWidget()))
            sub->close();
        else
            f->close();
        closeReturned = true;
    });
    EXPECT_NO_THROW(f->FListPane->ShowObject(false, Node(QStringLiteral("SEQUENCE")), 0));
    EXPECT_TRUE(closeReturned);
    ASSERT_TRUE(f) << "the window went away under its own fill";
    EXPECT_FALSE(f->FListPane->Filling());
    Flush();
    Flush();
    EXPECT_FALSE(f) << "the window closes once the fill has stopped";
    EXPECT_TRUE(main->Connections().isEmpty());
    Release();
    main->close();
    delete main;
    Flush();
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join(QStringLiteral("\n")).toStdString();
}

} // namespace
