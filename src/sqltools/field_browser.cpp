/*
 * Shows one schema's tables and views beside the columns of the chosen ones, in a small window
 * that stays on top, and copies their names or SELECT, INSERT and UPDATE skeletons to the
 * clipboard. ShowWindow fills the schema box, then the table list, then the column list, and that
 * order matters because each step reads what the one before it left in the window. The lists are
 * filled from the catalog reads. A copy command gathers the chosen rows into a TFieldSelection,
 * and the Field...Text functions build the text from that alone, without touching the window.
 */
#include "sqltools/field_browser.h"

#include "browser/fobject.h"
#include "controls/kdcomctrls.h"
#include "controls/kdstdctl.h"
#include "core/kdcatalogfollow.h"
#include "core/kddialogsupport.h"
#include "core/kdforms.h"
#include "core/kdreg.h"
#include "core/kdsub_catalog.h"
#include "core/kdsub_msg.h"
#include "core/kdsub_object.h"
#include "core/kdsub_options.h"
#include "core/kdsub_sql.h"
#include "core/kdsub_text.h"
#include "core/kdwindowplace.h"
#include "frames/frame_support.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QHBoxLayout>
#include <QHash>
#include <QSet>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPixmap>
#include <QScreen>
#include <QSplitter>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// LoadWindowLayout and SaveWindowLayout must use the same key, since the window's size and the
// table pane's width are kept under it together.
const QString kLayoutKey = QStringLiteral("\\Software\\Tarnwell\\ZUMAQ\\GUI\\FIELD");
constexpr int kTypeRole = Qt::UserRole;          // table list: the object-type code
// Shares its value with kTypeRole without a clash, because one is set on items of lstTable and the
// other on items of lstColumn.
constexpr int kTableRole = Qt::UserRole;         // column list: the row's table
constexpr int kColumnRole = Qt::UserRole + 1;    // the row's column
constexpr int kQualifiedRole = Qt::UserRole + 2; // listed with several tables
constexpr int kCommentRole = Qt::UserRole + 3;   // the column's comment
// The table pane starts at 150 of the 470 pixels, and a stored width below 30 is raised to 30 when
// the layout is loaded.
constexpr int kDesignWidth = 470, kDesignHeight = 400, kDesignTableWidth = 150, kMinTableWidth = 30;

// The catalog statements of the browser. Relations are named by schema and name, passed as
// parameters; several tables travel as one name[] array, so the columns of any number of
// chosen tables cost one column query and one primary-key query.
const char kTableSQL[] = "SELECT C.relname, CASE WHEN C.relkind IN ('v', 'm') THEN 'VIEW' ELSE 'TABLE' END AS TYPE\n"
                         "FROM pg_class C JOIN pg_namespace N ON C.relnamespace = N.oid\n"
                         "WHERE N.nspname = :SCHEMA AND C.relkind IN (%1)";
// The quotes belong to the text: these lists are put into the %1 of kTableSQL as SQL literals, not
// bound as parameters.
const char kTableKinds[] = "'r', 'p', 'f'"; // plain, partitioned and foreign tables
const char kViewKinds[] = "'v', 'm'";       // views and materialized views
// ReadFieldColumns reads the result by position, so the order of the selected fields must not
// change. The LEFT JOIN keeps columns that have no comment, and attnum > 0 leaves out system
// columns such as ctid. The type is asked for without its modifier, which travels separately in
// atttypmod.
const char kColumnSQL[] =
    "SELECT C.relname, A.attname, format_type(A.atttypid, NULL), A.atttypmod, D.description\n"
    "FROM pg_class C JOIN pg_namespace N ON C.relnamespace = N.oid\n"
    "JOIN pg_attribute A ON A.attrelid = C.oid\n"
    "LEFT JOIN pg_description D ON D.classoid = 'pg_class'::regclass AND D.objoid = A.attrelid "
    "AND D.objsubid = A.attnum\n"
    "WHERE N.nspname = :SCHEMA AND C.relname = ANY (CAST(:TBLNAMES AS name[]))\n"
    "AND C.relkind IN ('r', 'p', 'f', 'v', 'm') AND A.attnum > 0 AND NOT A.attisdropped\n"
    "ORDER BY C.relname, A.attnum";
// A primary key over several columns gives one row for each of them, because conkey is an array
// and the join takes every attribute whose number is in it.
const char kKeySQL[] = "SELECT CL.relname, A.attname\n"
                       "FROM pg_constraint K JOIN pg_class CL ON K.conrelid = CL.oid\n"
                       "JOIN pg_namespace N ON CL.relnamespace = N.oid\n"
                       "JOIN pg_attribute A ON A.attrelid = K.conrelid AND A.attnum = ANY (K.conkey)\n"
                       "WHERE K.contype = 'p' AND N.nspname = :SCHEMA AND CL.relname = ANY (CAST(:TBLNAMES AS name[]))";

