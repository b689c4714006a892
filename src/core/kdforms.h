#pragma once
// Base of every child window inside the main window, the application messages they answer,
// and the small interfaces through which core reaches the main window, the connection
// windows and the logon (all of which live in higher layers).
#include "core/kdcatalogfollow.h"
#include "core/kdconnservices.h"
#include "core/kdmessage.h"
#include "core/kdmainservices.h"
#include "core/kdsub_options.h"
#include "core/kdworkspace.h"

#include <QEvent>
#include <QLabel>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <exception>
#include <functional>

class QIcon;
class QMenu;
class QAction;
class QKeyEvent;
class QTabBar;
class QTabWidget;
namespace db { class Connection; class Query; }
class TScriptSink;
#include <QTabWidget>
#include <QToolButton>

// ---------------------------------------------------------------------------------------------
// Application messages (core/kdmessage.h).

// Sends `msg` synchronously to each window in order (windows that vanish meanwhile are skipped).
void SendKdMessage(const QList<QWidget *> &windows, TkdMessage msg, qintptr wParam = 0, qintptr lParam = 0);

// ---------------------------------------------------------------------------------------------
// The silent abort: ends an operation without any message. Every event handler that catches
// exceptions lets this one pass quietly.

class EAbort : public std::exception
{
public:
    const char *what() const noexcept override { return "operation aborted"; }
};

// Runs `fn`; returns true when it finished. A silent abort returns false without a message;
// any other exception is shown through the one message routine and returns false. Slots and
// event handlers wrap their work in it so that no exception crosses a Qt event dispatch. It is
// one command: work queued meanwhile waits for its end (core/kdcallwait.h).
bool GuardedCall(const std::function<void()> &fn);
// Shows `text` through the one message routine with the error icon and an OK button.
void ShowError(const QString &text);
class QLineEdit;
// The exit processing of a text box (an editable combo box's line edit among them): Fn runs
// when the text typed into Edit is taken, whatever happens to the focus:
//  - when the box is left (editingFinished: Enter, or the focus moving on while the window is
//    active);
//  - when a key that leaves the box (Tab, Shift+Tab, Enter) is pressed in it, before the key
//    moves the focus: a window that is not active gets no focus-out, and the typed text would
//    otherwise wait;
//  - before a command of its window acts (CommitActiveEdit, TakeTypedText): a tool button takes
//    no focus, so 作成 clicked right after typing leaves the focus in the box.
// The last two run Fn only for text typed since it last ran; a focus-out adds no second run for
// the text Fn last ran for. Fn runs under GuardedCall, while Context lives.
void OnEditExit(QLineEdit *Edit, QObject *Context, std::function<void()> Fn);
// Takes the typed text of every box under Root that OnEditExit follows (Fn of each box typed
// into since its last run).
void TakeTypedText(QWidget *Root);
// Hands the pending value of the focused control over before a command of its window reads
// the controls: an open item-view editor commits its data, and the focused widget gets its
// focus-out processing (editingFinished and the like) while it keeps the focus; then the typed
// text of every box of its child window is taken (TakeTypedText). Does
// nothing when nothing has the focus.
void CommitActiveEdit();

// ---------------------------------------------------------------------------------------------
// The page-switching keys of the program's windows: Ctrl+PgUp and Ctrl+PgDn move the window's
// page control one page back or on, from any control of the window, and reach no control.

// Whether e is Ctrl+PgUp or Ctrl+PgDn.
bool IsPageSwitchKey(const QKeyEvent *e);
// Pages one page back (Step -1) or on (Step 1), taking the focus; nothing past either end or
// with fewer than two pages.
void StepPage(QTabWidget *Pages, int Step);
// The same for a bare tab bar (tabs that choose what one set of controls shows).
void StepPage(QTabBar *Tabs, int Step);
// Gives Window, a dialog that is no TkdForm, the same keys for Pages (while Pages lives).
void InstallPageKeys(QWidget *Window, QTabWidget *Pages);

// ---------------------------------------------------------------------------------------------
// Wait cursor for database work: set on construction, the previous cursor restored on every
// exit path.

class TkdWaitCursor
{
public:
    TkdWaitCursor();
    ~TkdWaitCursor();
    TkdWaitCursor(const TkdWaitCursor &) = delete;
    TkdWaitCursor &operator=(const TkdWaitCursor &) = delete;
private:
    bool FActive;
};

