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
class TBatchDrop
{
public:
    TBatchDrop(TkdConnForm *Conn, const TListDropOptions &O, const TListDropRows &R, TBatch &B, int &Count, int Total)
        : FConn(Conn), FDb(Conn->dbsMain()), FO(O), FR(R), FB(B), FCount(Count), FTotal(Total),
          FRows(int(B.Rows.size())), FSettled(FRows, TRowEnd::NotTried),
          // Without a transaction nothing is undone: each statement's failure is its row's alone.
          FGuarded(!O.Transaction)
    {
        FB.Ends = QList<TRowEnd>(FRows, TRowEnd::NotTried);
        FB.Texts = QStringList(FRows, QString());
    }

    void Run()
    {
        for (;;) {
            // The rows this attempt runs: all but the settled ones; with the first failure
            // ending the command, only those before the first failed one.
            const int limit = Limit();
            int runs = 0;
            for (int i = 0; i < limit; ++i)
                runs += IsSettled(i) ? 0 : 1;
            if (runs == 0 || Attempt(limit))
                break;
        }
        for (int i = 0; i < FRows; ++i)
            if (IsSettled(i))
                FB.Ends[i] = FSettled.at(i);
        if (FO.StopAtFirst)
            for (int i = 0; i < FRows; ++i)
                if (FB.Ends.at(i) == TRowEnd::Failed || FB.Ends.at(i) == TRowEnd::Refused) {
                    FB.Fatal = i;
                    break;
                }
    }

private:
    // Rows an earlier attempt settled (refused, failed, no statement): they run no more in
    // this batch and keep their end (another statement may still take their object).
    bool IsSettled(int i) const { return FSettled.at(i) != TRowEnd::NotTried; }
    // A row of a kind without a DROP neither fails nor ends the command.
    bool Stops(int i) const { return IsSettled(i) && FSettled.at(i) != TRowEnd::NoStatement; }

    int Limit() const
    {
        if (FO.StopAtFirst)
            for (int i = 0; i < FRows; ++i)
                if (Stops(i))
                    return i;
        return FRows;
    }

    // One attempt of the batch's rows up to limit; false when the batch runs again.
    bool Attempt(int limit)
    {
        for (int i = 0; i < FRows; ++i)
            FB.Ends[i] = TRowEnd::NotTried;
        FB.Escaped = false;
        const int countAtStart = FCount;
        int failedAt = -1;
        // The gate holds the batch's rows in their order (row i is its object i), then the others.
        TkdObjectGate gate(FConn);
        gate.SetCheckEachStatement(false);
        try {
            TBatchSettings settings(FDb, FGuarded);
            gate.Run(
                FO.Transaction, [&] { return Prepare(gate, limit); }, [&] { DropRows(gate, limit, failedAt); });
        } catch (const std::exception &e) {
            if (FGuarded || ConnectionLostIn(e, FDb))
                throw;
            // The failed row is settled with its error; the batch runs again, each DROP under a
            // savepoint of its own.
            if (failedAt >= 0)
                FSettled[failedAt] = TRowEnd::Failed;
            FGuarded = true;
            FCount = countAtStart;
            return false;
        }
        if (gate.RefusedAfter()) {
            // A drop reached another object than its row's: everything of the attempt was
            // rolled back. The rows it found are refused, and the others run again.
            for (int i : gate.FindingIndexes())
                if (i < FRows) {
                    FSettled[i] = TRowEnd::Refused;
                    FB.Texts[i] = gate.FindingText(i, true, TkdObjectGate::TEnd::List);
                }
            FCount = countAtStart;
            return false;
        }
        if (FO.Transaction)
            TakeAlong(gate);
        return true;
    }

    static void LeaveOutFrom(TkdObjectGate &gate, int From, int To)
    {
        for (int i = From; i < To; ++i)
            gate.LeaveOut(i);
    }