// Every row of a look-up as text (a NULL as an empty text).
QList<QStringList> ReadRows(TkdConnForm *Conn, const QString &Sql, const QStringList &Values)
{
    // The server's row and field order is kept, and the callers rely on it when they pick fields
    // with at(0), at(1) and so on.
    QList<QStringList> rows;
    for (const TFrameRow &r : ReadFrameRows(Conn, Sql, Values)) {
        QStringList row;
        for (const QVariant &v : r)
            row << v.toString();
        rows << row;
    }
    return rows;
}

// A table is written without its schema only where the session reads its name alone as this
// table: not when a relation of that name stands earlier on the search path (a temporary
// table, pg_catalog's, a schema a SET search_path put first), nor for a schema that is not on
// it (or differs from one on it only in case).
QString TableText(const TFieldSelection &S, const QString &Table)
{
    // For the table orders in the schema sales this gives orders when S.Bare holds the name, and
    // sales.orders otherwise. Both parts go through QuoteIdentifier separately, so the dot between
    // them stays outside any quotes.
    return (S.Bare.contains(Table) ? QString() : QuoteIdentifier(S.Schema) + u'.') + QuoteIdentifier(Table);
}

// Stops painting a widget for a scope and restores it on every exit path.
class TUpdatesOff
{
public:
    // FWas is initialised before the body switches updates off, so it holds the earlier state. A
    // widget whose updates were already off therefore stays off when the scope ends, and nested
    // scopes on one widget work.
    explicit TUpdatesOff(QWidget *W) : FWidget(W), FWas(W->updatesEnabled()) { W->setUpdatesEnabled(false); }
    ~TUpdatesOff() { FWidget->setUpdatesEnabled(FWas); }
    TUpdatesOff(const TUpdatesOff &) = delete;
    TUpdatesOff &operator=(const TUpdatesOff &) = delete;
private:
    QWidget *FWidget;
    bool FWas;
};

} // namespace

// ---- catalog reads -----------------------------------------------------------------------

QList<TFieldTable> ReadFieldTables(TkdConnForm *Conn, const QString &Schema, bool Tables, bool Views)
{
    // Both kinds together give IN ('r', 'p', 'f', 'v', 'm'). With neither kind wanted the function
    // returns before any query, since an empty IN () is a syntax error in PostgreSQL. The rows
    // come back unsorted; ShowTableList puts them in order.
    QStringList kinds;
    if (Tables)
        kinds << QLatin1String(kTableKinds);
    if (Views)
        kinds << QLatin1String(kViewKinds);
    QList<TFieldTable> out;
    if (kinds.isEmpty())
        return out;
    const QString sql = QString::fromLatin1(kTableSQL).arg(kinds.join(QStringLiteral(", ")));
    for (const QStringList &row : ReadRows(Conn, sql, {Schema}))
        out << TFieldTable{row.at(0), ObjectTypeOfName(row.at(1))};
    return out;
}

// Reads the keys first and the columns second, groups the columns by table, and then joins the
// groups in the order of Tables. The result so follows the caller's order of tables, while inside
// a table the attnum order of the query is kept.
QList<TFieldColumn> ReadFieldColumns(TkdConnForm *Conn, const QString &Schema, const QStringList &Tables)
{
    QList<TFieldColumn> out;
    if (Tables.isEmpty())
        return out;
    const QString names = TextArrayLiteral(Tables);
    // The key columns by table; names are compared exactly, as the server stores them.
    QHash<QString, QSet<QString>> keys;
    // A table without a primary key gets no entry here, and the look-up by value() below then
    // yields an empty set, so none of its columns is marked as a key.
    for (const QStringList &row : ReadRows(Conn, QString::fromLatin1(kKeySQL), {Schema, names}))
        keys[row.at(0)].insert(row.at(1));
    QHash<QString, QList<TFieldColumn>> byTable;
    for (const QStringList &row : ReadRows(Conn, QString::fromLatin1(kColumnSQL), {Schema, names})) {
        TFieldColumn c;
        c.Table = row.at(0);
        c.Name = row.at(1);
        // The type name and its modifier are joined here: a varchar(20) arrives as "character
        // varying" with the modifier 24, the length plus 4.
        c.TypeText = FormatDataType(row.at(2), row.at(3).toInt());
        c.Comment = row.at(4);
        c.Key = keys.value(c.Table).contains(c.Name);
        byTable[c.Table] << c;
    }
    // The SQL sorts by relname under the server's rules, which need not be the order of the list
    // on the screen, so the groups are put together again by the caller's order. A table the query
    // returned nothing for adds nothing.
    for (const QString &t : Tables)
        out << byTable.take(t);
    return out;
}

// ---- clipboard texts ---------------------------------------------------------------------

QString FieldTableListText(const TFieldSelection &S)
{
    QStringList parts;
    for (const QString &t : S.Tables)
        parts << TableText(S, t);
    return parts.join(u',');
}

