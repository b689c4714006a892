// The SQL window's query builder panel: the designer with its kind menu and table commands,
// the column grid with its row commands, drags from the object lists, and the panel heights.
#include "sqltools/fsql.h"

#include "browser/ftablelist.h"
#include "controls/kdgrid.h"
#include "controls/kdmemo.h"
#include "core/kdforms.h"
#include "core/kdopeners.h"
#include "core/kdsub_msg.h"
#include "core/kdsub_options.h"
#include "core/kdsub_start.h"
#include "core/kdworkspace.h"
#include "sqltools/join_dialog.h"
#include "sqltools/query_builder.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>

namespace {

// Tables (45) and views (47) are the object kinds the builder takes.
bool IsRelation(int code) { return code == 45 || code == 47; }

} // namespace

// Expects splBuild and txtSQL to exist already: the first becomes the parent of the panel, the
// second is handed to the designer and connected below. The widgets come before the wiring because
// the closing UpdateBuilderActions reads both the designer and the two table actions.
void TfrmSQL::BuildBuilder()
{
    TkdMainForm *host = TkdMainForm::Instance();
    // Without a main window there is no image list, so the commands get an empty icon and still
    // work.
    auto image = [host](int index) { return host ? host->Image(index) : QIcon(); };
    auto verticalBar = [this](const char *name, QWidget *parent) {
        auto *bar = new QToolBar(parent);
        bar->setObjectName(QLatin1String(name));
        bar->setOrientation(Qt::Vertical);
        bar->setIconSize(QSize(16, 16));
        Q_UNUSED(this);
        return bar;
    };

    // pnlBuild: the designer (pnlDesign) above the column grid, splDesign between.
    pnlBuild = new QSplitter(Qt::Vertical, splBuild);
    pnlBuild->setObjectName(QStringLiteral("pnlBuild"));
    pnlBuild->setChildrenCollapsible(false);
    pnlBuild->setMinimumHeight(60);
    pnlDesign = new QWidget(pnlBuild);
    pnlDesign->setObjectName(QStringLiteral("pnlDesign"));
    pnlDesign->setMinimumHeight(30);
    auto *designLayout = new QHBoxLayout(pnlDesign);
    designLayout->setContentsMargins(0, 0, 0, 0);
    designLayout->setSpacing(0);
    SQLDesign = new TkdSQLDesigner(pnlDesign);
    tolDesign = verticalBar("tolDesign", pnlDesign);
    designLayout->addWidget(SQLDesign, 1);
    designLayout->addWidget(tolDesign);

    actInsTable = new QAction(image(39), QStringLiteral("テーブル追加(&I)"), this);
    actInsTable->setObjectName(QStringLiteral("actInsTable"));
    actInsTable->setToolTip(QStringLiteral("テーブル追加"));
    actDelTable = new QAction(image(40), QStringLiteral("テーブル削除(&D)"), this);
    actDelTable->setObjectName(QStringLiteral("actDelTable"));
    actDelTable->setToolTip(QStringLiteral("テーブル削除"));
    connect(actInsTable, &QAction::triggered, this, [this] { GuardedCall([this] { actInsTableExecute(); }); });
    connect(actDelTable, &QAction::triggered, this, [this] { GuardedCall([this] { actDelTableExecute(); }); });

    popSQLType = new QMenu(this);
    popSQLType->setObjectName(QStringLiteral("popSQLType"));
    auto *kinds = new QActionGroup(this);
    // Fills the member passed by reference. The group is exclusive by Qt's default, so ticking one
    // kind clears the others. The click handler captures the kind by value because it runs long
    // after this function's locals are gone.
    auto kindItem = [&](QAction *&item, const char *name, const QString &caption, TkdSQLType kind) {
        item = popSQLType->addAction(caption);
        item->setObjectName(QLatin1String(name));
        item->setCheckable(true);
        kinds->addAction(item);
        connect(item, &QAction::triggered, this, [this, kind] { GuardedCall([this, kind] { mnuSQLSelectClick(kind); }); });
    };
    kindItem(mnuSQLSelect, "mnuSQLSelect", QStringLiteral("SELECT"), TkdSQLType::sqltSelect);
    kindItem(mnuSQLInsert, "mnuSQLInsert", QStringLiteral("INSERT"), TkdSQLType::sqltInsert);
    kindItem(mnuSQLUpdate, "mnuSQLUpdate", QStringLiteral("UPDATE"), TkdSQLType::sqltUpdate);
    kindItem(mnuSQLDelete, "mnuSQLDelete", QStringLiteral("DELETE"), TkdSQLType::sqltDelete);
    kindItem(mnuSQLCreate, "mnuSQLCreate", QStringLiteral("CREATE VIEW"), TkdSQLType::sqltCreateView);
    // The tick is worked out from the design each time the menu opens, since the kind can also
    // change without the menu, for example when a text is read into the designer.
    connect(popSQLType, &QMenu::aboutToShow, this, [this] { popSQLTypePopup(); });

    btnSQLType = new QToolButton(tolDesign);
    btnSQLType->setObjectName(QStringLiteral("btnSQLType"));
    btnSQLType->setIcon(image(10));
    btnSQLType->setText(QStringLiteral("SQLタイプ選択"));
    btnSQLType->setToolTip(QStringLiteral("SQLタイプ選択"));
    btnSQLType->setMenu(popSQLType);
    // The button has no action of its own: pressing it opens the kind menu straight away.
    btnSQLType->setPopupMode(QToolButton::InstantPopup);
    tolDesign->addWidget(btnSQLType);
    tolDesign->addAction(actInsTable);
    tolDesign->addAction(actDelTable);
    // The tool bar makes the buttons for its actions itself, so they are fetched back afterwards.
    // The cast gives null for any other widget, hence the checks before the names are set.
    btnInsTable = qobject_cast<QToolButton *>(tolDesign->widgetForAction(actInsTable));
    btnDelTable = qobject_cast<QToolButton *>(tolDesign->widgetForAction(actDelTable));
    if (btnInsTable)
        btnInsTable->setObjectName(QStringLiteral("btnInsTable"));
    if (btnDelTable)
        btnDelTable->setObjectName(QStringLiteral("btnDelTable"));

    popSQLDesign = new QMenu(this);
    popSQLDesign->setObjectName(QStringLiteral("popSQLDesign"));
    // The same action objects as on the tool bar, so one setEnabled in UpdateBuilderActions serves
    // the button and the menu item alike.
    popSQLDesign->addAction(actInsTable);
    popSQLDesign->addAction(actDelTable);
    SQLDesign->PopupMenu = popSQLDesign;

    // The column grid with its row tool bar.
    pnlColumn = new QWidget(pnlBuild);
    pnlColumn->setObjectName(QStringLiteral("pnlColumn"));
    auto *columnLayout = new QHBoxLayout(pnlColumn);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(0);
    grdColumn = new TkdStringGrid(pnlColumn);
    grdColumn->setObjectName(QStringLiteral("grdColumn"));
    grdColumn->SetGridMode(geNormal);
    {
        InstallFontSubstitutions();
        const TkdOption &o = TkdOption::Global();
        // An empty font name or a size of zero or less in the options means "not set" and falls
        // back to the default face and 9 points.
        QFont f(o.GridFontName.isEmpty() ? QStringLiteral("ＭＳ ゴシック") : o.GridFontName, o.GridFontSize > 0 ? o.GridFontSize : 9);
        f.setFixedPitch(true);
        f.setStyleHint(QFont::Monospace);
        grdColumn->setFont(f);
        // The row height follows the chosen font: its line height plus 6 pixels, so a larger grid
        // font does not get clipped.
        grdColumn->verticalHeader()->setDefaultSectionSize(QFontMetrics(f).height() + 6);
    }
    tolColumn = verticalBar("tolColumn", pnlColumn);
    // Like kindItem, but for commands that are plain member functions: the member pointer is
    // captured by value and called on this window when the action fires.
    auto columnAction = [&](QAction *&a, const char *name, const QString &hint, int img, void (TfrmSQL::*slot)()) {
        a = tolColumn->addAction(image(img), hint);
        a->setObjectName(QLatin1String(name));
        a->setToolTip(hint);
        connect(a, &QAction::triggered, this, [this, slot] { GuardedCall([this, slot] { (this->*slot)(); }); });
    };
    columnAction(btnInsColumn, "btnInsColumn", QStringLiteral("列の追加"), 39, &TfrmSQL::btnInsColumnClick);
    columnAction(btnDelColumn, "btnDelColumn", QStringLiteral("列の削除"), 40, &TfrmSQL::btnDelColumnClick);
    columnAction(btnUpColumn, "btnUpColumn", QStringLiteral("上に移動"), 35, &TfrmSQL::btnUpColumnClick);
    columnAction(btnDownColumn, "btnDownColumn", QStringLiteral("下に移動"), 36, &TfrmSQL::btnDownColumnClick);
    columnLayout->addWidget(grdColumn, 1);
    columnLayout->addWidget(tolColumn);

    SQLDesign->SetSQLText(txtSQL);
    SQLDesign->SetGrid(grdColumn);
    // Column 0 offers a pick list, column 2 a check box, columns 3 and 5 drop lists. The numbers
    // are positions in the grid, so moving a column means changing them and the widths below
    // together.
    grdColumn->SetEditStyles(0, gePickList);
    grdColumn->SetEditStyles(2, geCheckBox);
    grdColumn->SetEditStyles(3, geDropList);
    grdColumn->SetEditStyles(5, geDropList);
    // One width for each of the columns 0 to 6; the loop's bound of 7 has to match the length of
    // this array.
    const int columnWidths[] = {180, 100, 40, 60, 70, 100, 180};
    for (int c = 0; c < 7; ++c)
        grdColumn->setColumnWidth(c, columnWidths[c]);
    SQLDesign->OnConnectDblClick = [this](int j) { return SQLDesignConnectDblClick(j); };
    SQLDesign->OnDragOver = [this](QDropEvent *e) { return SQLDesignDragOver(e); };
    SQLDesign->OnDragDrop = [this](QDropEvent *e) { GuardedCall([this, e] { SQLDesignDragDrop(e); }); };
    // Both signals are needed: typing changes the text without touching the design, and work on
    // the canvas changes the boxes or the selected one.
    connect(txtSQL, &QsciScintilla::textChanged, this, [this] { UpdateBuilderActions(); });
    connect(SQLDesign, &TkdSQLDesigner::Changed, this, [this] { UpdateBuilderActions(); });
    // Events for the editor's viewport go to that child widget first; the filter lets this
    // window's eventFilter see them before.
    txtSQL->viewport()->installEventFilter(this);
    // Hidden explicitly, because the panel's isHidden() is the builder's on/off state that
    // SetPanelHeights and ReadIntoBuilder test.
    pnlBuild->hide();
    UpdateBuilderActions();
}

