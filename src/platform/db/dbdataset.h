#pragma once
// A client-side data set over one query result: fields, a current record, navigation,
// bookmarks, rows fetched in blocks on demand, and editing of the rows of one base table.
// Values stay in the libpq results they arrived in; nothing is copied per cell.
#include "platform/db/dbconnection.h"
#include "platform/db/dbfield.h"
#include "platform/db/dbrowidentity.h"
#include "platform/db/dbrowindex.h"
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <libpq-fe.h>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QSocketNotifier;

namespace db {

struct LiteralNode;

// How the data sets put off what they do once the running call has returned (the rows put
// back after a rollback, which is found inside a call): `work` runs later in the thread of
// `context`, never at once, and not when `context` is gone. The default queues it on the event
// loop. A program with windows installs its one queue of work after work, so that the rows are
// put back in order with the input held meanwhile, never inside other work or under a box that
// the command which found the rollback shows, but once that command has returned.
using DeferredWork = void (*)(QObject *context, std::function<void()> work);
// Installs `defer` (nullptr: the default) and returns the previous one.
DeferredWork setDeferredWork(DeferredWork defer);

class DataSet : public QObject {
    Q_OBJECT
public:
    enum class State { Inactive, Browse, Edit, Insert };

    // A mark of one record that stays valid while the record exists (moves, fetches and
    // edits of other records keep it). A default-constructed bookmark is invalid.
    struct Bookmark {
        quint64 id = 0;
        int hint = -1; // the row it was at; speeds up the search
        bool isNull() const { return id == 0; }
    };

    explicit DataSet(QObject *parent = nullptr);
    ~DataSet() override;

    Connection *connection() const { return FConn; }
    bool isActive() const { return FState != State::Inactive; }
    State state() const { return FState; }
    void close(); // ends editing without posting, releases the result and its cursor

    // ---- fields --------------------------------------------------------------------
    // The top-level fields: one per result column.
    int fieldCount() const { return int(FFields.size()); }
    // Every field: the top-level ones, then the child fields of object fields (ObjectView).
    int allFieldCount() const;
    // A field by its index among all fields (Field::index()); throws Error (Usage) when out
    // of range. Inline: it is called per value.
    Field &field(int i)
    {
        if (unsigned(i) < unsigned(FFieldCount))
            return FFields[std::size_t(i)];
        return nestedField(i);
    }
    // By name: a top-level field by its name, a child field by its full name ("addr.city"),
    // the exact name first and only then compared without case; null when none.
    Field *findField(const QString &name);
    Field &fieldByName(const QString &name); // throws Error (Usage) when none

    // ---- object fields -------------------------------------------------------------
    // With ObjectView on, a column of an array type becomes an object field of kind Array
    // whose child fields are its elements, and a column of a composite type one of kind ADT
    // whose child fields are its attributes (read from the catalog once per type and
    // connection), all the way down. An array has as many element fields as the longest
    // array among the rows read so far; rows read later that hold longer arrays add fields
    // (fieldsAdded). A child field reads its part of the top-level value and writes the
    // whole value back; the top-level field keeps the server's text of the whole value.
    // Off by default; a change applies at the next open.
    bool objectView() const { return FObjectView; }
    void setObjectView(bool on) { FObjectView = on; }
    // The records held by AField (Field::holdsRecords) at its data set's current record, as a
    // data set of their own: one record per element, one field per attribute. It follows the
    // field's record while it browses; a record posted or deleted here writes the whole
    // value into AField, whose own record is then in edit state.
    void openNested(Field &AField);
    // The field a nested data set shows the records of; null for any other data set.
    Field *nestedSource() const;
    // Whether the part AField (a child field) of row ARow is there and NULL: an element NULL
    // inside its array, an attribute NULL inside its row; false past the end of an array,
    // inside a NULL value and for a part with a value.
    bool isNullPart(int ARow, const Field &AField) const;

