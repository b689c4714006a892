#pragma once
// The base of the object editor windows: caption and identity, one window per object, the
// opening page, change tracking, the page-change, reload and close questions, the window
// size under "GUI\<key>", action enabling in one function, and the Compile, Delete and
// script pipelines. An editor adds its definition controls and fills in the hooks (load,
// own checks, must-recreate test, CREATE / ALTER / DROP text) and a policy record of the
// points where it behaves differently from the other editors.
#include "core/followed_table.h"
#include "core/kdeditorreg.h"
#include "core/kdforms.h"
#include "core/kdsub_msg.h"
#include "editors/source_names.h"

#include <QHash>
#include <QPointer>
#include <QStringList>
#include <functional>

class QAction;
class QLabel;
class QMenu;
class QTabWidget;
class QToolBar;
class QToolButton;
class QWidget;
class TfraCross;
class TfraGrant;
class TkdComboBox;
class TkdMemo;
class TkdObjectGate;
class TkdStrEdit;

// What an editor does differently from the common flow.
struct TEditorPolicy {
    QString Kind;                     // caption kind: "SEQUENCE", "SCHEMA", ...
    QString LayoutKey;                // "SEQ", "SCHEMA", ... under "\Software\Tarnwell\ZUMAQ\GUI\"
    int CaptionMode = 3;              // FormatRecParam mode of the identity text
    int ObjType = 0;                  // object-type code of the window
    bool HasSchema = true;            // the name panel holds a schema box
    bool HasGrant = true;             // privilege page
    bool HasCross = true;             // reference page
    bool Preview = true;              // statements go through the preview dialog
    bool Transaction = true;          // the run is wrapped in a transaction
    bool RunLog = true;               // the run log runs the list; false: ExecuteSQL(lines)
    bool WaitAfterRollback = false;   // wait for the run log also after a rolled-back run
    int NoChangeIcon = MB_ICONWARNING; // icon of "変更箇所が見つかりませんでした。"
    bool OfferCascade = false;        // Delete offers "CASCADE オプション"
    bool CloseAfterCreate = false;    // a created new object closes the window
    bool PreviewWithSchema = true;    // the preview and saved sources receive the schema
    bool SchemaMarksModified = true;  // typing in the schema box marks the window modified
};

// The output menu of an editor (出力 with 印刷 and ファイル保存): what differs between editors.
struct TOutputMenu {
    // Tool tip and status-bar text of 出力.
    QString OutputHint = QStringLiteral("オブジェクトの情報を外部に出力します。");
    // Status-bar text of ファイル保存 (its tool tip is "ファイル保存").
    QString SaveHint = QStringLiteral("オブジェクトの情報をファイルに保存します。");
    // The tool-bar action the 出力 button stands before; nullptr: before 削除.
    QAction *Before = nullptr;
    // The object menu gets one "出力(&P)" submenu instead of a separator, 印刷 and ファイル保存.
    bool ObjectSubmenu = false;
};

// Preview, run and wait of a compile: the real dialogs by default; tests install their own.
class TDDLRunner
{
public:
    virtual ~TDDLRunner() = default;
    // True when the statements may run (the user may edit them).
    virtual bool Preview(QStringList &Lines, const QString &Schema, const QString &Name) = 0;
    // Runs the statements on the owner's connection; ends with the silent abort when the
    // run stopped at an error (the caller rolls back).
    virtual void Run(TkdConnForm *Owner, const QStringList &Lines) = 0;
    // The same, stopping at the first failed statement whatever the run log's box says.
    virtual void RunStopping(TkdConnForm *Owner, const QStringList &Lines) { Run(Owner, Lines); }
    // Returns once the run's window (if any) has closed.
    virtual void Wait() = 0;
};

// The runner in use (the dialogs when none was installed). Installing returns the previous
// one; nullptr brings the dialogs back.
TDDLRunner &DDLRunner();
TDDLRunner *SetDDLRunner(TDDLRunner *Runner);

