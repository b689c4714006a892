// Layout of the main window: the six tool bars, the work space, the task bar and the status
// bar, kept under "GUI\MAIN"; the work space's list and commands; window tiling; help.
#include "app/fmain.h"

#include <algorithm>
#include "core/kdedittarget.h"

#include "controls/kdcomctrls.h"
#include "controls/kdhhelp.h"
#include "controls/kdstsbar.h"
#include "core/kdopeners.h"
#include "core/kdreg.h"
#include "core/kdsub_catalog.h"
#include "core/kdsub_msg.h"
#include "core/kdsub_options.h"
#include "core/kdwindowplace.h"
#include "core/kdworkspace.h"
#include "platform/db/dbquery.h"

#include <QApplication>
#include <QDockWidget>
#include <QDragEnterEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QResizeEvent>
#include <QStyle>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QScrollArea>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QWindow>

namespace {
// Loading and saving both open this key, so a change here makes the stored layout unreachable for
// both alike.
const QString kLayoutKey = QString::fromUtf16(kMainKey) + QStringLiteral("\\GUI\\MAIN");
// Version of the stored tool-bar arrangement; another version gives the first arrangement.
constexpr int kToolBarsVersion = 1;
// Height given to the work space at the top or bottom edge when there is no earlier height to go
// by. At the left or right edge the matching default is a width of 200.
constexpr int kWorkSpaceHeight = 46;

// Turns the stored alignment number into a dock area. Any number other than 1, 3 and 4 falls to
// the bottom, so a stored 7 is read as bottom and saved again as 2. It must stay the inverse of
// AlignOfArea, or the work space changes its edge at each start.
Qt::DockWidgetArea AreaOfAlign(int align)
{
    switch (align) {
    case 1: return Qt::TopDockWidgetArea;
    case 3: return Qt::LeftDockWidgetArea;
    case 4: return Qt::RightDockWidgetArea;
    default: return Qt::BottomDockWidgetArea;
    }
}

// The bottom area, and an area that is none of the four edges, is written as 2.
int AlignOfArea(Qt::DockWidgetArea area)
{
    switch (area) {
    case Qt::TopDockWidgetArea: return 1;
    case Qt::LeftDockWidgetArea: return 3;
    case Qt::RightDockWidgetArea: return 4;
    default: return 2;
    }
}

// Sub-items of a work-space row (columns 1..5): object name, schema, connection, OID, table.
enum { wsObjectName = 1, wsSchema = 2, wsConnect = 3, wsOid = 4, wsTable = 5 };

// Rebuilds an entry from a list row, the reverse of what ShowWorkSpace writes into it. The row is
// the sole carrier of these values, the object type as item data on column 0 and the OID as text,
// so a column dropped there is lost to every command here. An OID text that is not a number gives
// 0.
TkdWorkSpace EntryOfItem(const QTreeWidgetItem *item)
{
    TkdWorkSpace e;
    e.ObjectType = item->data(0, Qt::UserRole).toInt();
    e.Title = item->text(0);
    e.ObjectName = item->text(wsObjectName);
    e.Schema = item->text(wsSchema);
    e.Connect = item->text(wsConnect);
    e.oid = item->text(wsOid).toLongLong();
    e.TableName = item->text(wsTable);
    return e;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Work space

void TfrmMain::BuildWorkSpace()
{
    dckWorkSpace = new QDockWidget(QStringLiteral("ワークスペース"), this);
    dckWorkSpace->setObjectName(QStringLiteral("dckWorkSpace"));
    // Closable only so that its View-menu item may hide it; it has no title bar to close it by.
    dckWorkSpace->setFeatures(QDockWidget::DockWidgetClosable);
    dckWorkSpace->setTitleBarWidget(new QWidget(dckWorkSpace));
    dckWorkSpace->setAllowedAreas(Qt::AllDockWidgetAreas);
    lstWorkSpace = new TkdListView;
    lstWorkSpace->setObjectName(QStringLiteral("lstWorkSpace"));
    lstWorkSpace->setColumnCount(6);
    lstWorkSpace->setHeaderLabels({QStringLiteral("タイトル"), QStringLiteral("オブジェクト名"), QStringLiteral("スキーマ"),
                                   QStringLiteral("データベース"), QStringLiteral("OID"), QStringLiteral("テーブル")});
    lstWorkSpace->setColumnWidth(0, 200);
    lstWorkSpace->setColumnWidth(1, 160);
    lstWorkSpace->setColumnWidth(2, 160);
    lstWorkSpace->setColumnWidth(3, 160);
    // The OID and the table name stay hidden in every style: SetWorkSpaceStyle touches columns 1
    // to 3 alone. They still have to be filled, because EntryOfItem reads them.
    lstWorkSpace->setColumnHidden(wsOid, true);
    lstWorkSpace->setColumnHidden(wsTable, true);
    lstWorkSpace->setHeaderHidden(true);
    lstWorkSpace->SetMultiSelect(true);
    lstWorkSpace->setIconSize(QSize(16, 16));
    lstWorkSpace->setDragEnabled(true);
    lstWorkSpace->setAcceptDrops(true);
    lstWorkSpace->viewport()->setAcceptDrops(true);
    lstWorkSpace->setDropIndicatorShown(false);
    // Without this the list's own minimum size would keep the dock from shrinking to the small
    // sizes SetWorkSpaceSize allows, which go down to 1.
    lstWorkSpace->setMinimumSize(1, 1);
    lstWorkSpace->setToolTip(QStringLiteral("頻繁に利用するオブジェクトを登録する事で、すばやくオブジェクト情報を参照できます。"));
    // The filter sits on both objects because the events arrive at different ones: drags and drops
    // at the viewport, key presses at the list itself.
    lstWorkSpace->viewport()->installEventFilter(this);
    lstWorkSpace->installEventFilter(this);
    lstWorkSpace->OnEdited = [this](TkdListView *, QTreeWidgetItem *item, QString &text) {
        GuardedCall([this, item, &text] { WorkSpaceRenamed(item, text); });
    };
    connect(lstWorkSpace, &QTreeWidget::itemDoubleClicked, this,
            [this] { GuardedCall([this] { WorkSpaceOpen(TkdOption::Global().OpenMode); }); });
    // Titles only until a stored style is loaded. Style 1 is neither of the two the menu offers,
    // so at first neither icon nor list display is ticked.
    SetWorkSpaceStyle(1);
    dckWorkSpace->setWidget(lstWorkSpace);
    // The bottom edge agrees with the default alignment 2 that LoadWindowLayout uses when none is
    // stored.
    addDockWidget(Qt::BottomDockWidgetArea, dckWorkSpace);

    mnuWorkSpace = dckWorkSpace->toggleViewAction();
    mnuWorkSpace->setText(QStringLiteral("ワークスペース"));
    mnuWorkSpace->setObjectName(QStringLiteral("mnuWorkSpace"));
    // The triggered signal comes from the user's choice and not from setChecked, so restoring the
    // tick in LoadWindowLayout does not run this. Passing the current area moves nothing: it fits
    // the size to the window again and refills the list.
    connect(mnuWorkSpace, &QAction::triggered, this, [this](bool on) {
        if (on)
            PlaceWorkSpace(dockWidgetArea(dckWorkSpace));
    });

    popWorkSpace = new QMenu(this);
    popWorkSpace->setObjectName(QStringLiteral("popWorkSpace"));
    // The object name given here is the key by which UpdateWorkSpaceMenu finds the action again,
    // so a name changed in one place must be changed in the other.
    auto add = [this](const char *name, const QString &text, std::function<void()> fn) {
        QAction *a = popWorkSpace->addAction(text);
        a->setObjectName(QLatin1String(name));
        // The function is captured by value: it has to outlive this lambda, which is gone once the
        // menu is built.
        connect(a, &QAction::triggered, this, [fn] { GuardedCall(fn); });
        return a;
    };
    add("mnuWSOpenDefine", QStringLiteral("定義情報を開く(&O)"), [this] { WorkSpaceOpen(omDefine); });
    add("mnuWSOpenSource", QStringLiteral("ソースを開く(&S)"), [this] { WorkSpaceOpen(omSource); });
    add("mnuWSOpenData", QStringLiteral("データを開く(&T)"), [this] { WorkSpaceOpenData(false); });
    add("mnuWSOpenDataTop", QStringLiteral("データを開く(件数指定)(&M)"), [this] { WorkSpaceOpenData(true); });
    add("mnuWSExec", QStringLiteral("実行(&E)"), [this] { WorkSpaceExec(); });
    add("mnuWSRename", QStringLiteral("名前の変更(&R)"), [this] { lstWorkSpace->EditCaption(); });
    popWorkSpace->addSeparator();
    add("mnuWSDelete", QStringLiteral("ワークスペースからオブジェクトを削除する(&D)"), [this] { WorkSpaceRemove(); });
    popWorkSpace->addSeparator();
    QMenu *align = popWorkSpace->addMenu(QStringLiteral("表示位置(&A)"));
    align->setObjectName(QStringLiteral("mnuWorkSpaceAlign"));
    const std::pair<const char *, Qt::DockWidgetArea> places[] = {{"上(&T)", Qt::TopDockWidgetArea},
                                                                 {"下(&B)", Qt::BottomDockWidgetArea},
                                                                 {"左(&L)", Qt::LeftDockWidgetArea},
                                                                 {"右(&R)", Qt::RightDockWidgetArea}};
    for (const auto &[text, area] : places) {
        QAction *a = align->addAction(QString::fromUtf8(text));
        a->setCheckable(true);
        // The area is kept as a number on the action, so that UpdateWorkSpaceMenu can tick the
        // entry that matches the current edge.
        a->setData(int(area));
        const Qt::DockWidgetArea where = area;
        connect(a, &QAction::triggered, this, [this, where] { PlaceWorkSpace(where); });
    }
    QAction *icons = add("mnuWSIcon", QStringLiteral("アイコン表示(&V)"), [this] { SetWorkSpaceStyle(0); });
    QAction *report = add("mnuWSReport", QStringLiteral("リスト表示(&L)"), [this] { SetWorkSpaceStyle(3); });
    icons->setCheckable(true);
    report->setCheckable(true);
    lstWorkSpace->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(lstWorkSpace, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        // Enabled states and ticks are worked out from the selection just before the menu shows,
        // so a change of selection needs no handling of its own.
        UpdateWorkSpaceMenu();
        popWorkSpace->popup(lstWorkSpace->viewport()->mapToGlobal(pos));
    });
}

void TfrmMain::UpdateWorkSpaceMenu()
{
    const QList<QTreeWidgetItem *> sel = lstWorkSpace->selectedItems();
    // The first selected item speaks for the whole selection. With nothing selected the type is
    // -1, which lies outside every range tested below and so turns the data and execute commands
    // off.
    const int type = sel.isEmpty() ? -1 : sel.first()->data(0, Qt::UserRole).toInt();
    auto item = [this](const char *name) { return popWorkSpace->findChild<QAction *>(QLatin1String(name)); };
    for (const char *name : {"mnuWSOpenDefine", "mnuWSOpenSource", "mnuWSRename", "mnuWSDelete"})
        item(name)->setEnabled(!sel.isEmpty());
    const bool data = type == 45 || type == 47 || type == 61;
    item("mnuWSOpenData")->setEnabled(data);
    item("mnuWSOpenDataTop")->setEnabled(data);
    item("mnuWSExec")->setEnabled(type >= 51 && type <= 54);
    QMenu *align = popWorkSpace->findChild<QMenu *>(QStringLiteral("mnuWorkSpaceAlign"));
    // PlaceWorkSpace does nothing while the work space is hidden, so its positions are not offered
    // then.
    align->setEnabled(!dckWorkSpace->isHidden());
    for (QAction *a : align->actions())
        a->setChecked(a->data().toInt() == int(dockWidgetArea(dckWorkSpace)));
    item("mnuWSIcon")->setChecked(FWorkSpaceStyle == 0);
    item("mnuWSReport")->setChecked(FWorkSpaceStyle == 3);
}

// Takes a style of 0 to 3 and pulls other numbers to the nearer end, so a stored 7 becomes 3.
// Styles 0, 1 and 2 look alike here, but the number is kept as given for the menu ticks and for
// saving.
void TfrmMain::SetWorkSpaceStyle(int style)
{
    FWorkSpaceStyle = qBound(0, style, 3);
    // Report style shows the four columns under their headings; the others the titles.
    lstWorkSpace->setHeaderHidden(FWorkSpaceStyle != 3);
    for (int c = wsObjectName; c <= wsConnect; ++c)
        lstWorkSpace->setColumnHidden(c, FWorkSpaceStyle != 3);
}

// Moves the work space to an edge and gives it a size that suits it; the call also serves to
// refresh it at the edge where it already is.
void TfrmMain::PlaceWorkSpace(Qt::DockWidgetArea area)
{
    if (dckWorkSpace->isHidden())
        return;
    const Qt::DockWidgetArea old = dockWidgetArea(dckWorkSpace);
    const bool vertical = area == Qt::TopDockWidgetArea || area == Qt::BottomDockWidgetArea;
    const bool wasVertical = old == Qt::TopDockWidgetArea || old == Qt::BottomDockWidgetArea;
    // The size must be measured before the dock is moved. A move between edges of the same kind
    // keeps it: a height of 80 at the bottom stays 80 at the top. From the bottom to the left a
    // height says nothing about the width, so the default of 200 is used, and the other way round
    // 46.
    const int size = vertical == wasVertical ? (vertical ? dckWorkSpace->height() : dckWorkSpace->width())
                                             : (vertical ? kWorkSpaceHeight : 200);
    if (old != area) {
        removeDockWidget(dckWorkSpace);
        addDockWidget(area, dckWorkSpace);
        // Removing a dock widget from the main window also hides it, so it has to be shown again
        // at its new edge.
        dckWorkSpace->show();
    }
    SetWorkSpaceSize(size);
    if (!ChildWindows().isEmpty())
        ShowWorkSpace(nullptr);
}

// Sets the height at the top or bottom edge, or the width at the left or right edge, within limits
// taken from the present window size. The result, not the request, is remembered in
// FWorkSpaceSize.
void TfrmMain::SetWorkSpaceSize(int size)
{
    const Qt::DockWidgetArea area = dockWidgetArea(dckWorkSpace);
    const bool vertical = area == Qt::TopDockWidgetArea || area == Qt::BottomDockWidgetArea;
    // At least 1, at most half the client area.
    const QSize client = centralWidget() ? centralWidget()->size() + (vertical ? QSize(0, dckWorkSpace->height())
                                                                               : QSize(dckWorkSpace->width(), 0))
                                         : QMainWindow::size();
    // The client area is the central widget plus the dock's own share, since the dock has already
    // taken its room from it. With a central height of 500 and a dock of 46 it is 546, so the cap
    // is 273 and a request for 400 gives 273.
    const int cap = (vertical ? client.height() : client.width()) / 2;
    // The inner qMax matters for a window so small that half of it is 0: the upper limit then
    // becomes 1 and does not contradict the lower one.
    size = qMax(1, qMin(size, qMax(1, cap)));
    resizeDocks({dckWorkSpace}, {size}, vertical ? Qt::Vertical : Qt::Horizontal);
    FWorkSpaceSize = size;
}

// Refills the list from the store with the entries whose connection is open. EraseForm names a
// connection to be treated as closed although Connections() still holds it; null leaves none out.
// The old rows are deleted, so a caller must not use row pointers after this call.
void TfrmMain::ShowWorkSpace(TkdConnForm *EraseForm)
{
    lstWorkSpace->setUpdatesEnabled(false);
    lstWorkSpace->clear();
    QSet<QString> open;
    for (TkdConnForm *conn : Connections())
        if (conn != EraseForm)
            open.insert(conn->Identity());
    LoadWorkSpace();
    for (const TkdWorkSpace &e : std::as_const(WorkSpaceStore())) {
        // Entries of closed connections are just not shown. They stay in the store and appear at a
        // later refill once their connection is open.
        if (!open.contains(e.Connect))
            continue;
        auto *item = new TkdListItem(lstWorkSpace);
        item->setText(0, e.Title);
        item->setText(wsObjectName, e.ObjectName);
        item->setText(wsSchema, e.Schema);
        item->setText(wsConnect, e.Connect);
        item->setText(wsOid, QString::number(e.oid));
        item->setText(wsTable, e.TableName);
        item->setData(0, Qt::UserRole, e.ObjectType);
        item->setIcon(0, Image(e.ObjectType));
    }
    lstWorkSpace->Sort();
    lstWorkSpace->setUpdatesEnabled(true);
}

QWidget *TfrmMain::WorkSpaceListWidget() const
{
    return lstWorkSpace;
}

// Gives the selected rows from top to bottom, whatever order they were selected in. Before the
// list is built the result is empty.
QList<TkdWorkSpaceItem> TfrmMain::SelectedWorkSpaceItems() const
{
    QList<TkdWorkSpaceItem> items;
    if (!lstWorkSpace)
        return items;
    for (int i = 0; i < lstWorkSpace->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = lstWorkSpace->topLevelItem(i);
        if (!item->isSelected())
            continue;
        const TkdWorkSpace e = EntryOfItem(item);
        items.append({e.ObjectType, e.ObjectName, {e.Schema}, -1});
    }
    return items;
}

// Adds the objects selected in a connection's list to the work space and returns how many were
// added. When that is 0, also for a null source, nothing is saved and the list is left as it is.
int TfrmMain::WorkSpaceDrop(TkdConnForm *source)
{
    if (!source)
        return 0;
    const QString identity = source->Identity();
    // The store is loaded before the items are appended, because SaveWorkSpace below writes the
    // store as a whole.
    LoadWorkSpace();
    QList<TkdWorkSpaceItem> items;
    for (const TkdConnForm::TObjectItem &item : source->SelectedObjectItems())
        items.append({item.ImageIndex, item.Caption, item.SubItems, item.ArgsSubItem});
    const int added = AppendWorkSpaceItems(identity, items);
    if (added > 0) {
        SaveWorkSpace();
        ShowWorkSpace(nullptr);
    }
    return added;
}

// Tells by pointer which open connection owns this object list. Null means that the source is some
// other widget, and the drag handling uses that to refuse it.
TkdConnForm *TfrmMain::ConnectionOfObjectList(QObject *list) const
{
    if (!list)
        return nullptr;
    for (TkdConnForm *conn : Connections())
        if (conn->ObjectListWidget() && conn->ObjectListWidget() == list)
            return conn;
    return nullptr;
}

// The OIDs of the functions of one schema and name; with oid > 0 only that one when it exists.
static QList<qint64> FunctionOids(TkdConnForm *conn, const QString &schema, const QString &name, qint64 oid)
{
    QString from, where;
    ObjectListSQL(52, from, where);
    QString sql = QStringLiteral(" SELECT Prc.OID,       Nms.nspname,       Prc.proname ") + from + QLatin1Char(' ') + where;
    // The shared condition may be blank. The schema test then has to open the WHERE clause;
    // otherwise it is joined to it with AND.
    sql += (where.trimmed().isEmpty() ? QStringLiteral(" WHERE  Nms.nspname   =   :OWNER")
                                      : QStringLiteral(" AND    Nms.nspname   =   :OWNER"));
    sql += QStringLiteral(" AND    Prc.proname   =   :FNCNM");
    // A negative oid leaves this condition out, which is how callers ask for all functions of the
    // name. An oid of 0 is still a condition.
    if (oid >= 0)
        sql += QStringLiteral(" AND    Prc.OID       =   :OID");
    db::Query q(conn->dbsMain());
    q.setSql(sql);
    q.paramByName(QStringLiteral("OWNER")).setAsString(schema);
    q.paramByName(QStringLiteral("FNCNM")).setAsString(name);
    // The parameter exists in the statement under the same test as above, so the two tests must
    // stay alike.
    if (oid >= 0)
        q.paramByName(QStringLiteral("OID")).setAsLargeInt(oid);
    QList<qint64> oids;
    TkdWaitCursor wait;
    q.open();
    for (; !q.eof(); q.next())
        oids << q.fieldByName(QStringLiteral("oid")).asString().toLongLong();
    q.close();
    return oids;
}

// Shows the re-register warning once at the end of a command that met a lost function, also
// when a later lookup fails.
struct TReRegisterWarning {
    // Set by the loops of WorkSpaceOpen and WorkSpaceExec and read once in the destructor, so
    // three lost functions in one selection still give one message.
    bool Lost = false;
    ~TReRegisterWarning();
};

static const QString kReRegister = QStringLiteral("OID番号が一致するFUNCTIONが見つからなかった為、")
                                   + QStringLiteral("同じ名前のFUNCTIONを全て開きました。\r\n")
                                   + QStringLiteral("FUNCTIONのOID番号が変わっている可能性がある為、")
                                   + QStringLiteral("ワークスペースを登録し直して下さい。");

TReRegisterWarning::~TReRegisterWarning()
{
    if (Lost)
        ShowMessageBox(kReRegister, MB_OK | MB_ICONWARNING);
}

void TfrmMain::WorkSpaceOpen(TOpenMode mode)
{
    TReRegisterWarning warn;
    for (QTreeWidgetItem *item : lstWorkSpace->selectedItems()) {
        const TkdWorkSpace e = EntryOfItem(item);
        TkdConnForm *conn = GetDBForm(e.Connect);
        if (!conn)
            continue;
        // Objects of other types open at once. For type 52 the stored OID is looked up first,
        // since a function that was dropped and created again has a new one. Say 16400 is stored
        // and gone, and the name now belongs to 17001 and 17002: the loop below opens both, and
        // the warning is marked.
        if (e.ObjectType != 52 || !FunctionOids(conn, e.Schema, e.ObjectName, e.oid).isEmpty()) {
            conn->OpenObject(e.ObjectType, e.Schema, e.ObjectName, mode, true, 0, quint32(e.oid), e.TableName);
            continue;
        }
        for (qint64 oid : FunctionOids(conn, e.Schema, e.ObjectName, -1))
            conn->OpenObject(52, e.Schema, e.ObjectName, mode, true, 0, quint32(oid), QString());
        warn.Lost = true;
    }
}

void TfrmMain::WorkSpaceExec()
{
    TReRegisterWarning warn;
    for (QTreeWidgetItem *item : lstWorkSpace->selectedItems()) {
        const TkdWorkSpace e = EntryOfItem(item);
        TkdConnForm *conn = GetDBForm(e.Connect);
        if (!conn || e.ObjectType != 52)
            continue;
        // The same fallback as in WorkSpaceOpen: first the function with the stored OID, and if it
        // is gone, all those of that schema and name.
        QList<qint64> oids = FunctionOids(conn, e.Schema, e.ObjectName, e.oid);
        if (oids.isEmpty()) {
            oids = FunctionOids(conn, e.Schema, e.ObjectName, -1);
            warn.Lost = true;
        }
        // One window is asked for per function found, so overloaded functions each get their own.
        for (qint64 oid : oids) {
            TOpenerArgs args;
            args.Owner = conn;
            args.Parent = this;
            args.Values = {{QStringLiteral("Schema"), e.Schema}, {QStringLiteral("ObjectName"), e.ObjectName},
                           {QStringLiteral("ObjectType"), 52}, {QStringLiteral("OID"), oid}};
            kdopeners::Open(QStringLiteral("TfrmExecProc"), args);
        }
    }
}

// Opens the data of each selected item. With askCount the number of records is asked for item by
// item; without it the count passed on is 0.
void TfrmMain::WorkSpaceOpenData(bool askCount)
{
    for (QTreeWidgetItem *item : lstWorkSpace->selectedItems()) {
        const TkdWorkSpace e = EntryOfItem(item);
        TkdConnForm *conn = GetDBForm(e.Connect);
        if (!conn)
            continue;
        int count = 0;
        if (askCount) {
            // The default is read anew for each item, so a count made the default for the first
            // item is already proposed for the second.
            QString value = QString::number(TkdOption::Global().DefTopRecord);
            QList<MsgCheckItem> checks{MsgCheckItem{QStringLiteral("既定値にする"), false}};
            // Cancelling ends the whole command, not just this item. Windows opened for earlier
            // items stay open.
            if (!InputQueryWithChecks(QApplication::applicationName(), QStringLiteral("レコード件数"), value, checks, true))
                return;
            if (value.trimmed().isEmpty())
                value = QStringLiteral("0");
            // The text is read as a floating-point number and its fraction cut off: 12.7 gives 12.
            // Text that is no number gives 0.
            count = int(value.trimmed().toDouble());
            // A count of 0 is used for this opening but does not become the default, even with the
            // box ticked.
            if (checks.value(0).Checked && count > 0)
                TkdOption::Global().DefTopRecord = count;
        }
        conn->OpenObject(e.ObjectType, e.Schema, e.ObjectName, omData, true, count, quint32(e.oid), e.TableName);
    }
}

void TfrmMain::WorkSpaceRenamed(QTreeWidgetItem *item, const QString &text)
{
    TkdWorkSpace e = EntryOfItem(item);
    LoadWorkSpace();
    // The index holds for the store as just loaded, so the load has to come first. A row without
    // an entry in the store is left alone and nothing is saved.
    const int at = WorkSpaceIndexOf(e);
    if (at < 0)
        return;
    WorkSpaceStore()[at].Title = text;
    SaveWorkSpace();
}

void TfrmMain::WorkSpaceRemove()
{
    LoadWorkSpace();
    for (QTreeWidgetItem *item : lstWorkSpace->selectedItems()) {
        // The index is looked up again for each row, because every removal shifts the entries
        // behind it: once entry 2 is gone, the former entry 3 is at 2.
        const int at = WorkSpaceIndexOf(EntryOfItem(item));
        if (at >= 0)
            WorkSpaceStore().removeAt(at);
    }
    SaveWorkSpace();
    // The refill comes after the loop, since it deletes the very rows the loop walks over.
    ShowWorkSpace(nullptr);
}

bool TfrmMain::eventFilter(QObject *watched, QEvent *e)
{
    if (FFloatingBarsPending && e->type() == QEvent::Expose && watched == windowHandle() && windowHandle()->isExposed()) {
        // Cleared before the timer is started, so that further expose events do not start it
        // again. The zero timer puts the work off until this event has been handled.
        FFloatingBarsPending = false;
        QTimer::singleShot(0, this, [this] { KeepFloatingBarsAbove(); });
    }
    // The menu bar walked with the keys: the control it took the focus from keeps its
    // selection for the Edit menu's commands.
    if (KeepStateForMenuBar(watched, e))
        return true;
    if (watched == mdiMain && e->type() == QEvent::Resize) {
        const auto *r = static_cast<QResizeEvent *>(e);
        // Passing both sizes lets WorkAreaResized compare the area before and after the change.
        WorkAreaResized(r->oldSize(), r->size());
    }
    // Where the user works, for the Edit commands (FocusedControl).
    if (e->type() == QEvent::FocusIn)
        FFocusInReason = static_cast<QFocusEvent *>(e)->reason();
    NoteWorkedIn(watched, e);
    // F1 anywhere in the program: the help page of the window that has the focus, except in a
    // control that takes F1 as input (the hot-key list, where F1 can be assigned).
    if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(e)->key() == Qt::Key_F1
        && static_cast<QKeyEvent *>(e)->modifiers() == Qt::NoModifier && watched->isWidgetType()
        && !(QApplication::focusWidget() && QApplication::focusWidget()->property("TakesEveryKey").toBool())) {
        // Returning true afterwards ends the key press here. Passed on, an F1 that the focused
        // widget does not use would go to its parent widgets, and each watched one could open the
        // help again.
        ShowHelp(ActiveHelpContext());
        return true;
    }
    // The filter may see events before BuildWorkSpace has made the list, hence the test for null.
    if (lstWorkSpace && (watched == lstWorkSpace->viewport() || watched == lstWorkSpace)) {
        switch (e->type()) {
        case QEvent::DragEnter:
        // The enter and move events both derive from QDropEvent, so one cast serves for the two.
        // The answer is given on each move, as Qt asks again while the pointer moves.
        case QEvent::DragMove: {
            auto *d = static_cast<QDropEvent *>(e);
            if (ConnectionOfObjectList(DragSource(d))) {
                // A copy, so that the dragged objects stay in the connection's list.
                d->setDropAction(Qt::CopyAction);
                d->accept();
            } else {
                d->ignore();
            }
            // Handled in both cases, so that the list's own dragging of items does not take part
            // and change the answer.
            return true;
        }
        case QEvent::Drop: {
            auto *d = static_cast<QDropEvent *>(e);
            TkdConnForm *source = ConnectionOfObjectList(DragSource(d));
            if (source) {
                d->setDropAction(Qt::CopyAction);
                d->accept();
                GuardedCall([this, source] { WorkSpaceDrop(source); });
            }
            return true;
        }
        case QEvent::KeyPress: {
            auto *k = static_cast<QKeyEvent *>(e);
            // While a title is being edited, Enter and Delete belong to the editor: Enter must not
            // open the object, nor Delete remove it.
            if (watched == lstWorkSpace && !lstWorkSpace->IsEditing()) {
                if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
                    GuardedCall([this] { WorkSpaceOpen(TkdOption::Global().OpenMode); });
                    return true;
                }
                if (k->key() == Qt::Key_Delete) {
                    GuardedCall([this] { WorkSpaceRemove(); });
                    return true;
                }
            }
            break;
        }
        default:
            break;
        }
    }
    return QMainWindow::eventFilter(watched, e);
}

