/*
 * Lets the user edit report definitions, each kept in its own file and shown as a tab of a modal
 * dialog. ReadDefList rebuilds the tabs from disk, then ReadDefinition loads the current tab's
 * file into the fields and three grids. User edits raise FChanged, from which UpdateActions
 * derives the enabled buttons. A save runs CheckInput, WriteDefinition and then ReadDefList, so
 * the screen is refilled from the files. FLoading marks program-made changes, and FShownTab
 * remembers which tab the fields belong to, because the tab bar has already moved when TabChanged
 * runs.
 */
#include "transfer/report_definition_editor.h"
#include "platform/file_error.h"

#include "controls/kdcommandbar.h"
#include "controls/kdgrid.h"
#include "controls/kdstdctl.h"
#include "controls/unusable_file_mark.h"
#include "core/kddialogsupport.h"
#include "core/kdreg.h"
#include "core/kdsub_msg.h"
#include "core/kdsub_service.h"
#include "core/kdsub_text.h"

#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QRadioButton>
#include <QSplitter>
#include <QTabBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Holds the column widths of the three grids. LoadWindowLayout and SaveWindowLayout must use the
// same key; the dialog's own geometry is stored through separate calls.
const QString kLayoutKey = QStringLiteral("\\Software\\Tarnwell\\ZUMAQ\\GUI\\XLSSETUP");
const QString kChangedQuestion = QStringLiteral("情報が変更されています。保存しますか？");

// Reads back the number that MakeGridGroup stored as a dynamic property. A grid without that
// property would yield 0, so grids have to be created through MakeGridGroup.
TRepSection SectionOf(const TkdStringGrid *Grid)
{
    return TRepSection(Grid->property("section").toInt());
}

} // namespace

// Blocks the caller in a local event loop until the form object is destroyed; hiding the form
// alone does not end the wait. The list is read here, before the window is shown, as the
// constructor only leaves an empty form.
void TfrmXLSSetup::ShowWindow()
{
    TkdMainForm *host = TkdMainForm::Instance();
    QPointer<TfrmXLSSetup> w = new TfrmXLSSetup(host ? host->Widget() : nullptr);
    w->ReadDefList();
    if (host)
        w->move(host->Widget()->geometry().center() - w->rect().center());
    // Modality has to be set before show(); Qt does not apply a change to a window that is already
    // visible.
    w->setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    connect(w, &QObject::destroyed, &loop, &QEventLoop::quit);
    w->show();
    w->raise();
    w->activateWindow();
    // The QPointer turns null if the form was destroyed during the calls above. Its destroyed
    // signal has then already fired, and a loop started now would get no quit and block for good.
    if (w)
        loop.exec();
}