// Another object the statements of a command name beside the window's own (a table whose
// columns a re-created index or constraint names, the table a foreign key refers to, a
// trigger's function): by its OID and the names the statements write, with the columns of a
// table the statements name, by number and name.
struct TFollowedPart {
    TkdCatalogObject Object;
    QList<TkdFollowedColumn> Columns;
};
// Objects the statements name without naming any of their columns.
inline QList<TFollowedPart> FollowedPartsOf(const QList<TkdCatalogObject> &Objects)
{
    QList<TFollowedPart> parts;
    for (const TkdCatalogObject &o : Objects)
        parts << TFollowedPart{o, {}};
    return parts;
}

class TObjectEditor : public TkdForm
{
    Q_OBJECT
public:
    TObjectEditor(TkdConnForm *Owner, const TEditorPolicy &Policy, TSourceMode Mode);
    ~TObjectEditor() override;

    const TEditorPolicy &Policy() const { return FPolicy; }

    // The caption of an editor on an object: kind + " - " + the identity text (the policy's
    // FormatRecParam mode; Table for the modes that show the object's table), or
    // kind + " - 新規" for an empty name.
    static QString CaptionFor(TkdConnForm *Owner, const TEditorPolicy &Policy, const QString &Schema,
                              const QString &Name, const QString &Table = QString());

    // Texts of the name panel.
    QString SchemaText() const;
    QString NameText() const;

    // Pages and common controls (names as in every editor).
    QToolBar *tolCmd = nullptr;
    QWidget *pnlName = nullptr;
    // nullptr when the policy has no schema; a TDropDownComboBox, whose OnDropDown an editor
    // may set to read its list afresh each time it drops down.
    TkdComboBox *cmbSchema = nullptr;
    TkdStrEdit *txtName = nullptr;
    QTabWidget *pagObject = nullptr;
    QWidget *tabDefine = nullptr;
    QWidget *tabSource = nullptr;
    QWidget *tabGrant = nullptr;
    QWidget *tabCross = nullptr;
    TkdMemo *txtSource = nullptr;
    TfraGrant *fraGrant = nullptr;
    TfraCross *fraCross = nullptr;
    QAction *actCompile = nullptr;
    QAction *actRefresh = nullptr;
    QAction *actDelete = nullptr;
    QAction *actExit = nullptr;
    QMenu *mnuObject = nullptr; // the object menu the main window shows while the editor is active
    // The output menu (nullptr until the editor adds it with AddOutputMenu).
    QAction *actOutput = nullptr;
    QAction *actPrint = nullptr;
    QAction *actSave = nullptr;
    QMenu *popOutput = nullptr;
    // The object menu's "出力(&P)" submenu (editors whose output menu asks for one).
    QMenu *mnuOutput = nullptr;
    QToolButton *btnOutput = nullptr;
    // 生成 of the table and view editors (nullptr until AddDataGenerateAction).
    QAction *actDataGenerate = nullptr;

    bool SourcePageShown() const;
    bool DefinePageShown() const;
    bool GrantPageShown() const;
    bool CrossPageShown() const;

    // TkdForm
    void ChangedIsNew() override;
    void Compile() override;
    void Reload() override;
    // The existing object the window shows, by its identity (its OID, read with each load),
    // with the names the catalog held at the last load or notice.
    std::optional<TkdCatalogObject> FollowedObject() const override;
    // The catalog changed: a renamed object keeps its window, which shows the new names (an
    // unchanged window reads the object again); an object that is gone closes a window
    // without unsaved changes, while a window with changes stays open with everything typed
    // and says that the object no longer exists (作成 then creates it anew, ファイル保存 and
    // 印刷 give what the window shows). An object that is back (a rolled-back drop) is shown
    // as before. An editor refreshes what it shows of other objects (FollowCatalog) when
    // their digest changed.
    void CatalogChanged(const TkdCatalogFacts &Facts) override;
    // True while the window's object no longer exists in the catalog.
    bool ObjectGone() const { return FGone; }
    void LoadWindowLayout() override;
    void SaveWindowLayout() override;

