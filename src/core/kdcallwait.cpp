#include "core/kdcallwait.h"

#include "core/kdforms.h"
#include "core/kdsub_msg.h"
#include "platform/db/dbconnection.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QShortcutEvent>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <climits>
#include <deque>
#include <memory>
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
    static const QString text = QStringLiteral("処理の実行中は操作できません。[ESC]キーを押すと処理を中断します。");
    return text;
}

const QString &CloseWaitsText()
{
    static const QString text = QStringLiteral("処理が終わってから終了を確認します。[ESC]キーを押すと処理を中断します。");
    return text;
}

// One thing waiting for the work to end: an input event, a piece of queued work, or a request
// to close a window.
struct TItem {
    enum class Kind { Input, Work, Close } kind = Kind::Input;
    QPointer<QObject> target;
    std::unique_ptr<QEvent> event;  // Input
    std::function<void()> fn;       // Work
    bool hasContext = false;        // Work: runs only while target lives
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
            return w;
        }();
        return *instance;
    }

    int FPumpDepth = 0;   // RunWorkEvents calls running
    int FCallWaits = 0;   // of which waits for the server
    std::vector<QPointer<QWidget>> FClickTargets; // of the TkdClicksWaitScopes alive
    int FScopeDepth = 0;  // work scopes alive
    int FHandingOn = 0;   // an item being handed on
    bool FEscape = false; // Esc since the work began
    int FEscapes = 0;     // Esc presses counted
    bool FRefused = false; // input refused in this work: what follows is refused too
    std::deque<TItem> FItems;
    int FInputCount = 0;
    int FHoldLevel = INT_MAX; // the event loop that hands the items on
    bool FHandOnPosted = false;
    QTimer FRetry;

    TWorkInput()
    {
        FRetry.setSingleShot(true);
        FRetry.setInterval(50);
        QObject::connect(&FRetry, &QTimer::timeout, this, [this] { PostHandOn(); });
    }

    bool Pending() const { return !FItems.empty() || FEscape || FRefused; }

    void PostHandOn()
    {
        if (FHandOnPosted)
            return;
        FHandOnPosted = true;
        QCoreApplication::postEvent(this, new QEvent(HandOnType()));
    }

    // A pump or scope ended: once no work runs, what waits is handed on from the event loop.
    void WorkEnded()
    {
        if (FPumpDepth == 0 && FScopeDepth == 0 && Pending())
            PostHandOn();
    }

    void Append(TItem item)
    {
        if (FItems.empty())
            FHoldLevel = LoopLevel();
        else
            FHoldLevel = std::min(FHoldLevel, LoopLevel());
        if (item.kind == TItem::Kind::Input)
            ++FInputCount;
        FItems.push_back(std::move(item));
    }

    void Refuse()
    {
        if (FRefused)
            return;
        FRefused = true;
        QApplication::beep();
        if (TkdMainForm *host = TkdMainForm::Instance())
            host->SetStatusText(RefusedText());
    }

    bool HoldInput(QObject *o, QEvent *e)
    {
        if (!o->isWidgetType() && !o->isWindowType())
            return false;
        if (FRefused || FInputCount >= kMaxHeldInput) {
            Refuse();
            return true;
        }
        TItem item;
        item.kind = TItem::Kind::Input;
        item.target = o;
        item.event.reset(e->clone());
        Append(std::move(item));
        return true;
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

    static bool IsInput(QEvent::Type t)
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

    bool eventFilter(QObject *o, QEvent *e) override
    {
        const QEvent::Type t = e->type();
        if (FPumpDepth == 0) {
            // Outside work: an item being handed on, and all it starts, goes its way; input from
            // the window system (it comes to a window first) that comes while items still wait
            // for the same event loop queues behind them, so that the user's order is kept.
            // (Inside a work scope whatever lets the events run takes its input directly: the DDL
            // run's 中止.)
            if (FHandingOn > 0 || FScopeDepth > 0 || !Pending() || !IsInput(t) || !o->isWindowType()
                || LoopLevel() > FHoldLevel)
                return false;
            if (FItems.empty())
                return false; // only the Esc mark waits: nothing to keep the order behind
            return HoldInput(o, e);
        }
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
            return HoldInput(o, e);
        case QEvent::InputMethod:
            return HoldInput(o, e);
        case QEvent::Shortcut:
            // Esc given to a command as its key still stops the work.
            if (static_cast<QShortcutEvent *>(e)->key() == QKeySequence(Qt::Key_Escape)) {
                FEscape = true;
                ++FEscapes;
                return true;
            }
            Refuse();
            return true;
        case QEvent::ContextMenu:
            Refuse();
            return true;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
            if (FCallWaits > 0 && !OnClickTarget(e)) {
                if (o->isWidgetType() || o->isWindowType())
                    Refuse();
                return true;
            }
            return HoldInput(o, e);
        case QEvent::MouseButtonRelease:
            if (FCallWaits > 0 && !OnClickTarget(e))
                return true;
            return HoldInput(o, e);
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

    void HandOn()
    {
        if (FPumpDepth > 0 || FScopeDepth > 0)
            return; // posted again when the work ends
        if (!FItems.empty() && LoopLevel() > FHoldLevel) {
            // A dialog the work's handler opened runs its own loop: the items wait for the
            // loop that ran the work.
            FRetry.start();
            return;
        }
        FEscape = false;
        FRefused = false;
        if (FItems.empty()) {
            FHoldLevel = INT_MAX;
            return;
        }
        TItem item = std::move(FItems.front());
        FItems.pop_front();
        if (item.kind == TItem::Kind::Input)
            --FInputCount;
        if (FItems.empty())
            FHoldLevel = INT_MAX;
        else
            PostHandOn(); // the next item after whatever this one starts
        ++FHandingOn;
        struct TDone {
            int &n;
            ~TDone() { --n; }
        } done{FHandingOn};
        switch (item.kind) {
        case TItem::Kind::Input:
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

void RunAfterWork(QObject *Context, std::function<void()> Fn)
{
    TWorkInput &w = TWorkInput::Instance();
    TItem item;
    item.kind = TItem::Kind::Work;
    item.target = Context;
    item.hasContext = Context != nullptr;
    item.fn = std::move(Fn);
    w.Append(std::move(item));
    w.PostHandOn();
}

bool PutOffWhileWorkRuns(QTimer *Timer)
{
    if (!InsideWorkEvents())
        return false;
    Timer->start();
    return true;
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
}
