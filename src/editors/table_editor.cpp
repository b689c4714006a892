#include "editors/table_editor.h"

#include "browser/fobject.h"
#include "editors/catalog_lookup.h"
#include "controls/kdgrid.h"
#include "controls/kdstdctl.h"
#include "controls/page_scroller.h"
#include "controls/fprint.h"
#include "core/deparse_path.h"
#include "core/kddialogsupport.h"
#include "core/kdsub_catalog.h"
#include "core/kdsub_msg.h"
#include "core/kdsub_service.h"
#include "core/kdsub_options.h"
#include "core/kdsub_text.h"
#include "editors/definition_document.h"
#include "editors/table_rebuild.h"
#include "frames/data_frame.h"
#include "frames/filter_panel.h"
#include "frames/memo_dialog.h"
#include "frames/storage_frame.h"
#include "platform/db/dbconnection.h"
#include "platform/db/dberror.h"
#include "core/kdreg.h"
#include "browser/ffldlist.h"

#include <QAction>
#include <QPointer>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QSet>
#include <optional>
#include <QMdiSubWindow>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Type texts that take a length, a precision or a precision and scale in the 長さ column.
bool TakesLength(const QString &Type)
{
    static const QStringList types = [] {
        QStringList l;
        for (const char *t : {"character", "char", "character varying", "varchar", "bit", "bit varying", "numeric",
                              "national character", "national character varying"})
            l << QLatin1String(t) << QLatin1String(t) + QStringLiteral("[]");
        for (const char *t : {"interval", "interval SECOND", "interval DAY TO SECOND", "interval HOUR TO SECOND",
                              "interval MINUTE TO SECOND"})
            l << QLatin1String(t) << QLatin1String(t) + QStringLiteral("[]");
        return l;
    }();
    return types.contains(TrimBlanks(Type));
}

// Image codes of the tree's nodes: the object-type codes of their editors.
constexpr int kConstraintNode = 66, kIndexNode = 46, kTriggerNode = 57;
constexpr int kNodeCode = Qt::UserRole, kNodeSchema = Qt::UserRole + 1, kNodeOid = Qt::UserRole + 2;

QString TableLayoutKey()
{
    return QString::fromUtf16(kMainKey) + QStringLiteral("\\GUI\\TABLE");
}

} // namespace

const TEditorPolicy &TfrmTable::TablePolicy()
{
    static const TEditorPolicy policy = [] {
        TEditorPolicy p;
        p.Kind = QStringLiteral("TABLE");
        p.LayoutKey = QStringLiteral("TABLE");
        p.CaptionMode = 3;
        p.ObjType = 45;
        p.OfferCascade = true;
        // Nothing to change is no fault here: the table simply stands as the window shows it.
        p.NoChangeIcon = MB_ICONINFORMATION;
        return p;
    }();
    return policy;
}

// The data command (open mode データ) opens an existing table on its rows.
QWidget *TfrmTable::OpeningPage(TOpenMode Mode, bool New)
{
    if (!New && Mode == omData)
        return tabData;
    return TObjectEditor::OpeningPage(Mode, New);
}

QWidget *TfrmTable::Open(TkdConnForm *Owner, const TObjectArgs &Args)
{
    const QString caption = CaptionFor(Owner, TablePolicy(), Args.Schema, Args.ObjectName, Args.TableName);
    // Input that arrives while the window is built stays here until it is open and its rows
    // are read: in the queue, the waits for the server would drop it.
    TkdHeldInput held;
    auto *w = qobject_cast<TfrmTable *>(OpenEditorWindow<TfrmTable>(Owner, Args, caption, [&] {
        auto *made = new TfrmTable(Owner, Args, smShow);
        // Building the window (its pages, grids and frames) and loading and showing it are two
        // pieces of work of about the same size; the event loop runs once between them, so the
        // other windows keep painting and no single piece holds the window thread long. The
        // new window is not shown yet; input that arrives meanwhile is held back and delivered
        // afterwards.
        QPointer<TfrmTable> alive(made);
        held.RunEvents();
        if (!alive)
            throw EAbort(); // its connection window went away meanwhile
        return made;
    }));
    // Opened on its data page (the data command), the rows are read at once: the page was set
    // without the page-change signal that reads them otherwise.
    if (w && !w->IsNew() && w->pagObject->currentWidget() == w->tabData)
        GuardedCall([w] { w->ShowData(); });
    return w;
}