    // ---- navigation (records are numbered from 1) ----------------------------------
    // Moving past the rows fetched so far fetches the next block. Outside the caller's
    // block the next block is asked for ahead, while the current one is read; other
    // statements may still be run at any time (the block on its way is collected first).
    void first();
    void next();
    void prior();
    void last();  // fetches the rest
    bool eof() const { return FEof; }
    bool bof() const { return FBof; }
    bool isEmpty();
    int recNo() const { return FRows.empty() ? 0 : FCurrent + 1; }
    void setRecNo(int recNo); // fetches as far as needed; clamps to the last record
    int recordCount();        // fetches the rest, then counts
    int fetchedCount() const { return int(FRows.size()); }
    bool fetchedAll() const { return FFetchedAll; }
    bool fetchMore(); // one more block; false when everything is fetched
    void fetchAll();
    // What the server said (NOTICE, WARNING, INFO) while the blocks after the first were
    // fetched, in order: taken out of the connection's notices as each block arrives (also a
    // block asked for ahead and collected inside another caller's statement, and the rest of
    // its rows computed when the layer's block that holds its cursor ends), so they stay this
    // result's. Emptied by the call and when the data set closes.
    QStringList takeNotices();
    // Whether the result holds the layer's own block open while it waits for its reader: it is
    // read outside the caller's block (automatic commit) from a cursor of a block the layer
    // began for it, and rows are still to come. The block holds the locks of the tables it read
    // (heldTables) until every result in it is read to its end, given up or closed, or until
    // something else of the caller on the connection reads them to their end first.
    bool holdsBlock() const;
    // The tables that block holds locked, as the server lists them (schema and name, quoted as
    // the server quotes them); empty until the server has said (with the next block of rows).
    QStringList heldTables() const;
    // Whether giving the rest up rolls the block back: the statement may change data (a routine
    // called by the user's own text), and a cut effect is never stored.
    bool givingUpRollsBack() const { return FSource.mayWrite && holdsBlock(); }
    // Stops reading the result: the rows already read (also a block already received) stay,
    // the cursor is closed, and the block ends when it was its last result (rolled back when
    // the statement may change data and its rows were not all read). A later fetch says that
    // the reading was stopped. Nothing when the whole result is read.
    void giveUpRest();
    // Rows fetched in the first block (default 1000); later blocks grow up to 256 times it.
    int fetchRows() const { return FFetchRows; }
    void setFetchRows(int rows) { FFetchRows = rows > 0 ? rows : 1; }
    // The largest later block (0: 256 times the first). A caller that shows rows while they
    // come keeps blocks small, so that no single wait for a block is long.
    void setMaxFetchRows(int rows) { FMaxFetchRows = rows > 0 ? rows : 0; }

    // ---- direct access by row (0-based, within the rows fetched so far) ---------------
    bool isNull(int row, int col) const;
    QByteArrayView raw(int row, int col) const;
    QString valueString(int row, int col) const;
    QString displayText(int row, int col) const; // as Field::text()
    // The beginning of displayText (of the record being changed: of its field's text), at most
    // `maxChars` characters; *more is set when the text goes on. Only the bytes the beginning
    // needs are decoded, so a value of a hundred megabytes costs no more than a short one.
    QString displayBeginning(int row, int col, int maxChars, bool *more) const;

    // The session's TimeZone, as the server reported it, when the current record's values were
    // written: a timestamptz shows its wall-clock time in that zone. For a new record the
    // session's now; empty without a connection.
    QByteArray writtenTimeZone() const;

    // ---- bookmarks -----------------------------------------------------------------
    Bookmark bookmark() const;
    Bookmark bookmarkAt(int row) const; // of a fetched row (0-based); invalid out of range
    bool bookmarkValid(const Bookmark &mark);
    void gotoBookmark(const Bookmark &mark); // throws Error (Usage) when invalid
    // -1, 0, 1 by record order; an invalid bookmark sorts first.
    int compareBookmarks(const Bookmark &a, const Bookmark &b);

    // ---- observers -----------------------------------------------------------------
    // While disabled (counted), no change signals are sent; enabling the last level sends
    // dataChanged() once when anything changed.
    void disableControls() { ++FDisabled; }
    void enableControls();
    bool controlsDisabled() const { return FDisabled > 0; }

