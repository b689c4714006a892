/*
 * Fills a tool window with three pages read over one connection: the databases with the properties
 * of the chosen one, the server settings with a search and a change command, and the version with
 * its file locations. The free functions make the SQL texts and do the plain text and width work,
 * while the TfrmDB methods run those texts and move the rows into the widgets. ReloadData refills
 * the page in front and leaves the other two as they are. The category box is filled in Prepare,
 * since its text becomes part of the settings filter. Several methods address columns by position,
 * so the select lists and the list headers must keep the same order.
 */
#include "editors/server_info.h"
#include "core/kdcallwait.h"

#include "controls/kdcomctrls.h"
#include "controls/kdmemo.h"
#include "controls/kdstdctl.h"
#include "core/kdsub_msg.h"
#include "core/kdsub_text.h"
#include "platform/db/dbconnection.h"
#include "platform/db/dbfield.h"
#include "platform/db/dbquery.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The category box's first item: every category.
QString AllCategories()
{
    // ServerCategoryPattern compares the box text with this string, so the item and the comparison
    // take it from one place.
    return QStringLiteral("(全て)");
}

// A small catalog read on the window's connection; the caller reads the rows.
void OpenSmall(db::Query &Query, const QString &Sql, const QList<QPair<QString, QString>> &Params = {})
{
    // The text is set before the parameters are looked up by name, and the values are bound as
    // strings before the query opens.
    Query.setSmallResult(true);
    Query.setSql(Sql);
    for (const auto &p : Params)
        Query.paramByName(p.first).setAsString(p.second);
    Query.open();
}

void AddRow(TkdListView *List, const QStringList &Texts)
{
    // The list takes ownership of the item once it is added.
    auto *item = new TkdListItem(Texts);
    List->addTopLevelItem(item);
}

} // namespace

// Template databases are left out, but databases that refuse connections are still listed. There
// is no ORDER BY, so the tree shows the names in the order the server returns them.
QString ServerDatabaseListSQL()
{
    return QStringLiteral(" SELECT datname FROM pg_database WHERE 0 = 0 AND datistemplate = False");
}

// PostgreSQL 15 dropped pg_database.datlastsysoid. For DBVer 150000 and up a NULL under the same
// name stands in, so the lookup by field name in ShowDbInfo still finds its column and the value
// is just empty; 140005 still reads the real one. The outer joins keep the database row even when
// its owner or tablespace has no match.
QString ServerDatabaseInfoSQL(int DBVer)
{
    return QStringLiteral(" SELECT db.datname, db.oid, db.datdba, au.rolname,"
                          " pg_encoding_to_char(db.encoding) as \"encode_name\", db.datcollate, db.datctype,"
                          " db.datistemplate, db.datallowconn, db.datconnlimit,")
           + (DBVer >= 150000 ? QStringLiteral(" NULL AS datlastsysoid,") : QStringLiteral(" db.datlastsysoid,"))
           + QStringLiteral(" db.datfrozenxid, db.dattablespace, ts.spcname"
                            " FROM pg_database db LEFT OUTER JOIN pg_roles au ON db.datdba = au.oid"
                            " LEFT OUTER JOIN pg_tablespace ts ON db.dattablespace = ts.oid"
                            " WHERE 0 = 0 AND datname = :datname");
}

// Each row holds the number shown, the label and the field to read. The field must be a column
// name or alias of ServerDatabaseInfoSQL, because ShowDbInfo fetches it by name; a new row here
// needs its column there.
const QList<TServerInfoRow> &ServerDatabaseInfoRows()
{
    static const QList<TServerInfoRow> rows = {
        {"1", "データベース名", "datname"},
        {"2", "OID", "oid"},
        {"3", "所有者", "rolname"},
        {"4", "デフォルトテーブル空間", "spcname"},
        {"5", "エンコーディング", "encode_name"},
        {"6", "コーレーション", "datcollate"},
        {"7", "文字型", "datctype"},
        {"8", "接続制限数", "datconnlimit"},
        {"9", "データベース最終のシステムOID", "datlastsysoid"},
    };
    return rows;
}

