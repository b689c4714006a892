#pragma once
// The connection window: one per logon. It owns the connection `dbsMain` that every window
// working on that database uses, runs SQL for them, joins the main window's connection
// selector while it is open, and rolls back and disconnects when it closes. The object tree
// and the object list fill the two panes of the window.
#include "core/kdcallwait.h"
#include "core/kdforms.h"
#include "core/kdedittarget.h"
#include "core/kdeditorreg.h"
#include "core/kdsub_text.h"
#include "platform/db/dbconnection.h"
#include "platform/db/dbquery.h"

#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QMenu;
class QSplitter;
class QTimer;
class QToolButton;
class QTreeWidget;
class TObjectListPane;
class TObjectListView;
class TObjectTreePane;
class TScriptBatch;
struct TXlsDef;
struct TListObject;
struct TScriptNeed;

// The identity of a logon as the logon dialog passes it.
// Text without the blanks and control characters (code 32 or below) at both ends.
inline QString TrimCtl(const QString &s) { return TrimControl(s); }

// Empties the objects of the last copy (every connection window's close does it).
void ClearCopiedObjects();
bool HasCopiedObjects();

struct TConnectArgs
{
    QString Host, Port, Database, Schema, UserID, Password;
};

class TfrmObject : public QWidget, public TkdConnForm, public TkdEditTarget
{
    Q_OBJECT
public:
    // Builds, connects and joins the main window; throws (leaving no window) when the
    // connection cannot be opened or a required step fails.
    static TfrmObject *Create(const TConnectArgs &args);
    // Begins connecting with the parameters Create() will use for `args`, on a thread of its
    // own, so that a logon known before the first window paints finds its connection made
    // or under way (db::Connection::connectAhead).
    static void ConnectAhead(const TConnectArgs &args);
    ~TfrmObject() override;

    // TkdConnServices / TkdConnForm
    db::Connection *dbsMain() const override { return FdbsMain.get(); }
    QString ConnectionParam(const QString &name) const override;
    int DBVer() const override { return FDBVer; }
    int DBAMODE() const override { return 0; }
    QWidget *Widget() override { return this; }
    int ObjectCount() const override;
    int SelectedObjectCount() const override;
    bool ObjectListIncomplete() const override;
    QString ObjectListNote() const override { return FListHoldsHits ? FHitsNote : QString(); }
    qint64 ExecuteSQL(const QString &sqlText) override;
    void FormActivate() override;
    bool TransactionCloseQuery() override;
    // The Edit menu's commands with the object list focused: copy, cut (a copy: objects are
    // never dropped by a cut), paste and rename of objects.
    bool EditCommand(TEditCommand command, QWidget *focused) override;
    QWidget *ObjectListWidget() const override;
    bool ObjectTreeSchemaFirst() const override;
    // The View menu's "一覧" (false: the captions only) or "詳細" (true: the columns).
    void SetObjectListStyle(bool Report) override;
    // The catalog notice (fobject_catalog.cpp): each time the connection's catalog
    // generation moves on (a statement of any window or of the script runner that may change
    // the catalog, a rollback, a refused commit, the user's reload), once the work that moved
    // it has ended and the connection is idle, the windows working on the connection are told
    // what the catalog holds now of the objects they follow (one statement for all of them,
    // TkdForm::CatalogChanged), and the object list is filled again for its node, keeping
    // its selection. Several changes before that make one notice. How many notices were
    // delivered, and whether one is being delivered now (for tests and benchmarks):
    quint64 CatalogNotices() const { return FCatalogNotices; }
    bool InCatalogNotice() const { return FInCatalogNotice; }
    QList<TObjectItem> SelectedObjectItems() const override;

