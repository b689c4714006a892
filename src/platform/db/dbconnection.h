#pragma once
// A connection to the server over libpq: named parameters, connect and close, server
// version and backend pid, notices, the client encoding in force, transactions with
// savepoints inside an open block, COPY in and out, and cancel.
#include "platform/db/dbblock.h"
#include "platform/db/dberror.h"
#include "platform/db/dbsqllex.h"
#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QElapsedTimer;
struct pg_conn;
struct pg_result;
struct pg_cancel;

namespace db {

class Connection;
class DataSet;
class PreparedStatement;
class Query;

namespace detail {
struct ResultDeleter { void operator()(pg_result *r) const; };
using ResultPtr = std::unique_ptr<pg_result, ResultDeleter>;
// One value of a row that came as COPY text data, its escapes undone.
struct CopyField {
    const char *bytes = "";
    int length = 0;
    bool null = true;
};
// What SplitCopyTextRow needs to know of the client encoding (libpq's number of it): the
// number itself for an encoding where a byte inside a character may look like a backslash
// (SJIS and the other encodings only a client may use), -1 for the others, where every byte
// of a character of several bytes is 0x80 or more.
int CopyTextEncoding(int encoding);
// Splits one row of COPY's text format (`length` bytes, the closing newline included) into
// its values, undoing the escapes in place. `encoding` is CopyTextEncoding's answer: a
// character of several bytes is passed over whole, so that a byte of it that looks like a
// backslash (as in SJIS) is taken as part of the character, as the server wrote it.
void SplitCopyTextRow(char *line, int length, int encoding, std::vector<CopyField> &fields);
} // namespace detail

// How a connection waits for its socket while it is being opened. The default blocks in
// poll(); a program with windows installs one that keeps its event loop running and lets
// the user give up (Esc, a cancel button).
class ConnectWaiter {
public:
    enum class Result { Ready, TimedOut, Abandoned };
    virtual ~ConnectWaiter() = default;
    // Around one connection attempt (end() is called however it ends).
    virtual void begin() {}
    virtual void end() {}
    // Until `socket` is readable (or writable), `msecs` have passed (-1: no limit), or the
    // user gave up.
    virtual Result wait(int socket, bool forWrite, int msecs) = 0;
};
// The waiter of every connection opened from now on; nullptr restores the default. Returns
// the previous one.
ConnectWaiter *setConnectWaiter(ConnectWaiter *waiter);
// The default wait: poll() on the socket.
ConnectWaiter::Result pollSocket(int socket, bool forWrite, int msecs);

// How a call waits for the server's answer once it takes long. Every statement, fetch and
// transaction command is sent without blocking; while the answer is out, the layer waits on
// the socket and, once the call has waited kCallWaitDelayMs, calls the waiter about every
// kCallWaitIntervalMs. A program with windows installs one that repaints, holds back other
// input and turns Esc into Connection::cancel(). Without a waiter the call simply waits.
class CallWaiter {
public:
    virtual ~CallWaiter() = default;
    virtual void waiting(Connection &connection) = 0;
};
constexpr int kCallWaitDelayMs = 100;
// The delay a long list fill asks for (setCallWaitDelay): with the waiter's interval after
// it, no pause of the event loop during the fill's waits comes near 100 ms.
constexpr int kFillCallWaitDelayMs = 20;
constexpr int kCallWaitIntervalMs = 50;
// The waiter of every call from now on (all connections); nullptr: none. Returns the previous one.
CallWaiter *setCallWaiter(CallWaiter *waiter);

// Seconds a connection attempt may take when neither the parameter "LoginTimeout" nor
// a service file or the environment (connect_timeout, PGCONNECT_TIMEOUT) says otherwise.
constexpr int kDefaultLoginTimeout = 30;

// The texts of a streamed result's values, decoded in the client encoding the rows came in:
// a value equal to the one before it in the same column shares that value's text, so the
// texts that repeat down a list (a schema, an owner, a kind) are made and held once. In a
// column whose values have all differed for a while (a name, a comment) a new value's text is
// handed over without a copy kept, and the run it may start shares from its second row on.
// One per streamed statement, behind its RowViews.
class ColumnTexts {
public:
    explicit ColumnTexts(QByteArray iconv = {}) : FIconv(std::move(iconv)) {}
    // The text of `length` bytes in column `col` (empty for none).
    QString text(int col, const char *bytes, int length);

private:
    // Rows in a row with a value unlike the one above, after which a column keeps no copy of
    // a new value's text.
    static constexpr int kConstantlyChanging = 8;
    struct Last {
        std::string bytes;
        QString text;      // the text of bytes, while held
        bool held = false;
        int changes = 0;   // rows in a row whose value differed from the one above
    };
    QByteArray FIconv;
    std::vector<Last> FLast;
};

// One row of a streamed result (Connection::streamRows, streamCopyRows), valid only inside
// the call that receives it. text() decodes as ColumnTexts does, sharing the texts down each
// column.
class RowView {
public:
    int fieldCount() const;
    bool isNull(int col) const;
    QString text(int col) const; // empty for NULL

private:
    const detail::CopyField *field(int col) const;
    friend class Connection;
    RowView(const pg_result *row, ColumnTexts &texts) : FRow(row), FTexts(texts) {}
    RowView(const std::vector<detail::CopyField> &fields, ColumnTexts &texts) : FFields(&fields), FTexts(texts) {}
    const pg_result *FRow = nullptr;
    const std::vector<detail::CopyField> *FFields = nullptr;
    ColumnTexts &FTexts;
};

// The state of the server-side transaction as libpq reports it.
enum class TransactionState { Idle, Active, InBlock, InFailedBlock, Unknown };

class Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // ---- parameters ------------------------------------------------------------------
    // Names as the design writes them: "Server", "Port", "Database", "User_Name",
    // "Password", "MetaDefSchema", "ApplicationName", "CharacterSet", and "LoginTimeout"
    // (seconds; 0 waits without limit) (others are kept and ignored). They reach libpq as
    // keyword/value arrays, never as a conninfo text. An empty one is left to libpq (a service
    // file, PGHOST, PGPORT, PGDATABASE, …); "ApplicationName" goes as libpq's
    // fallback_application_name, so that PGAPPNAME or a service file's application_name wins.
    QString param(const QString &name) const;
    void setParam(const QString &name, const QString &value);
    const QMap<QString, QString> &params() const { return FParams; }
    void clearParams();