// Reduces categories to their main group and drops repeats, keeping the order of first appearance.
// "Query Tuning / Planner Cost Constants" has its slash at index 13; the 13 characters before it
// end in a blank, and trimming leaves "Query Tuning". Other "Query Tuning / ..." entries then fall
// together with it. A name without a slash is taken unchanged, blanks included.
QStringList ServerCategoryItems(const QStringList &Categories)
{
    QStringList items;
    // The loop variable is a copy, so cutting it leaves the caller's list alone.
    for (QString c : Categories) {
        const qsizetype slash = c.indexOf(QLatin1Char('/'));
        if (slash >= 0) {
            c = c.left(slash);
            // Blanks and control characters at both ends.
            qsizetype b = 0, e = c.size();
            // Both loops stop where the ends meet, so a part made of blanks alone becomes an empty
            // string.
            while (b < e && c.at(b).unicode() <= 32)
                ++b;
            while (e > b && c.at(e - 1).unicode() <= 32)
                --e;
            c = c.mid(b, e - b);
        }
        if (!items.contains(c))
            items << c;
    }
    return items;
}

// The search text is tried against all six columns without regard to case, and the category filter
// applies on top. A NULL unit makes its own comparison NULL, which does not stop a match in
// another column. ShowParameterList reads the columns by position, so their order must match the
// headers of lstParameter.
QString ServerParameterListSQL()
{
    return QStringLiteral(" SELECT name, vartype, setting, unit, context, category FROM pg_settings WHERE 0 = 0"
                          " AND ( UPPER(name) LIKE UPPER(:kensaku) OR UPPER(vartype) LIKE UPPER(:kensaku)"
                          " OR UPPER(setting) LIKE UPPER(:kensaku) OR UPPER(unit) LIKE UPPER(:kensaku)"
                          " OR UPPER(context) LIKE UPPER(:kensaku) OR UPPER(category) LIKE UPPER(:kensaku) )"
                          " AND UPPER(category) LIKE UPPER(:category) ORDER BY name");
}

// The pattern "%%" matches every category. Other text goes through LikeContaining, which suits the
// box: its items are only the part before the slash, while the server compares full category
// names.
QString ServerCategoryPattern(const QString &Category)
{
    return Category == AllCategories() ? QStringLiteral("%%") : LikeContaining(Category);
}

// These two contexts are the ones PostgreSQL lets a running session set; others, such as
// postmaster or sighup, need the configuration file or a restart. A "superuser" setting passes
// here whatever the role is, and the server decides when the change runs.
bool ServerParameterChangeable(const QString &Context)
{
    return Context == QLatin1String("user") || Context == QLatin1String("superuser");
}

// Gives the last column what the others leave over. With the starting widths 50, 250, 100, 180, 40
// and 100 (720 together), a list 900 wide gives 900 - 24 - 720 = 156. A list 700 wide gives -44,
// and a result of 10 or less keeps the current width, so the column never collapses.
int ServerLastColumnWidth(int ListWidth, const QList<int> &OtherWidths, int Current)
{
    int width = ListWidth - 24;
    for (int w : OtherWidths)
        width -= w;
    return width > 10 ? width : Current;
}

// The column names are the keys ServerVersionLines looks up; the first column gets the name
// "version" from the function itself. Each file setting is a scalar subquery, so one that
// pg_settings does not show to this role becomes NULL instead of removing the whole row.
QString ServerVersionSQL()
{
    return QStringLiteral(
        " SELECT version() , TO_CHAR( pg_conf_load_time() , 'yyyy/mm/dd hh24:mi:ss') as \"conf_load_time\" ,"
        " TO_CHAR( pg_postmaster_start_time() , 'yyyy/mm/dd hh24:mi:ss') as \"postmaster_start_time\" , "
        " (SELECT setting FROM pg_settings Where name = 'config_file') as \"config_file\" ,"
        " (SELECT setting FROM pg_settings Where name = 'data_directory') as \"data_directory\" ,"
        " (SELECT setting FROM pg_settings Where name = 'external_pid_file') as \"external_pid_file\" ,"
        " (SELECT setting FROM pg_settings Where name = 'hba_file') as \"hba_file\" ,"
        " (SELECT setting FROM pg_settings Where name = 'ident_file') as \"ident_file\" ");
}

