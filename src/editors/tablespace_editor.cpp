/*
 * Edits a PostgreSQL tablespace on a definition page (owner, folder, CREATE grants, options) and
 * lists the relations stored in it on a second page. LoadDefinition reads the catalog into FDef
 * and the controls, SaveControls records that state, and the GetSource methods turn the controls,
 * or their differences from that state, into SQL lines. A changed folder leads to a new tablespace
 * built under a temporary name kept in FTempName, and Compile ends with RepairMove, which settles
 * what a broken move left behind. The role list has to be filled before a definition is loaded,
 * because loading ticks the lines it finds there.
 */
#include "editors/tablespace_editor.h"

#include "controls/kdcomctrls.h"
#include "controls/kdgrid.h"
#include "controls/kdmemo.h"
#include "controls/kdstdctl.h"
#include "core/kddialogsupport.h"
#include "core/kdrolelist.h"
#include "core/kdsub_msg.h"
#include "core/kdsub_text.h"
#include "editors/list_loop.h"
#include "editors/privilege_list.h"
#include "controls/tool_window.h"
#include "platform/db/dbconnection.h"
#include "platform/db/dbquery.h"

#include <QAction>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QSysInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

const char *const kExistsSql = "SELECT count(*) FROM pg_tablespace WHERE spcname = :spcname";

// Enter opens and Delete drops the selected stored objects.
class TKeyFilter : public QObject
{
public:
    TKeyFilter(QObject *parent, std::function<void()> open, std::function<void()> drop)
        : QObject(parent), FOpen(std::move(open)), FDrop(std::move(drop))
    {
    }
    // Returning true swallows the key, so the list does not act on it a second time; every other
    // event goes on to its target.
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::KeyPress) {
            auto *k = static_cast<QKeyEvent *>(e);
            auto *list = qobject_cast<TkdListView *>(o);
            // While a cell is being edited, Enter and Delete belong to the text in the editor and
            // must not open or drop an object.
            if (list && list->IsEditing())
                return false;
            if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
                FOpen();
                return true;
            }
            if (k->key() == Qt::Key_Delete) {
                FDrop();
                return true;
            }
        }
        return false;
    }

private:
    std::function<void()> FOpen, FDrop;
};

// Asks the server afresh on each call, so RepairMove sees what stands after a failed script and
// not what the editor last loaded.
bool TablespaceExists(TkdConnForm *conn, const QString &name)
{
    db::Query *q = conn->OpenSQL(QString::fromLatin1(kExistsSql), {name});
    const bool found = !q->eof() && q->field(0).asInteger() > 0;
    q->close();
    return found;
}

// The relation a row of the stored objects stands for, as the gate follows it: its kind (every
// row is a relation of pg_class: an index and a sequence as such, any other kind as a table),
// its OID (the unshown sixth cell) and the names its DROP writes.
TkdCatalogObject StoredObject(const QTreeWidgetItem *item)
{
    TkdCatalogObject o;
    const int code = item->data(0, Qt::UserRole).toInt();
    // Codes 46 and 58 pass unchanged; any other code, a negative one for an unknown type name
    // included, becomes 45.
    o.Code = code == 46 || code == 58 ? code : 45;
    // Cell 5 is where ShowContents writes the OID, so the two must keep the same cell order. A
    // text that is no number would give 0.
    o.Oid = item->text(5).toUInt();
    o.Schema = item->text(2);
    o.Name = item->text(0);
    return o;
}

// Rows of the stored objects asked for at a time.
constexpr int kContentsBlockRows = 2000;

// A number with "," between groups of three digits (as KiloBytesText writes it), into `buffer`.
QByteArrayView GroupedDigits(qint64 value, char (&buffer)[32])
{
    char *end = buffer + sizeof buffer;
    char *p = end;
    const bool negative = value < 0;
    // The subtraction is done unsigned because negating the lowest qint64 as a signed value would
    // overflow.
    quint64 v = negative ? 0 - quint64(value) : quint64(value);
    int n = 0;
    // The body runs at least once, so a value of 0 gives "0" and not an empty text.
    do {
        if (n > 0 && n % 3 == 0)
            *--p = ',';
        *--p = char('0' + v % 10);
        v /= 10;
        ++n;
    } while (v != 0);
    if (negative)
        *--p = '-';
    return QByteArrayView(p, end - p);
}

} // namespace

const TEditorPolicy &TfrmTBS::TBSPolicy()
{
    // Built on the first call and kept for the life of the program, so the reference handed out
    // stays valid for every editor.
    static const TEditorPolicy policy = [] {
        TEditorPolicy p;
        p.Kind = QStringLiteral("TABLESPACE");
        p.LayoutKey = QStringLiteral("TBS");
        p.CaptionMode = 6;
        p.ObjType = 69;
        p.HasSchema = false;
        p.HasGrant = false;
        p.HasCross = false;
        // CREATE and DROP TABLESPACE refuse to run inside a transaction block.
        p.Transaction = false;
        p.PreviewWithSchema = false;
        return p;
    }();
    return policy;
}

