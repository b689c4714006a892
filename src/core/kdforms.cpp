#include "core/kdforms.h"
#include "core/exception_text.h"
#include "core/kdrecordholder.h"

#include <QDropEvent>
#include "core/kdcallwait.h"
#include "core/kdsub_msg.h"
#include "core/kdsub_options.h"
#include "core/kdsub_text.h"
#include "platform/db/dbconnection.h"
#include "platform/db/dbdataset.h"
#include "platform/db/dbquery.h"
#include <stdexcept>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QLineEdit>
#include <QFocusEvent>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QPointer>
#include <algorithm>
#include <optional>
#include <utility>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>

// ---------------------------------------------------------------------------------------------
// Messages

TkdMessageEvent::TkdMessageEvent(TkdMessage msg, qintptr wParam, qintptr lParam)
    : QEvent(TypeOf(msg)), WParam(wParam), LParam(lParam)
{
}

QEvent::Type TkdMessageEvent::TypeOf(TkdMessage msg)
{
    // Reserve the three numbers once so that no other registered type takes them.
    static const bool reserved = [] {
        QEvent::registerEventType(WM_DBCHANGE);
        QEvent::registerEventType(WM_RELOAD);
        QEvent::registerEventType(WM_CODEASSIST);
        return true;
    }();
    Q_UNUSED(reserved);
    return QEvent::Type(int(msg));
}

void SendKdMessage(const QList<QWidget *> &windows, TkdMessage msg, qintptr wParam, qintptr lParam)
{
    QList<QPointer<QWidget>> targets;
    for (QWidget *w : windows)
        targets.append(w);
    for (const QPointer<QWidget> &w : targets) {
        if (!w)
            continue; // closed by an earlier window's answer
        TkdMessageEvent ev(msg, wParam, lParam);
        QCoreApplication::sendEvent(w, &ev);
    }
}

// ---------------------------------------------------------------------------------------------
// Silent abort and the guard of event handlers

void ShowError(const QString &text)
{
    ShowMessageBox(text, MB_OK | MB_ICONERROR);
}

// ---------------------------------------------------------------------------------------------
// Lookups of a connection window without a server

namespace {
[[noreturn]] void RefuseLookup()
{
    throw std::runtime_error("この接続ではデータベースを参照できません。");
}
} // namespace

db::Query *TkdConnForm::OpenSQL(const QString &, const QStringList &) { RefuseLookup(); }
void TkdConnForm::GetUser(QStringList &, bool) { RefuseLookup(); }
void TkdConnForm::GetRole(QStringList &) { RefuseLookup(); }
void TkdConnForm::GetTBS(QStringList &) { RefuseLookup(); }

void TkdConnForm::StatementRan()
{
    if (FStatementGate)
        FStatementGate->AfterStatement();
}

namespace {
TDragSourceHook &DragSourceHook()
{
    static TDragSourceHook hook;
    return hook;
}
} // namespace

QObject *DragSource(const QDropEvent *e)
{
    if (DragSourceHook())
        return DragSourceHook()(e);
    return e ? e->source() : nullptr;
}

TDragSourceHook SetDragSourceHook(TDragSourceHook Hook)
{
    TDragSourceHook previous = std::move(DragSourceHook());
    DragSourceHook() = std::move(Hook);
    return previous;
}

namespace {
// The child window (or, outside one, the top-level window) that holds W.
QWidget *ChildWindowOf(QWidget *W)
{
    for (QWidget *p = W; p; p = p->parentWidget())
        if (p->isWindow() || qobject_cast<TkdForm *>(p))
            return p;
    return W;
}
} // namespace