// A key missing from the hash yields an empty string, so its label still appears without a value.
// The two empty strings are spacer lines.
QStringList ServerVersionLines(const QHash<QString, QString> &F)
{
    return {QStringLiteral("バージョン      ：") + F.value(QStringLiteral("version")),
            QString(),
            QStringLiteral("サーバの起動時刻：") + F.value(QStringLiteral("postmaster_start_time")),
            QStringLiteral("設定の読込時刻　：") + F.value(QStringLiteral("conf_load_time")),
            QString(),
            QStringLiteral("Dataディレクトリ：") + F.value(QStringLiteral("data_directory")),
            QStringLiteral("構成設定ファイル：") + F.value(QStringLiteral("config_file")),
            QStringLiteral("接続設定ファイル：") + F.value(QStringLiteral("hba_file")),
            QStringLiteral("UserMapファイル ：") + F.value(QStringLiteral("ident_file")),
            QStringLiteral("拡張設定ファイル：") + F.value(QStringLiteral("external_pid_file"))};
}

// ---------------------------------------------------------------------------------------------

TToolWindowSpec TfrmDB::Spec()
{
    return {QStringLiteral("frmDB"), QStringLiteral("サーバ情報 - "), QStringLiteral("DB"), QSize(837, 446), 1};
}

TfrmDB::TfrmDB(TkdConnForm *Owner) : TkdToolWindow(Owner, Spec())
{
    // The actions come before the pages because the toolbar, the find row and the popup menu take
    // them as they are built.
    actRefresh = NewRefreshAction();
    actExit = NewExitAction();
    actFind = NewAction("actFind", QString(), QStringLiteral("検索"), 23, [this] { Reload(); });
    actChangeParam = NewAction("actChangeParam", QStringLiteral("値を変更する"), QString(), -1, [this] { ChangeParameter(); });
    tolCmd->addAction(actRefresh);
    tolCmd->addAction(actExit);

    pagDB = new QTabWidget(this);
    pagDB->setObjectName(QStringLiteral("pagDB"));
    BodyLayout()->addWidget(pagDB, 1);

    // Databases and the chosen one's properties.
    tabDbInfo = new QWidget;
    tabDbInfo->setObjectName(QStringLiteral("tabDbInfo"));
    auto *dbLayout = new QVBoxLayout(tabDbInfo);
    dbLayout->setContentsMargins(0, 0, 0, 0);
    auto *split = new QSplitter(Qt::Horizontal, tabDbInfo);
    split->setObjectName(QStringLiteral("splDb"));
    // A widget created with the splitter as parent joins it in creation order: the tree becomes
    // index 0 on the left, the properties index 1. The stretch factors and sizes below rely on
    // that.
    lstDbList = new QTreeWidget(split);
    lstDbList->setObjectName(QStringLiteral("lstDbList"));
    lstDbList->setHeaderHidden(true);
    lstDbList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstDbList->setContextMenuPolicy(Qt::PreventContextMenu);
    lstDbInfo = new TkdListView(split);
    lstDbInfo->setObjectName(QStringLiteral("lstDbInfo"));
    lstDbInfo->setRootIsDecorated(false);
    lstDbInfo->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstDbInfo->setSelectionBehavior(QAbstractItemView::SelectRows);
    lstDbInfo->setHeaderLabels({QStringLiteral("No."), QStringLiteral("パラメータ名"), QStringLiteral("値")});
    lstDbInfo->setColumnWidth(0, 50);
    lstDbInfo->setColumnWidth(1, 250);
    lstDbInfo->setColumnWidth(2, 180);
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setSizes({197, 640});
    dbLayout->addWidget(split);
    pagDB->addTab(tabDbInfo, QStringLiteral("ﾃﾞｰﾀﾍﾞｰｽ情報"));

    // Settings.
    tabParam = new QWidget;
    tabParam->setObjectName(QStringLiteral("tabParam"));
    auto *paramLayout = new QVBoxLayout(tabParam);
    paramLayout->setContentsMargins(0, 0, 0, 0);
    paramLayout->setSpacing(0);
    const TFindRow find = BuildFindRow(tabParam, actFind);
    txtFind = find.Edit;
    auto *lblCategory = new QLabel(QStringLiteral("カテゴリー"), find.Panel);
    lblCategory->setObjectName(QStringLiteral("lblCategory"));
    cmbCategory = new TkdComboBox(find.Panel);
    cmbCategory->setObjectName(QStringLiteral("cmbCategory"));
    cmbCategory->setEditable(true);
    cmbCategory->setMaxVisibleItems(20);
    cmbCategory->setFixedWidth(265);
    cmbCategory->SetCharCase(ecLowerCase);
    // Typed text serves as a filter only and is not added to the items.
    cmbCategory->setInsertPolicy(QComboBox::NoInsert);
    find.Row->addWidget(lblCategory);
    find.Row->addWidget(cmbCategory);
    paramLayout->addWidget(find.Panel);
    lstParameter = new TkdListView(tabParam);
    lstParameter->setObjectName(QStringLiteral("lstParameter"));
    lstParameter->setRootIsDecorated(false);
    // Lets Qt skip measuring every row of a long list; it requires that all rows have the same
    // height.
    lstParameter->setUniformRowHeights(true);
    lstParameter->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstParameter->setSelectionBehavior(QAbstractItemView::SelectRows);
    lstParameter->setHeaderLabels({QStringLiteral("No."), QStringLiteral("パラメータ名"), QStringLiteral("型"), QStringLiteral("値"),
                                   QStringLiteral("単位"), QStringLiteral("設定種別"), QStringLiteral("カテゴリー")});
    // One width for each of the seven headers. The last is only a starting value, since
    // LayoutParamPage computes it again.
    const int widths[] = {50, 250, 100, 180, 40, 100, 150};
    for (int i = 0; i < 7; ++i)
        lstParameter->setColumnWidth(i, widths[i]);
    // LayoutParamPage sizes the last column itself, and Qt's own stretching would override that
    // width.
    lstParameter->header()->setStretchLastSection(false);
    lstParameter->setContextMenuPolicy(Qt::CustomContextMenu);
    paramLayout->addWidget(lstParameter, 1);
    popParam = new QMenu(this);
    popParam->setObjectName(QStringLiteral("popParam"));
    popParam->addAction(actChangeParam);
    pagDB->addTab(tabParam, QStringLiteral("設定ﾊﾟﾗﾒｰﾀ"));

    // Version and files.
    tabVersion = new QWidget;
    tabVersion->setObjectName(QStringLiteral("tabVersion"));
    auto *versionLayout = new QVBoxLayout(tabVersion);
    versionLayout->setContentsMargins(0, 0, 0, 0);
    lstVersion = new QListWidget(tabVersion);
    lstVersion->setObjectName(QStringLiteral("lstVersion"));
    // The labels are padded to one width: their colons stand in one column.
    lstVersion->setFont(ColumnTextFont());
    versionLayout->addWidget(lstVersion);
    pagDB->addTab(tabVersion, QStringLiteral("ﾊﾞｰｼﾞｮﾝ情報"));

    // The properties follow the chosen database 50 ms after the choice settles.
    FDbListTimer = new QTimer(this);
    FDbListTimer->setSingleShot(true);
    FDbListTimer->setInterval(50);
    connect(FDbListTimer, &QTimer::timeout, this, [this] { FDbListFollow.Queue(); });
    // Starting a running timer restarts it: arrow key presses 20 ms apart cause one read, 50 ms
    // after the last press.
    connect(lstDbList, &QTreeWidget::currentItemChanged, this, [this] { FDbListTimer->start(); });
    // Connected after the tabs are added, because adding the first tab already emits
    // currentChanged and would reload a half-built window.
    connect(pagDB, &QTabWidget::currentChanged, this, [this] { GuardedCall([this] { Reload(); }); });
    connect(lstParameter, &QTreeWidget::itemDoubleClicked, this, [this] { GuardedCall([this] { ChangeParameter(); }); });
    connect(lstParameter, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateActions(); });
    // For a scroll area the position arrives in viewport coordinates, so it is mapped from the
    // viewport. The action is brought up to date before the menu shows.
    connect(lstParameter, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) {
        UpdateActions();
        popParam->popup(lstParameter->viewport()->mapToGlobal(p));
    });
    connect(cmbCategory, &QComboBox::activated, this, [this] { GuardedCall([this] { Reload(); }); });
    // The combo box and its line edit are separate objects, so both get the filter. The line edit
    // exists only because setEditable(true) ran earlier.
    for (QWidget *w : {static_cast<QWidget *>(lstParameter), static_cast<QWidget *>(txtFind),
                       static_cast<QWidget *>(cmbCategory), static_cast<QWidget *>(cmbCategory->lineEdit())})
        w->installEventFilter(this);
    UpdateActions();
    // The window opens in its tree of databases: the arrow keys choose a database at once.
    lstDbList->setFocus();
}