// Builds both pages, then fills the role list, sets the name and calls FinishSetup. The change
// signals of the definition controls are connected after that, so values set during the setup do
// not reach OnChange through them.
TfrmTBS::TfrmTBS(TkdConnForm *Owner, const TObjectArgs &Args, TSourceMode Mode)
    : TObjectEditor(Owner, TBSPolicy(), Mode)
{
    setObjectName(QStringLiteral("frmTBS"));
    resize(644, 437);
    SetTaskIcon(69);

    auto *define = new QVBoxLayout(tabDefine);
    auto *top = new QGridLayout;
    auto *lblOwner = new QLabel(QStringLiteral("所有者"), tabDefine);
    lblOwner->setObjectName(QStringLiteral("lblOwner"));
    auto *owner = new TDropDownComboBox(tabDefine);
    cmbOwner = owner;
    cmbOwner->setObjectName(QStringLiteral("cmbOwner"));
    cmbOwner->setEditable(false);
    cmbOwner->setMaxVisibleItems(20);
    // Role names are shown exactly as the catalog holds them.
    cmbOwner->SetCharCase(ecNormal);
    cmbOwner->setMinimumWidth(200);
    KeepWidthOffItems(cmbOwner);
    auto *lblDir = new QLabel(QStringLiteral("ディレクトリ"), tabDefine);
    lblDir->setObjectName(QStringLiteral("lblDir"));
    txtDir = new TkdStrEdit(tabDefine);
    txtDir->setObjectName(QStringLiteral("txtDir"));
    // A folder is taken exactly as typed.
    txtDir->SetCharCase(ecNormal);
    btnDir = new QToolButton(tabDefine);
    btnDir->setObjectName(QStringLiteral("btnDir"));
    btnDir->setText(QStringLiteral("…"));
    btnDir->setFixedSize(24, 24);
    btnDir->setFocusPolicy(Qt::NoFocus);
    btnDir->setToolTip(QStringLiteral("出力先を選択して下さい。"));
    top->addWidget(lblOwner, 0, 0);
    top->addWidget(cmbOwner, 0, 1);
    top->addWidget(lblDir, 1, 0);
    top->addWidget(txtDir, 1, 1, 1, 2);
    top->addWidget(btnDir, 1, 3);
    top->setColumnStretch(2, 1);
    define->addLayout(top);

    auto *lists = new QHBoxLayout;
    auto *rolePanel = new QWidget(tabDefine);
    auto *roleLayout = new QVBoxLayout(rolePanel);
    roleLayout->setContentsMargins(0, 0, 0, 0);
    roleLayout->addWidget(new QLabel(QStringLiteral("ロール / GRANT OPTION"), rolePanel));
    chkRole = new TPrivilegeList({QString()}, rolePanel);
    chkRole->setObjectName(QStringLiteral("chkRole"));
    roleLayout->addWidget(chkRole, 1);
    lists->addWidget(rolePanel, 1);
    grdTbsOption = new TkdStringGrid(tabDefine);
    grdTbsOption->setObjectName(QStringLiteral("grdTbsOption"));
    grdTbsOption->SetColCount(2);
    grdTbsOption->SetFixedRows(1);
    // One header row plus one row per option, which is why option i sits in grid row i + 1
    // throughout this class.
    grdTbsOption->SetRowCount(1 + int(TablespaceGridOptions().size()));
    grdTbsOption->SetHeader({QStringLiteral("パラメータ名"), QStringLiteral("値")});
    grdTbsOption->setColumnWidth(0, 140);
    grdTbsOption->setColumnWidth(1, 112);
    grdTbsOption->verticalHeader()->hide();
    lists->addWidget(grdTbsOption, 1);
    define->addLayout(lists, 1);

    // Stored objects.
    tabContents = new QWidget;
    tabContents->setObjectName(QStringLiteral("tabContents"));
    auto *contents = new QVBoxLayout(tabContents);
    auto *sizes = new QHBoxLayout;
    auto sizeLabel = [this](const char *name) {
        auto *l = new QLabel(tabContents);
        l->setObjectName(QLatin1String(name));
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        l->setMinimumWidth(110);
        return l;
    };
    lblAllUseSize = sizeLabel("lblAllUseSize");
    lblSelfUseSize = sizeLabel("lblSelfUseSize");
    sizes->addWidget(new QLabel(QStringLiteral("全データベースの使用量"), tabContents));
    sizes->addWidget(lblAllUseSize);
    sizes->addWidget(new QLabel(QStringLiteral("KB"), tabContents));
    sizes->addSpacing(24);
    sizes->addWidget(new QLabel(QStringLiteral("接続データベースの使用量"), tabContents));
    sizes->addWidget(lblSelfUseSize);
    sizes->addWidget(new QLabel(QStringLiteral("KB"), tabContents));
    sizes->addStretch(1);
    contents->addLayout(sizes);
    lstObject = new TkdListView(tabContents);
    lstObject->setObjectName(QStringLiteral("lstObject"));
    lstObject->SetMultiSelect(true);
    lstObject->setRootIsDecorated(false);
    lstObject->setUniformRowHeights(true);
    lstObject->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstObject->setHeaderLabels({QStringLiteral("オブジェクト名"), QStringLiteral("タイプ"), QStringLiteral("スキーマ"),
                                QStringLiteral("所有者"), QStringLiteral("サイズ(KB)")});
    const int widths[] = {200, 120, 100, 100, 120};
    for (int i = 0; i < 5; ++i)
        lstObject->setColumnWidth(i, widths[i]);
    lstObject->headerItem()->setTextAlignment(4, Qt::AlignRight | Qt::AlignVCenter);
    contents->addWidget(lstObject, 1);
    pagObject->addTab(tabContents, QStringLiteral("格納オブジェクト"));

    actOpenObject = new QAction(QStringLiteral("オブジェクトを開く"), this);
    actOpenObject->setObjectName(QStringLiteral("actOpenObject"));
    actDelObject = new QAction(QStringLiteral("オブジェクトを削除"), this);
    actDelObject->setObjectName(QStringLiteral("actDelObject"));
    // Without a main form the two actions still work and merely lack their icons.
    if (TkdMainForm *host = TkdMainForm::Instance()) {
        actOpenObject->setIcon(host->Image(17));
        actDelObject->setIcon(host->Image(41));
    }
    auto *mnuContents = new QMenu(this);
    mnuContents->setObjectName(QStringLiteral("mnuContents"));
    mnuContents->addAction(actOpenObject);
    mnuContents->addAction(actDelObject);
    lstObject->setContextMenuPolicy(Qt::CustomContextMenu);
    // The point arrives in the coordinates of the viewport, not of the whole widget; mapping it
    // from the list itself would shift the menu by the height of the header.
    connect(lstObject, &QWidget::customContextMenuRequested, this,
            [this, mnuContents](const QPoint &p) { mnuContents->popup(lstObject->viewport()->mapToGlobal(p)); });
    connect(actOpenObject, &QAction::triggered, this, [this] { GuardedCall([this] { actOpenObjectExecute(); }); });
    connect(actDelObject, &QAction::triggered, this, [this] { GuardedCall([this] { actDelObjectExecute(); }); });
    connect(lstObject, &QTreeWidget::itemDoubleClicked, this,
            [this] { GuardedCall([this] { actOpenObjectExecute(); }); });
    connect(lstObject, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateActions(); });
    // The filter is a child of the editor and is freed with it. Its callbacks go through
    // GuardedCall, just as the menu and the double click do.
    lstObject->installEventFilter(new TKeyFilter(
        this, [this] { GuardedCall([this] { actOpenObjectExecute(); }); },
        [this] { GuardedCall([this] { actDelObjectExecute(); }); }));

    // Delete refuses inside the user's open block before it asks.
    disconnect(actDelete, &QAction::triggered, this, nullptr);
    // The earlier connections from this signal to the editor are removed first; if one stayed, its
    // handler would run besides this one and pass by the check for an open block.
    connect(actDelete, &QAction::triggered, this, [this] { GuardedCall([this] { actDeleteTablespace(); }); });

    if (Mode == smShow && OwnerForm())
        ShowRoleList();
    txtName->setText(Args.ObjectName);
    // The owners are read again each time the box is opened, so a role created meanwhile can be
    // picked without reloading the editor.
    owner->OnDropDown = [this] { FillOwners(); };

    FinishSetup();
    connect(cmbOwner, &QComboBox::currentTextChanged, this, [this] { OnChange(); });
    connect(txtDir, &QLineEdit::textChanged, this, [this] { OnChange(); });
    connect(chkRole, &TkdCheckListBox::OnClickCheckL, this, [this] { OnChange(); });
    connect(chkRole, &TkdCheckListBox::OnClickCheckR, this, [this] { OnChange(); });
    connect(grdTbsOption, &TkdStringGrid::OnShowEditor, this,
            [](TkdStringGrid *, int col, int, TkdInplaceEditor *editor) {
                if (editor)
                    editor->SetMaxLength(col == 0 ? -1 : 0); // the option names stay as they are
            });
    connect(grdTbsOption, &TkdStringGrid::OnSetEditText, this, [this] { OnChange(); });
    connect(btnDir, &QToolButton::clicked, this, [this] { GuardedCall([this] { btnDirClick(); }); });
}