    // ---- connect -----------------------------------------------------------------
    // Throws Error. The session's client encoding is UTF8 whatever the environment says;
    // "CharacterSet", when it names another encoding, is the set of characters every text the
    // layer sends must keep (see encode). The attempt
    // runs without blocking the thread's event loop (see ConnectWaiter): it ends after the
    // time-out (a connect_timeout of a service file or the environment wins over
    // "LoginTimeout") with Kind::Client, or when the user gives up with Kind::Abandoned. A
    // list of hosts goes to libpq whole, which walks it by its own rules (target_session_attrs,
    // which failures move on to the next host); each host gets the whole time-out, as libpq's
    // own blocking connect gives it.
    void open();
    // Begins an attempt with this connection's parameters on a thread of its own, for an
    // open() that follows with the same parameters (on any Connection of the program): that
    // open() takes the attempt over and waits only for what is left of it (Esc-able as
    // always; its failure is reported as open() would report its own). A program whose logon
    // is known at start-up begins it while its first window is painted. One attempt is held
    // at a time; an open() with other parameters leaves it alone.
    void connectAhead() const;
    // Ends and drops an attempt begun ahead that no open() took (closing what it made).
    static void dropConnectAhead();
    // The time-out in seconds the last open() used (0: none).
    int loginTimeoutUsed() const { return FLoginTimeoutUsed; }
    void close(); // never throws; open results lose their server-side cursor
    bool isConnected() const;
    // Moves on each time the connection opens: what was prepared on the server in an earlier
    // session (PreparedStatement) is known to be gone.
    quint64 sessionNumber() const { return FSessionNumber; }

    // Server version as libpq reports it (150004 for 15.4, 90204 for 9.2.4), 0 when closed.
    int serverVersion() const;
    // The same as major × 10000 + minor × 100 + patch (150400 for 15.4, 90204 for 9.2.4).
    int dbVer() const;
    int backendPid() const; // 0 when closed
    // The database, host and port of the open session as libpq made it (PQdb, PQhost,
    // PQport): what a service file or the environment supplied, and of a list of hosts the
    // one the session reached. Empty when closed.
    QString sessionDatabase() const;
    QString sessionHost() const;
    QString sessionPort() const;
    // The password verifier the server stores for `user`, computed here in the server's
    // `password_encryption` form (SCRAM-SHA-256, md5): DDL then carries the verifier, never
    // the clear text. Throws Error when closed or when libpq cannot compute it.
    QString encryptPassword(const QString &password, const QString &user) const;

    // ---- notices (never raised) ------------------------------------------------
    QStringList notices() const { return FNotices; }
    QStringList takeNotices();
    // An asynchronous notification the session received (a NOTIFY on a channel it LISTENs
    // on, its own or another session's): collected after each result, in order of arrival, by a
    // connection that keeps them (setKeepsNotifications); any other lets libpq's go unread.
    struct Notification {
        QString channel;
        QString payload;
        int pid = 0; // the server process that sent it
    };
    std::vector<Notification> takeNotifications();
    // Off by default: a session nobody asks for its notifications (every session but a
    // script's) drops them as they come, decoding and keeping nothing.
    void setKeepsNotifications(bool on) { FKeepNotifications = on; }

    // ---- text encoding -------------------------------------------------------------
    // The client encoding libpq reports right now ("UTF8", "SJIS", "EUC_JP", …). It may change
    // by any statement ("SET CLIENT_ENCODING TO …"); every text is converted in it.
    QString clientEncoding() const;
    // The database's own encoding as the server names it ("UTF8", "EUC_JP", …): the one in
    // which it stores and measures names. Empty when not connected.
    QString serverEncoding() const;
    // How statement text is read on this connection: standard_conforming_strings as the
    // server reports it right now (on when not connected; "SET" may change it at any time).
    SqlLexOptions sqlLexOptions() const;
    // Text → bytes in the client encoding. Throws Error (Refused) for a text holding U+0000,
    // a character the encoding cannot hold, or one it would silently change (the bytes do
    // not decode back to the same text: SJIS turns ¥ into \ and 〜 into ～), before anything
    // is sent; the message names the first such character and its line and column. In a
    // session in UTF-8 the same holds of the "CharacterSet" parameter's encoding, when it
    // names another. Every text the layer sends goes through it; callers encode COPY data
    // with it too.
    QByteArray encode(const QString &text) const;
    QString decode(const char *bytes, int length) const;
    // The iconv name of the client encoding now (empty: UTF-8), and decoding in a given one:
    // a value read earlier is decoded in the encoding it came in.
    QByteArray iconvNow() const;
    static QString decodeIn(const QByteArray &iconv, const char *bytes, int length);
    // Text → bytes in UTF-8, the encoding every data set reads and writes its rows in whatever
    // client encoding the user set since, checked against "CharacterSet" as encode() checks.
    QByteArray encodeUtf8(const QString &text) const;
    // An identifier quoted by libpq's rule (PQescapeIdentifier) in the client encoding now:
    // between double quotes, every " in it doubled, whatever it holds. Throws Error (Refused)
    // when it cannot be encoded.
    QByteArray quoteIdent(const QString &name) const;
    // The statement that puts a session back in the client encoding it opens with (UTF8),
    // after a SET CLIENT_ENCODING of the user's: the data page runs it as it opens.
    static const char *clientEncodingText() { return "SET CLIENT_ENCODING TO 'UTF8'"; }