// A long loop on the user-interface thread, and the one owner of the progress texts it shows:
// each step shows its progress in the main window's status bar and polls the Esc key; the end
// of the scope, however the loop ends (done, error, Esc), restores the object count. A window
// with a status panel of its own names it with the text it shows while the loop runs; the
// panel is emptied at the end.
class TkdLoopScope
{
public:
    explicit TkdLoopScope(QLabel *Panel = nullptr, const QString &PanelText = QString());
    ~TkdLoopScope();
    TkdLoopScope(const TkdLoopScope &) = delete;
    TkdLoopScope &operator=(const TkdLoopScope &) = delete;
    // Shows "now / max" (max <= 0: a running count) and returns true when Esc was pressed.
    bool Step(int nowCount, int maxCount);
    // Shows the same without looking at the event queue: for work that waits on the server,
    // where the call waiter answers Esc.
    void Show(int nowCount, int maxCount);
    // What the status bar says when the scope ends: the loop's own result ("… 行を読み込み
    // ました。") in place of the object count of the connection window in front, which says
    // nothing of a read in another window. A text of running work (a close that waits, refused
    // input) still wins.
    void SetEndText(const QString &Text) { FEndText = Text; }
    // True while any loop scope is alive.
    static bool Active();
    // Takes the progress of the running loops out of the status bars until their next step:
    // the message routine calls it before every box, since a loop that waits for an answer
    // (or has ended its work and reports it) makes no progress.
    static void HideProgress();
private:
    TkdLoopScope *FOuter;
    QPointer<QLabel> FPanel;
    QString FPanelText;
    QString FEndText;
};

// ---------------------------------------------------------------------------------------------
// What follows each statement the connection window runs: the gate of the statements on existing
// objects (core/kdobjectgate.h) while it is open. It is called after each statement that
// succeeded and throws to refuse what the statement did (the caller then rolls its transaction
// back).

class TkdStatementFollower
{
public:
    virtual void AfterStatement() = 0;

protected:
    ~TkdStatementFollower() = default;
};

// ---------------------------------------------------------------------------------------------
// The connection window as core and the application frame see it. The browser's TfrmObject
// implements it; its object is the window widget itself.

