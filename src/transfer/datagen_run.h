#pragma once
// The runs of the test-data generator: normal generation of a number of rows, child rows for
// every row of a parent table, the update of existing rows by their primary key, and the test
// run on a throw-away copy of the table. One statement prepared on the server serves every
// row; the rows go out in pipelined batches, each row under its own savepoint, so a failing
// row is undone alone. Outside the user's transaction a run works in transactions of its own
// (BEGIN at the start and after every COMMIT); inside the user's open transaction it works
// with savepoints and never ends that transaction. No widget is involved: the window is the
// host that shows the log, asks the questions and reports Esc.
#include "core/kdsub_text.h"
#include "transfer/datagen_values.h"

#include <QString>
#include <functional>
#include <memory>

class TkdConnForm;
namespace db {
class Connection;
class PreparedStatement;
class Query;
} // namespace db

// Rows of one SELECT read forward through a cursor of the server declared WITH HOLD, so that
// it survives the COMMITs of a run, a block of rows at a time (only that block is held here).
class TCursorRows : public TRowSource {
public:
    TCursorRows(db::Connection *Conn, const QString &SelectSQL, int BlockRows = 1000);
    ~TCursorRows() override;
    // "SELECT <columns> FROM <schema>.<table>", every name quoted.
    static std::unique_ptr<TCursorRows> ForTable(db::Connection *Conn, const QString &Schema, const QString &Table,
                                                 const QStringList &Columns);
    void Open() override;
    void Close() override;
    bool IsOpen() const override { return FOpen; }
    bool Eof() const override;
    void Next() override;
    int FieldCount() const override;
    bool IsNull(int Col) const override;
    QString Text(int Col) const override;

private:
    void Fetch();
    db::Connection *FConn;
    QString FSQL;
    int FBlockRows;
    QByteArray FName;
    std::unique_ptr<db::Query> FBlock;
    bool FOpen = false;
    bool FLastBlock = false;
    int FRow = 0;
};

// What a run needs of its window.
class TDataGenRunHost {
public:
    virtual ~TDataGenRunHost() = default;
    virtual void ClearLog() {}
    // One line at the end of the log; Focus before a line about an error or a commit.
    virtual void Log(const QString &Line, bool Focus = false) = 0;
    // True when the user asked to stop (Esc); polled before each row.
    virtual bool StopRequested() { return false; }
    // A row failed: true to go on. The default asks with the one message routine, with the
    // check box "以降のエラーを無視する" bound to IgnoreLater.
    virtual bool AskContinue(const QString &Question, bool &IgnoreLater);
    // The rows done so far (progress).
    virtual void Progress(qint64 Rows) { Q_UNUSED(Rows); }
    // A batch of rows goes to the server (Rows names them, "12～61 行目"), and its answer is
    // back: while the server keeps it waiting (on a row another session holds locked, for
    // one) the window says so.
    virtual void Sending(const QString &Rows) { Q_UNUSED(Rows); }
    virtual void Answered() {}
};

// The log's wording of a batch that waits for the server's answer: the rows and that another
// session's lock may be what it waits for, and how to stop.
QString DataGenWaitingText(const QString &Rows);

struct TRunOptions {
    TGenMode Mode = TGenMode::Normal;
    qint64 Count = 0;               // rows of the normal mode
    QString MasterSchema, MasterTable;
    int CountFrom = 0, CountTo = 0; // child rows per parent row
    QString Where;                  // selection of the update mode (the text after WHERE)
    int CommitInterval = 50;        // rows per COMMIT; 0: only at the end
};

class TkdObjectGate;

class TDataGenRunner {
public:
    TDataGenRunner(TkdConnForm *Owner, TDataGenModel &Model, TRandomSource &Random, TDataGenRunHost &Host);
    ~TDataGenRunner();

    // Rows per pipelined batch (at most; a commit point ends a batch earlier).
    static constexpr int kBatchRows = 50;

    // Runs by the mode. Row errors are logged and asked about; Esc rolls back what was not
    // committed yet. An error outside a row (a value that does not convert, a link table
    // that cannot be read, a COMMIT the server refuses, a lost connection) rolls back what
    // was not committed, logs what was committed and passes on.
    void Run(const TRunOptions &Options);

