/*
 * Shows a PostgreSQL database's statistics on five tabs and keeps a history of the database-wide
 * values in files. A refresh, tab change, search or toggle of chkInc reloads the window, and
 * ReloadData picks the path from the current tab. The database tab reads one record and turns its
 * columns into rows, with saved snapshots beside them; the other tabs stream one row per object
 * behind a cursor. Saving a snapshot takes its values from the rows on screen, so increments must
 * be off and the list freshly loaded first. Tab index, TStatTab value and the positions in FPages
 * and FLists are the same number throughout.
 */
#include "analysis/fperform.h"

#include "analysis/stat_snapshot.h"
#include "browser/list_fill.h"
#include "controls/kdcomctrls.h"
#include "controls/kdmemo.h"
#include "controls/kdstdctl.h"
#include "controls/listview_output.h"
#include "core/kdforms.h"
#include "core/kdopeners.h"
#include "core/kdreg.h"
#include "core/kdsub_msg.h"
#include "core/kdsub_service.h"
#include "core/kdsub_text.h"
#include "platform/db/dbconnection.h"
#include "platform/db/dbfield.h"
#include "platform/db/dbquery.h"

#include <QAction>
#include <QDateTime>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// LoadWindowLayout and SaveWindowLayout share this key for LogCount and Inc. It is opened under
// HKEY_CURRENT_USER, so the settings belong to the Windows user and not to a connection.
const QString kLayoutKey = QStringLiteral("\\Software\\Tarnwell\\ZUMAQ\\GUI\\PERFORM");

// The first snapshot column of the database list (after No., item name and current value).
constexpr int kFirstLogColumn = 3;
// The image of rows that carry a description, and the window's own image.
constexpr int kDescribedImage = 118;
constexpr int kWindowImage = 107;
// The role under which a database row keeps its description, and a snapshot column's
// header its file name.
constexpr int kDescriptionRole = Qt::UserRole + 1;
constexpr int kFileNameRole = Qt::UserRole + 2;
// The rows of one block of an object tab's read.
constexpr int kObjectBlockRows = 2000;

// Gives the five lists the same read-only, single-row behaviour. The Qt parent passed in owns the
// list, so nobody deletes it by hand, and Name becomes the object name by which it can be found.
TkdListView *NewStatList(QWidget *Parent, const char *Name)
{
    auto *list = new TkdListView(Parent);
    list->setObjectName(QLatin1String(Name));
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setMinimumHeight(30);
    // No caption until the view's columns are read (the list's own default is "1", which a
    // tab whose first read was stopped by Esc would show).
    list->setHeaderLabels({QString()});
    return list;
}

// Inside the user's open block the server keeps the statistics it read first for the whole
// block; each load clears that snapshot, so a refresh shows the values of now. Outside a
// block every statement is a transaction of its own and nothing needs clearing.
void ClearStatSnapshot(db::Connection *C)
{
    if (C->inTransaction())
        C->protect([C] { C->execute(QStringLiteral("SELECT pg_stat_clear_snapshot()")); });
}

} // namespace

TToolWindowSpec TfrmPerform::Spec()
{
    return {QStringLiteral("frmPerform"), QStringLiteral("パフォーマンス情報 - "), QStringLiteral("PERFORM"),
            QSize(820, 560), kWindowImage};
}

