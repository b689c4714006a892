#include "core/kdcallwait.h"

#include "core/kdforms.h"
#include "core/kdsub_msg.h"
#include "platform/db/dbconnection.h"
#include "platform/db/dbdataset.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCloseEvent>
#include <QHash>
#include <QSet>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QShortcutEvent>
#include <QThread>
#include <QWidget>
#include <QWindow>
#include <climits>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

namespace {

bool OnGuiThread()
{
    return qApp && QThread::currentThread() == qApp->thread();
}

int LoopLevel()
{
    return QThread::currentThread()->loopLevel();
}

QEvent::Type HandOnType()
{
    static const QEvent::Type type = QEvent::Type(QEvent::registerEventType());
    return type;
}

const QString &RefusedText()
{
    static const QString text = QStringLiteral("処理の実行中は操作できません。") + EscHintText();
    return text;
}

// What became of a press that came during work: its release follows it.
enum class TFate : quint8 {
    Held,    // waits in the queue
    Dropped, // refused
};

// The key that pairs a press with its release: the key, or the mouse button (the kind in the
// upper half).
constexpr quint64 KKeyPair = 1, KMousePair = 2;
std::optional<quint64> PairOf(const QEvent *e)
{
    switch (e->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        const auto *k = static_cast<const QKeyEvent *>(e);
        return (KKeyPair << 32) | quint32(k->key() ? k->key() : int(k->nativeScanCode()));
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        return (KMousePair << 32) | quint32(static_cast<const QMouseEvent *>(e)->button());
    default:
        return std::nullopt;
    }
}

bool IsRelease(QEvent::Type t)
{
    return t == QEvent::KeyRelease || t == QEvent::MouseButtonRelease;
}

bool IsInput(QEvent::Type t)
{
    switch (t) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::InputMethod:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
        return true;
    default:
        return false;
    }
}

bool IsKeyInput(QEvent::Type t)
{
    return t == QEvent::KeyPress || t == QEvent::KeyRelease || t == QEvent::InputMethod;
}

const QString &CloseWaitsText()
{
    static const QString text = QStringLiteral("処理が終わってから終了を確認します。") + EscHintText();
    return text;
}

// One thing waiting for the work to end: an input event, a piece of queued work, or a request
// to close a window.
struct TItem {
    enum class Kind { Input, Work, Close } kind = Kind::Input;
    QPointer<QObject> target;
    std::unique_ptr<QEvent> event;  // Input
    bool counted = false;           // Input: a press counted against the bound
    std::function<void()> fn;       // Work
    bool hasContext = false;        // Work: runs only while target lives
    TWaitFor waitFor = TWaitFor::Work;
    int level = 0;                  // the event loop it was queued in
    // Input: puts an editor's caret back where it stood when the first key held for it was
    // typed (TkdHeldKeysPlace), run before the key is handed on.
    std::function<void()> before;
    QPointer<QWidget> placed;
};

// Why an item cannot be handed on yet; each reason ends with a signal.
enum class TWait {
    None,
    Loop,    // a loop inside its own runs (a dialog): the dispatcher's turns of the loops
    Command, // a command runs: its end
    Window,  // a menu, a drop-down list or a modal window stands open: its hiding
};

// The filter and the queue behind every piece of work in the window thread (see the header).
class TWorkInput : public QObject
{
public:
    static TWorkInput &Instance()
    {
        static TWorkInput *instance = [] {
            auto *w = new TWorkInput; // lives as long as the application
            qApp->installEventFilter(w);
            if (QAbstractEventDispatcher *d = QAbstractEventDispatcher::instance(qApp->thread())) {
                // One of the two comes at every turn of every event loop.
                QObject::connect(d, &QAbstractEventDispatcher::awake, w, [w] { w->LoopTurned(); });
                QObject::connect(d, &QAbstractEventDispatcher::aboutToBlock, w, [w] { w->LoopTurned(); });
            }
            return w;
        }();
        return *instance;
    }