// ---------------------------------------------------------------------------------------------
// Layout

void TfrmMain::LoadWindowLayout()
{
    TkdRegistry &reg = SharedRegistry();
    // The work space's height is set once the window is laid out, on the first start too.
    FSizePending = true;
    // The key is opened without being created. On the first start there is none, and the layout
    // made while building the window stays.
    if (!reg.OpenKey(kLayoutKey, false))
        return;
    // Closes the shared registry's key on every way out of the method, an exception included. It
    // is declared after the open has succeeded, so there is a key to close.
    struct Close {
        TkdRegistry &r;
        ~Close() { r.CloseKey(); }
    } close{reg};
    const QRect g = geometry();
    int state = reg.GetInteger(QStringLiteral("WindowState"), 0);
    // A window closed while minimized comes back in its normal state, not minimized.
    if (state == 1)
        state = 0;
    if (state == 0) {
        // A value that is missing keeps the window's present one. The lower limits of 200 by 150
        // keep a damaged or tiny stored size from giving a window that can hardly be used.
        setGeometry(reg.GetInteger(QStringLiteral("Left"), g.left()), reg.GetInteger(QStringLiteral("Top"), g.top()),
                    std::max(200, reg.GetInteger(QStringLiteral("Width"), g.width())),
                    std::max(150, reg.GetInteger(QStringLiteral("Height"), g.height())));
    } else if (state == 2) {
        setWindowState(Qt::WindowMaximized);
    }
    // Tool bars: a stored arrangement of another version, or one that does not restore,
    // gives the first arrangement.
    const QByteArray bars = reg.ValueExists(QStringLiteral("ToolBars")) ? reg.ReadBinaryData(QStringLiteral("ToolBars"))
                                                                         : QByteArray();
    if (!bars.isEmpty() && !restoreState(bars, kToolBarsVersion))
        restoreState(FDefaultBarState, kToolBarsVersion);

    ctlTask->setVisible(reg.GetBool(QStringLiteral("TaskBar"), true));
    stsMain->setVisible(reg.GetBool(QStringLiteral("StatusBar"), true));
    // The ticks go by isHidden, which reports the bar's own state. isVisible would be false for as
    // long as the main window itself is not shown.
    mnuTaskBar->setChecked(!ctlTask->isHidden());
    mnuStsbar->setChecked(!stsMain->isHidden());

    SetWorkSpaceStyle(reg.GetInteger(QStringLiteral("WorkSpaceStyle"), 1));
    const bool visible = reg.GetBool(QStringLiteral("WorkSpace"), true);
    const Qt::DockWidgetArea area = AreaOfAlign(reg.GetInteger(QStringLiteral("WorkSpaceAlign"), 2));
    // Restoring the tool-bar state above can also move the work space, since Qt keeps dock widgets
    // in the same data. The alignment stored on its own is applied after it and decides.
    if (dockWidgetArea(dckWorkSpace) != area) {
        removeDockWidget(dckWorkSpace);
        addDockWidget(area, dckWorkSpace);
    }
    // This has to follow the move above, because removing the dock hides it.
    dckWorkSpace->setVisible(visible);
    mnuWorkSpace->setChecked(visible);
    const bool vertical = area == Qt::TopDockWidgetArea || area == Qt::BottomDockWidgetArea;
    // The size is just noted here; ApplyPendingLayout sets it later, with the cap that fits the
    // window as it then is.
    FWorkSpaceSize = reg.GetInteger(QStringLiteral("WorkSpaceSize"), vertical ? kWorkSpaceHeight : 200);
    FSizePending = true;
}