// Builds the actions first, since menus and tool bar take them, then the name row, the tabs and
// the merged menu. Signals are connected last, so that filling the window does not set off a load
// while members are still null.
TfrmPerform::TfrmPerform(TkdConnForm *Owner) : TkdToolWindow(Owner, Spec())
{
    actRefresh = NewRefreshAction("btnRollback");
    actLog = NewAction("actLog", QStringLiteral("履歴(&L)"),
                       QStringLiteral("現在のシステム状態をファイルに保存します。|現在のシステム状態をファイルに保存します。"), 86,
                       [this] { DropDown(actLog, popLog); });
    actSave = NewAction("actSave", QStringLiteral("データベース統計の保存(&S)"),
                        QStringLiteral("現在のデータベース統計を保存します。|現在のデータベース統計を保存します。"), 18,
                        [this] { SaveExecute(); });
    actDelete = NewAction("actDelete", QStringLiteral("履歴の削除(&D)"),
                          QStringLiteral("履歴の削除|保存したデータベース統計の履歴を削除します。"), 41,
                          [this] { actDeleteExecute(); });
    actOutput = NewAction("actOutput", QStringLiteral("出力(&O)"),
                          QStringLiteral("現在のシステム状態を外部に出力します。|現在のシステム状態を外部に出力します。"), 44,
                          [this] { DropDown(actOutput, popOutput); });
    actExcel = NewAction("actExcel", QStringLiteral("Excel出力(&E)"),
                         QStringLiteral("EXCEL出力|現在のシステム状態をEXCELファイルに出力します。"), 44,
                         [this] { actExcelExecute(); });
    actExit = NewExitAction("btnExit");
    actFind = NewAction("btnFind", QStringLiteral("検索"), QStringLiteral("検索|検索"), 23, [this] { Reload(); });

    // The menus share their QAction objects with mnuPerform below, so disabling actSave or
    // actDelete once greys it in both places.
    popLog = new QMenu(this);
    popLog->setObjectName(QStringLiteral("popLog"));
    popLog->addAction(actSave);
    popLog->addAction(actDelete);
    popOutput = new QMenu(this);
    popOutput->setObjectName(QStringLiteral("popOutput"));
    popOutput->addAction(actExcel);

    for (QAction *a : {actRefresh, actLog, actOutput, actExit})
        tolCmd->addAction(a);
    tolCmd->addSeparator();
    // The two drop-down buttons open their menus at a click.
    for (auto [a, menu] : {std::pair{actLog, popLog}, std::pair{actOutput, popOutput}})
        if (auto *b = qobject_cast<QToolButton *>(tolCmd->widgetForAction(a))) {
            // With InstantPopup a click opens the menu and does not trigger the button's own
            // action. DropDown therefore serves the other ways of triggering it, such as from
            // code.
            b->setMenu(menu);
            b->setPopupMode(QToolButton::InstantPopup);
        }

    lblDB->setText(QStringLiteral("データベース"));
    lblLogCount = new QLabel(QStringLiteral("履歴数"), pnlName);
    lblLogCount->setObjectName(QStringLiteral("lblLogCount"));
    txtLogCount = new TkdNumEdit(pnlName);
    txtLogCount->setObjectName(QStringLiteral("txtLogCount"));
    // Only a starting value: LoadWindowLayout replaces it with the stored number.
    txtLogCount->setText(QStringLiteral("10"));
    txtLogCount->setFixedWidth(48);
    txtLogCount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    chkInc = new TkdCheckBox(QStringLiteral("増分値表示"), pnlName);
    chkInc->setObjectName(QStringLiteral("chkInc"));
    NameRow()->addSpacing(8);
    NameRow()->addWidget(lblLogCount);
    NameRow()->addWidget(txtLogCount);
    NameRow()->addSpacing(4);
    NameRow()->addWidget(chkInc);

    // The search row travels to the tab shown (hidden on the database tab).
    TFindRow find = BuildFindRow(this, actFind);
    pnlFind = find.Panel;
    txtFind = find.Edit;
    // Lets eventFilter see the keys typed in the search field, where Enter starts the search.
    txtFind->installEventFilter(this);

    pagStat = new QTabWidget(this);
    pagStat->setObjectName(QStringLiteral("pagStat"));
    const char *pageNames[kStatTabCount] = {"tabDbStat", "tabTblIoSTAT", "tabTblAcStat", "tabIdxIoSTAT", "tabIdxAcStat"};
    const char *listNames[kStatTabCount] = {"lstDbStat", "lstTblIoStat", "lstTblAcStat", "lstIdxIoStat", "lstIdxAcStat"};
    // Pages are added in TStatTab order, so index t is tab position and enum value at once. The
    // two name arrays, FPages and FLists depend on that order; a new tab has to go into the same
    // place in all of them.
    for (int t = 0; t < kStatTabCount; ++t) {
        auto *page = new QWidget(pagStat);
        page->setObjectName(QLatin1String(pageNames[t]));
        auto *layout = new QVBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        FPages[t] = page;
        // Only the database tab has a description pane, so only its list sits in a splitter. The
        // other lists fill their page directly, which leaves position 0 of the page layout free
        // for the search row.
        if (t == 0) {
            splDbStat = new QSplitter(Qt::Vertical, page);
            splDbStat->setObjectName(QStringLiteral("splDbStat"));
            splDbStat->setChildrenCollapsible(false);
            FLists[t] = NewStatList(splDbStat, listNames[t]);
            txtHint = new TkdMemo(splDbStat);
            txtHint->setObjectName(QStringLiteral("txtHint"));
            txtHint->setReadOnly(true);
            // Stretch 1 against 0 gives extra height to the list, while the description pane keeps
            // roughly its starting 100 pixels.
            splDbStat->setStretchFactor(0, 1);
            splDbStat->setStretchFactor(1, 0);
            splDbStat->setSizes({360, 100});
            layout->addWidget(splDbStat, 1);
        } else {
            FLists[t] = NewStatList(page, listNames[t]);
            layout->addWidget(FLists[t], 1);
        }
        pagStat->addTab(page, StatTabCaption(TStatTab(t)));
    }
    // These are second names for the entries of FLists, not further lists. Their order must match
    // listNames above.
    lstDbStat = FLists[0];
    lstTblIoStat = FLists[1];
    lstTblAcStat = FLists[2];
    lstIdxIoStat = FLists[3];
    lstIdxAcStat = FLists[4];
    // These three columns are fixed. ShowSnapshots adds its own from index kFirstLogColumn (3) on,
    // so a further fixed column means changing that constant too.
    lstDbStat->setHeaderLabels({QStringLiteral("No."), QStringLiteral("項目名"), QStringLiteral("現在値")});
    lstDbStat->setColumnWidth(0, 60);
    lstDbStat->setColumnWidth(1, 280);
    lstDbStat->setColumnWidth(2, 150);
    // The numbers (column 0) are counts: they sort by number and go to a workbook as numbers.
    lstDbStat->headerItem()->setTextAlignment(0, Qt::AlignRight | Qt::AlignVCenter);
    lstDbStat->headerItem()->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    BodyLayout()->addWidget(pagStat, 1);

    mnuPerform = new QMenu(QStringLiteral("パフォーマンス情報(&O)"), this);
    mnuPerform->setObjectName(QStringLiteral("mnuPerform"));
    mnuPerform->addAction(actSave);
    mnuPerform->addAction(actDelete);
    mnuPerform->addSeparator();
    mnuPerform->addAction(actExcel);
    SetMergedMenu(mnuPerform);

    // Connected after the addTab calls, because adding the first page already changes the current
    // index and would start a load inside the constructor.
    connect(pagStat, &QTabWidget::currentChanged, this, [this] { pagStatChange(); });
    // A toggle reloads the window, so code that sets the box without wanting a load has to block
    // its signals, as LoadWindowLayout and SaveExecute do.
    connect(chkInc, &QCheckBox::toggled, this, [this] { GuardedCall([this] { Reload(); }); });
    // Current row and selection can change separately: clearing the selection leaves the current
    // row in place. ShowDescription looks at both, so both signals call it.
    connect(lstDbStat, &QTreeWidget::currentItemChanged, this, [this] { ShowDescription(); });
    connect(lstDbStat, &QTreeWidget::itemSelectionChanged, this, [this] { ShowDescription(); });
    // The history commands work on the database tab only.
    auto updateLog = [this] {
        const bool db = ActiveTab() == TStatTab::Database;
        for (QAction *a : {actLog, actSave, actDelete})
            a->setEnabled(db);
    };
    connect(pagStat, &QTabWidget::currentChanged, this, updateLog);
    // The connection covers later tab changes only; this call sets the state for the tab shown at
    // the start.
    updateLog();
}