    int FPumpDepth = 0;   // RunWorkEvents calls running
    int FCallWaits = 0;   // of which waits for the server
    std::vector<QPointer<QWidget>> FClickTargets; // of the TkdClicksWaitScopes alive
    // Of the TkdCloseStopsWorkScopes alive: the window and what its close request does.
    std::vector<std::pair<QPointer<QWidget>, std::function<void()>>> FCloseAnswers;
    int FScopeDepth = 0;  // work scopes alive
    int FHandingOn = 0;   // an item being handed on
    bool FEscape = false; // Esc since the work began
    int FEscapes = 0;     // Esc presses counted
    bool FRefused = false; // input refused in this work: what follows is refused too
    std::deque<TItem> FItems;
    int FPresses = 0;     // held presses counted against the bound
    int FOrdered = 0;     // items later input keeps its place behind (all but TWaitFor::Commands)
    bool FHandOnPosted = false;
    // The loop levels the running commands began in, innermost last.
    std::vector<int> FCommandLevels;
    // An item waits for an outer event loop (up to FLoopWaitLevel), or for a popup or a modal
    // window to hide.
    bool FLoopWait = false;
    int FLoopWaitLevel = -1;
    bool FWindowWait = false;
    // What became of the presses of keys and buttons whose release has not come yet.
    QHash<quint64, TFate> FFates;
    // The buttons whose last click was refused: a double click they make next is a click.
    QSet<quint64> FDroppedClicks;
    // The widgets whose caret a held key puts back (TkdHeldKeysPlace): one key each.
    QList<QPointer<QWidget>> FPlaced;
    // Input refused since the last report, and whether the report waits in the queue.
    int FRefusedKeys = 0;
    int FRefusedOthers = 0;
    int FBoxKeys = 0; // keys that a message box dropped (NoteKeysLostToBox)
    bool FReportQueued = false;

    void PostHandOn()
    {
        if (FHandOnPosted)
            return;
        FHandOnPosted = true;
        QCoreApplication::postEvent(this, new QEvent(HandOnType()));
    }

    bool Pending() const { return !FItems.empty() || FEscape || FRefused; }

    // A pump or scope ended: once no work runs, what waits is handed on from the event loop.
    void WorkEnded()
    {
        if (FPumpDepth == 0 && FScopeDepth == 0 && Pending())
            PostHandOn();
    }

    void CommandEnded()
    {
        if (!FItems.empty())
            PostHandOn();
    }

    void LoopTurned()
    {
        if (FLoopWait && LoopLevel() <= FLoopWaitLevel) {
            FLoopWait = false;
            PostHandOn();
        }
    }

    int CommandsAt(int level) const
    {
        int n = 0;
        for (int l : FCommandLevels)
            n += l == level;
        return n;
    }

    void Append(TItem item)
    {
        item.level = LoopLevel();
        if (item.kind == TItem::Kind::Input && item.counted)
            ++FPresses;
        if (item.waitFor != TWaitFor::Commands)
            ++FOrdered;
        FItems.push_back(std::move(item));
        if (FPumpDepth == 0 && FScopeDepth == 0)
            PostHandOn();
    }

    // Whether input that comes outside work to this event loop keeps its place behind items
    // that may be handed on here.
    bool InputQueuesBehind() const
    {
        if (FOrdered == 0)
            return false;
        const int level = LoopLevel();
        for (const TItem &i : FItems)
            if (i.waitFor != TWaitFor::Commands && i.level >= level)
                return true;
        return false;
    }

    void QueueReport()
    {
        if (FReportQueued)
            return;
        // Said again once the work has ended: the work's end replaces the status text.
        FReportQueued = true;
        TItem item;
        item.kind = TItem::Kind::Work;
        item.fn = [this] { ReportRefused(); };
        Append(std::move(item));
    }

    void Refuse(bool key)
    {
        ++(key ? FRefusedKeys : FRefusedOthers);
        QueueReport();
        if (FRefused)
            return;
        FRefused = true;
        QApplication::beep();
        if (TkdMainForm *host = TkdMainForm::Instance())
            host->SetStatusText(RefusedText());
    }

    void ReportRefused()
    {
        QString text = RefusedInputText(FRefusedKeys, FRefusedOthers);
        if (FBoxKeys > 0)
            text += (text.isEmpty() ? QString() : QStringLiteral("　")) + KeysLostToBoxText(FBoxKeys);
        FRefusedKeys = FRefusedOthers = FBoxKeys = 0;
        FReportQueued = false;
        TkdMainForm *host = TkdMainForm::Instance();
        if (!host || text.isEmpty())
            return;
        // The work's own last word (処理を中断しました。, the line of its error) stays in front:
        // the user must still learn how the work ended.
        const QString now = host->MessageText();
        if (now.isEmpty() || now == RefusedText() || now.endsWith(text))
            host->SetStatusText(text);
        else
            host->SetStatusText(now + QStringLiteral("　") + text);
    }

