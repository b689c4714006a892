#pragma once
// Work in the window thread, what input means while it runs, and the one queue of what waits
// for its end.
//
// Work runs in the window thread: a database call that waits for the server, a loop that reads,
// sorts or fills in steps, the paint before a message box. Between its steps it lets the pending
// events run (RunWorkEvents), so that the windows paint and timers run. One input filter
// decides what happens to everything else meanwhile:
//  - Esc for the active window stops the work (the call waiter cancels the call, a loop's step
//    reports it) and goes no further.
//  - A key that would run a command (a menu key such as Alt+W, an action's shortcut) is refused:
//    no menu opens and no command runs inside the work; a beep and a message in the status bar
//    say so.
//  - While a call waits for the server a mouse press is refused the same way (a second click on
//    a run command never queues a second run); in a loop's steps it waits like a key.
//  - A press and its release go together, whatever work each of them comes in: the release of a
//    press that waits waits behind it, the release of a press that was refused is dropped, and
//    the release of a press that reached its window before the work waits for the work's end
//    (no window is left with a button or key held down).
//  - Other keys (typing) wait in the queue, at most kMaxHeldInput presses, and are handed on
//    once, in order, when the work has ended and control is back in the event loop that ran it;
//    beyond the bound they are refused.
//  - Whatever was refused is said once more after the work, in the status bar, with how many
//    keys and other actions were lost.
//  - The window system's request to close a window (its close button, Alt+F4) waits the same
//    way; the main window then asks whether to end the program.
//  - Work the program queues with RunAfterWork or TkdAfterWork waits until the work has ended
//    and the command that ran it has returned, and so does a message box asked for inside the
//    work: nothing modal opens while a call waits, and the filter never stands over a modal
//    window.
// The queue is handed on item by item from the event loop, so what one item starts (a command,
// a dialog) has ended before the next item comes; nothing is handed on twice or held again.
// Each reason an item waits for ends with a signal (the work's end, the command's return, an
// event loop's turn, a menu's hiding); nothing polls.
#include <functional>
#include <memory>

class QObject;
class QString;
namespace db { class Connection; }

// The most presses (keys, clicks, wheel turns) kept while work runs; more are refused. Their
// releases are kept beside them.
inline constexpr int kMaxHeldInput = 256;

// Installs the waiter for every connection of the program, and the one queue for what the data
// sets put off until a call has returned (idempotent).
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

// Work a window runs itself and stops when asked to close: while a scope lives, the window
// system's request to close Window (its close box, Alt+F4) is not held until the work has
// ended, as other windows' are. Asked runs instead, inside the events of the work: it only
// notes the request, and the window asks at its work's next step whether to stop (nothing
// modal opens inside the events).
class TkdCloseStopsWorkScope
{
public:
    TkdCloseStopsWorkScope(QWidget *Window, std::function<void()> Asked);
    ~TkdCloseStopsWorkScope();
    TkdCloseStopsWorkScope(const TkdCloseStopsWorkScope &) = delete;
    TkdCloseStopsWorkScope &operator=(const TkdCloseStopsWorkScope &) = delete;
};

// The one wording of how to stop running work, as the status bar shows it after a loop's
// progress (" [ESC]キーを押すと処理を中断") and after what the status bar says while work runs.
const QString &EscHintText();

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

// A command: the handling of one user action (every slot and event handler runs its work in
// GuardedCall, which brackets it so). Queued work waits for the command of its event loop.
void BeginCommand();
void EndCommand();

// How far queued work of the program waits.
enum class TWaitFor {
    // The work running in the event loop it was queued in (or an outer one), and the command
    // running there.
    Work,
    // Besides, every command that runs (an outer one waits for a dialog it opened) and any
    // menu or drop-down list that stands open: the program is idle. Later items of the queue
    // may pass an item that waits for this.
    Commands,
};

// Runs Fn in the window thread once it may (WaitFor): queued, never at once, in order with the
// input held meanwhile. Nothing happens when Context (may be null) is gone by then. Fn runs
// under GuardedCall.
void RunAfterWork(QObject *Context, std::function<void()> Fn, TWaitFor WaitFor = TWaitFor::Work);

// A piece of work of Owner that waits in the queue at most once: Queue() while it waits adds
// nothing (several changes, one answer). It runs as RunAfterWork runs it.
class TkdAfterWork
{
public:
    TkdAfterWork(QObject *Owner, std::function<void()> Fn, TWaitFor WaitFor = TWaitFor::Work);
    TkdAfterWork(const TkdAfterWork &) = delete;
    TkdAfterWork &operator=(const TkdAfterWork &) = delete;
    void Queue();
    bool Queued() const { return *FQueued; }
    // Takes it out of the queue again (it does not run).
    void Cancel();
private:
    QObject *FOwner;
    std::function<void()> FFn;
    TWaitFor FWaitFor;
    std::shared_ptr<bool> FQueued;
};

// The status-bar text that reports input refused during work: Keys key presses (typing),
// Others other actions (clicks, commands, wheel turns). Empty when both are 0.
QString RefusedInputText(int Keys, int Others);
// Keys pressed while a message box stood that reached nothing: a text key the box has no use for
// (typing that went on as the box appeared), or a key the window system sent to a window the box
// blocks, which Qt drops. Said once the command that showed the box has returned, as input refused
// during work is (KeysLostToBoxText, in the status bar behind the command's last word).
void NoteKeysLostToBox(int Keys);
QString KeysLostToBoxText(int Keys);

// A widget that takes typing at a place of its own (an editor's caret). Typing held while work
// ran goes where the caret stood when the first of it was typed, never where the work left it:
// over a statement a failed run selected, or at a statement's start it went back to. The
// filter asks KeepCaret() at the first key held for the widget and runs what it returns just
// before that key is handed on.
class TkdHeldKeysPlace
{
public:
    virtual ~TkdHeldKeysPlace() = default;
    // What puts the caret and the selection back as they stand now (safe to run after the
    // widget is gone).
    virtual std::function<void()> KeepCaret() = 0;
};

// For tests: the items (input events, queued work, close requests) waiting to be handed on.
int HeldWorkItems();