// QTabWidget reports -1 when it has no page; the clamp turns that into the database tab, so the
// result can index FPages and FLists.
TStatTab TfrmPerform::ActiveTab() const
{
    return TStatTab(std::clamp(pagStat->currentIndex(), 0, kStatTabCount - 1));
}

TkdListView *TfrmPerform::List(TStatTab Tab) const
{
    return FLists[int(Tab)];
}

// Limits what the user typed to 0 through 1000: 5000 counts as 1000 and -3 as 0. With 0 the
// snapshot columns disappear.
int TfrmPerform::LogCount() const
{
    return int(std::clamp<qint64>(txtLogCount->ValueInt(), 0, 1000));
}

QString TfrmPerform::DatabaseName() const
{
    TkdConnForm *conn = OwnerForm();
    return conn ? conn->ConnectionParam(QStringLiteral("Database")) : QString();
}

// Joins server and port with a colon, so two servers on one host keep separate histories. Without
// a connection form the owner is empty.
TSnapshotOwner TfrmPerform::SnapshotOwner() const
{
    TkdConnForm *conn = OwnerForm();
    if (!conn)
        return {};
    return {conn->ConnectionParam(QStringLiteral("Server")) + u':' + conn->ConnectionParam(QStringLiteral("Port")),
            DatabaseName()};
}