    // Holds an input event. A press (Paired false) counts against the bound and is refused
    // beyond it or after a refusal in the same work; a release that goes with a kept press is
    // always kept.
    bool HoldInput(QObject *o, QEvent *e, bool paired = false)
    {
        if (!o->isWidgetType() && !o->isWindowType())
            return false;
        const std::optional<quint64> pair = PairOf(e);
        const QEvent::Type t = e->type();
        // Only a press of its own decides its release: a double click follows its press.
        const bool press = t == QEvent::KeyPress || t == QEvent::MouseButtonPress;
        if (!paired && ((FRefused && FPumpDepth > 0) || FPresses >= kMaxHeldInput)) {
            Refuse(IsKeyInput(t));
            if (pair && press)
                FFates.insert(*pair, TFate::Dropped);
            return true;
        }
        TItem item;
        item.kind = TItem::Kind::Input;
        item.target = o;
        item.event.reset(e->clone());
        item.counted = !paired;
        if (!paired && (t == QEvent::KeyPress || t == QEvent::InputMethod))
            KeepCaretFor(o, item);
        Append(std::move(item));
        if (pair && IsRelease(t)) {
            FFates.remove(*pair); // the pair is whole in the queue
            FDroppedClicks.remove(*pair);
        } else if (pair && press)
            FFates.insert(*pair, TFate::Held);
        return true;
    }

    // The widget a key for o reaches: o itself, or for a window the widget that has its focus.
    static QWidget *KeyReceiver(QObject *o)
    {
        if (o->isWidgetType())
            return static_cast<QWidget *>(o);
        QWidget *top = CloseTarget(o);
        return top ? top->focusWidget() : nullptr;
    }

    // The first key held for a widget that keeps its caret notes where the caret stands.
    void KeepCaretFor(QObject *o, TItem &Item)
    {
        for (QWidget *w = KeyReceiver(o); w; w = w->isWindow() ? nullptr : w->parentWidget()) {
            auto *place = dynamic_cast<TkdHeldKeysPlace *>(w);
            if (!place)
                continue;
            FPlaced.removeIf([](const QPointer<QWidget> &p) { return p.isNull(); });
            if (FPlaced.contains(w))
                return;
            FPlaced << w;
            Item.before = place->KeepCaret();
            Item.placed = w;
            return;
        }
    }

    // A press refused while a call waits: its release is dropped with it.
    bool RefusePress(QObject *o, QEvent *e)
    {
        if (!o->isWidgetType() && !o->isWindowType())
            return true;
        Refuse(false);
        if (const std::optional<quint64> pair = PairOf(e))
            FFates.insert(*pair, TFate::Dropped);
        return true;
    }

    // A release inside work: dropped with its refused press, else kept (behind its press, or
    // for the window that had the press before the work began).
    bool HoldRelease(QObject *o, QEvent *e)
    {
        if (!o->isWidgetType() && !o->isWindowType())
            return false;
        const std::optional<quint64> pair = PairOf(e);
        if (pair && FFates.value(*pair, TFate::Held) == TFate::Dropped)
            return DropRelease(*pair);
        return HoldInput(o, e, true);
    }

    // The release of a refused press goes with it.
    bool DropRelease(quint64 Pair)
    {
        FFates.remove(Pair);
        if ((Pair >> 32) == KMousePair)
            FDroppedClicks.insert(Pair);
        return true;
    }

    // A double click whose first click was refused reaches the window as a plain press (the
    // window system's press before it belongs to the double click, and widgets never get it):
    // held or dropped with that press, or given now.
    bool AsClick(QObject *o, QEvent *e, quint64 Pair)
    {
        FDroppedClicks.remove(Pair);
        const auto *me = static_cast<const QMouseEvent *>(e);
        QMouseEvent press(QEvent::MouseButtonPress, me->position(), me->scenePosition(), me->globalPosition(),
                          me->button(), me->buttons(), me->modifiers(), me->pointingDevice());
        press.setTimestamp(me->timestamp());
        const auto fate = FFates.constFind(Pair);
        if (fate != FFates.constEnd())
            return *fate == TFate::Dropped || HoldInput(o, &press, true);
        if (FPumpDepth > 0)
            return FCallWaits > 0 && !OnClickTarget(&press) ? RefusePress(o, &press) : HoldInput(o, &press);
        QCoreApplication::sendEvent(o, &press);
        return true;
    }