void CommitActiveEdit()
{
    QWidget *focus = QApplication::focusWidget();
    if (!focus)
        return;
    // An item view's in-place editor: the view writes the editor's value into the model.
    for (QWidget *w = focus->parentWidget(); w; w = w->parentWidget()) {
        if (auto *view = qobject_cast<QAbstractItemView *>(w)) {
            QWidget *editor = focus;
            while (editor->parentWidget() && editor->parentWidget() != view->viewport())
                editor = editor->parentWidget();
            // commitData ignores a widget that is no editor of the view.
            if (editor->parentWidget() == view->viewport())
                QMetaObject::invokeMethod(view, "commitData", Qt::DirectConnection,
                                          Q_ARG(QWidget *, editor));
            break;
        }
    }
    // The exit processing of the control itself, with the focus left where it is.
    QPointer<QWidget> focused(focus);
    QFocusEvent out(QEvent::FocusOut, Qt::OtherFocusReason);
    QCoreApplication::sendEvent(focus, &out);
    if (focused && QApplication::focusWidget() == focus) {
        QFocusEvent in(QEvent::FocusIn, Qt::OtherFocusReason);
        QCoreApplication::sendEvent(focus, &in);
    }
    // Every box of the child window typed into and not yet left (the focus moved on while the
    // window was not active).
    if (focused)
        TakeTypedText(ChildWindowOf(focused));
}

namespace {

// Follows one box for OnEditExit: what was typed since Fn last ran, and the keys that leave it.
class TEditExit : public QObject
{
public:
    TEditExit(QLineEdit *Edit, QObject *Context, std::function<void()> Fn)
        : QObject(Edit), FEdit(Edit), FContext(Context), FFn(std::move(Fn))
    {
        connect(Edit, &QLineEdit::textEdited, this, [this] { FTyped = true; });
        connect(Edit, &QLineEdit::editingFinished, this, [this] {
            // Nothing typed since Fn ran for this very text (by its key, a command, or an
            // earlier focus-out).
            if (!FTyped && FLastText && *FLastText == FEdit->text())
                return;
            Run();
        });
        // An editable combo box takes the keys first (it is the line edit's focus proxy).
        Edit->installEventFilter(this);
        if (auto *combo = qobject_cast<QComboBox *>(Edit->parentWidget()); combo && combo->lineEdit() == Edit)
            combo->installEventFilter(this);
    }

    void Take()
    {
        if (FTyped)
            Run();
    }

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override
    {
        if (Event->type() == QEvent::KeyPress) {
            const auto *k = static_cast<QKeyEvent *>(Event);
            const bool leaves = !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
                                && (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab
                                    || k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter);
            if (leaves)
                Take();
        }
        return QObject::eventFilter(Watched, Event);
    }

private:
    void Run()
    {
        FTyped = false;
        FLastText = FEdit->text();
        if (FContext)
            GuardedCall(FFn);
    }

    QLineEdit *FEdit;
    QPointer<QObject> FContext;
    std::function<void()> FFn;
    bool FTyped = false;                // typed into since Fn last ran
    std::optional<QString> FLastText;   // the text Fn last ran for
};

} // namespace

void OnEditExit(QLineEdit *Edit, QObject *Context, std::function<void()> Fn)
{
    new TEditExit(Edit, Context, std::move(Fn)); // lives as long as the box
}

void TakeTypedText(QWidget *Root)
{
    if (!Root)
        return;
    QList<QPointer<QLineEdit>> boxes;
    for (QLineEdit *e : Root->findChildren<QLineEdit *>())
        boxes << e;
    if (auto *e = qobject_cast<QLineEdit *>(Root))
        boxes << e;
    for (const QPointer<QLineEdit> &e : boxes)
        if (e)
            for (QObject *c : e->children())
                if (auto *exit = dynamic_cast<TEditExit *>(c))
                    exit->Take();
}

bool GuardedCall(const std::function<void()> &fn)
{
    struct TCommand {
        TCommand() { BeginCommand(); }
        ~TCommand() { EndCommand(); }
    } command;
    try {
        fn();
        return true;
    } catch (const EAbort &) {
        return false;
    } catch (const std::exception &e) {
        ShowError(ExceptionText(e));
        return false;
    } catch (...) {
        ShowError(QStringLiteral("不明なエラーが発生しました。"));
        return false;
    }
}