    // Handlers (public so that hosts and tests reach them as the user would).
    void actDeleteExecute();
    void actExitExecute();
    // Output menu: drops down 出力's menu; prints; saves to a file. Print and save do
    // nothing for a new or modified object: they show the object as the server holds it.
    void actOutputExecute();
    void actPrintExecute();
    void actSaveExecute();
    // Opens the test-data generator for the object (existing objects only).
    void actDataGenerateExecute();
    // An action that needs the object on the server: enabled only while the window shows an
    // existing object (set with every action update).
    void AddExistingOnlyAction(QAction *Action);
    // Marks the window modified and updates the actions (every editable control's change).
    void OnChange();
    // Enables the actions from the window's state; editors add theirs in UpdateEditorActions.
    void UpdateActions();
    // The load of the active page (construction, page change, reload, after a compile):
    // existing object read, source, privilege and reference pages filled; clears Modified in
    // every case. Ends with the silent abort when the object cannot be read.
    void ShowDefine();

    // Opening: page by mode, IsNew, first load; throws when the object cannot be read.
    void OpenOn(TOpenMode Mode, bool New);
    // Script mode: reads the object and gives its CREATE text (lines as written).
    QStringList ScriptLines();

protected:
    // Finishes construction once the editor's own controls exist (InitForm, change tracking).
    void FinishSetup();

    // ---- shared pieces of the editors' own pages ---------------------------------------
    // The first column of a query on the owner's connection, row by row.
    QStringList ReadList(const QString &Sql, const QStringList &Values = {}) const;
    // Adds the storage page "領域情報" (tabStorage) holding only the tablespace box "表領域"
    // (cmbTBS); returns the page and sets Box.
    QWidget *AddTablespacePage(TkdComboBox *&Box);
    // Lists the server's tablespaces in Box and selects the database's default one, which it
    // returns (signals of Box blocked).
    QString FillTablespaces(TkdComboBox *Box);
    // The default tablespace of the connection's database (where an object without a
    // tablespace of its own is stored).
    QString DatabaseTablespace() const;
    // The schema box of the name panel shows Schema and reads the connection's schemas each
    // time its list drops down; a new object's window shown on a connection window also lists
    // them at once, to choose from.
    void ShowSchemaBox(const QString &Schema, const QString &Name, TSourceMode Mode);
    // The connection window's schemas (GetSchemaInfo without the object-list extras); none
    // without a connection window.
    QStringList SchemaList() const;
    // Box (a TDropDownComboBox) reads its list with Read each time it drops down, keeping the
    // text typed or chosen in it; refilling the list counts as no edit.
    static void ListOnDropDown(TkdComboBox *Box, std::function<QStringList()> Read);
    // The same with the schema list, so a schema made after the window opened is offered.
    void SchemasOnDropDown(TkdComboBox *Box);
    // A page part: a caption above a control that takes the rest of the height.
    static QWidget *CaptionedPanel(QWidget *Parent, const QString &Caption, QWidget *Control);

    // ---- print and file save of the object's text ----------------------------------------
    // Adds 出力 (a drop-down tool button btnOutput with popOutput: 印刷, ファイル保存) to the
    // tool bar and the object menu. Print and save take their text from OutputText; the
    // three actions are enabled for an existing object without unsaved changes.
    void AddOutputMenu(const TOutputMenu &Menu = {});
    // Adds 生成(&W) (hint "テーブルデータを自動生成します。", image 103) to the tool bar before
    // Before and to the object menu; enabled for an existing object that is no TOAST table.
    void AddDataGenerateAction(QAction *Before);
    // The text 印刷 and ファイル保存 give: the CREATE text by default.
    virtual QStringList OutputText();
    // OutputText, or while the object is gone what the window holds (the source page's
    // text, or the CREATE text of the controls).
    QStringList ShownText();
    // The print dialog with one text titled schema.name, read by Lines when the pages are made.
    void PrintObjectText(const std::function<QStringList()> &Lines);
    // The save dialog proposing FileDir + "schema.name.sql"; the lines are written without a
    // byte-order mark, CR LF after each, in the file encoding, replacing the file only once
    // all is written. FileDir follows the chosen folder; a failure raises TkdFileError.
    void SaveObjectText(const QStringList &Lines);