// Works from the catalog alone, without an editor window. An empty name or a tablespace that can't
// be loaded ends in EAbort before anything is written to the sink.
void TfrmTBS::Script(TkdConnForm *Owner, const TObjectArgs &Args, TScriptSink &Sink)
{
    TTablespaceDef def;
    if (Args.ObjectName.isEmpty() || !LoadTablespaceDef(Owner, Args.ObjectName, def))
        throw EAbort();
    Sink.WriteScript(TablespaceScriptLines(def));
}

bool TfrmTBS::ContentsPageShown() const
{
    return pagObject->currentWidget() == tabContents;
}

bool TfrmTBS::ServerIsLocal() const
{
    if (!OwnerForm())
        return false;
    const QString host = OwnerForm()->ConnectionParam(QStringLiteral("Server")).trimmed().toLower();
    return host.isEmpty() || host.startsWith(QLatin1Char('/')) || host == QLatin1String("localhost")
           || host.startsWith(QLatin1String("127.")) || host == QLatin1String("::1")
           || host == QSysInfo::machineHostName().toLower();
}

void TfrmTBS::ChangedIsNewEditor()
{
    // A tablespace not yet created has no stored objects to list.
    pagObject->setTabVisible(pagObject->indexOf(tabContents), !IsNew());
    // The folder dialog browses the machine this program runs on, while the path is read by the
    // server, so the button makes sense only where both are the same.
    btnDir->setVisible(ServerIsLocal());
}