    // ---- editing -------------------------------------------------------------------
    // The result's last column is the base table's tableoid (the relation each row came from,
    // a child of an inheritance parent or a partition): it is no field, and a change finds its
    // row in that relation. Off by default; a change applies at the next open. A result whose
    // last column is not that system column keeps it as a field.
    void setRowRelation(bool on) { FRowRelation = on; }
    // Editable when not set read-only and every column comes from the same base table.
    bool readOnly() const { return FReadOnly; }
    void setReadOnly(bool on); // while closed: applies at the next open
    // Asks the catalog once per result. A look-up that fails (the session lost, a failed block,
    // a cancel) decides nothing: false now, and the next call asks again.
    bool canModify();
    // Begins changing the current record. When the catalog look-up fails, its error is thrown
    // and nothing is decided; the record is in edit state all the same, so what is typed is
    // kept (setting a field stores the value, then throws that error) and post() decides again.
    void edit();
    void insert(); // a new record before the current one
    void append(); // a new record at the end (fetches the rest)
    // Writes the change: one row is changed, inserted or deleted in a savepoint (or a
    // block of its own), identified by all its original values; any other number of rows
    // undoes the change and throws. The new values are read back from the server.
    void post();
    void cancel();
    // The record in edit or insert: whether field `col` holds a value not yet posted, whether
    // any does, and taking one back (the stored value shows again; in an inserted record the
    // empty one). Nothing for a record in browse state.
    bool fieldChanged(int col) const;
    bool anyFieldChanged() const;
    void revertField(int col);
    void deleteRecord();
    // Forgets the current record without telling the server: for a caller that rolled back
    // the transaction in which the record was posted. A pending insert is cancelled.
    void dropRecord();
    // The base table a change writes to, as the result shows it: its OID, the names the
    // statements write, and the columns by number and name.
    struct ShownTable {
        unsigned oid = 0;
        QString schema, name;
        std::vector<std::pair<int, QString>> columns;
    };
    // Asked when a change's statement led to another table (or columns) than the shown one, or
    // to none, or found no row: says what became of the shown table (renamed, dropped,
    // replaced by another under its names, a column renamed) in a sentence the refusal begins
    // with; empty when it stands as shown. The caller's window sets it; without one such a
    // change is refused as a row not found.
    using TableFollower = std::function<QString(const ShownTable &)>;
    void setTableFollower(TableFollower follower) { FTableFollower = std::move(follower); }
    // The data sets bound to `conn` whose current record holds typed values not yet posted (in
    // edit or insert, with a changed field): what closing a connection that cannot take them
    // any more (lost, or refusing the post) would throw away.
    static std::vector<DataSet *> withUnpostedChanges(const Connection *conn);

signals:
    void afterOpen();
    void beforeClose();
    void afterClose();
    void dataChanged();   // rows were added, removed or replaced
    void recordChanged(); // the current record moved, or a value of it changed
    void stateChanged();
    // Row-level changes, sent at once even while the controls are disabled, so that a view
    // can follow an insert, delete or post without resetting. Rows are 0-based. Rows added
    // by fetching further blocks are announced by dataChanged() alone (fetchedCount grows).
    void rowsAboutToBeInserted(int first, int last);
    void rowsInserted(int first, int last);
    void rowsAboutToBeRemoved(int first, int last);
    void rowsRemoved(int first, int last);
    void rowChanged(int row); // a posted row was replaced by the server's values
    // Child fields [first, last] (indexes among all fields) were made after the open, for
    // longer arrays among the rows read since.
    void fieldsAdded(int first, int last);
    // holdsBlock() or heldTables() may say something else now.
    void holdChanged();

protected:
    // Notes that something listens to recordChanged (see FRecordWatched).
    void connectNotify(const QMetaMethod &signal) override;
    // Used by Query: takes a first result (a block fetched from a cursor, or the complete
    // result) and opens the data set on it.
    struct Source {
        QByteArray cursor; // empty: the result is complete, or its cursor is gone
        bool ownBlock = false; // declared in the layer's own block (outside the caller's)
        bool mayWrite = false; // the statement may change data (see givingUpRollsBack)
        quint64 generation = 0; // the caller's block, or the layer's own block, it was declared in
    };
    void openOn(Connection *conn, detail::ResultPtr first, const Source &source);
    void setConnectionInternal(Connection *conn) { FConn = conn; }
    // The connection is being destroyed: every data set bound to it loses it.
    static void forgetConnection(const Connection *conn);
    // The caller's block `generation` was rolled back: by a ROLLBACK (or a COMMIT the server
    // answered with one), or by the server when the connection was found lost. Every data
    // set bound to the connection puts back the rows it posted, inserted or deleted in that
    // block, as they were before it (once the running call has returned).
    static void blockRolledBack(const Connection *conn, quint64 generation);
    // In the caller's block `generation`, a ROLLBACK TO a savepoint took back what was done
    // after the savepoint was made (or last rolled back to): every data set bound to the
    // connection puts back the rows it posted, inserted or deleted between the change clocks
    // `since` and `until` (Connection::noteChange), once the running call has returned.
    static void savepointRolledBack(const Connection *conn, quint64 generation, quint64 since, quint64 until);
    // The data sets bound to `conn` that hold rows posted in its block `generation`: those a
    // rollback of that block learnt of later (a COMMIT whose answer was lost with the connection
    // and which the server turned out not to have stored) puts back with blockLearntRolledBack.
    static std::vector<QPointer<DataSet>> changedInBlock(const Connection *conn, quint64 generation);
    static void blockLearntRolledBack(const std::vector<QPointer<DataSet>> &sets, quint64 generation);

private:
    friend class Field;
    friend class Connection;
    // ---- object fields and nested data sets (dbobjectfields.cpp) ----------------------------
    struct Nested;
    struct NestedSource;
    Field &nestedField(int i);
    void setupObjectFields();          // at the open: object fields and their parts
    void noteNestedBlock(quint32 block); // rows arrived: longer arrays add element fields
    bool nestedIsNull(int row, const Field &f) const;
    QString nestedText(int row, const Field &f, bool display) const;
    QByteArrayView nestedRaw(const Field &f) const; // at the current record
    void setNestedValue(const Field &f, std::optional<QString> value);
    bool nestedFieldChanged(int col) const;
    // The server's text of top-level field `top` of the current record: nothing when it is NULL
    // or the record is new.
    std::optional<QString> storedTopValue(int top) const;
    void revertNestedField(int col);
    // The nested data set's own editing: its records go back into the source field.
    bool nestedCanModify();
    void postNested();
    void deleteNested();
    std::vector<std::shared_ptr<const TypeShape>> typeShapes(const std::vector<unsigned> &oids);
    Field *makeChild(Field &parent, const std::shared_ptr<const TypeShape> &shape, const QString &name, bool dimension);
    void growFields(Field &field, const LiteralNode &node, bool &added);
    std::optional<QString> topValue(int row, int top) const;
    const LiteralNode *topTree(int row, int top, std::optional<LiteralNode> &local) const;
    void followMaster();
    void buildNested();
    QString composeNested(int row, const pg_result *replacement, bool skip) const;
    void writeNested(const QString &literal);
    bool FObjectView = false;
    std::unique_ptr<Nested> FNested;
    std::unique_ptr<NestedSource> FNestedSource;