    // The test run: a temporary copy of the table (defaults, constraints and indexes, no
    // rows), at most 100 generated rows in it, ShowCopy called with the statement that reads
    // the copy while it still exists; then everything is rolled back, which drops the copy
    // on every way out. False when Esc or a wrong WHERE ended it before anything was shown.
    bool TestRun(const TRunOptions &Options, const std::function<void(const QString &SelectSQL)> &ShowCopy);

    // What the last run did: rows that succeeded, and of them those committed (or, inside the
    // user's transaction, kept in it).
    qint64 Succeeded() const { return FOk; }
    qint64 Committed() const { return FCommitted; }
    // The log's line of what a stopped run left: the rows committed (or, inside the user's
    // transaction, kept in it).
    QString LeftText() const;

    // The name of the test run's copy: the table's first 19 characters, cut further so that
    // the whole fits the 63 bytes the database (Length) keeps, + the time "MMddHHmmss", + 1,
    // 2, … while the session's temporary schema holds the name (Taken, SchemaNameTest).
    static QString CopyName(const QString &Table, const QDateTime &Now, const TNameLength &Length,
                            const std::function<bool(const QString &)> &Taken = {});

private:
    struct TStop {}; // Esc, or a cancelled statement
    struct TEnd {};  // the user answered No: on to the final commit

    // What makes the rows of a run: NextRow queues the next row (false when none is left).
    // Drive runs them: in segments through the gate (RunSegments), or, in the test run's own
    // transaction, all at once (Fill).
    using TDrive = std::function<void(const std::function<bool()> &NextRow)>;

    void Prepare(const QString &Text);
    void OpenLinks();
    // The test run's transaction (a savepoint inside the user's block), rolled back at its end.
    void Begin();
    // The rows of a commit interval have succeeded: the segment ends after this batch.
    void CommitPoint();
    // Queues and sends the rows NextRow makes until a segment's rows have succeeded or none is
    // left; true while rows are left.
    bool Fill(const std::function<bool()> &NextRow);
    // The rows of NextRow, a segment a transaction (a savepoint inside the user's block), each
    // through the gate's Run: the table and the statement's columns checked before its rows and
    // after them, committed when the rows went into the table the window read; a finding
    // throws TkdGateRefusal with its text, nothing of that segment staying.
    void RunSegments(const std::function<bool()> &NextRow);
    void Rollback();
    // The test run's rows, before its rollback: the constraints deferred to the COMMIT (a
    // DEFERRABLE INITIALLY DEFERRED foreign key) are checked now, so that the test refuses what
    // the run's COMMIT would. A refusal is reported as the test's failure (TEnd).
    void CheckDeferredConstraints();
    // Queues one row; Label names it in a message about it ("12 行目" and what else tells it
    // apart).
    void AddRow(const std::vector<std::optional<QString>> &Values, const QString &Label, const QStringList &Keys = {});
    void ClearRows();
    int Target() const;
    void Flush(bool All);
    void Insert(const TRunOptions &Options, qint64 Limit, const TDrive &Drive);
    void ChildRows(const TRunOptions &Options, qint64 Limit, const TDrive &Drive);
    // False when the WHERE the user typed was refused (reported; nothing ran).
    bool Update(const TRunOptions &Options, const QString &Schema, const QString &Table, qint64 Limit, const TDrive &Drive);
    void LogLines(const QString &Text, bool Focus);
    QString EndLine() const;

    TkdConnForm *FOwner;
    db::Connection *FConn;
    TDataGenModel &FModel;
    TRandomSource &FRandom;
    TDataGenRunHost &FHost;
    std::unique_ptr<TValueGenerator> FGen;
    std::unique_ptr<db::PreparedStatement> FStmt;
    // The table the run writes into, checked before the first row and in each segment's
    // transaction before its rows and after them (null in a test run, which writes into its
    // own copy).
    std::unique_ptr<TkdObjectGate> FGate;
    TGenMode FMode = TGenMode::Normal;
    int FInterval = 0;
    bool FOwnBlock = false;  // the run's own transaction (else savepoints in the user's)
    bool FTest = false;      // a test run: no commits, the first failure ends it
    bool FIgnore = false;    // "以降のエラーを無視する"
    bool FSegmentOpen = false;
    bool FSegmentFull = false; // the open segment's rows have all succeeded: it ends
    qint64 FOk = 0;
    qint64 FCommitted = 0;
    qint64 FQueued = 0;      // rows generated (succeeded, failed or pending)
    QStringList FLabels;     // the names of the rows queued and not yet answered, in order
};