void TfrmDB::Prepare()
{
    // The categories are read once, on the opening connection.
    SetCategoryList(cmbCategory);
    pagDB->setCurrentWidget(tabDbInfo);
}

// The database page selects the connected database again after rebuilding the tree. A connection
// to a template database finds no match, as the list leaves templates out, and the properties then
// stay empty.
void TfrmDB::ReloadData()
{
    QWidget *page = pagDB->currentWidget();
    if (page == tabDbInfo) {
        ShowDbList();
        const QString database = OwnerForm()->ConnectionParam(QStringLiteral("Database"));
        if (QTreeWidgetItem *root = lstDbList->topLevelItem(0)) {
            for (int i = 0; i < root->childCount(); ++i)
                if (root->child(i)->text(0) == database) {
                    // The selection must not start the timer, since ShowDbInfo is called directly
                    // below.
                    const QSignalBlocker block(lstDbList);
                    lstDbList->setCurrentItem(root->child(i));
                    break;
                }
        }
        // A choice made just before the reload may still be waiting in the timer or the queue;
        // dropping both avoids reading the same properties twice.
        FDbListTimer->stop();
        FDbListFollow.Cancel();
        ShowDbInfo();
    } else if (page == tabVersion) {
        ShowVersion();
    } else if (page == tabParam) {
        LayoutParamPage();
        ShowParameterList(txtFind->text(), cmbCategory->currentText());
    }
}