// Unqualified columns are written alone, as in id,name. For columns listed from several tables the
// position of the table in S.Tables picks the alias at the same position of S.Aliases: with the
// tables orders, items and the aliases a, b, the column items.price becomes b.price.
QString FieldColumnListText(const TFieldSelection &S)
{
    QStringList parts;
    for (const TFieldColumnRef &c : S.Columns) {
        const qsizetype table = c.Qualified ? S.Tables.indexOf(c.Table) : -1;
        if (table >= 0) {
            // value() gives an empty text when no alias was stored at this position, and the
            // column is then written without any prefix.
            const QString alias = S.Aliases.value(table);
            parts << (alias.isEmpty() ? QString() : alias + u'.') + QuoteIdentifier(c.Column);
        } else if (c.Qualified) {
            // Reached when the column's table is not among the chosen ones. This can happen
            // because ShowColumnList keeps its old rows once no table is selected; the full table
            // name then stands in for the alias.
            parts << QuoteIdentifier(c.Table) + u'.' + QuoteIdentifier(c.Column);
        } else {
            parts << QuoteIdentifier(c.Column);
        }
    }
    return parts.join(u',');
}

QString FieldSelectText(const TFieldSelection &S)
{
    QStringList from;
    for (qsizetype i = 0; i < S.Tables.size(); ++i)
        from << (S.Tables.size() == 1 ? TableText(S, S.Tables.at(i))
                                       : TableText(S, S.Tables.at(i)) + u' ' + S.Aliases.value(i));
    const QString columns = S.Columns.isEmpty() ? QStringLiteral("*") : FieldColumnListText(S);
    return QStringLiteral("SELECT ") + columns + QStringLiteral(" FROM ") + from.join(u',');
}

// Uses the first table only; the caller makes sure that exactly one is chosen. The columns id and
// name give INSERT INTO orders (id,name) VALUES(), with the values left for the user to type.
// Without chosen columns the whole parenthesis is dropped, which in SQL means all columns in table
// order.
QString FieldInsertText(const TFieldSelection &S)
{
    QStringList columns;
    for (const TFieldColumnRef &c : S.Columns)
        columns << QuoteIdentifier(c.Column);
    const QString part = columns.isEmpty() ? QString() : QStringLiteral(" (") + columns.join(u',') + u')';
    return QStringLiteral("INSERT INTO ") + TableText(S, S.Tables.value(0)) + part
           + QStringLiteral(" VALUES()");
}

// Each chosen column becomes an item with nothing after the equals sign, so id and name give "id=
// " and "name= " on lines of their own, separated by a comma. The values and any WHERE clause are
// left to the user.
QString FieldUpdateText(const TFieldSelection &S)
{
    QStringList items;
    for (const TFieldColumnRef &c : S.Columns)
        items << QuoteIdentifier(c.Column) + QStringLiteral("= ");
    return QStringLiteral("UPDATE ") + TableText(S, S.Tables.value(0)) + QStringLiteral(" SET\r\n")
           + items.join(QStringLiteral(",\r\n"));
}

// ---- the window --------------------------------------------------------------------------

TfrmField *TfrmField::ShowWindow(TkdConnForm *Owner, const QString &TableSchema, const QString &TableName)
{
    // Without a connection there is nothing to browse, and the callers must expect a null result.
    if (!Owner)
        return nullptr;
    TkdWaitCursor wait;
    auto *conn = dynamic_cast<TfrmObject *>(Owner);
    QWidget *host = Owner->Widget();
    // There is one browser for each connection window. A TfrmObject keeps a pointer to its own;
    // for another kind of owner the existing browser is found among the direct children of its
    // widget, which works because the constructor makes that widget the parent.
    TfrmField *w = conn ? qobject_cast<TfrmField *>(conn->FieldWindow.data())
                        : host->findChild<TfrmField *>(QString(), Qt::FindDirectChildrenOnly);
    if (!w) {
        // The new window belongs to the owner's widget, which deletes it along with itself. The
        // layout is loaded only here, so a browser that is already open keeps its place and size.
        w = new TfrmField(Owner);
        if (conn)
            conn->FieldWindow = w;
        w->LoadWindowLayout();
    }
    w->setWindowTitle(QStringLiteral("表・列 - ") + Owner->CurrentSchema() + QStringLiteral(" @ ")
                      + Owner->ConnectionParam(QStringLiteral("Database")) + QStringLiteral(" / ")
                      + Owner->ConnectionParam(QStringLiteral("Server")) + QStringLiteral(" : ")
                      + Owner->ConnectionParam(QStringLiteral("Port")));
    // The schema must be chosen before ShowTableList, which reads the schema box to know what to
    // list.
    w->FillSchemas(TableSchema);
    w->ShowTableList();
    bool found = false;
    // SelectTable searches only what the table list shows, so the check of the schema box comes
    // first: when the wanted schema was not listed, a table of the same name in another schema
    // must not be taken for it.
    if (!TableName.isEmpty()) {
        // Names are found exactly: a schema that is not listed holds nothing.
        found = (TableSchema.isEmpty() || w->cmbOwner->currentText() == TableSchema) && w->SelectTable(TableName);
        if (!found && TableSchema.isEmpty()) {
            // A table named without its schema: the current schema, then "public".
            SelectComboItem(w->cmbOwner, QStringLiteral("public"));
            w->ShowTableList();
            // The box is compared again because a database may have no "public" schema to select;
            // the list then still shows the schema from before, which has already been searched.
            found = w->cmbOwner->currentText() == QLatin1String("public") && w->SelectTable(TableName);
        }
        // A failed search may have left the box on "public", so the browser goes back to the
        // current schema before it is shown.
        if (!found) {
            w->FillSchemas(QString());
            w->ShowTableList();
        }
    }
    // Said before the browser comes up: the browser stays on top, and a box shown after it
    // stood behind it once the window manager had activated it.
    if (!found && !TableName.isEmpty())
        ShowMessageBox(QStringLiteral("テーブル %1 は見つかりません。")
                           .arg((TableSchema.isEmpty() ? QString() : QuoteIdentifier(TableSchema, false) + u'.')
                                + QuoteIdentifier(TableName, false)),
                       MB_OK | MB_ICONWARNING);
    if (w->isMinimized())
        w->showNormal();
    w->show();
    w->raise();
    w->activateWindow();
    w->lstTable->setFocus();
    // SelectTable selects with the list's signals blocked, so the columns have to be asked for
    // here.
    if (found)
        w->ShowColumnList();
    return w;
}