void TfrmTBS::UpdateEditorActions()
{
    // This one test stands for both actions, as the constructor creates actDelObject right after
    // actOpenObject.
    if (!actOpenObject)
        return;
    const bool selected = lstObject && !lstObject->selectedItems().isEmpty();
    actOpenObject->setEnabled(selected);
    actDelObject->setEnabled(selected);
    // The contents page has nothing to compile. This method only turns actCompile off and does not
    // turn it on again.
    if (ContentsPageShown())
        actCompile->setEnabled(false);
}

// FOwners keeps the login roles with their OIDs for FollowedParts. An owner added below by name
// alone has no entry there and is looked up among the group roles instead.
void TfrmTBS::FillOwners()
{
    FOwners = ReadRoleObjects(OwnerForm(), TRoleKinds::Login);
    QStringList users = RoleNames(FOwners);
    // The owner is read directly: a group role that owns the tablespace is offered too.
    if (!FDef.Owner.isEmpty() && !users.contains(FDef.Owner))
        users << FDef.Owner;
    ReplaceDropDownItems(cmbOwner, users);
}

// FRoles must match the lines of chkRole: CurrentAcl takes the privileges of these names from the
// ticks and those of all other grantees from the loaded access list.
void TfrmTBS::ShowRoleList()
{
    FRoleObjects = ReadRoleObjects(OwnerForm(), TRoleKinds::Group);
    FRoles = RoleNames(FRoleObjects);
    chkRole->SetRoles(FRoles);
}

void TfrmTBS::LoadDefinition()
{
    TTablespaceDef def;
    if (!LoadTablespaceDef(OwnerForm(), NameText(), def))
        ObjectMissing();
    FDef = def;
    // In text mode the script is written straight from FDef, so the controls need no values.
    if (SourceMode == smText)
        return;
    FillOwners();
    {
        // Selecting the loaded owner must not reach OnChange as if the user had picked it.
        const QSignalBlocker block(cmbOwner);
        SelectComboItem(cmbOwner, def.Owner);
    }
    txtDir->setText(def.Location);
    // The loop over the access list only sets ticks, so those of an earlier load have to go first.
    for (int i = 0; i < chkRole->count(); ++i) {
        chkRole->SetCheckedL(i, false);
        chkRole->SetCheckedR(i, false);
    }
    // Items of one grantee from several grantors add up.
    for (const TAclEntry &e : def.Acl) {
        // A grantee without a line, such as a login role, is passed over here but stays in
        // FDef.Acl, from where CurrentAcl carries it into a new tablespace. With two entries for
        // one role, "C" and "C*", the first ticks the left box and the second also ticks the right
        // one.
        const int line = chkRole->LineOf(e.Grantee, 0);
        if (line < 0 || !e.Has(u'C'))
            continue;
        chkRole->SetCheckedL(line, true);
        if (e.HasGrantOption(u'C'))
            chkRole->SetCheckedR(line, true);
    }
    chkRole->viewport()->update();
    const QStringList &names = TablespaceGridOptions();
    for (int i = 0; i < names.size(); ++i)
        grdTbsOption->SetCells(1, i + 1, def.Option(names.at(i)));
    if (ContentsPageShown())
        ShowContents();
}

// Sets the starting point that the later IsChanged tests compare with. For a new tablespace it
// first puts in the proposed values, so these do not count as edits.
void TfrmTBS::SaveControls()
{
    const QStringList &names = TablespaceGridOptions();
    for (int i = 0; i < names.size(); ++i)
        grdTbsOption->SetCells(0, i + 1, names.at(i));
    if (IsNew()) {
        // FDef is emptied before FillOwners runs, which would otherwise offer the owner of the
        // tablespace loaded before.
        FDef = TTablespaceDef();
        {
            // The block covers the refill as well as the selection, since either can change the
            // current text and so call OnChange.
            const QSignalBlocker block(cmbOwner);
            FillOwners();
            SelectComboItem(cmbOwner, OwnerForm()->ConnectionParam(QStringLiteral("User_Name")));
        }
        // A new tablespace proposes no folder: the folder belongs to the server's machine.
        txtDir->clear();
        for (int i = 0; i < chkRole->count(); ++i) {
            chkRole->SetCheckedL(i, false);
            chkRole->SetCheckedR(i, false);
        }
        for (int i = 0; i < names.size(); ++i)
            grdTbsOption->SetCells(1, i + 1, QString());
    }
    // Remembers the grant option of each line as it was loaded; GetSourceGrant needs the old tick
    // beside the new one. The entries go by line number, so the role list must not be refilled
    // without running this again.
    L_wRoleR.clear();
    for (int i = 0; i < chkRole->count(); ++i)
        L_wRoleR << chkRole->CheckedR(i);
    // The controls are saved last, once all of them hold their final values; a value set
    // afterwards would show up as a change.
    txtDir->Save();
    cmbOwner->Save();
    grdTbsOption->Save();
    chkRole->Save();
}