    // ---- hooks -------------------------------------------------------------------------
    // Reads the existing object into the definition controls (skipped for a new object) and
    // snapshots every change-tracking control. A missing object: ObjectMissing().
    virtual void LoadDefinition() = 0;
    // The snapshots of the definition controls (after a load, also for a new object).
    virtual void SaveControls() = 0;
    // The editor's own checks that come before the name and schema checks, and those after
    // them (warning, focus, EAbort).
    virtual void ValidateBeforeNames() {}
    virtual void ValidateInput() {}
    // True when the compile drops and creates the object.
    virtual bool MustRecreate() const;
    virtual void GetSourceCreate(QStringList &Lines) = 0;
    // What the source page of an existing object shows after the CREATE text: statements
    // that the CREATE text cannot carry but a run of the page must keep (the comment of an
    // index or a trigger, which their DROP takes with it).
    virtual void GetSourcePageTrailer(QStringList &Lines) { Q_UNUSED(Lines); }
    virtual void GetSourceAlter(QStringList &Lines) = 0;
    virtual void GetSourceDrop(QStringList &Lines) = 0;
    // The DROP statement of Delete (one statement, no ";").
    virtual QString DropStatement(bool Cascade) const = 0;
    // The editor's own refusal of Delete, before the question (warning, EAbort).
    virtual void CheckDelete() {}
    // The table of an object that belongs to one (trigger, constraint), for its saved sources.
    virtual QString OwnerTableText() const { return QString(); }
    // The table that tells the object from others of its name (trigger, constraint, rule),
    // for finding its identity after a load.
    virtual QString IdentityTable() const { return OwnerTableText(); }
    // A re-creation of an existing object: the editor may turn the statement list (the DROP
    // and CREATE text or the source page's text) into its own list, ask its questions and
    // end with the silent abort. Returns true when the list must stop at its first error.
    virtual bool FinishRecreate(QStringList &Lines) { Q_UNUSED(Lines); return false; }
    // Inside the transaction that runs a re-creation of an existing object, once the followed
    // object is checked and before the first statement: the editor may lock its object and read
    // again what FinishRecreate wrote the list from (the questions and the preview may have
    // stood a long time). A text refuses: nothing runs, the transaction is rolled back, then
    // the text is shown as a warning. The editor may write the list again from what it read.
    virtual QString RecheckRecreate(QStringList &Lines) { Q_UNUSED(Lines); return QString(); }
    // Inside the transaction that runs a re-creation of an existing object, before anything in
    // it reads (the check of the followed object among it): the editor may take its object's
    // lock here. Under REPEATABLE READ and SERIALIZABLE the transaction's first read fixes what
    // all of it sees, so every read after a lock taken later still showed the object as it
    // stood before the sessions the lock waited for.
    virtual void LockForRecreate() {}
    // Statements that follow the creation of an existing object anew (from its source page,
    // or after it was gone) in the same run: what its CREATE text cannot carry (a sequence's
    // last value).
    virtual void GetSourceAfterCreate(QStringList &Lines) { Q_UNUSED(Lines); }
    // After a successful commit, before the reload (`Recreated`: the must-recreate test as
    // it was before the run, `WasNew`: the object was new).
    virtual void AfterCommit(bool Recreated, bool WasNew) { Q_UNUSED(Recreated); Q_UNUSED(WasNew); }
    // The object shown still stands, and what the catalog holds beside it (the digest of
    // TkdCatalogObject::Stamp) changed: an editor refreshes what it shows of other objects.
    virtual void FollowCatalog() {}
    // Puts the names of the object as the catalog holds them now (after a rename) into the
    // name panel and wherever the editor keeps the names it writes its statements with,
    // without marking the window modified. The base sets the schema and name boxes.
    virtual void ShowFollowedNames(const TkdCatalogObject &Now);
    // The statements of the source text checked by the running compile that create a routine
    // under an argument list no routine of the name has: sent with CREATE (CreateOnlyText).
    const QList<TSourceNameRef> &CreateOnly() const { return FCreateOnly; }
    // Their argument types as the server read them (type OIDs, as a routine's proargtypes).
    const QStringList &CreateOnlyArgTypes() const { return FCreateOnlyTypes; }
    // One statement of the source text as the compile sends it: a CREATE OR REPLACE of a new
    // signature (CreateOnly) written CREATE, so it replaces no routine made meanwhile.
    QString CreateOnlyText(const QString &Statement) const;
    // The object as the window knew it before the rename that ShowFollowedNames shows (its
    // names before); none outside such a call.
    const std::optional<TkdCatalogObject> &RenamedFrom() const { return FRenamedFrom; }
    // The columns of the object (a table) that its statements name, by number and loaded
    // name: each must still be that column when they run. Default: none.
    virtual QList<TkdFollowedColumn> FollowedColumns() const { return {}; }
    // Other objects the statements of the running command name (a part of the window's
    // object that the command drops; what a re-created object names; a role or schema they
    // grant on or to), each by its OID and names, a table with the columns the statements name;
    // checked also when the statements create the window's object. Default: none.
    virtual QList<TFollowedPart> FollowedParts() const { return {}; }
    // The objects the statements of a run in a transaction of its own (RunOnFollowed) make again
    // or alter, whose dependencies the gate compares, after the statements, with
    // DependenciesBefore (TkdObjectGate::Recreates): the window's object
    // under the names its statements give it, when its load read what it depended on. The table
    // editor's rebuild adds the views, routines and other tables' foreign keys it makes again.
    virtual QList<TkdCatalogObject> RecreatedObjects() const;
    // What those objects depended on as the window read them.
    virtual TkdDependencies DependenciesBefore() const;
    // True while the gate of a compile checks what its statements name (FollowedColumns,
    // FollowedParts); Recreating: of a compile that drops the existing object and creates it
    // again. Neither while a drop runs.
    bool Compiling() const { return FCompiling; }
    bool Recreating() const { return FRecreating; }
    // The OID of the object the last load read, when the editor knows it (a routine);
    // 0: the object is found by the names of its load.
    virtual quint32 LoadedOid() const { return 0; }
    // A name box (the schema box, the table box of a trigger, constraint or rule) shows a
    // name as the catalog holds it now, without marking the window modified. During a rename
    // (RenamedFrom) a box whose text is not the name it showed before (Was: the user typed
    // another) keeps the user's text; the window then says so (a line above the pages).
    void ShowFollowedText(TkdComboBox *Box, const QString &Was, const QString &Text);
    void ShowFollowedText(TkdStrEdit *Box, const QString &Was, const QString &Text);
    // The source page's text differs from the one the window last wrote into it (the user
    // typed there), where a compile sends it: the source page shown (the source editor: its
    // text, always).
    virtual bool SourceTyped() const;
    // Writes the source page's text anew under the names the window shows now (after a
    // rename, while the user has typed nothing there). The base: the source page's CREATE
    // text, when that page is shown.
    virtual void WriteSourceAnew();
    // The identity is read anew (a compile may have made another object of the same names)
    // and the object counts as there again. An editor with a compile of its own calls it
    // after that compile.
    void FollowAnew();
    // Adds what the caption says while the object is gone (for an editor whose ChangedIsNew
    // writes its caption itself).
    void AddGoneToCaption();
    // Runs statements that name the existing object the window follows (ALTER, COMMENT,
    // GRANT, DROP, a re-creation), inside a transaction of their own when Transaction (a
    // savepoint inside the user's open block; committed at the end, rolled back on an error,
    // which passes on). First, in the same transaction, the names the statements use must
    // still lead to that object (RequireFollowedObject); otherwise nothing runs. Then, through
    // the gate (core/kdobjectgate.h), again after each statement and at the end: a statement
    // that met another object (it waited for another session's rename) rolls the whole level
    // back, and a warning says what moved. A new object and one that is gone (which the
    // statements create) are not checked themselves; the other objects they name are.
    // Source: the text the statements come from (the source page's), when they do: the names
    // its statements give their object must lead to the followed object too (SourceObjectNames;
    // checked in the same transaction). Otherwise nothing runs, and a warning says which name
    // of the text leads where.
    // Named: other objects the statements name (the grantees of the privilege page), each by its
    // OID and the name the statements write; checked with the window's object, also when the
    // statements create it.
    void RunOnFollowed(bool Transaction, const std::function<void()> &Run, const QString *Source = nullptr,
                       const QList<TkdCatalogObject> &Named = {});
    // The object the window follows still stands under the names the window shows. When it
    // is gone (maybe with another object made under its names) or renamed, the window shows
    // so (the mark of an object that is gone; the new names), a warning says that nothing was
    // run, and the call ends with the silent abort.
    void RequireFollowedObject();
    // Editor-specific part of ChangedIsNew and of action enabling.
    virtual void ChangedIsNewEditor() {}
    virtual void UpdateEditorActions() {}
    // The page a window opens on (1 source, 3 references, 4 privileges, other: definition;
    // a new object: definition).
    virtual QWidget *OpeningPage(TOpenMode Mode, bool New);
    // Arguments of the privilege and reference frames.
    virtual void ShowGrant();
    virtual void ShowCross();