// The lambda hands SnapshotNames a way to fetch the database names without running the query up
// front. With no connection form it returns an empty list and sends nothing.
QStringList TfrmPerform::SnapshotFiles() const
{
    TkdConnForm *conn = OwnerForm();
    return SnapshotNames(SnapshotOwner(), [conn]() {
        QStringList names;
        if (!conn)
            return names;
        db::Query q(conn->dbsMain());
        q.setSmallResult(true);
        q.setSql(QStringLiteral("SELECT datname FROM pg_catalog.pg_database"));
        q.open();
        for (; !q.eof(); q.next())
            names << q.field(0).asString();
        q.close();
        return names;
    });
}

QString TfrmPerform::FileNameToDate(const QString &Name) const
{
    // The leading :: is needed: inside the class the one-argument member hides the free function
    // of the same name.
    return ::FileNameToDate(Name, DatabaseName());
}

// Opens the menu at the lower left corner of the tool bar button. When the button is hidden, for
// instance because the bar is too narrow for it, its position is of no use and the mouse position
// is taken.
void TfrmPerform::DropDown(QAction *Action, QMenu *Menu)
{
    QWidget *button = tolCmd->widgetForAction(Action);
    if (button && button->isVisible())
        Menu->popup(button->mapToGlobal(QPoint(0, button->height())));
    else
        Menu->popup(QCursor::pos());
}

void TfrmPerform::pagStatChange()
{
    // Cleared before the reload, which reads this field; otherwise the text searched for on one
    // tab would filter the next one.
    txtFind->clear();
    GuardedCall([this] { Reload(); });
}

bool TfrmPerform::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == txtFind && Event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(Event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            GuardedCall([this] { Reload(); });
            // Returning true consumes the key, so the field and its parents do not handle Enter a
            // second time.
            return true;
        }
    }
    return TkdToolWindow::eventFilter(Watched, Event);
}

// Arranges the controls for the current tab before any data is read, then takes one of two paths:
// ShowDbStat for the database, ShowObjectStat with the trimmed search text for tables and indexes.
void TfrmPerform::ReloadData()
{
    const TStatTab tab = ActiveTab();
    const bool db = tab == TStatTab::Database;
    lblLogCount->setVisible(db);
    txtLogCount->setVisible(db);
    chkInc->setVisible(db);
    // The search row stands at the top of the tab shown; the database tab has none.
    auto *layout = static_cast<QVBoxLayout *>(FPages[int(tab)]->layout());
    if (pnlFind->parentWidget() != FPages[int(tab)]) {
        // There is a single search row for four tabs. It moves only when it stands on another
        // page, and goes in at index 0 so that it lies above the list.
        pnlFind->setParent(FPages[int(tab)]);
        layout->insertWidget(0, pnlFind);
    }
    // Qt hides a widget when its parent changes, so this must come after the move or the row would
    // stay invisible.
    pnlFind->setVisible(!db);
    pnlFind->setEnabled(!db);
    FLoadedTab = int(tab);
    // Must run before either path reads its values; inside an open transaction block the server
    // would otherwise answer with the figures it read earlier.
    ClearStatSnapshot(OwnerForm()->dbsMain());
    if (db) {
        ShowDbStat();
        return;
    }
    // While the window is hidden, as during a load before it is shown, the focus is left alone.
    if (isVisible())
        txtFind->setFocus();
    ShowObjectStat(tab, TrimControl(txtFind->text()));
}