class TkdConnForm : public TkdConnServices
{
public:
    virtual QWidget *Widget() = 0;
    // The connection identity (user " @ " database "/" server ":" port).
    QString Identity() const { return FormatRecParam(RecParam(), 0); }
    // Items and selected items of the object list (for the status bar).
    virtual int ObjectCount() const = 0;
    virtual int SelectedObjectCount() const = 0;
    // True when the object list's last fill was cut off by an error (a lost server): it holds
    // fewer objects than the server has, and the status bar says so.
    virtual bool ObjectListIncomplete() const { return false; }
    // What the status bar adds after the count of a list that holds only part of what its
    // command would have listed (a full-text search stopped by Esc); empty when none.
    virtual QString ObjectListNote() const { return QString(); }
    // Runs one statement on the window's connection; errors are thrown. Returns the rows the
    // statement affected (a COPY's rows), -1 when its command reports none. While a gate of the
    // statements is open (core/kdobjectgate.h), its check follows each statement that succeeded
    // (StatementRan), and a finding is thrown as TkdGateRefusal.
    virtual qint64 ExecuteSQL(const QString &sqlText) = 0;
    // The gate of the statements running now; nullptr: none. Set by the gate itself.
    TkdStatementFollower *StatementGate() const { return FStatementGate; }
    void SetStatementGate(TkdStatementFollower *Gate) { FStatementGate = Gate; }
    // The window became the active child window: select its own selector item, press its button.
    virtual void FormActivate() = 0;
    // Opens the editor window of an object-type code for the object (an empty ObjectName asks
    // for a new object). Returns the new window, or nullptr when none was created (an open
    // window of the same object was raised instead, the code has no editor, or building it
    // failed). OID identifies a function (code 52; 0 = none); TableName is the table of a
    // trigger, constraint or rule. The connection window implements it with the editor table.
    virtual QWidget *OpenObject(int ObjectType, const QString &Schema, const QString &ObjectName,
                                TOpenMode OpenMode = omDefine, bool ShowRefObject = false,
                                int DefTopRecord = 0, quint32 OID = 0,
                                const QString &TableName = QString())
    {
        Q_UNUSED(ObjectType); Q_UNUSED(Schema); Q_UNUSED(ObjectName); Q_UNUSED(OpenMode);
        Q_UNUSED(ShowRefObject); Q_UNUSED(DefTopRecord); Q_UNUSED(OID); Q_UNUSED(TableName);
        return nullptr;
    }
    // Lookups of the embedded frames. OpenSQL opens `sqlText` with its colon parameters set, in
    // order of first appearance, to `values` (text, typed by the server) and returns the query
    // positioned on the first row; it stays valid until the next service call of the window.
    // GetUser: the login roles by name (then "public" when asked); GetRole: the roles that
    // cannot log in; GetTBS: the tablespaces. Errors are thrown. A window without a server
    // refuses them.
    virtual db::Query *OpenSQL(const QString &sqlText, const QStringList &values);
    // The same for a small catalog look-up whose rows are read whole: no server-side cursor
    // around it, one round trip. By default OpenSQL.
    virtual db::Query *OpenLookup(const QString &sqlText, const QStringList &values) { return OpenSQL(sqlText, values); }
    virtual void GetUser(QStringList &listData, bool addPublic);
    virtual void GetRole(QStringList &listData);
    virtual void GetTBS(QStringList &listData);
    // Writes the DDL script of an object (a DDL line list) to Sink, through the editor
    // table: NewSchema/NewObjectName script a copy of a table or view, OID identifies a
    // function or procedure, TableName the table of a trigger, constraint or rule. Shows
    // nothing; true when a script was written.
    virtual bool OutputScript(int ObjectType, const QString &Schema, const QString &ObjectName,
                              TScriptSink &Sink, const QString &NewSchema = QString(),
                              const QString &NewObjectName = QString(), quint32 OID = 0,
                              const QString &TableName = QString());
    // Before the connection closes (its window closed, データベース切断, program exit): when its
    // open block holds changes, asks whether to commit them, roll them back or stay, and does
    // what the answer says. False when the connection stays open (キャンセル, a failed commit).
    virtual bool TransactionCloseQuery() { return true; }
    // The View menu's "一覧" (false) or "詳細" (true) style for the object list.
    virtual void SetObjectListStyle(bool Report) { Q_UNUSED(Report); }
    // True while the object tree shows schemas first (the default); the folders of the script
    // files written for this connection follow the same order.
    virtual bool ObjectTreeSchemaFirst() const { return true; }
    // The main window's shortcuts changed: the window copies them onto its own commands.
    virtual void SetShortCut() {}
    // The object list (the source of drags onto the work space) and its selected rows in list
    // order: caption, image index (object-type code) and sub-items as the list holds them.
    struct TObjectItem {
        QString Caption;
        int ImageIndex = -1;
        QStringList SubItems;
        int ArgsSubItem = -1; // the sub-item of a function's argument types in the list's layout
        quint32 Oid = 0;      // the object's OID (what the row stands for); 0 when unknown
    };
    virtual QWidget *ObjectListWidget() const { return nullptr; }
    virtual QList<TObjectItem> SelectedObjectItems() const { return {}; }
    // The user-command and report submenus of the main window changed: the window copies their
    // generated items (those above the separator) into its own submenus.
    virtual void SetCommandList(QMenu *source) { Q_UNUSED(source); }
    virtual void SetReportList(QMenu *source) { Q_UNUSED(source); }
    // A generated item of those submenus was clicked while this window is current; the item's
    // "commandName" property names the command or report, its data is the sequence number of
    // a command or the kind tag of a report.
    virtual void UserCommandClick(QAction *item) { Q_UNUSED(item); }
    virtual void ReportClick(QAction *item) { Q_UNUSED(item); }

protected:
    // Called by ExecuteSQL after each statement that succeeded: the open gate checks again.
    void StatementRan();

private:
    TkdStatementFollower *FStatementGate = nullptr;
};

// ---------------------------------------------------------------------------------------------
// The main window as the child windows see it (beyond what the settings need of it). The
// application frame registers its one instance.

