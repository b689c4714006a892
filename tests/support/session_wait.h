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

} // namespace testdb