    // Shows "定義情報を読み込めませんでした。" in a shown window and ends with the silent abort.
    [[noreturn]] void ObjectMissing();
    // Warning with focus on the control, then the silent abort.
    [[noreturn]] void Refuse(const QString &Text, QWidget *Focus);
    // Refuses a name longer than the server keeps.
    void CheckNameLength(const QString &Text, QWidget *Focus);

private:
    void pagObjectChange(int Index);
    bool pagObjectChanging();
    void SetPage(QWidget *Page);
    void SaveSource(bool After);

    // The window's object is gone (ObjectGone) or back: the caption and the notice say so.
    void SetGone(bool Gone);
    // Reads the followed object's identity by the names of the load just made.
    void FindFollowed();
    // RequireFollowedObject's reading: the followed object (and its parts) given to Gate and
    // checked; empty when the names still lead to them, else the warning (the window then shows
    // what the catalog holds). Source: the text the statements come from, whose names are
    // checked too.
    QString FollowedObjectMoved(TkdObjectGate &Gate, const QString *Source = nullptr, const QList<TkdCatalogObject> &Named = {});
    // The window follows an existing object (its statements name it): not new, not gone, shown.
    bool FollowsObject() const;
    // The warning of the gate's finding (before or after statements); the window shows what
    // the catalog holds (the names of now, the mark of an object that is gone).
    QString FollowFinding(const TkdObjectGate &Gate);
    // The warning when a name that Text gives its object leads elsewhere than Now (the object
    // the window follows, as the catalog holds it in this transaction); empty when all lead to it.
    // A routine's argument list must be its own or one no routine of the name has (those
    // statements are kept in CreateOnly()); a role's text, every role name it held when the
    // window wrote it must lead to the same role.
    QString SourceNamesMoved(const QString &Text, const TkdCatalogObject &Now);
    QString SourceRolesMoved(const QString &Text);
    // The OIDs of the roles of those names (names compared byte for byte); a name of no role is
    // left out.
    QHash<QString, quint32> RoleOids(const QStringList &Names) const;
    // A routine's schema, name and signature (from its OID) as a warning shows it.
    QString RoutineShown(const TkdCatalogObject &Routine) const;
    // The window's object was renamed (by another session): its names follow, the source
    // page's text is written anew when the user typed nothing there, and what the user typed
    // (the text, a name) stays, which a line above the pages says.
    void FollowRename(const TkdCatalogObject &Was, const TkdCatalogObject &Now);
    // Whether a name box showing Shown keeps it over the rename being shown (it showed Was
    // before: the user typed Shown); notes that it did.
    bool KeepsTypedName(const QString &Shown, const QString &Was);
    // Fills the source page with the object's CREATE text (and the statements that follow it).
    void FillSourcePage();
    // The line above the pages after a rename that left typed text as it was; empty: hidden.
    void SetRenamedNotice(const QString &Text);