    struct Row {
        quint32 block;
        quint32 index;
        quint64 id;
    };
    void connectionGone(); // the connection closed: keep the rows, lose the cursor
    QString displayTextOf(int row, const Field &f, QByteArrayView v, bool null) const;
    // The encoding a value is decoded from (Connection::decodeIn): empty for UTF-8.
    QByteArray cellCodec(int row, int col) const;
    QString decodeCell(int row, int col, QByteArrayView v) const;
    int findRow(const Bookmark &mark) const;
    void checkBrowse(); // posts a pending edit before moving
    void removeCurrentRow(); // the current record leaves the rows (signals included)
    void throwLost() const;
    [[noreturn]] static void throwFieldRange(int col);
    // The libpq result and row index of the current record while it is browsed as fetched,
    // or null (editing, a pending row, no rows, a column out of range): the fast path of
    // Field::raw() and Field::isNull().
    pg_result *browsedRow(int col, int &index) const
    {
        if (FState != State::Browse || std::size_t(FCurrent) >= FRows.size() || unsigned(col) >= unsigned(FFieldCount))
            return nullptr;
        const Row &r = FRows[std::size_t(FCurrent)];
        if (r.block == PendingBlock)
            return nullptr;
        index = int(r.index);
        return FBlocks[r.block].get();
    }
    // ---- the settings rows were written under (dbdataset_session.cpp) -----------------------
    // How a change finds its row again is the RowIdentity's (FIdentity); the data set keeps the
    // settings each block of rows was written under, by which the row's values are read back.
    using Params = StatementParams;
    // At the open: whether the result's values need the search path or the monetary locale to
    // be read back (the catalog is asked about types of the user's not known yet), and the
    // settings the first block was written under.
    ReadSettingsPtr openReadSettings();
    // The reported settings now.
    ReadSettings reportedSettings() const;
    // `s` with the search path and monetary locale of `named` (a result whose first row's
    // first two columns hold them; none: not read), shared with the last block when alike.
    ReadSettingsPtr settingsOf(ReadSettings s, const pg_result *named) const;
    // The statement that reads the search path and the monetary locale.
    static const QByteArray &namedSettingsSql();
    // How the row identity runs its statements (RowIdentity::Run).
    detail::ResultPtr runForIdentity(const QByteArray &sql, const StatementParams &params, int resultFormat,
                                     const RowIdentity::Pins &pins);
    // A catalog look-up of the layer's own: inside the block that holds the result's cursor
    // under a savepoint, inside the caller's block protected, else as it is.
    detail::ResultPtr lookUp(const QByteArray &sql, const std::vector<unsigned> &types,
                             const std::vector<std::optional<QByteArray>> &values);
    // The OID of the relation `row` came from (the row relation column), 0 when not known.
    unsigned relationOf(const Row &row) const;
    // A change and the rows it reads run in UTF-8 whatever client encoding the user set since:
    // enterUtf8 sets it when the session is in another and returns that one's name (empty:
    // nothing set), leaveUtf8 sets the user's back. The statement text of a fetch that does
    // both around its FETCH: empty when the session reads UTF-8.
    QByteArray enterUtf8();
    void leaveUtf8(const QByteArray &was);
    QByteArray utf8Around(const QByteArray &sql) const;
    QByteArray returningList() const;
    // Whether the columns a change returned come from the shown table's columns (their origins).
    bool reachedShownColumns(const pg_result *res) const;
    // The follower's sentence on the shown table; empty without a follower or a finding.
    QString shownTableMoved() const;
    TableFollower FTableFollower;
    // Runs the change `statement` makes of the WHERE that finds `row` (none for an insertion),
    // `found` called once the row is found and before the statement runs.
    // `written` takes the settings the statement's returned row was written under.
    detail::ResultPtr runChange(const Row *row, const std::function<QByteArray(const QByteArray &where)> &statement,
                                Params params, const std::function<void()> &found = {},
                                ReadSettingsPtr *written = nullptr);
    // The block just added (a result read, a change's returned row) gets its settings.
    void pushBlock(detail::ResultPtr res, const QByteArray &codec, ReadSettingsPtr read);
    static constexpr quint32 PendingBlock = 0xffffffffu;
    using OptBytes = std::optional<QByteArray>;