// Applies the noted work-space size once; further calls do nothing until a load marks it as
// pending again. A hidden work space is not sized, but its noted size is kept and saved.
void TfrmMain::ApplyPendingLayout()
{
    // Sizes of docks need the window laid out at its restored size.
    if (!FSizePending)
        return;
    FSizePending = false;
    if (!dckWorkSpace->isHidden())
        SetWorkSpaceSize(FWorkSpaceSize);
}

void TfrmMain::SaveWindowLayout()
{
    TkdRegistry &reg = SharedRegistry();
    // Here the key is created if needed. A failure throws before any value is written, so the
    // stored layout is unchanged.
    if (!reg.OpenKey(kLayoutKey, true))
        throw std::runtime_error("GUI\\MAIN");
    struct Close {
        TkdRegistry &r;
        ~Close() { r.CloseKey(); }
    } close{reg};
    reg.BeginUpdate();
    // Maximized is tested first: a maximized window that has been minimized carries both states
    // and is to come back maximized.
    const int state = isMaximized() ? 2 : isMinimized() ? 1 : 0;
    reg.WriteInteger(QStringLiteral("WindowState"), state);
    // The position is written for a normal window alone, so closing it maximized leaves the last
    // normal position in the registry.
    if (state == 0) {
        const QRect g = geometry();
        reg.WriteInteger(QStringLiteral("Left"), g.left());
        reg.WriteInteger(QStringLiteral("Top"), g.top());
        reg.WriteInteger(QStringLiteral("Width"), g.width());
        reg.WriteInteger(QStringLiteral("Height"), g.height());
    }
    reg.WriteBool(QStringLiteral("TaskBar"), !ctlTask->isHidden());
    reg.WriteBool(QStringLiteral("StatusBar"), !stsMain->isHidden());
    reg.WriteBool(QStringLiteral("WorkSpace"), !dckWorkSpace->isHidden());
    reg.WriteInteger(QStringLiteral("WorkSpaceStyle"), FWorkSpaceStyle);
    const Qt::DockWidgetArea area = dockWidgetArea(dckWorkSpace);
    reg.WriteInteger(QStringLiteral("WorkSpaceAlign"), AlignOfArea(area));
    const bool vertical = area == Qt::TopDockWidgetArea || area == Qt::BottomDockWidgetArea;
    // A hidden dock has no current size worth storing, so the last one set is written instead.
    reg.WriteInteger(QStringLiteral("WorkSpaceSize"),
                     dckWorkSpace->isHidden() ? FWorkSpaceSize : vertical ? dckWorkSpace->height() : dckWorkSpace->width());
    // The version goes into the data, and restoreState refuses data of another one. Raise
    // kToolBarsVersion when the bars change so much that old arrangements no longer fit.
    reg.WriteBinaryData(QStringLiteral("ToolBars"), saveState(kToolBarsVersion));
    reg.EndUpdate();
}