TfrmTable::TfrmTable(TkdConnForm *Owner, const TObjectArgs &Args, TSourceMode Mode)
    : TObjectEditor(Owner, TablePolicy(), Mode)
{
    setObjectName(QStringLiteral("frmTable"));
    resize(760, 520);
    SetTaskIcon(45);

    auto *page = new QVBoxLayout(tabDefine);
    auto *commentRow = new QHBoxLayout;
    commentRow->addWidget(new QLabel(QStringLiteral("コメント"), tabDefine));
    txtComment = new TkdStrEdit(tabDefine);
    txtComment->setObjectName(QStringLiteral("txtComment"));
    commentRow->addWidget(txtComment, 1);
    page->addLayout(commentRow);

    ToolBar1 = new QToolBar(tabDefine);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    btnColInsert = ToolBar1->addAction(QStringLiteral("列の追加"));
    btnColInsert->setObjectName(QStringLiteral("btnColInsert"));
    btnColDelete = ToolBar1->addAction(QStringLiteral("列の削除"));
    btnColDelete->setObjectName(QStringLiteral("btnColDelete"));
    actColUp = ToolBar1->addAction(QStringLiteral("上へ移動"));
    actColUp->setObjectName(QStringLiteral("actColUp"));
    actColDown = ToolBar1->addAction(QStringLiteral("下へ移動"));
    actColDown->setObjectName(QStringLiteral("actColDown"));
    page->addWidget(ToolBar1);

    auto *split = spl1 = new QSplitter(Qt::Vertical, tabDefine);
    split->setObjectName(QStringLiteral("spl1"));
    grdColumn = new TkdStringGrid(split);
    grdColumn->setObjectName(QStringLiteral("grdColumn"));
    grdColumn->SetColCount(7);
    grdColumn->SetRowCount(2);
    grdColumn->SetHeader({QStringLiteral("主キー"), QStringLiteral("項目名"), QStringLiteral("型"),
                          QStringLiteral("長さ"), QStringLiteral("必須"), QStringLiteral("省略時値"),
                          QStringLiteral("コメント")});
    grdColumn->SetEditStyles(tgcKey, geCheckBox);
    grdColumn->SetEditStyles(tgcType, gePickList);
    grdColumn->SetEditStyles(tgcNotNull, geCheckBox);
    grdColumn->SetEditStyles(tgcDefault, geEllipsis);
    grdColumn->SetEditStyles(tgcComment, geEllipsis);
    const int widths[] = {48, 175, 100, 92, 39, 107, 133};
    for (int i = 0; i < 7; ++i)
        grdColumn->setColumnWidth(i, widths[i]);
    grdColumn->horizontalHeader()->setStretchLastSection(true);
    grdColumn->verticalHeader()->setDefaultSectionSize(18);
    grdColumn->OnGetPickListitems = [this](int ACol, int, QStringList &AItems) {
        if (ACol != tgcType)
            return;
        // The connection window's type list, read once per window.
        if (FDataType.isEmpty())
            if (auto *conn = dynamic_cast<TfrmObject *>(OwnerForm()))
                conn->GetDataType(FDataType, 45);
        AItems = FDataType;
    };
    grdColumn->Model()->CanEditCell = [this](int ACol, int ARow) { return CanEditColumnCell(ACol, ARow); };
    lstConst = new QTreeWidget(split);
    lstConst->setObjectName(QStringLiteral("lstConst"));
    lstConst->setHeaderLabels({QStringLiteral("名前"), QStringLiteral("タイプ"), QStringLiteral("パラメータ")});
    lstConst->setColumnWidth(0, 180);
    lstConst->setColumnWidth(1, 140);
    lstConst->setContextMenuPolicy(Qt::CustomContextMenu);
    lstConst->installEventFilter(this);
    popConst = new QMenu(lstConst);
    popConst->setObjectName(QStringLiteral("popConst"));
    mnuConstOpen = popConst->addAction(QStringLiteral("開く(&O)"));
    mnuConstOpen->setObjectName(QStringLiteral("mnuConstOpen"));
    mnuConstDelete = popConst->addAction(QStringLiteral("削除(&D)"));
    mnuConstDelete->setObjectName(QStringLiteral("mnuConstDelete"));
    mnuConstNew = popConst->addAction(QStringLiteral("新規作成(&N)"));
    mnuConstNew->setObjectName(QStringLiteral("mnuConstNew"));
    if (TkdMainForm *host = TkdMainForm::Instance()) {
        mnuConstOpen->setIcon(host->Image(17));
        mnuConstDelete->setIcon(host->Image(41));
    }
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);
    page->addWidget(split, 1);

    // The storage page: tablespace, storage type, autovacuum settings, parents.
    tabStorage = new QWidget;
    tabStorage->setObjectName(QStringLiteral("tabStorage"));
    auto *storage = new QVBoxLayout(tabStorage);
    fraStorage = new TfraStorage(tabStorage);
    fraStorage->setObjectName(QStringLiteral("fraStorage"));
    // Its groups need more height than the work area of the main window's first size gives:
    // they scroll inside the page there.
    storage->addWidget(KdPageScroller(fraStorage, tabStorage));
    pagObject->insertTab(1, tabStorage, QStringLiteral("領域情報"));

    // The data page: the filter panel over the rows.
    tabData = new QWidget;
    tabData->setObjectName(QStringLiteral("tabData"));
    auto *data = new QVBoxLayout(tabData);
    data->setContentsMargins(2, 2, 2, 2);
    splWhere = new QSplitter(Qt::Vertical, tabData);
    splWhere->setObjectName(QStringLiteral("splWhere"));
    pnlWhere = new TfraFilterPanel(TFilterStyle::Table(), splWhere);
    // Without a limit from the opener the page still opens at a bounded number of rows.
    pnlWhere->SetRowLimit(Args.DefTopRecord > 0 ? Args.DefTopRecord : 1000);
    fraData = new TfraData(splWhere);
    fraData->setObjectName(QStringLiteral("fraData"));
    splWhere->setStretchFactor(0, 0);
    splWhere->setStretchFactor(1, 1);
    splWhere->setSizes({TFilterStyle::Table().PanelHeight, 400});
    data->addWidget(splWhere, 1);
    pagObject->insertTab(2, tabData, QStringLiteral("データ"));
    pnlWhere->OnChooseColumns = [this](QStringList &Columns) {
        TfrmFieldList::ShowWindow(OwnerForm(), SchemaText(), NameText(), Columns);
    };
    connect(pnlWhere, &TfraFilterPanel::ExecRequested, this, [this] { GuardedCall([this] { Reload(); }); });

    ShowSchemaBox(Args.Schema, Args.ObjectName, Mode);
    txtName->setText(Args.ObjectName);
    EnsureInputRow();

    // 生成 opens the test-data generator.
    AddDataGenerateAction(actDelete);
    // The output menu: print and file save of the CREATE text.
    TOutputMenu output;
    output.Before = actRefresh;
    output.ObjectSubmenu = true;
    AddOutputMenu(output);
    // Report entries: definition documents of the table as the window shows it, the storage
    // type and the tablespace as the storage page's boxes stand (edits not yet compiled too).
    if (Mode == smShow)
        AddReportEntries(this, rtTable, mnuOutput, [this] {
            TDefinitionSnapshot s = TableSnapshot(ControlsDef(), FLoaded);
            // 標準 on the page is the table's own persistence as read: an UNLOGGED table's
            // stays ログなし.
            const QString type = fraStorage->cmbStorageType->currentText();
            if (type != QStringLiteral("標準"))
                s.StorageType = type;
            s.Tablespace = fraStorage->cmbTBS->currentText();
            return s;
        });

    FinishSetup();
    connect(txtComment, &QLineEdit::textChanged, this, [this] { OnChange(); });
    connect(grdColumn, &TkdStringGrid::OnSetEditText, this, [this](TkdStringGrid *, int ACol, int ARow, const QString &) {
        // A primary-key column is NOT NULL: the key mark sets 必須, which stays while it is set.
        if ((ACol == tgcKey || ACol == tgcNotNull) && grdColumn->Checked(tgcKey, ARow) && !grdColumn->Checked(tgcNotNull, ARow))
            grdColumn->SetChecked(tgcNotNull, ARow, true);
        // Anything typed or ticked in the empty last row makes it a column: a new empty row
        // follows at once, whichever cell was filled first.
        if (ARow == grdColumn->RowCount() - 1 && !grdColumn->Cells(ACol, ARow).isEmpty())
            EnsureInputRow();
        if (ACol == tgcType) {
            grdColumn->WidenColumnToTexts(tgcType);
            GuardedCall([this, ARow] { FollowChosenType(ARow); });
        }
        OnChange();
    });
    connect(grdColumn->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { UpdateActions(); });
    connect(grdColumn, &TkdStringGrid::OnEditButtonClick, this, [this](TkdStringGrid *) {
        GuardedCall([this] {
            const int col = grdColumn->Col();
            const int row = grdColumn->Row();
            if ((col != tgcDefault && col != tgcComment) || row < 1)
                return;
            QString text = grdColumn->Cells(col, row);
            if (TfrmMemo::ShowWindow(text) == 1 && text != grdColumn->Cells(col, row))
                grdColumn->StoreEditText(col, row, text);
        });
    });
    connect(lstConst, &QWidget::customContextMenuRequested, this, [this](const QPoint &At) {
        // A right click selects the node under it first.
        if (QTreeWidgetItem *item = lstConst->itemAt(At))
            lstConst->setCurrentItem(item);
        UpdateConstMenu();
        popConst->popup(lstConst->viewport()->mapToGlobal(At));
    });
    connect(lstConst, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *, int) {
        GuardedCall([this] { mnuConstOpenClick(); });
    });
    connect(mnuConstOpen, &QAction::triggered, this, [this] { GuardedCall([this] { mnuConstOpenClick(); }); });
    connect(mnuConstDelete, &QAction::triggered, this, [this] { GuardedCall([this] { mnuConstDeleteClick(); }); });
    connect(mnuConstNew, &QAction::triggered, this, [this] { GuardedCall([this] { mnuConstNewClick(); }); });
    connect(btnColInsert, &QAction::triggered, this, [this] { GuardedCall([this] { btnColInsertClick(); }); });
    connect(btnColDelete, &QAction::triggered, this, [this] { GuardedCall([this] { btnColDeleteClick(); }); });
    connect(actColUp, &QAction::triggered, this, [this] { GuardedCall([this] { MoveColumn(-1); }); });
    connect(actColDown, &QAction::triggered, this, [this] { GuardedCall([this] { MoveColumn(1); }); });
    connect(pagObject, &QTabWidget::currentChanged, this, [this](int) {
        if (pagObject->currentWidget() == tabData && !IsNew())
            GuardedCall([this] { ShowData(); });
        UpdateActions();
    });
    UpdateActions();
}