QList<TStatColumn> TfrmPerform::ReadColumns(TStatTab Tab)
{
    return ReadStatColumns(OwnerForm()->dbsMain(), Tab);
}

// Turns the single record of the database view on its side: column names become rows and their
// values the third column. items and current run in parallel, index i naming the same statistic in
// both, and the snapshot columns follow that order as well.
void TfrmPerform::ShowDbStat()
{
    TkdConnForm *conn = OwnerForm();
    const QList<TStatColumn> columns = ReadColumns(TStatTab::Database);
    QStringList items, current;
    for (const TStatColumn &c : columns)
        items << c.Name;
    {
        db::Query q(conn->dbsMain());
        q.setSmallResult(true);
        q.setSql(StatValueSQL(TStatTab::Database, columns, false));
        q.paramByName(QStringLiteral("datname")).setAsString(DatabaseName());
        q.open();
        // Every value under its own item: the view's columns differ between versions.
        for (const QString &name : items) {
            // If there is no record for the database, or a column is missing or NULL, the item
            // still gets an empty text. Skipping it would shift the later values onto the wrong
            // names.
            const db::Field *f = q.eof() ? nullptr : q.findField(name);
            current << (f && !f->isNull() ? f->asString() : QString());
        }
        q.close();
    }

    lstDbStat->setUpdatesEnabled(false);
    // The destructor turns repainting back on however the function is left, so an exception while
    // the snapshots are read cannot leave the list frozen.
    struct TUpdates {
        TkdListView *L;
        ~TUpdates() { L->setUpdatesEnabled(true); }
    } updates{lstDbStat};
    txtHint->setText(QString());
    lstDbStat->clear();
    // Passes current by reference: with increments on, it comes back changed, so the rows may be
    // built only after this call. The call also sets the column count, which is read just below.
    const QList<QStringList> logs = ShowSnapshots(items, current);

    QList<QTreeWidgetItem *> rows;
    const int columnCount = lstDbStat->columnCount();
    TkdMainForm *host = TkdMainForm::Instance();
    const QIcon mark = host ? host->Image(kDescribedImage) : QIcon();
    const QStringList described = DbItemNames();
    for (qsizetype i = 0; i < items.size(); ++i) {
        auto *row = new TkdListItem;
        // Padding to three places makes the texts line up: 7 becomes two spaces and 7, and sorts
        // before 12 even as text. SaveExecute trims the padding before it converts the number
        // back.
        row->setText(0, QString::asprintf("%3d", int(i + 1)));
        row->setText(1, items.at(i));
        row->setText(2, current.at(i));
        for (int c = 2; c < columnCount; ++c)
            row->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
        const QString description = DbItemDescription(items.at(i));
        row->setData(0, kDescriptionRole, description);
        // value(i) yields an empty text when a snapshot's column has fewer entries than there are
        // items, where at(i) would fail.
        for (qsizetype k = 0; k < logs.size(); ++k)
            row->setText(kFirstLogColumn + int(k), logs.at(k).value(i));
        if (described.contains(items.at(i)))
            row->setIcon(0, mark);
        rows << row;
    }
    lstDbStat->addTopLevelItems(rows);
    lstDbStat->Sort();
}