    // SQL services: every statement of the windows on this connection runs through these.
    // A statement list: lines whose trimmed text is ";" end a statement; blank statements are
    // skipped. With ignoreError a failing statement is passed over (the open transaction stays
    // usable); otherwise the first failure ends the call.
    void ExecuteSQL(const QStringList &sqlText, bool ignoreError);
    // One statement with its colon parameters set, in order of first appearance, to `values`.
    void ExecuteSQL(const QString &sqlText, const QStringList &values);
    // Opens `sqlText` on qryExec and returns it, positioned on the first row. The result stays
    // valid until the next service call of this window.
    db::Query *OpenSQL(const QString &sqlText);
    db::Query *OpenSQL(const QString &sqlText, const QStringList &values) override;
    // OpenSQL for catalog look-ups, whose results are small and read whole: the query goes
    // out as it is, without a cursor around it (one round trip).
    db::Query *OpenLookup(const QString &sqlText, const QStringList &values = {}) override;
    void GetUser(QStringList &listData, bool addPublic) override;
    void GetRole(QStringList &listData) override;
    void GetTBS(QStringList &listData) override;
    void GetObject(QStringList &listData, const QString &schema, const QString &objectType);
    void GetDataType(QStringList &listData, int objType);
    QString VerStr(int version, const QString &s1, const QString &s2) const
    {
        return FDBVer < version ? s2 : s1;
    }
    void GetSchemaInfo(QStringList &listData, bool objList);
    int GetMySID();
    QString GetObjComment(int objType, int oid);

    // Object windows, scripts and saved sources (fobject_script.cpp): OpenObject goes through
    // the editor table. SaveBeforeSource/SaveAfterSource keep the object's script in a file
    // just before and after an editor changes it, as the options ask; they raise a failing
    // name-table query, folder or file to the editor, and a cancelled save dialog skips.
    QWidget *OpenObject(int ObjectType, const QString &Schema, const QString &ObjectName,
                        TOpenMode OpenMode = omDefine, bool ShowRefObject = false,
                        int DefTopRecord = 0, quint32 OID = 0,
                        const QString &TableName = QString()) override;
    void SaveBeforeSource(const QString &Schema, const QString &ObjectName, int ObjectType,
                          quint32 OID = 0, const QString &TableName = QString());
    void SaveAfterSource(const QString &Schema, const QString &ObjectName, int ObjectType,
                         quint32 OID = 0, const QString &TableName = QString());
    // GRANT statements rebuilt from the access lists, as a DDL line list (fobject_grant.cpp).
    // intMode 1: every privilege on one object (strObjCls "TABLE", "VIEW", "FUNCTION",
    // "PROCEDURE", "TYPE" or "SEQUENCE"; strOid a function's OID); any other mode: every
    // privilege the role named by Schema holds. Server errors pass to the caller.
    void OutputGrant(const QString &Schema, const QString &ObjectName, TScriptSink &Sink,
                     int intMode, const QString &strObjCls, const QString &strOid);

    // The object tree and list (browser/objtree.h, browser/objlist.h; wired in
    // fobject_list.cpp). ShowTree rebuilds the tree; ShowObject refills the list for the
    // selected node (with isGrep the find text is ignored). Both throw on server errors.
    virtual void ShowTree();
    virtual void ShowObject(bool isGrep);