    pg_result *blockOf(const Row &row) const { return FBlocks[row.block].get(); }
    const Row &rowAt(int row) const;
    void requireActive() const;
    void requireRecord() const;
    void setupFields(const pg_result *res);
    void resolveUpdatable();
    // canModify, but a look-up that fails throws its error (nothing is decided).
    bool decideUpdatable();
    void requireModifiable(); // decideUpdatable, and read-only refused
    void addBlock(detail::ResultPtr res, const QByteArray &codec, ReadSettingsPtr read);
    bool fetchBlock();
    bool sendFetch();
    // Takes the answer on its way (a block of rows, or the end of the layer's block sent for this
    // result alone); never throws. False when the wait was given up on behalf of another call
    // (Connection::awaitAnswer): the answer stays on its way, this result's.
    bool collectFetch();
    void prefetch();
    void pumpFetch();
    // The cursor is done with (`complete`: it gave its last row): closed, the answer of it on its
    // way taken first (a FETCH not wanted any more is cancelled where that costs no other result
    // anything), and the layer's block ended when it was its last result. Returns the error of
    // an end that did not store what a statement that may change data did; otherwise empty.
    QString releaseCursor(bool complete);
    // For Connection::leaveOwnBlock: the rest of the rows read, as fetchAll reads them, with
    // `between` called after each block (the call's waiter: the window repaints, Esc stops).
    void readRestForBlockEnd(const std::function<void()> &between);
    // The layer's block this result read from ended (Connection::ownBlockEnded): the cursor is
    // gone; unless it had given its last row, the rest is lost, and `why` says why (empty: the
    // block's end alone).
    void ownCursorEnded(const QString &why);
    void noteHoldChanged() { emit holdChanged(); }
    // A statement of the user's that may change data, read to its end, whose block's COMMIT
    // failed: its effects are not stored, which the read that brings its last rows says.
    void raiseEndFailure(const QString &error);
    // A block asked for ahead inside the layer's own block holds that block open, and with it
    // the locks of the tables the result reads: once its answer has come while nobody reads
    // (the caller waits in the event loop), the answer is taken and the block ended, its
    // COMMIT sent without waiting and taken as a block fetched ahead is (FEndSent).
    void watchAnswer();
    void answerArrived();
    void queueAnswerCheck();
    static constexpr int kPumpRows = 256; // rows read between two looks at the block on its way
    void closeCursor(); // releaseCursor, never throwing
    void releaseResult();
    // From this many rows on a released result is freed away from the calling thread.
    static constexpr std::size_t kFreeAsideRows = 65536;
    void emitData();
    void emitRecord();
    void setState(State s);
    void beginEditBuffer();
    QByteArrayView currentRaw(int col) const;
    bool currentIsNull(int col) const;
    void setBuffer(int col, OptBytes value);
    quint64 newId() { return ++FIdCounter; }