// Gives one row per grid option, in grid order and with blank values kept, so ValidateInput can
// turn an index straight into a grid row.
QList<TTablespaceOptionRow> TfrmTBS::OptionRows() const
{
    QList<TTablespaceOptionRow> rows;
    const QStringList &names = TablespaceGridOptions();
    for (int i = 0; i < names.size(); ++i)
        rows << TTablespaceOptionRow{names.at(i), grdTbsOption->Cells(1, i + 1).trimmed()};
    return rows;
}

// Adds the options the grid has no row for, so that a tablespace made anew does not lose them. A
// stored option is split at its first "=": "a=b=c" gives the name "a" and the value "b=c".
QList<TTablespaceOptionRow> TfrmTBS::AllOptionRows() const
{
    QList<TTablespaceOptionRow> rows = OptionRows();
    for (const QString &o : FDef.Options) {
        const QString name = o.section(u'=', 0, 0).trimmed();
        if (!TablespaceGridOptions().contains(name))
            rows << TTablespaceOptionRow{name, o.section(u'=', 1).trimmed()};
    }
    return rows;
}

// Joins the loaded entries of grantees without a line and the current ticks of those with one.
// Leaving out the loaded entries of listed roles keeps an unticked role from coming back and a
// ticked one from appearing twice.
QList<TAclEntry> TfrmTBS::CurrentAcl() const
{
    QList<TAclEntry> acl;
    // Without an access list the owner holds CREATE with the grant option implicitly.
    if (FDef.AclNull && !FDef.Owner.isEmpty())
        acl << TAclEntry{FDef.Owner, QStringLiteral("C*"), FDef.Owner};
    for (const TAclEntry &e : FDef.Acl)
        if (!FRoles.contains(e.Grantee))
            acl << e;
    // A grant option ticked without CREATE yields no entry, since the left tick decides whether
    // the role is listed at all.
    for (int i = 0; i < chkRole->count(); ++i)
        if (chkRole->CheckedL(i))
            acl << TAclEntry{chkRole->RoleOfLine(i), chkRole->CheckedR(i) ? QStringLiteral("C*") : QStringLiteral("C"),
                             FDef.Owner};
    return acl;
}

// As soon as one tick differs, the access list has to be written out, and the owner's implicit
// right becomes an explicit entry in CurrentAcl.
bool TfrmTBS::CurrentAclNull() const
{
    return FDef.AclNull && !chkRole->IsChanged();
}

// True only when the compile has to replace an existing tablespace by one in another folder.
// GetSourceCreate and GetSourceDrop both ask this, and they must get the same answer: otherwise
// the old tablespace could be dropped twice or not at all.
bool TfrmTBS::Moving() const
{
    // A tablespace that is gone is made anew at the folder typed: nothing to move.
    return !IsNew() && !ObjectGone() && SourceMode == smShow && DefinePageShown() && txtDir->IsChanged();
}

// ALTER TABLESPACE has no form that changes the folder, so an edited folder can't go through
// GetSourceAlter.
bool TfrmTBS::MustRecreate() const
{
    return TObjectEditor::MustRecreate() || txtDir->IsChanged();
}

void TfrmTBS::RefuseInsideBlock() const
{
    RefuseTablespaceDDLInsideBlock(OwnerForm());
}

// A missing form or connection passes without a message. In an open block the user is told to
// commit or roll back, and EAbort stops the caller before any statement is sent.
void RefuseTablespaceDDLInsideBlock(TkdConnForm *Owner)
{
    db::Connection *c = Owner ? Owner->dbsMain() : nullptr;
    if (c && c->inTransaction()) {
        ShowMessageBox(QStringLiteral("表領域の作成・削除はトランザクションブロック内では実行できません。\r\n"
                                      "コミットまたはロールバックしてから実行して下さい。"),
                       MB_ICONWARNING | MB_OK);
        throw EAbort();
    }
}

void TfrmTBS::ValidateInput()
{
    if (txtDir->IsNull())
        Refuse(QStringLiteral("ディレクトリを入力して下さい。"), txtDir);
    const QList<TTablespaceOptionRow> rows = OptionRows();
    for (int i = 0; i < rows.size(); ++i)
        if (!IsTablespaceOptionValue(rows.at(i).second)) {
            // Puts the cursor on the first bad value, so the user lands in the cell the message is
            // about.
            grdTbsOption->SetCurrentCell(1, i + 1);
            Refuse(QStringLiteral("値には数値を入力して下さい。"), grdTbsOption);
        }
    // Altering the owner, options or grants may run inside a transaction block, so the check is
    // made only when a CREATE or DROP is due.
    if (MustRecreate())
        RefuseInsideBlock();
}