// Adding a table follows the same rule as CanDropTables: a selecting statement takes any number,
// another kind only its first. With one table in an UPDATE the add command is therefore off.
// Selected() is 0 when no box is chosen, which turns the delete command off.
void TfrmSQL::UpdateBuilderActions()
{
    const SqlDesignModel &m = SQLDesign->Model();
    actInsTable->setEnabled(m.Boxes().isEmpty() || m.Selecting());
    actDelTable->setEnabled(SQLDesign->Selected() != 0);
}

// Works from the outside in: first the editor panel against the results, then the builder inside
// the editor panel, then the designer inside the builder. Each step uses the height the step
// before really granted, so the order matters.
void TfrmSQL::SetPanelHeights(int sqlHeight, int buildHeight, int designHeight)
{
    // The room the splitter shares out: its own height once laid out (the window's other rows
    // stand above it), else the window's below its tool bar.
    const int bar = tolCmd->sizeHint().height();
    const int room = splSQL->isVisible() && splSQL->height() > 0 ? splSQL->height() - splSQL->handleWidth()
                                                                  : qMax(30, height() - bar);
    // The results keep their least height (the splitter would take it back from the editor
    // panel, and from the builder inside it, after the sizes were set).
    const int results = qMax(90, splSQL->widget(1)->minimumSizeHint().height());
    // The text pane keeps room for three lines, also below a builder.
    const int least = UsableSQLHeight();
    const int asked = sqlHeight;
    // The upper bound is raised to the lower one when the room is too small, since qBound needs
    // its minimum not above its maximum; the text pane then wins over the results. With room 600,
    // results 90 and least 100, a request for 700 becomes 510 and the results get 90.
    sqlHeight = qBound(least, sqlHeight, qMax(least, room - results));
    splSQL->setSizes({sqlHeight, qMax(results, room - sqlHeight)});
    // isHidden() rather than isVisible(): a builder switched on in a window that is not yet shown
    // is not visible but still has to be sized.
    if (!pnlBuild->isHidden()) {
        // A panel lower than asked shares its height out in the proportions asked: the builder
        // and the designer shrink with it.
        if (asked > sqlHeight && asked > 0) {
            // Multiplied in 64 bits before dividing, which avoids both overflow and a ratio
            // rounded to zero. If 600 was asked and 450 granted, a builder of 400 becomes 300 and
            // a designer of 200 becomes 150.
            buildHeight = int(qint64(buildHeight) * sqlHeight / asked);
            designHeight = int(qint64(designHeight) * sqlHeight / asked);
        }
        // The builder leaves the text pane its least height and the splitter handle its room, but
        // is itself at least 60 high. If that cuts it further, the designer is scaled once more: a
        // builder cut from 400 to 385 turns a designer of 200 into 192.
        const int build = qBound(60, buildHeight, qMax(60, sqlHeight - UsableTextHeight() - splBuild->handleWidth()));
        if (buildHeight > build && buildHeight > 0)
            designHeight = int(qint64(designHeight) * build / buildHeight);
        buildHeight = build;
        splBuild->setSizes({buildHeight, qMax(1, sqlHeight - buildHeight)});
        designHeight = qBound(30, designHeight, qMax(30, buildHeight));
        // At least 1 for the column grid, as a size of 0 in a splitter stands for a collapsed
        // pane; this happens when the designer takes the builder's whole height.
        pnlBuild->setSizes({designHeight, qMax(1, buildHeight - designHeight)});
    }
}