// Builds the controls first, connects them next, and only then applies the stored layout and the
// blank state, since those steps reach into the grids and FBars. No definition is loaded here.
TfrmXLSSetup::TfrmXLSSetup(QWidget *Parent) : TkdForm(Parent)
{
    setObjectName(QStringLiteral("frmXLSSetup"));
    setWindowTitle(QStringLiteral("レポート定義"));
    setProperty("HelpContext", 50500);
    TkdMainForm *host = TkdMainForm::Instance();
    if (Parent)
        setParent(Parent, Qt::Dialog);
    // setWindowFlags replaces the whole set, so Qt::Dialog is given again to keep the form a
    // separate window.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint);
    if (host)
        setWindowIcon(host->Image(44));
    resize(780, 580);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    tolCmd = NewCommandBar(this);
    auto act = [&](const char *name, const QString &caption, const QString &hint, int img) {
        QAction *a = AddBarCommand(tolCmd, this, name, caption, hint, img);
        if (auto *b = qobject_cast<QToolButton *>(tolCmd->widgetForAction(a)))
            b->setMinimumWidth(78);
        return a;
    };
    actOk = act("actOk", QStringLiteral("登録(&C)"), QStringLiteral("表示中のレポート定義を登録します。"), 15);
    actAdd = act("actAdd", QStringLiteral("追加(&A)"), QStringLiteral("新しいレポート定義を追加します。"), 39);
    actDelete = act("actDelete", QStringLiteral("削除(&D)"), QStringLiteral("表示中のレポート定義を削除します。"), 41);
    actRefresh = act("actRefresh", QStringLiteral("戻す(&R)"), QStringLiteral("表示中の情報を変更前の状態に戻します。"), 16);
    actExit = act("actExit", QStringLiteral("終了(&X)"), QStringLiteral("画面を閉じます。"), 42);
    root->addWidget(tolCmd);

    tabReport = new QTabBar(this);
    tabReport->setObjectName(QStringLiteral("tabReport"));
    tabReport->setExpanding(false);
    tabReport->setUsesScrollButtons(true);
    tabReport->setDocumentMode(true);
    root->addWidget(tabReport);
    // Ctrl+PgUp / Ctrl+PgDn step through the definitions' tabs from any control.
    SetPageTabs(tabReport);

    lblError = NewUnusableFileLabel(this);
    root->addWidget(lblError);

    pnlFields = new QWidget(this);
    pnlFields->setObjectName(QStringLiteral("pnlFields"));
    root->addWidget(pnlFields, 1);
    auto *page = new QVBoxLayout(pnlFields);
    page->setContentsMargins(6, 6, 6, 6);
    auto *form = new QGridLayout;
    form->setHorizontalSpacing(8);
    page->addLayout(form);
    auto label = [&](const QString &text, int row, int col) {
        auto *l = new QLabel(text, pnlFields);
        form->addWidget(l, row, col);
    };
    cmbDataType = new QComboBox(pnlFields);
    cmbDataType->setObjectName(QStringLiteral("cmbDataType"));
    cmbDataType->setMaxVisibleItems(20);
    // The kind number travels as item data, so Kind() and findData work whatever the order of the
    // entries.
    for (int kind : RepDataKinds())
        cmbDataType->addItem(RepDataLabel(kind), kind);
    // An empty combo box selects the first item added to it. Setting -1 brings back "no kind
    // chosen", which Kind() reports as -1 and CheckInput refuses.
    cmbDataType->setCurrentIndex(-1);
    label(QStringLiteral("定義タイプ"), 0, 0);
    form->addWidget(cmbDataType, 0, 1);
    txtName = new TkdStrEdit(pnlFields);
    txtName->setObjectName(QStringLiteral("txtName"));
    label(QStringLiteral("Excel定義名"), 0, 2);
    form->addWidget(txtName, 0, 3, 1, 2);
    txtXlsFile = new TkdStrEdit(pnlFields);
    txtXlsFile->setObjectName(QStringLiteral("txtXlsFile"));
    btnXLSFile = new QToolButton(pnlFields);
    btnXLSFile->setObjectName(QStringLiteral("btnXLSFile"));
    btnXLSFile->setText(QStringLiteral("..."));
    btnXLSFile->setToolTip(QStringLiteral("フォームファイルの選択"));
    // The form book may be left out: the document is then written into a blank book.
    txtXlsFile->setPlaceholderText(QStringLiteral("省略すると白紙のブックに出力します"));
    label(QStringLiteral("フォームファイル"), 1, 0);
    auto *fileRow = new QHBoxLayout;
    fileRow->setSpacing(2);
    fileRow->addWidget(txtXlsFile, 1);
    fileRow->addWidget(btnXLSFile);
    form->addLayout(fileRow, 1, 1, 1, 4);
    txtBodyTop = new TkdNumEdit(pnlFields);
    txtBodyTop->setObjectName(QStringLiteral("txtBodyTop"));
    txtBodyTop->setMaximumWidth(80);
    txtBodyCount = new TkdNumEdit(pnlFields);
    txtBodyCount->setObjectName(QStringLiteral("txtBodyCount"));
    txtBodyCount->setMaximumWidth(80);
    label(QStringLiteral("明細開始位置"), 2, 0);
    form->addWidget(txtBodyTop, 2, 1, Qt::AlignLeft);
    label(QStringLiteral("明細行数"), 2, 2);
    form->addWidget(txtBodyCount, 2, 3, Qt::AlignLeft);
    rdoOutputType = new QGroupBox(QStringLiteral(" 複数データ出力時 "), pnlFields);
    rdoOutputType->setObjectName(QStringLiteral("rdoOutputType"));
    auto *radios = new QHBoxLayout(rdoOutputType);
    radios->setContentsMargins(8, 2, 8, 2);
    rdoOutputFile = new QRadioButton(QStringLiteral("別ファイル"), rdoOutputType);
    rdoOutputFile->setObjectName(QStringLiteral("rdoOutputFile"));
    rdoOutputSheet = new QRadioButton(QStringLiteral("別シート"), rdoOutputType);
    rdoOutputSheet->setObjectName(QStringLiteral("rdoOutputSheet"));
    radios->addWidget(rdoOutputFile);
    radios->addWidget(rdoOutputSheet);
    form->addWidget(rdoOutputType, 0, 5, 3, 1);
    form->setColumnStretch(1, 1);
    form->setColumnStretch(3, 1);

    auto *split = new QSplitter(Qt::Horizontal, pnlFields);
    split->setObjectName(QStringLiteral("splHeader"));
    split->setChildrenCollapsible(false);
    page->addWidget(split, 1);
    split->addWidget(MakeGridGroup(QStringLiteral(" 見出部 "), QStringLiteral("grdHeaderCol"), grdHeaderCol, rsHeader));
    auto *bodies = new QSplitter(Qt::Vertical, split);
    bodies->setObjectName(QStringLiteral("splBody"));
    bodies->setChildrenCollapsible(false);
    bodies->addWidget(MakeGridGroup(QStringLiteral(" 明細部1 "), QStringLiteral("grdBodyCol1"), grdBodyCol1, rsBody1));
    bodies->addWidget(MakeGridGroup(QStringLiteral(" 明細部2 "), QStringLiteral("grdBodyCol2"), grdBodyCol2, rsBody2));
    split->addWidget(bodies);
    // Splitter sizes are shared out in proportion, so 1 and 1 mean equal halves, not one pixel
    // each.
    split->setSizes({1, 1});
    bodies->setSizes({1, 1});
    // Default widths only: LoadWindowLayout runs later and replaces them with stored ones.
    for (TkdStringGrid *g : {grdHeaderCol, grdBodyCol1, grdBodyCol2})
        for (int c = 0; c < 3; ++c)
            g->setColumnWidth(c, c < 2 ? 50 : (g == grdHeaderCol ? 156 : 153));

    // activated, textEdited and clicked come from the user's actions, not from setCurrentIndex,
    // setText or setChecked. Loading a definition therefore does not run these handlers, and code
    // that sets a field on the user's behalf must call SetChanged itself.
    connect(cmbDataType, &QComboBox::activated, this, [this] { GuardedCall([this] { cmbDataTypeSelect(); }); });
    for (QLineEdit *e : {static_cast<QLineEdit *>(txtName), static_cast<QLineEdit *>(txtXlsFile),
                         static_cast<QLineEdit *>(txtBodyTop), static_cast<QLineEdit *>(txtBodyCount)})
        connect(e, &QLineEdit::textEdited, this, [this] { SetChanged(); });
    for (QRadioButton *r : {rdoOutputFile, rdoOutputSheet})
        connect(r, &QRadioButton::clicked, this, [this] { SetChanged(); });
    connect(btnXLSFile, &QToolButton::clicked, this, [this] { GuardedCall([this] { btnXLSFileClick(); }); });
    // Unlike the signals above, currentChanged also fires when code adds, removes or selects tabs.
    // Such code holds a QSignalBlocker on tabReport, and TabChanged also checks FLoading and
    // FShownTab.
    connect(tabReport, &QTabBar::currentChanged, this, [this](int index) { GuardedCall([&] { TabChanged(index); }); });
    connect(actOk, &QAction::triggered, this, [this] { GuardedCall([this] { actOkExecute(); }); });
    connect(actAdd, &QAction::triggered, this, [this] { GuardedCall([this] { actAddExecute(); }); });
    connect(actDelete, &QAction::triggered, this, [this] { GuardedCall([this] { actDeleteExecute(); }); });
    connect(actRefresh, &QAction::triggered, this, [this] { GuardedCall([this] { actRefreshExecute(); }); });
    connect(actExit, &QAction::triggered, this, [this] { close(); });
    InitForm();
    LoadWindowLayout();
    ResetFields();
    UpdateActions();
}