// Takes all six bars out first and then docks them as on the first start. Taking a bar out hides
// it, so each is shown at the end, also one the user had hidden.
void TfrmMain::ResetToolBars()
{
    const QList<QToolBar *> bars{pnlDB, pnlEdit, pnlTool, pnlAdmin, pnlTool2, pnlNewObj};
    for (QToolBar *bar : bars)
        removeToolBar(bar);
    // Breaks left between empty rows go with the bars they stood before.
    for (QToolBar *bar : bars)
        removeToolBarBreak(bar);
    DockDefaultRows();
    for (QToolBar *bar : bars)
        bar->show();
}

void TfrmMain::KeepFloatingBarsAbove()
{
    // A bar restored floating was shown as a window of its own while the main window was
    // still being built, before the main window had a window on the desktop: the window
    // manager took it for an unrelated window and put the main window above it, out of reach.
    // Now that the window manager shows the main window, the bar is shown again as a window
    // of the main window, which the window manager keeps above it.
    QWindow *main = windowHandle();
    if (!main)
        return;
    for (QToolBar *bar : {pnlDB, pnlEdit, pnlTool, pnlAdmin, pnlTool2, pnlNewObj}) {
        if (!bar->isFloating() || !bar->windowHandle())
            continue;
        // The owner of a window takes effect when it is shown, hence the hiding and showing around
        // the change. The place is noted first and set again, as the window manager might
        // otherwise choose another. A hidden bar just gets its owner and stays hidden.
        const bool shown = !bar->isHidden();
        const QRect place = bar->geometry();
        if (shown)
            bar->hide();
        bar->windowHandle()->setTransientParent(main);
        if (shown) {
            bar->setGeometry(place);
            bar->show();
            bar->raise();
        }
    }
}