    Connection *FConn = nullptr;
    State FState = State::Inactive;
    std::vector<Field> FFields; // reserved to its size at setup: Field references stay valid
    int FFieldCount = 0;        // FFields.size(), read for every value without a division
    std::vector<detail::ResultPtr> FBlocks;
    std::vector<QByteArray> FBlockCodec; // per block: the encoding it arrived in
    std::vector<ReadSettingsPtr> FBlockRead; // per block: the settings it was written under
    // The values of the result need the search path or the monetary locale to be read back
    // (regclass and its kin, money, or types made of them): each block reads them.
    bool FReadsNamed = false;
    detail::RowIndex<Row> FRows; // grows in place: see dbrowindex.h
    int FCurrent = 0;
    bool FEof = true;
    bool FBof = true;
    bool FFetchedAll = true;
    int FFetchRows = 1000;
    int FNextFetch = 1000;
    int FMaxFetchRows = 0;
    Source FSource;
    int FDisabled = 0;
    bool FPendingData = false;
    bool FPendingRecord = false;
    // Whether recordChanged has ever been connected: a data set nobody watches (a reader of a
    // catalog list, an export) does not send the signal at every row it moves to. Never
    // cleared, so a listener is never missed.
    bool FRecordWatched = false;
    quint64 FIdCounter = 0;
    // editing
    bool FReadOnly = false;
    bool FUpdatable = false;
    bool FUpdatableKnown = false;
    QString FLost; // why the rest of the result can no longer be fetched
    QStringList FNotices; // what the server said while later blocks were fetched
    // Moves the connection's notices from index `from` on (those that came since) to FNotices.
    void keepNotices(qsizetype from);
    detail::ResultPtr FFetched; // a block fetched ahead, not yet added
    QByteArray FFetchedCodec;   // the encoding it arrived in
    ReadSettingsPtr FFetchedRead; // the settings it was written under
    bool FFetchInUtf8 = false;  // ... in UTF-8, set around its FETCH (utf8Around)
    bool FLocksAsked = false;   // ... with the tables the layer's block holds locked
    bool FCursorDone = false;   // the cursor has given its last row (a block came short)
    QString FCursorGone;        // why the cursor went before it was read to its end
    QString FEndFailure;        // the block's end sent for this result did not store it
    QString FFetchError;        // why the block fetched ahead failed
    bool FFetchStopped = false; // ... because the user stopped it (Esc, the call waiter's cancel)
    bool FLostStopped = false;  // FLost: the user stopped the reading of the rest
    int FFetchWanted = 0;
    bool FFetchGuarded = false;
    bool FEndSent = false; // the answer on its way is that of the layer's block's end (CLOSE; COMMIT)
    QSocketNotifier *FAnswerWatch = nullptr; // the connection's socket while FEndSent or a
                                             // block asked for ahead in the layer's block comes
    // The base table a change writes to and the column behind each field, as the catalog
    // showed them when the result was found changeable: how a change finds its row again.
    RowIdentity FIdentity;
    bool FRowRelation = false; // asked for: the last column is the rows' relation
    int FRelationColumn = -1;  // that column's number in the result, or -1
    std::vector<std::optional<OptBytes>> FBuffer; // pending values (unset / NULL / bytes)
    int FInsertAt = -1; // row index of a record being inserted
    // The rows changed by posts inside the caller's open block (generation
    // FBlockChangesGeneration), each as it was before its first change in the block, so that
    // the rows can be put back when the block is rolled back (explicitly, or by the server
    // with a lost connection).
    // Each change is kept with its place on the connection's change clock, so that a rollback
    // to a savepoint puts back the changes made after that savepoint alone.
    struct BlockChange {
        enum Kind { Updated, Inserted, Deleted } kind;
        Row before;   // Updated: the row's place in the blocks before; Deleted: the row itself
        int position; // Deleted: the row index it had
        quint64 clock;
    };
    std::vector<BlockChange> FBlockChanges;
    quint64 FBlockChangesGeneration = 0;
    void noteBlockChange(BlockChange::Kind kind, const Row &before, int position);
    // Puts back the changes of block `generation` noted between the clocks `since` and
    // `until`; a whole block's (`wholeBlock`) also cancels a record being inserted.
    void restoreRolledBack(quint64 generation, quint64 since, quint64 until, bool wholeBlock);
};

// The value of a field at the current record: straight from the libpq result while a fetched
// row is browsed, from the edit buffer otherwise.
inline bool Field::isNull() const
{
    int index = 0;
    if (pg_result *res = FOwner->browsedRow(FIndex, index))
        return PQgetisnull(res, index, FIndex) != 0;
    return FOwner->currentIsNull(FIndex);
}

inline QByteArrayView Field::raw() const
{
    int index = 0;
    if (pg_result *res = FOwner->browsedRow(FIndex, index))
        return QByteArrayView(PQgetvalue(res, index, FIndex), PQgetlength(res, index, FIndex));
    return FOwner->currentRaw(FIndex);
}

inline std::optional<QByteArrayView> Field::value() const
{
    int index = 0;
    if (pg_result *res = FOwner->browsedRow(FIndex, index)) {
        // A value of some length is not NULL: libpq is asked whether it is only for an empty one.
        const int length = PQgetlength(res, index, FIndex);
        if (length == 0 && PQgetisnull(res, index, FIndex))
            return std::nullopt;
        return QByteArrayView(PQgetvalue(res, index, FIndex), length);
    }
    if (FOwner->currentIsNull(FIndex))
        return std::nullopt;
    return FOwner->currentRaw(FIndex);
}

} // namespace db
