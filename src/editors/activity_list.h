#pragma once
// The two monitoring windows over the server's activity, each for one connection and its
// database: the sessions (with the statement of the selected one below the list and a
// command that ends another session) and the locks (holder or waiter, the age of the
// holding transaction, the statement). The own session is drawn in blue, waiting locks in
// red.
#include "controls/tool_window.h"

class QAction;
class QMenu;
class QSplitter;
class QTreeWidgetItem;
class TkdListView;
class TkdMemo;

// The session list of a server version (parameter :datname): from 90200 the columns pid,
// state and query, below it procpid, waiting and current_query; after the shown start time the
// session's start to the microsecond ("started"), which tells the session from a later one
// given its process id.
QString SessionListSQL(int DBVer);
// The state cell: below 90200 "wait" or "not wait" from the waiting flag, else the state.
QString SessionStateText(int DBVer, bool Waiting, const QString &State);
// The lock list of a server version (parameter :db_name). A lock without a database of its
// own (a transaction id, a virtual transaction id, a shared catalog) counts for the database
// of its session. The transaction's age is read in milliseconds (clock_timestamp, so it moves
// inside the user's own block too).
QString LockListSQL(int DBVer);
// The age of a transaction from milliseconds: hours (two digits at least, past 24 for
// days), minutes, seconds and milliseconds ("30:05:00.000").
QString FormatTransactionAge(qint64 Milliseconds);
// The same as Latin-1 bytes (the cells of the lock list).
QByteArray TransactionAgeBytes(qint64 Milliseconds);
// The statement that ends the session a row of the list showed, and no other (parameters :pid,
// :started as the list read it, :datid, :usesysid, empty for none): no row when that session has
// ended, whoever has its process id now. From 140000 it waits up to 5 seconds for the session to
// end.
QString TerminateSessionSQL(int DBVer);

class TfrmSession : public TkdToolWindow
{
    Q_OBJECT
public:
    static TToolWindowSpec Spec();
    explicit TfrmSession(TkdConnForm *Owner);
    static TfrmSession *ShowWindow(TkdConnForm *Owner) { return Open<TfrmSession>(Owner); }
    static QString CaptionFor(TkdConnForm *Owner) { return CaptionOf(Spec(), Owner); }

    // Handlers, public so that tests reach them as the user would.
    void actKillExecute();
    void UpdateActions();

    TkdListView *lstSession = nullptr;
    TkdMemo *txtQuery = nullptr;
    QSplitter *splSession = nullptr;
    QMenu *mnuSession = nullptr;
    QMenu *popSession = nullptr;
    QAction *actKill = nullptr;
    QAction *actRefresh = nullptr;
    QAction *actExit = nullptr;

protected:
    void ReloadData() override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;
};

class TfrmLock : public TkdToolWindow
{
    Q_OBJECT
public:
    static TToolWindowSpec Spec();
    explicit TfrmLock(TkdConnForm *Owner);
    static TfrmLock *ShowWindow(TkdConnForm *Owner) { return Open<TfrmLock>(Owner); }
    static QString CaptionFor(TkdConnForm *Owner) { return CaptionOf(Spec(), Owner); }

    TkdListView *lstLock = nullptr;
    TkdMemo *txtQuery = nullptr;
    QSplitter *splLock = nullptr;
    QMenu *mnuLock = nullptr;
    QAction *btnRollback = nullptr; // the refresh command
    QAction *btnExit = nullptr;

protected:
    void ReloadData() override;
};