void TfrmMain::DockDefaultRows()
{
    // Three rows: database and editing; tools, administration and the second tools; new objects.
    addToolBar(Qt::TopToolBarArea, pnlDB);
    addToolBar(Qt::TopToolBarArea, pnlEdit);
    // A break ends the row of the bars added so far, so the order of these calls is the
    // arrangement itself.
    addToolBarBreak(Qt::TopToolBarArea);
    addToolBar(Qt::TopToolBarArea, pnlTool);
    addToolBar(Qt::TopToolBarArea, pnlAdmin);
    addToolBar(Qt::TopToolBarArea, pnlTool2);
    addToolBarBreak(Qt::TopToolBarArea);
    addToolBar(Qt::TopToolBarArea, pnlNewObj);
}

// The windows that cascading and tiling may move: those shown and not minimized. Creation order
// does not change as windows are activated, so tiling twice gives each window the same place.
QList<QMdiSubWindow *> TfrmMain::ArrangedWindows() const
{
    QList<QMdiSubWindow *> subs;
    for (QMdiSubWindow *sub : mdiMain->subWindowList(QMdiArea::CreationOrder))
        if (sub->isVisible() && !sub->isMinimized())
            subs << sub;
    return subs;
}

int TfrmMain::TitleBarReach(const QMdiSubWindow *sub)
{
    // Where the content begins: the title bar with the frame's top border.
    const QWidget *content = sub->widget();
    // A content at y = 26 gives 26. Without a content, or with one at 0, the style's own title-bar
    // height stands in.
    return content && content->y() > 0 ? content->y()
                                        : sub->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, sub);
}