// Builds one titled grid with its row commands, returning the box and handing the grid back
// through the reference parameter. Name must begin with a three-letter prefix, which mid(3) cuts
// off to name the siblings: "grdBodyCol1" gives "grpBodyCol1", "tolBodyCol1" and "actInsBodyCol1".
QWidget *TfrmXLSSetup::MakeGridGroup(const QString &Caption, const QString &Name, TkdStringGrid *&Grid, TRepSection Section)
{
    auto *box = new QGroupBox(Caption, pnlFields);
    box->setObjectName(QStringLiteral("grp") + Name.mid(3));
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(4, 4, 4, 4);
    v->setSpacing(2);
    auto *bar = new QToolBar(box);
    bar->setObjectName(QStringLiteral("tol") + Name.mid(3));
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    v->addWidget(bar);
    Grid = new TkdStringGrid(box);
    // The lambdas below outlive this call, so they capture this local copy of the pointer rather
    // than the reference parameter.
    TkdStringGrid *g = Grid;
    g->setObjectName(Name);
    g->setProperty("section", int(Section));
    g->SetColCount(3);
    // Row 0 is the heading and row 1 the blank entry row. The last row is kept as the entry row,
    // and the row commands leave it alone.
    g->SetRowCount(2);
    g->SetHeader({QStringLiteral("行"), QStringLiteral("桁"), QStringLiteral("表示項目")});
    g->SetEditStyles(2, geDropList);
    g->SetGridMode(geAccess);
    g->horizontalHeader()->setStretchLastSection(true);
    g->verticalHeader()->setDefaultSectionSize(20);
    // The list is worked out each time it is asked for, so it follows the kind selected at that
    // moment. Only column 2 has choices; the row and column numbers are typed.
    g->OnGetPickListitems = [this, g](int ACol, int, QStringList &AItems) {
        AItems.clear();
        if (ACol != 2)
            return;
        for (int item : RepDataOffered(Kind(), SectionOf(g)))
            AItems << RepDataLabel(item);
    };
    // Text typed into the entry row turns it into an item row, so a fresh entry row is added below
    // it. Blank text does not count.
    connect(g, &TkdStringGrid::OnSetEditText, this, [this, g](TkdStringGrid *, int, int ARow, const QString &AValue) {
        if (ARow == g->RowCount() - 1 && !TrimBlanks(AValue).isEmpty())
            EnsureEntryRow(g);
        SetChanged();
    });
    v->addWidget(g, 1);
    auto command = [&](const char *name, const QString &text) {
        QAction *a = bar->addAction(text);
        a->setObjectName(QLatin1String(name) + Name.mid(3));
        return a;
    };
    TGridBar b{g, command("actIns", QStringLiteral("追加")), command("actDel", QStringLiteral("削除")),
               command("actUp", QStringLiteral("上に移動")), command("actDown", QStringLiteral("下に移動"))};
    connect(b.Insert, &QAction::triggered, this, [this, g] { GridInsert(g); });
    connect(b.Delete, &QAction::triggered, this, [this, g] { GridDelete(g); });
    connect(b.Up, &QAction::triggered, this, [this, g] { GridMove(g, -1); });
    connect(b.Down, &QAction::triggered, this, [this, g] { GridMove(g, 1); });
    // The command buttons depend on the current row, so they are refreshed whenever it moves. The
    // connection belongs to the present selection model; giving the grid another model would
    // require connecting again.
    connect(g->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { UpdateActions(); });
    FBars << b;
    return box;
}

