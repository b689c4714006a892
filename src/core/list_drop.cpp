#include "core/list_drop.h"

#include "core/kdforms.h"
#include "core/kdobjectgate.h"
#include "platform/db/dbconnection.h"
#include "platform/db/dberror.h"

#include <QSet>

namespace {

QString ErrorText(const std::exception &e)
{
    return QString::fromUtf8(e.what());
}

// The connection as one attempt of a batch needs it: every failure raised (a failure the error
// filter dropped would leave its row counted as dropped), and each statement under a savepoint
// of its own only when Guarded. Restored at the end.
class TBatchSettings
{
public:
    TBatchSettings(db::Connection *Conn, bool Guarded)
        : FConn(Conn), FSavepoints(Conn->statementSavepoints()), FFilter(Conn->errorFilter())
    {
        FConn->setStatementSavepoints(Guarded);
        FConn->setErrorFilter(false);
    }
    ~TBatchSettings()
    {
        FConn->setStatementSavepoints(FSavepoints);
        FConn->setErrorFilter(FFilter);
    }
    TBatchSettings(const TBatchSettings &) = delete;
    TBatchSettings &operator=(const TBatchSettings &) = delete;

private:
    db::Connection *FConn;
    bool FSavepoints, FFilter;
};

// How a row of a batch ended.
enum class TRowEnd { NotTried, Dropped, Failed, Refused, NoStatement };

struct TBatch {
    // In: the batch's rows in order, and every other chosen row not dropped yet (a statement of
    // the batch may take one along).
    QList<int> Rows, Others;
    // Out: each row's end and text; the others the batch took (their places in Others); Esc;
    // the row whose failure ends the command (-1: none).
    QList<TRowEnd> Ends;
    QStringList Texts;
    QList<int> Taken;
    bool Escaped = false;
    int Fatal = -1;
};

// One batch, in a transaction through the gate (see the header); again without each row
// found moved or failed until it runs clean. Server errors of the batch itself (a lost
// connection) are thrown; nothing of the batch then stays.
void DropBatch(TkdConnForm *Conn, const TListDropOptions &O, const TListDropRows &R, TBatch &B, int &Count, int Total)
{
    db::Connection *c = Conn->dbsMain();
    const int n = int(B.Rows.size());
    B.Ends = QList<TRowEnd>(n, TRowEnd::NotTried);
    B.Texts = QStringList(n, QString());
    // Rows an earlier attempt settled (refused, failed, no statement): they run no more in this
    // batch and keep their end (another statement may still take their object).
    QList<TRowEnd> settled(n, TRowEnd::NotTried);
    auto isSettled = [&](int i) { return settled.at(i) != TRowEnd::NotTried; };
    // A row of a kind without a DROP neither fails nor ends the command.
    auto stops = [&](int i) { return isSettled(i) && settled.at(i) != TRowEnd::NoStatement; };
    // Without a transaction nothing is undone: each statement's failure is its row's alone.
    bool guarded = !O.Transaction;
    for (;;) {
        // The rows this attempt runs: all but the settled ones; with the first failure ending
        // the command, only those before the first failed one.
        int limit = n;
        if (O.StopAtFirst)
            for (int i = 0; i < n; ++i)
                if (stops(i)) {
                    limit = i;
                    break;
                }
        int runs = 0;
        for (int i = 0; i < limit; ++i)
            runs += isSettled(i) ? 0 : 1;
        if (runs == 0)
            break;
        for (int i = 0; i < n; ++i)
            B.Ends[i] = TRowEnd::NotTried;
        B.Escaped = false;
        const int countAtStart = Count;
        int failedAt = -1;
        // The gate holds the batch's rows in their order (row i is its object i), then the others.
        TkdObjectGate gate(Conn);
        gate.SetCheckEachStatement(false);
        auto leaveOutFrom = [&](int From) {
            for (int i = From; i < n; ++i)
                gate.LeaveOut(i);
        };
        try {
            TBatchSettings settings(c, guarded);
            gate.Run(
                O.Transaction,
                [&] {
                    for (const TkdCatalogObject &o : R.Objects(B.Rows, true))
                        gate.Add(o);
                    for (int i = 0; i < n; ++i)
                        if (isSettled(i) || i >= limit)
                            gate.LeaveOut(i);
                    if (!gate.CheckBefore())
                        for (int i : QList<int>(gate.FindingIndexes())) {
                            settled[i] = TRowEnd::Refused;
                            B.Texts[i] = gate.FindingText(i, true, TkdObjectGate::TEnd::List);
                            gate.LeaveOut(i);
                        }
                    // The others are read with the check after the drops: what they took along.
                    if (!B.Others.isEmpty())
                        for (const TkdCatalogObject &o : R.Objects(B.Others, false)) {
                            gate.Add(o);
                            gate.LeaveOut(int(gate.Objects().size()) - 1);
                        }
                    return true;
                },
                [&] {
                    for (int i = 0; i < limit; ++i) {
                        if (isSettled(i)) {
                            if (!O.StopAtFirst || !stops(i))
                                continue;
                            leaveOutFrom(i + 1);
                            break;
                        }
                        const int key = B.Rows.at(i);
                        if (R.Escape && R.Escape(key, ++Count, Total)) {
                            B.Escaped = true;
                            leaveOutFrom(i);
                            break;
                        }
                        const QString sql = R.Statement(key);
                        if (sql.isEmpty()) {
                            settled[i] = TRowEnd::NoStatement;
                            B.Texts[i] = QStringLiteral("この種類のオブジェクトは削除できません。");
                            gate.LeaveOut(i);
                            continue;
                        }
                        try {
                            Conn->ExecuteSQL(sql);
                            B.Ends[i] = TRowEnd::Dropped;
                        } catch (const std::exception &e) {
                            // A lost connection ends the batch, and a bare attempt ends at its
                            // first failure: nothing of it stays.
                            B.Texts[i] = ErrorText(e);
                            if (ConnectionLostIn(e, c))
                                throw;
                            if (!guarded) {
                                failedAt = i;
                                throw;
                            }
                            // The statement's savepoint took it back (or it ran alone); its
                            // object is no more the run's (another statement may still take it).
                            settled[i] = TRowEnd::Failed;
                            gate.LeaveOut(i);
                            if (O.StopAtFirst) {
                                leaveOutFrom(i + 1);
                                break;
                            }
                        }
                    }
                });
        } catch (const std::exception &e) {
            if (guarded || ConnectionLostIn(e, c))
                throw;
            // The failed row is settled with its error; the batch runs again, each DROP under a
            // savepoint of its own.
            if (failedAt >= 0)
                settled[failedAt] = TRowEnd::Failed;
            guarded = true;
            Count = countAtStart;
            continue;
        }
        if (gate.RefusedAfter()) {
            // A drop reached another object than its row's: everything of the attempt was rolled
            // back. The rows it found are refused, and the others run again.
            for (int i : gate.FindingIndexes())
                if (i < n) {
                    settled[i] = TRowEnd::Refused;
                    B.Texts[i] = gate.FindingText(i, true, TkdObjectGate::TEnd::List);
                }
            Count = countAtStart;
            continue;
        }
        // What the batch took with its statements is dropped too, a row of its own that failed
        // or was refused as any other chosen row: gone, and this transaction held the lock of
        // its drop.
        if (O.Transaction) {
            auto taken = [&](int k) {
                const TFollowedCheck check = gate.CheckOf(k);
                return (check.Fate == TFollowedFate::Gone || check.Fate == TFollowedFate::Replaced) && check.Here;
            };
            for (int i = 0; i < n; ++i)
                if (B.Ends.at(i) != TRowEnd::Dropped && taken(i)) {
                    B.Ends[i] = TRowEnd::Dropped;
                    B.Texts[i].clear();
                    settled[i] = TRowEnd::NotTried;
                }
            for (int j = 0; j < B.Others.size(); ++j)
                if (taken(n + j))
                    B.Taken << j;
        }
        break;
    }
    for (int i = 0; i < n; ++i)
        if (isSettled(i))
            B.Ends[i] = settled.at(i);
    if (O.StopAtFirst)
        for (int i = 0; i < n; ++i)
            if (B.Ends.at(i) == TRowEnd::Failed || B.Ends.at(i) == TRowEnd::Refused) {
                B.Fatal = i;
                break;
            }
}

} // namespace

