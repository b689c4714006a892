#include "editors/activity_list.h"

#include "browser/fobject.h"
#include "controls/kdcomctrls.h"
#include "controls/kdmemo.h"
#include "core/kdsub_msg.h"
#include "editors/list_loop.h"
#include "platform/db/dbconnection.h"
#include "platform/db/dbfield.h"
#include "platform/db/dbquery.h"

#include <QAction>
#include <QBrush>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QSplitter>
#include <QLabel>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// The own session's rows (pure blue) and waiting locks (pure red).
QColor OwnColor()
{
    return QColor(0, 0, 255);
}
QColor WaitColor()
{
    return QColor(255, 0, 0);
}

// What a row keeps besides its texts: the colour it is drawn in (none: the list's own) and, in
// the session list, the start of the session it shows to the microsecond (kSessionStartRole).
struct TActivityRow {
    QColor Color;
    QString Started;
};
constexpr int kSessionStartRole = Qt::UserRole + 2;

// A row of an activity list: its texts from the fill's block, drawn in the colour chosen
// when it was read.
class TActivityItem : public TListTextItem
{
public:
    TActivityItem(std::shared_ptr<const TListTexts> Texts, int Row, TActivityRow Kept)
        : TListTextItem(std::move(Texts), Row), FKept(std::move(Kept))
    {
    }
    QVariant data(int Column, int Role) const override
    {
        if (Role == Qt::ForegroundRole && FKept.Color.isValid())
            return QBrush(FKept.Color);
        if (Role == kSessionStartRole)
            return FKept.Started;
        return TListTextItem::data(Column, Role);
    }
    void Show(std::shared_ptr<const TListTexts> Texts, int Row, TActivityRow Kept)
    {
        SetRow(std::move(Texts), Row);
        FKept = std::move(Kept);
    }

private:
    TActivityRow FKept;
};

// The rows of a list's last read, taken out of it and shown again for the rows of the next
// one (nothing of them but their texts and colour is ever changed); those left over are freed.
class TSpareRows
{
public:
    explicit TSpareRows(QList<QTreeWidgetItem *> Items) : FItems(std::move(Items)) {}
    ~TSpareRows()
    {
        for (qsizetype i = FNext; i < FItems.size(); ++i)
            delete FItems.at(i);
    }
    TSpareRows(const TSpareRows &) = delete;
    TSpareRows &operator=(const TSpareRows &) = delete;
    QTreeWidgetItem *Row(std::shared_ptr<const TListTexts> Texts, int Row, TActivityRow Kept)
    {
        while (FNext < FItems.size()) {
            QTreeWidgetItem *item = FItems.at(FNext++);
            if (auto *a = dynamic_cast<TActivityItem *>(item)) {
                a->Show(std::move(Texts), Row, std::move(Kept));
                return a;
            }
            delete item;
        }
        return new TActivityItem(std::move(Texts), Row, std::move(Kept));
    }

private:
    QList<QTreeWidgetItem *> FItems;
    qsizetype FNext = 0;
};

// The server process id of the connection window (set at connect).
int OwnSessionId(TkdConnForm *Conn)
{
    auto *obj = dynamic_cast<TfrmObject *>(Conn);
    return obj ? obj->MYSID : -1;
}

// Whether the session `Pid` on the server of `Listed` is the session of the connection window
// `Conn`: the same process id on the same server, as each logon read its server. Nothing is
// asked of `Conn`'s session (a lost one keeps the report of its loss for its own next use; one
// the program knows lost is its session no more, and its server process may be ended); a server
// that cannot be told from the listed one counts as the same.
bool IsSessionOf(TkdConnForm *Conn, const db::Connection &Listed, int Pid)
{
    const db::Connection *own = Conn ? Conn->dbsMain() : nullptr;
    return own && Pid > 0 && own->isConnected() && own->backendPid() == Pid
           && db::MatchServer(Listed.knownServerIdentity(), own->knownServerIdentity(), false).result != db::Sameness::Other;
}

