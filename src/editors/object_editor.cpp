#include "editors/object_editor.h"
#include "platform/file_write.h"
#include "platform/file_error.h"

#include "browser/fddlexec.h"
#include "browser/fddlpreview.h"
#include "browser/fobject.h"
#include "controls/fprint.h"
#include "controls/kdmemo.h"
#include "controls/kdstdctl.h"
#include "controls/tool_window.h"
#include "core/kddialogsupport.h"
#include "core/kdopeners.h"
#include "core/kdreg.h"
#include "core/kdsub_catalog.h"
#include "core/kdsub_object.h"
#include "core/kdsub_sql.h"
#include "core/kdsub_text.h"
#include "core/deparse_path.h"
#include "core/kdobjectgate.h"
#include "core/kdrolelist.h"
#include "core/kdwindowplace.h"
#include "editors/catalog_lookup.h"
#include "editors/source_names.h"
#include "frames/cross_frame.h"
#include "frames/grant_frame.h"
#include "platform/db/dbconnection.h"
#include "platform/db/dbquery.h"
#include "platform/db/dbsqllex.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenu>
#include <QScopedValueRollback>
#include <QSet>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The real dialogs: preview, run log and its wait.
class TDialogRunner : public TDDLRunner
{
public:
    bool Preview(QStringList &Lines, const QString &Schema, const QString &Name) override
    {
        return TfrmDDLPreview::ShowWindow(Lines, Schema, Name);
    }
    void Run(TkdConnForm *Owner, const QStringList &Lines) override { TfrmDDLExec::ShowWindow(Owner, Lines); }
    void RunStopping(TkdConnForm *Owner, const QStringList &Lines) override
    {
        TfrmDDLExec::ShowWindowStopping(Owner, Lines);
    }
    void Wait() override { TfrmDDLExec::WaitProc(); }
};

TDDLRunner *&InstalledRunner()
{
    static TDDLRunner *runner = nullptr;
    return runner;
}

const char *const kDefaultTablespaceSql =
    "SELECT T.spcname FROM pg_database D LEFT JOIN pg_tablespace T ON D.dattablespace = T.oid "
    "WHERE D.datname = current_database()";

QString GuiKey(const QString &key)
{
    return QString::fromUtf16(kMainKey) + QStringLiteral("\\GUI\\") + key;
}

// What an editor says while its object no longer exists: after its caption, and above its pages.
QString GoneCaption()
{
    return QStringLiteral(" （オブジェクトは存在しません）");
}

// Role, user and group: the kinds whose source text names roles.
bool IsRoleCode(int Code)
{
    return Code == 2 || Code == 3 || Code == 68;
}

QString GoneNotice()
{
    return QStringLiteral("このオブジェクトはデータベースに存在しません。入力した内容はそのまま残っています。"
                          "作成(C) で新しいオブジェクトとして作成できます。");
}

} // namespace

TDDLRunner &DDLRunner()
{
    static TDialogRunner dialogs;
    return InstalledRunner() ? *InstalledRunner() : dialogs;
}

TDDLRunner *SetDDLRunner(TDDLRunner *Runner)
{
    TDDLRunner *previous = InstalledRunner();
    InstalledRunner() = Runner;
    return previous;
}

QWidget *ShowEditorWindow(TObjectEditor *Editor, TOpenMode Mode, bool New)
{
    try {
        Editor->OpenOn(Mode, New);
    } catch (...) {
        delete Editor;
        throw;
    }
    if (TkdMainForm *host = TkdMainForm::Instance())
        host->AddChildWindow(Editor);
    Editor->CreateTaskButton();
    Editor->ChangedIsNew();
    Editor->UpdateActions();
    return Editor;
}

// ---------------------------------------------------------------------------------------------

TObjectEditor::TObjectEditor(TkdConnForm *Owner, const TEditorPolicy &Policy, TSourceMode Mode)
    : TkdForm(Owner ? Owner->Widget() : nullptr), FPolicy(Policy)
{
    SourceMode = Mode;
    setAttribute(Qt::WA_DeleteOnClose);
    SetObjType(Policy.ObjType);
    setWindowTitle(Policy.Kind + QStringLiteral(" - 新規"));

    actCompile = new QAction(QStringLiteral("作成(&C)"), this);
    actCompile->setObjectName(QStringLiteral("actCompile"));
    actCompile->setToolTip(QStringLiteral("現在の設定値を元にオブジェクトを作成・修正します。"));
    actCompile->setStatusTip(actCompile->toolTip());
    actRefresh = new QAction(QStringLiteral("戻す(&R)"), this);
    actRefresh->setObjectName(QStringLiteral("actRefresh"));
    actRefresh->setToolTip(QStringLiteral("表示中の情報を変更前の状態に戻します。"));
    actRefresh->setStatusTip(actRefresh->toolTip());
    actDelete = new QAction(QStringLiteral("削除(&D)"), this);
    actDelete->setObjectName(QStringLiteral("actDelete"));
    actDelete->setToolTip(QStringLiteral("オブジェクトを削除します。"));
    actDelete->setStatusTip(actDelete->toolTip());
    actExit = new QAction(QStringLiteral("終了(&X)"), this);
    actExit->setObjectName(QStringLiteral("actExit"));
    actExit->setToolTip(QStringLiteral("画面を閉じます。"));
    actExit->setStatusTip(actExit->toolTip());
    if (TkdMainForm *host = TkdMainForm::Instance()) {
        actCompile->setIcon(host->Image(15));
        actRefresh->setIcon(host->Image(16));
        actDelete->setIcon(host->Image(41));
        actExit->setIcon(host->Image(42));
    }
    connect(actCompile, &QAction::triggered, this, [this] { GuardedCall([this] { Compile(); }); });
    connect(actRefresh, &QAction::triggered, this, [this] { GuardedCall([this] { Reload(); }); });
    connect(actDelete, &QAction::triggered, this, [this] { GuardedCall([this] { actDeleteExecute(); }); });
    connect(actExit, &QAction::triggered, this, [this] { actExitExecute(); });

    mnuObject = new QMenu(Policy.Kind + QStringLiteral("(&O)"), this);
    mnuObject->setObjectName(QStringLiteral("mnuObject"));
    mnuObject->addAction(actCompile);
    mnuObject->addAction(actDelete);
    // The main window's menu bar shows the object menu while the editor is active; its
    // entries are the tool bar's actions, enabled afresh as it opens.
    connect(mnuObject, &QMenu::aboutToShow, this, [this] { UpdateActions(); });
    SetMergedMenu(mnuObject);

    const TTopRow top = BuildTopRow(this);
    QVBoxLayout *layout = top.Root;
    tolCmd = top.Bar;
    tolCmd->addAction(actCompile);
    tolCmd->addAction(actDelete);
    tolCmd->addAction(actRefresh);
    tolCmd->addAction(actExit);
    tolCmd->addSeparator();
    pnlName = top.Panel;
    QHBoxLayout *nameRow = top.PanelRow;
    if (Policy.HasSchema) {
        nameRow->addWidget(new QLabel(QStringLiteral("スキーマ"), pnlName));
        cmbSchema = new TDropDownComboBox(pnlName);
        cmbSchema->setObjectName(QStringLiteral("cmbSchema"));
        cmbSchema->setEditable(true);
        cmbSchema->setMinimumWidth(110);
        KeepWidthOffItems(cmbSchema);
        nameRow->addWidget(cmbSchema);
        nameRow->addWidget(new QLabel(QStringLiteral("名前"), pnlName));
    } else {
        nameRow->addWidget(new QLabel(QStringLiteral("　名前"), pnlName));
    }
    txtName = new TkdStrEdit(pnlName);
    txtName->setObjectName(QStringLiteral("txtName"));
    txtName->setMinimumWidth(140);
    nameRow->addWidget(txtName);
    // Shown while the window's object no longer exists (ObjectGone).
    lblGone = new QLabel(GoneNotice(), this);
    lblGone->setObjectName(QStringLiteral("lblGone"));
    lblGone->setWordWrap(true);
    lblGone->setStyleSheet(QStringLiteral("QLabel { color: #b00000; padding: 2px 4px; }"));
    lblGone->hide();
    layout->addWidget(lblGone);
    // Shown after another session renamed the object while the window held typed text.
    lblRenamed = new QLabel(this);
    lblRenamed->setObjectName(QStringLiteral("lblRenamed"));
    lblRenamed->setWordWrap(true);
    lblRenamed->setStyleSheet(QStringLiteral("QLabel { color: #b00000; padding: 2px 4px; }"));
    lblRenamed->hide();
    layout->addWidget(lblRenamed);

    pagObject = new QTabWidget(this);
    pagObject->setObjectName(QStringLiteral("pagObject"));
    tabDefine = new QWidget;
    tabDefine->setObjectName(QStringLiteral("tabDefine"));
    pagObject->addTab(tabDefine, QStringLiteral("定義情報"));
    tabSource = new QWidget;
    tabSource->setObjectName(QStringLiteral("tabSource"));
    auto *sourceLayout = new QVBoxLayout(tabSource);
    sourceLayout->setContentsMargins(0, 0, 0, 0);
    txtSource = new TkdMemo(tabSource);
    txtSource->setObjectName(QStringLiteral("txtSource"));
    sourceLayout->addWidget(txtSource);
    pagObject->addTab(tabSource, QStringLiteral("ソース"));
    if (Policy.HasGrant) {
        tabGrant = new QWidget;
        tabGrant->setObjectName(QStringLiteral("tabGrant"));
        auto *l = new QVBoxLayout(tabGrant);
        l->setContentsMargins(0, 0, 0, 0);
        fraGrant = new TfraGrant(tabGrant);
        fraGrant->setObjectName(QStringLiteral("fraGrant"));
        l->addWidget(fraGrant);
        pagObject->addTab(tabGrant, QStringLiteral("権限"));
    }
    if (Policy.HasCross) {
        tabCross = new QWidget;
        tabCross->setObjectName(QStringLiteral("tabCross"));
        auto *l = new QVBoxLayout(tabCross);
        l->setContentsMargins(0, 0, 0, 0);
        fraCross = new TfraCross(tabCross);
        fraCross->setObjectName(QStringLiteral("fraCross"));
        l->addWidget(fraCross);
        pagObject->addTab(tabCross, QStringLiteral("相関"));
    }
    layout->addWidget(pagObject, 1);
}