    // A double click inside work: it follows the press it comes with.
    bool HoldDoubleClick(QObject *o, QEvent *e)
    {
        if (!o->isWidgetType() && !o->isWindowType())
            return false;
        const std::optional<quint64> pair = PairOf(e);
        if (pair && FDroppedClicks.contains(*pair))
            return AsClick(o, e, *pair);
        const auto fate = pair ? FFates.constFind(*pair) : FFates.constEnd();
        if (fate != FFates.constEnd())
            return *fate == TFate::Dropped || HoldInput(o, e, true);
        // Its press reached the window before the work: a press of its own.
        if (FCallWaits > 0 && !OnClickTarget(e)) {
            Refuse(false);
            return true;
        }
        return HoldInput(o, e);
    }

    // Input outside work: it goes its way, but a release goes with its press (dropped with a
    // refused one, behind one that still waits), and input from the window system (it comes
    // to a window first) that comes while items still wait for the same event loop queues
    // behind them, so that the user's order is kept. (Inside a work scope whatever lets the
    // events run takes its input directly: the DDL run's 中止.)
    bool OutsideWork(QObject *o, QEvent *e)
    {
        const QEvent::Type t = e->type();
        if (!IsInput(t) || (!o->isWidgetType() && !o->isWindowType()))
            return false;
        const std::optional<quint64> pair = PairOf(e);
        if (pair && IsRelease(t)) {
            const auto fate = FFates.constFind(*pair);
            if (fate != FFates.constEnd()) {
                if (*fate == TFate::Dropped)
                    return DropRelease(*pair);
                return HoldInput(o, e, true);
            }
        }
        if (pair && t == QEvent::MouseButtonDblClick && FDroppedClicks.contains(*pair))
            return AsClick(o, e, *pair);
        if (FHandingOn > 0 || FScopeDepth > 0 || !o->isWindowType() || !InputQueuesBehind()) {
            if (pair && IsRelease(t))
                FDroppedClicks.remove(*pair);
            else if (pair)
                FFates.remove(*pair); // the press reaches its window
            return false;
        }
        return HoldInput(o, e);
    }

    // The widget a close request is for: a window's own widget for its QWindow.
    static QWidget *CloseTarget(QObject *o)
    {
        if (o->isWidgetType())
            return static_cast<QWidget *>(o);
        if (o->isWindowType())
            for (QWidget *w : QApplication::topLevelWidgets())
                if (w->windowHandle() == o)
                    return w;
        return nullptr;
    }

    // A mouse button event at a widget whose clicks wait (TkdClicksWaitScope).
    bool OnClickTarget(QEvent *e) const
    {
        if (e->type() == QEvent::Wheel)
            return false;
        const QPoint at = static_cast<QMouseEvent *>(e)->globalPosition().toPoint();
        for (const QPointer<QWidget> &t : FClickTargets)
            if (t && t->isVisible() && QRect(t->mapToGlobal(QPoint(0, 0)), t->size()).contains(at))
                return true;
        return false;
    }

    bool HoldClose(QObject *o, QEvent *e)
    {
        QWidget *w = CloseTarget(o);
        if (!w)
            return false;
        // A window that runs the work itself hears of its close request at once: it asks, at
        // its work's next step, whether to stop (TkdCloseStopsWorkScope).
        for (auto it = FCloseAnswers.rbegin(); it != FCloseAnswers.rend(); ++it)
            if (it->first && it->first == w) {
                e->ignore();
                const std::function<void()> asked = it->second;
                asked();
                return true;
            }
        const Qt::WindowType type = w->window()->windowType();
        if (w->isWindow() && (type == Qt::Popup || type == Qt::ToolTip))
            return false; // menus and tips close as they do
        e->ignore();
        for (const TItem &i : FItems)
            if (i.kind == TItem::Kind::Close && i.target == w)
                return true;
        TItem item;
        item.kind = TItem::Kind::Close;
        item.target = w;
        Append(std::move(item));
        TkdMainForm *host = TkdMainForm::Instance();
        if (host && host->Widget() == w)
            host->SetStatusText(CloseWaitsText());
        return true;
    }