// The age of a transaction as TransactionAgeBytes writes it, into `Text` (the view returned
// points into it). Digit by digit: a list of thousands of locks formats one per row, and
// snprintf cost more than the rest of the row.
constexpr int kAgeTextSize = 32;
QByteArrayView WriteTransactionAge(qint64 Milliseconds, char (&Text)[kAgeTextSize])
{
    qint64 ms = Milliseconds < 0 ? 0 : Milliseconds;
    char *const end = Text + kAgeTextSize;
    char *p = end;
    auto digits = [&p](qint64 v, int count) {
        for (int i = 0; i < count; ++i, v /= 10)
            *--p = char('0' + v % 10);
    };
    digits(ms % 1000, 3);
    *--p = '.';
    digits(ms / 1000 % 60, 2);
    *--p = ':';
    digits(ms / 60000 % 60, 2);
    *--p = ':';
    // The hours: two digits at least.
    qint64 hours = ms / 3600000;
    digits(hours % 100, 2);
    for (hours /= 100; hours > 0; hours /= 10)
        *--p = char('0' + hours % 10);
    return QByteArrayView(p, end - p);
}

// A process id as the list shows it, read as a number (0 when it is none).
int SessionIdOf(const QString &Caption)
{
    return Caption.trimmed().toInt();
}
int SessionIdOf(const db::Field &Field)
{
    return Field.raw().trimmed().toInt();
}

// Inside the user's open block the server answers from its snapshot of the activity taken at
// the block's first read: cleared, the next read sees the sessions as they are. Outside a block
// every statement is a transaction of its own, whose end clears it.
void ClearActivitySnapshot(db::Connection *c)
{
    if (c->inTransaction())
        c->protect([c] { c->execute(QStringLiteral("SELECT pg_stat_clear_snapshot()")); });
}

// Fills an activity list with the rows of `Sql` on the connection window's connection,
// after the server's snapshot of the activity is cleared (inside the user's open block the
// server would otherwise show the sessions as they were at the block's first read). `Cells`
// writes the cells of the current row and returns what the row keeps besides. Esc (also while
// the statement waits for the server) ends the fill quietly with the rows read so far.
void FillActivityList(TkdConnForm *Conn, TkdListView *List, const QString &Sql, const QString &Param,
                      const QString &Value, const std::function<TActivityRow(db::Query &, TListTexts &)> &Cells)
{
    db::Connection *c = Conn->dbsMain();
    TSpareRows spare(List->invisibleRootItem()->takeChildren());
    TListFill fill(List, c);
    try {
        ClearActivitySnapshot(c);
        db::Query q(c);
        q.setSmallResult(true);
        q.setSql(Sql);
        q.paramByName(Param).setAsString(Value);
        q.open();
        auto texts = std::make_shared<TListTexts>(List->columnCount());
        for (int col = 0; col < List->columnCount(); ++col)
            if (List->headerItem()->textAlignment(col) & Qt::AlignRight)
                texts->SetAlignment(col, Qt::AlignRight | Qt::AlignVCenter);
        int row = 0;
        for (; !q.eof(); q.next()) {
            if (fill.Escape())
                break;
            texts->BeginRow(-1);
            fill.Add(spare.Row(texts, row++, Cells(q, *texts)));
        }
        q.close();
    } catch (const std::exception &e) {
        if (!CancelledByUser(e))
            throw;
    }
    fill.Finish();
}

void SetColumns(TkdListView *List, const QList<QPair<QString, int>> &Columns, const QList<int> &RightAligned)
{
    QStringList captions;
    for (const auto &c : Columns)
        captions << c.first;
    List->setHeaderLabels(captions);
    for (int i = 0; i < Columns.size(); ++i)
        List->setColumnWidth(i, Columns.at(i).second);
    for (int i : RightAligned)
        List->headerItem()->setTextAlignment(i, Qt::AlignRight | Qt::AlignVCenter);
}

TkdListView *NewActivityList(QWidget *Parent, const char *Name)
{
    auto *list = new TkdListView(Parent);
    list->setObjectName(QLatin1String(Name));
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setMinimumHeight(30);
    return list;
}

TkdMemo *NewStatementMemo(QWidget *Parent)
{
    auto *memo = new TkdMemo(Parent);
    memo->setObjectName(QStringLiteral("txtQuery"));
    memo->setReadOnly(true);
    return memo;
}

