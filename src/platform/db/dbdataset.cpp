#include "platform/db/dbdataset.h"
#include "platform/db/dbblockend.h"

#include "platform/db/dbdispose.h"
#include "platform/db/dbnested_p.h"
#include "platform/db/dbtypeoids.h"
#include "platform/textcodec.h"

#include <QAbstractEventDispatcher>
#include <QMetaMethod>
#include <QPointer>
#include <QScopeGuard>
#include <QSocketNotifier>
#include <QThread>
#include <algorithm>
#include <cstring>
#include <utility>
#include <libpq-fe.h>

namespace db {

namespace {

Error usage(const QString &text) { return Error(Error::Kind::Usage, text); }

} // namespace

namespace {
// Every data set alive on this thread: a connection that goes away forgets itself in each
// one bound to it, so a query that outlives its connection (a window torn down after its
// connection window) never reaches the freed connection.
std::vector<DataSet *> &LiveDataSets()
{
    thread_local std::vector<DataSet *> sets;
    return sets;
}
} // namespace

DataSet::DataSet(QObject *parent) : QObject(parent)
{
    LiveDataSets().push_back(this);
    FIdentity.setRun([this](const QByteArray &sql, const StatementParams &params, int resultFormat,
                            const RowIdentity::Pins &pins) { return runForIdentity(sql, params, resultFormat, pins); });
}

DataSet::~DataSet()
{
    releaseResult();
    auto &sets = LiveDataSets();
    sets.erase(std::remove(sets.begin(), sets.end(), this), sets.end());
}

void DataSet::forgetConnection(const Connection *conn)
{
    for (DataSet *ds : LiveDataSets())
        if (ds->FConn == conn)
            ds->FConn = nullptr;
}

std::vector<DataSet *> DataSet::withUnpostedChanges(const Connection *conn)
{
    std::vector<DataSet *> out;
    for (DataSet *ds : LiveDataSets())
        if (ds->FConn == conn && conn && ds->anyFieldChanged())
            out.push_back(ds);
    return out;
}

namespace {

void queuedWork(QObject *context, std::function<void()> work)
{
    QMetaObject::invokeMethod(context, std::move(work), Qt::QueuedConnection);
}

DeferredWork &deferredWorkSlot()
{
    static DeferredWork defer = &queuedWork;
    return defer;
}

} // namespace

DeferredWork setDeferredWork(DeferredWork defer)
{
    return std::exchange(deferredWorkSlot(), defer ? defer : &queuedWork);
}

void DataSet::blockRolledBack(const Connection *conn, quint64 generation)
{
    for (DataSet *ds : LiveDataSets())
        if (ds->FConn == conn && !ds->FBlockChanges.empty() && ds->FBlockChangesGeneration == generation) {
            // The end is found inside a call (a loss often in a post of this very data set):
            // the rows are put back after it has returned, not under its feet.
            QPointer<DataSet> set(ds);
            deferredWorkSlot()(ds, [set, generation] {
                if (set)
                    set->restoreRolledBack(generation, 0, ~quint64(0), true);
            });
        }
}

std::vector<QPointer<DataSet>> DataSet::changedInBlock(const Connection *conn, quint64 generation)
{
    std::vector<QPointer<DataSet>> out;
    for (DataSet *ds : LiveDataSets())
        if (ds->FConn == conn && conn && !ds->FBlockChanges.empty() && ds->FBlockChangesGeneration == generation)
            out.emplace_back(ds);
    return out;
}

void DataSet::blockLearntRolledBack(const std::vector<QPointer<DataSet>> &sets, quint64 generation)
{
    for (const QPointer<DataSet> &set : sets)
        if (set)
            deferredWorkSlot()(set, [set, generation] {
                if (set)
                    set->restoreRolledBack(generation, 0, ~quint64(0), true);
            });
}

void DataSet::savepointRolledBack(const Connection *conn, quint64 generation, quint64 since, quint64 until)
{
    for (DataSet *ds : LiveDataSets())
        if (ds->FConn == conn && !ds->FBlockChanges.empty() && ds->FBlockChangesGeneration == generation) {
            QPointer<DataSet> set(ds);
            deferredWorkSlot()(ds, [set, generation, since, until] {
                if (set)
                    set->restoreRolledBack(generation, since, until, false);
            });
        }
}

void DataSet::noteBlockChange(BlockChange::Kind kind, const Row &before, int position)
{
    // Outside a caller's block (changes committed at once) there is nothing to take back.
    if (!FConn || !FConn->inTransaction())
        return;
    const quint64 generation = FConn->FBlockState.generation();
    if (generation != FBlockChangesGeneration) {
        // That block ended (committed or rolled back by the caller): its changes are decided.
        FBlockChanges.clear();
        FBlockChangesGeneration = generation;
    }
    // A row keeps the state from before its first change in the block, or since the latest
    // savepoint that stands, which a rollback to that savepoint puts back.
    if (kind == BlockChange::Updated)
        for (const BlockChange &c : FBlockChanges)
            if (c.before.id == before.id && c.clock > FConn->FBlockState.savepointFloor())
                return;
    FBlockChanges.push_back({kind, before, position, FConn->FBlockState.noteChange()});
}

void DataSet::restoreRolledBack(quint64 generation, quint64 since, quint64 until, bool wholeBlock)
{
    // Changes of a later block (posted before this call came) are not this block's.
    if (FBlockChanges.empty() || FBlockChangesGeneration != generation || FState == State::Inactive)
        return;
    std::vector<BlockChange> changes;
    std::vector<BlockChange> kept;
    for (const BlockChange &c : FBlockChanges)
        (c.clock > since && c.clock < until ? changes : kept).push_back(c);
    if (changes.empty())
        return;
    FBlockChanges = std::move(kept);
    // A record being inserted cannot be posted in a block that is gone; after a rollback to a
    // savepoint the block goes on and it stays. A record being edited keeps what was typed
    // (over the values put back), unless its row goes.
    if (FState == State::Insert && wholeBlock)
        cancel();
    const quint64 insertingId = FState == State::Insert ? FRows[std::size_t(FInsertAt)].id : 0;
    const quint64 currentId = FRows.empty() ? 0 : FRows[std::size_t(FCurrent)].id;
    // The latest change first: each undoes its own step on the rows as they stood after it.
    for (auto it = changes.rbegin(); it != changes.rend(); ++it) {
        const int at = findRow(Bookmark{it->before.id, -1});
        switch (it->kind) {
        case BlockChange::Updated:
            if (at >= 0) {
                FRows[std::size_t(at)].block = it->before.block;
                FRows[std::size_t(at)].index = it->before.index;
                emit rowChanged(at);
            }
            break;
        case BlockChange::Inserted:
            if (at >= 0) {
                if (FState == State::Edit && at == FCurrent) {
                    FBuffer.clear();
                    setState(State::Browse);
                }
                emit rowsAboutToBeRemoved(at, at);
                FRows.erase(FRows.begin() + at);
                emit rowsRemoved(at, at);
            }
            break;
        case BlockChange::Deleted: {
            if (at >= 0)
                break;
            const int to = std::clamp(it->position, 0, int(FRows.size()));
            emit rowsAboutToBeInserted(to, to);
            FRows.insert(FRows.begin() + to, it->before);
            emit rowsInserted(to, to);
            break;
        }
        }
    }
    if (insertingId)
        FInsertAt = findRow(Bookmark{insertingId, -1});
    // The current record stays the same row where it is still there.
    const int now = findRow(Bookmark{currentId, -1});
    FCurrent = now >= 0 ? now : std::clamp(FCurrent, 0, std::max(0, int(FRows.size()) - 1));
    FEof = FRows.empty();
    FBof = FRows.empty();
    emitData();
    emitRecord();
}

namespace {

// About this many bytes of rows per block (libpq's measure of the result), half the
// server's default working memory.
constexpr long long kFetchBlockBytes = 2 << 20;

// The rows of the block after one of `rows` rows (`block`, the last one fetched).
int grownFetch(int rows, const pg_result *block, int firstRows, int maxRows)
{
    // Blocks grow fourfold up to 256 times the first, or to the caller's bound. Without one,
    // a block is also kept to about kFetchBlockBytes: the server writes each FETCH's rows into
    // a store of its own before it sends them, and a store past its working memory goes to
    // a file on disk, which made large blocks of wide rows slower than many small ones.
    if (maxRows > 0)
        return std::min(rows * 4, maxRows);
    long long cap = (long long)firstRows * 256;
    const int n = block ? PQntuples(block) : 0;
    if (n > 0) {
        const long long perRow = std::max<long long>(1, (long long)PQresultMemorySize(block) / n);
        cap = std::min(cap, std::max<long long>(firstRows, kFetchBlockBytes / perRow));
    }
    return int(std::min<long long>((long long)rows * 4, cap));
}

} // namespace

// ---- opening and closing ---------------------------------------------------------------

void DataSet::openOn(Connection *conn, detail::ResultPtr first, const Source &source)
{
    releaseResult();
    FConn = conn;
    conn->attach(this);
    FSource = source;
    if (source.ownBlock)
        conn->joinOwnBlock(this, source.mayWrite);
    FLost.clear();
    FLostStopped = false;
    FCursorGone.clear();
    FEndFailure.clear();
    setupFields(first.get());
    const int got = PQntuples(first.get());
    FCursorDone = got < FFetchRows;
    FFetchedAll = source.cursor.isEmpty() || FCursorDone;
    FNextFetch = grownFetch(FFetchRows, first.get(), FFetchRows, FMaxFetchRows);
    const QByteArray codec = conn->iconvNow();
    ReadSettingsPtr read = openReadSettings();
    addBlock(std::move(first), codec, std::move(read));
    setupObjectFields();
    QString failed;
    if (FFetchedAll)
        failed = releaseCursor(true);
    FFetchWanted = FFetchRows;
    FUpdatableKnown = false;
    FUpdatable = false;
    FCurrent = 0;
    FBof = true;
    FEof = FRows.empty();
    FState = State::Browse;
    prefetch();
    emit afterOpen();
    emit stateChanged();
    noteHoldChanged();
    if (!failed.isEmpty() && FSource.mayWrite)
        raiseEndFailure(failed);
}

void DataSet::setupFields(const pg_result *cres)
{
    auto *res = const_cast<PGresult *>(cres);
    FFields.clear();
    FFieldCount = 0;
    int n = PQnfields(res);
    // The rows' relation, asked for as the last column: the table's tableoid (system column
    // number -6, which the protocol carries as an unsigned 16-bit number), of the same table as
    // the first column.
    FRelationColumn = -1;
    if (FRowRelation && n >= 2 && PQftype(res, n - 1) == 26 && qint16(PQftablecol(res, n - 1)) == -6
        && PQftable(res, n - 1) != 0 && PQftable(res, n - 1) == PQftable(res, 0))
        FRelationColumn = --n;
    FFields.reserve(std::size_t(n)); // no reallocation below: fields never move
    for (int i = 0; i < n; ++i) {
        Field &f = FFields.emplace_back(this, i);
        const char *name = PQfname(res, i);
        f.FName = FConn ? FConn->decode(name, int(std::strlen(name))) : textcodec::fromUtf8(name);
        f.describe(PQftype(res, i), PQfmod(res, i), fieldTypeOf(PQftype(res, i)));
        f.FTableOid = PQftable(res, i);
        f.FTableColumn = PQftablecol(res, i);
        f.FReadOnly = FReadOnly;
    }
    FFieldCount = int(FFields.size());
}

void DataSet::close()
{
    if (FState == State::Inactive)
        return;
    emit beforeClose();
    releaseResult();
    emit afterClose();
    emit stateChanged();
}

void DataSet::releaseResult()
{
    if (FInsertAt >= 0)
        FInsertAt = -1;
    closeCursor();
    if (FConn)
        FConn->detach(this);
    FFetched.reset();
    FFetchError.clear();
    FFetchStopped = false;
    FNotices.clear();
    if (FRows.size() >= kFreeAsideRows) {
        // A large result: its blocks and row index are freed on the freeing thread, so that
        // running the next statement does not wait for them (nothing here refers to them
        // any more once they are moved out).
        struct Held {
            std::vector<detail::ResultPtr> blocks;
            detail::RowIndex<Row> rows;
        };
        auto held = std::make_unique<Held>(Held{std::move(FBlocks), std::move(FRows)});
        detail::FreeAside([h = std::shared_ptr<Held>(std::move(held))]() mutable { h.reset(); });
    }
    FBlocks.clear();
    FBlockCodec.clear();
    FBlockRead.clear();
    FReadsNamed = false;
    FFetchedRead.reset();
    FRows.clear();
    FFields.clear();
    FFieldCount = 0;
    FBuffer.clear();
    FBlockChanges.clear();
    FIdentity.clear();
    FNested.reset();
    FRelationColumn = -1;
    FCurrent = 0;
    FEof = FBof = true;
    FFetchedAll = true;
    FCursorDone = false;
    FCursorGone.clear();
    FEndFailure.clear();
    FLost.clear();
    FLostStopped = false;
    FState = State::Inactive;
}

void DataSet::connectionGone()
{
    if (!FFetchedAll && FLost.isEmpty())
        FLost = QStringLiteral("接続が閉じられました。");
    FSource.cursor.clear();
    FConn = nullptr;
    FEndSent = false;
    if (FAnswerWatch) {
        // Its socket goes with the connection.
        FAnswerWatch->setEnabled(false);
        FAnswerWatch->deleteLater();
        FAnswerWatch = nullptr;
    }
}

void DataSet::setReadOnly(bool on)
{
    FReadOnly = on;
    for (Field &f : FFields)
        f.FReadOnly = on;
    FUpdatableKnown = false;
}

// ---- fetching ------------------------------------------------------------------------------

void DataSet::pushBlock(detail::ResultPtr res, const QByteArray &codec, ReadSettingsPtr read)
{
    FBlocks.push_back(std::move(res));
    FBlockCodec.push_back(codec);
    FBlockRead.push_back(read ? std::move(read) : settingsOf(reportedSettings(), nullptr));
}

void DataSet::addBlock(detail::ResultPtr res, const QByteArray &codec, ReadSettingsPtr read)
{
    const int n = PQntuples(res.get());
    const auto block = quint32(FBlocks.size());
    pushBlock(std::move(res), codec, std::move(read));
    for (int i = 0; i < n; ++i)
        FRows.push_back({block, quint32(i), newId()});
    if (FNested)
        noteNestedBlock(block);
}

void DataSet::throwLost() const
{
    // Stopped by the user, the rest is not lost to a failure: it was not wanted.
    if (FLostStopped)
        throw Error(Error::Kind::Cancelled,
                    QStringLiteral("行の読み込みを中止しました。表示中の行は結果の一部です。"));
    throw Error(Error::Kind::ResultLost,
                QStringLiteral("結果の残りの行を取得できません。表示中の行は結果の一部です。\n") + FLost);
}


bool DataSet::sendFetch()
{
    // Outside the caller's block only: there a failed fetch would abort the block, so
    // those fetches run synchronously under a savepoint instead.
    Connection *c = FConn;
    c->settle();
    const bool guard = c->FOwnReaders.size() > 1; // other results read from the layer's block
    QByteArray sql = "FETCH FORWARD " + QByteArray::number(FNextFetch) + " FROM " + FSource.cursor;
    // The settings the block is written under go with it, in the same exchange.
    if (FReadsNamed)
        sql += "; " + namedSettingsSql();
    // The tables the layer's block holds locked, read again after a result joined it.
    FLocksAsked = c->ownLocksStale();
    if (FLocksAsked)
        sql += "; " + Connection::ownLocksSql();
    // The rows come in UTF-8 whatever client encoding the user set since the result opened:
    // another would bring some characters as others (SJIS: ¥ as \, 〜 as ～).
    const QByteArray inUtf8 = utf8Around(sql);
    FFetchInUtf8 = !inUtf8.isEmpty();
    if (FFetchInUtf8)
        sql = inUtf8;
    if (guard)
        sql = savepointMake(kFetchSavepoint) + "; " + sql + "; " + savepointRelease(kFetchSavepoint);
    if (PQsendQuery(c->FConn, sql.constData()) != 1) {
        FFetchError = QString::fromLocal8Bit(PQerrorMessage(c->FConn)).trimmed();
        return false;
    }
    ++c->FRoundTrips;
    c->FPendingFetch = this;
    FFetchWanted = FNextFetch;
    FFetchGuarded = guard;
    FEndSent = false;
    watchAnswer();
    return true;
}

void DataSet::watchAnswer()
{
    // A thread without an event loop has no idle time to find: there the answer is taken when
    // the result is read further or anything else is sent on the connection.
    Connection *c = FConn;
    if (!c || !c->FConn || thread() != QThread::currentThread() || !QAbstractEventDispatcher::instance())
        return;
    const int socket = PQsocket(c->FConn);
    if (socket < 0)
        return;
    if (FAnswerWatch && FAnswerWatch->socket() != socket) {
        FAnswerWatch->setEnabled(false);
        FAnswerWatch->deleteLater();
        FAnswerWatch = nullptr;
    }
    if (!FAnswerWatch) {
        FAnswerWatch = new QSocketNotifier(socket, QSocketNotifier::Read, this);
        connect(FAnswerWatch, &QSocketNotifier::activated, this, &DataSet::answerArrived);
    }
    FAnswerWatch->setEnabled(true);
}

void DataSet::queueAnswerCheck()
{
    if (FAnswerWatch)
        QMetaObject::invokeMethod(this, &DataSet::answerArrived, Qt::QueuedConnection);
}

void DataSet::answerArrived()
{
    Connection *c = FConn;
    if (!FAnswerWatch)
        return;
    // Taken already (by the reader, or before another statement was sent), or the connection
    // is inside another call (which took it before it began): nothing is waited for here.
    if (!c || !c->FConn || c->FPendingFetch != this || c->FBusy) {
        FAnswerWatch->setEnabled(false);
        return;
    }
    // What has come is read without waiting; the server never stalls on a full socket while
    // the rows wait for the reader.
    const qsizetype said = c->FNotices.size();
    const bool read = PQconsumeInput(c->FConn) != 0;
    const bool whole = !read || !PQisBusy(c->FConn);
    keepNotices(said);
    if (!whole)
        return; // the rest of the answer is on its way
    FAnswerWatch->setEnabled(false);
    // A reader in a loop (the rest of the result read, Ctrl+End) takes the block itself and
    // asks for the next one at once.
    if (controlsDisabled())
        return;
    c->FPendingFetch = nullptr;
    collectFetch();
    c->closeIfAsked();
    if (!FConn || !c->FConn)
        return;
    // The cursor has given its last row and this result is the only one its block holds: the
    // block ends now, not when the reader comes for the rows (they are here), so that the
    // session holds nothing while the result waits.
    if (FCursorDone && !FSource.cursor.isEmpty() && c->sendOwnBlockEnd(this, FSource.cursor)) {
        FSource.cursor.clear();
        FEndSent = true;
        watchAnswer();
    } else {
        // The other results of the block ask for their next block in turn, one at a time.
        const std::vector<DataSet *> readers = c->FOwnReaders;
        try {
            for (DataSet *ds : readers)
                if (!c->FPendingFetch)
                    ds->prefetch();
        } catch (const Error &) {
            // Nothing asked for now: each result asks when it is read further.
        }
    }
    noteHoldChanged();
}

QStringList DataSet::takeNotices()
{
    QStringList out;
    out.swap(FNotices);
    return out;
}

void DataSet::keepNotices(qsizetype from)
{
    Connection *c = FConn;
    if (!c || from >= c->FNotices.size())
        return;
    FNotices.append(c->FNotices.mid(from));
    c->FNotices.resize(from);
}

bool DataSet::collectFetch()
{
    // Takes the answer of a FETCH (or of the block's end) sent before; never throws (it may run
    // inside another caller's statement). A failure is kept for the next fetch to raise. What
    // the server says while the block comes is this result's, not that statement's.
    Connection *c = FConn;
    const qsizetype said = c->FNotices.size();
    const auto keep = qScopeGuard([this, said] { keepNotices(said); });
    if (FAnswerWatch)
        FAnswerWatch->setEnabled(false);
    // A large block or a slow statement may take long to come: the window keeps painting and
    // Esc cancels the fetch (which then fails as any failed fetch does), or, waited for on
    // behalf of another call, gives the wait up and leaves the answer to this result.
    bool whole = false;
    try {
        whole = c->awaitAnswer();
    } catch (const Error &) {
        whole = true; // the connection went: the results below say so
    }
    if (!whole) {
        c->FPendingFetch = this;
        watchAnswer();
        return false;
    }
    const bool ending = std::exchange(FEndSent, false);
    detail::ResultPtr rows, named, locks;
    QString error;
    bool stopped = false;
    bool committed = false;
    // The error is kept for this data set; a lost connection is still news to the caller of
    // the statement this may run inside, whose error then says why too.
    const bool lossReported = c->FLossReported;
    while (PGresult *r = c->FConn ? PQgetResult(c->FConn) : nullptr) {
        detail::ResultPtr part(r);
        c->noteLoss(r);
        const ExecStatusType st = PQresultStatus(r);
        if (st == PGRES_COMMAND_OK && std::strcmp(PQcmdStatus(r), "COMMIT") == 0)
            committed = true;
        if (st == PGRES_TUPLES_OK) {
            if (!rows)
                rows = std::move(part);
            else if (FReadsNamed && !named)
                named = std::move(part); // the settings the rows were written under
            else if (!locks)
                locks = std::move(part); // the tables the layer's block holds locked
        } else if (st != PGRES_COMMAND_OK && error.isEmpty()) {
            try {
                c->raiseFromResult(r, Connection::Filter::Never);
            } catch (const Error &e) {
                error = e.message;
                stopped = e.kind == Error::Kind::Cancelled;
            }
        }
    }
    c->noteLoss(nullptr);
    c->FLossReported = lossReported;
    if (ending) {
        // The layer's block ended for this result alone; its rows are all here. An end that did
        // not store what a statement that may change data did is said when they are read.
        if (!committed && c->FConn && PQtransactionStatus(c->FConn) != PQTRANS_IDLE) {
            ++c->FRoundTrips;
            detail::ResultPtr(PQexec(c->FConn, "ROLLBACK"));
        }
        c->afterCommand();
        c->ownBlockEnded(committed ? QString() : error);
        if (!committed && FSource.mayWrite)
            FEndFailure = error.isEmpty() ? QStringLiteral("接続が閉じられました。") : error;
        return true;
    }
    c->afterCommand();
    if (error.isEmpty() && !rows)
        error = c->FConn ? QString::fromLocal8Bit(PQerrorMessage(c->FConn)).trimmed() : QStringLiteral("接続が閉じられました。");
    if (!error.isEmpty()) {
        FFetchError = error;
        FFetchStopped = stopped;
        try {
            if (FFetchGuarded && c->FConn && PQtransactionStatus(c->FConn) == PQTRANS_INERROR) {
                ++c->FRoundTrips;
                detail::ResultPtr(PQexec(c->FConn, savepointUndo(kFetchSavepoint).constData()));
                c->afterCommand();
            }
            // The cursor failed with its block of rows: the layer's block lets it go, and ends
            // when it was its last result or failed with it.
            FSource.cursor.clear();
            c->leaveReader(this, QByteArray(), false, error);
        } catch (const Error &) {
            // A lost connection: the next statement says so.
        }
        return true;
    }
    FFetched = std::move(rows);
    FFetchedCodec = FFetchInUtf8 ? QByteArray() : c->iconvNow(); // the encoding the rows arrived in
    FFetchedRead = settingsOf(reportedSettings(), named.get());
    if (PQntuples(FFetched.get()) < FFetchWanted)
        FCursorDone = true;
    if (std::exchange(FLocksAsked, false) && locks)
        c->noteOwnLocks(locks.get(), FFetchedCodec);
    return true;
}

bool DataSet::fetchBlock()
{
    if (FFetchedAll)
        return false;
    if (!FLost.isEmpty())
        throwLost();
    Connection *c = FConn;
    // A connection busy in another call refuses the fetch; the result stays as it is and
    // can be read further once the call has returned.
    if (c)
        c->requireIdle();
    if (c && c->FPendingFetch == this) {
        c->FPendingFetch = nullptr;
        const bool taken = collectFetch();
        c->closeIfAsked(); // a close asked during the wait: the block's error tells why
        if (!taken)
            c->throwAbandoned(); // read on behalf of another call, which Esc stopped
    }
    if (!FFetched && FFetchError.isEmpty()) {
        if (!c || !c->FConn) {
            FLost = QStringLiteral("接続が閉じられました。");
            throwLost();
        }
        if (FSource.cursor.isEmpty() || (!FSource.ownBlock && c->FBlockState.generation() != FSource.generation)) {
            FLost = FCursorGone.isEmpty() ? QString::fromUtf16(kCursorEndedWithBlockText) : FCursorGone;
            FSource.cursor.clear();
            throwLost();
        }
        c->requireOpen();
        if (!FSource.ownBlock) {
            // In the caller's block: under a savepoint, so that a failure spares the block.
            const QByteArray sql = "FETCH FORWARD " + QByteArray::number(FNextFetch) + " FROM " + FSource.cursor;
            FFetchWanted = FNextFetch;
            const qsizetype said = c->FNotices.size();
            const auto keep = qScopeGuard([this, said] { keepNotices(said); });
            try {
                c->protect([&] {
                    // In UTF-8 (see sendFetch); a failure takes the SET back with the savepoint.
                    const QByteArray was = enterUtf8();
                    FFetched = c->run(sql, Connection::Filter::Never);
                    FFetchedCodec = c->iconvNow();
                    ReadSettings read = reportedSettings();
                    detail::ResultPtr named;
                    if (FReadsNamed)
                        named = c->run(namedSettingsSql(), Connection::Filter::Never);
                    FFetchedRead = settingsOf(std::move(read), named.get());
                    leaveUtf8(was);
                });
            } catch (const Error &e) {
                FFetchError = e.message;
                FFetchStopped = e.kind == Error::Kind::Cancelled;
            }
        } else if (sendFetch()) {
            c->FPendingFetch = nullptr;
            const bool taken = collectFetch();
            c->closeIfAsked();
            if (!taken)
                c->throwAbandoned();
        }
    }
    if (!FFetchError.isEmpty() || !FFetched) {
        FLost = FFetchError.isEmpty() ? QStringLiteral("カーソルから行を取得できませんでした。") : FFetchError;
        FLostStopped = FFetchStopped;
        FFetchError.clear();
        FFetchStopped = false;
        FSource.cursor.clear();
        noteHoldChanged();
        throwLost();
    }
    detail::ResultPtr res = std::move(FFetched);
    const int got = PQntuples(res.get());
    const int wanted = FFetchWanted;
    FNextFetch = grownFetch(FNextFetch, res.get(), FFetchRows, FMaxFetchRows);
    addBlock(std::move(res), FFetchedCodec, std::move(FFetchedRead));
    if (got < wanted) {
        FFetchedAll = true;
        FCursorDone = true;
        QString failed = releaseCursor(true);
        if (failed.isEmpty())
            failed = std::exchange(FEndFailure, QString());
        emitData();
        noteHoldChanged();
        if (!failed.isEmpty() && FSource.mayWrite)
            raiseEndFailure(failed);
    } else {
        prefetch();
        emitData();
    }
    return got > 0;
}

void DataSet::raiseEndFailure(const QString &error)
{
    throw Error(Error::Kind::Server, QStringLiteral("結果の行はすべて読み込みましたが、トランザクションを終えられなかったため、"
                                                    "この文による変更は保存されていません。\n")
                                         + error);
}

void DataSet::pumpFetch()
{
    // The block asked for ahead arrives while this one is read: what the server has sent so
    // far is taken from the socket and parsed into its result now, so the server never
    // stalls on a full socket buffer while the caller works through the rows it has.
    // Never blocks: only bytes already received are read.
    Connection *c = FConn;
    if (!c || c->FPendingFetch != this || c->FBusy || !c->FConn)
        return;
    const qsizetype said = c->FNotices.size();
    const bool whole = PQconsumeInput(c->FConn) == 0 || !PQisBusy(c->FConn);
    keepNotices(said);
    // The socket emptied here: its watch would not learn that the answer is whole.
    if (whole && FAnswerWatch && FAnswerWatch->isEnabled())
        queueAnswerCheck();
}

void DataSet::prefetch()
{
    // While the caller reads this block, the server already prepares the next one: one block
    // ahead, no more, so that a result that waits costs the server that block alone.
    Connection *c = FConn;
    if (!FFetchedAll && !FCursorDone && !FSource.cursor.isEmpty() && FSource.ownBlock && FLost.isEmpty() && !FFetched
        && FFetchError.isEmpty() && c && c->isConnected() && !c->FBusy && !c->FPendingFetch && c->readsInOwnBlock(this))
        sendFetch();
}

QString DataSet::releaseCursor(bool complete)
{
    Connection *c = FConn;
    if (c && c->FPendingFetch == this) {
        // An answer of this result on its way. A FETCH is not wanted any more: the server stops
        // it where its failure costs no other result anything (the block's only result, or a
        // FETCH under its own savepoint); the end of the block sent for it alone comes at once.
        if (!FEndSent && c->FConn && (FFetchGuarded || c->FOwnReaders.size() <= 1))
            c->cancel();
        c->FPendingFetch = nullptr;
        collectFetch();
    }
    FFetched.reset();
    FFetchError.clear();
    FFetchStopped = false;
    if (FSource.cursor.isEmpty())
        return QString();
    const QByteArray name = std::exchange(FSource.cursor, QByteArray());
    if (!c || !c->isConnected())
        return QString();
    if (FSource.ownBlock) {
        if (!c->readsInOwnBlock(this))
            return QString(); // gone with the layer's block
        try {
            return c->leaveReader(this, name, complete);
        } catch (const Error &e) {
            return e.message;
        }
    }
    // In the caller's block: the cursor lives as long as the block; a later block is none of its.
    if (c->FBlockState.generation() == FSource.generation) {
        try {
            if (c->inTransaction())
                c->protect([&] { c->run("CLOSE " + name, Connection::Filter::Never); });
        } catch (const Error &) {
            // Closing is best effort: the cursor goes with its block or connection anyway.
        }
    }
    return QString();
}

void DataSet::closeCursor()
{
    releaseCursor(FCursorDone);
}

void DataSet::ownCursorEnded(const QString &why)
{
    if (!FSource.cursor.isEmpty()) {
        FSource.cursor.clear();
        if (!FCursorDone)
            FCursorGone = why.isEmpty() ? QString::fromUtf16(kCursorEndedWithBlockText) : why;
    }
    noteHoldChanged();
}

bool DataSet::holdsBlock() const
{
    return !FFetchedAll && FSource.ownBlock && !FSource.cursor.isEmpty() && FConn && FConn->readsInOwnBlock(this);
}

QStringList DataSet::heldTables() const
{
    return holdsBlock() ? FConn->ownBlockLocks() : QStringList();
}

void DataSet::giveUpRest()
{
    if (FState == State::Inactive || FFetchedAll || !FLost.isEmpty())
        return;
    Connection *c = FConn;
    // A block of rows already on its way or here is kept: it costs nothing more.
    if (c && c->FPendingFetch == this && !FEndSent) {
        c->FPendingFetch = nullptr;
        if (!collectFetch())
            return;
    }
    if (FFetched) {
        const int got = PQntuples(FFetched.get());
        addBlock(std::move(FFetched), FFetchedCodec, std::move(FFetchedRead));
        FFetchedAll = got < FFetchWanted;
    }
    releaseCursor(FFetchedAll);
    if (!FFetchedAll) {
        FLost = QStringLiteral("読むのをやめました。");
        FLostStopped = true;
    }
    emitData();
    noteHoldChanged();
}

void DataSet::readRestForBlockEnd(const std::function<void()> &between)
{
    requireActive();
    disableControls();
    const auto enable = qScopeGuard([this] { enableControls(); });
    while (!FFetchedAll) {
        fetchBlock();
        between();
    }
}

bool DataSet::fetchMore()
{
    requireActive();
    return fetchBlock();
}

void DataSet::fetchAll()
{
    requireActive();
    if (FFetchedAll)
        return;
    disableControls();
    try {
        while (!FFetchedAll)
            fetchBlock();
    } catch (...) {
        enableControls();
        throw;
    }
    enableControls();
}

// ---- fields --------------------------------------------------------------------------------

void DataSet::throwFieldRange(int col)
{
    throw usage(QStringLiteral("列番号 %1 は範囲外です。").arg(col));
}

Field *DataSet::findField(const QString &name)
{
    // A column is found by its exact name first: of columns "a" and "A" each finds itself.
    // Only a name no column has exactly is looked for without regard to case, so the
    // program's own aliases (SchemaNm, which the server returns folded) are still found.
    for (const Qt::CaseSensitivity cs : {Qt::CaseSensitive, Qt::CaseInsensitive}) {
        for (Field &f : FFields)
            if (f.name().compare(name, cs) == 0)
                return &f;
        if (FNested)
            for (Field &f : FNested->fields)
                if (f.fullName().compare(name, cs) == 0)
                    return &f;
    }
    return nullptr;
}

Field &DataSet::fieldByName(const QString &name)
{
    if (Field *f = findField(name))
        return *f;
    throw usage(QStringLiteral("列 %1 が見つかりません。").arg(name));
}

// ---- navigation ---------------------------------------------------------------------------

void DataSet::requireActive() const
{
    if (FState == State::Inactive)
        throw usage(QStringLiteral("データセットが開かれていません。"));
}

void DataSet::requireRecord() const
{
    requireActive();
    if (FRows.empty())
        throw usage(QStringLiteral("レコードがありません。"));
}

void DataSet::checkBrowse()
{
    if (FState == State::Edit || FState == State::Insert)
        post();
}

void DataSet::first()
{
    requireActive();
    checkBrowse();
    FCurrent = 0;
    FBof = true;
    FEof = FRows.empty();
    emitRecord();
}

void DataSet::next()
{
    if (FState != State::Browse) { // the checks, out of the way of a reader of every row
        requireActive();
        checkBrowse();
    }
    if (std::size_t(FCurrent) + 1 < FRows.size() || (fetchBlock() && std::size_t(FCurrent) + 1 < FRows.size())) {
        ++FCurrent;
        if ((FCurrent & (kPumpRows - 1)) == 0)
            pumpFetch();
        FBof = false;
        FEof = false;
    } else {
        FEof = true;
    }
    emitRecord();
}

void DataSet::prior()
{
    requireActive();
    checkBrowse();
    if (FCurrent > 0) {
        --FCurrent;
        FBof = false;
        FEof = false;
    } else {
        FBof = true;
    }
    emitRecord();
}

void DataSet::last()
{
    requireActive();
    checkBrowse();
    fetchAll();
    FCurrent = FRows.empty() ? 0 : int(FRows.size()) - 1;
    FEof = true;
    FBof = FRows.empty();
    emitRecord();
}

bool DataSet::isEmpty()
{
    return FRows.empty();
}

void DataSet::setRecNo(int recNo)
{
    requireActive();
    checkBrowse();
    while (int(FRows.size()) < recNo && fetchBlock()) {
    }
    if (FRows.empty())
        return;
    FCurrent = std::clamp(recNo, 1, int(FRows.size())) - 1;
    FBof = FEof = false;
    emitRecord();
}

int DataSet::recordCount()
{
    if (FState == State::Inactive)
        return 0;
    fetchAll();
    return int(FRows.size());
}

// ---- direct access -------------------------------------------------------------------------

const DataSet::Row &DataSet::rowAt(int row) const
{
    if (row < 0 || std::size_t(row) >= FRows.size())
        throw usage(QStringLiteral("行番号 %1 は範囲外です。").arg(row));
    return FRows[std::size_t(row)];
}

bool DataSet::isNull(int row, int col) const
{
    if (col >= int(FFields.size()))
        return nestedIsNull(row, const_cast<DataSet *>(this)->field(col));
    const Row &r = rowAt(row);
    if (r.block == PendingBlock) {
        const auto &b = FBuffer[std::size_t(col)];
        return !b || !*b;
    }
    return PQgetisnull(blockOf(r), int(r.index), col) != 0;
}

QByteArrayView DataSet::raw(int row, int col) const
{
    if (col < 0 || col >= int(FFields.size()))
        throwFieldRange(col); // child fields have no text of their own in the result
    const Row &r = rowAt(row);
    if (r.block == PendingBlock) {
        const auto &b = FBuffer[std::size_t(col)];
        return b && *b ? QByteArrayView(**b) : QByteArrayView();
    }
    pg_result *res = blockOf(r);
    return QByteArrayView(PQgetvalue(res, int(r.index), col), PQgetlength(res, int(r.index), col));
}

QString DataSet::valueString(int row, int col) const
{
    if (col >= int(FFields.size()))
        return nestedText(row, const_cast<DataSet *>(this)->field(col), false);
    return decodeCell(row, col, raw(row, col));
}

QByteArray DataSet::cellCodec(int row, int col) const
{
    // Each block is decoded in the encoding it arrived in; values typed into the edit
    // buffer are held in UTF-8, the encoding the changes run in.
    const Row &r = rowAt(row);
    const bool buffered = r.block == PendingBlock
                          || (row == FCurrent && (FState == State::Edit || FState == State::Insert)
                              && FBuffer[std::size_t(col)]);
    if (buffered)
        return QByteArray();
    return FBlockCodec[r.block];
}

QString DataSet::decodeCell(int row, int col, QByteArrayView v) const
{
    return Connection::decodeIn(cellCodec(row, col), v.data(), int(v.size()));
}

QString DataSet::displayText(int row, int col) const
{
    if (col >= fieldCount() && col < allFieldCount())
        return nestedText(row, const_cast<DataSet *>(this)->field(col), true);
    if (col < 0 || col >= fieldCount())
        throw usage(QStringLiteral("列番号 %1 は範囲外です。").arg(col));
    return displayTextOf(row, FFields[std::size_t(col)], raw(row, col), isNull(row, col));
}

QString DataSet::displayTextOf(int row, const Field &f, QByteArrayView v, bool null) const
{
    if (null)
        return QString();
    QString text = formattedText(f.dataType(), v);
    return text.isNull() ? decodeCell(row, f.index(), v) : text;
}

QString DataSet::displayBeginning(int row, int col, int maxChars, bool *more) const
{
    *more = false;
    if (col < 0 || col >= fieldCount())
        return displayText(row, col); // the parts of arrays and composites, and its refusal
    const bool changing = row == FCurrent && (FState == State::Edit || FState == State::Insert);
    const QByteArrayView v = changing ? currentRaw(col) : raw(row, col);
    const bool null = changing ? currentIsNull(col) : isNull(row, col);
    const Field &f = FFields[std::size_t(col)];
    // Enough bytes for maxChars characters in any encoding (four bytes at most each), and for
    // as many hex digits of a bytea in either of its output forms.
    const qsizetype enough = qsizetype(maxChars) * 4 + 8;
    const bool cut = !null && v.size() > enough;
    // A character cut at the end of those bytes lies past the characters kept.
    QString text = displayTextOf(row, f, cut ? v.first(enough) : v, null);
    if (!cut && text.size() <= maxChars)
        return text;
    qsizetype kept = std::min<qsizetype>(maxChars, text.size());
    if (kept > 0 && text.at(kept - 1).isHighSurrogate())
        --kept;
    text.truncate(kept);
    *more = true;
    return text;
}

QByteArrayView DataSet::currentRaw(int col) const
{
    // The common case first: browsing a fetched row.
    int index = 0;
    if (pg_result *res = browsedRow(col, index))
        return QByteArrayView(PQgetvalue(res, index, col), PQgetlength(res, index, col));
    if (col >= fieldCount() && col < allFieldCount())
        return nestedRaw(const_cast<DataSet *>(this)->field(col));
    if (col < 0 || col >= fieldCount())
        throw usage(QStringLiteral("列番号 %1 は範囲外です。").arg(col));
    if ((FState == State::Edit || FState == State::Insert) && FBuffer[std::size_t(col)]) {
        const OptBytes &b = *FBuffer[std::size_t(col)];
        return b ? QByteArrayView(*b) : QByteArrayView();
    }
    if (FRows.empty())
        return QByteArrayView();
    return raw(FCurrent, col);
}

bool DataSet::currentIsNull(int col) const
{
    int index = 0;
    if (pg_result *res = browsedRow(col, index))
        return PQgetisnull(res, index, col) != 0;
    if (col >= fieldCount() && col < allFieldCount())
        return FRows.empty() || nestedIsNull(FCurrent, const_cast<DataSet *>(this)->field(col));
    if (col < 0 || col >= fieldCount())
        throw usage(QStringLiteral("列番号 %1 は範囲外です。").arg(col));
    if ((FState == State::Edit || FState == State::Insert) && FBuffer[std::size_t(col)])
        return !*FBuffer[std::size_t(col)];
    if (FRows.empty())
        return true;
    return isNull(FCurrent, col);
}

// ---- bookmarks -----------------------------------------------------------------------------

DataSet::Bookmark DataSet::bookmark() const
{
    if (FRows.empty() || FState == State::Inactive)
        return {};
    return {FRows[std::size_t(FCurrent)].id, FCurrent};
}

DataSet::Bookmark DataSet::bookmarkAt(int row) const
{
    if (FState == State::Inactive || row < 0 || std::size_t(row) >= FRows.size())
        return {};
    return {FRows[std::size_t(row)].id, row};
}

int DataSet::findRow(const Bookmark &mark) const
{
    if (mark.isNull())
        return -1;
    if (mark.hint >= 0 && std::size_t(mark.hint) < FRows.size() && FRows[std::size_t(mark.hint)].id == mark.id)
        return mark.hint;
    for (std::size_t i = 0; i < FRows.size(); ++i)
        if (FRows[i].id == mark.id)
            return int(i);
    return -1;
}

bool DataSet::bookmarkValid(const Bookmark &mark)
{
    return findRow(mark) >= 0;
}

void DataSet::gotoBookmark(const Bookmark &mark)
{
    requireActive();
    checkBrowse();
    const int row = findRow(mark);
    if (row < 0)
        throw usage(QStringLiteral("ブックマークが指すレコードがありません。"));
    FCurrent = row;
    FBof = FEof = false;
    emitRecord();
}

int DataSet::compareBookmarks(const Bookmark &a, const Bookmark &b)
{
    const int ra = findRow(a), rb = findRow(b);
    return ra < rb ? -1 : (ra > rb ? 1 : 0);
}

// ---- observers -----------------------------------------------------------------------------

void DataSet::enableControls()
{
    if (FDisabled > 0 && --FDisabled == 0) {
        if (FPendingData || FPendingRecord)
            emit dataChanged();
        FPendingData = FPendingRecord = false;
        // A reader that stopped with a block on its way leaves the layer's block to be ended.
        if (FConn && FConn->FPendingFetch == this)
            queueAnswerCheck();
    }
}

void DataSet::emitData()
{
    if (FDisabled > 0)
        FPendingData = true;
    else
        emit dataChanged();
}

void DataSet::emitRecord()
{
    if (FDisabled > 0)
        FPendingRecord = true;
    else if (FRecordWatched)
        emit recordChanged();
}

void DataSet::connectNotify(const QMetaMethod &signal)
{
    if (signal == QMetaMethod::fromSignal(&DataSet::recordChanged))
        FRecordWatched = true;
    QObject::connectNotify(signal);
}

void DataSet::setState(State s)
{
    if (FState == s)
        return;
    FState = s;
    emit stateChanged();
}

// ---- editing -------------------------------------------------------------------------------

bool DataSet::canModify()
{
    try {
        return decideUpdatable();
    } catch (const Error &) {
        return false; // nothing decided: asked again next time
    }
}

bool DataSet::decideUpdatable()
{
    if (!isActive() || FReadOnly || !FConn)
        return false;
    if (FNestedSource)
        return nestedCanModify();
    if (FUpdatableKnown)
        return FUpdatable;
    FUpdatable = false;
    if (FFields.empty()) {
        FUpdatableKnown = true;
        return false;
    }
    const unsigned table = FFields.front().tableOid();
    for (const Field &f : FFields)
        if (f.tableOid() != table || table == 0 || f.tableColumn() <= 0) {
            FUpdatableKnown = true;
            return false;
        }
    // The base table and its columns, read by the row identity: names, columns the server
    // assigns and how their values compare. A look-up that fails (the session lost, a failed
    // block, a cancel) decides nothing: its error passes on, and the next change asks again,
    // once the session is back.
    std::vector<RowIdentity::ShownColumn> shown;
    for (const Field &f : FFields)
        shown.push_back({f.tableColumn(), f.typeOid()});
    std::vector<RowIdentity::ColumnFacts> facts;
    bool changeable = false;
    FConn->readInOwnBlock([&] { changeable = FIdentity.read(FConn, table, shown, facts); });
    FUpdatableKnown = true;
    if (!changeable)
        return false;
    for (std::size_t i = 0; i < FFields.size(); ++i) {
        if (facts[i].assigned)
            FFields[i].FReadOnly = true;
        // The empty text is a value of a string type (a domain's by its base type); an
        // enum's, a range's or another kind's empty cell is NULL.
        FFields[i].FEmptyIsValue = emptyTextIsValueOf(facts[i].baseType, facts[i].category);
    }
    FUpdatable = true;
    return FUpdatable;
}

static Error readOnlyError()
{
    return Error(Error::Kind::Usage, QStringLiteral("この結果セットは読み取り専用のため、変更できません。"));
}

void DataSet::beginEditBuffer()
{
    FBuffer.assign(FFields.size(), std::nullopt);
}

void DataSet::requireModifiable()
{
    if (!decideUpdatable())
        throw readOnlyError();
}

void DataSet::edit()
{
    requireActive();
    if (FState == State::Edit || FState == State::Insert)
        return;
    // A look-up that fails leaves the result undecided, not read-only: the record is changed
    // all the same, so that what the user types is kept (the failure, a lost session most of
    // all, is told once here and again by the post, which decides first).
    std::optional<Error> undecided;
    try {
        requireModifiable();
    } catch (const Error &e) {
        if (FUpdatableKnown || FNestedSource)
            throw;
        undecided = e;
    }
    if (FRows.empty()) {
        if (undecided)
            throw *undecided;
        append();
        return;
    }
    beginEditBuffer();
    setState(State::Edit);
    if (undecided)
        throw *undecided;
}

void DataSet::insert()
{
    requireActive();
    checkBrowse();
    requireModifiable();
    beginEditBuffer();
    FInsertAt = FRows.empty() ? 0 : FCurrent;
    emit rowsAboutToBeInserted(FInsertAt, FInsertAt);
    FRows.insert(FRows.begin() + FInsertAt, Row{PendingBlock, 0, newId()});
    emit rowsInserted(FInsertAt, FInsertAt);
    FCurrent = FInsertAt;
    FBof = FEof = false;
    setState(State::Insert);
    emitData();
}

void DataSet::append()
{
    requireActive();
    checkBrowse();
    requireModifiable();
    fetchAll();
    beginEditBuffer();
    FInsertAt = int(FRows.size());
    emit rowsAboutToBeInserted(FInsertAt, FInsertAt);
    FRows.push_back(Row{PendingBlock, 0, newId()});
    emit rowsInserted(FInsertAt, FInsertAt);
    FCurrent = FInsertAt;
    FBof = FEof = false;
    setState(State::Insert);
    emitData();
}

void DataSet::setBuffer(int col, OptBytes value)
{
    requireActive();
    Field &f = field(col);
    if (f.readOnly() || FReadOnly)
        throw Error(Error::Kind::Usage, QStringLiteral("列 %1 は変更できません。").arg(f.name()));
    if (value && f.dataType() != FieldType::Bytes && value->contains('\0'))
        throw Error(Error::Kind::Refused,
                    QStringLiteral("列 %1 の値に NUL 文字 (0x00) が含まれているため、送信しませんでした。").arg(f.name()));
    if (FState == State::Browse) {
        try {
            edit();
        } catch (const Error &) {
            if (FState != State::Edit)
                throw;
            // The edit began but its look-up failed: the value is kept, then the failure is told.
            FBuffer[std::size_t(col)] = std::move(value);
            emitRecord();
            throw;
        }
    }
    FBuffer[std::size_t(col)] = std::move(value);
    emitRecord();
}

bool DataSet::fieldChanged(int col) const
{
    if (col >= int(FFields.size()))
        return nestedFieldChanged(col);
    return (FState == State::Edit || FState == State::Insert) && col >= 0 && std::size_t(col) < FBuffer.size()
           && FBuffer[std::size_t(col)].has_value();
}

bool DataSet::anyFieldChanged() const
{
    if (FState != State::Edit && FState != State::Insert)
        return false;
    return std::any_of(FBuffer.begin(), FBuffer.end(), [](const auto &b) { return b.has_value(); });
}

void DataSet::revertField(int col)
{
    if (col >= int(FFields.size())) {
        revertNestedField(col);
        return;
    }
    if (!fieldChanged(col))
        return;
    FBuffer[std::size_t(col)].reset();
    emitRecord();
}

void DataSet::cancel()
{
    if (FState == State::Insert) {
        const int at = FInsertAt;
        emit rowsAboutToBeRemoved(at, at);
        FRows.erase(FRows.begin() + at);
        FInsertAt = -1;
        emit rowsRemoved(at, at);
        if (FCurrent >= int(FRows.size()))
            FCurrent = std::max(0, int(FRows.size()) - 1);
        FEof = FRows.empty();
        FBuffer.clear();
        setState(State::Browse);
        emitData();
        return;
    }
    if (FState == State::Edit) {
        FBuffer.clear();
        setState(State::Browse);
        emitRecord();
    }
}

QByteArray DataSet::returningList() const
{
    QByteArray out;
    for (std::size_t i = 0; i < FFields.size(); ++i) {
        if (i)
            out += ", ";
        out += FConn->quoteIdent(FIdentity.table().columns[i].name);
    }
    // The row relation stays the last column of the row a change returns.
    if (FRelationColumn >= 0)
        out += ", tableoid";
    return out;
}

bool DataSet::reachedShownColumns(const pg_result *cres) const
{
    auto *res = const_cast<PGresult *>(cres);
    if (PQnfields(res) != int(FFields.size()) + (FRelationColumn >= 0 ? 1 : 0))
        return false;
    for (int i = 0; i < int(FFields.size()); ++i)
        if (PQftable(res, i) != FFields[std::size_t(i)].tableOid() || PQftablecol(res, i) != FFields[std::size_t(i)].tableColumn())
            return false;
    return true;
}

QString DataSet::shownTableMoved() const
{
    if (!FTableFollower || FFields.empty())
        return QString();
    ShownTable t;
    t.oid = FFields.front().tableOid();
    t.schema = FIdentity.table().schema;
    t.name = FIdentity.table().name;
    for (std::size_t i = 0; i < FFields.size(); ++i) {
        const std::pair<int, QString> column{FFields[i].tableColumn(), FIdentity.table().columns[i].name};
        if (std::find(t.columns.begin(), t.columns.end(), column) == t.columns.end())
            t.columns.push_back(column);
    }
    try {
        return FTableFollower(t);
    } catch (...) {
        return QString(); // the change's own refusal says enough
    }
}

detail::ResultPtr DataSet::runChange(const Row *row, const std::function<QByteArray(const QByteArray &where)> &statement,
                                     const Params given, const std::function<void()> &found, ReadSettingsPtr *written)
{
    // One change, exactly one row, all or nothing: under a savepoint inside a block, or in
    // a block of its own. Errors of a change are never dropped by the filter.
    Connection *c = FConn;
    c->requireOpen();
    c->leaveOwnBlock();
    if (!c->inTransaction() && !c->autoCommit())
        c->runControl("BEGIN"); // without auto-commit the change opens a block that stays open
    const bool ownTx = !c->inTransaction();
    const QString notFound =
        QStringLiteral("対象の行が見つかりません。他のユーザーが変更または削除した可能性があります。変更は取り消されました。");
    // The row is found by the change's own subquery first; where that meets rows alike (the
    // server refuses it) or none, the change is undone and made again with a look-up of its own,
    // which tells rows alike apart or finds a value unequal to itself read back by its text.
    for (bool direct = true;; direct = false) {
        const QByteArray sp = c->nextName(kChangeSavepointPrefix).toLatin1();
        // A block of its own reads its transaction id with its BEGIN: should the COMMIT's answer
        // be lost, a later session can ask whether the change was stored.
        if (ownTx)
            c->beginTracedBlock();
        else
            c->runControl(savepointMake(sp));
        detail::ResultPtr res, named;
        Params params = given;
        auto undo = [&] {
            if (!c->FConn || PQstatus(c->FConn) != CONNECTION_OK)
                return;
            detail::ResultPtr(c->execRaw(ownTx ? QByteArray("ROLLBACK") : savepointUndo(sp)));
            c->afterCommand();
        };
        try {
            // Values that need the search path or the monetary locale: those of now, for reading
            // the row back and for the row the statement returns.
            if (FReadsNamed)
                named = c->run(namedSettingsSql(), Connection::Filter::Never);
            QByteArray where;
            if (row) {
                const RowIdentity::Values values = FIdentity.valuesOf(c, blockOf(*row), int(row->index), FBlockCodec[row->block],
                                                                      *FBlockRead[row->block], reportedSettings(), named.get());
                where = FIdentity.where(c, values, relationOf(*row), params, direct);
                if (found)
                    found();
            }
            res = c->runParams(statement(where), params.types, params.values, params.formats, 0, Connection::Filter::Never);
        } catch (const Error &e) {
            undo();
            if (direct && row && e.kind == Error::Kind::Server && e.sqlState == QLatin1String("21000"))
                continue; // more than one row met by the subquery
            // A statement that named no table or column any more (renamed, dropped): what became
            // of the shown table is told, when the caller's follower finds it.
            if (e.kind == Error::Kind::Server && e.sqlState.startsWith(QLatin1String("42")))
                if (const QString moved = shownTableMoved(); !moved.isEmpty())
                    throw Error(Error::Kind::Refused, moved + QStringLiteral("変更は取り消されました。"));
            throw;
        } catch (...) {
            undo();
            throw;
        }
        if (written)
            *written = settingsOf(reportedSettings(), named.get());
        // The statement names the table and its columns, and the server reads those names when it
        // runs it (again after waiting for another session's lock): the columns it returns say
        // which table and column numbers the names led to. Anything but the shown table's columns
        // (a rename and a newcomer under the old name) is undone, as is any other number of rows.
        const bool shown = reachedShownColumns(res.get());
        const qint64 n = QByteArray(PQcmdTuples(res.get())).toLongLong();
        if (!shown || n != 1) {
            undo();
            if (direct && row && shown && n == 0 && FIdentity.table().addressable)
                continue;
            if (!shown || n == 0)
                if (const QString moved = shownTableMoved(); !moved.isEmpty())
                    throw Error(Error::Kind::Refused, moved + QStringLiteral("変更は取り消されました。"));
            throw Error(Error::Kind::Refused,
                        n == 1 || n == 0 ? notFound : QStringLiteral("%1 行が対象になったため、変更を取り消しました。").arg(n));
        }
        if (ownTx) {
            detail::ResultPtr done = c->run("COMMIT", Connection::Filter::Never);
            c->checkCommitTag(done.get());
        } else {
            c->runControl(savepointRelease(sp));
        }
        return res;
    }
}

void DataSet::post()
{
    requireActive();
    if (FState != State::Edit && FState != State::Insert)
        return;
    if (FNestedSource) {
        postNested();
        return;
    }
    if (!FConn) // its connection is gone (a window torn down after its connection window)
        throw Error(Error::Kind::ConnectionLost, QStringLiteral("データベースに接続されていません。"));
    // An edit begun while the catalog look-up failed (edit()) is decided now; the record keeps
    // what was typed whatever the answer.
    requireModifiable();
    // The change runs in UTF-8 (the rows it finds were read in it), in which the values typed
    // are held whatever client encoding the user set since.
    const QByteArray was = enterUtf8();
    const auto back = qScopeGuard([&] { leaveUtf8(was); });
    Params params;
    QByteArray sets, cols, list;
    for (std::size_t i = 0; i < FFields.size(); ++i) {
        if (!FBuffer[i])
            continue;
        const OptBytes &value = *FBuffer[i];
        const QByteArray n = "$" + QByteArray::number(params.add(FFields[i].typeOid(), value));
        const QByteArray col = FConn->quoteIdent(FIdentity.table().columns[i].name);
        sets += (sets.isEmpty() ? "" : ", ") + col + " = " + n;
        cols += (cols.isEmpty() ? "" : ", ") + col;
        list += (list.isEmpty() ? "" : ", ") + n;
    }
    const QByteArray table = FConn->quoteIdent(FIdentity.table().schema) + "." + FConn->quoteIdent(FIdentity.table().name);
    const bool inserting = FState == State::Insert;
    if (!inserting && sets.isEmpty()) {
        cancel();
        return;
    }
    const Row current = FRows[std::size_t(FCurrent)];
    auto statement = [&](const QByteArray &where) {
        if (!inserting)
            return "UPDATE " + table + " SET " + sets + " WHERE " + where + " RETURNING " + returningList();
        return "INSERT INTO " + table + (cols.isEmpty() ? QByteArray(" DEFAULT VALUES") : " (" + cols + ") VALUES (" + list + ")")
               + " RETURNING " + returningList();
    };
    ReadSettingsPtr written;
    detail::ResultPtr res = runChange(inserting ? nullptr : &current, statement, std::move(params), {}, &written);
    // The row as the server now holds it (defaults, triggers) replaces the old one.
    Row &row = FRows[std::size_t(FCurrent)];
    noteBlockChange(inserting ? BlockChange::Inserted : BlockChange::Updated, row, FCurrent);
    const auto block = quint32(FBlocks.size());
    pushBlock(std::move(res), FConn->iconvNow(), std::move(written));
    row.block = block;
    row.index = 0;
    FInsertAt = -1;
    FBuffer.clear();
    if (FNested)
        noteNestedBlock(block);
    setState(State::Browse);
    emit rowChanged(FCurrent);
    emitData();
    emitRecord();
}

void DataSet::deleteRecord()
{
    requireRecord();
    if (FState == State::Insert) {
        cancel();
        return;
    }
    requireModifiable();
    if (FNestedSource) {
        deleteNested();
        return;
    }
    const QByteArray was = enterUtf8(); // as post
    const auto back = qScopeGuard([&] { leaveUtf8(was); });
    const QByteArray table = FConn->quoteIdent(FIdentity.table().schema) + "." + FConn->quoteIdent(FIdentity.table().name);
    const Row current = FRows[std::size_t(FCurrent)];
    runChange(
        &current, [&](const QByteArray &where) { return "DELETE FROM " + table + " WHERE " + where + " RETURNING " + returningList(); },
        {},
        // The row is found: a change typed into it is given up for its deletion.
        [this] {
            FBuffer.clear();
            setState(State::Browse);
        });
    noteBlockChange(BlockChange::Deleted, FRows[std::size_t(FCurrent)], FCurrent);
    removeCurrentRow();
}

void DataSet::dropRecord()
{
    requireRecord();
    if (FState == State::Insert) {
        cancel();
        return;
    }
    FBuffer.clear();
    setState(State::Browse);
    removeCurrentRow();
}

void DataSet::removeCurrentRow()
{
    const int at = FCurrent;
    emit rowsAboutToBeRemoved(at, at);
    FRows.erase(FRows.begin() + at);
    emit rowsRemoved(at, at);
    if (FCurrent >= int(FRows.size()))
        FCurrent = std::max(0, int(FRows.size()) - 1);
    FEof = FRows.empty();
    emitData();
    emitRecord();
}

} // namespace db