    // ---- transactions --------------------------------------------------------------
    // startTransaction() sends "BEGIN" when no block is open, else a SAVEPOINT; commit() and
    // rollback() end the innermost level: RELEASE / ROLLBACK TO a savepoint, or COMMIT /
    // ROLLBACK of the block. A COMMIT that the server answers with ROLLBACK (the block had
    // failed) throws. The state is read from libpq, so "BEGIN"/"COMMIT"/"ROLLBACK" sent as
    // plain statements are followed too.
    void startTransaction();
    void commit();
    void rollback();
    bool inTransaction() const; // a block opened by a statement or startTransaction is open
    // Whether the caller's open block has changed anything that a COMMIT would store (the
    // server has given it a transaction id: rows written, DDL, locked rows, a sequence moved
    // on). False outside a block and in a failed block, whose COMMIT can store nothing.
    // For servers before 10, which cannot tell, any open block counts. Throws Error.
    bool blockHoldsChanges();
    TransactionState transactionState() const;
    int savepointLevel() const { return FBlockState.levelCount(); }

    // Whether a change of the data sets (post, delete) outside a block ends by itself
    // (default true). When false, such a change opens a block that stays open.
    bool autoCommit() const { return FAutoCommit; }
    void setAutoCommit(bool on) { FAutoCommit = on; }

    // While a block is open, every statement run by a Query or execute() runs under a
    // savepoint, transaction control included, so an error (raised or dropped by the filter)
    // undoes only that statement and the block stays usable (default true).
    bool statementSavepoints() const { return FStatementSavepoints; }
    void setStatementSavepoints(bool on) { FStatementSavepoints = on; }

    // A connection that works inside an explicit transaction all the time (the option
    // UpdateToCommit off): whenever a caller's statement, commit() or rollback() leaves it
    // outside a block (a COMMIT or ROLLBACK, typed or sent by a command), the layer sends
    // "BEGIN" at once, so the next change waits for the user's COMMIT again (default off).
    bool keepBlockOpen() const { return FKeepBlockOpen; }
    void setKeepBlockOpen(bool on) { FKeepBlockOpen = on; }

    // Begins a block for one change of the caller that commits at once (a data set's post with
    // autoCommit), reading the block's transaction id in the same exchange: when the COMMIT's
    // answer is lost with the connection, a later session can ask what became of it.
    void beginTracedBlock();

    // ---- a COMMIT whose answer was lost ------------------------------------------------------
    // A COMMIT of a block that had written, lost with its connection before its answer came, may
    // or may not have been stored. The layer keeps it program-wide with the block's transaction
    // id and the cluster it ran on (servers from 10 on). resolveLostCommits() asks the server of
    // this session, when it is the same cluster, what became of each (one exchange for the
    // cluster's identity once a session, one for the outcomes; none when nothing is kept) and
    // returns one text per commit, saying what the server holds. A commit the server has not
    // finished yet stays kept for a later session; the rows of one it did not store are put back
    // in the data sets of the lost session that still show them. Never throws.
    QStringList resolveLostCommits();
    // Whether the connection was lost while a COMMIT of a block that had written was on its way
    // and its answer had not come: stored or not, only a later session can tell.
    bool commitOutcomeUnknown() const { return FLossOutcome == LossOutcome::CommitUnknown; }
    // How many lost commits are kept in memory, waiting for a session to ask.
    static int lostCommitsKept();
    // The file where the lost commits are kept until a server has answered for them, so that the
    // next start of the program asks too (a program closed or ended in a crash forgets nothing):
    // each one is written into it when its COMMIT is lost and taken out once a session of its
    // cluster has said what became of it. The file is private to the user (0600, its folder made
    // 0700), written whole beside itself and moved over the old one, under a lock file beside it
    // (two running programs share it); removed when nothing is left. Empty: memory only.
    static void keepLostCommitsIn(const QString &path);

    // Runs `work` under a savepoint while a block is open (directly otherwise, also in a
    // failed block): on an exception the savepoint is rolled back and the exception passes on.
    // For loops that go on after errors and for lookups inside a block. Savepoint commands
    // of the caller's own inside `work` are followed (the connection knows the block's
    // savepoints, its own by their place): a savepoint of the caller's made above this one is
    // kept (this one stays below it); a failure undoes the work alone wherever this savepoint
    // still stands and its name reaches it, also after the work's own ROLLBACK TO or RELEASE
    // of savepoints above it; when the work took this one away and then failed, the failed
    // block is rolled back and the error says so first.
    // In a block, a statement's savepoint is released with the next statement's SAVEPOINT in
    // one exchange (two commands of one text), so that a statement costs two round trips, not
    // three; the release waits only while nothing else is sent (see BlockState::takeOwedRelease).
    void protect(const std::function<void()> &work);

    // Runs one statement over the simple protocol and returns the rows affected (-1 when
    // the command reports none). Rows it returns are discarded.
    qint64 execute(const QString &sql);

    // Runs one plain query of the caller and hands its rows to `row` one at a time as the
    // server sends them (libpq's single-row mode), for long lists that are shown while they
    // arrive: no cursor, so the server may spread the statement over parallel workers, and
    // no row is held after its call. The connection stays busy until the call returns.
    // Before each wait for rows that have not come yet, `beforeWait` (when set) is called.
    // Either may return false to stop: the rest of the statement is cancelled and dropped.
    // Waits go through the call waiter. Inside a block the statement runs under a
    // savepoint. Throws Error as a Query does (a Cancelled error for Esc in the call
    // waiter); an error dropped by the filter ends the call quietly. An exception thrown
    // by `row` or `beforeWait` cancels the statement and passes on. Returns the rows
    // handed over.
    using RowSink = std::function<bool(const RowView &row)>;
    qint64 streamRows(const QString &sql, const RowSink &row, const std::function<bool()> &beforeWait = {});
    // The same for one SELECT of the program's own (no closing semicolon), sent as
    // "COPY (select) TO STDOUT": each row comes as one buffer of text data instead of a
    // result of its own, which for a list of many rows costs a fraction of the processor
    // time. The values are the same texts (a NULL stays NULL); the server still spreads
    // the statement over parallel workers. Not for the user's statements: an error's
    // position counts in the text sent. The SELECT only reads (the catalog): a loss of the
    // connection while it runs never says that it may have stored anything.
    qint64 streamCopyRows(const QString &select, const RowSink &row, const std::function<bool()> &beforeWait = {});