    TEditorPolicy FPolicy;
    // The existing object as the catalog holds it (its OID, and its names as the last load or
    // notice found them); none for a new object or before the first load.
    std::optional<TkdCatalogObject> FFollowed;
    bool FGone = false;
    // A catalog notice is being followed (nothing may ask or show a box meanwhile).
    bool FFollowing = false;
    QLabel *lblGone = nullptr;
    QLabel *lblRenamed = nullptr;
    // The source page's text as the window last wrote it.
    QString FSourceWritten;
    // The object before the rename ShowFollowedNames is showing.
    std::optional<TkdCatalogObject> FRenamedFrom;
    // The roles a role's source text named as the window wrote it, with their OIDs then.
    QHash<QString, quint32> FSourceRoles;
    // The statements of the checked source text that create a routine of a new signature.
    QList<TSourceNameRef> FCreateOnly;
    QStringList FCreateOnlyTypes;
    // A name box kept the user's text over a rename.
    bool FKeptNames = false;
    // What the object of the last load depended on (ReadDependencies).
    TkdDependencies FDependsOn;
    // A compile runs (Compiling); one that re-creates the existing object (Recreating).
    bool FCompiling = false;
    bool FRecreating = false;
    QList<QPointer<QAction>> FExistingOnly;
    int FPage = 0;
    bool FLoading = false;
};