// ---------------------------------------------------------------------------------------------
// Wait cursor

// Inside work that shows the wait cursor already (a statement of a command's loop), the cursor
// is left as it is: each change of the override cursor sets the cursor of every window anew,
// a request to the window system per window, which cost more than a short statement itself.
TkdWaitCursor::TkdWaitCursor() : FActive(qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr)
{
    if (!FActive)
        return;
    const QCursor *shown = QGuiApplication::overrideCursor();
    FActive = !shown || shown->shape() != Qt::WaitCursor;
    if (FActive)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}

TkdWaitCursor::~TkdWaitCursor()
{
    if (FActive)
        QGuiApplication::restoreOverrideCursor();
}

// ---------------------------------------------------------------------------------------------
// Loop scope

namespace {
TkdLoopScope *&CurrentLoop()
{
    static TkdLoopScope *loop = nullptr;
    return loop;
}
} // namespace

TkdLoopScope::TkdLoopScope(QLabel *Panel, const QString &PanelText)
    : FOuter(CurrentLoop()), FPanel(Panel), FPanelText(PanelText)
{
    // The loop is work in the window thread: what waits meanwhile is handed on after it.
    BeginWorkScope();
    CurrentLoop() = this;
    if (FPanel)
        FPanel->setText(FPanelText);
}

TkdLoopScope::~TkdLoopScope()
{
    EndWorkScope();
    CurrentLoop() = FOuter;
    if (FPanel)
        FPanel->clear();
    if (TkdMainForm *host = TkdMainForm::Instance()) {
        if (!FEndText.isEmpty() && WorkNotice().isEmpty())
            host->SetStatusText(FEndText);
        else
            host->SetDefMessage();
    }
}

void TkdLoopScope::Show(int nowCount, int maxCount)
{
    if (FPanel && FPanel->text() != FPanelText)
        FPanel->setText(FPanelText);
    if (TkdMainForm *host = TkdMainForm::Instance())
        host->SetLoopMessage(nowCount, maxCount);
}

bool TkdLoopScope::Step(int nowCount, int maxCount)
{
    Show(nowCount, maxCount);
    return EscapePressed();
}

void TkdLoopScope::HideProgress()
{
    for (TkdLoopScope *loop = CurrentLoop(); loop; loop = loop->FOuter)
        if (loop->FPanel)
            loop->FPanel->clear();
    if (TkdMainForm *host = TkdMainForm::Instance())
        host->EndLoopMessage();
}

bool TkdLoopScope::Active()
{
    return CurrentLoop() != nullptr;
}

// ---------------------------------------------------------------------------------------------
// Registered main window and logon

namespace {
TkdMainForm *&MainInstance()
{
    static TkdMainForm *main = nullptr;
    return main;
}
TLogonProc &LogonProc()
{
    static TLogonProc proc;
    return proc;
}
} // namespace

TkdMainForm *TkdMainForm::Instance()
{
    return MainInstance();
}

void TkdMainForm::SetInstance(TkdMainForm *mainForm)
{
    MainInstance() = mainForm;
}

namespace {
TControlHook &ControlHook()
{
    static TControlHook hook;
    return hook;
}
} // namespace

namespace {
TCodeAssistHook &CodeAssistHook()
{
    static TCodeAssistHook hook;
    return hook;
}
} // namespace

void SetCodeAssistHook(TCodeAssistHook hook)
{
    CodeAssistHook() = std::move(hook);
}

void SetControlHook(TControlHook hook)
{
    ControlHook() = std::move(hook);
}

void SetLogonProc(TLogonProc proc)
{
    LogonProc() = std::move(proc);
}

namespace {
TLogonAheadProc &LogonAheadProc()
{
    static TLogonAheadProc proc;
    return proc;
}
} // namespace