// In create mode each line is handed on, since nothing has been granted yet. Otherwise only the
// changed lines are, together with the grant option they were loaded with, so that the right GRANT
// or REVOKE can be chosen.
void TfrmTBS::GetSourceGrant(QStringList &Lines, bool CreateMode) const
{
    if (!CreateMode && !chkRole->IsChanged())
        return;
    for (int i = 0; i < chkRole->count(); ++i) {
        if (!CreateMode && !chkRole->IsChangedLines(i))
            continue;
        Lines << TablespaceGrantLines(NameText(), chkRole->RoleOfLine(i), chkRole->CheckedL(i), chkRole->CheckedR(i),
                                      L_wRoleR.value(i), CreateMode);
    }
}

// Has four outcomes: the stored definition in text mode, a plain CREATE for a new tablespace, the
// move through a temporary name, and the full script for the source page.
void TfrmTBS::GetSourceCreate(QStringList &Lines)
{
    if (SourceMode == smText) {
        Lines << TablespaceScriptLines(FDef);
        return;
    }
    // The name and the folder as they stand: the name of a loaded tablespace is the catalog's
    // ("tbx " is another tablespace than "tbx"), and the server reads neither trimmed.
    const QString name = NameText();
    const QString owner = cmbOwner->currentText();
    const QString dir = txtDir->text();
    if (IsNew()) {
        Lines << TablespaceCreateLines(name, owner, dir);
        Lines << TablespaceSetLines(name, OptionRows());
        GetSourceGrant(Lines, true);
        return;
    }
    if (Moving()) {
        // The name is kept in the member because RepairMove has to find this very tablespace if
        // the script stops halfway. The options and the access list are written for the temporary
        // name, as the new tablespace bears it while they are applied.
        FTempName = TablespaceTempName();
        Lines << TablespaceMoveLines(name, FTempName, owner, dir, TablespaceSetLines(FTempName, AllOptionRows()),
                                     TablespaceAclLines(FTempName, owner, CurrentAclNull(), CurrentAcl()));
        return;
    }
    // The source page: the whole tablespace, every option and the whole access list.
    Lines << TablespaceCreateLines(name, owner, dir);
    Lines << TablespaceSetLines(name, AllOptionRows());
    Lines << TablespaceAclLines(name, owner, CurrentAclNull(), CurrentAcl());
}

// Writes only the parts that were edited, so an untouched tablespace gives no lines.
void TfrmTBS::GetSourceAlter(QStringList &Lines)
{
    const QString name = NameText();
    if (cmbOwner->IsChanged())
        Lines << TablespaceOwnerLines(name, cmbOwner->currentText());
    if (grdTbsOption->IsChanged())
        Lines << TablespaceOptionLines(name, OptionRows());
    GetSourceGrant(Lines, false);
}

// Names the roles the pending statements rely on. With a plain alter these are the roles of
// changed lines, including ones just unticked, and a changed owner; with a new tablespace they are
// the ticked roles, the owner and the other grantees. A name found in neither role list is left
// out.
QList<TFollowedPart> TfrmTBS::FollowedParts() const
{
    if (SourceMode != smShow || SourcePageShown() || !DefinePageShown())
        return {};
    const bool all = MustRecreate();
    QList<TkdCatalogObject> parts;
    // A role the lists offered, by the OID they read it with: the login roles of the owner box
    // (read with the definition), then the group roles of the role list.
    auto add = [&](const QString &Name) {
        std::optional<TkdCatalogObject> role = RoleNamed(FOwners, Name);
        if (!role)
            role = RoleNamed(FRoleObjects, Name);
        // One role can be owner and grantee at once; comparing OIDs lists it a single time.
        if (role && std::none_of(parts.cbegin(), parts.cend(), [&](const TkdCatalogObject &p) { return p.Oid == role->Oid; }))
            parts << *role;
    };
    for (int i = 0; i < chkRole->count(); ++i)
        if (all ? chkRole->CheckedL(i) : chkRole->IsChangedLines(i))
            add(chkRole->RoleOfLine(i));
    if (all || cmbOwner->IsChanged())
        add(cmbOwner->currentText());
    // A tablespace made anew (moved to another folder) gets the whole access list again: the
    // grantees the list shows no line of (login roles) as the definition named them.
    if (all && !CurrentAclNull())
        for (const TAclEntry &e : CurrentAcl())
            if (e.Grantee != QLatin1String("public"))
                add(e.Grantee);
    return FollowedPartsOf(parts);
}

void TfrmTBS::GetSourceDrop(QStringList &Lines)
{
    // A location change drops the old tablespace only once the new one stands.
    if (Moving())
        return;
    Lines << TablespaceDropLines(NameText());
}

// DROP TABLESPACE knows no CASCADE, so the argument changes nothing.
QString TfrmTBS::DropStatement(bool Cascade) const
{
    Q_UNUSED(Cascade);
    return TablespaceDropLines(NameText()).first();
}