// Picks the files, sets up one column per file and returns the values. With the files A, B, C from
// oldest to newest and a count of 2, A is dropped and the rest reversed, so C lands in column 3
// and B in column 4.
QList<QStringList> TfrmPerform::ShowSnapshots(const QStringList &Items, QStringList &Current)
{
    QStringList names = SnapshotFiles();
    const int count = LogCount();
    // The names arrive oldest first, so removing from the front keeps the newest ones.
    while (names.size() > count)
        names.removeFirst();
    std::reverse(names.begin(), names.end()); // newest first

    QTreeWidgetItem *header = lstDbStat->headerItem();
    const int width = lstDbStat->columnWidth(kFirstLogColumn - 1);
    // Also shrinks the list when fewer snapshots remain than at the last load, which removes the
    // surplus columns.
    lstDbStat->setColumnCount(kFirstLogColumn + int(names.size()));
    // The current values stand in front of the snapshots, so the columns run from newest to oldest
    // without a gap and ApplyIncrements gets the current values together with the latest snapshot.
    QList<QStringList> columns{Current};
    for (qsizetype k = 0; k < names.size(); ++k) {
        const int c = kFirstLogColumn + int(k);
        QList<TSnapshotLine> lines;
        // An unreadable file leaves its column empty, still captioned with its date.
        if (!ReadSnapshot(SnapshotFolder() + names.at(k), lines))
            lines.clear();
        columns << SnapshotColumn(Items, lines);
        header->setText(c, FileNameToDate(names.at(k)));
        header->setData(c, kFileNameRole, names.at(k));
        header->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
        lstDbStat->setColumnWidth(c, width);
    }
    if (chkInc->isChecked())
        ApplyIncrements(columns);
    // Takes the current values off again, whether or not they became increments. After that entry
    // k of the result belongs to file k and to list column kFirstLogColumn + k.
    Current = columns.takeFirst();
    return columns;
}

// Wraps the load so that a cancel by the user counts as a normal end: Finish still runs and the
// rows read so far stay. Other errors are thrown on to the caller.
void TfrmPerform::ShowObjectStat(TStatTab Tab, const QString &Search)
{
    TListFill fill(List(Tab), OwnerForm()->dbsMain());
    fill.Clear();
    // Esc while a statement of the load waits for the server (the columns' read or the
    // values') ends the load quietly with the rows read so far.
    try {
        LoadObjectStat(fill, Tab, Search);
    } catch (const std::exception &e) {
        if (!CancelledByUser(e))
            throw;
    }
    fill.Finish();
}

