#pragma once
// Key presses as the window system sends them, seen before Qt handles them. Qt drops a key the
// window system sends to a window that a modal box blocks before any event filter of the
// program sees it; a watcher here still sees it and learns which of the program's windows it
// was sent to. On the X11 platform the watcher reads the X server's key-press events; on any
// other platform it sees nothing.
#include <functional>
#include <memory>

class QWindow;

class TWindowKeyWatch
{
public:
    // Sent is called for each key press the window system sends to a window of the program,
    // with that window, while the watch lives.
    explicit TWindowKeyWatch(std::function<void(QWindow *Target)> Sent);
    ~TWindowKeyWatch();
    TWindowKeyWatch(const TWindowKeyWatch &) = delete;
    TWindowKeyWatch &operator=(const TWindowKeyWatch &) = delete;

private:
    class TFilter;
    std::unique_ptr<TFilter> FFilter;
};