    // The gate's objects and its check before the drops; the rows it refuses are settled.
    bool Prepare(TkdObjectGate &gate, int limit)
    {
        for (const TkdCatalogObject &o : FR.Objects(FB.Rows, true))
            gate.Add(o);
        for (int i = 0; i < FRows; ++i)
            if (IsSettled(i) || i >= limit)
                gate.LeaveOut(i);
        if (!gate.CheckBefore())
            for (int i : QList<int>(gate.FindingIndexes())) {
                FSettled[i] = TRowEnd::Refused;
                FB.Texts[i] = gate.FindingText(i, true, TkdObjectGate::TEnd::List);
                gate.LeaveOut(i);
            }
        // The others are read with the check after the drops: what they took along.
        if (!FB.Others.isEmpty())
            for (const TkdCatalogObject &o : FR.Objects(FB.Others, false)) {
                gate.Add(o);
                gate.LeaveOut(int(gate.Objects().size()) - 1);
            }
        return true;
    }

    // The DROPs of the rows up to limit, inside the gate's transaction.
    void DropRows(TkdObjectGate &gate, int limit, int &failedAt)
    {
        for (int i = 0; i < limit; ++i) {
            if (IsSettled(i)) {
                if (!FO.StopAtFirst || !Stops(i))
                    continue;
                LeaveOutFrom(gate, i + 1, FRows);
                return;
            }
            const int key = FB.Rows.at(i);
            if (FR.Escape && FR.Escape(key, ++FCount, FTotal)) {
                FB.Escaped = true;
                LeaveOutFrom(gate, i, FRows);
                return;
            }
            const QString sql = FR.Statement(key);
            if (sql.isEmpty()) {
                FSettled[i] = TRowEnd::NoStatement;
                FB.Texts[i] = QStringLiteral("この種類のオブジェクトは削除できません。");
                gate.LeaveOut(i);
                continue;
            }
            if (!DropRow(gate, i, sql, failedAt)) {
                LeaveOutFrom(gate, i + 1, FRows);
                return;
            }
        }
    }

    // One row's DROP; false when its failure ends the command.
    bool DropRow(TkdObjectGate &gate, int i, const QString &sql, int &failedAt)
    {
        try {
            FConn->ExecuteSQL(sql);
            FB.Ends[i] = TRowEnd::Dropped;
            return true;
        } catch (const std::exception &e) {
            // A lost connection ends the batch, and a bare attempt ends at its first failure:
            // nothing of it stays.
            FB.Texts[i] = ErrorText(e);
            if (ConnectionLostIn(e, FDb))
                throw;
            if (!FGuarded) {
                failedAt = i;
                throw;
            }
        }
        // The statement's savepoint took it back (or it ran alone); its object is no more the
        // run's (another statement may still take it).
        FSettled[i] = TRowEnd::Failed;
        gate.LeaveOut(i);
        return !FO.StopAtFirst;
    }

    // What the batch took with its statements is dropped too, a row of its own that failed or
    // was refused as any other chosen row: gone, and this transaction held the lock of its drop.
    void TakeAlong(TkdObjectGate &gate)
    {
        auto taken = [&](int k) {
            const TFollowedCheck check = gate.CheckOf(k);
            return (check.Fate == TFollowedFate::Gone || check.Fate == TFollowedFate::Replaced) && check.Here;
        };
        for (int i = 0; i < FRows; ++i)
            if (FB.Ends.at(i) != TRowEnd::Dropped && taken(i)) {
                FB.Ends[i] = TRowEnd::Dropped;
                FB.Texts[i].clear();
                FSettled[i] = TRowEnd::NotTried;
            }
        for (int j = 0; j < FB.Others.size(); ++j)
            if (taken(FRows + j))
                FB.Taken << j;
    }

    TkdConnForm *FConn;
    db::Connection *FDb;
    const TListDropOptions &FO;
    const TListDropRows &FR;
    TBatch &FB;
    int &FCount;
    const int FTotal;
    const int FRows;
    QList<TRowEnd> FSettled;
    bool FGuarded;
};

void DropBatch(TkdConnForm *Conn, const TListDropOptions &O, const TListDropRows &R, TBatch &B, int &Count, int Total)
{
    TBatchDrop(Conn, O, R, B, Count, Total).Run();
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
            if (Options.Transaction) {
                const QSet<int> rows(b.Rows.cbegin(), b.Rows.cend());
                for (int key : Keys)
                    if (!done.contains(key) && !rows.contains(key))
                        b.Others << key;
            }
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