    // Object commands (fobject_commands.cpp). The actions are children of the window named as
    // the commands ("actDelete"); the menu "オブジェクトリスト(&O)" doubles as the list's
    // context menu and stands in the main menu bar while the window is active.
    QAction *Action(const QString &name) const;
    // Enables and shows the commands for the tree node and the selection.
    void mnuObjectClick();
    // Shows the tree pop-up's entries for the node under it.
    void popTreePopup();
    // Copies the main window's shortcuts onto the commands of the same name.
    void SetShortCut() override;
    // Rebuilds the user-command submenu from the main window's user-command menu (its items
    // above the separator); nullptr empties it.
    void SetCommandList(QMenu *source) override;
    // Rebuilds the report submenu from the main window's report menu (its items above the
    // separator); nullptr empties it (fobject_report.cpp).
    void SetReportList(QMenu *source) override;
    // A report item of the main window's menu or of the submenu: runs the report of that
    // definition on the selected objects; every error is shown here.
    void ReportClick(QAction *item) override;
    // The report of a definition: the object list (object-list kind) into a workbook the
    // user names, or the definition documents of the selected tables and views, a file each
    // in a chosen folder or a sheet each in one workbook. Definition errors are thrown.
    void RunReport(const QString &name);
    void WriteObjectListReport(const QString &name, const TXlsDef &def, const QString &target);
    // The per-object loop: walks the selected rows in list order while Esc is not pressed;
    // each processed row is deselected unless `act` returns false; the status bar shows the
    // progress; cursor, status and list are restored on every exit. Returns the number of
    // rows `act` ran for.
    int ObjectLoop(bool scroll, const std::function<bool(int row)> &act);
    // The same over the selected rows in `order` (all of them, each once) instead.
    int ObjectLoop(bool scroll, const QList<int> &order, const std::function<bool(int row)> &act);
    // The command "実行(&E)": a function runner for each selected routine (codes 51 to 54).
    void actExecExecute();
    // One step of a loop: the progress, and Esc looked for at most every 50 ms (a key press
    // is answered well within 0.2 s while a step costs no event processing).
    struct TLoopStep {
        qint64 FLast = -1;
        // True at the first call and then when 50 ms have passed since the last true.
        bool Due();
        // Due, and then the loop's count, repaint and look for Esc (true: Esc was pressed).
        bool Escape(class TkdLoopScope &loop, int count, int total);
    };
    void OpenSelected(TOpenMode mode, int topRecord);
    // Opens the window of Key with the selected entries as two parallel lists "Schemas" and
    // "Tables" (each name whole), and "Mode" when Mode >= 0. Nothing opens without a selection.
    void OpenWithSelectedTables(const QString &Key, int Mode);
    void actNewExecute(int objectType);
    void actOpenDataTopExecute();
    void actDeleteExecute();
    void actRenameExecute();
    void actIndexFragmentExecute();
    void actCopyExecute();
    // Registers the selected objects in the work space (each once per connection).
    void actAddWorkSpaceExecute();
    // Recreates every copied object under a new name in the schema selected in the tree
    // (fobject_copy.cpp).
    void actPasteExecute();
    // A user command item of the main window's menu, run here (file errors pass to the caller).
    void UserCommandClick(QAction *item) override;
    // Runs the user command of that name (fobject_usercmd.cpp): once, or once per selected
    // object when its text holds "&". File errors are thrown; statement errors are shown.
    void RunUserCommand(const QString &name);
    // Script output, print and full-text search (fobject_output.cpp).
    void actScriptExecute();
    void actPrintExecute();
    // The pages of the selected objects' scripts (TfrmPrint::PagesStopped when Esc stopped it).
    void PrintSelected();
    void actGrepExecute();
    // Searches the scripts of the candidates of a scope (0 selected, 1 listed, 2 the node
    // reloaded without the find text, 3 every object) for word; the list shows the hits.
    void Grep(const QString &word, int scope, bool charCase);
    // The script of a list row into sink; false when nothing was written.
    bool WriteItemScript(int row, TScriptSink &sink);
    bool WriteObjectScript(const TListObject &o, TScriptSink &sink);
    // Of an index: whether it backs a key or an exclusion constraint (its table writes it with
    // the constraint), and its table.
    struct TIndexFacts {
        bool BacksConstraint = false;
        QString TableSchema, Table;
    };
    TIndexFacts IndexFactsOf(const QString &schema, const QString &name);
    // Of the selected functions, the OIDs of those a range or multirange type holds as its
    // constructors (one question for the whole selection).
    QSet<QString> TypeMadeRoutines();
    // The rows in the order their scripts go into one file: each after the objects it depends
    // on (one catalog statement for all, ScriptOrderSQL), the list's order wherever no
    // dependency decides.
    QList<int> ScriptOrderOf(const QList<int> &rows);
    // What the scripts of the rows need that no script of theirs writes (ScriptNeedsSQL), the
    // position of each need its list row; `indexes`: the tables' scripts hold their indexes.
    QList<TScriptNeed> ScriptNeedsOf(const QList<int> &rows, bool indexes);
    // ScriptNeedsOf, with the facts of the kinds of `batch` that can be read ahead (tables)
    // read first and their rows made into facts while the server works on the needs: that
    // wait is otherwise idle, and the loop then finds the facts read.
    QList<TScriptNeed> ScriptNeedsReadingAhead(const QList<int> &rows, bool indexes, TScriptBatch &batch);
    // Rename in place: whether a row may be edited, and the end of an edit.
    bool lstObjectEditing(int row) const;
    bool lstObjectEdited(int row, QString &text);
    // Runs Act, the statements of a list command on the object of a row, through the gate
    // (core/kdobjectgate.h): in a transaction of its own (a savepoint inside the user's open
    // block), O's names must still lead to its OID before Act, and again after each statement
    // Act runs and at its end; otherwise nothing stays and TkdGateRefusal says what moved (a
    // rename, a drop, another object made under the names, or names that no text of the
    // client's encoding can write). A routine's kind and signature are read by its OID in that
    // transaction (O.RoutineKind, O.Arguments), so the statement Act writes names exactly it.
    // CheckOnly: the names are checked outside any transaction and nothing runs (a command that
    // hands its statement to another window). Columns: those of O (a table) that the statements
    // name, by number and name; each must still be that column.
    void RunOnListObject(TListObject &O, const std::function<void()> &Act, bool CheckOnly = false,
                         const QList<TkdFollowedColumn> &Columns = {});
    // The same for a statement the server may run only outside a transaction block: when it
    // refuses to run inside one (or Outside says so at once), O's names are checked just
    // before Act, which then runs on its own.
    void RunOnListObjectAnywhere(TListObject &O, const std::function<void()> &Act, bool Outside = false);
    // Whether any of Indexes (by OID) is a partitioned index, whose rebuild runs outside any
    // transaction block.
    bool HoldsPartitionedIndex(const QList<TListObject> &Indexes);
    // The object of a row of the list (its fields and its OID).
    TListObject RowListObject(int row) const;