void TfrmDB::SetCategoryList(TkdComboBox *Box)
{
    // Filling the box would otherwise send change signals for each intermediate state.
    const QSignalBlocker block(Box);
    Box->clear();
    QStringList categories;
    db::Query q(OwnerForm()->dbsMain());
    OpenSmall(q, QStringLiteral("SELECT DISTINCT(category) as \"category\" FROM pg_settings ORDER BY category"));
    for (; !q.eof(); q.next())
        categories << q.field(0).asString();
    q.close();
    // The item for all categories comes first and is selected, so the settings page starts
    // unfiltered.
    Box->addItem(AllCategories());
    Box->addItems(ServerCategoryItems(categories));
    Box->setCurrentIndex(0);
}

void TfrmDB::ShowDbList()
{
    lstDbList->setUpdatesEnabled(false);
    // The destructor turns painting on again on every way out, including an exception from the
    // query; otherwise the tree would stay frozen.
    struct TEnd {
        QWidget *w;
        ~TEnd() { w->setUpdatesEnabled(true); }
    } end{lstDbList};
    {
        // Clearing can change the current item, which would start the timer for a tree that is
        // being rebuilt.
        const QSignalBlocker block(lstDbList);
        lstDbList->clear();
    }
    TkdMainForm *host = TkdMainForm::Instance();
    auto *root = new QTreeWidgetItem(lstDbList, {QStringLiteral("サーバ(") + OwnerForm()->ConnectionParam(QStringLiteral("Server"))
                                                 + QLatin1Char(')')});
    if (host)
        root->setIcon(0, host->Image(5));
    // The names are collected and the query closed before the items are made.
    QStringList names;
    db::Query q(OwnerForm()->dbsMain());
    OpenSmall(q, ServerDatabaseListSQL());
    for (; !q.eof(); q.next())
        names << q.field(0).asString();
    q.close();
    const QSignalBlocker block(lstDbList);
    for (const QString &n : std::as_const(names)) {
        auto *item = new QTreeWidgetItem(root, {n});
        if (host)
            item->setIcon(0, host->Image(1));
    }
    root->setExpanded(true);
}