void TfrmMain::CascadeChildren()
{
    QList<QMdiSubWindow *> subs = ArrangedWindows();
    if (subs.isEmpty())
        return;
    // In creation order, the window in front last: it covers no other window's title bar.
    if (QMdiSubWindow *front = mdiMain->currentSubWindow(); subs.removeOne(front))
        subs << front;
    // Frames and windows are matched by index, so the order must be settled before this call. The
    // first window's title bar is taken as the step for all.
    const QList<QRect> frames = CascadeFrames(WorkArea(), int(subs.size()), TitleBarReach(subs.first()));
    for (int i = 0; i < subs.size(); ++i) {
        subs.at(i)->setGeometry(frames.at(i));
        // Changing the geometry leaves the stacking as it was. Raising the windows in list order
        // puts each above the one before it, and the front window on top.
        subs.at(i)->raise();
    }
}

void TfrmMain::TileChildren(Qt::Orientation orientation)
{
    QList<QMdiSubWindow *> subs = ArrangedWindows();
    if (subs.isEmpty())
        return;
    // Every window keeps its title bar reachable: windows whose minimum size does not fit
    // their strip take more columns (rows), or overlap leaving each title bar free.
    const int title = TitleBarReach(subs.first());
    // The part of a window that must stay free when windows overlap. One below another needs the
    // height of a title bar, say 24; side by side it takes four times that, 96, to leave a piece
    // of the title wide enough to grasp.
    const int reach = orientation == Qt::Vertical ? title : 4 * title;
    // Works on the list as it is at the time of the call, so calling it again after the sorting
    // gives frames in the new order.
    auto tile = [&] {
        QList<QSize> mins;
        // The larger of the two minimums is taken for width and height separately: a hint of 200
        // by 150 and a set minimum of 300 by 100 give 300 by 150.
        for (QMdiSubWindow *sub : subs)
            mins << sub->minimumSizeHint().expandedTo(sub->minimumSize());
        return TileFrames(WorkArea(), mins, orientation, reach);
    };
    TTiledFrames t = tile();
    if (t.Overlapping) {
        // Overlapping, the taller windows go first, higher up, so that their bottoms stay in
        // the work area where they can; the window in front comes last, where it covers no
        // other window's title bar.
        auto height = [](const QMdiSubWindow *sub) {
            return sub->minimumSizeHint().expandedTo(sub->minimumSize()).height();
        };
        // The stable sort leaves windows of equal height in creation order, so repeating the
        // command does not swap them.
        std::stable_sort(subs.begin(), subs.end(), [&](const QMdiSubWindow *a, const QMdiSubWindow *b) {
            return height(a) > height(b);
        });
        if (QMdiSubWindow *front = mdiMain->currentSubWindow(); subs.removeOne(front))
            subs << front;
        // The first frames belong to the old order and must be worked out again before they are
        // handed out by index.
        t = tile();
    }
    for (int i = 0; i < subs.size(); ++i)
        subs.at(i)->setGeometry(t.Frames.at(i));
    if (t.Overlapping)
        for (QMdiSubWindow *sub : subs)
            sub->raise();
}