TfrmField::TfrmField(TkdConnForm *Owner)
    : QWidget(Owner->Widget(), Qt::Tool | Qt::WindowStaysOnTopHint), FOwner(Owner)
{
    setObjectName(QStringLiteral("frmField"));
    if (TkdMainForm *main = TkdMainForm::Instance())
        setWindowIcon(main->Image(12));
    resize(kDesignWidth, kDesignHeight);
    BuildWindow();
}

TfrmField::~TfrmField()
{
    // The layout is written when the window is destroyed. This body runs before QWidget deletes
    // the child widgets, so the splitter still exists and its sizes can be read.
    GuardedCall([this] { SaveWindowLayout(); });
}

void TfrmField::BuildWindow()
{
    TkdMainForm *main = TkdMainForm::Instance();
    // Without a main window there is no image list, and the buttons and menu items then get empty
    // icons.
    auto image = [main](int i) { return main ? main->Image(i) : QIcon(); };
    // Makes a slot out of a member function and runs it through GuardedCall. Both lambdas capture
    // fn by value, because the slot is called long after BuildWindow has returned.
    auto guarded = [this](void (TfrmField::*fn)()) { return [this, fn] { GuardedCall([this, fn] { (this->*fn)(); }); }; };

    popField = new QMenu(this);
    popField->setObjectName(QStringLiteral("popField"));
    mnuCopy = popField->addAction(image(21), QStringLiteral("コピー(&C)"));
    mnuCopy->setObjectName(QStringLiteral("mnuCopy"));
    if (main)
        if (QAction *copy = main->FindAction(QStringLiteral("actEditCopy")))
            mnuCopy->setShortcut(copy->shortcut());
    mnuCopy->setShortcutContext(Qt::WindowShortcut);
    // The action is added to the window as well as to the popup menu, so that its shortcut works
    // while the menu is closed.
    addAction(mnuCopy);
    popField->addSeparator();
    mnuCopySelect = popField->addAction(QStringLiteral("SELECT文生成"));
    mnuCopySelect->setObjectName(QStringLiteral("mnuCopySelect"));
    mnuCopyInsert = popField->addAction(QStringLiteral("INSERT文生成"));
    mnuCopyInsert->setObjectName(QStringLiteral("mnuCopyInsert"));
    mnuCopyUpdate = popField->addAction(QStringLiteral("UPDATE文生成"));
    mnuCopyUpdate->setObjectName(QStringLiteral("mnuCopyUpdate"));
    connect(mnuCopy, &QAction::triggered, this, guarded(&TfrmField::mnuCopyClick));
    connect(mnuCopySelect, &QAction::triggered, this, guarded(&TfrmField::mnuCopySelectClick));
    connect(mnuCopyInsert, &QAction::triggered, this, guarded(&TfrmField::mnuCopyInsertClick));
    connect(mnuCopyUpdate, &QAction::triggered, this, guarded(&TfrmField::mnuCopyUpdateClick));

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // Commands, the schema and the two kinds on one row.
    auto *top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 4, 0);
    top->setSpacing(4);
    tolCmd = new QToolBar(this);
    tolCmd->setObjectName(QStringLiteral("tolCmd"));
    tolCmd->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    tolCmd->setIconSize(QSize(16, 16));
    btnCopy = new QToolButton(tolCmd);
    btnCopy->setObjectName(QStringLiteral("btnCopy"));
    btnCopy->setText(QStringLiteral("コピー(&C)"));
    btnCopy->setIcon(image(21));
    btnCopy->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // The button has two parts: a click on its face copies, and its arrow opens the same menu that
    // a right click in the lists shows.
    btnCopy->setPopupMode(QToolButton::MenuButtonPopup);
    btnCopy->setMenu(popField);
    connect(btnCopy, &QToolButton::clicked, this, guarded(&TfrmField::mnuCopyClick));
    tolCmd->addWidget(btnCopy);
    btnExit = tolCmd->addAction(image(42), QStringLiteral("終了(&X)"));
    btnExit->setObjectName(QStringLiteral("btnExit"));
    connect(btnExit, &QAction::triggered, this, &QWidget::close);
    top->addWidget(tolCmd);
    cmbOwner = new TkdComboBox(this);
    cmbOwner->setObjectName(QStringLiteral("cmbOwner"));
    cmbOwner->setEditable(false);
    cmbOwner->setMaxVisibleItems(20);
    cmbOwner->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cmbOwner->setMinimumContentsLength(12);
    top->addWidget(cmbOwner, 1);
    tolOption = new QToolBar(this);
    tolOption->setObjectName(QStringLiteral("tolOption"));
    tolOption->setIconSize(QSize(16, 16));
    btnTable = tolOption->addAction(image(45), QString());
    btnTable->setObjectName(QStringLiteral("btnTable"));
    btnTable->setToolTip(QStringLiteral("テーブル表示"));
    btnView = tolOption->addAction(image(47), QString());
    btnView->setObjectName(QStringLiteral("btnView"));
    btnView->setToolTip(QStringLiteral("ビュー表示"));
    for (QAction *b : {btnTable, btnView}) {
        b->setCheckable(true);
        b->setChecked(true);
        // Connected to triggered and not to toggled, because chkButtonClick may switch a button
        // back on with setChecked, and that must not call it a second time.
        connect(b, &QAction::triggered, this, [this, b] { chkButtonClick(b); });
    }
    top->addWidget(tolOption);
    root->addLayout(top);
    // QComboBox::activated comes only from a choice made by the user, so selecting a schema by
    // code does not list the tables. FillSchemas relies on its caller for that.
    connect(cmbOwner, &QComboBox::activated, this, [this] { chkButtonClick(nullptr); });

    // The table list and the column panel, each with its filter above it.
    spl1 = new QSplitter(Qt::Horizontal, this);
    spl1->setObjectName(QStringLiteral("spl1"));
    spl1->setChildrenCollapsible(false);
    auto *pnlTable = new QWidget(spl1);
    pnlTable->setObjectName(QStringLiteral("pnlTable"));
    pnlTable->setMinimumWidth(kMinTableWidth);
    auto *left = new QVBoxLayout(pnlTable);
    left->setContentsMargins(2, 2, 0, 2);
    left->setSpacing(2);
    auto *findRow = new QHBoxLayout;
    findRow->setSpacing(4);
    lblFind = new QLabel(QStringLiteral("検索"), pnlTable);
    lblFind->setObjectName(QStringLiteral("lblFind"));
    findRow->addWidget(lblFind);
    txtFindTable = new TkdStrEdit(pnlTable);
    txtFindTable->setObjectName(QStringLiteral("txtFindTable"));
    findRow->addWidget(txtFindTable, 1);
    left->addLayout(findRow);
    lstTable = new QListWidget(pnlTable);
    lstTable->setObjectName(QStringLiteral("lstTable"));
    lstTable->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lstTable->setIconSize(QSize(16, 16));
    lstTable->setContextMenuPolicy(Qt::CustomContextMenu);
    left->addWidget(lstTable, 1);

    pnlColumn = new QWidget(spl1);
    pnlColumn->setObjectName(QStringLiteral("pnlColumn"));
    auto *right = new QVBoxLayout(pnlColumn);
    right->setContentsMargins(0, 2, 2, 2);
    right->setSpacing(2);
    txtFindColumn = new TkdStrEdit(pnlColumn);
    txtFindColumn->setObjectName(QStringLiteral("txtFindColumn"));
    right->addWidget(txtFindColumn);
    lstColumn = new TkdListView(pnlColumn);
    lstColumn->setObjectName(QStringLiteral("lstColumn"));
    lstColumn->setColumnCount(2);
    lstColumn->setHeaderLabels({QStringLiteral("名前"), QStringLiteral("型")});
    lstColumn->SetMultiSelect(true);
    lstColumn->setSelectionBehavior(QAbstractItemView::SelectRows);
    lstColumn->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstColumn->setIconSize(QSize(16, 16));
    lstColumn->setContextMenuPolicy(Qt::CustomContextMenu);
    // The name takes what the type leaves.
    lstColumn->header()->setStretchLastSection(false);
    lstColumn->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    lstColumn->header()->setSectionResizeMode(1, QHeaderView::Interactive);
    lstColumn->header()->resizeSection(1, 150);
    right->addWidget(lstColumn, 1);
    spl1->addWidget(pnlTable);
    spl1->addWidget(pnlColumn);
    // When the window is widened, the extra room goes to the column panel and the table list keeps
    // its width.
    spl1->setStretchFactor(1, 1);
    spl1->setSizes({kDesignTableWidth, kDesignWidth - kDesignTableWidth});
    root->addWidget(spl1, 1);

    for (TkdStrEdit *find : {txtFindTable, txtFindColumn}) {
        // Enter applies the filter and stays in the box.
        find->SetWantReturns(false);
        find->installEventFilter(this);
        // The letter case in the box affects only what the user sees, since both filters turn the
        // text into lower case before they compare. The option is read each time the signal
        // arrives, so a changed setting takes effect without a new window.
        connect(find, &TkdStrEdit::entered, this, [find] {
            find->SetCharCase(TkdOption::Global().UseLowerName ? ecNormal : ecLowerCase);
        });
    }
    lstTable->installEventFilter(this);
    lstColumn->installEventFilter(this);
    connect(lstTable, &QListWidget::itemSelectionChanged, this, guarded(&TfrmField::ShowColumnList));
    connect(lstColumn, &QTreeWidget::itemSelectionChanged, this, [this] { lstColumnClick(); });
    for (QWidget *list : {static_cast<QWidget *>(lstTable), static_cast<QWidget *>(lstColumn)})
        connect(list, &QWidget::customContextMenuRequested, this, [this, list](const QPoint &p) {
            // The focus must move before the menu opens: mnuCopyClick decides by the focused
            // widget whether table names or column names are copied.
            list->setFocus();
            popField->popup(list->mapToGlobal(p));
        });
}

