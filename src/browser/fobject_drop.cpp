// Drop, rename in place and index rebuild of the connection window: statements from
// objcommands.h, run on the window's connection inside whatever transaction it has open.
// Rename and rebuild run each statement under the connection's savepoint, and the drop runs
// each batch of rows at a level of its own (a savepoint inside the user's open block), so a
// failure never aborts the user's open transaction; nothing here commits the user's block.
#include "browser/fobject.h"

#include "browser/fddlexec.h"
#include "browser/fddlpreview.h"
#include "browser/objcommands.h"
#include "browser/objlist.h"
#include "browser/objtree.h"
#include "core/kdforms.h"
#include "core/kdobjectgate.h"
#include "core/kdsub_catalog.h"
#include "core/kdsub_msg.h"
#include "core/kdsub_options.h"
#include "core/kdsub_text.h"
#include "platform/db/dbconnection.h"
#include "platform/db/dberror.h"
#include "platform/db/dbquery.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QPersistentModelIndex>
#include <QSignalBlocker>

#include <algorithm>
#include <functional>

namespace {

QString ErrorText(const std::exception &e)
{
    return QString::fromUtf8(e.what());
}

bool ConnectionLost(const std::exception &e, db::Connection *c)
{
    if (auto *d = dynamic_cast<const db::Error *>(&e))
        if (d->kind == db::Error::Kind::ConnectionLost)
            return true;
    return c && !c->isConnected();
}

TListObject RowObject(const TObjectListModel *m, int row)
{
    TListObject o = ListObjectOf(m->Row(row).Caption, m->Row(row).ImageIndex, m->Row(row).SubItems);
    o.Identity = m->Row(row).Oid;
    return o;
}

// What the gate found of a row's object (Index: its place in the gate), and what the list asks
// of the user then.
QString ListFindingText(const TkdObjectGate &Gate, int Index)
{
    QString text = Gate.FindingText(Index, true);
    const TFollowedFate fate = Gate.CheckOf(Index).Fate;
    if (fate == TFollowedFate::Renamed || fate == TFollowedFate::Replaced || fate == TFollowedFate::Gone)
        text += QStringLiteral("一覧を最新の情報に更新して下さい。");
    return text;
}

// A routine row names no kind: it is read by the row's OID, so that a procedure or an
// aggregate gets its own word in DROP and ALTER (the server refuses DROP FUNCTION of either).
void ReadRoutineKind(TfrmObject *f, TListObject &o)
{
    bool ok = false;
    const quint32 oid = o.Oid.trimmed().toUInt(&ok);
    if (o.Type != 52 || !ok)
        return;
    db::Query *q = f->OpenSQL(QStringLiteral("SELECT ") + RoutineKindSQL(f->DBVer(), QStringLiteral("p"))
                                  + QStringLiteral(" FROM pg_proc p WHERE p.oid = CAST(:OID AS oid)"),
                              {QString::number(oid)});
    if (!q->eof() && !q->field(0).asString().isEmpty())
        o.RoutineKind = q->field(0).asString().at(0);
    q->close();
}

// The identities the gate checks of list rows. What the statements do not write is taken as the
// catalog holds it by the OID, in one statement for all the rows: an index's table, a routine's
// argument types (and its kind and signature, from which its statements are written).
QList<TkdCatalogObject> ListIdentities(TfrmObject *f, QList<TListObject> &Objects)
{
    QList<TkdCatalogObject> ids, read;
    for (const TListObject &o : Objects) {
        ids << ListIdentity(o);
        if ((o.Type == 46 || o.Type == 52) && o.Identity != 0)
            read << ids.last();
    }
    const TkdCatalogFacts facts = ReadFollowedObjects(f, read);
    for (int i = 0; i < Objects.size() && facts.Count() > 0; ++i) {
        TListObject &o = Objects[i];
        const std::optional<TkdCatalogObject> now = o.Identity != 0 ? facts.Find(o.Type, o.Identity) : std::nullopt;
        if (!now || (o.Type != 46 && o.Type != 52))
            continue;
        ids[i].Table = now->Table;
        if (o.Type == 52) {
            o.Oid = QString::number(o.Identity);
            ReadRoutineKind(f, o);
            db::Query args(f->dbsMain());
            FncArgArray list;
            GetFunctionArgs(o.Identity, args, list);
            o.Arguments = FormatFunctionArgs(list, 5);
        }
    }
    return ids;
}

// The objects a drop takes in one transaction at most: the rest waits for the next one. A
// transaction holds the locks of everything it dropped (a table's own with those of its TOAST
// table, index and types) until its end, and the server's lock table is shared by all sessions.
constexpr int kDropBatch = 250;

// How a row of the drop ended in its batch.
enum class TRowEnd { NotTried, Dropped, Failed };

struct TDropBatch {
    // In: the rows of the batch in list order, and every other row of the command not dropped
    // yet (a statement of the batch may take one with it: a cascade, a table's own index).
    QList<QPersistentModelIndex> Rows, Others;
    bool Cascade = false;
    // The first failure ends the command (one object chosen, or errors not ignored).
    bool StopAtFirst = false;
    // Out: each row's end and failure's text; the others the batch took; Esc; the row whose
    // failure ends the command (-1: none).
    QList<TRowEnd> Ends;
    QStringList Errors;
    QList<int> Taken;
    bool Escaped = false;
    int Fatal = -1;
};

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

// Drops the rows of a batch in one transaction (BEGIN, or a savepoint inside the user's open
// block) through the gate: one statement before the drops checks every row's names against its
// OID, and one after them checks that each drop took the row's own object (a DROP that waited for
// another session's rename wakes up on the newcomer made under the old name). A row whose names
// lead elsewhere before is refused and the others go on; one found after its drop ran rolls the
// whole transaction back, and the batch runs again without that row.
// The DROPs go bare at first, one round trip each. The first one that fails ends that attempt
// (the transaction is rolled back whole) and the batch runs again with the failed row left out
// and every DROP under a savepoint of its own, so that a later failure leaves the others
// standing. Server errors of the batch itself (a lost connection) are thrown; nothing of the
// batch then stays.
void DropBatch(TfrmObject *f, TDropBatch &B, TkdLoopScope &Loop, TfrmObject::TLoopStep &Step, int &Count, int Total)
{
    TObjectListModel *m = f->lstObject->Model();
    db::Connection *c = f->dbsMain();
    const int n = int(B.Rows.size());
    B.Ends = QList<TRowEnd>(n, TRowEnd::NotTried);
    B.Errors = QStringList(n, QString());
    // Rows an earlier attempt settled: refused by the gate, or failed. They run no more in
    // this batch and keep their text (another statement may still take their object).
    QList<bool> settled(n, false);
    bool guarded = false;
    for (;;) {
        // The rows this attempt runs: all but the settled ones; with the first failure ending
        // the command, only those before the first settled one.
        int limit = n;
        if (B.StopAtFirst)
            for (int i = 0; i < n; ++i)
                if (settled.at(i)) {
                    limit = i;
                    break;
                }
        int runs = 0;
        for (int i = 0; i < limit; ++i)
            runs += settled.at(i) ? 0 : 1;
        // Nothing left to run (the first row is settled, and the first failure ends the
        // command).
        if (runs == 0)
            break;
        QList<TListObject> objects;
        for (int i = 0; i < n; ++i)
            objects << RowObject(m, B.Rows.at(i).row());
        for (int i = 0; i < n; ++i)
            B.Ends[i] = TRowEnd::NotTried;
        B.Escaped = false;
        const int countAtStart = Count;
        int failedAt = -1;
        // The gate holds the batch's rows in their order (the object of row i is its object i),
        // then the others.
        TkdObjectGate gate(f);
        gate.SetCheckEachStatement(false);
        auto leaveOutFrom = [&](int From) {
            for (int i = From; i < n; ++i)
                gate.LeaveOut(i);
        };
        try {
            TBatchSettings settings(c, guarded);
            gate.Run(
                true,
                [&] {
                    const QList<TkdCatalogObject> ids = ListIdentities(f, objects);
                    for (const TkdCatalogObject &id : ids)
                        gate.Add(id);
                    for (int i = 0; i < n; ++i)
                        if (settled.at(i) || i >= limit)
                            gate.LeaveOut(i);
                    if (!gate.CheckBefore())
                        for (int i : QList<int>(gate.FindingIndexes())) {
                            settled[i] = true;
                            B.Errors[i] = ListFindingText(gate, i);
                            gate.LeaveOut(i);
                        }
                    // The others are read with the check after the drops: what they took with them.
                    for (const QPersistentModelIndex &i : B.Others) {
                        gate.Add(ListIdentity(RowObject(m, i.row())));
                        gate.LeaveOut(int(gate.Objects().size()) - 1);
                    }
                    return true;
                },
                [&] {
                    for (int i = 0; i < limit; ++i) {
                        if (settled.at(i)) {
                            if (!B.StopAtFirst)
                                continue;
                            leaveOutFrom(i + 1);
                            break;
                        }
                        if (Step.Escape(Loop, ++Count, Total)) {
                            B.Escaped = true;
                            leaveOutFrom(i);
                            break;
                        }
                        const TListObject &o = objects.at(i);
                        f->lstObject->scrollTo(m->index(B.Rows.at(i).row(), 0));
                        try {
                            f->ExecuteSQL(DropStatement(o, B.Cascade && (o.Type == 45 || o.Type == 52 || o.Type == 55)));
                            B.Ends[i] = TRowEnd::Dropped;
                        } catch (const std::exception &e) {
                            // A lost connection ends the batch, and a bare attempt ends at its
                            // first failure: nothing of it stays.
                            B.Errors[i] = ErrorText(e);
                            if (ConnectionLost(e, c))
                                throw;
                            if (!guarded) {
                                failedAt = i;
                                throw;
                            }
                            // The statement's savepoint took it back; its object is no more the
                            // run's (another statement of the batch may still take it).
                            settled[i] = true;
                            gate.LeaveOut(i);
                            if (B.StopAtFirst) {
                                leaveOutFrom(i + 1);
                                break;
                            }
                        }
                    }
                });
        } catch (const std::exception &e) {
            if (guarded || ConnectionLost(e, c))
                throw;
            // The failed row is settled with its error; the batch runs again, each DROP under
            // a savepoint of its own.
            if (failedAt >= 0)
                settled[failedAt] = true;
            guarded = true;
            Count = countAtStart;
            continue;
        }
        if (gate.RefusedAfter()) {
            // A drop reached another object than its row's: everything of the attempt was rolled
            // back. The rows it found are refused, and the others run again.
            for (int i : gate.FindingIndexes())
                if (i < n) {
                    settled[i] = true;
                    B.Errors[i] = ListFindingText(gate, i);
                }
            Count = countAtStart;
            continue;
        }
        // What the batch took with its statements is dropped too, for a row of its own that
        // failed or was refused as for any other row of the command: gone, and this
        // transaction held the lock of its drop.
        auto taken = [&](int k) {
            const TFollowedCheck check = gate.CheckOf(k);
            return (check.Fate == TFollowedFate::Gone || check.Fate == TFollowedFate::Replaced) && check.Here;
        };
        for (int i = 0; i < n; ++i)
            if (B.Ends.at(i) != TRowEnd::Dropped && taken(i)) {
                B.Ends[i] = TRowEnd::Dropped;
                B.Errors[i].clear();
                settled[i] = false;
            }
        for (int j = 0; j < B.Others.size(); ++j)
            if (taken(n + j))
                B.Taken << j;
        break;
    }
    for (int i = 0; i < n; ++i)
        if (settled.at(i))
            B.Ends[i] = TRowEnd::Failed;
    if (B.StopAtFirst)
        for (int i = 0; i < n; ++i)
            if (B.Ends.at(i) == TRowEnd::Failed) {
                B.Fatal = i;
                break;
            }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The gate of the list's commands

TListObject TfrmObject::RowListObject(int row) const
{
    return RowObject(lstObject->Model(), row);
}

void TfrmObject::RunOnListObject(TListObject &O, const std::function<void()> &Act, bool CheckOnly,
                                 const QList<TkdFollowedColumn> &Columns)
{
    TkdObjectGate gate(this);
    gate.Run(
        !CheckOnly,
        [&] {
            // What the statements do not write is taken as the catalog holds it by the OID: an
            // index's table, a routine's argument types (and its kind and signature, from which
            // its statements are written).
            QList<TListObject> one{O};
            gate.Add(ListIdentities(this, one).first(), Columns);
            O = one.first();
            return gate.CheckBefore() && !CheckOnly;
        },
        Act);
    if (gate.Refused())
        throw TkdGateRefusal(ListFindingText(gate, gate.FindingIndex()));
}

void TfrmObject::RunOnListObjectAnywhere(TListObject &O, const std::function<void()> &Act, bool Outside)
{
    bool outside = Outside;
    try {
        RunOnListObject(O, Act, outside);
    } catch (const db::Error &e) {
        // A command the server runs only outside a transaction block (VACUUM, CREATE INDEX
        // CONCURRENTLY, the rebuild of a partitioned index): its names are checked just before
        // it, on its own.
        if (e.sqlState != QLatin1String("25001") || outside)
            throw;
        outside = true;
        RunOnListObject(O, {}, true);
    }
    if (outside)
        Act();
}

bool TfrmObject::HoldsPartitionedIndex(const QList<TListObject> &Indexes)
{
    QStringList oids;
    for (const TListObject &o : Indexes)
        oids << QString::number(o.Identity);
    db::Query *q = OpenLookup(QStringLiteral("SELECT count(*) FROM pg_catalog.pg_class WHERE relkind = 'I' "
                                             "AND oid = ANY (CAST(:OIDS AS oid[]))"),
                              {QStringLiteral("{%1}").arg(oids.join(u','))});
    const bool holds = !q->eof() && q->field(0).asInteger() > 0;
    q->close();
    return holds;
}

// ---------------------------------------------------------------------------------------------
// Drop

void TfrmObject::actDeleteExecute()
{
    TObjectListModel *m = lstObject->Model();
    QList<int> rows = lstObject->SelectedRows();
    if (rows.isEmpty())
        return;
    TkdOption &opt = TkdOption::Global();
    bool cascadeOffered = false;
    for (int row : rows)
        if (OffersCascade(m->Row(row).ImageIndex))
            cascadeOffered = true;
    QList<MsgCheckItem> boxes;
    const bool several = rows.size() > 1;
    if (several)
        boxes << MsgCheckItem{QStringLiteral("削除時のエラーを無視する"), opt.DelErr};
    if (cascadeOffered)
        boxes << MsgCheckItem{QStringLiteral("CASCADE オプション"), false};
    // The question names the open windows that hold unsaved changes of what goes: they stay
    // open with their text, but their object will be gone.
    QString question = QStringLiteral("オブジェクトを削除しますか？");
    QList<TListObject> chosen;
    for (int row : rows)
        chosen << RowObject(m, row);
    const QStringList unsaved = UnsavedWindowsOf(chosen);
    if (!unsaved.isEmpty())
        question += QStringLiteral("\r\n\r\n次の画面に保存されていない変更があります。"
                                   "削除しても画面は閉じず、入力した内容は残ります。\r\n")
                    + unsaved.join(QStringLiteral("\r\n"));
    const int answer = ShowCheckMessageBox(question, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, boxes);
    if (several)
        opt.DelErr = boxes.first().Checked;
    if (answer != IDYES)
        return;
    const bool cascade = cascadeOffered && boxes.last().Checked;

    TkdWaitCursor wait;
    TkdLoopScope loop;
    struct Refresh {
        TfrmObject *f;
        ~Refresh()
        {
            f->lstObject->viewport()->update();
            f->mnuObjectClick();
        }
    } refresh{this};

    // The objects travel as persistent indexes: they follow the rows while dropped rows
    // leave the list, whatever the selection model makes of its ranges meanwhile.
    QHash<QString, QString> lastError;
    auto identity = [](const TListObject &o) { return RowKey(o); };
    QList<QPersistentModelIndex> pending;
    for (int row : rows)
        pending << QPersistentModelIndex(m->index(row, 0));
    QList<QPersistentModelIndex> remaining;
    // What was not dropped stays selected, so the user sees what is left.
    auto reselect = [this, m, &remaining] {
        lstObject->clearSelection();
        for (const QPersistentModelIndex &i : remaining)
            if (i.isValid())
                lstObject->selectionModel()->select(m->index(i.row(), 0),
                                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
    };
    // Rows dropped leave the list, each run of neighbouring rows at once, from the last one up.
    auto removeRows = [m](const QList<QPersistentModelIndex> &gone) {
        QList<int> rows;
        for (const QPersistentModelIndex &i : gone)
            if (i.isValid())
                rows << i.row();
        std::sort(rows.begin(), rows.end(), std::greater<int>());
        for (int k = 0; k < rows.size();) {
            int first = rows.at(k), count = 1;
            while (k + count < rows.size() && rows.at(k + count) == first - 1) {
                --first;
                ++count;
            }
            m->RemoveRows(first, count);
            k += count;
        }
    };
    auto valid = [](QList<QPersistentModelIndex> &list) {
        list.erase(std::remove_if(list.begin(), list.end(), [](const QPersistentModelIndex &i) { return !i.isValid(); }),
                   list.end());
    };
    const bool stopAtFirst = !several || !opt.DelErr;
    int dropped = 0;
    bool interrupted = false;
    TLoopStep step;
    while (!pending.isEmpty()) {
        QList<QPersistentModelIndex> failed;
        int droppedThisPass = 0;
        const int total = int(pending.size());
        int count = 0;
        while (!pending.isEmpty()) {
            TDropBatch b;
            b.Rows = pending.mid(0, kDropBatch);
            b.Others = failed + pending.mid(b.Rows.size());
            b.Cascade = cascade;
            b.StopAtFirst = stopAtFirst;
            try {
                DropBatch(this, b, loop, step, count, total);
            } catch (const std::exception &e) {
                // The batch is undone whole (a lost connection): the error, and the command ends.
                remaining = failed + pending;
                reselect();
                ShowError(ErrorText(e));
                return;
            }
            QList<QPersistentModelIndex> gone, next;
            for (int i = 0; i < b.Rows.size(); ++i) {
                const QPersistentModelIndex &row = b.Rows.at(i);
                const TListObject o = RowObject(m, row.row());
                switch (b.Ends.at(i)) {
                case TRowEnd::Dropped:
                    gone << row;
                    lastError.remove(identity(o));
                    break;
                case TRowEnd::Failed:
                    failed << row;
                    lastError.insert(identity(o), o.Schema + u'.' + o.Name + QStringLiteral(": ") + b.Errors.at(i));
                    break;
                case TRowEnd::NotTried:
                    next << row;
                    break;
                }
            }
            for (int j : b.Taken) {
                gone << b.Others.at(j);
                lastError.remove(identity(RowObject(m, b.Others.at(j).row())));
            }
            dropped += int(gone.size());
            droppedThisPass += int(gone.size());
            next += pending.mid(b.Rows.size());
            removeRows(gone);
            valid(failed);
            valid(next);
            pending = next;
            if (b.Fatal >= 0) {
                // One object dropped alone, or errors not ignored: the error, and the command
                // ends; the failed object and those after it stay selected.
                remaining = failed + pending;
                reselect();
                ShowError(b.Errors.at(b.Fatal));
                return;
            }
            if (b.Escaped) {
                interrupted = true;
                remaining = failed + pending;
                break;
            }
        }
        if (interrupted)
            break;
        remaining = failed;
        // Another pass while the last one dropped something: dependants may be gone now.
        if (droppedThisPass == 0)
            break;
        pending = failed;
    }
    reselect();
    // The windows of the dropped objects (and of those a cascade took with them) follow
    // through the catalog notice once the command has ended.

    // The end message says what happened: everything dropped, or how many and which are left.
    const QList<int> left = lstObject->SelectedRows();
    if (!interrupted && left.isEmpty()) {
        ShowMessageBox(QStringLiteral("オブジェクトが削除されました。"), MB_ICONINFORMATION | MB_OK);
        return;
    }
    QString text = interrupted ? QStringLiteral("削除を中断しました。") : QString();
    if (!text.isEmpty())
        text += QStringLiteral("\r\n");
    text += QStringLiteral("%1 個のオブジェクトを削除しました。").arg(dropped);
    if (!left.isEmpty()) {
        text += QStringLiteral("\r\n削除されずに残ったオブジェクト: %1 個").arg(left.size());
        for (int r : left) {
            const TListObject o = RowObject(m, r);
            const QString err = lastError.value(identity(o));
            text += QStringLiteral("\r\n") + (err.isEmpty() ? o.Schema + u'.' + o.Name : err);
        }
    }
    ShowMessageBox(text, (left.isEmpty() ? MB_ICONINFORMATION : MB_ICONWARNING) | MB_OK);
}

// ---------------------------------------------------------------------------------------------
// Rename in place

void TfrmObject::actRenameExecute()
{
    const QList<int> rows = lstObject->SelectedRows();
    if (rows.isEmpty())
        return;
    const QModelIndex i = lstObject->model()->index(rows.first(), 0);
    lstObject->setCurrentIndex(i);
    lstObject->edit(i);
}

bool TfrmObject::lstObjectEditing(int row) const
{
    const TObjectListModel *m = lstObject->Model();
    if (row < 0 || row >= m->rowCount())
        return false;
    return MayRenameObject(RowObject(m, row), ConnectionParam(QStringLiteral("MetaDefSchema")), DBVer());
}

bool TfrmObject::lstObjectEdited(int row, QString &text)
{
    TObjectListModel *m = lstObject->Model();
    const TListObject o = RowObject(m, row);
    // Without the upper-case option a typed name is written in lower case, as the server
    // would fold it bare: A-Z only (a full-width letter stays).
    if (!TkdOption::Global().UseLowerName)
        text = FoldBareName(text);
    if (text == o.Name)
        return false;
    // The server would cut a longer name without a word: refused before anything is sent,
    // and the caption stays.
    if (NameTooLong(text, NameLength())) {
        ShowMessageBox(NameTooLongMessage(), MB_ICONWARNING | MB_OK);
        return false;
    }
    // A constraint's table stands under the list column captioned "テーブル名".
    QString table = o.Table;
    if (o.Type == 66) {
        const QList<TObjListColumn> &cols = m->Columns();
        for (int c = 1; c < cols.size(); ++c)
            if (cols.at(c).Caption == u"テーブル名") {
                table = m->SubItem(row, c - 1);
                break;
            }
    }
    if (RenameStatement(o, text, table).isEmpty())
        return false;
    bool ok = GuardedCall([&] {
        TListObject row = o;
        RunOnListObject(row, [&] { ExecuteSQL(RenameStatement(row, text, table)); });
    });
    return ok;
}

// ---------------------------------------------------------------------------------------------
// Index rebuild

void TfrmObject::actIndexFragmentExecute()
{
    TObjectListModel *m = lstObject->Model();
    const QList<int> rows = lstObject->SelectedRows();
    if (rows.isEmpty())
        return;
    TkdOption &opt = TkdOption::Global();
    QList<MsgCheckItem> boxes;
    if (rows.size() > 1 && !opt.ShowDDL)
        boxes << MsgCheckItem{QStringLiteral("エラーを無視する"), false};
    if (ShowCheckMessageBox(QStringLiteral("インデックス再構築を行いますか？"),
                            MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, boxes) != IDYES)
        return;
    const bool ignoreErr = !boxes.isEmpty() && boxes.first().Checked;

    // Collect; Esc ends the collecting only.
    QList<TListObject> indexes;
    QStringList lines;
    // With the preview every index is deselected as its statement is collected (the run log
    // reports each statement); without it, only once it was rebuilt, so that the failed ones
    // stay selected.
    ObjectLoop(true, [&](int row) {
        const TListObject o = RowObject(m, row);
        indexes << o;
        lines << ReindexLines(o.Schema, o.Name);
        return opt.ShowDDL;
    });
    if (indexes.isEmpty())
        return;

    auto deselect = [this, m](const TListObject &ix) {
        for (int r : lstObject->SelectedRows())
            if (m->Row(r).Oid == ix.Identity) {
                lstObject->selectionModel()->select(m->index(r, 0),
                                                    QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
                break;
            }
    };

    if (opt.ShowDDL) {
        QStringList preview = lines;
        if (!TfrmDDLPreview::ShowWindow(preview, QString(), QStringLiteral("インデックスの再構築")))
            return;
        // The run reaches the chosen indexes by their OIDs or nothing stays: the gate checks
        // them before it and after each statement, in a transaction of its own; a partitioned
        // index, whose rebuild the server runs outside any block, is checked before it only.
        TkdObjectGate gate(this);
        gate.Run(
            !HoldsPartitionedIndex(indexes),
            [&] {
                QList<TkdCatalogObject> ids;
                for (const TListObject &o : indexes)
                    ids << ListIdentity(o);
                // An index's statement writes no table: its table is taken as it stands.
                const TkdCatalogFacts now = ReadFollowedObjects(this, ids);
                for (TkdCatalogObject &id : ids) {
                    if (const std::optional<TkdCatalogObject> f = now.Find(id.Code, id.Oid))
                        id.Table = f->Table;
                    gate.Add(id);
                }
                return gate.CheckBefore();
            },
            [&] {
                TfrmDDLExec::ShowWindow(this, preview);
                TfrmDDLExec::WaitProc();
            });
        ShowObject(false);
        if (gate.Refused()) {
            ShowMessageBox(ListFindingText(gate, gate.FindingIndex()), MB_ICONWARNING | MB_OK);
            return;
        }
        ShowMessageBox(QStringLiteral("再構築が完了しました。"), MB_ICONINFORMATION | MB_OK);
        return;
    }

    // Without the preview each REINDEX runs alone, on the index of its row by its OID: an
    // index is deselected only after it was rebuilt, and every failure is reported.
    TkdWaitCursor wait;
    QStringList failures;
    for (TListObject &ix : indexes) {
        try {
            RunOnListObjectAnywhere(ix, [&] { ExecuteSQL(ReindexLines(ix.Schema, ix.Name).first()); });
            deselect(ix);
        } catch (const std::exception &e) {
            if (ConnectionLost(e, dbsMain()) || !ignoreErr) {
                ShowMessageBox(QStringLiteral("再構築に失敗しました。"), MB_ICONWARNING | MB_OK);
                ShowError(ErrorText(e));
                mnuObjectClick();
                return;
            }
            failures << ix.Schema + u'.' + ix.Name + QStringLiteral(": ") + ErrorText(e);
        }
    }
    mnuObjectClick();
    if (!failures.isEmpty()) {
        ShowMessageBox(QStringLiteral("再構築に失敗しました。") + QStringLiteral("\r\n") + failures.join(QStringLiteral("\r\n")),
                       MB_ICONWARNING | MB_OK);
        return;
    }
    ShowObject(false);
    ShowMessageBox(QStringLiteral("再構築が完了しました。"), MB_ICONINFORMATION | MB_OK);
}