void TfrmTBS::Compile()
{
    // A script built earlier may have left a name here; clearing it keeps RepairMove from acting
    // on a move this compile did not start.
    FTempName.clear();
    try {
        TObjectEditor::Compile();
    } catch (...) {
        // The repair also runs after a failure, and the first error is then raised again, so the
        // user still learns why the compile stopped.
        RepairMove();
        throw;
    }
    RepairMove();
}

// Tells from the names that exist how far the move came. No temporary tablespace means it was
// finished or never begun; both names mean the old one was not dropped; the temporary name alone
// means only the rename is missing.
void TfrmTBS::RepairMove()
{
    if (FTempName.isEmpty() || !OwnerForm())
        return;
    const QString temp = FTempName;
    // Cleared before any statement runs, so a repair that fails is not tried again with the same
    // name.
    FTempName.clear();
    try {
        if (!TablespaceExists(OwnerForm(), temp))
            return;
        if (TablespaceExists(OwnerForm(), NameText())) {
            // The old tablespace still stands: the new one goes again, nothing changed.
            OwnerForm()->ExecuteSQL(TablespaceDropLines(temp).first());
        } else {
            // The old tablespace is gone, so the new one is the only one left and must be kept:
            // the rename completes the move.
            OwnerForm()->ExecuteSQL(QStringLiteral("ALTER TABLESPACE ") + QuoteIdentifier(temp)
                                    + QStringLiteral(" RENAME TO ") + QuoteIdentifier(NameText()));
            ShowDefine();
        }
    } catch (const EAbort &) {
    } catch (const std::exception &e) {
        // The error is shown here and not raised, because Compile may be handling the failure of
        // the script and that error must not be replaced.
        ShowError(QStringLiteral("一時的な表領域 %1 を片付けられませんでした。\r\n").arg(temp) + QString::fromUtf8(e.what()));
    }
}

void TfrmTBS::actDeleteTablespace()
{
    if (IsNew())
        return;
    RefuseInsideBlock();
    // A failed DROP raises to the guard, which shows the server's message with the error icon.
    actDeleteExecute();
}

// Lists the relations of the connected database. Both size labels are emptied first, and an empty
// lblSelfUseSize later tells that the reading was cut short.
void TfrmTBS::ShowContents()
{
    TkdWaitCursor wait;
    lblAllUseSize->clear();
    lblSelfUseSize->clear();
    TkdConnForm *conn = OwnerForm();
    TListFill fill(lstObject, conn->dbsMain());
    fill.Clear();
    qint64 sum = 0;
    bool stopped = false;
    try {
        // The rows are read behind a cursor in blocks of a bounded size, so no single wait
        // for the server is long, and kept as texts in one block (a tablespace may hold
        // 100,000 relations). The size column is written digit by digit, as KiloBytesText does.
        db::Query query(conn->dbsMain());
        query.setSql(TablespaceContentsSQL());
        query.paramByName(QStringLiteral("DB_NAME")).setAsString(conn->ConnectionParam(QStringLiteral("Database")));
        query.paramByName(QStringLiteral("TBL_SPACE")).setAsString(NameText());
        query.setFetchRows(kContentsBlockRows);
        query.setMaxFetchRows(kContentsBlockRows);
        query.open();
        // A sixth cell, not shown, holds the relation's OID: a drop reaches that relation.
        auto texts = std::make_shared<TListTexts>(6);
        texts->SetAlignment(4, Qt::AlignRight | Qt::AlignVCenter);
        TkdMainForm *host = TkdMainForm::Instance();
        // With a UTF8 client encoding the bytes from the server are stored as they come; any other
        // encoding has to go through QString to become UTF-8.
        const bool utf8 = conn->dbsMain()->clientEncoding() == QLatin1String("UTF8");
        auto cell = [&texts, utf8](const db::Field &f) {
            if (utf8)
                texts->AddCell(f.raw());
            else
                texts->AddCell(f.asString().toUtf8());
        };
        QHash<QByteArray, int> codes; // type name → image index, asked once per kind
        int row = 0;
        char digits[32];
        while (!query.eof()) {
            if (fill.Escape()) {
                stopped = true;
                break;
            }
            const QByteArrayView type = query.field(2).raw();
            // The key borrows the bytes of the field, so a lookup copies nothing. The insert below
            // makes its own copy, as the entry has to outlive the current row.
            auto known = codes.constFind(QByteArray::fromRawData(type.data(), type.size()));
            if (known == codes.constEnd()) {
                const int code = ObjectTypeOfName(query.field(2).asString());
                known = codes.insert(type.toByteArray(), code);
                // An unknown type name has a negative code and gets no icon, but it is kept in the
                // hash as well and so is not looked up again.
                if (host && code >= 0)
                    texts->SetIcon(code, host->Image(code));
            }
            // Whole kilobytes, rounded down: 8192 bytes give 8 and 1000 bytes give 0. The sum adds
            // these rounded values, so it agrees with the sizes shown in the rows.
            const qint64 kb = query.field(5).asLargeInt() / 1024;
            // The cells must follow in column order: name, type, schema, owner, size, OID.
            // StoredObject and the drop and open actions read them back by these positions.
            texts->BeginRow(known.value());
            cell(query.field(1));
            cell(query.field(2));
            cell(query.field(3));
            cell(query.field(4));
            texts->AddCell(GroupedDigits(kb, digits));
            cell(query.field(6));
            sum += kb;
            // Each item holds the shared text block and its own row number, so the block lives as
            // long as an item uses it. The number must rise in step with BeginRow.
            fill.Add(new TListTextItem(texts, row++));
            query.next();
        }
        query.close();
        fill.Finish();
        lblSelfUseSize->setText(KiloBytesText(sum));
        // The total of every database comes after the list: the server walks the
        // tablespace's files for it, which takes long for a tablespace of many relations.
        if (!stopped) {
            fill.Pump(true);
            ShowTotalSize();
        }
    } catch (const std::exception &e) {
        // Esc while the server worked cancelled the call: the rows read so far stay.
        if (!CancelledByUser(e))
            throw;
    }
    fill.Finish();
    // Still empty when the call was cancelled before the list was complete; the label then shows
    // the sum of the rows read so far.
    if (lblSelfUseSize->text().isEmpty())
        lblSelfUseSize->setText(KiloBytesText(sum));
    UpdateActions();
}

