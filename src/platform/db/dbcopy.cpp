// COPY on a connection: the data of COPY FROM STDIN sent and of COPY TO STDOUT read, a COPY
// that no caller asked for ended, and the rows of COPY's text format taken apart.
#include "platform/db/dbconnection.h"
#include "platform/db/dbconnection_p.h"

#include "platform/db/dbsql.h"

#include <QScopeGuard>

#include <algorithm>
#include <cstring>
#include <functional>
#include <libpq-fe.h>
#include <optional>
#include <vector>

namespace db {

int detail::CopyTextEncoding(int encoding)
{
    // The encodings only a client may use: a byte after the first of a character may be
    // any from 0x40 up, a backslash too.
    static const char *const embedding[] = {"SJIS", "SHIFT_JIS_2004", "BIG5", "GBK", "UHC", "GB18030", "JOHAB"};
    const char *name = pg_encoding_to_char(encoding);
    for (const char *e : embedding)
        if (name && std::strcmp(name, e) == 0)
            return encoding;
    return -1;
}

void detail::SplitCopyTextRow(char *line, int length, int encoding, std::vector<CopyField> &fields)
{
    fields.clear();
    if (length > 0 && line[length - 1] == '\n')
        --length;
    const char *in = line;
    const char *const end = line + length;
    if (encoding < 0 && !std::memchr(line, '\\', std::size_t(length))) {
        // No escape in the row (most rows): the values are the pieces between the TABs.
        for (;;) {
            const char *tab = static_cast<const char *>(std::memchr(in, '\t', std::size_t(end - in)));
            const char *stop = tab ? tab : end;
            fields.push_back({in, int(stop - in), false});
            if (!tab)
                return;
            in = tab + 1;
        }
    }
    for (;;) {
        // One value: read from `in`, written back over itself from `out` (never longer).
        char *const start = line + (in - line);
        char *out = start;
        // "\N" alone is NULL (an escaped backslash before an N, "\\N", is the text \N).
        const bool null = end - in >= 2 && in[0] == '\\' && in[1] == 'N' && (end - in == 2 || in[2] == '\t');
        if (null)
            in += 2;
        while (!null && in < end && *in != '\t') {
            const unsigned char c = static_cast<unsigned char>(*in);
            if (c >= 0x80 && encoding >= 0) {
                const int n = std::clamp(PQmblen(in, encoding), 1, int(end - in));
                std::memmove(out, in, std::size_t(n));
                out += n;
                in += n;
            } else if (c != '\\' || in + 1 == end) {
                *out++ = *in++;
            } else {
                const char e = in[1];
                in += 2;
                switch (e) {
                case 'b': *out++ = '\b'; break;
                case 'f': *out++ = '\f'; break;
                case 'n': *out++ = '\n'; break;
                case 'r': *out++ = '\r'; break;
                case 't': *out++ = '\t'; break;
                case 'v': *out++ = '\v'; break;
                case 'x': {
                    // \xh or \xhh: a byte in hexadecimal (a lone \x is an x).
                    auto hex = [](char h) { return h >= '0' && h <= '9' ? h - '0' : h >= 'a' && h <= 'f' ? h - 'a' + 10 : h >= 'A' && h <= 'F' ? h - 'A' + 10 : -1; };
                    int v = in < end ? hex(*in) : -1;
                    if (v < 0) {
                        *out++ = 'x';
                        break;
                    }
                    ++in;
                    if (in < end && hex(*in) >= 0)
                        v = v * 16 + hex(*in++);
                    *out++ = char(v);
                    break;
                }
                default:
                    if (e >= '0' && e <= '7') {
                        // \d, \dd or \ddd: a byte in octal.
                        int v = e - '0';
                        for (int k = 0; k < 2 && in < end && *in >= '0' && *in <= '7'; ++k)
                            v = v * 8 + (*in++ - '0');
                        *out++ = char(v);
                    } else {
                        *out++ = e; // any other character stands for itself
                    }
                }
            }
        }
        CopyField f;
        f.null = null;
        f.bytes = null ? "" : start;
        f.length = int(out - start);
        fields.push_back(f);
        if (in >= end)
            break;
        ++in; // the TAB before the next value
    }
}

// ---- COPY ----------------------------------------------------------------------------------

std::optional<Error> Connection::endCopy(qint64 &rows, bool out, ResultPtr *done)
{
    // The results after the data: the row count, or the first error (never filtered). Their
    // tags count for the block as any exchange's do: a COPY FROM has written, a COPY TO not.
    std::optional<Error> failure;
    while (PGresult *r = PQgetResult(FConn)) {
        ResultPtr part(r);
        if (out)
            FBlockState.noteTag(PQcmdStatus(r), BlockState::Result::CopyOut);
        else
            noteEndTag(r);
        noteLoss(r);
        if (PQresultStatus(r) == PGRES_COMMAND_OK) {
            rows = QByteArray(PQcmdTuples(r)).toLongLong();
            if (done)
                *done = std::move(part);
        } else if (!failure) {
            try {
                raiseFromResult(r, Filter::Never);
            } catch (const Error &e) {
                failure = e;
            }
        }
    }
    afterCommand();
    return failure;
}

bool Connection::beginCopy(const QByteArray &sql, bool in)
{
    // Starts the COPY and checks its direction; a COPY the other way is ended at once so
    // that the connection stays usable. Returns whether the data are binary.
    ResultPtr res;
    {
        FCopyAsked = true;
        const auto asked = qScopeGuard([this] { FCopyAsked = false; });
        res = run(sql, Filter::Never);
    }
    const ExecStatusType st = res ? PQresultStatus(res.get()) : PGRES_FATAL_ERROR;
    if (st == (in ? PGRES_COPY_IN : PGRES_COPY_OUT))
        return PQbinaryTuples(res.get()) != 0;
    if (st == PGRES_COPY_IN) {
        PQputCopyEnd(FConn, "wrong direction");
    } else if (st == PGRES_COPY_OUT) {
        detail::dropCopyRows(FConn);
    }
    if (st == PGRES_COPY_IN || st == PGRES_COPY_OUT) {
        qint64 ignored = 0;
        endCopy(ignored, st == PGRES_COPY_OUT);
    }
    throw Error(Error::Kind::Usage, in ? QStringLiteral("COPY … FROM STDIN ではない文が渡されました。")
                                       : QStringLiteral("COPY … TO STDOUT ではない文が渡されました。"));
}

Connection::ResultPtr Connection::endUnaskedCopy(ResultPtr started, Filter filter)
{
    // The exchange's COPY is ended as the server allows: a COPY FROM STDIN, which waits for
    // data nobody sends, with an error (nothing of it is stored); a COPY TO STDOUT by reading
    // its data to their end, which drops the rows, as a command's rows are dropped. Either
    // way the session is out of the COPY before anything else is sent, and its closing results
    // are read as part of the exchange, so the block stands as the server holds it (a failed
    // COPY FROM has failed the block, which protect() then undoes as any failed statement).
    const bool in = PQresultStatus(started.get()) != PGRES_COPY_OUT;
    started.reset();
    if (in) {
        PQputCopyEnd(FConn, "COPY FROM STDIN is not taken here");
    } else {
        // Busy while the rows come, as a call is: the call waiter answers Esc meanwhile.
        BusyGuard busy(this);
        char *buf = nullptr;
        while (nextCopyRow(buf, nullptr) > 0)
            PQfreemem(buf);
    }
    qint64 rows = 0;
    ResultPtr done;
    std::optional<Error> failure = endCopy(rows, !in, &done);
    if (PQstatus(FConn) == CONNECTION_BAD)
        raiseConnectionError(filter);
    if (failure && (failure->kind == Error::Kind::Cancelled || failure->kind == Error::Kind::ConnectionLost))
        raise(std::move(*failure), Filter::Never);
    if (in) {
        Error e(Error::Kind::Refused, QStringLiteral("COPY … FROM STDIN のデータを送れない処理のため、COPY を取り消しました。"
                                                     "データは読み込まれていません。"));
        raise(std::move(e), Filter::Never);
    }
    if (failure)
        raise(std::move(*failure), filter);
    return done;
}

qint64 Connection::runCopy(const QString &sql, const std::function<void(const QByteArray &text, qint64 &rows)> &work)
{
    requireOpen();
    leaveOwnBlock();
    const StatementEffects effects = statementEffects(sql, sqlLexOptions());
    noteCatalogEffect(effects.changesCatalog); // a text that is not COPY runs before it is refused
    OutputSettingsWatch settings(this, effects.changesSettings);
    const QByteArray text = encode(sql);
    qint64 rows = 0;
    auto run = [&] { work(text, rows); };
    // Under a savepoint only where the session's statements run under one: on a session
    // without them (a script's own block) a failed COPY fails the block, and a COPY … FREEZE
    // after the block's TRUNCATE stays in the block's own subtransaction, as the server has it.
    if (FStatementSavepoints)
        protect(run);
    else
        run();
    return rows;
}

qint64 Connection::copyIn(const QString &sql, const CopySource &next, const CopyProgress &progress)
{
    return runCopy(sql, [&](const QByteArray &text, qint64 &rows) {
        const bool binary = beginCopy(text, true);
        qint64 sent = 0;
        QByteArray chunk;
        const char *abort = nullptr;
        std::optional<Error> refusal;
        // A source that throws leaves no COPY open: it is ended with an error (nothing of it
        // is kept) before the exception passes on.
        auto abandon = qScopeGuard([this] {
            PQputCopyEnd(FConn, "the data could not be read");
            qint64 ignored = 0;
            endCopy(ignored, false);
        });
        while (true) {
            chunk.clear();
            const bool more = next(chunk);
            if (!chunk.isEmpty()) {
                if (!binary && chunk.contains('\0')) {
                    refusal = Error(Error::Kind::Refused,
                                    QStringLiteral("読み込むデータに NUL 文字 (0x00) が含まれているため、読み込みを中止しました。"));
                    abort = "data holds a zero byte";
                    break;
                }
                if (PQputCopyData(FConn, chunk.constData(), int(chunk.size())) != 1)
                    break;
                sent += chunk.size();
                if (progress && !progress(sent)) {
                    abort = "canceled by the user";
                    break;
                }
            }
            if (!more)
                break;
        }
        abandon.dismiss();
        PQputCopyEnd(FConn, abort);
        // Every row sent and the COPY ended without an error: the server may store them
        // whatever becomes of its answer.
        std::optional<InFlightGuard> inFlight;
        if (!abort)
            inFlight.emplace(this, text);
        const std::optional<Error> failure = endCopy(rows, false);
        if (refusal)
            throw *refusal;
        if (failure)
            throw *failure;
        if (PQstatus(FConn) == CONNECTION_BAD)
            raiseConnectionError(Filter::Never);
    });
}

qint64 Connection::copyOut(const QString &sql, const CopySink &sink, const CopyProgress &progress)
{
    return runCopy(sql, [&](const QByteArray &text, qint64 &rows) {
        beginCopy(text, false);
        qint64 received = 0;
        qint64 count = 0;
        bool stopped = false;
        // A sink that throws leaves no COPY open: the rest is cancelled and read before the
        // exception passes on.
        auto abandon = qScopeGuard([this] {
            cancel();
            detail::dropCopyRows(FConn);
            qint64 ignored = 0;
            endCopy(ignored, true);
        });
        while (true) {
            char *buf = nullptr;
            const int n = PQgetCopyData(FConn, &buf, 0);
            if (n > 0) {
                if (!stopped) {
                    received += n;
                    ++count;
                    if (!sink(buf, n) || (progress && !progress(received))) {
                        stopped = true;
                        cancel();
                    }
                }
                PQfreemem(buf);
                continue;
            }
            break; // -1: done; -2: error, reported by PQgetResult below
        }
        abandon.dismiss();
        std::optional<Error> failure = endCopy(rows, true);
        if (stopped)
            failure.reset(); // the cancel the stop asked for
        if (failure)
            throw *failure;
        if (stopped) {
            rows = count;
            // A cancelled COPY inside a block leaves it failed: raised, so that protect()'s
            // savepoint undoes it (without statement savepoints the block stays failed, and
            // the caller is told).
            if (PQtransactionStatus(FConn) == PQTRANS_INERROR)
                throw Error(Error::Kind::Usage, QStringLiteral("COPY を中断しました。"));
        }
    });
}

} // namespace db