class TkdMainForm : public TkdMainServices
{
public:
    virtual QWidget *Widget() = 0;
    // The connection window chosen in the selector; nullptr when none.
    virtual TkdConnForm *CurrentForm() const = 0;
    // Selects the selector item attached to `form` without running the enabling rule;
    // nullptr (or a window without an item) clears the selection.
    virtual void SelectConnection(TkdConnForm *form) = 0;
    // Adds a child window (an MDI child) and shows it.
    virtual void AddChildWindow(QWidget *window) = 0;
    // The child windows in creation order.
    virtual QList<QWidget *> ChildWindows() const = 0;
    // Brings a child window to the front of the work area, shown and active (a minimised one
    // restored), as a click on its task-bar button does.
    virtual void ShowChildWindow(QWidget *window) { Q_UNUSED(window); }
    // Creates the task-bar button of `window` (grouped, checkable, pressed); the caller owns it.
    virtual QToolButton *CreateTaskButton(QWidget *window) = 0;
    // Image `index` of the main image list (index = object-type code for object kinds).
    virtual QIcon Image(int index) const = 0;
    virtual void SetDefMessage() = 0;
    virtual void SetLoopMessage(int nowCount, int maxCount) = 0;
    // A loop's progress text leaves the status bar: when it is what the message panel shows,
    // the default text (SetDefMessage) replaces it; any other text stays.
    virtual void EndLoopMessage() {}
    // A list changed without a command of the user's (the catalog notice refilled it): the
    // object count is written again when it is what the message panel shows; any other text
    // stays.
    virtual void RefreshObjectCount() {}
    // Writes a text into the message panel of the status bar.
    virtual void SetStatusText(const QString &text) = 0;
    // What the message panel of the status bar shows.
    virtual QString MessageText() const { return QString(); }
    // A connection window joins the selector (appended, selected, enabling rule run) or leaves it
    // (its own item removed, the last remaining item selected, enabling rule run).
    virtual void AddConnection(TkdConnForm *form) = 0;
    virtual void RemoveConnection(TkdConnForm *form) = 0;
    // The open connection windows in the selector's order.
    virtual QList<TkdConnForm *> Connections() const = 0;
    // The open connection window whose identity equals `identity` exactly; nullptr when none.
    virtual TkdConnForm *GetDBForm(const QString &identity) const = 0;
    // The last child window that is a `cls` (or derived) with exactly this caption and, when
    // `owner` is given, of that connection window (TkdForm::OwnerForm): two connections of the
    // same name (a lost session's and the new logon's) have windows of the same caption. Shown
    // and brought to the front when `show`; nullptr when none.
    virtual QWidget *FindWindow(const QMetaObject *cls, const QString &caption, bool show,
                                const TkdConnForm *owner = nullptr) = 0;
    template <class T>
    T *FindWindow(const QString &caption, bool show, const TkdConnForm *owner = nullptr)
    {
        return static_cast<T *>(FindWindow(&T::staticMetaObject, caption, show, owner));
    }
    // The menu of the active child window joins the main menu bar after the View menu; a
    // window sets its menu when it becomes active and clears it (nullptr) when it stops being
    // active. Setting another menu replaces the one shown.
    virtual void MergeMenu(QMenu *menu) { Q_UNUSED(menu); }
    // Takes menu out of the menu bar only when it is the merged one: a window that closes
    // never removes the menu another, active window merged.
    virtual void UnmergeMenu(QMenu *menu) { Q_UNUSED(menu); }
    // The object-list style chosen in the View menu ("詳細": true), which a connection window
    // takes when it opens.
    virtual bool ObjectListReport() const { return true; }
    // The work-space list (a source of drags onto other windows) and its selected entries in
    // list order: object-type code, object name and schema (sub-item 0).
    virtual QWidget *WorkSpaceListWidget() const { return nullptr; }
    virtual QList<TkdWorkSpaceItem> SelectedWorkSpaceItems() const { return {}; }
    // Refills the work space list from the store, without the entries of EraseForm.
    virtual void ShowWorkSpace(TkdConnForm *EraseForm) { Q_UNUSED(EraseForm); }
    // True while the main window is closing down (child windows were already asked).
    virtual bool Closing() const = 0;

    static TkdMainForm *Instance();
    static void SetInstance(TkdMainForm *mainForm);
};

// ---------------------------------------------------------------------------------------------
// The logon as the main window reaches it: registered at start-up by the program.

struct TLogonValues
{
    QString Host, Port, Database, Schema, UserID, Password;
    bool operator==(const TLogonValues &) const = default;
};

using TLogonProc = std::function<bool(const TLogonValues &values, bool autoPass)>;
void SetLogonProc(TLogonProc proc);
// Runs the registered logon; false when none is registered.
bool RunLogon(const TLogonValues &values, bool autoPass);
// Begins the connection of an automatic logon with `values` before the logon itself runs
// (the program registers it with the logon; nothing without one).
using TLogonAheadProc = std::function<void(const TLogonValues &values)>;
void SetLogonAheadProc(TLogonAheadProc proc);
void StartLogonAhead(const TLogonValues &values);