void TfrmSQL::ShareOutForTheBuilder()
{
    // The editor panel three quarters of the window below its tool bar, the builder two of
    // them, the designer one.
    const int v = (height() - tolCmd->sizeHint().height()) / 4;
    // For a window 840 high with a tool bar of 40, v is 200: the editor panel asks for 600, the
    // builder for 400 and the designer for 200. SetPanelHeights reduces these where the room does
    // not allow them.
    SetPanelHeights(3 * v, 2 * v, v);
}

// The panel is shown before the heights are shared out, because SetPanelHeights skips a hidden
// builder. The text is read into the designer last, once the panes have their sizes.
void TfrmSQL::btnShowDesignClick()
{
    txtSQL->CloseCodeAssist(false);
    if (btnShowDesign->isChecked()) {
        pnlBuild->show();
        splParam->setMinimumHeight(UsableTextHeight());
        ShareOutForTheBuilder();
        GuardedCall([this] { SQLDesign->SQLToDesign(); });
    } else {
        // The editor panel gives back the builder's height.
        const int build = pnlBuild->height() + splBuild->handleWidth();
        const QList<int> sizes = splSQL->sizes();
        pnlBuild->hide();
        splParam->setMinimumHeight(UsableTextHeight());
        if (sizes.size() == 2)
            splSQL->setSizes({qMax(UsableSQLHeight(), sizes.at(0) - build), sizes.at(1) + build});
    }
}

