#pragma once
// The run log: runs a DDL line list statement by statement on a connection window's
// connection, logging each statement and its outcome, with an optional stop at the first
// error, a continue button and a summary. A top-level window with application modality:
// while it is open nothing else of the program takes input, the log itself stays usable.
#include "platform/db/dberror.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <memory>

class QPushButton;
class TkdCheckBox;
class TkdLogAppender;
class TkdConnForm;
class QsciScintilla;
namespace db { class Connection; }

class TfrmDDLExec : public QWidget
{
    Q_OBJECT
public:
    // Opens the window and runs the list at once (the window keeps its own copy). Returns when
    // the list has been run to its end; ends with the silent abort when a statement failed
    // under the error stop, when the connection was lost, or when the user closed the window
    // while the run was going. The window stays open until the user closes it (or it closes
    // itself after a faultless run with the option CloseDDL).
    static void ShowWindow(TkdConnForm *AOwner, const QStringList &ASQL);
    // The same with the error stop ticked and locked: a list that only makes sense as a
    // whole (a table rebuild, a create whose later statements act on what it made) never
    // goes on past a failed statement, "継続" included.
    static void ShowWindowStopping(TkdConnForm *AOwner, const QStringList &ASQL);
    // The same for a list that is one piece of work (a paste): all of it or nothing. It runs
    // under a level of its own (BEGIN, or a savepoint inside the user's open block), committed
    // at its end; a failed statement (the error stop ticked and locked), 中止 or a closed window
    // rolls the whole level back, and the log says so.
    static void ShowWindowAsOneBlock(TkdConnForm *AOwner, const QStringList &ASQL);
    // Returns once no run log window is open any more; waits in an event loop, never spins.
    static void WaitProc();
    // The run log windows still open, oldest first.
    static QList<TfrmDDLExec *> Windows();
    // The window the last ShowWindow or ShowWindowStopping opened, also when it has closed
    // already (an abort closes it as the call returns); null once it is deleted. Its counts
    // tell the caller what the run did.
    static QPointer<TfrmDDLExec> LastOpened();

    // Failed statements since the window opened (continued runs included).
    int ErrorCount() const { return FErrorCount; }
    // The errors the server reported for the statements of the list that failed, in order.
    const QList<db::Error> &StatementErrors() const { return FStatementErrors; }
    // The rows the statements that succeeded affected (a COPY's rows), summed over those whose
    // command reports rows.
    qint64 RowsAffected() const { return FRowsAffected; }
    // Lines not sent yet.
    QStringList RemainingLines() const { return FSQL.mid(FPos); }
    bool Running() const { return FRunning; }
    bool Finished() const { return FEndProc; }
    // The log as shown (pending lines included).
    QString LogText() const;

    QsciScintilla *txtLog = nullptr; // a TkdMemo
    TkdCheckBox *chkErrorStop = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;

signals:
    // The window has closed (it is deleted right after).
    void Closed();

protected:
    void closeEvent(QCloseEvent *e) override;

private:
    TfrmDDLExec(QWidget *parent, TkdConnForm *owner, const QStringList &sql);
    static void Open(TkdConnForm *AOwner, const QStringList &ASQL, bool ForceStop, bool OneBlock);
    ~TfrmDDLExec() override;
    // Runs the rest of the list; true when it reached the end, false after an error stop,
    // a lost connection or an abort.
    bool Run();
    void btnOKClick();
    // After an error stop: the rest of the list will not run (Why, logged lines); 継続 is disabled
    // and the window closes without a question.
    void EndWithoutTheRest(const QStringList &Why);
    // The one block's level opened before the first statement (ShowWindowAsOneBlock); false
    // when it could not be, with the error logged.
    bool BeginBlock(db::Connection *Conn);
    // The one block's level ended: committed when Keep, else rolled back. False when it was
    // not kept (a failed commit is logged as an error). Nothing is sent when the level is
    // gone already (a lost connection, a COMMIT or ROLLBACK of the list's own).
    bool EndBlock(db::Connection *Conn, bool Keep);
    // An error of a statement or of the block's own commands, logged.
    void AppendError(const QString &Message);
    void Finish();
    void Append(const QStringList &lines);
    void FlushLog(bool force);
    int TransactionLevel() const;

    TkdConnForm *FOwner = nullptr;
    QPointer<QWidget> FOwnerWidget;
    QStringList FSQL;
    qsizetype FPos = 0;
    bool FEndProc = false;
    bool FRunning = false;
    bool FAbort = false;
    bool FClosed = false;
    bool FConnectionLost = false;
    int FErrorCount = 0;
    QList<db::Error> FStatementErrors;
    qint64 FRowsAffected = 0;
    int FTransactionLevel = 0;
    // Opened by ShowWindowStopping: nothing after a failed statement ever runs.
    bool FForceStop = false;
    // Opened by ShowWindowAsOneBlock: the list runs as one block (FBlockLevel: the transaction
    // level inside it, while it is open).
    bool FOneBlock = false;
    bool FBlockOpen = false;
    int FBlockLevel = 0;
    std::unique_ptr<TkdLogAppender> FLog; // appends to txtLog, spaced as the log grows
    QElapsedTimer FLastEvents;
};