TObjectEditor::~TObjectEditor()
{
    // The pages' controls go after this part of the window: a flag they might still change
    // while they are deleted must not reach the actions, which may be gone by then.
    disconnect(this, &TkdForm::ModifiedChanged, this, nullptr);
}

void TObjectEditor::FinishSetup()
{
    InitForm();
    if (cmbSchema && FPolicy.SchemaMarksModified)
        connect(cmbSchema, &QComboBox::editTextChanged, this, [this] { OnChange(); });
    connect(txtName, &QLineEdit::textChanged, this, [this] { OnChange(); });
    connect(txtSource, &QsciScintilla::textChanged, this, [this] { OnChange(); });
    connect(pagObject, &QTabWidget::currentChanged, this, [this](int i) { pagObjectChange(i); });
    // The frames on the pages (storage, privileges) mark the window modified themselves: 作成
    // follows whoever changed the flag.
    connect(this, &TkdForm::ModifiedChanged, this, [this] { UpdateActions(); });
}

QString TObjectEditor::CaptionFor(TkdConnForm *Owner, const TEditorPolicy &Policy, const QString &Schema,
                                  const QString &Name, const QString &Table)
{
    if (Name.isEmpty() || !Owner)
        return Policy.Kind + QStringLiteral(" - 新規");
    const TRecParam rec = MakeRecParam(
        Owner->ConnectionParam(QStringLiteral("Server")), Owner->ConnectionParam(QStringLiteral("Database")),
        Policy.HasSchema ? Schema : Owner->CurrentSchema(), Owner->ConnectionParam(QStringLiteral("Port")),
        Owner->ConnectionParam(QStringLiteral("User_Name")), Owner->ConnectionParam(QStringLiteral("Password")),
        Name, QString(), Table);
    return Policy.Kind + QStringLiteral(" - ") + FormatRecParam(rec, Policy.CaptionMode);
}

QString TObjectEditor::SchemaText() const
{
    return cmbSchema ? cmbSchema->Text() : QString();
}

QString TObjectEditor::NameText() const
{
    return txtName->text();
}

bool TObjectEditor::SourcePageShown() const { return pagObject->currentWidget() == tabSource; }
bool TObjectEditor::DefinePageShown() const { return pagObject->currentWidget() == tabDefine; }
bool TObjectEditor::GrantPageShown() const { return tabGrant && pagObject->currentWidget() == tabGrant; }
bool TObjectEditor::CrossPageShown() const { return tabCross && pagObject->currentWidget() == tabCross; }

void TObjectEditor::ChangedIsNew()
{
    if (!pagObject)
        return; // during construction of the base
    if (IsNew()) {
        setWindowTitle(FPolicy.Kind + QStringLiteral(" - 新規"));
        SetTaskCaption(QStringLiteral("新規"));
    } else if (FKeptNames && FFollowed) {
        // The name boxes keep what the user typed: the caption names the object as it is now.
        setWindowTitle(CaptionFor(OwnerForm(), FPolicy, FFollowed->Schema, FFollowed->Name));
        SetTaskCaption(FFollowed->Name);
    } else {
        setWindowTitle(CaptionFor(OwnerForm(), FPolicy, SchemaText(), NameText()));
        SetTaskCaption(NameText());
    }
    pnlName->setEnabled(IsNew());
    // Typed names of a new object fold to lower case (unless UseLowerName); the names of an
    // existing object are shown exactly as the catalog holds them.
    const TEditCharCase nameCase = IsNew() && !UseLowerName() ? ecLowerCase : ecNormal;
    txtName->SetCharCase(nameCase);
    if (cmbSchema)
        cmbSchema->SetCharCase(nameCase);
    for (QWidget *page : {tabSource, tabGrant, tabCross})
        if (page)
            pagObject->setTabVisible(pagObject->indexOf(page), !IsNew());
    ChangedIsNewEditor();
    AddGoneToCaption();
    if (IsNew() && SourceMode == smShow)
        txtName->setFocus();
    else if (isVisible())
        // After 作成 the name boxes are disabled (and a page may have been rebuilt): the
        // focus goes to a control of the window again, so that its keys keep working.
        KdFocusIntoWindow(this);
    UpdateActions();
}

void TObjectEditor::OnChange()
{
    if (FLoading)
        return;
    SetModified(true);
    UpdateActions();
}