    // ---- errors --------------------------------------------------------------------
    // Called with every error before it is raised. Clearing an error drops it for the
    // caller's own statements; errors of the layer's own work (fetching further rows,
    // edits of data sets, COPY, transaction control) are raised even when cleared.
    void setOnError(ErrorHook hook) { FOnError = std::move(hook); }
    // When off, no error of the caller's statements is dropped, neither by the filter nor
    // by a hook that clears it (default on). For callers that must see every failure.
    bool errorFilter() const { return FErrorFilter; }
    void setErrorFilter(bool on) { FErrorFilter = on; }

    // ---- statement observer ----------------------------------------------------------
    // Called with the text of every statement of a caller (Query open/execute,
    // Connection::execute) before it is sent; the layer's own work (fetches, savepoints,
    // transaction control) is not reported. For counting and tracing; an empty function
    // turns it off.
    using StatementObserver = std::function<void(const QString &sql)>;
    void setStatementObserver(StatementObserver observer) { FStatementObserver = std::move(observer); }
    // Counts the statement, moves the catalog generation on when the statement may change
    // the catalog, and tells the observer.
    void notifyStatement(const QString &sql);
    // The same for a statement whose text the caller has read already: changesCatalog is
    // what mayChangeCatalog says of it (StatementInfo::changesCatalog).
    void notifyStatement(const QString &sql, bool changesCatalog);

    // ---- the session's output settings ------------------------------------------------
    // The settings that decide how the server writes values as text and nothing of how it
    // reads them, which the layer reads back: floats with every digit, bytea in hex, and the
    // output part of DateStyle (ISO). Every session of the layer holds them, whatever the
    // environment (PGDATESTYLE, PGOPTIONS), a database's or role's settings, or a statement
    // of the user's (SET, RESET ALL, set_config) says; DateStyle's field order and
    // IntervalStyle, which decide how typed values are read, stay the session's own. They go
    // with the start-up packet (DateStyle: after it, when the server reports another output)
    // and are set again before the next exchange once anything may have changed them (see
    // docs/db.md). The text that sets the two that are always sent:
    static const char *outputSettingsText();
    // Off before open(): the session holds the server's and the user's settings alone (a
    // script's session, whose values nobody reads back). On by default.
    void setHoldsOutputSettings(bool on) { FHoldOutputSettings = on; }
    bool holdsOutputSettings() const { return FHoldOutputSettings; }
    // Counters since the connection was made: the callers' statements (as reported to the
    // observer) and the messages sent to the server that wait for an answer (each a round
    // trip: statements, fetches, savepoints, transaction control, COPY). The connection's
    // own start-up exchange is not counted. For tests and benchmarks.
    qint64 statementCount() const { return FStatementCount; }
    qint64 roundTrips() const { return FRoundTrips; }

    // ---- catalog generation and caches --------------------------------------------------
    // A number that moves on whenever what the catalog shows this session may have changed:
    // before a caller's statement that may change it (mayChangeCatalog in dbsql.h; any
    // statement sent while the block has failed, since it ends in a rollback), with
    // rollback(), with commit() of a failed block, whenever the caller's block ends without
    // being stored (ROLLBACK of any form, a refused COMMIT, a lost session), when the
    // connection opens or closes, and with markCatalogChanged() (the user's reload, for
    // changes made by other sessions).
    quint64 catalogGeneration() const { return FCatalogGeneration; }
    void markCatalogChanged()
    {
        ++FCatalogGeneration;
        if (FCatalogListener)
            FCatalogListener();
    }
    // Called each time catalogGeneration() moves on, where it moves: often before the
    // statement that moves it is sent, inside a call of this connection, or while it
    // closes. The listener may only take note (schedule its work for later); it must not
    // use the connection. One listener; an empty function removes it.
    using CatalogListener = std::function<void()>;
    void setCatalogListener(CatalogListener listener) { FCatalogListener = std::move(listener); }
    // What a caller reads from the catalog and keeps for later (code assist's schema and
    // column lists) is held by the connection under a key of the caller's (the address of
    // something of its own), so that it never outlives the session it was read in: every
    // cache is dropped when the connection opens, closes or is destroyed. A cache compares
    // catalogGeneration() with the number it was filled at to know when to empty itself.
    class CatalogCache {
    public:
        virtual ~CatalogCache() = default;
    };
    std::shared_ptr<CatalogCache> catalogCache(const void *key) const { return FCatalogCaches.value(key); }
    void setCatalogCache(const void *key, std::shared_ptr<CatalogCache> cache) { FCatalogCaches.insert(key, std::move(cache)); }

    // ---- COPY ----------------------------------------------------------------------
    // COPY … FROM STDIN: `next` fills the chunk (bytes in the client encoding, or binary
    // COPY data) and returns false after the last one; `progress` gets the bytes sent so
    // far and may return false to abort (the COPY then fails and throws). Text data with a
    // zero byte is refused. Returns the rows loaded. Errors are never dropped by the filter.
    using CopySource = std::function<bool(QByteArray &chunk)>;
    using CopySink = std::function<bool(const char *data, int length)>;
    using CopyProgress = std::function<bool(qint64 bytes)>;
    qint64 copyIn(const QString &sql, const CopySource &next, const CopyProgress &progress = {});
    // COPY … TO STDOUT: `sink` receives each row's bytes (in the client encoding) and may
    // return false to stop. Returns the rows written.
    qint64 copyOut(const QString &sql, const CopySink &sink, const CopyProgress &progress = {});