// ---------------------------------------------------------------------------------------------
// Help

int HelpContextOfClass(const QString &className)
{
    struct TContext {
        const char *Class;
        int Context;
    };
    // The names are compared with the class name Qt reports for a window, so a class that is
    // renamed needs its entry changed too.
    static const TContext contexts[] = {
        {"TfrmMain", 100},
        {"TfrmLogon", 200},
        {"TfrmObject", 10100},
        {"TfrmTable", 10200},
        {"TfrmIndex", 10300},
        {"TfrmView", 10400},
        {"TfrmTrigger", 11200},
        {"TfrmSeq", 11300},
        {"TfrmConst", 12100},
        {"TfrmRule", 12200},
        {"TfrmExecProc", 20100},
        {"TfrmScriptOption", 20300},
        {"TfrmPrint", 20400},
        {"TfrmMatrix", 20700},
        {"TfrmGrant", 20800},
        {"TfrmAnalyze", 20900},
        {"TfrmGrep", 21100},
        {"TfrmDataGenerate", 21200},
        {"TfrmProject", 21300},
        {"TfrmXlsSQL", 21400},
        {"TfrmSQL", 30100},
        {"TfrmExecScript", 30200},
        {"TfrmField", 30300},
        {"TfrmTemplate", 30400},
        {"TfrmUserList", 40100},
        {"TfrmUser", 40200},
        {"TfrmSchema", 40300},
        {"TfrmRole", 40400},
        {"TfrmStorage", 40500},
        {"TfrmTBS", 40600},
        {"TfrmSession", 40900},
        {"TfrmLock", 41100},
        {"TfrmDB", 41200},
        {"TfrmExp", 41400},
        {"TfrmImp", 41500},
        {"TfrmLoader", 41600},
        {"TfrmOption", 50100},
        {"TfrmNameTable", 50300},
        {"TfrmUserCommand", 50400},
        {"TfrmXLSSetup", 50500},
        {"TfrmComp", 50600},
        {"TfrmDDLExec", 50700},
        {"TfrmDDLPreview", 50800},
        {"TfrmPerform", 51000},
        {"TfrmSQLBldConnect", 51100},
        {"TfrmSQLCatch", 51200},
        {"TfrmSQLCRUD", 51300},
        {"TfrmComment", 51501},
        {"TfrmIndexAdviser", 51600},
        {"TfrmEditorOption", 50200},
        // Windows with a page of their own besides: the function and type editor and its
        // samples, the print preview (whose page was the constraint editor's), the SQL history,
        // the column picker, the table chooser, the text editor, the statistics snapshot list
        // and the support information.
        {"TfrmSource", 11100},
        {"TfrmSample", 11110},
        {"TfrmPreview", 20500},
        {"TfrmSQLLog", 30500},
        {"TfrmFieldList", 30600},
        {"TfrmTableList", 30700},
        {"TfrmMemo", 30800},
        {"TfrmStatList", 51010},
        {"TfrmSupport", 60100},
    };
    for (const TContext &c : contexts)
        if (className == QLatin1String(c.Class))
            return c.Context;
    // 0 stands for no page: ActiveHelpContext then looks further outwards, and ShowHelp opens the
    // contents.
    return 0;
}