void SetLogonAheadProc(TLogonAheadProc proc)
{
    LogonAheadProc() = std::move(proc);
}

void StartLogonAhead(const TLogonValues &values)
{
    if (LogonAheadProc())
        LogonAheadProc()(values);
}

bool RunLogon(const TLogonValues &values, bool autoPass)
{
    if (!LogonProc())
        return false;
    return LogonProc()(values, autoPass);
}

// ---------------------------------------------------------------------------------------------
// TkdForm

TkdForm::TkdForm(QObject *owner) : FUseLowerName(TkdOption::Global().UseLowerName)
{
    setAttribute(Qt::WA_DeleteOnClose);
    TkdMainForm *host = TkdMainForm::Instance();
    TkdConnForm *conn = nullptr;
    if (auto *c = dynamic_cast<TkdConnForm *>(owner))
        conn = c;
    else if (auto *f = qobject_cast<TkdForm *>(owner))
        conn = f->OwnerForm();
    else if (host && owner && owner == host->Widget())
        conn = host->CurrentForm();
    if (conn)
        SetOwnerForm(conn);

    // Ctrl+PgUp / Ctrl+PgDn switch pages from anywhere inside the window and are never passed
    // on: the keys of every control of the window pass this filter first.
    qApp->installEventFilter(this);
}

TkdForm::~TkdForm()
{
    // The window's menu leaves the menu bar with the window (only when it is the one shown
    // there: a window closing behind the active one leaves that one's menu).
    if (FMergedMenu)
        if (TkdMainForm *host = TkdMainForm::Instance())
            host->UnmergeMenu(FMergedMenu);
    delete FTaskButton.data();
    // The window's queries are closed while the window and the controls bound to them still
    // exist, so that every listener sees the close (a result released only by the query's own
    // destructor tells nobody).
    for (db::Query *q : findChildren<db::Query *>()) {
        try {
            q->close();
        } catch (...) {
            // a destructor lets nothing out; the query's own destructor still releases it
        }
    }
}

void TkdForm::InitForm()
{
    // Every control gets the shared settings of its kind (editor font, colours, menus).
    if (ControlHook())
        for (QWidget *w : findChildren<QWidget *>())
            ControlHook()(w);
    // The first page control in depth-first child order switches pages on Ctrl+PgUp/PgDn.
    if (!FPageControl)
        FPageControl = findChild<QTabWidget *>();
    // The queries that the derived constructor created before this call join the window's
    // connection, as any later change of OwnerForm rebinds them.
    if (TkdConnForm *owner = OwnerForm())
        RebindQueries(owner->dbsMain());
    LoadWindowLayout();
}

void TkdForm::OpenChild(TkdForm *Window, int TaskIcon, const std::function<void()> &Load)
{
    try {
        Window->InitForm();
        if (Load)
            Load();
    } catch (...) {
        delete Window;
        throw;
    }
    if (TkdMainForm *host = TkdMainForm::Instance())
        host->AddChildWindow(Window);
    Window->CreateTaskButton();
    if (TaskIcon >= 0)
        Window->SetTaskIcon(TaskIcon);
}

void TkdForm::RebindQueries(db::Connection *conn)
{
    // Every query of the window, in frames too; each is closed before it changes connection.
    for (db::Query *q : findChildren<db::Query *>())
        q->setConnection(conn);
}

void TkdForm::SetOwnerForm(TkdConnForm *value)
{
    if (value == OwnerForm())
        return;
    FOwnerForm = value;
    FOwnerWidget = value ? value->Widget() : nullptr;
    // Without an owner the queries are closed and unbound: none may go on running on a
    // connection the window no longer names.
    RebindQueries(value ? value->dbsMain() : nullptr);
    emit OwnerFormChanged(value);
}

void ReadFirstColumn(db::Query *query, QStringList &list)
{
    while (!query->eof()) {
        list << query->field(0).asString();
        query->next();
    }
    query->close();
}