// Shows an editor built for the editor table: the first load on the page of Mode, then the
// main window's child list, the task button, the caption and the actions. A window whose
// first load fails is deleted and the error passes on.
QWidget *ShowEditorWindow(TObjectEditor *Editor, TOpenMode Mode, bool New);

// Open functions of the editor table for an editor class T. The duplicate check by caption
// among the windows of the same connection window raises the open window and gives nullptr;
// otherwise MakeWindow builds the window (the shorter forms: T(owner, args, smShow)) and
// ShowEditorWindow shows it. The caption comes from the policy (schema and name, and the table
// for kinds whose identity holds one) unless given.
template <class T, class Make>
QWidget *OpenEditorWindow(TkdConnForm *Owner, const TObjectArgs &Args, const QString &Caption, Make &&MakeWindow)
{
    TkdMainForm *host = TkdMainForm::Instance();
    if (!Args.ObjectName.isEmpty() && host && host->FindWindow(&T::staticMetaObject, Caption, true, Owner))
        return nullptr;
    T *w = MakeWindow();
    return ShowEditorWindow(w, Args.OpenMode, Args.ObjectName.isEmpty());
}

template <class T>
QWidget *OpenEditorWindow(TkdConnForm *Owner, const TObjectArgs &Args, const QString &Caption)
{
    return OpenEditorWindow<T>(Owner, Args, Caption, [&] { return new T(Owner, Args, smShow); });
}

template <class T>
QWidget *OpenEditorWindow(TkdConnForm *Owner, const TObjectArgs &Args, const TEditorPolicy &Policy)
{
    return OpenEditorWindow<T>(
        Owner, Args, TObjectEditor::CaptionFor(Owner, Policy, Args.Schema, Args.ObjectName, Args.TableName));
}

// The open function of the editor table for an editor class T whose window is
// T(owner, args, smShow) under the policy PolicyOf() (the duplicate check by that policy's
// caption). Editors that read something before their window exists keep an open function
// of their own.
template <class T, const TEditorPolicy &(*PolicyOf)()>
QWidget *OpenEditor(TkdConnForm *Owner, const TObjectArgs &Args)
{
    return OpenEditorWindow<T>(Owner, Args, PolicyOf());
}

// One kind of object editor as the editor table registers it: the codes it serves, how its
// window opens and how its objects are scripted. A new editor is its policy record, its
// pages, its SQL and one such row in editors/editor_table.cpp.
struct TEditorKind {
    QList<int> Codes;
    TOpenProc Open;
    TScriptProc Script;
    // The script is followed by the statements its CREATE text lacks (owner, comments,
    // settings made by ALTER), read from the catalog by ObjectTrailerLines.
    bool Trailer = true;
};