// Clearing first means that each early return leaves an empty list rather than the properties of
// an earlier choice. The server node has no parent and so shows none. pg_database is shared by the
// whole cluster, so another database's properties are read without connecting to it.
void TfrmDB::ShowDbInfo()
{
    lstDbInfo->clear();
    QTreeWidgetItem *node = lstDbList->currentItem();
    if (!node || !node->isSelected() || !node->parent() || !OwnerForm())
        return;
    db::Query q(OwnerForm()->dbsMain());
    OpenSmall(q, ServerDatabaseInfoSQL(OwnerForm()->DBVer()), {{QStringLiteral("datname"), node->text(0)}});
    if (!q.eof())
        for (const TServerInfoRow &r : ServerDatabaseInfoRows())
            AddRow(lstDbInfo, {QLatin1String(r.No), QString::fromUtf8(r.Label),
                               q.fieldByName(QLatin1String(r.Field)).asString()});
    q.close();
}

void TfrmDB::ShowParameterList(const QString &Find, const QString &Category)
{
    lstParameter->clear();
    db::Query q(OwnerForm()->dbsMain());
    OpenSmall(q, ServerParameterListSQL(),
              {{QStringLiteral("kensaku"), LikeContaining(Find)}, {QStringLiteral("category"), ServerCategoryPattern(Category)}});
    QList<QTreeWidgetItem *> rows;
    int n = 0;
    for (; !q.eof(); q.next()) {
        // The number is padded on the left to three characters, 7 becoming "  7" and 12 becoming "
        // 12", so the digits line up.
        QStringList texts{QStringLiteral("%1").arg(++n, 3)};
        // Fields 0 to 5 land in columns 1 to 6 behind the number. The context, field 4, is
        // therefore column 5, where UpdateActions and ChangeParameter read it.
        for (int f = 0; f < 6; ++f)
            texts << q.field(f).asString();
        rows << new TkdListItem(texts);
    }
    q.close();
    // Adding the rows in one call saves the view an update for each one; the list owns them from
    // here on.
    lstParameter->addTopLevelItems(rows);
    // Clearing the list dropped the selection, so the change command has to be judged again.
    UpdateActions();
}

void TfrmDB::ShowVersion()
{
    lstVersion->clear();
    db::Query q(OwnerForm()->dbsMain());
    OpenSmall(q, ServerVersionSQL());
    for (; !q.eof(); q.next()) {
        // Values are keyed by column name, so the order of the select list does not matter to
        // ServerVersionLines.
        QHash<QString, QString> fields;
        for (int f = 0; f < q.fieldCount(); ++f)
            fields.insert(q.field(f).name(), q.field(f).asString());
        lstVersion->addItems(ServerVersionLines(fields));
    }
    q.close();
}

void TfrmDB::UpdateActions()
{
    // A row can be current without being selected, so both are checked.
    QTreeWidgetItem *row = lstParameter->currentItem();
    const bool selected = row && row->isSelected();
    actChangeParam->setEnabled(selected && ServerParameterChangeable(row->text(5)));
}