// A hidden builder is left behind the text on purpose: btnShowDesignClick reads the text anew when
// the panel is opened.
void TfrmSQL::ReadIntoBuilder()
{
    if (!pnlBuild->isHidden())
        GuardedCall([this] { SQLDesign->SQLToDesign(); });
}

// Also called by mnuSQLSelectClick to put the tick back after a cancelled choice. A design without
// a kind leaves every item unticked.
void TfrmSQL::popSQLTypePopup()
{
    switch (SQLDesign->SQLType()) {
    case TkdSQLType::sqltSelect: mnuSQLSelect->setChecked(true); break;
    case TkdSQLType::sqltInsert: mnuSQLInsert->setChecked(true); break;
    case TkdSQLType::sqltUpdate: mnuSQLUpdate->setChecked(true); break;
    case TkdSQLType::sqltDelete: mnuSQLDelete->setChecked(true); break;
    case TkdSQLType::sqltCreateView: mnuSQLCreate->setChecked(true); break;
    case TkdSQLType::sqltNone:
        for (QAction *a : {mnuSQLSelect, mnuSQLInsert, mnuSQLUpdate, mnuSQLDelete, mnuSQLCreate})
            a->setChecked(false);
        break;
    }
}

void TfrmSQL::mnuSQLSelectClick(TkdSQLType Kind)
{
    // Read before anything changes, as SetSQLType below replaces it and the decision to keep the
    // design depends on the kind it came from.
    const TkdSQLType current = SQLDesign->SQLType();
    // Between the two selecting kinds the design stays.
    auto change = [this](TkdSQLType kind, bool keep) {
        // The keep flag holds just for the change of kind and is dropped right after, so it cannot
        // affect a later change.
        SQLDesign->SetSQLDesign(keep);
        SQLDesign->SetSQLType(kind);
        SQLDesign->SetSQLDesign(false);
    };
    switch (Kind) {
    case TkdSQLType::sqltSelect:
        change(Kind, current == TkdSQLType::sqltCreateView);
        SQLDesign->DesignToSQL();
        break;
    case TkdSQLType::sqltCreateView: {
        QString name = SQLDesign->ViewName();
        QList<MsgCheckItem> none;
        if (!InputQueryWithChecks(QApplication::applicationName(), QStringLiteral("ビュー名"), name, none, false)) {
            // The click has already ticked CREATE VIEW; after a cancelled name the tick goes back
            // to the kind the design still has.
            popSQLTypePopup();
            return;
        }
        // The name is stored before DesignToSQL writes the statement, which needs it for the view.
        SQLDesign->SetViewName(name);
        change(Kind, current == TkdSQLType::sqltSelect);
        SQLDesign->DesignToSQL();
        break;
    }
    default:
        // The other kinds start without the old design, and no text is written from here, unlike
        // the two cases above.
        change(Kind, false);
        break;
    }
    UpdateBuilderActions();
}