// The statement of the selected row below the list; nothing while no row is selected.
void ShowStatementOfSelection(TkdListView *List, TkdMemo *Memo)
{
    QTreeWidgetItem *item = List->currentItem();
    Memo->setText(item && item->isSelected() ? item->text(8) : QString());
}

} // namespace

namespace {
// The start of a session to the microsecond, in one zone and one form whatever the session's
// TimeZone and DateStyle: what tells a session from a later one given the same process id.
const char16_t *const kSessionStarted = u"to_char(backend_start AT TIME ZONE 'UTC', 'YYYY-MM-DD HH24:MI:SS.US')";
} // namespace

QString SessionListSQL(int DBVer)
{
    const bool modern = DBVer >= 90200;
    const QString id = modern ? QStringLiteral("pid") : QStringLiteral("procpid");
    const QString query = modern ? QStringLiteral("query") : QStringLiteral("current_query");
    return QStringLiteral("SELECT ") + id
           + QStringLiteral(", usesysid, usename, datid, datname, application_name,"
                            " TO_CHAR( backend_start , 'yyyy/mm/dd hh24:mi:ss') backend_start, ")
           + QString::fromUtf16(kSessionStarted) + QStringLiteral(" AS started, ")
           + (modern ? QStringLiteral("state, ") : QStringLiteral("waiting, ")) + query
           + QStringLiteral(" FROM pg_stat_activity WHERE 0 = 0 AND datname = :datname ORDER BY ") + id;
}

QString SessionStateText(int DBVer, bool Waiting, const QString &State)
{
    if (DBVer < 90200)
        return Waiting ? QStringLiteral("wait") : QStringLiteral("not wait");
    return State;
}

QString LockListSQL(int DBVer)
{
    const bool modern = DBVer >= 90200;
    const QString id = modern ? QStringLiteral("pid") : QStringLiteral("procpid");
    const QString query = modern ? QStringLiteral("query") : QStringLiteral("current_query");
    // The relation by its schema and name, each quoted by the server's rule ("crud"."Order
    // Lines" is no "crud.Order Lines"; a relation of another database has no row in this
    // database's catalog: its OID would name something else here). A prepared transaction has
    // no session: its locks (its transaction id's too, which names no database) belong to the
    // database and the owner the transaction names.
    return QStringLiteral("SELECT l.pid, l.locktype, COALESCE(a.usename, px.owner) AS usename,"
                          " COALESCE(d.datname, a.datname, px.database) AS datname,"
                          " quote_ident(n.nspname) || '.' || quote_ident(c.relname) AS relname,"
                          " l.mode, l.granted,"
                          " (extract(epoch FROM (clock_timestamp() - a.xact_start)) * 1000)::bigint AS duration,"
                          " a.")
           + query
           + QStringLiteral(" FROM pg_locks l LEFT OUTER JOIN pg_database d ON l.database = d.oid"
                            " LEFT OUTER JOIN pg_stat_activity a ON l.pid = a.")
           + id
           + QStringLiteral(" LEFT OUTER JOIN pg_class c ON l.relation = c.oid"
                            " AND l.database IN (0, (SELECT oid FROM pg_database WHERE datname = current_database()))"
                            " LEFT OUTER JOIN pg_namespace n ON n.oid = c.relnamespace"
                            " LEFT OUTER JOIN (SELECT t.virtualtransaction, p.owner, p.database FROM pg_locks t"
                            " JOIN pg_prepared_xacts p ON p.transaction = t.transactionid"
                            " WHERE t.pid IS NULL AND t.locktype = 'transactionid') px"
                            " ON l.pid IS NULL AND px.virtualtransaction = l.virtualtransaction"
                            " WHERE COALESCE(d.datname, a.datname, px.database) = :db_name ORDER BY l.pid");
}

QString FormatTransactionAge(qint64 Milliseconds)
{
    return QString::fromLatin1(TransactionAgeBytes(Milliseconds));
}

QByteArray TransactionAgeBytes(qint64 Milliseconds)
{
    char text[kAgeTextSize];
    return WriteTransactionAge(Milliseconds, text).toByteArray();
}