    // ---- cancel --------------------------------------------------------------------
    // Asks the server to cancel the statement running on this connection. Safe to call
    // from another thread while a call of this connection blocks, and from the call waiter.
    // False when not sent. A statement that the server then ends with "canceling statement
    // due to user request" raises Error::Kind::Cancelled. Asked while the layer runs a
    // control command of its own (a savepoint), it is held for the caller's statement that
    // follows, which is then not sent (stopIfCancelledSince), and true is returned.
    bool cancel(QString *errorMessage = nullptr);
    // How often cancel() was asked on this connection (sent or not). A cancel asked while a
    // call waits can reach the server after it has answered: the call then ends normally,
    // and only this count shows that the user asked to stop (see CancelMark).
    quint64 cancelsAsked() const { return FCancelsAsked.load(std::memory_order_relaxed); }
    // A caller's statement that the layer sends after commands of its own (the statement's
    // savepoint, a cursor's declaration) is not sent when cancel() was asked since `asked`
    // (a cancelsAsked() count taken before those commands): it raises Error::Kind::Cancelled
    // as the server does for a cancelled statement. The server ignores a cancel that comes
    // between two commands, so the cancel asked during the layer's own command would
    // otherwise be lost and the statement run to its end.
    void stopIfCancelledSince(quint64 asked);

    // ---- busy --------------------------------------------------------------------------
    // True while a call waits for its answer (the call waiter runs inside it). A second call
    // on a busy connection is refused with Error::Kind::Refused before anything is sent.
    bool isBusy() const { return FBusy; }
    // How long (ms) a call waits before it first calls the call waiter; kCallWaitDelayMs
    // unless a caller that must keep its window moving (a long list fill) asks for less.
    // Returns the previous delay.
    int setCallWaitDelay(int ms);
    int callWaitDelay() const { return FCallWaitDelay; }
    // Work done once while the next answer is out: right after a command has been sent and
    // before the layer first waits for its answer, so that the caller's own preparation of
    // what comes next costs no time of its own while the server works. The work must need
    // nothing of the connection (which is busy while it runs) and must not throw; it is
    // dropped unrun when no answer has to be waited for. An empty function takes it back.
    void setMeanwhile(std::function<void()> work) { FMeanwhile = std::move(work); }

private:
    friend class DataSet;
    friend class PreparedStatement;
    friend class Query;
    friend class RowView;
    friend class ColumnTexts;
    using ResultPtr = detail::ResultPtr;
    enum class Filter { Apply, Never };

    pg_conn *conn() const { return FConn; }
    void requireOpen() const;
    // ---- the layer's own block: results read outside the caller's block ------------------
    // A result read outside any block of the caller is read from a cursor (without HOLD) of a
    // block the layer begins for it, as psql's FETCH_COUNT reads one: the server computes only
    // the rows fetched, and the block stays open while the result waits for its reader. Other
    // results and the program's own reads join the block; anything else of the caller ends it,
    // after the block's results are read to their end (leaveOwnBlock).
    //
    // Begins the block (the caller sends its BEGIN with the first cursor's declaration).
    void beginOwnBlock();
    // `ds` reads a cursor declared in the open block; `mayWrite`: its statement may change
    // data (a routine called by the user's own text), so that giving it up rolls the block back.
    void joinOwnBlock(DataSet *ds, bool mayWrite);
    // Whether the open block holds a reader whose statement may change data.
    bool ownBlockMayWrite() const { return FOwnMayWrite; }
    // Whether `ds` reads a cursor of the open block.
    bool readsInOwnBlock(const DataSet *ds) const
    {
        return FOwnBlock && std::find(FOwnReaders.begin(), FOwnReaders.end(), ds) != FOwnReaders.end();
    }
    // `ds` is done with its cursor `cursor` (empty: already gone) in the open block: read to its
    // end (`complete`), given up or closed. The last reader ends the block ("CLOSE; COMMIT", or
    // ROLLBACK when a statement that may change data stops before its end, or when the block
    // failed); earlier ones close their cursor alone. Returns the error of an end that did not
    // store the block (empty otherwise); a lost connection is raised.
    // `failure`: why the block failed, which its other readers are told.
    QString leaveReader(DataSet *ds, const QByteArray &cursor, bool complete, const QString &failure = QString());
    // Sends the end of the block for its only reader `ds`, whose cursor has given its last row,
    // without waiting: its answer is taken as a block fetched ahead is (DataSet::collectFetch).
    bool sendOwnBlockEnd(DataSet *ds, const QByteArray &cursor);
    // The one place where the layer's block is known to have ended, committed or failed: every
    // reader still holding a cursor in it learns that the rest of its rows is gone, and why
    // (`why`: the failure; empty for the block's end alone).
    void ownBlockEnded(const QString &why);
    // Before anything of the caller that cannot run inside the layer's block: every result of
    // the block is read to its end (Esc meanwhile stops the caller's work and nothing of the
    // results: the call throws Error::Kind::Cancelled), then the block ends.
    void leaveOwnBlock();
    // A read of the program's own (a catalog look-up, a description, the object list): inside
    // the layer's open block under a savepoint of its own, so that neither ending the block nor
    // a failure costs its results anything; inside the caller's block protected; else as it is.
    void readInOwnBlock(const std::function<void()> &work);
    // The tables the open block holds locked (the server's list, read with a reader's block of
    // rows or as a result joins the block), and the note that the list is to be read again (a
    // reader joined).
    QStringList ownBlockLocks() const { return FOwnLocks; }
    bool ownLocksStale() const { return FOwnBlock && FOwnLocksStale; }
    // The statement that lists them, and the list taken from its result (`codec`: the encoding
    // it came in); the readers are told when it changed.
    static const QByteArray &ownLocksSql();
    void noteOwnLocks(const pg_result *res, const QByteArray &codec);
    void afterCommand();
    // With keepBlockOpen: "BEGIN" when the connection stands outside any block. Never throws.
    void reopenKeptBlock() noexcept;
    friend struct KeptBlockGuard;
    friend struct OutputSettingsWatch;
    // At the end of a caller's statement (also when it failed): the output settings are owed
    // their values again when the statement may have changed them (mayChange, from its text).
    // Sent by settle(). Never throws.
    void noteOutputSettings(bool mayChange) noexcept;
    // Whether the output part of DateStyle as the server last reported it is other than ISO.
    bool dateStyleOutputDrifted() const;
    // Sends what is owed of the output settings when the session can take them: the output
    // part of DateStyle when the server reports another, the other two when owed.
    void fixOutputSettings();
    bool FHoldOutputSettings = true;
    bool FSettingsOwed = false;   // extra_float_digits and bytea_output are owed their values
    bool FDateStyleWatch = false; // DateStyle is looked at before each exchange
    bool FFixingSettings = false; // the settings' own exchange is under way
    // The character set of the "CharacterSet" parameter texts are checked against (encode):
    // its server name and iconv name; empty for none (UTF8, SQL_ASCII).
    QByteArray FCharacterSetName;
    QByteArray FCharacterSetIconv;
    void noteCharacterSet();
    // Sends and waits; throws (or returns null when dropped) on failure.
    ResultPtr run(const QByteArray &sql, Filter filter = Filter::Apply);
    ResultPtr runParams(const QByteArray &sql, const std::vector<unsigned> &types,
        const std::vector<std::optional<QByteArray>> &values, Filter filter = Filter::Apply);
    // The same with each parameter's format (0 text, 1 the type's binary form; missing ones
    // are text) and the result's (0 text, 1 binary for every column).
    ResultPtr runParams(const QByteArray &sql, const std::vector<unsigned> &types,
        const std::vector<std::optional<QByteArray>> &values, const std::vector<int> &formats, int resultFormat,
        Filter filter);
    ResultPtr finish(pg_result *res, Filter filter);
    // Prepares `sql` as the statement `name` ("" is the unnamed one) with the given parameter
    // types and returns the server's description of it; never runs it. Errors are raised
    // with `filter`.
    ResultPtr prepareAndDescribe(const QByteArray &name, const QByteArray &sql,
                                 const std::vector<unsigned> &types, Filter filter);
    void raiseFromResult(const pg_result *res, Filter filter);
    // The error a failed result reports, built from its fields (not raised).
    Error errorOf(const pg_result *res) const;
    void raise(Error error, Filter filter);
    void raiseConnectionError(Filter filter);
    QString nextName(const char *prefix);
    // Runs a control command of the layer's own (see FInControl); its last result.
    ResultPtr runControl(const char *sql);
    ResultPtr runControl(const QByteArray &sql);
    void checkCommitTag(const pg_result *res);
    static void noticeReceiver(void *arg, const pg_result *res);
    static QString changedCharacterMessage(const QString &text, const QByteArray &iconv, const QByteArray &pgEncoding);
    // encode's work in one encoding (iconv and server names): the bytes, or the refusal.
    static QByteArray encodeIn(const QString &text, const QByteArray &iconv, const QByteArray &pgEncoding);
    // The results that close a COPY whose data have all been sent (`out` false) or read
    // (true): the rows counted, the first error; the COMMAND_OK result goes to `done` when given.
    std::optional<Error> endCopy(qint64 &rows, bool out, ResultPtr *done = nullptr);
    bool beginCopy(const QByteArray &sql, bool in);
    // The frame of copyIn() and copyOut(): the statement's effects noted, its text encoded and
    // `work` run on it, which counts the rows; returns them.
    qint64 runCopy(const QString &sql, const std::function<void(const QByteArray &text, qint64 &rows)> &work);
    // A statement sent by any path but copyIn() and copyOut() began a COPY: it is ended before
    // the call returns (a COPY FROM STDIN with an error, which is raised as a refusal; a COPY
    // TO STDOUT read to its end, its rows dropped) and its closing result is returned.
    ResultPtr endUnaskedCopy(ResultPtr started, Filter filter);
    bool FCopyAsked = false; // beginCopy's statement is on its way: its COPY is the caller's