bool TfrmField::eventFilter(QObject *Watched, QEvent *E)
{
    // Qt sends ShortcutOverride ahead of KeyPress. Accepting the first claims the key for this
    // window, so that it is not used up as a shortcut elsewhere, and the work is done on the
    // second, so that one keystroke acts once.
    const bool key = E->type() == QEvent::KeyPress || E->type() == QEvent::ShortcutOverride;
    if (key && (Watched == txtFindTable || Watched == txtFindColumn)) {
        auto *k = static_cast<QKeyEvent *>(E);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            if (E->type() == QEvent::KeyPress) {
                // Enter in the table filter rebuilds the table list and thereby empties the column
                // list, while Enter in the column filter only reads the columns of the chosen
                // tables again.
                if (Watched == txtFindTable)
                    GuardedCall([this] { ShowTableList(); });
                else
                    GuardedCall([this] { ShowColumnList(); });
            }
            E->accept();
            return true;
        }
    }
    // Without the test for an empty shortcut the lists would be compared with a key that does not
    // exist; they then keep their own key handling.
    if (key && (Watched == lstTable || Watched == lstColumn) && !mnuCopy->shortcut().isEmpty()) {
        // The lists' own copy key would copy the plain captions: the browser's copy takes it.
        auto *k = static_cast<QKeyEvent *>(E);
        if (QKeySequence(k->keyCombination()) == mnuCopy->shortcut()) {
            if (E->type() == QEvent::KeyPress)
                mnuCopy->trigger();
            E->accept();
            return true;
        }
    }
    return QWidget::eventFilter(Watched, E);
}