// The chooser hands tables back in two ways: those picked are in the list when Open returns, those
// dragged onto the canvas go through the callback while it is still open. Both the list and the
// callback are locals passed by address, so the chooser must be finished with them when Open
// returns.
void TfrmSQL::actInsTableExecute()
{
    if (!OwnerForm() || !actInsTable->isEnabled())
        return;
    QList<TTableChoice> chosen;
    // Relations dragged out of the chooser onto the canvas are added at once, as drops from
    // the object list are; the chooser stays open meanwhile.
    TTableDropTarget dropTarget = [this](const QPoint &global, const QList<TTableChoice> &tables, bool drop) {
        QWidget *canvas = SQLDesign->Canvas();
        QWidget *under = QApplication::widgetAt(global);
        // The pointer counts as over the canvas only if the topmost widget there is the canvas or
        // one of its children; another window lying above it refuses the drop.
        if (!canvas->isVisible() || !under || (under != canvas && !canvas->isAncestorOf(under)) || !CanDropTables())
            return false;
        // With drop false this is just the question whether the tables could be dropped here; the
        // design is changed only with drop true.
        if (drop)
            AddDroppedTables(tables);
        return true;
    };
    TOpenerArgs args;
    args.Owner = OwnerForm();
    args.Parent = this;
    args.Values.insert(QStringLiteral("TableList"), QVariant::fromValue<void *>(&chosen));
    args.Values.insert(QStringLiteral("DropTarget"), QVariant::fromValue<void *>(&dropTarget));
    kdopeners::Open(QStringLiteral("TfrmTableList"), args);
    // Empty after a cancel, and also when tables were merely dragged, which AddDroppedTables has
    // already written into the text.
    if (chosen.isEmpty())
        return;
    // A statement other than SELECT and CREATE VIEW takes one table.
    if (!SQLDesign->Model().Selecting())
        chosen = chosen.mid(0, 1);
    // The destructor writes the SQL text once, after the last table, and also when AddTable throws
    // halfway, so the text matches the tables that did get in.
    struct Write {
        TfrmSQL *w;
        ~Write() { w->SQLDesign->DesignToSQL(); }
    } write{this};
    for (const TTableChoice &c : std::as_const(chosen))
        SQLDesign->AddTable(c.first, c.second);
}

void TfrmSQL::actDelTableExecute()
{
    if (SQLDesign->Selected())
        SQLDesign->RemoveBox(SQLDesign->Selected());
}

// Decides by the source of the drag alone. The parent is compared too, because a drag from an item
// view can name its viewport, a child of the list, as the source. Whether the dragged objects fit
// is settled at the drop.
bool TfrmSQL::SQLDesignDragOver(QDropEvent *e)
{
    QObject *source = DragSource(e);
    if (!source)
        return false;
    TkdConnForm *own = OwnerForm();
    if (own && own->ObjectListWidget() && (source == own->ObjectListWidget() || source->parent() == own->ObjectListWidget()))
        return true;
    TkdMainForm *host = TkdMainForm::Instance();
    QWidget *work = host ? host->WorkSpaceListWidget() : nullptr;
    return work && (source == work || source->parent() == work);
}

// Takes the names from the list's current selection, not from the event's data. The source is
// compared only with the object list; everything else is taken as the work space, which relies on
// SQLDesignDragOver having refused other sources. Objects that are neither tables nor views are
// passed over silently.
void TfrmSQL::SQLDesignDragDrop(QDropEvent *e)
{
    QList<QPair<QString, QString>> names;
    TkdConnForm *own = OwnerForm();
    QObject *source = DragSource(e);
    if (own && own->ObjectListWidget() && (source == own->ObjectListWidget() || source->parent() == own->ObjectListWidget())) {
        for (const TkdConnForm::TObjectItem &item : own->SelectedObjectItems())
            if (IsRelation(item.ImageIndex))
                names.append({item.SubItems.value(0), item.Caption});
    } else if (TkdMainForm *host = TkdMainForm::Instance()) {
        for (const TkdWorkSpaceItem &item : host->SelectedWorkSpaceItems())
            if (IsRelation(item.ObjectType))
                names.append({item.SubItems.value(0), item.Name});
    }
    AddDroppedTables(names);
}