// Shows the size over all databases to a superuser only. For anyone else the label says the value
// is hidden, and the slow size query is not sent.
void TfrmTBS::ShowTotalSize()
{
    TkdConnForm *conn = OwnerForm();
    db::Query *su = conn->OpenSQL(TablespaceSuperUserSQL(), {conn->ConnectionParam(QStringLiteral("User_Name"))});
    const bool superUser = !su->eof() && su->field(0).asBoolean();
    su->close();
    if (!superUser) {
        lblAllUseSize->setText(QStringLiteral("(非表示)"));
        return;
    }
    db::Query *q = conn->OpenSQL(TablespaceSizeSQL(), {NameText()});
    lblAllUseSize->setText(q->eof() ? QString() : KiloBytesText(q->field(0).asLargeInt() / 1024));
    q->close();
}

void TfrmTBS::actOpenObjectExecute()
{
    const QList<QTreeWidgetItem *> selected = lstObject->selectedItems();
    if (selected.isEmpty())
        return;
    // Collects the selected rows from top to bottom, so the objects open in the order the user
    // sees and not in the order they were selected.
    QList<QTreeWidgetItem *> ordered;
    for (int i = 0; i < lstObject->topLevelItemCount(); ++i)
        if (lstObject->topLevelItem(i)->isSelected())
            ordered << lstObject->topLevelItem(i);
    TkdLoopScope loop;
    int count = 0;
    for (QTreeWidgetItem *item : ordered) {
        if (loop.Step(++count, int(ordered.size())))
            break;
        const int code = item->data(0, Qt::UserRole).toInt();
        OwnerForm()->OpenObject(code, item->text(2), item->text(0), TOpenMode(TkdOption::Global().OpenMode), false,
                                0, 0, QString());
        // A row loses its selection only after its object was opened. If the loop is stopped or an
        // object fails to open, the rows still selected are those left to do.
        item->setSelected(false);
    }
}

void TfrmTBS::actDelObjectExecute()
{
    const QList<QTreeWidgetItem *> selected = lstObject->selectedItems();
    if (selected.isEmpty())
        return;
    bool cascadeOffered = false;
    // CASCADE is offered as soon as one selected row has a DROP statement at all.
    for (QTreeWidgetItem *i : selected)
        if (!StoredObjectDropSQL(i->text(1), i->text(2), i->text(0), false).isEmpty())
            cascadeOffered = true;
    bool cascade = false;
    if (!AskDropRows(cascadeOffered, cascade))
        return;
    // The destructor refreshes the actions on every way out, also when a drop throws, since the
    // rows and the selection may have changed by then.
    struct TEnd {
        TfrmTBS *w;
        ~TEnd() { w->UpdateActions(); }
    } end{this};
    // A table's DROP takes its indexes (and with CASCADE more) along: their rows are done.
    const TDropOutcome out = DropSelectedRows(
        lstObject, OwnerForm(), TkdOption::Global().DelErr, true, &StoredObject,
        [cascade](QTreeWidgetItem *i) { return StoredObjectDropSQL(i->text(1), i->text(2), i->text(0), cascade); },
        [](QTreeWidgetItem *i) { return i->text(2) + QLatin1Char('.') + i->text(0); });
    ShowDropOutcome(out);
}

void TfrmTBS::btnDirClick()
{
    const QString dir = PromptOpenFile({this, QStringLiteral("出力先を選択して下さい。"), txtDir->text(), QString(), true});
    // An empty result means no folder was chosen, and the text already typed stays.
    if (dir.isEmpty())
        return;
    // Setting the text counts as an edit just like typing: textChanged calls OnChange, and a
    // folder different from the saved one makes the next compile a move.
    txtDir->setText(dir);
}
