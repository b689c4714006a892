#pragma once
// The program looks for Esc (and hands keys on) while one of its windows is active, as a user's
// key only comes to an active window; a window's activation comes through the event queue.
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QWidget>

namespace testwin {

// Activates the window of `w` and waits until the activation has come through (at most 30 s,
// a backstop for a loaded machine). False when no window of the program became active.
inline bool ActivateAndWait(QWidget *w)
{
    QApplication::setActiveWindow(w->window());
    QElapsedTimer wait;
    wait.start();
    while (!QApplication::activeWindow() && wait.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return QApplication::activeWindow() != nullptr;
}

} // namespace testwin