// ---- state --------------------------------------------------------------------------------

void TfrmXLSSetup::SetChanged()
{
    // Fields being filled by ResetFields or ReadDefinition are not user edits and must not mark
    // the definition as changed.
    if (FLoading)
        return;
    FChanged = true;
    UpdateActions();
}

// Recomputes the enabled state of all commands from FChanged, the current tab, the kind and each
// grid's current row. Call it after changing any of these.
void TfrmXLSSetup::UpdateActions()
{
    const bool tab = tabReport->currentIndex() >= 0;
    actOk->setEnabled(FChanged);
    // A new definition can be begun whenever nothing is left unsaved, also while there is
    // none yet (a first definition had no way in).
    actAdd->setEnabled(!FChanged);
    // A tab without text is a new definition that has no file yet, so there is nothing to delete.
    actDelete->setEnabled(tab && !FChanged && !tabReport->tabText(tabReport->currentIndex()).isEmpty());
    actRefresh->setEnabled(FChanged);
    for (const TGridBar &b : FBars) {
        const int row = b.Grid->Row();
        const int last = b.Grid->RowCount() - 1;
        // A grid whose section the kind places nothing in (明細部2 of an object list or a view,
        // every grid before a kind is chosen) takes no rows: none can name an item.
        const bool offered = !RepDataOffered(Kind(), SectionOf(b.Grid)).isEmpty();
        // The grid itself follows only the kind. For an unusable file ReadDefinition disables the
        // whole of pnlFields, and the row commands are switched off through FTabError.
        b.Grid->setEnabled(offered);
        const bool editable = FTabError.isEmpty() && offered;
        // Row 0 is the heading and last the entry row, so items occupy 1 to last - 1. With five
        // rows the items are 1 to 3: Up works on 2 and 3, Down on 1 and 2. GridInsert, GridDelete
        // and GridMove repeat these limits.
        b.Insert->setEnabled(editable && row >= 1 && row < last);
        b.Delete->setEnabled(editable && row >= 1 && row < last);
        b.Up->setEnabled(editable && row > 1 && row < last);
        b.Down->setEnabled(editable && row >= 1 && row < last - 1);
    }
}

// The index is tested first because currentData() without a selection is an invalid QVariant,
// whose toInt() gives 0 and could not be told from a kind numbered 0.
int TfrmXLSSetup::Kind() const
{
    return cmbDataType->currentIndex() < 0 ? -1 : cmbDataType->currentData().toInt();
}

// Only the group is disabled for rtObject. The checked radio button stays as it was, and FieldsDef
// still writes its value.
void TfrmXLSSetup::UpdateOutputType()
{
    rdoOutputType->setEnabled(Kind() != rtObject);
}

// Leaves the heading and one blank entry row with the cursor on it, the starting shape that
// FillGrid and the row commands rely on.
void TfrmXLSSetup::ClearGrid(TkdStringGrid *Grid)
{
    Grid->Clear();
    Grid->SetRowCount(2);
    for (int c = 0; c < 3; ++c)
        Grid->SetCells(c, 1, QString());
    Grid->SetCurrentCell(0, 1);
}

// Adds at most one row, and only if the last one holds something in any column, so repeated calls
// do not pile up blank rows.
void TfrmXLSSetup::EnsureEntryRow(TkdStringGrid *Grid)
{
    const int last = Grid->RowCount() - 1;
    for (int c = 0; c < 3; ++c)
        if (!Grid->Cells(c, last).isEmpty()) {
            Grid->SetRowCount(Grid->RowCount() + 1);
            for (int k = 0; k < 3; ++k)
                Grid->SetCells(k, Grid->RowCount() - 1, QString());
            return;
        }
}

// Puts the items after the existing ones when Append is set, otherwise into an emptied grid.
// Starting from two rows, the first item goes to row 1 and the count becomes 3, the second goes to
// row 2 and the count becomes 4; the last row is blank again.
void TfrmXLSSetup::FillGrid(TkdStringGrid *Grid, const QList<TXlsDefItem> &Items, bool Append)
{
    if (!Append)
        ClearGrid(Grid);
    for (const TXlsDefItem &i : Items) {
        const int row = Grid->RowCount() - 1; // the entry row takes the item, a new one follows
        Grid->SetCells(0, row, QString::number(i.Row));
        Grid->SetCells(1, row, QString::number(i.Col));
        // The file stores a keyword while the grid shows a label. GridItems goes the opposite way
        // when saving, so both lookups must stay in step.
        Grid->SetCells(2, row, RepDataLabel(RepDataIndex(i.Name, 1)));
        Grid->SetRowCount(row + 2);
        for (int c = 0; c < 3; ++c)
            Grid->SetCells(c, row + 1, QString());
    }
}