    // Esc for the active window (a key of the active window's QWindow or of one of its widgets).
    static bool ForActiveWindow(QObject *o)
    {
        if (o->isWindowType())
            return static_cast<QWindow *>(o)->isActive();
        QWidget *active = QApplication::activeWindow();
        QWidget *w = static_cast<QWidget *>(o);
        return active && (w == active || active->isAncestorOf(w));
    }

    bool eventFilter(QObject *o, QEvent *e) override
    {
        const QEvent::Type t = e->type();
        if (t == QEvent::Hide) {
            // A menu, a drop-down list or a modal window closed: work that waited for it may run.
            if (FWindowWait && o->isWidgetType() && static_cast<QWidget *>(o)->isWindow()) {
                FWindowWait = false;
                PostHandOn();
            }
            return false;
        }
        if (FPumpDepth == 0)
            return OutsideWork(o, e);
        switch (t) {
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent *>(e)->key() == Qt::Key_Escape && (o->isWidgetType() || o->isWindowType())) {
                if (ForActiveWindow(o)) {
                    FEscape = true;
                    ++FEscapes;
                    return true;
                }
            }
            return HoldInput(o, e);
        case QEvent::KeyRelease:
            if (static_cast<QKeyEvent *>(e)->key() == Qt::Key_Escape)
                return o->isWidgetType() || o->isWindowType();
            return HoldRelease(o, e);
        case QEvent::InputMethod:
            return HoldInput(o, e);
        case QEvent::Shortcut:
            // Esc given to a command as its key still stops the work.
            if (static_cast<QShortcutEvent *>(e)->key() == QKeySequence(Qt::Key_Escape)) {
                FEscape = true;
                ++FEscapes;
                return true;
            }
            Refuse(false);
            return true;
        case QEvent::ContextMenu:
            Refuse(false);
            return true;
        case QEvent::MouseButtonPress:
            if (FCallWaits > 0 && !OnClickTarget(e))
                return RefusePress(o, e);
            return HoldInput(o, e);
        case QEvent::MouseButtonDblClick:
            return HoldDoubleClick(o, e);
        case QEvent::Wheel:
            if (FCallWaits > 0 && !OnClickTarget(e)) {
                if (o->isWidgetType() || o->isWindowType())
                    Refuse(false);
                return true;
            }
            return HoldInput(o, e);
        case QEvent::MouseButtonRelease:
            return HoldRelease(o, e);
        case QEvent::MouseMove:
            // A drag inside the work would start on a press the widget never saw.
            return static_cast<QMouseEvent *>(e)->buttons() != Qt::NoButton;
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
            return true;
        case QEvent::Close:
            // The window system's request (a close button, Alt+F4); a close the program makes
            // itself is left to the window, which knows its own work (a connection window
            // stops its fill and closes after it).
            return e->spontaneous() && HoldClose(o, e);
        default:
            return false;
        }
    }

    bool event(QEvent *e) override
    {
        if (e->type() != HandOnType())
            return QObject::event(e);
        FHandOnPosted = false;
        HandOn();
        return true;
    }

    // Why Item cannot be handed on in the event loop running now.
    TWait WaitOf(const TItem &Item) const
    {
        const int level = LoopLevel();
        if (level > Item.level)
            return TWait::Loop; // a dialog the work's handler opened runs its own loop
        if (CommandsAt(level) > 0)
            return TWait::Command;
        if (Item.waitFor == TWaitFor::Commands) {
            if (!FCommandLevels.empty())
                return TWait::Command;
            // A modal window shown without a loop of its own (the run log, which stays open
            // after its command for the user to read) stands over the windows as well.
            if (QApplication::activePopupWidget() || QApplication::activeModalWidget())
                return TWait::Window;
        }
        return TWait::None;
    }

    void HandOn()
    {
        if (FPumpDepth > 0 || FScopeDepth > 0)
            return; // posted again when the work ends
        FEscape = false;
        FRefused = false;
        FLoopWait = false;
        FLoopWaitLevel = -1;
        FWindowWait = false;
        auto it = FItems.begin();
        for (; it != FItems.end(); ++it) {
            const TWait wait = WaitOf(*it);
            if (wait == TWait::None)
                break;
            if (wait == TWait::Loop) {
                FLoopWait = true;
                FLoopWaitLevel = std::max(FLoopWaitLevel, it->level);
            } else if (wait == TWait::Window) {
                FWindowWait = true;
            }
            // Items of a nested loop pass those that wait for an outer one, and anything passes
            // work that waits for every command to end; nothing else changes the order.
            if (wait != TWait::Loop && it->waitFor != TWaitFor::Commands)
                return;
        }
        if (it == FItems.end())
            return; // each reason it waits for posts again when it ends
        TItem item = std::move(*it);
        FItems.erase(it);
        if (item.kind == TItem::Kind::Input && item.counted)
            --FPresses;
        if (item.waitFor != TWaitFor::Commands)
            --FOrdered;
        if (!FItems.empty())
            PostHandOn(); // the next after whatever this one starts
        ++FHandingOn;
        struct TDone {
            int &n;
            ~TDone() { --n; }
        } done{FHandingOn};
        switch (item.kind) {
        case TItem::Kind::Input:
            if (item.before) {
                FPlaced.removeAll(item.placed);
                item.before();
            }
            if (item.target)
                QCoreApplication::sendEvent(item.target, item.event.get());
            break;
        case TItem::Kind::Work:
            if (!item.hasContext || item.target)
                GuardedCall(item.fn);
            break;
        case TItem::Kind::Close:
            if (auto *w = qobject_cast<QWidget *>(item.target.data()))
                CloseAfterWork(w);
            break;
        }
    }

    // A close asked for while work ran: the main window asks whether to end the program (the
    // exit's own questions follow); any other window closes as it would have.
    static void CloseAfterWork(QWidget *w)
    {
        TkdMainForm *host = TkdMainForm::Instance();
        if (host && host->Widget() == w) {
            if (host->Closing())
                return;
            if (ShowMessageBox(QStringLiteral("処理の実行中に終了が選ばれました。終了しますか？"),
                               MB_YESNO | MB_ICONQUESTION)
                != IDYES) {
                host->SetDefMessage();
                return;
            }
        }
        w->close();
    }
};