int TfrmMain::ActiveHelpContext() const
{
    // From the focused control outwards; without one, the active window.
    QWidget *w = QApplication::focusWidget();
    if (!w)
        w = QApplication::activeWindow();
    // When the main window itself has the focus, or nothing has, the window active inside the work
    // area is the better answer. If there is none, the main window's own page is found below.
    if (!w || w == this)
        if (QMdiSubWindow *sub = mdiMain->activeSubWindow())
            w = sub->widget();
    for (; w; w = w->parentWidget()) {
        // A window's own context, else the one of its class.
        const QVariant v = w->property("HelpContext");
        // The property may sit on any widget, and the nearest one outwards wins. A value of 0 or
        // less counts as not set.
        if (v.isValid() && v.toInt() > 0)
            return v.toInt();
        // The class is looked up just for real windows and for the content of a child window. A
        // table editor inside its frame gives 10200. A dialog without an entry is passed over, and
        // the search goes on with its parent.
        if (w->isWindow() || qobject_cast<QMdiSubWindow *>(w->parentWidget()))
            if (const int c = HelpContextOfClass(QLatin1String(w->metaObject()->className())))
                return c;
    }
    return 0;
}

void TfrmMain::ShowHelp(int context)
{
    // A window without a page of its own opens the contents.
    if (context > 0) {
        ShowHelpContext(context);
        return;
    }
    // The handler takes this by reference and may change it; the value is not used afterwards.
    // Without a help object the request for the contents does nothing.
    bool callHelp = true;
    if (FHelp)
        FHelp->OnApplicationHelp(HELP_FINDER, 0, callHelp);
}