// Collects the rows that have a label and passes over the rest, including the entry row and rows
// with only numbers. Text that is not a number becomes 0 here, which is why CheckInput has to run
// before a save.
QList<TXlsDefItem> TfrmXLSSetup::GridItems(const TkdStringGrid *Grid) const
{
    QList<TXlsDefItem> items;
    for (int r = 1; r < Grid->RowCount(); ++r) {
        const QString label = Grid->Cells(2, r);
        if (TrimBlanks(label).isEmpty())
            continue;
        items << TXlsDefItem{RepDataKeyWord(RepDataIndex(label, 0)), Grid->Cells(0, r).trimmed().toInt(),
                             Grid->Cells(1, r).trimmed().toInt()};
    }
    return items;
}

// Takes a snapshot of the screen without checking it. With no kind chosen, Type is left empty.
TXlsDef TfrmXLSSetup::FieldsDef() const
{
    TXlsDef d;
    d.XlsFile = txtXlsFile->text();
    d.BodyTop = int(txtBodyTop->ValueInt());
    d.BodyCount = int(txtBodyCount->ValueInt());
    d.OutputType = rdoOutputSheet->isChecked() ? 1 : 0;
    d.Type = Kind() < 0 ? QString() : RepDataKeyWord(Kind());
    d.Header = GridItems(grdHeaderCol);
    d.Body = GridItems(grdBodyCol1);
    d.Body2 = GridItems(grdBodyCol2);
    return d;
}

// Blanks the fields and grids but leaves FSavedName, FChanged and FTabError to the caller.
void TfrmXLSSetup::ResetFields()
{
    // ReadDefinition calls this with FLoading already set. Restoring the earlier value instead of
    // writing false keeps the flag up for the rest of that load.
    const bool loading = FLoading;
    FLoading = true;
    txtName->clear();
    txtXlsFile->clear();
    txtBodyTop->setText(QStringLiteral("0"));
    txtBodyCount->setText(QStringLiteral("0"));
    rdoOutputFile->setChecked(true);
    cmbDataType->setCurrentIndex(-1);
    FSavedKind = -1;
    for (TkdStringGrid *g : {grdHeaderCol, grdBodyCol1, grdBodyCol2})
        ClearGrid(g);
    UpdateOutputType();
    FLoading = loading;
}

// ---- tabs and files -------------------------------------------------------------------------

void TfrmXLSSetup::ReadDefList()
{
    // Rebuilds the tabs from the files and then shows the first one, whichever was shown before.
    // Unsaved edits and a tab without a name are lost, so callers must have saved them or asked
    // first.
    FLoading = true;
    {
        const QSignalBlocker quiet(tabReport);
        while (tabReport->count() > 0)
            tabReport->removeTab(0);
        // Every file is read once here just to mark the unusable ones with an icon and the error
        // text. The selected one is read again by ReadDefinition.
        for (const QString &name : XlsDefNames()) {
            const int i = tabReport->addTab(name);
            const TXlsDefRead r = ReadXlsDefFile(XlsDefPath(name));
            if (r.Status != TXlsDefStatus::Ok) {
                tabReport->setTabIcon(i, UnusableFileIcon(this));
                tabReport->setTabToolTip(i, XlsDefReadErrorText(r, XlsDefPath(name)));
            }
        }
        tabReport->setCurrentIndex(tabReport->count() > 0 ? 0 : -1);
    }
    FShownTab = tabReport->currentIndex();
    FLoading = false;
    ReadDefinition();
}

