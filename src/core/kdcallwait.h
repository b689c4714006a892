#pragma once
// Work in the window thread and what input means while it runs.
//
// Work runs in the window thread: a database call that waits for the server, a loop that reads,
// sorts or fills in steps. Between its steps it lets the pending events run
// (RunWorkEvents), so that the windows paint and timers run. One input filter decides what
// happens to everything else meanwhile:
//  - Esc for the active window stops the work (the call waiter cancels the call, a loop's step
//    reports it) and goes no further.
//  - A key that would run a command (a menu key such as Alt+W, an action's shortcut) is refused:
//    no menu opens and no command runs inside the work; a beep and a message in the status bar
//    say so.
//  - While a call waits for the server a mouse click is refused the same way (a second click on
//    a run command never queues a second run); in a loop's steps it waits like a key.
//  - Other keys (typing) wait in one queue of at most kMaxHeldInput events and are handed on
//    once, in order, when the work has ended and control is back in the event loop that ran it;
//    beyond the bound they are refused.
//  - The window system's request to close a window (its close button, Alt+F4) waits the same
//    way; the main window then asks whether to end the program.
//  - Work the program queues with RunAfterWork waits until the work has ended, and so does a
//    message box asked for inside the work: nothing modal opens while a call waits, and the
//    filter never stands over a modal window.
// The queue is handed on item by item from the event loop, so what one item starts (a command,
// a dialog) has ended before the next item comes; nothing is handed on twice or held again.
#include <functional>

class QObject;
class QString;
namespace db { class Connection; }

// The most input events kept while work runs; more are refused.
inline constexpr int kMaxHeldInput = 256;

// Installs the waiter for every connection of the program (idempotent).
void InstallCallWaiter();

// What kind of work lets the events run.
enum class TWorkKind {
    Loop,     // a loop in steps: clicks wait like keys
    CallWait, // a call waiting for the server (or between the statements of a run): clicks are refused
};

// Lets the pending events run once under the input filter. True when Esc for the active window
// has been pressed since the work began (the outermost work: an Esc seen in a call waiting
// inside a loop also ends the loop); it stays true until the work has ended.
bool RunWorkEvents(TWorkKind Kind);
// RunWorkEvents for a call that waits, or between the statements of a long run.
bool RunEventsWhileWaiting();

// True while RunWorkEvents runs, that is, inside a handler that the events of some work reach.
bool InsideWorkEvents();

// A read that only shows what it reads (the object list's fill) and a widget whose clicks mean
// the same after it as during it (the object tree): while a scope lives, a click on Target in
// one of the read's waits for the server waits like a key and acts once the read has ended,
// instead of being refused (the tree node the user clicks during the start-up's first fill is
// selected after it). Clicks elsewhere are refused as in any call's wait.
class QWidget;
class TkdClicksWaitScope
{
public:
    explicit TkdClicksWaitScope(QWidget *Target);
    ~TkdClicksWaitScope();
    TkdClicksWaitScope(const TkdClicksWaitScope &) = delete;
    TkdClicksWaitScope &operator=(const TkdClicksWaitScope &) = delete;
};

// What the status bar says while work runs, in place of the work's progress: that the main
// window closes once the work has ended (a close asked for meanwhile), or that input was
// refused. Empty when neither.
QString WorkNotice();

// Work in progress in the window thread outside RunWorkEvents as well (a loop between its steps,
// a window being built): nothing held is handed on while a scope lives.
class TkdWorkScope
{
public:
    TkdWorkScope();
    ~TkdWorkScope();
    TkdWorkScope(const TkdWorkScope &) = delete;
    TkdWorkScope &operator=(const TkdWorkScope &) = delete;
    // Ends the scope before its destructor (idempotent).
    void End();
private:
    bool FActive;
};

// The same as a scope's life, for a class that cannot hold one: each Begin is ended once.
void BeginWorkScope();
void EndWorkScope();

// Runs Fn in the window thread once no work runs there: queued (never at once), after the
// work that is running has ended, in order with the input held meanwhile. Nothing happens when
// Context (may be null) is gone by then. Fn runs under GuardedCall.
void RunAfterWork(QObject *Context, std::function<void()> Fn);

// For the handler of a timer that reads from the server or may ask something (a list that
// follows a selection 50 ms later): true when the handler runs inside the events of work; the
// timer is then started again, and the handler returns and does its work when the timer
// fires outside the work.
class QTimer;
bool PutOffWhileWorkRuns(QTimer *Timer);

// For tests: the items (input events, queued work, close requests) waiting to be handed on.
int HeldWorkItems();
