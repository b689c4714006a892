#pragma once
// A read made slow for certain, for tests of Esc while a window waits for the server:
// another session takes a table lock in the window's database that the read must wait for,
// Esc is posted once the server reports a statement of that database waiting for a lock
// (no guessed delays), and a watchdog ends the locking session when the read has not ended
// in time, so a read that ignores Esc fails the test instead of hanging it.
//
// The lock is taken with a lock timeout: a lock that cannot be granted (another open block
// of the same database holds the table, e.g. the program's own session inside the user's
// block) fails the set-up at once instead of waiting for a session that this thread runs.
// Lock a table, never a view over tables: a view's lock takes every table behind it
// (pg_class and the other catalogs), which every session of the database then waits for.
#include "support/active_window.h"
#include "support/testdb.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace stattest {

class TSlowRead
{
public:
    // How long the watchdog lets the lock stand (far beyond any Esc's effect).
    static constexpr std::chrono::seconds kWatchdog{20};

    // Takes `Table` in ACCESS EXCLUSIVE mode in a block of its own on `Database`.
    TSlowRead(const QString &Database, const QString &Table) : FDatabase(Database)
    {
        FHolder = testdb::connect(Database);
        FWatcher = testdb::connect();
        FKiller = testdb::connect();
        if (!FHolder || !FWatcher || !FKiller)
            return;
        testdb::exec(FHolder.get(), "SET lock_timeout = '10s'");
        testdb::exec(FHolder.get(), "BEGIN");
        testdb::exec(FHolder.get(), "LOCK TABLE " + Table + " IN ACCESS EXCLUSIVE MODE");
        FHolderPid = PQbackendPID(FHolder.get());
        FWatchdog = std::thread([this] {
            std::unique_lock<std::mutex> lock(FMutex);
            if (FCondition.wait_for(lock, kWatchdog, [this] { return FReleased; }))
                return;
            FFired = true;
            PQclear(PQexec(FKiller.get(), ("SELECT pg_terminate_backend(" + std::to_string(FHolderPid) + ")").c_str()));
        });
    }
    ~TSlowRead() { Release(); }
    TSlowRead(const TSlowRead &) = delete;
    TSlowRead &operator=(const TSlowRead &) = delete;

    bool Held() const { return FHolderPid != 0; }

    // From now on, while the event loop runs (the window's call lets it run while it waits),
    // looks every few milliseconds whether a session of the database waits for a lock in a
    // statement whose text holds `QueryPart` (empty: any statement); then posts Esc to
    // `Target` once.
    void EscWhenWaiting(QWidget *Target, const QString &QueryPart)
    {
        FTarget = Target;
        FQueryPart = QueryPart.toUtf8();
        QObject::connect(&FTimer, &QTimer::timeout, &FTimer, [this] { Look(); });
        FTimer.start(5);
    }
    // Runs `Command` (the user's command that reads) with Esc posted as EscWhenWaiting does,
    // and expects the read to have waited for the lock, to have ended about when Esc came,
    // and to have left no block open. False when the read never waited.
    // The program looks for Esc while one of its windows is active, as a user's key comes:
    // Target's window is activated first and its activation (through the event queue) waited
    // for. The read ending before the watchdog took the lock away is what shows that Esc
    // ended it (no bound on the time, which a loaded machine stretches).
    bool ExpectEscEndsTheRead(QWidget *Target, const QString &QueryPart, const std::function<void()> &Command)
    {
        if (Target) {
            EXPECT_TRUE(testwin::ActivateAndWait(Target)) << "no window of the program became active";
        }
        EscWhenWaiting(Target, QueryPart);
        Command();
        EXPECT_FALSE(WatchdogFired()) << "the read went on until the lock was taken away";
        EXPECT_TRUE(EscPosted()) << "the statement never waited for the lock";
        EXPECT_EQ(OpenBlocks(), 0) << "a cancelled read leaves no block open";
        return EscPosted();
    }
    bool EscPosted() const { return FEsc.isValid(); }
    // Milliseconds since Esc was posted (-1: not posted).
    qint64 SinceEsc() const { return FEsc.isValid() ? FEsc.elapsed() : -1; }
    bool WatchdogFired() const { return FFired; }

    // Sessions of the database other than the locking one that are inside a block (a block
    // left open by a cancelled read would hold its locks).
    int OpenBlocks()
    {
        return testdb::scalar(FWatcher.get(),
                              QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE datname = '%1' AND pid <> %2"
                                             " AND state LIKE 'idle in transaction%'")
                                  .arg(FDatabase)
                                  .arg(FHolderPid))
            .toInt();
    }

    // Ends the locking block and the watchdog.
    void Release()
    {
        FTimer.stop();
        {
            std::lock_guard<std::mutex> lock(FMutex);
            if (FReleased)
                return;
            FReleased = true;
        }
        FCondition.notify_all();
        if (FWatchdog.joinable())
            FWatchdog.join();
        if (FHolder && PQstatus(FHolder.get()) == CONNECTION_OK)
            PQclear(PQexec(FHolder.get(), "ROLLBACK"));
    }

private:
    void Look()
    {
        const QByteArray db = FDatabase.toUtf8();
        const QByteArray like = "%" + FQueryPart + "%";
        const char *values[2] = {db.constData(), like.constData()};
        PGresult *r = PQexecParams(FWatcher.get(),
                                   "SELECT count(*) FROM pg_stat_activity WHERE datname = $1"
                                   " AND wait_event_type = 'Lock' AND query LIKE $2",
                                   2, nullptr, values, nullptr, nullptr, 0);
        const bool waiting = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1
                             && QByteArray(PQgetvalue(r, 0, 0)).toInt() > 0;
        PQclear(r);
        if (!waiting || !FTarget)
            return;
        FTimer.stop();
        FEsc.start();
        QCoreApplication::postEvent(FTarget, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    }

    QString FDatabase;
    testdb::ConnPtr FHolder, FWatcher, FKiller;
    int FHolderPid = 0;
    std::thread FWatchdog;
    std::mutex FMutex;
    std::condition_variable FCondition;
    bool FReleased = false;
    std::atomic<bool> FFired{false};
    QTimer FTimer;
    QPointer<QWidget> FTarget;
    QByteArray FQueryPart;
    QElapsedTimer FEsc;
};

} // namespace stattest