// Loads the current tab's file into the fields. A tab without text, or no tab at all, gives a
// blank form, which is how actAddExecute starts a new definition.
void TfrmXLSSetup::ReadDefinition()
{
    FLoading = true;
    ResetFields();
    FTabError.clear();
    const int tab = tabReport->currentIndex();
    const QString caption = tab >= 0 ? tabReport->tabText(tab) : QString();
    if (!caption.isEmpty()) {
        const QString path = XlsDefPath(caption);
        const TXlsDefRead r = ReadXlsDefFile(path);
        if (r.Status != TXlsDefStatus::Ok)
            FTabError = XlsDefReadErrorText(r, path);
        bool first = true;
        // A file may hold several elements, and they are merged into one form: the single fields
        // keep the values of the last element, while the grid items add up.
        for (const TXlsDef &d : r.Elements) {
            txtName->setText(caption);
            txtXlsFile->setText(d.XlsFile);
            txtBodyTop->setText(QString::number(d.BodyTop));
            txtBodyCount->setText(QString::number(d.BodyCount));
            (d.OutputType == 1 ? rdoOutputSheet : rdoOutputFile)->setChecked(true);
            const int kind = d.Kind();
            cmbDataType->setCurrentIndex(cmbDataType->findData(kind));
            // Items of different kinds are not mixed. For elements of kinds A, A and B, the grids
            // collect both A elements, are emptied at B and end up with B's items only.
            // ResetFields left FSavedKind at -1, so a first element with a known kind also passes
            // through here.
            if (Kind() != FSavedKind) {
                for (TkdStringGrid *g : {grdHeaderCol, grdBodyCol1, grdBodyCol2})
                    ClearGrid(g);
                FSavedKind = Kind();
            }
            FillGrid(grdHeaderCol, d.Header, !first);
            FillGrid(grdBodyCol1, d.Body, !first);
            FillGrid(grdBodyCol2, d.Body2, !first);
            first = false;
        }
    }
    UpdateOutputType();
    ShowUnusableFile(lblError, FTabError);
    // Only the fields are locked. The command bar stays usable, so an unusable definition can
    // still be deleted.
    pnlFields->setEnabled(FTabError.isEmpty());
    // Remembers the name the definition was loaded under, so a later save can recognise a rename.
    // It is empty for a new definition, and WriteDefinition then has no old file to remove.
    FSavedName = txtName->text();
    FLoading = false;
    FChanged = false;
    UpdateActions();
}

// Choosing the same kind again changes nothing. Another kind empties all three grids, because the
// items on offer depend on the kind, and proposes a name if none has been typed.
void TfrmXLSSetup::cmbDataTypeSelect()
{
    if (Kind() == FSavedKind)
        return;
    FChanged = true;
    for (TkdStringGrid *g : {grdHeaderCol, grdBodyCol1, grdBodyCol2})
        ClearGrid(g);
    FSavedKind = Kind();
    if (Kind() >= 0 && TrimControl(txtName->text()).isEmpty()) {
        // The kind's label, or the label with the first number that no tab carries.
        const QString label = RepDataLabel(Kind());
        auto taken = [this](const QString &name) {
            for (int i = 0; i < tabReport->count(); ++i)
                if (tabReport->tabText(i).compare(name, Qt::CaseInsensitive) == 0)
                    return true;
            return false;
        };
        QString name = label;
        // With the label and the label followed by 1 both in use, the first pass builds the name
        // ending in 1, the second the one ending in 2, and the loop stops there. Case is ignored
        // in the comparison.
        for (int n = 1; taken(name); ++n)
            name = label + QString::number(n);
        txtName->setText(name);
    }
    UpdateOutputType();
    UpdateActions();
}