QString SchemaPrefixFor(TSourceMode mode, const QString &schema, const QString &compareSchema)
{
    if (mode == smText) {
        // Scripts follow the script options: 0 always, 1 when the schema differs, else never.
        const int owner = TScriptOption::Global().Owner;
        // Schema names are catalog names: "la " is another schema than "la".
        if (owner == 1) {
            if (schema == compareSchema)
                return QString();
        } else if (owner != 0) {
            return QString();
        }
    }
    if (schema.isEmpty())
        return QString();
    return QuoteIdentifier(schema, TkdOption::Global().UseLowerName) + QLatin1Char('.');
}

QString TkdForm::SchemaPrefix(const QString &schema, const QString &compareSchema) const
{
    return SchemaPrefixFor(SourceMode, schema, compareSchema);
}

db::Query *TkdForm::CodeAssistQuery()
{
    TkdConnForm *owner = OwnerForm();
    db::Connection *conn = owner ? owner->dbsMain() : nullptr;
    if (!conn)
        return nullptr;
    if (!FAssistQuery)
        FAssistQuery = new db::Query(conn, this);
    else
        FAssistQuery->setConnection(conn); // follows a changed owner; closes the last statement
    return FAssistQuery;
}

void TkdForm::WMCodeAssist(QWidget *editor, int x, int y)
{
    if (CodeAssistHook() && editor)
        CodeAssistHook()(this, editor, x, y);
}

bool TkdForm::OwnerFormOpen() const
{
    TkdConnForm *owner = OwnerForm();
    TkdMainForm *host = TkdMainForm::Instance();
    return owner && host && host->Connections().contains(owner);
}

TkdConnForm *TkdForm::RequireOwnerForm() const
{
    TkdConnForm *owner = OwnerForm();
    if (!owner || !owner->dbsMain())
        throw std::runtime_error(QStringLiteral("データベースに接続されていません。").toStdString());
    return owner;
}

void TkdForm::SetObjType(int value)
{
    if (value == FObjType)
        return;
    FObjType = value;
    SetTaskIcon(value);
}

void TkdForm::SetModified(bool value)
{
    if (FModified == value)
        return;
    FModified = value;
    Q_EMIT ModifiedChanged(value);
}

void TkdForm::SetIsNew(bool value)
{
    FIsNew = value;
    ChangedIsNew();
}

QString TkdForm::TaskCaption() const
{
    return FTaskButton ? FTaskButton->text() : QString();
}

void TkdForm::SetTaskCaption(const QString &value)
{
    if (!FTaskButton)
        return;
    FTaskButton->setText(value.size() > 12 ? value.left(12) + QChar(0x2026) : value);
}

void TkdForm::CreateTaskButton()
{
    TkdMainForm *host = TkdMainForm::Instance();
    if (!FTaskButton) {
        if (!host)
            return;
        FTaskButton = host->CreateTaskButton(this);
        if (!FTaskButton)
            return;
    }
    FTaskButton->setToolTip(windowTitle());
    FTaskButton->setChecked(true);
}

void TkdForm::SetTaskIcon(int index)
{
    TkdMainForm *host = TkdMainForm::Instance();
    if (!host)
        return;
    const QIcon icon = host->Image(index);
    setWindowIcon(icon);
    if (FTaskButton)
        FTaskButton->setIcon(icon);
}

void TkdForm::ShowForQuestion()
{
    if (TkdMainForm *host = TkdMainForm::Instance())
        host->ShowChildWindow(this);
}

QString UnpostedRecordQuestion()
{
    return QStringLiteral("編集中のレコードに保存できなかった変更があります。\r\n"
                          "変更を破棄して閉じますか？\r\n"
                          "（「キャンセル」を選ぶと、閉じずに編集中のレコードに戻ります。）");
}