    // Open data sets, told when the connection goes away.
    void attach(DataSet *ds);
    void detach(DataSet *ds);
    std::vector<DataSet *> FDataSets;
    // A data set whose FETCH of its next block is on the way; its answer is collected
    // before anything else is sent.
    DataSet *FPendingFetch = nullptr;
    void settle();
    pg_result *execRaw(const char *sql);
    // Sends with `send` (a PQsend… call) and waits for the answer without blocking the
    // thread, calling the call waiter while it takes long. Returns the last result (as
    // PQexec does; a COPY result ends the wait), or null when nothing could be sent.
    // `sent` is the text sent (the layer reads the statements behind "ROLLBACK" tags in it).
    pg_result *exec(const std::function<int()> &send, QByteArrayView sent);
    // Marks the connection busy for one call; the guard frees it (and closes it when a close
    // was asked meanwhile).
    struct BusyGuard {
        explicit BusyGuard(Connection *c);
        ~BusyGuard();
        Connection *c;
    };
    // Closes the connection when close() was asked while a call was waiting.
    void closeIfAsked();
    // Waits until the answer on its way is whole, busy meanwhile and through the call waiter
    // as a call waits (for the answer of a FETCH sent ahead, collected between calls). False
    // when the wait was given up (Esc while it waited on behalf of another call, FOnBehalf):
    // the answer is still on its way.
    bool awaitAnswer();
    // Reads and drops what an earlier exchange left behind, so that a new command can go.
    void discardLeftovers();
    // The next result of the statement on its way (null after the last), waiting as a call
    // does when it has not come yet.
    ResultPtr nextResult();
    // Reads and drops what the statement on its way still sends: the data of a COPY (begun,
    // when inCopy, or not yet) to their end, and the results.
    void dropResults(bool inCopy);
    // streamRows and streamCopyRows: `copy` says the statement sent is a COPY TO STDOUT.
    qint64 stream(const QString &sql, bool copy, const RowSink &row, const std::function<bool()> &beforeWait);
    // The next row of a COPY TO STDOUT on its way, waiting as a call does when it has not
    // come yet (`beforeWait` first, when given: false stops): its length (the buffer is the
    // caller's to free), -1 after the last row, -2 on trouble (PQgetResult tells which),
    // kCopyStopped when `beforeWait` said stop.
    static constexpr int kCopyStopped = -3;
    int nextCopyRow(char *&buf, const std::function<bool()> *beforeWait);
    // Waits, through the call waiter, while `waiting()` holds (read again after each wait).
    template <class Waiting>
    void awaitWhile(const QElapsedTimer &clock, qint64 &nextHook, Waiting waiting);
    // The call waiter installed with setCallWaiter (nullptr: none).
    static CallWaiter *callWaiter();
    // Waits until libpq holds a whole result (or the connection failed).
    void awaitResult(const QElapsedTimer &clock, qint64 &nextHook);
    // The same for one wait of its own: the waiter first after the usual delay.
    void awaitWhole();
    void requireIdle() const;
    bool FBusy = false;
    bool FCloseWhenIdle = false; // close() was asked while a call was waiting
    int FCallWaitDelay = kCallWaitDelayMs;
    std::function<void()> FMeanwhile;
    std::atomic<bool> FCancelRequested{false};
    std::atomic<quint64> FCancelsAsked{0};
    // A wait for an answer that is not the waiting call's own (another result's block of rows,
    // collected before the call sends anything; results read to their end before the layer's
    // block ends): Esc (cancel()) then abandons the wait, not the other result's work, and the
    // call throws Error::Kind::Cancelled with nothing of its own sent. FOnBehalf counts the
    // calls under way that collect such answers; FForeignWait is set while one is awaited.
    int FOnBehalf = 0;
    std::atomic<int> FForeignWait{0};
    std::atomic<bool> FWaitAbandoned{false};
    struct ForeignWait {
        Connection *c;
        explicit ForeignWait(Connection *conn) : c(conn) { ++c->FForeignWait; }
        ~ForeignWait() { --c->FForeignWait; }
        ForeignWait(const ForeignWait &) = delete;
        ForeignWait &operator=(const ForeignWait &) = delete;
    };
    // The error of a call whose wait for another result's answer was abandoned.
    [[noreturn]] void throwAbandoned();
    // Why the connection was lost, in the words of the server or of libpq, as the exchange
    // that found it lost read them; the first error about the loss carries them (even when
    // that exchange was the layer's own and raised nothing), later ones say the loss alone.
    QString FLostReason;
    mutable bool FLossReported = false;
    // Keeps the words of a result (or of libpq) when the connection has just been found lost.
    void noteLoss(const pg_result *res);
    // What the loss cut short, noted once when the connection is first found lost (before the
    // block's end is counted); the first report of the loss says it.
    enum class LossOutcome : quint8 {
        None,             // nothing that stored anything, or the layer's own reading block
        RolledBack,       // the caller's block, with no end of it on its way: the server rolled it back
        CommitUnknown,    // the COMMIT of a block that had written was on its way: stored or not, unknown
        StatementUnknown, // a statement that may store was on its way outside any block: unknown
        Committed,        // the COMMIT's tag had come before the loss: the block was stored
        NotSent,          // only the layer's own control text was on its way: the caller's change was not sent
    };
    mutable bool FLossNoted = false;
    mutable LossOutcome FLossOutcome = LossOutcome::None;
    mutable bool FLostChanges = false; // the block rolled back had written
    mutable bool FLostMaybeChanges = false; // ... or may have (BlockState::mayHaveWritten)
    mutable bool FLostCommitTraced = false; // CommitUnknown: its transaction id is kept for a later session
    mutable bool FLostCommitUnfiled = false; // ... but only in memory: its file could not be written
    // Notes the outcome; the data sets put back the rows of a block the server rolled back.
    void noteBlockLoss() const;
    // Whether the tags of the exchange under way answered every COMMIT of the text in flight.
    bool commitsAnswered() const;
    // The first report of a loss: the common line, what became of the work the loss cut short
    // when that matters, then the words on why.
    QString lossMessage(const QString &reason) const;
    // The text of the exchange whose answer is on its way, from the moment it is sent until the
    // exchange ends (FAnswerOwed): a loss found meanwhile may have come after the server ran it.
    // Empty for an exchange that runs nothing (a statement prepared or described).
    QByteArrayView FInFlight;
    bool FAnswerOwed = false;
    bool FInFlightReads = false; // the exchange is a read of the program's own (streamCopyRows)
    bool FSentInFailedBlock = false; // the exchange was sent in a failed block, whose COMMIT stores nothing
    struct InFlightGuard {
        Connection *c;
        InFlightGuard(Connection *conn, QByteArrayView sent, bool reads = false);
        ~InFlightGuard();
        InFlightGuard(const InFlightGuard &) = delete;
        InFlightGuard &operator=(const InFlightGuard &) = delete;
    };
    // Whether the text's first end of a block is a COMMIT (COMMIT, END, PREPARE TRANSACTION, AND
    // CHAIN too). Read only when the text names one of those words.
    bool textCommits(QByteArrayView text) const;
    // The caller's block's transaction id (0: it has none, nothing to store), read before a
    // COMMIT of a block that may have written, so that a later session can ask the server what
    // became of a COMMIT whose answer was lost. `generation` is the block's number.
    struct BlockXid {
        quint64 generation = ~quint64(0);
        quint64 xid = 0;
    };
    BlockXid FBlockXid;
    // The database cluster the session reached (pg_control_system's system identifier): a
    // transaction id means something only there. Read once a session, when a COMMIT first needs
    // it; empty when it cannot be read.
    std::optional<QString> FSystemId;
    // Before a text that commits the caller's block: its transaction id, when the block may have
    // written and the id is not known yet (servers from 10 on, which can tell a transaction's
    // outcome later). Never throws.
    void noteXidBeforeCommit(QByteArrayView text);
    // The statement that reads the block's transaction id (`assign`: gives the block one now).
    const char *blockXidSql(bool assign) const;
    // Keeps the id the exchange `res` read (its first value) for the current block.
    void keepBlockXid(const pg_result *res);
    // Reads the block's id (`beginBlock`: begins a block of one change and gives it its id in
    // the same exchange), with the cluster's identity when the session has not read it yet.
    void readBlockXid(bool beginBlock);
    // The cluster's identity alone (under a savepoint in a block). Never throws.
    void readSystemId();
    // Runs a control text of the layer's own whose failure it handles itself (never raised, the
    // block state follows it); its last result when it succeeded, null otherwise. A lost
    // connection is raised.
    ResultPtr tryControl(const QByteArray &sql);
    // The block's state (dbblock.h): savepoints, change clock, owed release, startTransaction's
    // levels, the tags of each exchange. Fed by every exchange; the data sets ask it.
    BlockState FBlockState;
    // The session's transaction state as the block state reads it.
    BlockState::Session sessionState() const;
    // A result's command tag, for the block state.
    void noteEndTag(const pg_result *res);
    // At the end of an exchange: the block state reads the tags with the text sent.
    void readTags(QByteArrayView sent);
    // A control command of the layer's own is under way (runControl): a cancel is counted but
    // not sent, as it would end the command (a savepoint: the whole block would fail); the
    // caller's statement that follows is not sent instead (stopIfCancelledSince).
    std::atomic<bool> FInControl{false};
    // Only the outermost protect() leaves its release owed: an enclosing one must see its own
    // savepoint innermost.
    int FProtectDepth = 0;
    // Takes the owed release; true when a RELEASE of the statement savepoint is owed now.
    bool takeOwedRelease();
    // A name as the server compares savepoint names: cut to NAMEDATALEN - 1 bytes in the
    // database's encoding at a character boundary, as the server cuts every name it reads
    // (TNameLength, the one measure of a name).
    QString savepointKey(const QString &name) const;
    // After a failed statement under protect()'s savepoint `name` (its number `id` in the
    // block's savepoints): back to the savepoint, undoing the statement alone, wherever that
    // savepoint still stands and its name reaches it; otherwise, when the block has failed, the
    // whole block is rolled back, as the server would at its COMMIT. Returns false in that case.
    bool undoStatement(const QByteArray &name, quint64 id, quint64 commands);
    // Rolls back a failed block of the caller's (its end is counted as any rollback's).
    void rollBackFailedBlock();