QString TerminateSessionSQL(int DBVer)
{
    const QString id = DBVer >= 90200 ? QStringLiteral("pid") : QStringLiteral("procpid");
    return QStringLiteral("SELECT pg_terminate_backend(") + id + (DBVer >= 140000 ? QStringLiteral(", 5000)") : QStringLiteral(")"))
           + QStringLiteral(" FROM pg_stat_activity WHERE ") + id + QStringLiteral(" = CAST(:pid AS integer) AND ")
           + QString::fromUtf16(kSessionStarted)
           // The start tells the session from a later one given its process id: a row whose
           // start the login may not read is never sent (actKillExecute).
           + QStringLiteral(" = :started AND datid = CAST(:datid AS oid)"
                            " AND usesysid IS NOT DISTINCT FROM CAST(NULLIF(:usesysid, '') AS oid)");
}

// ---------------------------------------------------------------------------------------------
// Sessions

TToolWindowSpec TfrmSession::Spec()
{
    return {QStringLiteral("frmSession"), QStringLiteral("セッション情報 - "), QStringLiteral("SESSION"), QSize(728, 366), 5};
}

TfrmSession::TfrmSession(TkdConnForm *Owner) : TkdToolWindow(Owner, Spec())
{
    actKill = NewAction("actKill", QStringLiteral("切断(&D)"),
                        QStringLiteral("選択中のセッションをデータベースより切断します。|選択中のセッションをデータベースより切断します。"),
                        41, [this] { actKillExecute(); });
    actRefresh = NewRefreshAction();
    actExit = NewExitAction();
    for (QAction *a : {actKill, actRefresh, actExit})
        tolCmd->addAction(a);
    tolCmd->addSeparator();

    splSession = new QSplitter(Qt::Vertical, this);
    splSession->setObjectName(QStringLiteral("splSession"));
    splSession->setChildrenCollapsible(false);
    lstSession = NewActivityList(splSession, "lstSession");
    SetColumns(lstSession,
               {{QStringLiteral("ﾌﾟﾛｾｽID"), 70}, {QStringLiteral("状態"), 80}, {QStringLiteral("ﾕｰｻﾞｰID"), 70},
                {QStringLiteral("ﾕｰｻﾞｰ名"), 100}, {QStringLiteral("ﾃﾞｰﾀﾍﾞｰｽID"), 90}, {QStringLiteral("ﾃﾞｰﾀﾍﾞｰｽ名"), 100},
                {QStringLiteral("ｱﾌﾟﾘｹｰｼｮﾝ名"), 120}, {QStringLiteral("開始時間"), 170}, {QStringLiteral("クエリ"), 120}},
               {2, 4});
    lstSession->setContextMenuPolicy(Qt::CustomContextMenu);
    txtQuery = NewStatementMemo(splSession);
    splSession->setStretchFactor(0, 1);
    splSession->setStretchFactor(1, 0);
    splSession->setSizes({Spec().Size.height() - 129, 129});
    BodyLayout()->addWidget(splSession, 1);

    mnuSession = new QMenu(QStringLiteral("セッション情報(&O)"), this);
    mnuSession->setObjectName(QStringLiteral("mnuSession"));
    mnuSession->addAction(actKill);
    SetMergedMenu(mnuSession);
    popSession = new QMenu(this);
    popSession->setObjectName(QStringLiteral("popSession"));
    popSession->addAction(actKill);

    lstSession->installEventFilter(this);
    connect(lstSession, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { popSession->popup(lstSession->viewport()->mapToGlobal(p)); });
    connect(lstSession, &QTreeWidget::itemSelectionChanged, this, [this] {
        ShowStatementOfSelection(lstSession, txtQuery);
        UpdateActions();
    });
    UpdateActions();
}

void TfrmSession::UpdateActions()
{
    actKill->setEnabled(!lstSession->selectedItems().isEmpty());
}