    QMenu *mnuObject = nullptr;
    QMenu *mnuNew1 = nullptr;
    QMenu *mnuReport = nullptr;
    QMenu *mnuCommand = nullptr;
    QMenu *popTree = nullptr;
    // True when the server's version text ("SELECT version()") contains "linux". Read from
    // the server on first use, not at logon: no logon step needs it, and the logon saves a
    // round trip. False when the statement fails.
    bool g_Linux_Ver();

    QString DBName;
    int MYSID = -1;
    int Disp = 0;
    bool DBAMODEFlag = false;
    QTreeWidget *trvObject = nullptr;
    TObjectListView *lstObject = nullptr;
    TObjectTreePane *FTreePane = nullptr;
    TObjectListPane *FListPane = nullptr;
    QWidget *pnlTree = nullptr;
    QSplitter *splObject = nullptr;
    QPointer<QToolButton> FTaskButton;
    QPointer<QWidget> FieldWindow;

protected:
    bool event(QEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    TfrmObject();
    // The stages of a script output (actScriptExecute, fobject_output.cpp) over the state of
    // one run: the objects it writes and those it leaves out, found before anything is written;
    // each object's script with its privileges; the ends of the files (rows, later statements,
    // the record, the order file); the closing message.
    struct TScriptRun;
    void GatherScriptObjects(TScriptRun &run);
    bool WriteScriptObject(TScriptRun &run, int row);
    void WriteScriptGrants(TScriptRun &run, const TListObject &o, const QString &typeName, const QString &fileName,
                           TScriptSink &sink, qint64 linesBefore, qint64 heldBefore);
    void EndScriptFiles(TScriptRun &run);
    void ReportScriptRun(const TScriptRun &run);
    void CreateCommands();
    void BuildObjectMenus();
    QAction *NewCommand(const QString &name, const QString &caption, const QString &hint, int image,
                        const std::function<void()> &run);
    void CreateSteps(const TConnectArgs &args);
    // The connection parameters of a logon with `args` (the options give the character set
    // and the time-out).
    static void SetConnectParams(db::Connection &c, const TConnectArgs &args);
    // The session's start-up search path for the logon's schema (empty: none).
    static QString LogonSearchPath(const QString &schema);
    void CreateObjectPanes();
    bool FormCloseQuery();
    // Part of TransactionCloseQuery: a record of a grid on this connection that still holds
    // typed values which could not be posted is thrown away only when the user says so (else
    // the close is refused and the record comes to the front).
    bool UnpostedCloseQuery();
    // A question about this connection: "データベース [ user @ database ] の", a line break, then `question`.
    QString ConnectionQuestion(const QString &question) const;
    void FormClose();
    // Closes the child windows that work on this connection (asked already by the close query).
    void CloseOwnWindows();
    void LoadWindowLayout();
    void SaveWindowLayout();
    void ReadServerVersion();
    // The logon's catalog facts in one statement: the schemas of the object list (as
    // GetSchemaInfo gives them) and the keywords the server refuses as bare names, which
    // quoting uses while this connection is open (SetServerKeywords). Returns the session's
    // current schema (current_schema()), empty when no schema of its search path exists.
    QString ReadLogonCatalog(QStringList &Schemas);
    // Runs one statement through qryExec; the rows it affected, -1 when it reports none.
    qint64 RunStatement(const QString &sqlText);
    // Runs qryExec's prepared text (opened when it is a query) and closes it, also on failure.
    // The rows the statement affected, -1 when it reports none.
    qint64 RunPrepared();
    // Sets qryExec's text with parameter creation on and gives the parameters `values` in order.
    void PrepareWithValues(const QString &sqlText, const QStringList &values);

    // The catalog notice (fobject_catalog.cpp).
    void NoteCatalogChange();
    void DeliverCatalogNotice();
    // The notice's work: what the windows follow read and told, the list filled again.
    void TellCatalogChange(quint64 Generation);
    // Fills the object list again for its node, keeping the selected rows, the current row and
    // the scroll position (rows found again by their object's identity).
    void RefreshListKeepingSelection();
    // The identity of the object of a list row (kind, schema, name, table, OID).
    static QString RowKey(const TListObject &o);
    // The windows of this connection with unsaved changes that show one of Objects or an
    // object on one of those tables (their captions), for the drop's question.
    QStringList UnsavedWindowsOf(const QList<TListObject> &Objects) const;

    std::unique_ptr<db::Connection> FdbsMain;
    std::unique_ptr<db::Connection> FdbsBG;
    std::unique_ptr<db::Connection> FdbsTrace;
    db::Query *qryExec = nullptr;
    db::Query *qryObject = nullptr;
    int FDBVer = 0;
    bool FJoined = false;
    std::optional<bool> FLinuxVer;
    // The schema list read at logon, handed to the object tree's first build so that the
    // logon reads it once; empty afterwards.
    std::optional<QStringList> FLogonSchemas;
    bool FClosed = false;
    // The catalog notice: its place in the queue of work after work (one at a time, once no
    // command runs), the generation the windows were last told of, the one the object list
    // was last read at, whether the list holds a search's hits (which a notice leaves as they
    // are), and the count and flag of deliveries.
    TkdAfterWork FCatalogNotice{this, [this] { DeliverCatalogNotice(); }, TWaitFor::Commands};
    quint64 FNoticedGeneration = 0;
    quint64 FListGeneration = 0;
    bool FListHoldsHits = false;
    // The note of hits that a search stopped by Esc left (the status bar shows it after the
    // count while the list holds them); empty for a search that went through.
    QString FHitsNote;
    quint64 FCatalogNotices = 0;
    bool FInCatalogNotice = false;
    // A close was asked while the object list filled: the fill stops and the window closes
    // once it has returned (the fill still uses the window's connection and list).
    bool FCloseAfterFill = false;

public:
    // While one lives, OpenSQL with values reads its result whole in one round trip (the
    // loops that build scripts of many objects, whose queries are catalog look-ups).
    struct TScriptLoopScope {
        explicit TScriptLoopScope(TfrmObject *f) : F(f) { ++F->FScriptLoops; }
        ~TScriptLoopScope() { --F->FScriptLoops; }
        TScriptLoopScope(const TScriptLoopScope &) = delete;
        TScriptLoopScope &operator=(const TScriptLoopScope &) = delete;
        TfrmObject *F;
    };

private:
    int FScriptLoops = 0;
};

// The data type names of a connection window (GetDataType's list), for the type pick list of
// a bind grid; empty for any other window or when the list cannot be read (the error is
// shown once).
QStringList BindTypeNames(TkdConnForm *Form);