void TfrmField::FillSchemas(const QString &TableSchema)
{
    // Only a TfrmObject can supply the schemas; for any other owner the box stays empty.
    QStringList schemas;
    if (auto *conn = dynamic_cast<TfrmObject *>(FOwner))
        conn->GetSchemaInfo(schemas, false);
    // Schema names are shown and bound as the server stores them, whatever the name option.
    std::sort(schemas.begin(), schemas.end(),
              [](const QString &a, const QString &b) { return QString::localeAwareCompare(a, b) < 0; });
    const QSignalBlocker quiet(cmbOwner);
    cmbOwner->clear();
    cmbOwner->addItems(schemas);
    auto select = [this](const QString &name) {
        const int i = cmbOwner->findText(name, Qt::MatchFixedString); // without regard to case
        if (i >= 0)
            cmbOwner->setCurrentIndex(i);
        return i >= 0;
    };
    // The exact current schema first, so that of two names differing in case the right one wins.
    const QString current = FOwner->CurrentSchema();
    if (IndexOfComboItem(cmbOwner, current) >= 0)
        cmbOwner->setCurrentIndex(IndexOfComboItem(cmbOwner, current));
    else
        select(current);
    // A schema asked for by name wins over the current one, but only on an exact match. Otherwise
    // the current schema stays selected, and ShowWindow notices the difference by comparing the
    // box with the name it asked for.
    if (!TableSchema.isEmpty() && IndexOfComboItem(cmbOwner, TableSchema) >= 0)
        cmbOwner->setCurrentIndex(IndexOfComboItem(cmbOwner, TableSchema));
}

bool TfrmField::SelectTable(const QString &TableName)
{
    // Exactly that name: "PT" is another table than pt.
    QListWidgetItem *item = nullptr;
    for (int i = 0; i < lstTable->count() && !item; ++i)
        if (lstTable->item(i)->text() == TableName)
            item = lstTable->item(i);
    // Nothing has been changed yet at this point, so a failed search leaves the user's selection
    // as it was.
    if (!item)
        return false;
    // Keeps the selection change from starting ShowColumnList, which would query the catalog
    // before the window is up. The caller asks for the columns itself.
    const QSignalBlocker quiet(lstTable);
    lstTable->clearSelection();
    lstTable->setCurrentItem(item);
    item->setSelected(true);
    lstTable->scrollToItem(item);
    return true;
}