void TfrmSession::ReloadData()
{
    TkdConnForm *conn = OwnerForm();
    const int ver = conn->DBVer();
    const int own = OwnSessionId(conn);
    txtQuery->setText(QString());
    const bool utf8 = conn->dbsMain()->clientEncoding() == QLatin1String("UTF8");
    FillActivityList(conn, lstSession, SessionListSQL(ver), QStringLiteral("datname"), conn->ConnectionParam(QStringLiteral("Database")),
                     [ver, own, utf8](db::Query &q, TListTexts &texts) {
                         texts.AddCell(q.field(0), utf8);
                         if (ver >= 90200)
                             texts.AddCell(q.field(8), utf8);
                         else
                             texts.AddCell(SessionStateText(ver, q.field(8).asBoolean(), QString()).toUtf8());
                         for (int f = 1; f <= 6; ++f)
                             texts.AddCell(q.field(f), utf8);
                         texts.AddCell(q.field(9), utf8);
                         return TActivityRow{SessionIdOf(q.field(0)) == own ? OwnColor() : QColor(), q.field(7).asString()};
                     });
    UpdateActions();
}

bool TfrmSession::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == lstSession && Event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(Event)->key() == Qt::Key_Delete) {
        GuardedCall([this] { actKillExecute(); });
        return true;
    }
    return TkdToolWindow::eventFilter(Watched, Event);
}

void TfrmSession::actKillExecute()
{
    QTreeWidgetItem *row = lstSession->currentItem();
    TkdConnForm *conn = OwnerForm();
    if (!row || !row->isSelected() || !conn)
        return;
    const QString pid = row->text(0).trimmed();
    // The program's own sessions (every connection window's on this list's server) are never
    // ended: the window would lose the connection it works on.
    if (TkdMainForm *host = TkdMainForm::Instance())
        for (TkdConnForm *c : host->Connections())
            if (IsSessionOf(c, *conn->dbsMain(), SessionIdOf(pid))) {
                ShowMessageBox(QStringLiteral("このプログラム自身のセッションは切断できません。"), MB_ICONWARNING | MB_OK);
                return;
            }
    // A process id alone names nothing: once the row's session has ended, a new one may have it.
    // The start of the session tells them apart; where the login may not read it, nothing is sent.
    if (row->data(0, kSessionStartRole).toString().isEmpty()) {
        ShowMessageBox(QStringLiteral("選択したセッションの開始時刻 (backend_start) を読む権限がないため、"
                                      "一覧に表示したセッションと同じセッションかどうかを確かめられません。切断しませんでした。\r\n"
                                      "スーパーユーザー、pg_read_all_stats ロールのメンバー、またはそのセッションのユーザーの"
                                      "ロールのメンバーであれば、開始時刻で確かめてから切断します。"),
                       MB_ICONWARNING | MB_OK);
        return;
    }
    if (ShowMessageBox(QStringLiteral("指定したセッションを切断しますか？"), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON1) != IDYES)
        return;
    db::Connection *c = conn->dbsMain();
    QString failure;
    bool gone = false;
    try {
        c->takeNotices();
        bool ended = false;
        c->protect([&] {
            // Only the session the row showed: the process id with the session's start, its
            // database and its user, checked by the statement that ends it. The session may have
            // ended since the list was read, and a new one of anybody may have its process id.
            ClearActivitySnapshot(c);
            db::Query *q = conn->OpenSQL(TerminateSessionSQL(conn->DBVer()),
                                         {pid, row->data(0, kSessionStartRole).toString(), row->text(4).trimmed(),
                                          row->text(2).trimmed()});
            gone = q->eof();
            ended = !gone && q->field(0).asBoolean();
            q->close();
        });
        // A false answer comes with the server's warning (not ended in time).
        if (!ended && !gone) {
            failure = c->takeNotices().join(QStringLiteral("\r\n"));
            if (failure.isEmpty())
                failure = QStringLiteral("pg_terminate_backend: false");
        }
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
        if (failure.isEmpty())
            failure = QStringLiteral("不明なエラーが発生しました。");
    }
    if (gone && failure.isEmpty()) {
        ShowMessageBox(QStringLiteral("選択したセッションは既に終了しています。"), MB_ICONWARNING | MB_OK);
    } else if (!failure.isEmpty()) {
        ShowMessageBox(QStringLiteral("切断に失敗しました。\r\n") + failure, MB_ICONERROR | MB_OK);
        if (auto *obj = dynamic_cast<TfrmObject *>(conn))
            obj->MYSID = obj->GetMySID();
    }
    Reload();
}