// ---------------------------------------------------------------------------------------------
// What a child window does with each of its controls when it is built (the shared editor
// settings of the controls layer, and the letter-case reset of text and combo boxes under the
// lower-case name option); registered at start-up by the program.

using TControlHook = std::function<void(QWidget *control)>;
void SetControlHook(TControlHook hook);

// ---------------------------------------------------------------------------------------------
// What a child window does with a code-assist request of one of its SQL editors (the provider
// and popup of the controls layer); registered at start-up by the program.

class TkdForm;
using TCodeAssistHook = std::function<void(TkdForm *form, QWidget *editor, int x, int y)>;
void SetCodeAssistHook(TCodeAssistHook hook);

// ---------------------------------------------------------------------------------------------
// The widget a drag inside the program started from (nullptr for a drag from another
// program). Drop targets that take drags only from certain widgets ask this instead of the
// event itself, so that tests, whose platform has no drag and drop, can name the source.

class QDropEvent;
QObject *DragSource(const QDropEvent *e);
using TDragSourceHook = std::function<QObject *(const QDropEvent *e)>;
// Returns the hook set before; an empty hook asks the event again.
TDragSourceHook SetDragSourceHook(TDragSourceHook Hook);

// ---------------------------------------------------------------------------------------------
// Base child window.

enum TSourceMode { smShow, smText };

// The schema prefix ("schema.") of a name in generated DDL: in script text it follows the
// script option Owner (always, only when the schema differs from compareSchema, never);
// otherwise the quoted schema and "." whenever there is a schema.
QString SchemaPrefixFor(TSourceMode mode, const QString &schema, const QString &compareSchema);

// Appends the first column of every row of an open query (as text) to `list`, then closes
// the query: the catalog look-ups that give a list of names.
void ReadFirstColumn(db::Query *query, QStringList &list);

class TkdForm : public QWidget
{
    Q_OBJECT
public:
    // `owner` decides the connection: a connection window itself, the main window's current
    // connection, or the OwnerForm of another TkdForm; anything else leaves none.
    explicit TkdForm(QObject *owner);
    ~TkdForm() override;

    TkdConnForm *OwnerForm() const { return FOwnerWidget ? FOwnerForm : nullptr; }
    // True while OwnerForm is set and still among the open connections (DBChange asks this).
    bool OwnerFormOpen() const;
    // OwnerForm, for a command that works on the connection: a window whose connection
    // window is gone (or that never had one) refuses the command with an error message
    // ("データベースに接続されていません。") instead of running it.
    TkdConnForm *RequireOwnerForm() const;
    // A different value rebinds every query of the window (closed first) to the new owner's
    // connection, then emits OwnerFormChanged; nullptr closes and unbinds them.
    void SetOwnerForm(TkdConnForm *value);
    int ObjType() const { return FObjType; }
    void SetObjType(int value);
    bool IsNew() const { return FIsNew; }
    void SetIsNew(bool value);
    bool Modified() const { return FModified; }
    // Emits ModifiedChanged when the value changes (a frame inside the window sets it too).
    void SetModified(bool value);
    bool UseLowerName() const { return FUseLowerName; }
    QString TaskCaption() const;
    void SetTaskCaption(const QString &value);
    // Set by a window that loaded a TOAST table: its own close skips the unsaved-changes question.
    bool IsToastObject() const { return FIsToastObject; }
    void SetIsToastObject(bool value) { FIsToastObject = value; }
    QToolButton *TaskButton() const { return FTaskButton; }
    QTabWidget *PageControl() const { return FPageControl; }

    void CreateTaskButton();
    void SetTaskIcon(int index);
    // Finishes the opening of a child window made with new: the component walk and stored
    // layout (InitForm), then Load (the first read of its data); an exception deletes the
    // window and passes to the caller, so no half-built window stays. Then the window joins
    // the main window with its task button and, for an index of 0 or more, its icon.
    static void OpenChild(TkdForm *Window, int TaskIcon, const std::function<void()> &Load);
    QString SchemaPrefix(const QString &schema) const { return SchemaPrefix(schema, schema); }
    QString SchemaPrefix(const QString &schema, const QString &compareSchema) const;