void TfrmTable::ChangedIsNewEditor()
{
    // A new table has no rows to show yet: besides the source, privilege and reference pages
    // that the base hides, its data page waits until the table exists (the definition and
    // storage pages stay).
    if (tabData)
        pagObject->setTabVisible(pagObject->indexOf(tabData), !IsNew());
}

bool TfrmTable::CanEditColumnCell(int ACol, int ARow) const
{
    if (ACol == tgcType)
        return !TrimBlanks(grdColumn->Cells(tgcName, ARow)).isEmpty();
    if (ACol == tgcLength)
        return TakesLength(grdColumn->Cells(tgcType, ARow));
    return true;
}

void TfrmTable::UpdateEditorActions()
{
    // A TOAST table is shown, never changed.
    const bool toast = IsToastObject();
    if (toast)
        actCompile->setEnabled(false);
    actDelete->setEnabled(!IsNew() && !toast && pagObject->currentWidget() != tabData);
    const int row = grdColumn->Row();
    const int rows = grdColumn->RowCount();
    actColUp->setEnabled(row > 1 && row < rows - 1);
    actColDown->setEnabled(row >= 1 && row < rows - 2);
}

void TfrmTable::LoadWindowLayout()
{
    TObjectEditor::LoadWindowLayout();
    TkdRegistry &reg = SharedRegistry();
    if (!reg.OpenKey(TableLayoutKey(), true))
        return;
    FConstHeight = reg.GetInteger(QStringLiteral("ConstHeight"), -1);
    reg.CloseKey();
}

void TfrmTable::SaveWindowLayout()
{
    TObjectEditor::SaveWindowLayout();
    if (SourceMode == smText || !FConstHeightShown)
        return;
    TkdRegistry &reg = SharedRegistry();
    if (!reg.OpenKey(TableLayoutKey(), true))
        return;
    reg.WriteInteger(QStringLiteral("ConstHeight"), spl1->sizes().value(1));
    reg.CloseKey();
}

void TfrmTable::showEvent(QShowEvent *Event)
{
    TObjectEditor::showEvent(Event);
    if (FConstHeightShown)
        return;
    // The tree's stored height (a third of the page by default) is placed once the splitter
    // has its size, that is when the definition page is first shown.
    if (!spl1->isVisible()) {
        connect(pagObject, &QTabWidget::currentChanged, this, [this] {
            if (!FConstHeightShown && spl1->isVisible())
                showEvent(nullptr);
        });
        return;
    }
    FConstHeightShown = true;
    const int total = spl1->height() - spl1->handleWidth();
    const int tree = FConstHeight > 0 ? qMin(FConstHeight, total) : total / 3;
    spl1->setSizes({total - tree, tree});
}

bool TfrmTable::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == lstConst && Event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(Event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            GuardedCall([this] { mnuConstOpenClick(); });
            return true;
        }
        if (key == Qt::Key_Delete) {
            GuardedCall([this] { mnuConstDeleteClick(); });
            return true;
        }
    }
    return TObjectEditor::eventFilter(Watched, Event);
}

QTreeWidgetItem *TfrmTable::ConstNode(bool AnyLevel) const
{
    QTreeWidgetItem *item = lstConst->currentItem();
    if (IsNew() || !item || (!AnyLevel && !item->parent()))
        return nullptr;
    return item;
}

void TfrmTable::UpdateConstMenu()
{
    const bool toast = IsToastObject();
    QTreeWidgetItem *node = ConstNode(false);
    QTreeWidgetItem *any = ConstNode(true);
    mnuConstOpen->setEnabled(node != nullptr);
    mnuConstDelete->setEnabled(node && !toast);
    mnuConstNew->setEnabled(any && !toast);
    // "新規作成" shows the image of the kind it makes.
    mnuConstNew->setIcon(any && !toast ? any->icon(0) : QIcon());
}

void TfrmTable::mnuConstOpenClick()
{
    QTreeWidgetItem *node = ConstNode(false);
    if (!node)
        return;
    const int code = node->data(0, kNodeCode).toInt();
    const QString schema = node->data(0, kNodeSchema).toString();
    const TOpenMode mode = TkdOption::Global().OpenMode;
    switch (code) {
    case kIndexNode: OwnerForm()->OpenObject(code, schema, node->text(0), mode); break;
    case kTriggerNode: OwnerForm()->OpenObject(code, schema, node->text(0), mode, false, 0, 0, FLoaded.Name); break;
    case kConstraintNode: OwnerForm()->OpenObject(code, FLoaded.Schema, node->text(0), omDefine, false, 0, 0, FLoaded.Name); break;
    default: break;
    }
}