    QMap<QString, QString> FParams;
    pg_conn *FConn = nullptr;
    pg_cancel *FCancel = nullptr;
    QStringList FNotices;
    std::vector<Notification> FNotifications;
    bool FKeepNotifications = false;
    // Moves what libpq has queued into FNotifications, decoded in the client encoding now.
    void collectNotifications();
    ErrorHook FOnError;
    StatementObserver FStatementObserver;
    qint64 FStatementCount = 0;
    qint64 FRoundTrips = 0;
    quint64 FCatalogGeneration = 0;
    CatalogListener FCatalogListener;
    QHash<const void *, std::shared_ptr<CatalogCache>> FCatalogCaches;
    void dropCatalogCaches();
    // Counts the statement and tells the observer, with no effect on the catalog generation
    // (a statement that is only prepared and described).
    void observeStatement(const QString &sql);
    void noteCatalogEffect(bool changesCatalog);
    int FLoginTimeoutUsed = 0;
    quint64 FSessionNumber = 0;
    bool FAutoCommit = true;
    bool FStatementSavepoints = true;
    bool FKeepBlockOpen = false;
    bool FErrorFilter = true;
    bool FOwnBlock = false; // the open block was opened by the layer for reading results
    quint64 FOwnBlockId = 0;           // numbers the layer's own blocks
    std::vector<DataSet *> FOwnReaders; // the data sets whose cursor lives in the open own block
    bool FOwnMayWrite = false;          // ... one of which may change data
    QStringList FOwnLocks;              // the tables the open own block holds locked
    QString FOwnEndWhy;                 // why the end of the own block under way ends it
    bool FOwnLocksStale = false;        // ... to be read again (a reader joined)
    quint64 FNameCounter = 0;
    mutable QByteArray FEncodingName; // cached server name of the client encoding
    mutable QByteArray FIconvName;    // its iconv name; empty for the UTF-8 path
    mutable int FEncodingId = -1;     // libpq's number of FEncodingName; -1: look the name up
};