// Stops at the first problem, reports it and puts the focus on the control concerned. The question
// about replacing a file comes last, so it is asked only when everything else is valid.
bool TfrmXLSSetup::CheckInput()
{
    auto refuse = [](const QString &text, QWidget *focus) {
        ShowMessageBox(text, MB_OK | MB_ICONWARNING);
        if (focus)
            focus->setFocus();
        return false;
    };
    if (Kind() < 0)
        return refuse(QStringLiteral("定義タイプを入力して下さい。"), cmbDataType);
    const QString name = TrimControl(txtName->text());
    if (name.isEmpty())
        return refuse(QStringLiteral("Excel定義名を入力して下さい。"), txtName);
    if (!IsValidXlsDefName(name))
        return refuse(InvalidXlsDefNameText(), txtName);
    if (txtBodyTop->ValueInt() < 1)
        return refuse(QStringLiteral("行の指定が無効です。"), txtBodyTop);
    if (txtBodyCount->ValueInt() < 1)
        return refuse(QStringLiteral("行の指定が無効です。"), txtBodyCount);
    // The loop runs over the entry row too; having no label, it is skipped just as GridItems skips
    // it.
    for (TkdStringGrid *g : {grdHeaderCol, grdBodyCol1, grdBodyCol2})
        for (int r = 1; r < g->RowCount(); ++r) {
            if (TrimBlanks(g->Cells(2, r)).isEmpty())
                continue;
            // toInt() gives 0 for empty or non-numeric text, so one test catches missing,
            // malformed and too small numbers.
            if (g->Cells(0, r).trimmed().toInt() < 1) {
                g->SetCurrentCell(0, r);
                return refuse(QStringLiteral("行の指定が無効です。"), g);
            }
            if (g->Cells(1, r).trimmed().toInt() < 1) {
                g->SetCurrentCell(1, r);
                return refuse(QStringLiteral("桁の指定が無効です。"), g);
            }
        }
    // Saving under the name of another definition replaces it: only when the user says so.
    if (name != TrimControl(FSavedName) && QFile::exists(XlsDefPath(name))
        && ShowMessageBox(QStringLiteral("Excel定義「") + name + QStringLiteral("」は既に存在します。置き換えますか？"),
                          MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES) {
        txtName->setFocus();
        return false;
    }
    return true;
}

void TfrmXLSSetup::WriteDefinition()
{
    const QString name = TrimControl(txtName->text());
    // The new file is written before the one under the old name is removed. If writing throws, the
    // old file, FSavedName and FChanged are all left as they were.
    WriteXlsDefFile(XlsDefPath(name), FieldsDef());
    const QString old = TrimControl(FSavedName);
    if (!old.isEmpty() && old != name)
        QFile::remove(XlsDefPath(old));
    FSavedName = name;
    FChanged = false;
}

bool TfrmXLSSetup::SaveDefinition()
{
    // Has to come first, so that a value still being edited takes part in both the check and the
    // write.
    CommitActiveEdit();
    if (!CheckInput())
        return false;
    // A file error is shown here and turned into false, leaving the edits on screen and FChanged
    // set so that the user can try again. Other exceptions pass on to the caller.
    try {
        WriteDefinition();
    } catch (const TkdFileError &e) {
        ShowError(e.Message());
        return false;
    }
    // The name may have changed, so the tabs are rebuilt; afterwards the first definition is
    // shown, not necessarily the saved one.
    ReadDefList();
    return true;
}

// ---- commands ---------------------------------------------------------------------------------

void TfrmXLSSetup::actOkExecute()
{
    if (FChanged)
        SaveDefinition();
}

void TfrmXLSSetup::actAddExecute()
{
    {
        // Without the blocker, selecting the new tab would start TabChanged in the middle of the
        // switch.
        const QSignalBlocker quiet(tabReport);
        tabReport->setCurrentIndex(tabReport->addTab(QString()));
    }
    FShownTab = tabReport->currentIndex();
    ReadDefinition();
    // Must follow ReadDefinition, which clears the flag. Being marked as changed from the start
    // disables actAdd, so only one unnamed tab exists at a time, and leaving it brings up the save
    // question.
    FChanged = true;
    UpdateActions();
    cmbDataType->setFocus();
}

void TfrmXLSSetup::actDeleteExecute()
{
    const int tab = tabReport->currentIndex();
    if (tab < 0 || tabReport->tabText(tab).isEmpty())
        return;
    if (ShowMessageBox(QStringLiteral("このExcel定義を削除しますか？"), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
        return;
    const QString path = XlsDefPath(tabReport->tabText(tab));
    QFile file(path);
    // A file that is already gone counts as deleted. Removal goes through the QFile object so that
    // FileErrorReason can read the error from it, and the tabs are rebuilt whether or not it
    // worked.
    if (file.exists() && !file.remove())
        ShowError(QStringLiteral("ファイルを削除できません。\r\n") + QDir::toNativeSeparators(path) + QStringLiteral("\r\n")
                  + FileErrorReason(file));
    ReadDefList();
}

// Undoes edits by reading everything from disk again, which also drops a new tab and returns to
// the first definition.
void TfrmXLSSetup::actRefreshExecute()
{
    if (ShowMessageBox(QStringLiteral("全ての変更を取り消しますか？"), MB_YESNO | MB_ICONQUESTION) == IDYES)
        ReadDefList();
}

void TfrmXLSSetup::btnXLSFileClick()
{
    TOpenFileRequest req;
    req.Parent = this;
    req.Title = QStringLiteral("フォームファイルの選択");
    const QString text = txtXlsFile->text();
    // A bare file name is looked up in the definition folder, while text containing a path is used
    // as it stands. Nothing is put between the two parts, so XlsDefFolder() has to end with a
    // separator.
    req.FileName = text.isEmpty() ? XlsDefFolder()
                                  : (QFileInfo(text).fileName() == text ? XlsDefFolder() + text : text);
    req.Filter = ExcelFileFilter() + QStringLiteral("|すべてのファイル(*.*)|*.*");
    const QString chosen = PromptOpenFile(req);
    if (chosen.isEmpty())
        return;
    // setText does not emit textEdited, hence the explicit SetChanged below.
    txtXlsFile->setText(QDir::toNativeSeparators(chosen));
    SetChanged();
}

// Opens a blank row at the current position, moving the current item down. On the entry row it
// does nothing, as that row is already blank and must stay last.
void TfrmXLSSetup::GridInsert(TkdStringGrid *Grid)
{
    const int row = Grid->Row();
    if (row < 1 || row >= Grid->RowCount() - 1)
        return;
    Grid->InsertRow(row);
    for (int c = 0; c < 3; ++c)
        Grid->SetCells(c, row, QString());
    Grid->SetCurrentCell(0, row);
    SetChanged();
}

// The entry row cannot be deleted, so the grid keeps a place to type even after its last item is
// gone.
void TfrmXLSSetup::GridDelete(TkdStringGrid *Grid)
{
    const int row = Grid->Row();
    if (row < 1 || row >= Grid->RowCount() - 1)
        return;
    Grid->DeleteRow(row);
    SetChanged();
}

// Moves the current item by Delta rows and keeps it selected. Both ends must be item rows: with
// items in 1 to 3 and the entry row at 4, moving row 3 down would give 4 and is refused.
void TfrmXLSSetup::GridMove(TkdStringGrid *Grid, int Delta)
{
    const int row = Grid->Row();
    const int last = Grid->RowCount() - 1;
    const int to = row + Delta;
    if (row < 1 || row >= last || to < 1 || to >= last)
        return;
    Grid->MoveRow(row, to);
    Grid->SetCurrentCell(Grid->Col(), to);
    Grid->scrollTo(Grid->Model()->IndexOf(Grid->Col(), to));
    SetChanged();
}

// ---- switching and closing ---------------------------------------------------------------------

bool TfrmXLSSetup::AllowTabSwitch()
{
    // Comes before the FChanged test, since committing an open edit may itself be the change to
    // ask about.
    CommitActiveEdit();
    if (!FChanged)
        return true;
    switch (ShowMessageBox(kChangedQuestion, MB_YESNOCANCEL | MB_ICONQUESTION)) {
    case IDYES:
        // The save rebuilds the tabs and shows the first definition; the switch does not happen.
        SaveDefinition();
        return false;
    case IDNO:
        // FChanged stays set here; ReadDefinition clears it when TabChanged loads the other tab
        // over the discarded edits.
        return true;
    default:
        return false;
    }
}

// Runs after the tab bar has already moved to Index, while the fields still hold FShownTab.
// Refusing the switch therefore means moving the bar back.
void TfrmXLSSetup::TabChanged(int Index)
{
    if (FLoading || Index == FShownTab)
        return;
    // Both values are taken before the question, because a save inside AllowTabSwitch rebuilds the
    // tabs and overwrites FShownTab.
    const int shown = FShownTab;
    const QString shownCaption = shown >= 0 && shown < tabReport->count() ? tabReport->tabText(shown) : QString();
    if (!AllowTabSwitch()) {
        // Cancel or a failed save keep the shown tab (a successful save rebuilt the tabs).
        if (FChanged && shown >= 0 && shown < tabReport->count()) {
            const QSignalBlocker quiet(tabReport);
            tabReport->setCurrentIndex(shown);
        }
        UpdateActions();
        return;
    }
    int target = Index;
    // A new definition that was never saved leaves no tab behind.
    if (shown >= 0 && shown < tabReport->count() && shownCaption.isEmpty()) {
        const QSignalBlocker quiet(tabReport);
        tabReport->removeTab(shown);
        // Removing a tab shifts those to its right by one. With shown at 1 and Index at 3, the
        // wanted tab is now at 2.
        if (target > shown)
            --target;
        tabReport->setCurrentIndex(target);
    }
    FShownTab = target;
    ReadDefinition();
}

// Returns false to keep the window open, either on cancel or when the save did not succeed.
// Answering no drops the edits. The layout is stored only once closing is settled.
bool TfrmXLSSetup::CloseQuery()
{
    CommitActiveEdit();
    if (FChanged) {
        ShowForQuestion();
        switch (ShowMessageBox(kChangedQuestion, MB_YESNOCANCEL | MB_ICONQUESTION)) {
        case IDYES:
            if (!SaveDefinition())
                return false;
            break;
        case IDNO:
            break;
        default:
            return false;
        }
    }
    SaveWindowLayout();
    return true;
}

void TfrmXLSSetup::LoadWindowLayout()
{
    if (!grdHeaderCol)
        return; // the base's walk runs before the grids exist
    LoadDialogGeometry(this, QStringLiteral("XLSSETUP"));
    TkdRegistry &reg = SharedRegistry();
    // Without a stored key the widths set in the constructor remain. Both early exits leave no key
    // open on the shared registry object.
    if (!reg.KeyExists(kLayoutKey) || !reg.OpenKey(kLayoutKey, false))
        return;
    const std::pair<const char *, TkdStringGrid *> grids[] = {{"HEADER", grdHeaderCol}, {"BODY1", grdBodyCol1}, {"BODY2", grdBodyCol2}};
    for (const auto &[key, grid] : grids)
        for (int c = 0; c < 3; ++c) {
            // The current width serves as the default for a missing value. The result is limited
            // to 10 to 2000: a stored 0 becomes 10, so a column stays visible and can still be
            // dragged.
            const int w = reg.GetInteger(QLatin1String(key) + QString::number(c), grid->columnWidth(c));
            grid->setColumnWidth(c, std::clamp(w, 10, 2000));
        }
    reg.CloseKey();
}

void TfrmXLSSetup::SaveWindowLayout()
{
    SaveDialogGeometry(this, QStringLiteral("XLSSETUP"));
    TkdRegistry &reg = SharedRegistry();
    if (!reg.OpenKey(kLayoutKey, true))
        return;
    try {
        // The value names run from HEADER0 to BODY22, the column number being appended to the
        // section name. LoadWindowLayout builds them the same way, so the two tables must match.
        const std::pair<const char *, TkdStringGrid *> grids[] = {{"HEADER", grdHeaderCol}, {"BODY1", grdBodyCol1}, {"BODY2", grdBodyCol2}};
        for (const auto &[key, grid] : grids)
            for (int c = 0; c < 3; ++c)
                reg.WriteInteger(QLatin1String(key) + QString::number(c), grid->columnWidth(c));
    } catch (...) {
        // A layout that cannot be stored costs nothing but the layout.
    }
    // Reached after a failed write as well, because the catch above swallows the exception; the
    // shared registry object is not left with this key open.
    reg.CloseKey();
}
