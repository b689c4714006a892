// Rows streamed to a caller's sink as they come, one at a time (a result read in single-row
// mode, or the text rows of a COPY … TO STDOUT), never held whole.
#include "platform/db/dbconnection.h"

#include "platform/db/dbsql.h"

#include <cstring>
#include <functional>
#include <libpq-fe.h>
#include <memory>
#include <utility>
#include <vector>

namespace db {

int RowView::fieldCount() const { return FRow ? PQnfields(FRow) : int(FFields->size()); }

const detail::CopyField *RowView::field(int col) const
{
    return col >= 0 && std::size_t(col) < FFields->size() ? &(*FFields)[std::size_t(col)] : nullptr;
}

bool RowView::isNull(int col) const
{
    if (FRow)
        return PQgetisnull(FRow, 0, col) != 0;
    const detail::CopyField *f = field(col);
    return !f || f->null;
}

QString RowView::text(int col) const
{
    // The value's bytes as the server sent them in the client encoding (empty for NULL).
    if (FRow)
        return FTexts.text(col, PQgetvalue(FRow, 0, col), PQgetlength(FRow, 0, col));
    const detail::CopyField *f = field(col);
    return f ? FTexts.text(col, f->bytes, f->length) : QString();
}

QString ColumnTexts::text(int col, const char *bytes, int length)
{
    if (col < 0)
        return Connection::decodeIn(FIconv, bytes, length);
    if (std::size_t(col) >= FLast.size())
        FLast.resize(std::size_t(col) + 1);
    Last &last = FLast[std::size_t(col)];
    if (last.bytes.size() == std::size_t(length) && std::memcmp(last.bytes.data(), bytes, std::size_t(length)) == 0) {
        last.changes = 0;
        if (!last.held) { // the row above handed its text over
            last.text = Connection::decodeIn(FIconv, bytes, length);
            last.held = true;
        }
        return last.text;
    }
    last.bytes.assign(bytes, std::size_t(length)); // keeps its capacity: no allocation per row
    // A column whose values have kept changing (a name, a comment) hands each new text over
    // whole and keeps no shared copy: its reference counts would be two atomic operations a
    // row for a text no other row takes. A repeat ends that until the column changes again
    // kConstantlyChanging times in a row.
    if (last.changes < kConstantlyChanging)
        ++last.changes;
    if (last.changes >= kConstantlyChanging) {
        if (last.held) {
            last.text = QString();
            last.held = false;
        }
        return Connection::decodeIn(FIconv, bytes, length);
    }
    last.text = Connection::decodeIn(FIconv, bytes, length);
    last.held = true;
    return last.text;
}

void Connection::dropResults(bool inCopy)
{
    while (FConn) {
        // A COPY's data come before its closing results: PQgetResult would answer "COPY"
        // again and again until they are read.
        while (inCopy) {
            char *buf = nullptr;
            const int n = nextCopyRow(buf, nullptr);
            if (n > 0)
                PQfreemem(buf);
            else
                inCopy = false;
        }
        ResultPtr r = nextResult();
        if (!r || PQstatus(FConn) == CONNECTION_BAD)
            break;
        inCopy = PQresultStatus(r.get()) == PGRES_COPY_OUT;
    }
}

qint64 Connection::streamRows(const QString &sql, const RowSink &row, const std::function<bool()> &beforeWait)
{
    return stream(sql, false, row, beforeWait);
}

qint64 Connection::streamCopyRows(const QString &select, const RowSink &row, const std::function<bool()> &beforeWait)
{
    // On lines of their own, so that a comment closing the SELECT cannot hide the rest.
    return stream(QStringLiteral("COPY (\n") + select + QStringLiteral("\n) TO STDOUT"), true, row, beforeWait);
}

qint64 Connection::stream(const QString &sql, bool copy, const RowSink &row, const std::function<bool()> &beforeWait)
{
    requireOpen();
    const StatementEffects effects = statementEffects(sql, sqlLexOptions());
    notifyStatement(sql, effects.changesCatalog);
    OutputSettingsWatch settings(this, effects.changesSettings);
    // A SELECT of the program's own (streamCopyRows) only reads: inside the layer's block when
    // one is open, which the results it holds keep. Anything else ends that block first.
    const bool inOwnBlock = copy && FOwnBlock;
    if (!inOwnBlock)
        leaveOwnBlock();
    const QByteArray text = encode(sql);
    qint64 count = 0;
    const std::function<void()> body = [&] {
        settle();
        BusyGuard busy(this);
        discardLeftovers();
        ++FRoundTrips;
        FBlockState.beginExchange();
        auto ended = [&] {
            readTags(text);
            afterCommand();
        };
        FSentInFailedBlock = PQtransactionStatus(FConn) == PQTRANS_INERROR;
        if (PQsendQuery(FConn, text.constData()) != 1) {
            afterCommand();
            raiseConnectionError(Filter::Apply);
            return;
        }
        const InFlightGuard inFlight(this, text, copy);
        if (!copy)
            PQsetSingleRowMode(FConn);
        const QByteArray iconv = iconvNow();
        ColumnTexts texts(iconv);
        bool inCopy = false; // a COPY's data are on their way
        bool stopped = false;
        // Stops reading: the server is asked to give up, and what it still sends is dropped.
        auto stop = [&] {
            stopped = true;
            cancel();
            dropResults(std::exchange(inCopy, false));
            ended();
        };
        ResultPtr failure;
        // Keeps the first failure among the results that end the statement.
        auto take = [&](ResultPtr r) {
            const ExecStatusType st = PQresultStatus(r.get());
            if (st != PGRES_TUPLES_OK && st != PGRES_COMMAND_OK && !failure)
                failure = std::move(r);
        };
        try {
            if (copy) {
                // The COPY's beginning (or the error of a statement refused before it) comes
                // with its first rows, or at the end.
                if (PQisBusy(FConn) && beforeWait && !beforeWait()) {
                    stop();
                } else if (ResultPtr r = nextResult()) {
                    inCopy = PQresultStatus(r.get()) == PGRES_COPY_OUT;
                    if (!inCopy)
                        take(std::move(r));
                }
                std::vector<detail::CopyField> fields;
                const int encoding = detail::CopyTextEncoding(PQclientEncoding(FConn));
                while (inCopy) {
                    char *buf = nullptr;
                    const int n = nextCopyRow(buf, &beforeWait);
                    if (n == kCopyStopped) {
                        stop();
                        break;
                    }
                    if (n < 0) {
                        inCopy = false; // the end, or trouble that the results below tell
                        break;
                    }
                    const std::unique_ptr<char, void (*)(void *)> owned(buf, PQfreemem);
                    ++count;
                    detail::SplitCopyTextRow(buf, n, encoding, fields);
                    if (!row(RowView(fields, texts))) {
                        stop();
                        break;
                    }
                }
                // The results after the data: the COPY's row count, or its error.
                while (!stopped && FConn) {
                    ResultPtr r = nextResult();
                    if (!r)
                        break;
                    if (PQresultStatus(r.get()) == PGRES_COPY_OUT) {
                        // Data left unread after trouble on the socket: the statement
                        // cannot be read to its end.
                        if (!failure)
                            failure = std::move(r);
                        break;
                    }
                    take(std::move(r));
                    if (PQstatus(FConn) == CONNECTION_BAD)
                        break;
                }
            } else {
                for (;;) {
                    if (FConn && PQisBusy(FConn) && beforeWait && !beforeWait()) {
                        stop();
                        break;
                    }
                    ResultPtr r = nextResult();
                    if (!r)
                        break;
                    if (PQresultStatus(r.get()) == PGRES_SINGLE_TUPLE) {
                        ++count;
                        if (!row(RowView(r.get(), texts))) {
                            stop();
                            break;
                        }
                    } else {
                        take(std::move(r));
                    }
                    if (PQstatus(FConn) == CONNECTION_BAD)
                        break;
                }
            }
        } catch (...) {
            if (!stopped && FConn) {
                cancel();
                dropResults(std::exchange(inCopy, false));
            }
            ended();
            throw;
        }
        if (stopped) {
            // The cancel the stop asked for is no failure. Inside a block it left the block
            // failed: protect() rolls back to its savepoint.
            return;
        }
        ended();
        if (failure && PQresultStatus(failure.get()) == PGRES_COPY_OUT)
            raiseConnectionError(Filter::Apply);
        else if (failure)
            raiseFromResult(failure.get(), Filter::Apply);
        else if (FConn && PQstatus(FConn) == CONNECTION_BAD)
            raiseConnectionError(Filter::Apply);
    };
    if (inOwnBlock)
        readInOwnBlock(body);
    else
        protect(body);
    return count;
}

} // namespace db