// ---------------------------------------------------------------------------------------------
// Locks

TToolWindowSpec TfrmLock::Spec()
{
    return {QStringLiteral("frmLock"), QStringLiteral("ロック情報 - "), QStringLiteral("LOCK"), QSize(1006, 487), 6};
}

TfrmLock::TfrmLock(TkdConnForm *Owner) : TkdToolWindow(Owner, Spec())
{
    btnRollback = NewRefreshAction("btnRollback");
    btnExit = NewExitAction("btnExit");
    tolCmd->addAction(btnRollback);
    tolCmd->addAction(btnExit);
    tolCmd->addSeparator();
    lblDB->setText(QStringLiteral(" データベース"));

    // The list above, the statement of the selected row in a panel of fixed height below.
    splLock = new QSplitter(Qt::Vertical, this);
    splLock->setObjectName(QStringLiteral("splLock"));
    splLock->setChildrenCollapsible(false);
    lstLock = NewActivityList(splLock, "lstLock");
    SetColumns(lstLock,
               {{QStringLiteral("ﾌﾟﾛｾｽID"), 70}, {QStringLiteral("ﾛｯｸ種別"), 100}, {QStringLiteral("ﾕｰｻﾞｰ名"), 90},
                {QStringLiteral("ﾃﾞｰﾀﾍﾞｰｽ名"), 120}, {QStringLiteral("ﾃｰﾌﾞﾙ名"), 120}, {QStringLiteral("ﾓｰﾄﾞ"), 160},
                {QStringLiteral("ﾛｯｸ保持"), 80}, {QStringLiteral("経過時間"), 110}, {QStringLiteral("ｸｴﾘ"), 140}},
               {});
    txtQuery = NewStatementMemo(splLock);
    txtQuery->setFixedHeight(179);
    splLock->setStretchFactor(0, 1);
    splLock->setStretchFactor(1, 0);
    splLock->setHandleWidth(1);
    splLock->handle(1)->setEnabled(false);
    BodyLayout()->addWidget(splLock, 1);

    mnuLock = new QMenu(QStringLiteral("ロック情報(&O)"), this);
    mnuLock->setObjectName(QStringLiteral("mnuLock"));
    QAction *none = mnuLock->addAction(QStringLiteral("（機能無し）"));
    none->setObjectName(QStringLiteral("mnuNone"));
    none->setEnabled(false);
    SetMergedMenu(mnuLock);

    connect(lstLock, &QTreeWidget::itemSelectionChanged, this, [this] { ShowStatementOfSelection(lstLock, txtQuery); });
}

void TfrmLock::ReloadData()
{
    TkdConnForm *conn = OwnerForm();
    // The own session's rows by the text of its process id, as the server writes an integer.
    const int own = OwnSessionId(conn);
    const QByteArray ownText = own > 0 ? QByteArray::number(own) : QByteArray();
    txtQuery->setText(QString());
    const bool utf8 = conn->dbsMain()->clientEncoding() == QLatin1String("UTF8");
    FillActivityList(conn, lstLock, LockListSQL(conn->DBVer()), QStringLiteral("db_name"), conn->ConnectionParam(QStringLiteral("Database")),
                     [ownText, utf8, held = QStringLiteral("保持").toUtf8(), waits = QStringLiteral("待ち").toUtf8()](
                         db::Query &q, TListTexts &texts) {
                         for (int f = 0; f <= 5; ++f)
                             texts.AddCell(q.field(f), utf8);
                         const bool waiting = !q.field(6).asBoolean();
                         texts.AddCell(waiting ? waits : held);
                         const db::Field &age = q.field(7);
                         char ageText[kAgeTextSize];
                         texts.AddCell(age.isNull() ? QByteArrayView() : WriteTransactionAge(age.raw().toLongLong(), ageText));
                         texts.AddCell(q.field(8), utf8);
                         if (waiting)
                             return TActivityRow{WaitColor(), {}};
                         return TActivityRow{!ownText.isEmpty() && q.field(0).raw() == ownText ? OwnColor() : QColor(), {}};
                     });
}