// Lets the events run under the filter; the Esc presses counted meanwhile.
int Pump(TWorkKind Kind)
{
    TWorkInput &w = TWorkInput::Instance();
    const int escapes = w.FEscapes;
    ++w.FPumpDepth;
    if (Kind == TWorkKind::CallWait)
        ++w.FCallWaits;
    struct TDone {
        TWorkInput &w;
        TWorkKind kind;
        ~TDone()
        {
            if (kind == TWorkKind::CallWait)
                --w.FCallWaits;
            --w.FPumpDepth;
            w.WorkEnded();
        }
    } done{w, Kind};
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    return w.FEscapes - escapes;
}

class TkdCallWaiter : public db::CallWaiter
{
public:
    void waiting(db::Connection &connection) override
    {
        if (!OnGuiThread() || FDepth > 0)
            return;
        ++FDepth;
        const bool escape = Pump(TWorkKind::CallWait) > 0;
        --FDepth;
        if (escape)
            connection.cancel(); // the call ends with Error::Kind::Cancelled
    }

private:
    int FDepth = 0;
};

} // namespace

const QString &EscHintText()
{
    static const QString text = QStringLiteral("[ESC]キーを押すと処理を中断");
    return text;
}

bool RunWorkEvents(TWorkKind Kind)
{
    if (!OnGuiThread())
        return false;
    Pump(Kind);
    return TWorkInput::Instance().FEscape;
}

bool RunEventsWhileWaiting()
{
    return RunWorkEvents(TWorkKind::CallWait);
}

bool InsideWorkEvents()
{
    return OnGuiThread() && TWorkInput::Instance().FPumpDepth > 0;
}

TkdCloseStopsWorkScope::TkdCloseStopsWorkScope(QWidget *Window, std::function<void()> Asked)
{
    TWorkInput::Instance().FCloseAnswers.emplace_back(Window, std::move(Asked));
}

TkdCloseStopsWorkScope::~TkdCloseStopsWorkScope()
{
    TWorkInput::Instance().FCloseAnswers.pop_back();
}

TkdClicksWaitScope::TkdClicksWaitScope(QWidget *Target)
{
    TWorkInput::Instance().FClickTargets.push_back(Target);
}

