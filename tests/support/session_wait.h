#pragma once
// Acting while a statement is under way: a test that presses Esc or ends a session during a
// statement does it once the server shows the session waiting, never after a fixed time
// (on a loaded machine a fixed time can come before the statement has even been sent).
#include "support/testdb.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

namespace testdb {

// Runs `act` once, from the event loop (which the program's call waiter keeps turning while a
// call waits), when the server session `pid` waits with that wait_event_type: "Timeout" in
// pg_sleep, "Lock" on a lock. The look-ups go through a session of their own; the timer
// belongs to `owner` and ends with it.
inline void WhenSessionWaits(QObject *owner, int pid, const QString &waitType, std::function<void()> act)
{
    auto *timer = new QTimer(owner);
    timer->setInterval(30);
    auto watcher = std::make_shared<ConnPtr>(connect());
    QObject::connect(timer, &QTimer::timeout, timer, [=] {
        const QString now =
            scalar(watcher->get(), QStringLiteral("SELECT wait_event_type FROM pg_stat_activity WHERE pid = %1").arg(pid));
        if (now != waitType)
            return;
        timer->stop();
        timer->deleteLater();
        act();
    });
    timer->start();
}

// Another session renames what the test's window stands for and makes its own under the old
// name (`change`, then `newcomer`, both naming their schema): committed before the test acts,
// or, when `held`, in a block left open across the act and committed once session `pid` waits
// for a lock (`committed` tells that it came to that). Gives the open block, which the test
// ends with Release (nullptr when committed at once). The other session works in the test
// database, or in `database`.
inline std::unique_ptr<HeldLock> ChangedBySession(QObject *owner, int pid, bool held, const QString &change,
                                                  const QString &newcomer, bool &committed,
                                                  const QString &database = QString())
{
    if (!held) {
        ConnPtr other = connect(database);
        exec(other.get(), change);
        exec(other.get(), newcomer);
        return nullptr;
    }
    auto other = std::make_unique<HeldLock>(change, database);
    exec(other->conn(), newcomer);
    PGconn *conn = other->conn();
    WhenSessionWaits(owner, pid, QStringLiteral("Lock"), [conn, &committed] {
        exec(conn, QStringLiteral("COMMIT"));
        committed = true;
    });
    return other;
}

// The server's clock when the statement that session `pid` runs now began (pg_stat_activity's
// query_start, as text); empty when the session runs none.
inline QString StatementStart(PGconn *watcher, int pid)
{
    return scalar(watcher, QStringLiteral("SELECT query_start FROM pg_stat_activity WHERE pid = %1 AND state = 'active'").arg(pid));
}

// How the statement of session `pid` that began at `start` (StatementStart) ended, by the
// server's view of the session: "running" while it runs, "early" when it ended before `length`
// (an interval, such as "30 s": the statement's own length) had passed since its start, "late"
// when it ran that long, empty when the session is gone. A cancel that reached the server
// before the statement's own end gives "early", however loaded the machine; no time of the
// test's own is read.
inline QString StatementEnd(PGconn *watcher, int pid, const QString &start, const QString &length)
{
    return scalar(watcher, QStringLiteral("SELECT CASE WHEN state = 'active' AND query_start = '%2'::timestamptz THEN 'running' "
                                          "WHEN CASE WHEN query_start = '%2'::timestamptz THEN state_change ELSE clock_timestamp() END "
                                          "< '%2'::timestamptz + interval '%3' THEN 'early' ELSE 'late' END "
                                          "FROM pg_stat_activity WHERE pid = %1")
                               .arg(pid)
                               .arg(start, length));
}

// The server's clock now (clock_timestamp(), as text), read through `watcher`: the moment a
// test acts, on the clock StatementEnd and EndedWithin read.
inline QString ServerNow(PGconn *watcher)
{
    return scalar(watcher, QStringLiteral("SELECT clock_timestamp()"));
}

// Whether the statement of session `pid` that began at `start` (StatementStart) ended within
// `within` (an interval, such as "3 s": a share of the statement's own length) after `since`
// (ServerNow when the test acted), by the server's clock: "yes", "no" (it ended later, or runs
// still), empty when the session is gone. When the session has run another statement since,
// the first ended before that one began: its start bounds the end.
inline QString EndedWithin(PGconn *watcher, int pid, const QString &start, const QString &since, const QString &within)
{
    return scalar(watcher, QStringLiteral("SELECT CASE WHEN query_start = '%2'::timestamptz AND state = 'active' THEN 'no' "
                                          "WHEN CASE WHEN query_start = '%2'::timestamptz THEN state_change ELSE query_start END "
                                          "< '%3'::timestamptz + interval '%4' THEN 'yes' ELSE 'no' END "
                                          "FROM pg_stat_activity WHERE pid = %1")
                               .arg(pid)
                               .arg(start, since, within));
}

} // namespace testdb