void TObjectEditor::UpdateActions()
{
    if (!actCompile)
        return;
    actCompile->setEnabled(Modified() || SourcePageShown());
    actRefresh->setEnabled(true);
    actDelete->setEnabled(!IsNew());
    actExit->setEnabled(true);
    if (actOutput) {
        // Output shows the object as it stands on the server; an object that is gone, what
        // the window holds of it (so that nothing typed is lost).
        const bool ready = (!IsNew() && !Modified()) || FGone;
        for (QAction *a : {actOutput, actPrint, actSave})
            a->setEnabled(ready);
        // The object menu's 出力 submenu follows the tool bar's 出力.
        if (mnuOutput)
            mnuOutput->menuAction()->setEnabled(ready);
    }
    if (actDataGenerate)
        actDataGenerate->setEnabled(!IsNew() && !IsToastObject() && !FGone);
    for (QAction *a : FExistingOnly)
        if (a)
            a->setEnabled(!IsNew() && !FGone);
    UpdateEditorActions();
    // Nothing to drop while the object is gone.
    if (FGone)
        actDelete->setEnabled(false);
}

void TObjectEditor::AddExistingOnlyAction(QAction *Action)
{
    FExistingOnly << Action;
    Action->setEnabled(!IsNew());
}

void TObjectEditor::AddDataGenerateAction(QAction *Before)
{
    TkdMainForm *host = TkdMainForm::Instance();
    actDataGenerate = new QAction(QStringLiteral("生成(&W)"), this);
    actDataGenerate->setObjectName(QStringLiteral("actDataGenerate"));
    actDataGenerate->setToolTip(QStringLiteral("テーブルデータを自動生成します。"));
    actDataGenerate->setStatusTip(actDataGenerate->toolTip());
    if (host)
        actDataGenerate->setIcon(host->Image(103));
    connect(actDataGenerate, &QAction::triggered, this, [this] { GuardedCall([this] { actDataGenerateExecute(); }); });
    tolCmd->insertAction(Before, actDataGenerate);
    mnuObject->addAction(actDataGenerate);
}

void TObjectEditor::actDataGenerateExecute()
{
    if (IsNew() || IsToastObject())
        return;
    TOpenerArgs a;
    a.Owner = OwnerForm();
    a.Parent = this;
    a.Values.insert(QStringLiteral("Schema"), SchemaText());
    a.Values.insert(QStringLiteral("ObjectName"), NameText());
    kdopeners::Open(QStringLiteral("TfrmDataGenerate"), a);
}

void TObjectEditor::SetPage(QWidget *Page)
{
    if (!Page || pagObject->indexOf(Page) < 0)
        Page = tabDefine;
    QSignalBlocker block(pagObject);
    pagObject->setCurrentWidget(Page);
    FPage = pagObject->currentIndex();
}

QWidget *TObjectEditor::OpeningPage(TOpenMode Mode, bool New)
{
    if (New)
        return tabDefine;
    switch (Mode) {
    case omSource: return tabSource;
    case omCross: return tabCross;
    case omGrant: return tabGrant;
    default: return tabDefine;
    }
}

void TObjectEditor::OpenOn(TOpenMode Mode, bool New)
{
    SetIsNew(New);
    SetPage(OpeningPage(Mode, New));
    ShowDefine();
}