TkdClicksWaitScope::~TkdClicksWaitScope()
{
    TWorkInput::Instance().FClickTargets.pop_back();
}

QString WorkNotice()
{
    if (!OnGuiThread())
        return QString();
    const TWorkInput &w = TWorkInput::Instance();
    TkdMainForm *host = TkdMainForm::Instance();
    for (const TItem &i : w.FItems)
        if (i.kind == TItem::Kind::Close && host && i.target == host->Widget())
            return CloseWaitsText();
    return w.FRefused ? RefusedText() : QString();
}

TkdWorkScope::TkdWorkScope() : FActive(OnGuiThread())
{
    if (FActive)
        BeginWorkScope();
}

TkdWorkScope::~TkdWorkScope()
{
    End();
}

void TkdWorkScope::End()
{
    if (!FActive)
        return;
    FActive = false;
    EndWorkScope();
}

void BeginWorkScope()
{
    ++TWorkInput::Instance().FScopeDepth;
}

void EndWorkScope()
{
    TWorkInput &w = TWorkInput::Instance();
    --w.FScopeDepth;
    w.WorkEnded();
}

void BeginCommand()
{
    if (OnGuiThread())
        TWorkInput::Instance().FCommandLevels.push_back(LoopLevel());
}

void EndCommand()
{
    if (!OnGuiThread())
        return;
    TWorkInput &w = TWorkInput::Instance();
    if (w.FCommandLevels.empty())
        return;
    w.FCommandLevels.pop_back();
    w.CommandEnded();
}

void RunAfterWork(QObject *Context, std::function<void()> Fn, TWaitFor WaitFor)
{
    TWorkInput &w = TWorkInput::Instance();
    TItem item;
    item.kind = TItem::Kind::Work;
    item.target = Context;
    item.hasContext = Context != nullptr;
    item.fn = std::move(Fn);
    item.waitFor = WaitFor;
    w.Append(std::move(item));
}

TkdAfterWork::TkdAfterWork(QObject *Owner, std::function<void()> Fn, TWaitFor WaitFor)
    : FOwner(Owner), FFn(std::move(Fn)), FWaitFor(WaitFor), FQueued(std::make_shared<bool>(false))
{
}

void TkdAfterWork::Queue()
{
    if (*FQueued)
        return;
    *FQueued = true;
    RunAfterWork(
        FOwner,
        [queued = FQueued, fn = FFn] {
            if (!*queued)
                return; // cancelled
            *queued = false;
            fn();
        },
        FWaitFor);
}

void TkdAfterWork::Cancel()
{
    // The entry in the queue keeps the old mark, which says it was cancelled.
    *FQueued = false;
    FQueued = std::make_shared<bool>(false);
}

void NoteKeysLostToBox(int Keys)
{
    if (Keys <= 0)
        return;
    TWorkInput &w = TWorkInput::Instance();
    w.FBoxKeys += Keys;
    w.QueueReport();
}

QString KeysLostToBoxText(int Keys)
{
    return QStringLiteral("メッセージの表示中に押されたキーのうち %1 個は受け付けられませんでした。必要なら入力し直してください。").arg(Keys);
}

QString RefusedInputText(int Keys, int Others)
{
    if (Keys > 0 && Others > 0)
        return QStringLiteral("処理の実行中に押されたキー %1 個と操作 %2 件は受け付けられませんでした。必要なら入力し直してください。")
            .arg(Keys)
            .arg(Others);
    if (Keys > 0)
        return QStringLiteral("処理の実行中に押されたキーのうち %1 個は受け付けられませんでした。必要なら入力し直してください。").arg(Keys);
    if (Others > 0)
        return QStringLiteral("処理の実行中の操作 %1 件は受け付けられませんでした。").arg(Others);
    return QString();
}

int HeldWorkItems()
{
    return int(TWorkInput::Instance().FItems.size());
}

void InstallCallWaiter()
{
    static TkdCallWaiter *waiter = nullptr;
    if (waiter)
        return;
    waiter = new TkdCallWaiter;
    db::setCallWaiter(waiter);
    // What the data sets put off until the running call has returned (the rows put back after
    // a rollback) waits in the one queue too: after the command that found the rollback, never
    // inside other work or under that command's box.
    db::setDeferredWork([](QObject *Context, std::function<void()> Fn) { RunAfterWork(Context, std::move(Fn)); });
}