// Whether a connection's cancel() was asked since the mark was made: a read of several steps
// (a statement and its rows, a list fill) makes one at its start and stops once it says so.
// Esc while a call waits asks for the cancel; when the server answered before the cancel
// reached it, the call ends normally and the mark is all that still remembers the Esc.
class CancelMark {
public:
    explicit CancelMark(const Connection *conn = nullptr) : FConn(conn), FAt(conn ? conn->cancelsAsked() : 0) {}
    bool asked() const { return FConn && FConn->cancelsAsked() != FAt; }

private:
    const Connection *FConn;
    quint64 FAt;
};

// Inside the layer: at the end of a caller's statement (also when it throws), a connection
// that keeps its block open begins a new one when the statement ended the old.
struct KeptBlockGuard {
    Connection *c;
    explicit KeptBlockGuard(Connection *conn) : c(conn) {}
    ~KeptBlockGuard() { if (c) c->reopenKeptBlock(); }
    KeptBlockGuard(const KeptBlockGuard &) = delete;
    KeptBlockGuard &operator=(const KeptBlockGuard &) = delete;
};

// Inside the layer: at the end of a caller's statement (also when it throws), the output
// settings are owed again when the statement may have changed them. done() takes the note
// early, before the layer itself sends anything more for the statement (a block's fetch ahead).
struct OutputSettingsWatch {
    Connection *c;
    bool mayChange;
    OutputSettingsWatch(Connection *conn, bool changes) : c(conn), mayChange(changes) {}
    ~OutputSettingsWatch() { done(); }
    void done() noexcept
    {
        if (c)
            c->noteOutputSettings(mayChange);
        c = nullptr;
    }
    OutputSettingsWatch(const OutputSettingsWatch &) = delete;
    OutputSettingsWatch &operator=(const OutputSettingsWatch &) = delete;
};

} // namespace db