// Reads the view's columns first, because they decide the captions, the alignment and the SELECT
// itself. The rows are then read through a cursor, and their texts go into one shared store
// instead of into the items.
void TfrmPerform::LoadObjectStat(TListFill &fill, TStatTab Tab, const QString &Search)
{
    TkdListView *list = List(Tab);
    db::Connection *c = OwnerForm()->dbsMain();
    const QList<TStatColumn> columns = ReadColumns(Tab);
    // Keeps at least one column even when the catalog returned none; in that case the function
    // stops before building a SELECT with nothing to select.
    list->setColumnCount(std::max<int>(1, int(columns.size())));
    QStringList captions;
    for (const TStatColumn &col : columns)
        captions << StatColumnCaption(Tab, col.Name);
    list->setHeaderLabels(captions);
    // One store holds the cell texts for all rows, and an item is made from the store and its row
    // number. Shared ownership fits this, since the rows outlive this function.
    auto texts = std::make_shared<TListTexts>(list->columnCount());
    for (int i = 0; i < columns.size(); ++i) {
        list->setColumnWidth(i, 120);
        const bool right = StatColumnRightAligned(Tab, i, columns.at(i));
        list->headerItem()->setTextAlignment(i, (right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
        if (right)
            texts->SetAlignment(i, Qt::AlignRight | Qt::AlignVCenter);
    }
    if (columns.isEmpty())
        return;
    // Read behind a cursor in blocks: while the rows of one block become list rows, the
    // layer has asked for the next one, so the server's work and ours overlap.
    db::Query q(c);
    q.setFetchRows(kObjectBlockRows);
    q.setMaxFetchRows(kObjectBlockRows);
    // The last argument and the binding below test the same condition and must stay in step: the
    // parameter kensaku is bound only when the statement was asked to search.
    q.setSql(StatValueSQL(Tab, columns, !Search.isEmpty()));
    if (!Search.isEmpty())
        q.paramByName(QStringLiteral("kensaku")).setAsString(LikeContaining(Search));
    fill.Pump(true);
    q.open();
    const bool utf8 = c->clientEncoding() == QLatin1String("UTF8");
    // The fields are looked up once, after open and before the loop, instead of by name for each
    // row. A column the result lacks stays in the list as nullptr and becomes an empty cell, so
    // the cells after it keep their places.
    QList<const db::Field *> fields;
    for (const TStatColumn &col : columns)
        fields << q.findField(col.Name);
    int row = 0;
    for (; !q.eof(); q.next()) {
        // Esc between rows ends the loop without an exception; the query is closed below in the
        // same way as after the last row.
        if (fill.Escape())
            break;
        texts->BeginRow(-1);
        for (const db::Field *f : fields) {
            if (f)
                texts->AddCell(*f, utf8);
            else
                texts->AddCell(QByteArrayView());
        }
        // The row number counts from 0 in step with BeginRow, so a row added to the store without
        // its item, or the reverse, would make later items show the wrong texts.
        fill.Add(new TListTextItem(texts, row++));
    }
    q.close();
}

// A row can be current without being selected, so both are required; otherwise the pane is
// emptied.
void TfrmPerform::ShowDescription()
{
    QTreeWidgetItem *item = lstDbStat->currentItem();
    txtHint->setText(item && item->isSelected() ? item->data(0, kDescriptionRole).toString() : QString());
}

void TfrmPerform::LoadWindowLayout()
{
    TkdToolWindow::LoadWindowLayout();
    TkdRegistry reg(HKEY_CURRENT_USER);
    // These defaults hold when the key cannot be opened; the same numbers serve as defaults for
    // missing values.
    int logCount = 10;
    bool inc = false;
    if (reg.OpenKey(kLayoutKey, true)) {
        logCount = reg.GetInteger(QStringLiteral("LogCount"), 10);
        inc = reg.GetBool(QStringLiteral("Inc"), false);
        reg.CloseKey();
    }
    // At least 1 is restored, so a stored 0 comes back as 1.
    txtLogCount->setText(QString::number(std::max(1, logCount)));
    // Without the blocker, setting the box would fire toggled and load the window in the middle of
    // restoring its layout.
    const QSignalBlocker block(chkInc);
    chkInc->setChecked(inc);
}

void TfrmPerform::SaveWindowLayout()
{
    TkdToolWindow::SaveWindowLayout();
    TkdRegistry reg(HKEY_CURRENT_USER);
    if (!reg.OpenKey(kLayoutKey, true))
        return;
    // Stores the limited number and not the raw text, so a typed 5000 is kept as 1000.
    reg.WriteInteger(QStringLiteral("LogCount"), LogCount());
    reg.WriteBool(QStringLiteral("Inc"), chkInc->isChecked());
    reg.CloseKey();
}

// Asks first, reloads with absolute values, collects the rows, writes the file and reloads so that
// the new snapshot appears. The message about the outcome comes last, over the refreshed list.
void TfrmPerform::SaveExecute()
{
    if (ActiveTab() != TStatTab::Database)
        return;
    if (ShowMessageBox(QStringLiteral("現在のデータベース統計を保存しますか？"), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON1)
        != IDYES)
        return;
    // The snapshot holds absolute values: increments are switched off for the read and back
    // on afterwards, also when the read fails.
    struct TIncrements {
        // Remembers the state of the box and puts it back in its destructor. Set blocks the
        // signals because a toggle would start a reload of its own.
        TkdCheckBox *Box;
        bool Was;
        void Set(bool On)
        {
            const QSignalBlocker block(Box);
            Box->setChecked(On);
        }
        ~TIncrements() { Set(Was); }
    } inc{chkInc, chkInc->isChecked()};
    inc.Set(false);
    txtFind->clear();
    Reload();
    // In the order of the view's columns (the "No." of each row), whatever the list's sort.
    QList<QPair<int, TSnapshotLine>> rows;
    for (int i = 0; i < lstDbStat->topLevelItemCount(); ++i) {
        QTreeWidgetItem *row = lstDbStat->topLevelItem(i);
        // The padded number in column 0 becomes the sort key, for example 7 from two spaces and 7;
        // the item name and the current value form the snapshot line.
        rows.append({row->text(0).trimmed().toInt(), TSnapshotLine(row->text(1), row->text(2))});
    }
    std::stable_sort(rows.begin(), rows.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QList<TSnapshotLine> lines;
    for (const auto &r : rows)
        lines << r.second;
    QString failure;
    // A file error is only noted here, so that the box is restored and the list reloaded before
    // the message appears. Other exceptions leave the function, and the destructor of inc restores
    // the box.
    try {
        WriteSnapshot(SnapshotOwner(), lines, QDateTime::currentDateTime());
    } catch (const TkdFileError &e) {
        failure = e.Message();
    }
    // Restored here and not left to the destructor, because the reload that follows has to see the
    // user's setting. The destructor later sets the same value again, which changes nothing.
    inc.Set(inc.Was);
    Reload();
    if (!failure.isEmpty()) {
        ShowMessageBox(failure, MB_OK | MB_ICONERROR);
        return;
    }
    ShowMessageBox(QStringLiteral("保存が完了しました。"), MB_OK | MB_ICONINFORMATION);
}

// Lets the user mark snapshots in a dialog opened by name and deletes the marked files. Only the
// history of this window's own server and database is offered.
void TfrmPerform::actDeleteExecute()
{
    if (ActiveTab() != TStatTab::Database)
        return;
    const QStringList names = SnapshotFiles();
    std::function<QString(const QString &)> toDate = [this](const QString &Name) { return FileNameToDate(Name); };
    // Runs parallel to names: false, true deletes the second file only. If the dialog returns a
    // shorter list, the files beyond its end are kept.
    QList<bool> marked;
    bool accepted = false;
    TOpenerArgs args;
    args.Owner = OwnerForm();
    args.Parent = this;
    // The dialog receives addresses of local variables as void pointers. It must cast them back to
    // exactly these types and be finished with them when Open returns, since they die with this
    // function.
    args.Values = {{QStringLiteral("Files"), names},
                   {QStringLiteral("FileNameToDate"), QVariant::fromValue<void *>(&toDate)},
                   {QStringLiteral("Marked"), QVariant::fromValue<void *>(&marked)},
                   {QStringLiteral("Accepted"), QVariant::fromValue<void *>(&accepted)}};
    kdopeners::Open(QStringLiteral("TfrmStatList"), args);
    if (!accepted)
        return;
    // A file that cannot be deleted stays; the reload shows what remains.
    for (qsizetype i = 0; i < names.size() && i < marked.size(); ++i)
        if (marked.at(i))
            QFile::remove(SnapshotFolder() + names.at(i));
    Reload();
}

void TfrmPerform::actExcelExecute()
{
    // The tab as it is shown: its rows (a search's rows only), its column captions (the
    // snapshot columns under their dates) and its values (increments when they are on).
    const TStatTab tab = ActiveTab();
    OutputListToWorkbook(this, List(tab), StatStem(tab));
    if (TkdMainForm *host = TkdMainForm::Instance())
        host->SetDefMessage();
}

// Lets other windows open this one by its class name without including its header. With no
// connection form to attach to, the opener returns nullptr, so callers must expect that.
void RegisterPerformWindow()
{
    kdopeners::Register(QStringLiteral("TfrmPerform"), [](const TOpenerArgs &args) -> QWidget * {
        TkdConnForm *owner = kdopeners::OwnerOrCurrent(args);
        if (!owner)
            return nullptr;
        return TfrmPerform::ShowWindow(owner);
    });
}