bool ConnectionLostIn(const std::exception &e, db::Connection *c)
{
    if (auto *d = dynamic_cast<const db::Error *>(&e))
        if (d->kind == db::Error::Kind::ConnectionLost)
            return true;
    return c && !c->isConnected();
}

TListDropOutcome DropListRows(TkdConnForm *Conn, const QList<int> &Keys, const TListDropOptions &Options,
                              const TListDropRows &Rows)
{
    TListDropOutcome out;
    QSet<int> done;
    auto finish = [&] {
        for (int key : Keys)
            if (!done.contains(key)) {
                out.Left << key;
                if (!out.Why.contains(key))
                    out.Why.insert(key, TListDropLeft::NotTried);
            }
        for (int key : done) {
            out.Why.remove(key);
            out.Text.remove(key);
        }
        return out;
    };
    // Without a transaction nothing tells what a statement took along, and each row is checked
    // just before its own statement.
    const int batch = Options.Transaction ? qMax(1, Options.Batch) : 1;
    QList<int> pending = Keys;
    while (!pending.isEmpty()) {
        // The rows of this pass that failed: tried again in the next one.
        QList<int> failed;
        int droppedThisPass = 0;
        const int total = int(pending.size());
        int count = 0;
        while (!pending.isEmpty()) {
            TBatch b;
            b.Rows = pending.mid(0, batch);
            if (Options.Transaction)
                for (int key : Keys)
                    if (!done.contains(key) && !b.Rows.contains(key))
                        b.Others << key;
            try {
                DropBatch(Conn, Options, Rows, b, count, total);
            } catch (const std::exception &e) {
                // The batch is undone whole (a lost connection): the command ends.
                out.Stopped = true;
                out.StopText = ErrorText(e);
                return finish();
            }
            QList<int> gone, next;
            for (int i = 0; i < b.Rows.size(); ++i) {
                const int key = b.Rows.at(i);
                switch (b.Ends.at(i)) {
                case TRowEnd::Dropped:
                    gone << key;
                    break;
                case TRowEnd::Failed:
                    failed << key;
                    out.Why.insert(key, TListDropLeft::Failed);
                    out.Text.insert(key, b.Texts.at(i));
                    break;
                case TRowEnd::Refused:
                    out.Why.insert(key, TListDropLeft::Refused);
                    out.Text.insert(key, b.Texts.at(i));
                    break;
                case TRowEnd::NoStatement:
                    out.Why.insert(key, TListDropLeft::NoStatement);
                    out.Text.insert(key, b.Texts.at(i));
                    break;
                case TRowEnd::NotTried:
                    next << key;
                    break;
                }
            }
            for (int j : b.Taken)
                gone << b.Others.at(j);
            for (int key : gone)
                done.insert(key);
            next += pending.mid(b.Rows.size());
            next.removeIf([&](int key) { return done.contains(key); });
            failed.removeIf([&](int key) { return done.contains(key); });
            out.Dropped += int(gone.size());
            droppedThisPass += int(gone.size());
            if (Rows.Gone && !gone.isEmpty())
                Rows.Gone(gone);
            pending = next;
            if (b.Fatal >= 0) {
                out.Stopped = true;
                out.StopKey = b.Rows.at(b.Fatal);
                out.StopText = b.Texts.at(b.Fatal);
                return finish();
            }
            if (b.Escaped) {
                out.Interrupted = true;
                return finish();
            }
        }
        // Another pass while the last one dropped something: dependants may be gone now.
        if (droppedThisPass == 0 || failed.isEmpty())
            break;
        pending = failed;
    }
    return finish();
}