    // Asks whether the window may close (the unsaved-changes question); saves the layout when yes.
    virtual bool CloseQuery();
    // CloseQuery unless the window was already asked during this close.
    bool CanClose() { return FCloseAsked || CloseQuery(); }
    // Before a question about the window itself (its close question): the window stands in
    // front, shown and active, while it asks, so that the answer reaches the window the user sees.
    void ShowForQuestion();
    // Called when the window becomes the active child window: selects the window's connection
    // in the main window's selector and puts the window's merged menu (none: nothing) in the
    // main menu bar in place of the one there.
    virtual void Activate();
    // The menu that joins the main window's menu bar while the window is the active child
    // window (its object menu "TABLE(&O)", "ユーザー情報(&O)", …); it leaves the menu bar when
    // another window becomes active or this one closes.
    QMenu *MergedMenu() const { return FMergedMenu; }
    // Closes the window: its frame inside the main window, or the window itself.
    void CloseWindow();

    virtual void ChangedIsNew() {}
    virtual void Compile() {}
    virtual void Reload() {}
    virtual void DBChange() {}
    // Reads to their end the window's results that still read from a cursor of Conn's open
    // block, before that block ends (core/kdblockresults.h). Returns what the reads that failed
    // said, each naming its result; a window without such results returns nothing.
    virtual QStringList ReadBlockResults(db::Connection *Conn)
    {
        Q_UNUSED(Conn);
        return {};
    }
    // A window with a list of objects of its own (the user list, the tablespace list) gives its
    // number of rows and of selected rows, which the status bar counts while it is in front;
    // false for the other windows, over which the status bar counts the connection window's list.
    virtual bool ListedObjects(int &Count, int &Selected) const
    {
        Q_UNUSED(Count);
        Q_UNUSED(Selected);
        return false;
    }
    // The object the window shows and follows through changes of the catalog (by its
    // identity, core/kdcatalogfollow.h); none by default.
    virtual std::optional<TkdCatalogObject> FollowedObject() const { return std::nullopt; }
    // The catalog of the window's connection may have changed (a statement of any window or
    // of the script runner, a commit or rollback, the user's reload): Facts holds what the
    // catalog holds now of the objects that the connection's windows follow (nothing of an
    // object that is gone). Told once per change, after the work that changed it has ended
    // and while the connection is idle; the window must neither ask nor show a box here.
    virtual void CatalogChanged(const TkdCatalogFacts &Facts) { Q_UNUSED(Facts); }
    virtual void LoadWindowLayout() {}
    virtual void SaveWindowLayout() {}

    TSourceMode SourceMode = smShow;

    // The query that code assist reads the catalogs with, bound to OwnerForm's connection at
    // each call; nullptr while the window has no connection.
    db::Query *CodeAssistQuery();

signals:
    // The connection changed: the window's queries follow it.
    void OwnerFormChanged(TkdConnForm *form);
    // The window's Modified flag changed (its commands that depend on it follow).
    void ModifiedChanged(bool value);

protected:
    // Finishes construction: component walk and layout. Derived constructors call it once their
    // controls exist (C++ cannot reach derived overrides from the base constructor).
    void InitForm();
    bool event(QEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;
    // Ctrl+PgUp / Ctrl+PgDn page switch; true when the key was taken.
    bool FormKeyDown(QKeyEvent *e);
    // The keys switch the tabs of Tabs instead of the first page control (a window whose pages
    // are a bare tab bar).
    void SetPageTabs(QTabBar *Tabs);
    // Sets the window's merged menu (see MergedMenu), once while the window is built.
    void SetMergedMenu(QMenu *Menu) { FMergedMenu = Menu; }
    // Answers a code-assist request of one of the window's editors (F6): the registered host
    // with this window as the popup's owner. Errors are shown by the caller's guard.
    virtual void WMCodeAssist(QWidget *editor, int x, int y);

private:
    void RebindQueries(db::Connection *conn);

    TkdConnForm *FOwnerForm = nullptr;
    QPointer<QWidget> FOwnerWidget;
    int FObjType = 0;
    bool FIsNew = false;
    bool FModified = false;
    bool FUseLowerName;
    bool FIsToastObject = false;
    bool FCloseAsked = false;
    QPointer<QToolButton> FTaskButton;
    QPointer<QTabWidget> FPageControl;
    QPointer<QTabBar> FPageTabs;
    QMenu *FMergedMenu = nullptr; // a child of the window
    db::Query *FAssistQuery = nullptr; // child of the window
public:
    // The main window asks every child before it closes; a window already asked is not asked again.
    void MarkCloseAsked(bool asked) { FCloseAsked = asked; }
};