namespace {

// Part of CloseQuery: each record being changed in the window's grids is posted; one that
// stays unposted (the connection lost, the server refused it) is thrown away only when the
// user says so.
bool UnpostedCloseQuery(TkdForm *AForm)
{
    const QList<QWidget *> widgets = AForm->findChildren<QWidget *>();
    QList<TkdRecordHolder *> holders;
    for (QWidget *w : widgets)
        if (auto *h = dynamic_cast<TkdRecordHolder *>(w); h && h->HeldRecords())
            holders << h;
    // The shown grid of a data set posts its record (once: the grid beside it in the other
    // direction shows the same record and would say a failure again).
    std::stable_partition(holders.begin(), holders.end(),
                          [](TkdRecordHolder *h) { return dynamic_cast<QWidget *>(h)->isVisible(); });
    QList<db::DataSet *> tried;
    for (TkdRecordHolder *h : holders) {
        db::DataSet *ds = h->HeldRecords();
        if (tried.contains(ds) || !ds->isActive() || ds->state() == db::DataSet::State::Browse)
            continue;
        tried << ds;
        h->PostHeldRecord();
    }
    const auto unposted = [&] {
        QList<db::DataSet *> out;
        for (TkdRecordHolder *h : holders)
            if (db::DataSet *ds = h->HeldRecords(); ds->isActive() && ds->anyFieldChanged() && !out.contains(ds))
                out << ds;
        return out;
    };
    if (unposted().isEmpty())
        return true;
    AForm->ShowForQuestion();
    const bool discard = ShowMessageBox(UnpostedRecordQuestion(), MB_OKCANCEL | MB_ICONWARNING | MB_DEFBUTTON2) == IDOK;
    // Read again after the box: the records as they stand now.
    const QList<db::DataSet *> still = unposted();
    if (discard) {
        for (db::DataSet *ds : still)
            ds->cancel();
        return true;
    }
    // Back to the record, with what was typed.
    for (TkdRecordHolder *h : holders)
        if (!still.isEmpty() && h->HeldRecords() == still.front()) {
            auto *w = dynamic_cast<QWidget *>(h);
            if (w->isVisible()) {
                w->setFocus();
                break;
            }
        }
    return false;
}

} // namespace

bool TkdForm::CloseQuery()
{
    if (!UnpostedCloseQuery(this))
        return false;
    bool answer = true;
    if (FModified && !FIsToastObject) {
        // Several windows are asked in turn (exit, closing a connection window): the one asking
        // comes to the front first, and はい compiles what the user sees.
        ShowForQuestion();
        switch (ShowMessageBox(QStringLiteral("情報が変更されています。コンパイルしますか？"),
                               MB_YESNOCANCEL | MB_ICONQUESTION)) {
        case IDCANCEL:
            answer = false;
            break;
        case IDYES:
            GuardedCall([this] { Compile(); });
            if (FModified)
                answer = false;
            break;
        default:
            break;
        }
    }
    if (answer)
        GuardedCall([this] { SaveWindowLayout(); });
    return answer;
}

void TkdForm::Activate()
{
    if (TkdMainForm *host = TkdMainForm::Instance()) {
        host->SelectConnection(OwnerForm());
        // The menu bar holds the menu of the window in front only: a window without a menu
        // of its own leaves none of another window's.
        host->MergeMenu(FMergedMenu);
    }
    if (FTaskButton)
        FTaskButton->setChecked(true);
}

void TkdForm::CloseWindow()
{
    if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()))
        sub->close();
    else
        close();
}