void TfrmTable::mnuConstDeleteClick()
{
    QTreeWidgetItem *node = ConstNode(false);
    if (!node || IsToastObject())
        return;
    const int code = node->data(0, kNodeCode).toInt();
    const QString schema = node->data(0, kNodeSchema).toString();
    const QString name = QuoteIdentifier(node->text(0), true);
    const QString table = QuoteIdentifier(FLoaded.Schema, true) + QLatin1Char('.') + QuoteIdentifier(FLoaded.Name, true);
    QString question, done, sql;
    switch (code) {
    case kIndexNode:
        question = QStringLiteral("インデックスを削除しますか？");
        done = QStringLiteral("インデックスが削除されました。");
        sql = QStringLiteral("DROP INDEX ") + QuoteIdentifier(schema, true) + QLatin1Char('.') + name;
        break;
    case kTriggerNode:
        question = QStringLiteral("トリガーを削除しますか？");
        done = QStringLiteral("トリガーが削除されました。");
        sql = QStringLiteral("DROP TRIGGER ") + name + QStringLiteral(" ON ") + table;
        break;
    case kConstraintNode:
        question = QStringLiteral("制約を削除しますか？");
        done = QStringLiteral("制約が削除されました。");
        sql = QStringLiteral("ALTER TABLE ") + table + QStringLiteral(" DROP CONSTRAINT ") + name;
        break;
    default: return;
    }
    if (ShowMessageBox(question, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
        return;
    // On the table the window shows, not on another one made under its name meanwhile; and on
    // the entry's own object (by the OID the tree read), not another one of its name.
    TkdCatalogObject part;
    part.Code = code;
    part.Oid = node->data(0, kNodeOid).toUInt();
    part.Schema = code == kIndexNode ? schema : FLoaded.Schema;
    part.Name = node->text(0);
    part.Table = FLoaded.Name;
    const QScopedValueRollback dropping(FDroppingPart, std::optional<TkdCatalogObject>(part));
    RunOnFollowed(true, [this, &sql] { OwnerForm()->ExecuteSQL(sql); });
    ShowMessageBox(done, MB_ICONINFORMATION | MB_OK);
    ReadConstTree();
}

void TfrmTable::mnuConstNewClick()
{
    QTreeWidgetItem *node = ConstNode(true);
    if (!node || IsToastObject())
        return;
    const int code = node->data(0, kNodeCode).toInt();
    OwnerForm()->OpenObject(code, FLoaded.Schema, QString(), omDefine, false, 0, 0, FLoaded.Name);
}

// The tree from the catalog as it stands now; the grid and its edits stay as they are. The
// table is the one loaded, found by its identity: never what the name boxes hold.
void TfrmTable::ReadConstTree()
{
    TTableDef now;
    if (!FLoaded.Oid.isEmpty() && LoadTableDefByOid(OwnerForm(), FLoaded.Oid, now)) {
        FLoaded.Constraints = now.Constraints;
        FLoaded.Indexes = now.Indexes;
        FLoaded.Triggers = now.Triggers;
    }
    ShowConstTree();
}

void TfrmTable::EnsureInputRow()
{
    // The grid always ends with one empty row, in which a new column is typed.
    const int last = grdColumn->RowCount() - 1;
    bool empty = last >= 1;
    if (last >= 1)
        for (int c = 0; c < 7; ++c)
            if (!grdColumn->Cells(c, last).isEmpty())
                empty = false;
    if (!empty) {
        grdColumn->SetRowCount(grdColumn->RowCount() + 1);
        for (int c = 0; c < 7; ++c)
            grdColumn->SetCells(c, grdColumn->RowCount() - 1, QString());
        grdColumn->SetObjects(tgcName, grdColumn->RowCount() - 1, QVariant());
        grdColumn->SetObjects(tgcType, grdColumn->RowCount() - 1, QVariant());
    }
}

void TfrmTable::FillGrid(const TTableDef &Def)
{
    grdColumn->Clear();
    grdColumn->SetRowCount(Def.Columns.size() + 2);
    int r = 1;
    for (const TTableColumn &c : Def.Columns) {
        grdColumn->SetCells(tgcKey, r, c.PrimaryKey ? QStringLiteral("1") : QString());
        grdColumn->SetCells(tgcName, r, c.Name);
        grdColumn->SetCells(tgcType, r, c.TypeName);
        grdColumn->SetCells(tgcLength, r, c.Length);
        grdColumn->SetCells(tgcNotNull, r, c.NotNull ? QStringLiteral("1") : QString());
        grdColumn->SetCells(tgcDefault, r, c.Default);
        grdColumn->SetCells(tgcComment, r, c.Comment);
        grdColumn->SetObjects(tgcName, r, c.LoadPos);
        grdColumn->SetObjects(tgcType, r, QVariant());
        ++r;
    }
    for (int c = 0; c < 7; ++c)
        grdColumn->SetCells(c, r, QString());
    grdColumn->SetObjects(tgcName, r, QVariant());
    grdColumn->SetObjects(tgcType, r, QVariant());
    grdColumn->SetCurrentCell(tgcName, 1);
    // The type column shows every type name whole ("character varying", "timestamp without
    // time zone"): it widens as far as the widest one needs.
    grdColumn->WidenColumnToTexts(tgcType);
}

void TfrmTable::LoadDefinition()
{
    // The definition is a handful of small catalog reads: each is read whole in one round
    // trip, without a cursor around it (BEGIN, DECLARE, FETCH, then CLOSE, COMMIT), which
    // also keeps the opening of the window short.
    std::optional<TfrmObject::TScriptLoopScope> lookups;
    if (auto *conn = dynamic_cast<TfrmObject *>(OwnerForm()))
        lookups.emplace(conn);
    TTableDef def;
    bool found = false;
    {
        // The tree's keys, checks, indexes and triggers name every object outside pg_catalog
        // with its schema, whatever the session's search path (core/deparse_path.h).
        const TDeparseRegion region(OwnerForm()->dbsMain());
        TDeparseRegion::Use(OwnerForm()->dbsMain(), QString::fromLatin1(kCatalogOnlyPath));
        found = LoadTableDef(OwnerForm(), SchemaText(), NameText(), def);
    }
    if (!found)
        ObjectMissing();
    FLoaded = def;
    SetIsToastObject(def.RelKind == QLatin1Char('t'));
    txtComment->setText(def.Comment);
    FillGrid(def);
    ShowConstTree();
    fraStorage->Init(SchemaText(), NameText());
    // The storage page shows where the table is stored: its own tablespace, or the database's
    // default one. Only a choice made there afterwards moves the table (CompileDef).
    fraStorage->cmbTBS->setEditText(def.Tablespace.isEmpty() ? def.DefaultTablespace : def.Tablespace);
    fraStorage->ShowDefine();
    // The filter grid follows the columns (carry-over of its cells), each with the type its
    // values are read as (a domain's base type).
    // A login with privileges on some columns only reads and filters those (a SELECT naming
    // another is refused whole).
    QList<TFilterColumn> columns;
    QStringList hidden;
    FRowRelation = false;
    if (!FLoaded.Oid.isEmpty()) {
        const QString sql =
            QStringLiteral("SELECT CAST(a.attname AS text), "
                           "CASE WHEN pg_catalog.has_column_privilege(a.attrelid, a.attnum, 'SELECT') THEN 't' ELSE 'f' END, "
                           "CASE WHEN c.relhassubclass AND pg_catalog.has_table_privilege(c.oid, 'SELECT') THEN 't' ELSE 'f' END "
                           "FROM pg_catalog.pg_attribute a JOIN pg_catalog.pg_class c ON c.oid = a.attrelid "
                           "WHERE a.attrelid = CAST(:OID AS oid) AND a.attnum > 0 AND NOT a.attisdropped");
        for (const QStringList &r : ReadCatalogRows(OwnerForm(), sql, {FLoaded.Oid})) {
            if (r.value(1) != u"t")
                hidden << r.value(0);
            FRowRelation = r.value(2) == u"t";
        }
    }
    for (const TTableColumn &c : def.Columns)
        if (!hidden.contains(c.Name))
            columns << TFilterColumn{c.Name, c.ValueType.isEmpty() ? c.TypeName : c.ValueType};
    pnlWhere->SetObject(OwnerForm(), SchemaText(), NameText());
    pnlWhere->SetColumns(columns);
}

QHash<QString, quint32> TfrmTable::PartOids() const
{
    QHash<QString, quint32> oids;
    if (FLoaded.Oid.isEmpty() || !OwnerForm())
        return oids;
    const QString sql = QStringLiteral("SELECT 66, CAST(oid AS bigint), CAST(conname AS text) FROM pg_catalog.pg_constraint "
                                       "WHERE conrelid = CAST(:OID AS oid) "
                                       "UNION ALL SELECT 46, CAST(c.oid AS bigint), CAST(c.relname AS text) FROM pg_catalog.pg_index i "
                                       "JOIN pg_catalog.pg_class c ON c.oid = i.indexrelid WHERE i.indrelid = CAST(:OID AS oid) "
                                       "UNION ALL SELECT 57, CAST(oid AS bigint), CAST(tgname AS text) FROM pg_catalog.pg_trigger "
                                       "WHERE tgrelid = CAST(:OID AS oid) AND NOT tgisinternal");
    for (const QStringList &r : ReadCatalogRows(OwnerForm(), sql, {FLoaded.Oid}))
        oids.insert(r.value(0) + QLatin1Char(' ') + r.value(2), r.value(1).toUInt());
    return oids;
}

void TfrmTable::FollowChosenType(int Row)
{
    // The type is the one its name leads to as it is given (chosen from the list or typed):
    // kept on the row with the text it was read for.
    const QString text = TrimBlanks(grdColumn->Cells(tgcType, Row));
    const std::optional<TkdCatalogObject> type = UserTypeAsServerReads(OwnerForm(), text);
    grdColumn->SetObjects(tgcType, Row,
                          type ? QVariant(QStringList{grdColumn->Cells(tgcType, Row), QString::number(type->Oid), type->Schema,
                                                      type->Name})
                               : QVariant());
}

QList<TFollowedPart> TfrmTable::FollowedParts() const
{
    if (FDroppingPart)
        return {TFollowedPart{*FDroppingPart, {}}};
    // The types given to columns since the load (a domain, an enum), each by the OID its name
    // led to then: a column's type never becomes one another session made under that name.
    QList<TFollowedPart> parts;
    if (!Compiling())
        return parts;
    QSet<quint32> seen;
    for (int r = 1; r < grdColumn->RowCount(); ++r) {
        const QStringList given = grdColumn->Objects(tgcType, r).toStringList();
        if (given.size() != 4 || given.at(0) != grdColumn->Cells(tgcType, r) || TrimBlanks(grdColumn->Cells(tgcName, r)).isEmpty())
            continue;
        TkdCatalogObject type;
        type.Code = 55;
        type.Oid = given.at(1).toUInt();
        type.Schema = given.at(2);
        type.Name = given.at(3);
        if (!seen.contains(type.Oid)) {
            seen.insert(type.Oid);
            parts << TFollowedPart{type, {}};
        }
    }
    return parts;
}

QList<TkdFollowedColumn> TfrmTable::FollowedColumns() const
{
    QList<TkdFollowedColumn> columns;
    for (const TTableColumn &c : FLoaded.Columns)
        if (c.AttNum > 0)
            columns << TkdFollowedColumn{c.AttNum, c.Name};
    return columns;
}

void TfrmTable::ShowConstTree()
{
    lstConst->clear();
    TkdMainForm *host = TkdMainForm::Instance();
    auto node = [host](QTreeWidgetItem *item, int code, const QString &schema) {
        item->setData(0, kNodeCode, code);
        item->setData(0, kNodeSchema, schema);
        if (host)
            item->setIcon(0, host->Image(code));
        return item;
    };
    auto *cons = node(new QTreeWidgetItem(lstConst, {QStringLiteral("CONSTRAINT")}), kConstraintNode, SchemaText());
    auto *idx = node(new QTreeWidgetItem(lstConst, {QStringLiteral("INDEX")}), kIndexNode, SchemaText());
    auto *trg = node(new QTreeWidgetItem(lstConst, {QStringLiteral("TRIGGER")}), kTriggerNode, SchemaText());
    if (IsNew())
        return;
    const QString schema = FLoaded.Schema.isEmpty() ? SchemaText() : FLoaded.Schema;
    // Each entry stands for its object by OID: a drop from the tree reaches that object only.
    const QHash<QString, quint32> oids = PartOids();
    for (const TTableConstNode &n : TableConstNodes(FLoaded, schema)) {
        QTreeWidgetItem *group = n.Code == kConstraintNode ? cons : n.Code == kIndexNode ? idx : trg;
        QTreeWidgetItem *item = node(new QTreeWidgetItem(group, {n.Name, n.Kind, n.Parameter}), n.Code, n.Schema);
        item->setData(0, kNodeOid, oids.value(QString::number(n.Code) + QLatin1Char(' ') + n.Name));
    }
    lstConst->expandAll();
    lstConst->scrollToTop();
}

void TfrmTable::ShowFollowedNames(const TkdCatalogObject &Now)
{
    TObjectEditor::ShowFollowedNames(Now);
    // The statements of a compile name the table as it was loaded.
    FLoaded.Schema = Now.Schema;
    FLoaded.Name = Now.Name;
    if (fraStorage->IsInit())
        fraStorage->Rename(Now.Schema, Now.Name);
}

void TfrmTable::SaveControls()
{
    txtComment->Save();
    grdColumn->Save();
    if (!fraStorage->IsInit())
        fraStorage->Init(SchemaText(), NameText());
    fraStorage->Save();
    if (IsNew()) {
        FLoaded = TTableDef();
    }
}

TTableDef TfrmTable::ControlsDef() const
{
    TTableDef d = FLoaded;
    d.Schema = SchemaText();
    d.Name = NameText();
    d.Comment = txtComment->text();
    d.Columns.clear();
    for (int r = 1; r < grdColumn->RowCount(); ++r) {
        if (TrimBlanks(grdColumn->Cells(tgcName, r)).isEmpty())
            continue;
        const int pos = grdColumn->Objects(tgcName, r).toInt();
        TTableColumn c;
        for (const TTableColumn &o : FLoaded.Columns)
            if (pos && o.LoadPos == pos)
                c = o;
        c.LoadPos = pos;
        c.Name = grdColumn->Cells(tgcName, r);
        c.TypeName = grdColumn->Cells(tgcType, r);
        c.Length = grdColumn->Cells(tgcLength, r);
        c.NotNull = grdColumn->Checked(tgcNotNull, r);
        c.PrimaryKey = grdColumn->Checked(tgcKey, r);
        c.Default = grdColumn->Cells(tgcDefault, r);
        c.Comment = grdColumn->Cells(tgcComment, r);
        d.Columns << c;
    }
    return d;
}

TTableDef TfrmTable::CompileDef() const
{
    TTableDef d = ControlsDef();
    // A tablespace chosen on the storage page (ALTER TABLE ... SET TABLESPACE for a loaded
    // table); a new table takes its storage clauses from the page as they are. The name is
    // the catalog's, whole: "tsx " is another tablespace than "tsx" (a box left blank moves
    // the table to the database's default, as the script writer reads it).
    if (!IsNew() && fraStorage->IsInit() && fraStorage->cmbTBS->IsChanged())
        d.Tablespace = fraStorage->cmbTBS->currentText();
    if (IsNew() && fraStorage->IsInit() && fraStorage->StorageType() == ptTemp)
        d.Persistence = QLatin1Char('t');
    if (TkdOption::Global().DefaultAutoQuote)
        for (TTableColumn &c : d.Columns)
            c.Default = AutoQuotedDefault(c.TypeName, c.Default);
    return d;
}

void TfrmTable::btnColInsertClick()
{
    const int row = qMax(1, grdColumn->Row());
    grdColumn->InsertRow(row);
    for (int c = 0; c < 7; ++c)
        grdColumn->SetCells(c, row, QString());
    grdColumn->SetObjects(tgcName, row, QVariant());
    grdColumn->SetObjects(tgcType, row, QVariant());
    grdColumn->SetCurrentCell(tgcName, row);
    OnChange();
}

void TfrmTable::btnColDeleteClick()
{
    const int row = grdColumn->Row();
    if (row < 1 || row >= grdColumn->RowCount() - 1)
        return;
    grdColumn->DeleteRow(row);
    OnChange();
}

void TfrmTable::MoveColumn(int Delta)
{
    const int row = grdColumn->Row();
    const int to = row + Delta;
    // The input row stays last.
    if (row < 1 || to < 1 || row >= grdColumn->RowCount() - 1 || to >= grdColumn->RowCount() - 1)
        return;
    grdColumn->MoveRow(row, to);
    grdColumn->SetCurrentCell(grdColumn->Col(), to);
    OnChange();
}

TTableTextOptions TfrmTable::TextOptions() const
{
    TTableTextOptions opt(OwnerForm()->NameLength());
    opt.UseLowerName = TkdOption::Global().UseLowerName;
    opt.Prefix = SchemaPrefix(SchemaText(), OwnerForm()->CurrentSchema());
    opt.WithIndexes = true;
    // The key made from the column marks is named past what the table's schema holds (a new
    // temporary table's is the session's own), read once a text needs it.
    const bool temp = IsNew() && fraStorage->IsInit() && fraStorage->StorageType() == ptTemp;
    opt.Taken = SchemaNameTest(OwnerForm()->dbsMain(), temp ? QStringLiteral("pg_temp") : SchemaText());
    return opt;
}

void TfrmTable::ValidateInput()
{
    if (!DefinePageShown())
        return;
    bool named = false;
    for (int r = 1; r < grdColumn->RowCount(); ++r) {
        const bool blank = TrimBlanks(grdColumn->Cells(tgcName, r)).isEmpty();
        if (blank) {
            // A row with anything in it, or a loaded column whose name was cleared (it would
            // be dropped with its data), needs its name.
            bool filled = grdColumn->Objects(tgcName, r).toInt() > 0;
            for (int c = tgcType; c <= tgcDefault; ++c)
                if (!grdColumn->Cells(c, r).isEmpty())
                    filled = true;
            if (filled) {
                grdColumn->SetCurrentCell(tgcName, r);
                Refuse(QStringLiteral("列の名前を指定して下さい。"), grdColumn);
            }
            continue;
        }
        named = true;
        if (TrimBlanks(grdColumn->Cells(tgcType, r)).isEmpty()) {
            grdColumn->SetCurrentCell(tgcType, r);
            Refuse(QStringLiteral("列の型を指定して下さい。"), grdColumn);
        }
        CheckNameLength(grdColumn->Cells(tgcName, r), grdColumn);
    }
    if (!named)
        Refuse(QStringLiteral("項目列を１つ以上指定して下さい。"), grdColumn);
    // A typed table takes its columns and their order from its type: a rebuild would make it
    // again with the same order, so a moved column is refused before anything runs.
    if (!IsNew() && !FLoaded.OfType.isEmpty() && ColumnOrderChanged(ControlsDef()))
        Refuse(QStringLiteral("型付きテーブルの列の順序は型「%1」の属性の順序で決まるため、変更できません。")
                   .arg(FLoaded.OfType),
               grdColumn);
}

bool TfrmTable::MustRecreate() const
{
    const bool tablePage = DefinePageShown() || pagObject->currentWidget() == tabStorage;
    return TObjectEditor::MustRecreate() || (tablePage && TableNeedsRebuild(FLoaded, ControlsDef()));
}

struct TfrmTable::TPendingRebuild {
    explicit TPendingRebuild(const TRebuildOptions &O) : Options(O) {}
    TTableDef Loaded, Edited;
    TRebuildFacts Facts;
    TRebuildOptions Options;
    bool FromSource = false;
    // The rebuild runs in a transaction of its own (not under a savepoint of the user's block).
    bool OwnTransaction = true;
    QStringList Source;
    QStringList Lines; // the list written from them
};

QList<TkdCatalogObject> TfrmTable::RecreatedObjects() const
{
    // A rebuild makes its dependent views and routines and other tables' keys to it again too.
    QList<TkdCatalogObject> objects = TObjectEditor::RecreatedObjects();
    if (FPendingRebuild)
        objects += FPendingRebuild->Facts.Remade;
    return objects;
}

TkdDependencies TfrmTable::DependenciesBefore() const
{
    TkdDependencies before = TObjectEditor::DependenciesBefore();
    if (FPendingRebuild)
        before.Add(FPendingRebuild->Facts.DependsOn);
    return before;
}

bool TfrmTable::FinishRecreate(QStringList &Lines)
{
    FPendingRebuild.reset();
    // Inside the user's open block the rebuild runs under a savepoint of it, which only READ
    // COMMITTED lets see what other sessions committed since the block began.
    const db::Connection *c = OwnerForm()->dbsMain();
    const bool userBlock = c && c->inTransaction();
    if (userBlock)
        RefuseSnapshotBlock(c->keepBlockOpen());
    // A table renamed or replaced by another session since the window read it is not rebuilt:
    // the window says so (and shows the names of now) before asking anything.
    RequireFollowedObject();
    // The base hands over DROP + CREATE (or the source text); the rebuild writes its own
    // DROP at its place in the list.
    const QStringList drop = TableDropLines(SchemaText(), NameText(), false);
    QStringList body = Lines;
    if (body.mid(0, drop.size()) == drop)
        body = body.mid(drop.size());
    const bool source = SourcePageShown();

    TRebuildFacts facts;
    ReadRebuildFacts(OwnerForm(), FLoaded, facts);
    const TTableDef edited = CompileDef();
    if (const QStringList refusals = RebuildRefusals(FLoaded, edited, facts, source); !refusals.isEmpty()) {
        ShowMessageBox(QStringLiteral("次のオブジェクトがあるため、テーブルを再作成できません。\r\n") + refusals.join(QStringLiteral("\r\n")),
                       MB_ICONWARNING | MB_OK);
        throw EAbort();
    }
    // An inheritance child made with INHERITS holds its parents' columns first, in their
    // order: an order the new table cannot take is refused, not made another way.
    if (!source && !FLoaded.Parents.isEmpty() && FLoaded.PartitionOf.isEmpty()) {
        QStringList asked;
        for (const TTableColumn &c : edited.Columns)
            if (!IsUnusedColumnRow(c))
                asked << c.Name;
        const QStringList made = CreatedColumnOrder(edited, facts.InheritedChecks);
        if (made != asked) {
            ShowMessageBox(QStringLiteral("親テーブル（%1）から継承した列は子テーブルの先頭に親テーブルの列の順序で並ぶため、"
                                          "この列の順序には変更できません。\r\n再作成した場合の列の順序: %2")
                               .arg(FLoaded.Parents.join(QStringLiteral("、")), made.join(QStringLiteral(", "))),
                           MB_ICONWARNING | MB_OK);
            throw EAbort();
        }
    }
    const TTableTextOptions text = TextOptions();
    TRebuildOptions opt(text.Length);
    opt.Backup = TkdOption::Global().BackupData;
    opt.CopyBack = !source;
    opt.KeepBackup = source;
    opt.UseLowerName = TkdOption::Global().UseLowerName;
    opt.Prefix = text.Prefix;
    opt.Taken = text.Taken;
    auto ask = [](const QString &text) {
        if (ShowMessageBox(text, MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES)
            throw EAbort();
    };
    if (!opt.Backup)
        ask(QStringLiteral("テーブルを再作成する為、既存のデータは全て失われます。\r\n"
                           "また、テーブルの作成に失敗しても、テーブルは削除されますのでご注意ください。\r\n"
                           "処理を続行しますか？"));
    else if (source)
        ask(QStringLiteral("ソース修正時には、既存のデータは別テーブルに退避され、再作成後のテーブルは空になります。\r\n"
                           "処理を続行しますか？"));
    // A materialised view that holds rows is made again WITH DATA: its rows are read anew
    // from the tables as they stand (as REFRESH MATERIALIZED VIEW would), not kept.
    QStringList refreshed;
    for (const TRebuildView &v : facts.Views)
        if (v.Populated)
            refreshed << v.Schema + QLatin1Char('.') + v.Name;
    if (!refreshed.isEmpty())
        ask(QStringLiteral("次のマテリアライズドビューはテーブルと共に再作成され、そのデータは現在のテーブルの内容から"
                           "作り直されます（REFRESH MATERIALIZED VIEW と同じ内容になります）。\r\n")
            + refreshed.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n処理を続行しますか？"));
    const QStringList asLogin = GrantsRecordedAsLogin(facts, SchemaText() + QLatin1Char('.') + NameText());
    if (!asLogin.isEmpty())
        ask(QStringLiteral("次の権限は元の付与者として付与できないため、ログインユーザー「") + facts.CurrentUser
            + QStringLiteral("」による付与として再作成されます。\r\n") + asLogin.join(QStringLiteral("\r\n"))
            + QStringLiteral("\r\n処理を続行しますか？"));
    auto pending = std::make_shared<TPendingRebuild>(opt);
    pending->Loaded = FLoaded;
    pending->Edited = edited;
    pending->Facts = facts;
    pending->FromSource = source;
    pending->OwnTransaction = !userBlock;
    pending->Source = body;
    Lines = TableRebuildLines(pending->Loaded, pending->Edited, facts, opt, source ? &body : nullptr);
    pending->Lines = Lines;
    FPendingRebuild = pending;
    return true;
}

QString TfrmTable::RecheckRecreate(QStringList &Lines)
{
    const std::shared_ptr<TPendingRebuild> p = std::move(FPendingRebuild);
    if (!p)
        return QString();
    // The facts were read before the questions and the preview, which may have stood while
    // another session added an index, a trigger or a comment that the DROP TABLE would take
    // with it. Held by this transaction since its start (LockForRecreate), the table changes
    // no more until the rebuild ends; what the list was written from is read again.
    TRebuildFacts now;
    ReadRebuildFacts(OwnerForm(), p->Loaded, now);
    // The identity sequences' states are read once nextval waits for the rebuild: a refusal
    // of now (the state unreadable) counts as a change.
    now.Refusals = RebuildRefusals(p->Loaded, p->Edited, now, p->FromSource);
    const QStringList changes = RebuildFactsChanges(p->Facts, now);
    if (!changes.isEmpty())
        return QStringLiteral("テーブル「%1.%2」は再作成の確認の後に変更されたため、何も実行しませんでした。\r\n")
                   .arg(p->Loaded.Schema, p->Loaded.Name)
               + changes.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n入力した内容はそのまま残っています。")
               // A table whose definition changed needs a reload first (the refusal says so).
               + (now.Refusals.isEmpty() ? QStringLiteral("もう一度操作すると、現在の状態から再作成します。") : QString());
    // The same list, with the identity values of now (rows may have come meanwhile).
    const QStringList fresh = TableRebuildLines(p->Loaded, p->Edited, now, p->Options, p->FromSource ? &p->Source : nullptr);
    if (Lines.mid(0, p->Lines.size()) == p->Lines)
        Lines = fresh + Lines.mid(p->Lines.size());
    return QString();
}

void TfrmTable::LockForRecreate()
{
    if (!FPendingRebuild)
        return;
    // The first statement of the transaction: a session that changes the table is waited for,
    // and every read after it (the snapshot of REPEATABLE READ and SERIALIZABLE among them, the
    // copy of the rows aside) sees the table as it stands once held. LOCK takes no snapshot.
    const QString table = QuoteIdentifier(FPendingRebuild->Loaded.Schema, true) + QLatin1Char('.')
                          + QuoteIdentifier(FPendingRebuild->Loaded.Name, true);
    // The name leads nowhere now (the table or a sequence was renamed or dropped, or its schema):
    // the check of the followed object and the facts read again, next, say what became of it.
    // The statement's savepoint took the error back.
    auto run = [this](const QString &Statement) {
        try {
            OwnerForm()->ExecuteSQL(Statement);
            return true;
        } catch (const db::Error &e) {
            if (e.kind != db::Error::Kind::Server
                || (e.sqlState != QLatin1String("42P01") && e.sqlState != QLatin1String("3F000")))
                throw;
            return false;
        }
    };
    if (!run(QStringLiteral("LOCK TABLE ") + table + QStringLiteral(" IN ACCESS EXCLUSIVE MODE")))
        return;
    // Its own transaction at READ COMMITTED (the server takes the level at the transaction's
    // top only: not under the layer's statement savepoint).
    if (FPendingRebuild->OwnTransaction) {
        db::Connection *c = OwnerForm()->dbsMain();
        const bool savepoints = c->statementSavepoints();
        c->setStatementSavepoints(false);
        const auto restore = qScopeGuard([c, savepoints] { c->setStatementSavepoints(savepoints); });
        OwnerForm()->ExecuteSQL(QString::fromLatin1(kRebuildIsolationSql));
    }
    // Then the identity sequences held.
    for (const QString &l : RebuildLockLines(FPendingRebuild->Facts))
        if (l != QLatin1String(";"))
            run(l);
}

void TfrmTable::RefuseSnapshotBlock(bool KeptOpen)
{
    // Inside the user's open block the rebuild runs under a savepoint of it and reads through
    // the block's snapshot. Under REPEATABLE READ or SERIALIZABLE the block's first statement
    // took that snapshot (the window's own reads of the table at the latest), before the
    // rebuild could lock the table: rows and objects other sessions committed since are out of
    // its sight, the copy would leave them out and DROP TABLE take them with the table.
    const QString level = ReadFirstColumn(OwnerForm(), QStringLiteral("SHOW transaction_isolation")).value(0);
    if (level != QLatin1String("repeatable read") && level != QLatin1String("serializable"))
        return;
    // Without 「編集時に自動的に COMMIT する」 every COMMIT begins the next block at once, at the
    // same level: only the option (which commits the block) lets the rebuild run in a
    // transaction of its own.
    const QString way = KeptOpen ? QStringLiteral("「編集時に自動的に COMMIT する」がオフのため、コミットやロールバックの後も"
                                                  "次のトランザクションが同じ分離レベルで始まります。オプションの"
                                                  "「編集時に自動的に COMMIT する」をオンにしてから（開いているトランザクションは"
                                                  "コミットされます）再作成して下さい。再作成は独自のトランザクションで実行されます。")
                                 : QStringLiteral("トランザクションをコミットまたはロールバックで終了してから再作成して下さい。"
                                                  "再作成は独自のトランザクションで実行されます。");
    ShowMessageBox(QStringLiteral("開いているトランザクションの分離レベルが %1 のため、テーブルを再作成できません。\r\n"
                                  "このトランザクションはテーブルをロックする前に取得したスナップショットでテーブルを読むため、"
                                  "その後に他のセッションがコミットした行や変更が見えず、再作成するとそれらが失われます。\r\n")
                           .arg(level.toUpper())
                       + way + QStringLiteral("\r\n何も実行しませんでした。"),
                   MB_ICONWARNING | MB_OK);
    throw EAbort();
}

void TfrmTable::GetSourceCreate(QStringList &Lines)
{
    TTableDef d = CompileDef();
    if (!IsNew()) {
        Lines += TableCreateLines(d, TextOptions());
        return;
    }
    d.Constraints.clear();
    QStringList create = TableCreateLines(d, TextOptions());
    // The storage page's clauses (WITH, TABLESPACE, ON COMMIT, INHERITS) end the CREATE TABLE.
    QStringList clauses;
    if (fraStorage->IsInit())
        fraStorage->GetSourceCreate(clauses);
    const int end = create.indexOf(QStringLiteral(";"));
    if (end >= 0)
        for (int i = 0; i < clauses.size(); ++i)
            create.insert(end + i, clauses[i]);
    Lines += create;
}

void TfrmTable::GetSourceAlter(QStringList &Lines)
{
    Lines += TableAlterLines(FLoaded, CompileDef(), TkdOption::Global().UseLowerName, OwnerForm()->NameLength(),
                             SchemaNameTest(OwnerForm()->dbsMain(), SchemaText()));
    // Autovacuum settings and parents of the storage page.
    if (fraStorage->IsInit()) {
        fraStorage->GetSourceAlterV(Lines);
        fraStorage->GetSourceAlterP(Lines);
    }
}

void TfrmTable::GetSourceDrop(QStringList &Lines)
{
    Lines += TableDropLines(SchemaText(), NameText(), false);
}

QString TfrmTable::DropStatement(bool Cascade) const
{
    return TableDropLines(SchemaText(), NameText(), Cascade).value(0);
}

std::optional<int> TfrmTable::DataRowLimit() const
{
    return pnlWhere->RowLimit();
}

QString TfrmTable::DataColumnComment(const QString &FieldName) const
{
    for (int r = 1; r < grdColumn->RowCount(); ++r)
        if (grdColumn->Cells(tgcName, r) == FieldName)
            return grdColumn->Cells(tgcComment, r);
    return QString();
}

void TfrmTable::Reload()
{
    TObjectEditor::Reload();
    // A refused reload (changes kept) reads nothing.
    if (!Modified() && !IsNew() && pagObject->currentWidget() == tabData)
        ShowData();
}

void TfrmTable::ShowData()
{
    const QString table = QuoteIdentifier(SchemaText(), true) + QLatin1Char('.') + QuoteIdentifier(NameText(), true);
    const QString sql = pnlWhere->GetSelectSQL(FRowRelation);
    fraData->SetTableName(table);
    fraData->SetRowRelation(FRowRelation);
    fraData->SetSQL(sql);
    fraData->Prepare();
    fraData->Open();
    pnlWhere->grdWhere->SetCurrentCell(1, 1);
}

void TfrmTable::AfterCommit(bool Recreated, bool WasNew)
{
    Q_UNUSED(Recreated)
    if (!WasNew || !fraStorage->IsInit() || fraStorage->StorageType() != ptTemp)
        return;
    // A temporary table lives in the session's own schema, not in the one typed: the window
    // cannot read it back and closes.
    SetModified(false);
    ShowMessageBox(QStringLiteral("一時表は「pg_temp」スキーマから\r\n画面を呼び出してご確認ください。"),
                   MB_ICONINFORMATION | MB_OK);
    QWidget *frame = qobject_cast<QMdiSubWindow *>(parentWidget()) ? parentWidget() : this;
    QMetaObject::invokeMethod(frame, &QWidget::close, Qt::QueuedConnection);
    throw EAbort();
}