bool TfrmSQL::CanDropTables() const
{
    // A statement other than SELECT and CREATE VIEW takes one table, and only while it has none.
    return SQLDesign->Model().Selecting() || SQLDesign->Model().Boxes().isEmpty();
}

void TfrmSQL::AddDroppedTables(QList<QPair<QString, QString>> names)
{
    // Checked before the writer below is created, so a drop that brings nothing usable leaves the
    // SQL text as the user typed it.
    if (names.isEmpty() || !CanDropTables())
        return;
    if (!SQLDesign->Model().Selecting())
        names = names.mid(0, 1);
    // Rewrites the text once when the function is left, after all tables are added or when one of
    // them throws.
    struct Write {
        TfrmSQL *w;
        ~Write() { w->SQLDesign->DesignToSQL(); }
    } write{this};
    for (const auto &n : std::as_const(names))
        SQLDesign->AddTable(n.first, n.second);
}

bool TfrmSQL::SQLDesignConnectDblClick(int JoinIndex)
{
    return TfrmSQLBldConnect::ShowWindow(SQLDesign->Model(), JoinIndex, this);
}

void TfrmSQL::btnInsColumnClick()
{
    grdColumn->setFocus();
    QList<TSqlDesignRow> &rows = SQLDesign->Model().Rows();
    // Grid row 0 is the header, so grid row n is list index n - 1. The bound needs at least one
    // row in the list, which holds because the last one is the blank entry row that
    // btnDelColumnClick never removes. Inserting at that row puts the new one before it, so the
    // entry row stays last.
    const int row = qBound(1, grdColumn->Row(), int(rows.size()));
    rows.insert(row - 1, TSqlDesignRow());
    // Only the grid is refreshed: the new row is still blank, so the text is not rewritten as it
    // is after deleting or moving.
    SQLDesign->RefreshGrid();
    // Col() may be negative when no cell is current; column 0 is used then.
    grdColumn->SetCurrentCell(qMax(0, grdColumn->Col()), row);
}

void TfrmSQL::btnDelColumnClick()
{
    grdColumn->setFocus();
    QList<TSqlDesignRow> &rows = SQLDesign->Model().Rows();
    const int row = grdColumn->Row();
    if (row < 1 || row > rows.size())
        return;
    // The last row is the entry row and is blanked instead of removed. With four rows, deleting
    // row 2 leaves three and the cursor on row 2; deleting row 4 keeps all four and stays there.
    if (row < rows.size())
        rows.removeAt(row - 1);
    else
        rows.last() = TSqlDesignRow();
    SQLDesign->DesignToSQL();
    grdColumn->SetCurrentCell(qMax(0, grdColumn->Col()), qMin(row, int(rows.size())));
}

void TfrmSQL::btnUpColumnClick()
{
    grdColumn->setFocus();
    QList<TSqlDesignRow> &rows = SQLDesign->Model().Rows();
    const int row = grdColumn->Row();
    if (row <= 1 || row > rows.size())
        return;
    // Row 3 is list index 2 and trades places with index 1; the cursor then follows the moved row
    // to row 2.
    rows.swapItemsAt(row - 1, row - 2);
    SQLDesign->DesignToSQL();
    grdColumn->SetCurrentCell(qMax(0, grdColumn->Col()), row - 1);
}

// With five rows, rows 1 to 3 can move: row 3 swaps list indexes 2 and 3 and the cursor goes to
// row 4. Row 4 stays, as it would otherwise land below the entry row.
void TfrmSQL::btnDownColumnClick()
{
    grdColumn->setFocus();
    QList<TSqlDesignRow> &rows = SQLDesign->Model().Rows();
    const int row = grdColumn->Row();
    // Neither the entry row nor the row above it moves down.
    if (row < 1 || row >= rows.size() - 1)
        return;
    rows.swapItemsAt(row - 1, row);
    SQLDesign->DesignToSQL();
    grdColumn->SetCurrentCell(qMax(0, grdColumn->Col()), row + 1);
}