bool TkdForm::event(QEvent *e)
{
    switch (int(e->type())) {
    case WM_DBCHANGE:
        GuardedCall([this] { DBChange(); });
        return true;
    case WM_RELOAD:
        // A reload shows what the server holds now, also in code assist of the connection.
        if (TkdConnForm *conn = OwnerForm())
            if (db::Connection *c = conn->dbsMain())
                c->markCatalogChanged();
        GuardedCall([this] { Reload(); });
        return true;
    case WM_CODEASSIST:
        // Only an editor's request carries the editor; a bare message has nothing to answer.
        if (auto *ca = dynamic_cast<TCodeAssistEvent *>(e))
            GuardedCall([this, ca] { WMCodeAssist(ca->Editor, ca->X, ca->Y); });
        e->accept();
        return true;
    case QEvent::WindowTitleChange:
        if (FTaskButton)
            FTaskButton->setToolTip(windowTitle());
        break;
    default:
        break;
    }
    return QWidget::event(e);
}

void TkdForm::closeEvent(QCloseEvent *e)
{
    if (!FCloseAsked && !CloseQuery()) {
        e->ignore();
        return;
    }
    e->accept();
}

bool TkdForm::eventFilter(QObject *watched, QEvent *e)
{
    if ((e->type() == QEvent::KeyPress || e->type() == QEvent::ShortcutOverride) && watched->isWidgetType()) {
        auto *k = static_cast<QKeyEvent *>(e);
        auto *w = static_cast<QWidget *>(watched);
        if (IsPageSwitchKey(k) && (w == this || isAncestorOf(w))) {
            if (e->type() == QEvent::KeyPress)
                FormKeyDown(k);
            e->accept(); // claimed before any shortcut or control sees it
            return true;
        }
    }
    return QWidget::eventFilter(watched, e);
}

void TkdForm::keyPressEvent(QKeyEvent *e)
{
    if (!FormKeyDown(e))
        QWidget::keyPressEvent(e);
}

void TkdForm::SetPageTabs(QTabBar *Tabs)
{
    FPageTabs = Tabs;
}

bool TkdForm::FormKeyDown(QKeyEvent *e)
{
    if (!IsPageSwitchKey(e))
        return false;
    const int step = e->key() == Qt::Key_PageUp ? -1 : 1;
    if (FPageTabs)
        StepPage(FPageTabs, step);
    else
        StepPage(FPageControl, step);
    e->accept();
    return true;
}

bool IsPageSwitchKey(const QKeyEvent *e)
{
    return (e->modifiers() & Qt::ControlModifier) && (e->key() == Qt::Key_PageUp || e->key() == Qt::Key_PageDown);
}

void StepPage(QTabWidget *Pages, int Step)
{
    // The tab widget follows its tab bar, which is also its focus proxy.
    StepPage(Pages ? Pages->tabBar() : nullptr, Step);
}

void StepPage(QTabBar *Tabs, int Step)
{
    if (!Tabs || Tabs->count() < 2)
        return;
    Tabs->setFocus();
    const int next = Tabs->currentIndex() + Step;
    if (next >= 0 && next < Tabs->count())
        Tabs->setCurrentIndex(next);
}

namespace {
// The keys for a window that is no TkdForm: a filter on the application, so that the keys of
// every control inside the window pass it first.
class TPageKeyFilter : public QObject
{
public:
    TPageKeyFilter(QWidget *Window, QTabWidget *Pages) : QObject(Pages), FWindow(Window), FPages(Pages)
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        if ((e->type() == QEvent::KeyPress || e->type() == QEvent::ShortcutOverride) && watched->isWidgetType()) {
            auto *k = static_cast<QKeyEvent *>(e);
            auto *w = static_cast<QWidget *>(watched);
            if (FWindow && IsPageSwitchKey(k) && (w == FWindow || FWindow->isAncestorOf(w))) {
                if (e->type() == QEvent::KeyPress)
                    StepPage(FPages, k->key() == Qt::Key_PageUp ? -1 : 1);
                e->accept();
                return true;
            }
        }
        return QObject::eventFilter(watched, e);
    }

private:
    QPointer<QWidget> FWindow;
    QTabWidget *FPages;
};
} // namespace

void InstallPageKeys(QWidget *Window, QTabWidget *Pages)
{
    new TPageKeyFilter(Window, Pages);
}