QStringList TObjectEditor::ScriptLines()
{
    SourceMode = smText;
    SetPage(tabDefine);
    ShowDefine();
    // Lines cut between tokens: line breaks inside literals, quoted names and bodies keep
    // their bytes in a script file written with CR LF.
    QStringList lines = SqlTextLines(txtSource->text());
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

bool TObjectEditor::MustRecreate() const
{
    return IsNew() || FGone || SourceMode == smText || SourcePageShown();
}

void TObjectEditor::ShowGrant()
{
    fraGrant->ShowData(SchemaText(), NameText(), -1);
}

void TObjectEditor::ShowCross()
{
    fraCross->ShowData(SchemaText(), NameText());
}

void TObjectEditor::ShowDefine()
{
    if (!IsNew())
        RequireOwnerForm();
    TkdWaitCursor wait;
    FLoading = true;
    struct TEnd {
        TObjectEditor *e;
        ~TEnd()
        {
            e->FLoading = false;
            e->SetModified(false);
            e->UpdateActions();
        }
    } end{this};
    // An object read before is read again by its identity: under the names the catalog holds
    // now (renamed meanwhile, maybe by another session), never another object that took its
    // old name. Only when it is gone is an object made anew under the same names (another
    // session's DROP and CREATE, a view redefined) read in its place.
    const bool follow = !IsNew() && SourceMode == smShow;
    // A load shows the object as it stands: what a rename left typed is gone with the rest.
    SetRenamedNotice(QString());
    FKeptNames = false;
    if (follow && FFollowed) {
        std::optional<TkdCatalogObject> now =
            ReadFollowedObjects(OwnerForm(), {*FFollowed}).Find(FFollowed->Code, FFollowed->Oid);
        if (!now)
            now = FindFollowedObject(OwnerForm(), FFollowed->Code, FFollowed->Schema, FFollowed->Name, FFollowed->Table);
        if (!now) {
            SetGone(true);
            ObjectMissing();
        }
        SetGone(false);
        if (!now->SameNames(*FFollowed)) {
            ShowFollowedNames(*now);
            ChangedIsNew();
        }
        FFollowed = now;
    }
    if (!IsNew()) {
        // A definition the window writes again (a rule's actions, an index's or a check's
        // expression, a trigger's condition, a view's query, a routine's or a type's types) is
        // read with every other object's name schema-qualified, whatever the session's search
        // path (core/deparse_path.h): sent again, each name leads to the object it named.
        const TDeparseRegion region(OwnerForm()->dbsMain());
        if (SourceMode == smShow && NamesOtherObjects(ObjType()))
            TDeparseRegion::Use(OwnerForm()->dbsMain(), QString::fromLatin1(kCatalogOnlyPath));
        LoadDefinition();
    }
    SaveControls();
    if (follow && !FFollowed)
        FindFollowed();
    // What the object just read depends on (a rule's tables, an index's or a check's functions,
    // a column's type), by OID, and what else bore those names: the compile compares what the
    // server records for the object it makes again with it (RunOnFollowed).
    FDependsOn = follow && FFollowed ? ReadDependencies(OwnerForm(), {*FFollowed}) : TkdDependencies();
    if (SourcePageShown() || SourceMode == smText)
        FillSourcePage();
    if (SourceMode == smShow && !IsNew()) {
        if (GrantPageShown())
            ShowGrant();
        if (CrossPageShown())
            ShowCross();
    }
}

void TObjectEditor::FillSourcePage()
{
    QStringList lines;
    GetSourceCreate(lines);
    // Scripts get the same statements from the editor table's trailer.
    if (SourceMode == smShow && !IsNew())
        GetSourcePageTrailer(lines);
    const QScopedValueRollback loading(FLoading, true);
    txtSource->setText(lines.join(QLatin1Char('\n')));
    txtSource->SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
    txtSource->setCursorPosition(0, 0);
    // The text shows from its first line: filled before the window has its size (a window
    // opened on its source page), the caret's scroll left the first line above the view.
    txtSource->setFirstVisibleLine(0);
    FSourceWritten = txtSource->text();
    // The roles a role's text names, as they are now: a compile of the text checks that each
    // name still leads to the same role.
    FSourceRoles.clear();
    if (IsRoleCode(ObjType()) && SourceMode == smShow && !IsNew())
        FSourceRoles = RoleOids(SourceRoleNames(FSourceWritten));
}

bool TObjectEditor::SourceTyped() const
{
    return SourcePageShown() && txtSource->text() != FSourceWritten;
}

void TObjectEditor::WriteSourceAnew()
{
    if (SourcePageShown())
        FillSourcePage();
}

std::optional<TkdCatalogObject> TObjectEditor::FollowedObject() const
{
    if (SourceMode != smShow || IsNew())
        return std::nullopt;
    return FFollowed;
}

void TObjectEditor::FindFollowed()
{
    const quint32 oid = LoadedOid();
    if (oid != 0) {
        TkdCatalogObject known;
        known.Code = ObjType();
        known.Oid = oid;
        FFollowed = ReadFollowedObjects(OwnerForm(), {known}).Find(known.Code, oid);
    } else {
        FFollowed = FindFollowedObject(OwnerForm(), ObjType(), SchemaText(), NameText(), IdentityTable());
    }
}

void TObjectEditor::FollowAnew()
{
    // The compile that calls this has sent what was typed.
    SetRenamedNotice(QString());
    FKeptNames = false;
    if (IsNew() || SourceMode != smShow) {
        FFollowed.reset();
        return;
    }
    // A routine kept by CREATE OR REPLACE is the same object: nothing to read.
    if (FFollowed && !FGone && LoadedOid() != 0 && LoadedOid() == FFollowed->Oid)
        return;
    FFollowed.reset();
    FindFollowed();
    if (FFollowed)
        SetGone(false);
}

QList<TkdCatalogObject> TObjectEditor::RecreatedObjects() const
{
    if (FDependsOn.IsEmpty())
        return {};
    // The object under the names its statements give it: those the window follows it by, and
    // the name boxes' when the statements rename it.
    TkdCatalogObject made;
    made.Code = ObjType();
    made.Schema = SchemaText();
    made.Name = NameText();
    made.Table = IdentityTable();
    QList<TkdCatalogObject> objects{made};
    if (FFollowed && (FFollowed->Schema != made.Schema || FFollowed->Name != made.Name || FFollowed->Table != made.Table))
        objects << *FFollowed;
    return objects;
}

TkdDependencies TObjectEditor::DependenciesBefore() const
{
    return FDependsOn;
}

bool TObjectEditor::FollowsObject() const
{
    return !IsNew() && !FGone && SourceMode == smShow && FFollowed;
}

QString TObjectEditor::FollowedObjectMoved(TkdObjectGate &Gate, const QString *Source, const QList<TkdCatalogObject> &Named)
{
    FCreateOnly.clear();
    FCreateOnlyTypes.clear();
    if (!OwnerForm())
        return QString();
    // The other objects the statements name are checked also when they create the window's own.
    const bool followed = FollowsObject();
    if (followed)
        Gate.Add(*FFollowed, FollowedColumns());
    // Each other object once (a part an editor reports may be one its definition named too).
    QSet<QPair<int, quint32>> added;
    auto key = [](const TkdCatalogObject &o) {
        // The relations' codes share one catalog, the routines' another.
        const int code = o.Code == 46 || o.Code == 47 || o.Code == 58 ? 45 : o.Code == 52 ? 51 : o.Code;
        return qMakePair(code, o.Oid);
    };
    if (followed)
        added.insert(key(*FFollowed));
    for (const TFollowedPart &part : FollowedParts()) {
        Gate.Add(part.Object, part.Columns);
        added.insert(key(part.Object));
    }
    for (const TkdCatalogObject &other : Named)
        Gate.Add(other);
    if (!Gate.CheckBefore())
        return FollowFinding(Gate);
    if (!followed)
        return QString();
    const TkdCatalogObject was = *FFollowed;
    // The names the statements use: the name boxes (unless a rename left typed names in them),
    // and the source text's when the statements come from it.
    if (FKeptNames && ((cmbSchema && SchemaText() != was.Schema) || NameText() != was.Name))
        return QStringLiteral("このオブジェクトの現在の名前は「%1」です。名前欄の「%2」はこのオブジェクトの名前ではありません。")
                   .arg(FollowedNamesText(was), cmbSchema ? SchemaText() + QLatin1Char('.') + NameText() : NameText())
               + QStringLiteral("何も実行しませんでした。\r\n入力した名前はそのまま残っています。");
    if (!Source)
        return QString();
    const QString moved = SourceNamesMoved(*Source, was);
    // The other roles a role's text named when the window wrote it lead to the roles they led
    // to then (checked just above): the gate follows them by OID after each statement as well.
    if (moved.isEmpty() && IsRoleCode(was.Code))
        for (const QString &name : SourceRoleNames(*Source))
            if (name != was.Name && FSourceRoles.contains(name)) {
                TkdCatalogObject role;
                role.Code = 68;
                role.Oid = FSourceRoles.value(name);
                role.Name = name;
                Gate.Add(role);
            }
    return moved;
}

QString TObjectEditor::FollowFinding(const TkdObjectGate &Gate)
{
    const TFollowedCheck &check = Gate.Finding();
    const TkdCatalogObject was = Gate.FindingWas();
    // What moved and what became of the statements (undone with the transaction after them).
    const QString found = Gate.FindingText(false);
    // Another object the statements named (a part of the window's object, a table whose
    // columns they name, a routine they call, a role or schema they grant on or to): said with
    // its names, nothing more.
    if (Gate.FindingIndex() != 0 || !FollowsObject())
        return Gate.FindingText(true) + QStringLiteral("\r\n入力した内容はそのまま残っています。");
    switch (check.Fate) {
    case TFollowedFate::Stands:
        return QString();
    case TFollowedFate::Renamed: {
        // Renamed meanwhile: the statements, written with the old names, would reach whatever
        // bears them now. The window shows the names of now (the digest stays as it was, for
        // the next notice to compare).
        TkdCatalogObject renamed = check.Now;
        renamed.Stamp = was.Stamp;
        FFollowed = renamed;
        FollowRename(was, renamed);
        return found + QStringLiteral("\r\n画面は現在の名前を表示しています。もう一度操作して下さい。");
    }
    case TFollowedFate::Replaced:
        // Gone, with another object made under its names, which the statements would alter.
        SetGone(true);
        return found + QStringLiteral("\r\n入力した内容はそのまま残っています。");
    case TFollowedFate::Gone:
        SetGone(true);
        return found
               + QStringLiteral("\r\n入力した内容はそのまま残っています。作成(C) で新しいオブジェクトとして作成できます。");
    case TFollowedFate::Unnamable:
    case TFollowedFate::Hidden:
        return found + QStringLiteral("\r\n入力した内容はそのまま残っています。");
    case TFollowedFate::ColumnMoved:
        return found
               + QStringLiteral("\r\n入力した内容はそのまま残っています。戻す(R) で現在の列を読み込めます。");
    }
    return QString();
}

void TObjectEditor::RequireFollowedObject()
{
    TkdObjectGate gate(OwnerForm());
    QString moved;
    gate.Run(
        false,
        [&] {
            moved = FollowedObjectMoved(gate);
            return moved.isEmpty();
        },
        {});
    if (moved.isEmpty())
        return;
    ShowMessageBox(moved, MB_ICONWARNING | MB_OK);
    throw EAbort();
}

QString TObjectEditor::SourceNamesMoved(const QString &Text, const TkdCatalogObject &Now)
{
    const int code = Now.Code;
    const bool routine = code == 51 || code == 52;
    const bool ownedByTable = code == 57 || code == 127;
    for (TSourceNameRef r : SourceObjectNames(code, Text)) {
        // The names as the server takes them where the text writes no schema.
        if (!r.Table.isEmpty() && r.TableSchema.isEmpty())
            r.TableSchema = SchemaOfUnqualifiedName(OwnerForm(), 45, r.Table, false);
        if (ownedByTable || (code == 46 && r.Creates && r.Schema.isEmpty()))
            r.Schema = r.TableSchema;
        else if (SourceKindInSchema(code) && r.Schema.isEmpty())
            r.Schema = SchemaOfUnqualifiedName(OwnerForm(), code, r.Name, r.Creates);
        const bool tableMatters = !routine && !r.Table.isEmpty() && code != 45;
        const bool same = r.Name == Now.Name && ((!SourceKindInSchema(code) && !ownedByTable) || r.Schema == Now.Schema)
                          && (!tableMatters || (r.Table == Now.Table && r.TableSchema == Now.Schema));
        if (same && routine && r.HasArgs) {
            // A routine is its argument types: the list the text writes must be the routine's,
            // or one that no routine of the name has (a new signature, made with CREATE, which
            // the server refuses should one stand by the time it runs).
            const std::optional<QString> types = ArgTypesAsServerReads(OwnerForm(), r.ArgTypes);
            if (!types || *types == Now.Table)
                continue;
            const std::optional<TkdCatalogObject> other =
                types->contains(QLatin1Char('?')) ? std::nullopt : FindFollowedObject(OwnerForm(), code, r.Schema, r.Name, *types);
            if (!other) {
                if (r.Creates) {
                    FCreateOnly << r;
                    FCreateOnlyTypes << *types;
                }
                continue;
            }
            return QStringLiteral("ソースの「%1」はこのオブジェクトではありません。このオブジェクトは「%2」で、"
                                  "「%1」は別のオブジェクトです。何も実行しませんでした。\r\n"
                                  "入力したソースはそのまま残っています。引数を直して、もう一度操作して下さい。")
                .arg(RoutineShown(*other), RoutineShown(Now));
        }
        if (same)
            continue;
        TkdCatalogObject named;
        named.Code = code;
        named.Schema = r.Schema;
        named.Name = r.Name;
        named.Table = routine ? Now.Table : r.Table;
        // Where the name leads now: another object, or nothing.
        const std::optional<TkdCatalogObject> there =
            r.Name.isEmpty() ? std::nullopt : FindFollowedObject(OwnerForm(), code, r.Schema, r.Name, named.Table);
        const QString shown = r.Name.isEmpty() ? QStringLiteral("（名前のない%1）").arg(FPolicy.Kind) : FollowedNamesText(named);
        QString leads = there && there->Oid != Now.Oid
                            ? QStringLiteral("「%1」は別のオブジェクトの名前です。").arg(shown)
                            : QStringLiteral("「%1」という名前のオブジェクトは現在ありません。").arg(shown);
        // The table the text puts it on, when that is another table than the object's.
        if (tableMatters && (r.Table != Now.Table || r.TableSchema != Now.Schema)
            && FindFollowedObject(OwnerForm(), 45, r.TableSchema, r.Table, QString()))
            leads += QStringLiteral("テーブル「%1.%2」は別のテーブルです。").arg(r.TableSchema, r.Table);
        return QStringLiteral("ソースの「%1」はこのオブジェクトではありません。このオブジェクトの現在の名前は「%2」で、")
                   .arg(shown, FollowedNamesText(Now))
               + leads + QStringLiteral("何も実行しませんでした。\r\n"
                                        "入力したソースはそのまま残っています。ソースの名前を直して、もう一度操作して下さい。");
    }
    return IsRoleCode(code) ? SourceRolesMoved(Text) : QString();
}

QString TObjectEditor::CreateOnlyText(const QString &Statement) const
{
    for (const TSourceNameRef &r : SourceObjectNames(ObjType(), Statement))
        for (const TSourceNameRef &c : FCreateOnly)
            if (r.Creates && r.HasArgs && r.Name == c.Name && r.ArgTypes == c.ArgTypes)
                return WithoutOrReplace(Statement.split(QLatin1Char('\n'))).join(QLatin1Char('\n'));
    return Statement;
}

QString TObjectEditor::RoutineShown(const TkdCatalogObject &Routine) const
{
    db::Query q(OwnerForm()->dbsMain());
    return FollowedNamesText(Routine) + QLatin1Char('(') + RoutineIdentityTypes(Routine.Oid, q) + QLatin1Char(')');
}

QHash<QString, quint32> TObjectEditor::RoleOids(const QStringList &Names) const
{
    QHash<QString, quint32> oids;
    for (const TkdCatalogObject &r : ReadRolesNamed(OwnerForm(), Names))
        oids.insert(r.Name, r.Oid);
    return oids;
}

QString TObjectEditor::SourceRolesMoved(const QString &Text)
{
    // Each role name the text held when the window wrote it must still lead to the role it led
    // to then; a name typed since is the user's own choice.
    QStringList written;
    for (const QString &name : SourceRoleNames(Text))
        if (FSourceRoles.contains(name))
            written << name;
    const QHash<QString, quint32> now = RoleOids(written);
    for (const QString &name : written) {
        if (now.value(name) == FSourceRoles.value(name))
            continue;
        return QStringLiteral("ソースのロール「%1」は、このソースを表示したときのロールではありません。").arg(name)
               + (now.contains(name) ? QStringLiteral("「%1」は現在は別のロールの名前です。").arg(name)
                                     : QStringLiteral("「%1」という名前のロールは現在ありません。").arg(name))
               + QStringLiteral("何も実行しませんでした。\r\n"
                                "入力したソースはそのまま残っています。ソースの名前を直して、もう一度操作して下さい。");
    }
    return QString();
}

void TObjectEditor::FollowRename(const TkdCatalogObject &Was, const TkdCatalogObject &Now)
{
    const bool typed = SourceTyped();
    {
        const QScopedValueRollback from(FRenamedFrom, std::optional<TkdCatalogObject>(Was));
        ShowFollowedNames(Now);
    }
    // A text the user did not change is the object's text under the names of now.
    if (!typed)
        WriteSourceAnew();
    ChangedIsNew();
    QStringList kept;
    if (typed)
        kept << QStringLiteral("入力したソースは変更前の名前「%1」のまま残っています。").arg(FollowedNamesText(Was));
    if (FKeptNames)
        kept << QStringLiteral("入力した名前はそのまま残っています。");
    if (!kept.isEmpty())
        SetRenamedNotice(QStringLiteral("このオブジェクトの名前は「%1」に変更されました。").arg(FollowedNamesText(Now)) + kept.join(QString()));
}

void TObjectEditor::SetRenamedNotice(const QString &Text)
{
    lblRenamed->setText(Text);
    lblRenamed->setVisible(!Text.isEmpty());
}

void TObjectEditor::RunOnFollowed(bool Transaction, const std::function<void()> &Run, const QString *Source,
                                  const QList<TkdCatalogObject> &Named)
{
    // A statement that waited for another session's lock may meet what that session did
    // meanwhile (a rename, and another object made under the old name): the gate checks again
    // after each statement, and once more at the end, in this transaction.
    TkdObjectGate gate(OwnerForm());
    QString moved;
    gate.Run(
        Transaction,
        [&] {
            if (FRecreating)
                LockForRecreate();
            moved = FollowedObjectMoved(gate, Source, Named);
            // What the objects the statements make again (or alter) depend on once they have
            // run, compared in the same transaction with what they depended on as the window
            // read them (a drop leaves nothing of the names to compare).
            if (moved.isEmpty() && Transaction)
                gate.Recreates(RecreatedObjects(), DependenciesBefore());
            return moved.isEmpty();
        },
        Run);
    // A finding after statements is shown once they are undone: the window reads the catalog
    // as it stands without them.
    if (gate.DependencyMoved())
        moved = gate.DependencyText() + QStringLiteral("\r\n入力した内容はそのまま残っています。");
    else if (gate.RefusedAfter())
        moved = FollowFinding(gate);
    if (!moved.isEmpty()) {
        ShowMessageBox(moved, MB_ICONWARNING | MB_OK);
        throw EAbort();
    }
}

void TObjectEditor::AddGoneToCaption()
{
    if (FGone && !IsNew())
        setWindowTitle(windowTitle() + GoneCaption());
}

void TObjectEditor::ShowFollowedNames(const TkdCatalogObject &Now)
{
    const TkdCatalogObject was = FRenamedFrom.value_or(Now);
    if (cmbSchema)
        ShowFollowedText(cmbSchema, was.Schema, Now.Schema);
    ShowFollowedText(txtName, was.Name, Now.Name);
    // The privileges page read before writes its statements under the names of now.
    if (fraGrant)
        fraGrant->FollowRename(Now.Schema, Now.Name);
}

bool TObjectEditor::KeepsTypedName(const QString &Shown, const QString &Was)
{
    // During a rename a box that shows another name than the one it showed holds the user's.
    if (FRenamedFrom && Shown != Was)
        FKeptNames = true;
    return FRenamedFrom && Shown != Was;
}

void TObjectEditor::ShowFollowedText(TkdComboBox *Box, const QString &Was, const QString &Text)
{
    if (KeepsTypedName(Box->Text(), Was))
        return;
    const QScopedValueRollback loading(FLoading, true);
    const QSignalBlocker block(Box);
    Box->setEditText(Text);
    Box->Save();
}

void TObjectEditor::ShowFollowedText(TkdStrEdit *Box, const QString &Was, const QString &Text)
{
    if (KeepsTypedName(Box->text(), Was))
        return;
    const QScopedValueRollback loading(FLoading, true);
    const QSignalBlocker block(Box);
    Box->setText(Text);
    Box->Save();
}

void TObjectEditor::SetGone(bool Gone)
{
    if (FGone == Gone)
        return;
    FGone = Gone;
    lblGone->setVisible(Gone);
    ChangedIsNew(); // the caption says it, and the actions follow
}

void TObjectEditor::CatalogChanged(const TkdCatalogFacts &Facts)
{
    // The notice comes once no command runs: the editor's own compile or drop has followed
    // itself by then (reloaded, or closed).
    if (SourceMode != smShow || IsNew() || !FFollowed || !OwnerFormOpen())
        return;
    const QScopedValueRollback following(FFollowing, true);
    const std::optional<TkdCatalogObject> now = Facts.Find(FFollowed->Code, FFollowed->Oid);
    if (!now) {
        // Nothing typed is lost: a window with changes stays and says its object is gone.
        if (Modified()) {
            SetGone(true);
            return;
        }
        // A window without changes shows an object made anew under the same names, if any
        // (its load reads it), and otherwise closes.
        bool shown = false;
        try {
            ShowDefine();
            shown = true;
        } catch (...) {
        }
        if (!shown)
            CloseWindow();
        return;
    }
    SetGone(false); // back again (its drop was rolled back)
    const TkdCatalogObject was = *FFollowed;
    if (!now->SameNames(was) && !Modified()) {
        // Nothing typed: the window reads its object again, under its new names.
        ShowDefine();
        return;
    }
    FFollowed = now;
    if (!now->SameNames(was))
        FollowRename(was, *now);
    if (now->Stamp != was.Stamp)
        FollowCatalog();
}

void TObjectEditor::ObjectMissing()
{
    // Following the catalog shows no box; the notice leaves the window as it is.
    if (SourceMode == smShow && !FFollowing)
        ShowMessageBox(QStringLiteral("定義情報を読み込めませんでした。"), MB_ICONERROR | MB_OK);
    throw EAbort();
}

void TObjectEditor::Refuse(const QString &Text, QWidget *Focus)
{
    ShowMessageBox(Text, MB_ICONWARNING | MB_OK);
    if (Focus)
        Focus->setFocus();
    throw EAbort();
}

void TObjectEditor::CheckNameLength(const QString &Text, QWidget *Focus)
{
    // Measured as the editor's database measures it: 30 kana fit in EUC_JP, not in UTF-8.
    if (NameTooLong(Text, OwnerForm() ? OwnerForm()->NameLength() : TNameLength::Utf8()))
        Refuse(NameTooLongMessage(), Focus);
}

// ---------------------------------------------------------------------------------------------
// Pages

bool TObjectEditor::pagObjectChanging()
{
    if (Modified() && !IsToastObject()) {
        switch (ShowMessageBox(QStringLiteral("情報が変更されています。コンパイルしますか？"),
                               MB_YESNOCANCEL | MB_ICONQUESTION)) {
        case IDYES:
            GuardedCall([this] { Compile(); });
            break;
        case IDNO:
            SetModified(false);
            break;
        default:
            break;
        }
    }
    return !Modified();
}

void TObjectEditor::pagObjectChange(int Index)
{
    if (Index == FPage)
        return;
    const int target = Index;
    {
        // The question and a compile see the page that is being left.
        QSignalBlocker block(pagObject);
        pagObject->setCurrentIndex(FPage);
    }
    if (!pagObjectChanging()) {
        UpdateActions();
        return;
    }
    {
        QSignalBlocker block(pagObject);
        pagObject->setCurrentIndex(target);
    }
    FPage = pagObject->currentIndex();
    UpdateActions();
    GuardedCall([this] { ShowDefine(); });
}

void TObjectEditor::Reload()
{
    RequireOwnerForm();
    if (Modified()
        && ShowMessageBox(QStringLiteral("全ての変更を取り消しますか？"), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    ShowDefine();
}

// ---------------------------------------------------------------------------------------------
// Compile

void TObjectEditor::SaveSource(bool After)
{
    auto *conn = dynamic_cast<TfrmObject *>(OwnerForm());
    if (!conn)
        return;
    const QString schema = FPolicy.PreviewWithSchema ? SchemaText() : QString();
    // A trigger or constraint is found by its table: without it the script is empty.
    if (After)
        conn->SaveAfterSource(schema, NameText(), ObjType(), 0, OwnerTableText());
    else
        conn->SaveBeforeSource(schema, NameText(), ObjType(), 0, OwnerTableText());
}

void TObjectEditor::Compile()
{
    RequireOwnerForm();
    CommitActiveEdit();
    ValidateBeforeNames();
    if (KdIsBlankText(NameText()))
        Refuse(QStringLiteral("名前を入力して下さい。"), txtName);
    if (cmbSchema && cmbSchema->IsNull())
        Refuse(QStringLiteral("スキーマ名を入力して下さい。"), cmbSchema);
    // An object that is gone is created anew from what the window holds: its whole
    // definition, never the changes alone (they would reach whatever now bears its name).
    const bool create = IsNew() || FGone;
    if (create) {
        CheckNameLength(NameText(), txtName);
        if (cmbSchema)
            CheckNameLength(SchemaText(), cmbSchema);
    }
    ValidateInput();

    const bool wasNew = IsNew();
    const bool recreate = create || MustRecreate();
    QStringList lines;
    // The grantees the privilege page's statements name, each by its OID.
    QList<TkdCatalogObject> named;
    if (!create && recreate)
        GetSourceDrop(lines);
    if (SourcePageShown()) {
        // Lines cut between tokens: a line break inside a literal, a quoted name or a body is
        // sent as the text holds it.
        const QStringList memo = SqlTextLines(txtSource->text());
        // An object made anew replaces nothing that holds its name; a new object's text is
        // the user's own, as typed.
        lines += create && !wasNew ? WithoutOrReplace(memo) : memo;
    } else if (GrantPageShown() && !create) {
        fraGrant->GetSource(lines);
        named = fraGrant->NamedGrantees(false);
    } else if (recreate) {
        QStringList made;
        GetSourceCreate(made);
        // A create replaces nothing that holds the name: the server refuses it instead.
        lines += create ? WithoutOrReplace(made) : made;
        // The privileges the page shows, when it was read (typed ones included).
        if (create && !wasNew && fraGrant) {
            fraGrant->GetSourceGranted(lines, SchemaText(), NameText());
            named = fraGrant->NamedGrantees(true);
        }
    } else {
        GetSourceAlter(lines);
    }
    // The statements after a CREATE act on the object it made: none of them runs when the
    // CREATE was refused (another object holds the name).
    const bool stopping = create || (recreate && FinishRecreate(lines));
    if (recreate && !wasNew)
        GetSourceAfterCreate(lines);

    if (TrimBlanks(lines.join(QLatin1Char('\n'))).isEmpty()) {
        ShowMessageBox(QStringLiteral("変更箇所が見つかりませんでした。"), FPolicy.NoChangeIcon | MB_OK);
        SetIsNew(false);
        ShowDefine();
        return;
    }

    TDDLRunner &runner = DDLRunner();
    const QString previewSchema = FPolicy.PreviewWithSchema ? SchemaText() : QString();
    if (FPolicy.Preview && !runner.Preview(lines, previewSchema, NameText()))
        return;
    if (!create)
        SaveSource(false);

    // The source page's text names the object itself: those names must lead to it too.
    const QString sourceText = txtSource->text();
    const bool fromSource = SourcePageShown() && !create;
    // Only the compile's own level is undone on an error; the user's open work stays as it was.
    bool ran = false;
    QString refused;
    try {
        // The gate is handed what the re-created object's statements name besides itself.
        const QScopedValueRollback compiling(FCompiling, true);
        const QScopedValueRollback recreating(FRecreating, recreate && !create);
        RunOnFollowed(FPolicy.Transaction, [&] {
            if (recreate && !create) {
                refused = RecheckRecreate(lines);
                if (!refused.isEmpty())
                    throw EAbort();
            }
            ran = true;
            if (FPolicy.RunLog && stopping) {
                runner.RunStopping(OwnerForm(), lines);
            } else if (FPolicy.RunLog) {
                runner.Run(OwnerForm(), lines);
            } else if (auto *conn = dynamic_cast<TfrmObject *>(OwnerForm())) {
                conn->ExecuteSQL(lines, false);
            } else {
                runner.Run(OwnerForm(), lines);
            }
        }, fromSource ? &sourceText : nullptr, named);
    } catch (...) {
        if (ran && FPolicy.WaitAfterRollback && FPolicy.RunLog)
            runner.Wait();
        // Shown once the transaction is rolled back (and the locks it took are let go).
        if (!refused.isEmpty())
            ShowMessageBox(refused, MB_ICONWARNING | MB_OK);
        throw;
    }

    bool closeNow = false;
    try {
        if (!FPolicy.RunLog)
            ShowMessageBox(QStringLiteral("コンパイルは正常に終了しました。"), MB_ICONINFORMATION | MB_OK);
        AfterCommit(recreate, wasNew);
        SaveSource(true);
        SetIsNew(false);
        SetGone(false);
        // A re-created object is another one: its identity is read again with the load.
        FFollowed.reset();
        closeNow = wasNew && FPolicy.CloseAfterCreate;
        if (!closeNow)
            ShowDefine();
    } catch (...) {
        // Committed already: the object stands as the server holds it; the error is shown.
        if (FPolicy.RunLog)
            runner.Wait();
        throw;
    }
    if (FPolicy.RunLog)
        runner.Wait();
    if (closeNow) {
        SetModified(false);
        CloseWindow();
    } else if (isVisible()) {
        KdFocusIntoWindow(this);
    }
}

// ---------------------------------------------------------------------------------------------
// Delete, exit, layout

void TObjectEditor::actDeleteExecute()
{
    if (IsNew() || IsToastObject() || FGone)
        return;
    RequireOwnerForm();
    CheckDelete();
    bool cascade = false;
    int answer;
    const QString question = QStringLiteral("オブジェクトを削除しますか？");
    if (FPolicy.OfferCascade) {
        QList<MsgCheckItem> items{{QStringLiteral("CASCADE オプション"), false}};
        answer = ShowCheckMessageBox(question, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, items);
        cascade = items.value(0).Checked;
    } else {
        answer = ShowMessageBox(question, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
    }
    if (answer != IDYES)
        return;
    {
        TkdWaitCursor wait;
        // The object asked about, not another one made under its name while the question stood.
        RunOnFollowed(FPolicy.Transaction, [this, cascade] { OwnerForm()->ExecuteSQL(DropStatement(cascade)); });
    }
    // Only now: the DROP succeeded.
    ShowMessageBox(QStringLiteral("オブジェクトが削除されました。"), MB_ICONINFORMATION | MB_OK);
    SetModified(false);
    CloseWindow();
}

void TObjectEditor::actExitExecute()
{
    CloseWindow();
}

void TObjectEditor::LoadWindowLayout()
{
    TkdRegistry &reg = SharedRegistry();
    if (!reg.OpenKey(GuiKey(FPolicy.LayoutKey), true))
        return;
    if (!isMaximized() && !isMinimized())
        resize(reg.GetInteger(QStringLiteral("Width"), width()), reg.GetInteger(QStringLiteral("Height"), height()));
    reg.CloseKey();
}

void TObjectEditor::SaveWindowLayout()
{
    if (SourceMode == smText)
        return;
    TkdRegistry &reg = SharedRegistry();
    if (!reg.OpenKey(GuiKey(FPolicy.LayoutKey), true))
        return;
    QWidget *frame = parentWidget() ? parentWidget() : this;
    if (!frame->isMaximized() && !frame->isMinimized()) {
        const QSize size = UserSize(this);
        reg.WriteInteger(QStringLiteral("Width"), size.width());
        reg.WriteInteger(QStringLiteral("Height"), size.height());
    }
    reg.CloseKey();
}

QStringList TObjectEditor::ReadList(const QString &Sql, const QStringList &Values) const
{
    return ReadFirstColumn(OwnerForm(), Sql, Values);
}

QWidget *TObjectEditor::AddTablespacePage(TkdComboBox *&Box)
{
    auto *page = new QWidget(pagObject);
    page->setObjectName(QStringLiteral("tabStorage"));
    auto *grid = new QGridLayout(page);
    Box = new TkdComboBox(page);
    Box->setObjectName(QStringLiteral("cmbTBS"));
    Box->setEditable(false);
    Box->setMinimumWidth(180);
    KeepWidthOffItems(Box);
    grid->addWidget(new QLabel(QStringLiteral("表領域"), page), 0, 0);
    grid->addWidget(Box, 0, 1);
    grid->setColumnStretch(2, 1);
    grid->setRowStretch(1, 1);
    pagObject->addTab(page, QStringLiteral("領域情報"));
    return page;
}

void TObjectEditor::ShowSchemaBox(const QString &Schema, const QString &Name, TSourceMode Mode)
{
    if (!cmbSchema)
        return;
    cmbSchema->setEditText(Schema);
    SchemasOnDropDown(cmbSchema);
    if (Mode == smShow && Name.isEmpty())
        GuardedCall([this] { ReplaceDropDownItems(cmbSchema, SchemaList()); });
}

QStringList TObjectEditor::SchemaList() const
{
    QStringList schemas;
    if (auto *conn = dynamic_cast<TfrmObject *>(OwnerForm()))
        conn->GetSchemaInfo(schemas, false);
    return schemas;
}

void TObjectEditor::ListOnDropDown(TkdComboBox *Box, std::function<QStringList()> Read)
{
    auto *box = dynamic_cast<TDropDownComboBox *>(Box);
    Q_ASSERT(box);
    if (box)
        box->OnDropDown = [box, Read = std::move(Read)] { ReplaceDropDownItems(box, Read()); };
}

void TObjectEditor::SchemasOnDropDown(TkdComboBox *Box)
{
    ListOnDropDown(Box, [this] { return SchemaList(); });
}

QWidget *TObjectEditor::CaptionedPanel(QWidget *Parent, const QString &Caption, QWidget *Control)
{
    auto *panel = new QWidget(Parent);
    auto *l = new QVBoxLayout(panel);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(new QLabel(Caption, panel));
    l->addWidget(Control, 1);
    return panel;
}

QString TObjectEditor::DatabaseTablespace() const
{
    return ReadList(QString::fromLatin1(kDefaultTablespaceSql)).value(0);
}

QString TObjectEditor::FillTablespaces(TkdComboBox *Box)
{
    QStringList spaces;
    OwnerForm()->GetTBS(spaces);
    const QString def = DatabaseTablespace();
    const QSignalBlocker block(Box);
    Box->clear();
    Box->addItems(spaces);
    SelectComboItem(Box, def);
    return def;
}

void TObjectEditor::AddOutputMenu(const TOutputMenu &Menu)
{
    TkdMainForm *host = TkdMainForm::Instance();
    auto action = [&](const char *name, const QString &text, const QString &tip, const QString &status, int image) {
        auto *a = new QAction(text, this);
        a->setObjectName(QLatin1String(name));
        a->setToolTip(tip);
        a->setStatusTip(status);
        if (host)
            a->setIcon(host->Image(image));
        return a;
    };
    actOutput = action("actOutput", QStringLiteral("出力(&P)"), Menu.OutputHint, Menu.OutputHint, 36);
    actPrint = action("actPrint", QStringLiteral("印刷(&P)"), QStringLiteral("印刷"),
                      QStringLiteral("オブジェクトの情報を印刷します。"), 98);
    actSave = action("actSave", QStringLiteral("ファイル保存(&S)"), QStringLiteral("ファイル保存"), Menu.SaveHint, 18);
    popOutput = new QMenu(this);
    popOutput->setObjectName(QStringLiteral("popOutput"));
    // The menu items are the actions themselves (mnuOutputPrint, mnuOutputSave).
    popOutput->addAction(actPrint);
    popOutput->addAction(actSave);
    actOutput->setMenu(popOutput);
    tolCmd->insertAction(Menu.Before ? Menu.Before : actDelete, actOutput);
    btnOutput = qobject_cast<QToolButton *>(tolCmd->widgetForAction(actOutput));
    if (btnOutput) {
        btnOutput->setObjectName(QStringLiteral("btnOutput"));
        btnOutput->setPopupMode(QToolButton::MenuButtonPopup);
    }
    if (Menu.ObjectSubmenu) {
        // Its own menu over the same actions: report entries differ between the two.
        mnuOutput = new QMenu(actOutput->text(), this);
        mnuOutput->setObjectName(QStringLiteral("mnuOutput"));
        mnuOutput->addAction(actPrint);
        mnuOutput->addAction(actSave);
        mnuObject->addMenu(mnuOutput);
    } else {
        mnuObject->addSeparator();
        mnuObject->addAction(actPrint);
        mnuObject->addAction(actSave);
    }
    connect(actOutput, &QAction::triggered, this, [this] { actOutputExecute(); });
    connect(actPrint, &QAction::triggered, this, [this] { GuardedCall([this] { actPrintExecute(); }); });
    connect(actSave, &QAction::triggered, this, [this] { GuardedCall([this] { actSaveExecute(); }); });
}

QStringList TObjectEditor::OutputText()
{
    QStringList lines;
    GetSourceCreate(lines);
    return lines;
}

void TObjectEditor::actOutputExecute()
{
    if (actOutput && actOutput->isEnabled() && btnOutput)
        btnOutput->showMenu();
}

QStringList TObjectEditor::ShownText()
{
    if (!FGone)
        return OutputText();
    // The object is gone: what the window holds, the typed text included (the source page's
    // text, or the CREATE text of the controls), read from nowhere else.
    QStringList lines;
    if (SourcePageShown()) {
        lines = SqlTextLines(txtSource->text());
    } else {
        GetSourceCreate(lines);
    }
    return lines;
}

void TObjectEditor::actPrintExecute()
{
    if (IsNew() || (Modified() && !FGone))
        return;
    PrintObjectText([this] { return ShownText(); });
}

void TObjectEditor::actSaveExecute()
{
    if (IsNew() || (Modified() && !FGone))
        return;
    SaveObjectText(ShownText());
}

void TObjectEditor::PrintObjectText(const std::function<QStringList()> &Lines)
{
    const QString title = SchemaText() + QLatin1Char('.') + NameText();
    TfrmPrint::ShowText(title, Lines);
}

void TObjectEditor::SaveObjectText(const QStringList &Lines)
{
    TkdOption &option = TkdOption::Global();
    TSaveFileRequest request;
    request.Parent = this;
    request.Title = QStringLiteral("ファイル保存");
    QString dir = option.FileDir;
    if (!dir.isEmpty() && !dir.endsWith(u'/') && !dir.endsWith(u'\\'))
        dir += u'/';
    request.FileName = dir + SafePathPart(SchemaText() + QLatin1Char('.') + NameText()) + QStringLiteral(".sql");
    request.Filter = QStringLiteral("SQLファイル(*.sql)|*.sql|すべてのファイル(*.*)|*.*");
    request.DefaultSuffix = QStringLiteral("sql");
    const QString path = PromptSaveFile(request);
    if (path.isEmpty())
        return;
    TSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw TkdFileError(QStringLiteral("ファイルを作成できません: %1 (%2)").arg(path, FileErrorReason(file)));
    const QByteArray bytes = TScriptSink::EncodeScriptFile(Lines, GetFileEncoding());
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw TkdFileError(QStringLiteral("ファイルを書き込めません: %1 (%2)").arg(path, FileErrorReason(file)));
    ShowMessageBox(QStringLiteral("スクリプトが出力されました。"), MB_ICONINFORMATION | MB_OK);
    option.FileDir = QFileInfo(path).absolutePath() + u'/';
}