void TfrmDB::ChangeParameter()
{
    // Double-click and Enter call this method directly, past the enabled state of actChangeParam,
    // so the same conditions are tested again here.
    QTreeWidgetItem *row = lstParameter->currentItem();
    if (!row || !row->isSelected() || !ServerParameterChangeable(row->text(5)) || !OwnerForm())
        return;
    const QString name = row->text(1);
    // The input starts from the value shown in the list; a cancelled dialog changes nothing.
    QString value = row->text(3);
    QList<MsgCheckItem> none;
    if (!InputQueryWithChecks(QApplication::applicationName(), name + QStringLiteral("の値を変更します。"), value, none, false))
        return;
    // Name and value travel as parameters; inside the user's open block the change runs
    // under a savepoint, so a refused value leaves the block usable.
    TkdConnForm *conn = OwnerForm();
    conn->dbsMain()->protect([&] {
        // The last argument, false, makes the change last for the session instead of ending with
        // the transaction. It reaches this connection only, not the configuration file.
        db::Query *q = conn->OpenSQL(QStringLiteral("SELECT set_config(:name, :value, false)"), {name, value});
        q->close();
    });
    // Reading the list again shows the value as the server holds it: work_mem entered as 64MB
    // comes back as 65536 with the unit kB.
    Reload();
}

// Copies number, name, type and value separated by tabs, so they paste into a spreadsheet as four
// cells. Unit, context and category are left out.
void TfrmDB::CopyParameter()
{
    QTreeWidgetItem *row = lstParameter->currentItem();
    if (pagDB->currentWidget() != tabParam || !row || !row->isSelected())
        return;
    QApplication::clipboard()->setText(row->text(0) + QLatin1Char('\t') + row->text(1) + QLatin1Char('\t') + row->text(2)
                                       + QLatin1Char('\t') + row->text(3));
}

void TfrmDB::LayoutParamPage()
{
    // Resizing with another page in front is skipped; ReloadData calls this method again when the
    // settings page is read.
    if (pagDB->currentWidget() != tabParam)
        return;
    QList<int> others;
    for (int i = 0; i < 6; ++i)
        others << lstParameter->columnWidth(i);
    lstParameter->setColumnWidth(6, ServerLastColumnWidth(lstParameter->width(), others, lstParameter->columnWidth(6)));
}

void TfrmDB::resizeEvent(QResizeEvent *Event)
{
    // The base class handles the resize first, then the column is fitted.
    TkdToolWindow::resizeEvent(Event);
    LayoutParamPage();
}

// Tells whether the event is Ctrl+C on a selected setting. ShortcutOverride counts as well as
// KeyPress, because Qt sends it first to ask whether the widget wants the key before shortcuts do.
// The keypad flag is ignored, but another modifier, as in Ctrl+Shift+C, makes it a different key.
bool TfrmDB::CopyKey(QObject *Watched, QEvent *Event) const
{
    // The type is checked before the cast below, which is valid only for key events.
    if (Watched != lstParameter || (Event->type() != QEvent::KeyPress && Event->type() != QEvent::ShortcutOverride))
        return false;
    auto *k = static_cast<QKeyEvent *>(Event);
    QTreeWidgetItem *row = lstParameter->currentItem();
    return k->key() == Qt::Key_C && (k->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier
           && pagDB->currentWidget() == tabParam && row && row->isSelected();
}

bool TfrmDB::eventFilter(QObject *Watched, QEvent *Event)
{
    // Ctrl+C in the settings list with a selected setting is the list's own key: taken
    // before any shortcut (the main window's Copy has the same key).
    if (CopyKey(Watched, Event)) {
        // Accepting the override makes Qt deliver the key as an ordinary KeyPress, which comes
        // back through this filter. Only that second event copies, so one press copies once.
        Event->accept();
        if (Event->type() == QEvent::KeyPress)
            GuardedCall([this] { CopyParameter(); });
        return true;
    }
    // Every window of the program filters the application's keys (TkdForm): Enter acts here
    // only in this window's own boxes, never in a question or another window's control.
    const bool own = Watched == lstParameter || Watched == txtFind || Watched == cmbCategory
                     || (cmbCategory && Watched == cmbCategory->lineEdit());
    if (own && Event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(Event)->key();
        // Key_Return is the main key and Key_Enter the one on the keypad. In the list it opens the
        // change dialog, in the boxes it runs the search.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (Watched == lstParameter)
                GuardedCall([this] { ChangeParameter(); });
            else
                GuardedCall([this] { Reload(); });
            // The event ends here, so the widget does not act on the same key again.
            return true;
        }
    }
    return TkdToolWindow::eventFilter(Watched, Event);
}