void TfrmField::ShowTableList()
{
    TkdWaitCursor wait;
    TUpdatesOff tables(lstTable), columns(lstColumn);
    // Clearing a list with selected rows would report a changed selection and start ShowColumnList
    // in the middle of the rebuild.
    const QSignalBlocker quiet(lstTable);
    lstTable->clear();
    lstColumn->clear();
    QList<TFieldTable> rows = ReadFieldTables(FOwner, cmbOwner->currentText(), btnTable->isChecked(), btnView->isChecked());
    // Names are ordered without regard to case, and two that differ only in case are then compared
    // exactly, so PT stands before pt on every run, whatever order the server returned.
    std::sort(rows.begin(), rows.end(), [](const TFieldTable &a, const TFieldTable &b) {
        const int c = a.Name.compare(b.Name, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a.Name < b.Name;
    });
    const QString filter = TrimBlanks(txtFindTable->text()).toLower();
    TkdMainForm *main = TkdMainForm::Instance();
    const QIcon tableIcon = main ? main->Image(45) : QIcon();
    const QIcon viewIcon = main ? main->Image(47) : QIcon();
    for (const TFieldTable &t : rows) {
        // The filter matches anywhere in the name: "ord" keeps both Orders and t_order.
        if (!filter.isEmpty() && !t.Name.toLower().contains(filter))
            continue;
        auto *item = new QListWidgetItem(t.ObjectType == 47 ? viewIcon : tableIcon, t.Name, lstTable);
        item->setData(kTypeRole, t.ObjectType);
    }
}

QStringList TfrmField::SelectedTables() const
{
    // Walks the rows from top to bottom, so the result is in list order and not in the order of
    // the clicks. The column list, the questions for aliases and the FROM clause all take their
    // order from here.
    QStringList tables;
    for (int i = 0; i < lstTable->count(); ++i)
        if (lstTable->item(i)->isSelected())
            tables << lstTable->item(i)->text();
    return tables;
}

void TfrmField::ShowColumnList()
{
    const QStringList tables = SelectedTables();
    if (tables.isEmpty())
        return; // the column list keeps its rows
    TkdWaitCursor wait;
    TUpdatesOff columns(lstColumn);
    const QSignalBlocker quiet(lstColumn);
    lstColumn->clear();
    // With several tables the same column name may occur more than once, so the caption gets the
    // table in front. The flag is stored in each row too, and FieldColumnListText uses it to
    // decide whether a prefix is needed.
    const bool several = tables.size() > 1;
    const QString filter = TrimBlanks(txtFindColumn->text()).toLower();
    TkdMainForm *main = TkdMainForm::Instance();
    const QIcon keyIcon = main ? main->Image(46) : QIcon();
    // Rows without the key image keep its room, so every name starts at the same place.
    QPixmap blank(lstColumn->iconSize());
    blank.fill(Qt::transparent);
    const QIcon noIcon(blank);
    QList<QTreeWidgetItem *> items;
    for (const TFieldColumn &c : ReadFieldColumns(FOwner, cmbOwner->currentText(), tables)) {
        if (!filter.isEmpty() && !c.Name.toLower().contains(filter))
            continue;
        auto *item = new TkdListItem(QStringList{several ? c.Table + u'.' + c.Name : c.Name, c.TypeText});
        // The copy commands read these roles and not the caption, which could not be split
        // reliably into table and column, since a quoted name may contain a dot itself.
        item->setData(0, kTableRole, c.Table);
        item->setData(0, kColumnRole, c.Name);
        item->setData(0, kQualifiedRole, several);
        item->setData(0, kCommentRole, c.Comment);
        item->setIcon(0, c.Key ? keyIcon : noIcon);
        items << item;
    }
    lstColumn->addTopLevelItems(items);
    // The hint belonged to a column of the previous rows; lstColumnClick sets it again at the next
    // selection.
    lstColumn->setToolTip(QString());
    // INSERT and UPDATE name a single table, so both commands are offered only while exactly one
    // is chosen.
    mnuCopyInsert->setEnabled(tables.size() == 1);
    mnuCopyUpdate->setEnabled(tables.size() == 1);
}

void TfrmField::lstColumnClick()
{
    // With several columns chosen, the topmost one supplies the hint, not the one clicked last.
    // When nothing is selected the previous hint stays.
    for (int i = 0; i < lstColumn->topLevelItemCount(); ++i)
        if (lstColumn->topLevelItem(i)->isSelected()) {
            // The column list has no hint of its own: it shows the first chosen column's comment.
            lstColumn->setToolTip(lstColumn->topLevelItem(i)->data(0, kCommentRole).toString());
            return;
        }
}

void TfrmField::chkButtonClick(QAction *Clicked)
{
    // Tables or views are always listed: the last kind turned off comes back on.
    if (Clicked && !btnTable->isChecked() && !btnView->isChecked())
        Clicked->setChecked(true);
    // The rebuilt table list has no selection, and the column list is emptied with it, so no
    // columns of another schema or kind remain on the screen.
    GuardedCall([this] { ShowTableList(); });
}

// Expects an empty S, because tables found bare, columns and aliases are appended to it. The
// result is false only when the user cancels the question for an alias; an empty selection still
// gives true, so the callers check for that themselves.
bool TfrmField::Selection(TFieldSelection &S, bool AskAliases)
{
    S.Schema = cmbOwner->currentText();
    S.Tables = SelectedTables();
    // Where the session finds each chosen table's name, in one statement.
    const QStringList found = SchemasOfUnqualifiedNames(FOwner->dbsMain(), 45, S.Tables, false);
    // The answers run parallel to S.Tables. A name with no answer compares as an empty text and is
    // then written with its schema.
    for (qsizetype i = 0; i < S.Tables.size(); ++i)
        if (found.value(i) == S.Schema)
            S.Bare << S.Tables.at(i);
    for (int i = 0; i < lstColumn->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = lstColumn->topLevelItem(i);
        if (item->isSelected())
            S.Columns << TFieldColumnRef{item->data(0, kTableRole).toString(), item->data(0, kColumnRole).toString(),
                                         item->data(0, kQualifiedRole).toBool()};
    }
    // A single table is written without an alias, so there is nothing to ask, and S.Aliases stays
    // empty.
    if (!AskAliases || S.Tables.size() < 2)
        return true;
    // The table's own name is offered as the alias. One question follows another in the order of
    // S.Tables, so each answer lands at the index of its table, and cancelling any of them gives
    // up the whole copy.
    for (const QString &t : S.Tables) {
        QString alias = t;
        QList<MsgCheckItem> none;
        if (!InputQueryWithChecks(QStringLiteral("別名の指定"), t + QStringLiteral(" の別名を指定して下さい。"), alias,
                                  none, false))
            return false;
        S.Aliases << TrimBlanks(alias);
    }
    return true;
}

void TfrmField::ToClipboard(const QString &Text)
{
    QApplication::clipboard()->setText(Text);
}

void TfrmField::mnuCopyClick()
{
    // The window's own focused child decides what is copied: table names from the table list,
    // column names from the column list. With the focus in a filter box nothing is copied and the
    // clipboard keeps its content.
    QWidget *focus = focusWidget();
    if (focus == lstTable) {
        TFieldSelection s;
        if (!SelectedTables().isEmpty() && Selection(s, false))
            ToClipboard(FieldTableListText(s));
    } else if (focus == lstColumn) {
        TFieldSelection s;
        if (!Selection(s, true) || s.Columns.isEmpty())
            return;
        ToClipboard(FieldColumnListText(s));
    }
}

void TfrmField::mnuCopySelectClick()
{
    TFieldSelection s;
    // The empty case is tested first, so that no catalog query is made and no alias is asked for
    // when there is no table to select from.
    if (SelectedTables().isEmpty() || !Selection(s, true))
        return;
    ToClipboard(FormatSQL(FieldSelectText(s)));
}

void TfrmField::mnuCopyInsertClick()
{
    TFieldSelection s;
    // The menu item alone is not enough of a guard: ShowColumnList returns early when no table is
    // selected, so the item can still be enabled from the last single selection.
    if (SelectedTables().size() != 1 || !Selection(s, false))
        return;
    ToClipboard(FormatSQL(FieldInsertText(s)));
}

void TfrmField::mnuCopyUpdateClick()
{
    TFieldSelection s;
    if (SelectedTables().size() != 1 || !Selection(s, false))
        return;
    ToClipboard(FormatSQL(FieldUpdateText(s)));
}

void TfrmField::LoadWindowLayout()
{
    // Maximised, or the stored size placed at the mouse less a caption's height both ways,
    // its whole frame (title bar and borders included) kept on the work area of the screen
    // under the mouse. A stored minimised state opens as normal.
    LoadDialogSize(this, kLayoutKey, [this](TkdRegistry &) {
        const int caption = style()->pixelMetric(QStyle::PM_TitleBarHeight);
        // With the mouse at (500, 300) and a caption 30 pixels high, the frame is aimed at (470,
        // 270), which puts the pointer near the title bar, before the window is kept inside the
        // screen.
        const QPoint mouse = QCursor::pos();
        QScreen *screen = QGuiApplication::screenAt(mouse);
        PlaceFrameInside(this, mouse - QPoint(caption, caption), screen ? screen->availableGeometry() : QRect());
    });
    TkdRegistry reg(HKEY_CURRENT_USER);
    if (!reg.OpenKey(kLayoutKey, true))
        return;
    // A missing value gives the design width of 150, and a stored 10 is raised to 30, the minimum
    // width of the pane.
    const int table = std::max(kMinTableWidth, reg.GetInteger(QStringLiteral("TableWidth"), kDesignTableWidth));
    reg.CloseKey();
    // Has to follow LoadDialogSize, because width() must already be the restored one: at 470
    // pixels and a table width of 150 the columns get 320. The lower limit of 1 keeps the second
    // size positive when the stored table width exceeds the window's.
    spl1->setSizes({table, std::max(1, width() - table)});
}

void TfrmField::SaveWindowLayout()
{
    SaveDialogSize(this, kLayoutKey, [this](TkdRegistry &reg) {
        reg.WriteInteger(QStringLiteral("Left"), geometry().x());
        reg.WriteInteger(QStringLiteral("Top"), geometry().y());
    });
    TkdRegistry reg(HKEY_CURRENT_USER);
    if (!reg.OpenKey(kLayoutKey, true))
        return;
    // The first size is that of the table panel, since it was added to the splitter first. The
    // column panel's width is not stored, as loading works it out from the window's width.
    reg.WriteInteger(QStringLiteral("TableWidth"), spl1->sizes().value(0));
    reg.CloseKey();
}
