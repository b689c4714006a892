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
#include "core/list_drop.h"
#include "core/kdsub_catalog.h"
#include "core/kdsub_object.h"
#include "core/kdsub_msg.h"
#include "core/kdsub_options.h"
#include "core/kdsub_text.h"
#include "platform/db/dbconnection.h"
#include "platform/db/dberror.h"
#include "platform/db/dbquery.h"

#include <QAction>
#include <QElapsedTimer>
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

TListObject RowObject(const TObjectListModel *m, int row)
{
    TListObject o = ListObjectOf(m->Row(row).Caption, m->Row(row).ImageIndex, m->Row(row).SubItems);
    o.Identity = m->Row(row).Oid;
    return o;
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
            o.Arguments = RoutineIdentityTypes(o.Identity, args);
        }
    }
    return ids;
}

// The drop question: what goes, as the list shows it (twins whose names differ by a blank or
// by case, "t" and "t ", t and "T", are told apart there), and the open windows that hold
// unsaved changes of it: they stay open with their text, but their object will be gone.
QString DropQuestion(const QList<TListObject> &chosen, const QStringList &unsaved)
{
    QString question = QStringLiteral("オブジェクトを削除しますか？");
    constexpr int kNamed = 10;
    QStringList named;
    for (const TListObject &o : chosen.mid(0, kNamed))
        named << CaptionName(o.Schema) + u'.' + CaptionName(o.Name)
                     + (o.Type == 52 ? u'(' + o.Arguments + u')' : QString());
    if (chosen.size() > kNamed)
        named << QStringLiteral("ほか %1 個").arg(chosen.size() - kNamed);
    question += QStringLiteral("\r\n\r\n") + named.join(QStringLiteral("\r\n"));
    if (!unsaved.isEmpty())
        question += QStringLiteral("\r\n\r\n次の画面に保存されていない変更があります。"
                                   "削除しても画面は閉じず、入力した内容は残ります。\r\n")
                    + unsaved.join(QStringLiteral("\r\n"));
    return question;
}

// After a drop: what was not dropped stays selected, so the user sees what is left, and the
// end message says what happened (everything dropped, or how many and which are left, and why).
void ReportDrop(TfrmObject *F, const QList<QPersistentModelIndex> &picked, const TListDropOutcome &out)
{
    TObjectListModel *m = F->lstObject->Model();
    F->lstObject->clearSelection();
    QHash<int, QString> lastError;
    for (int key : out.Left) {
        const QPersistentModelIndex &i = picked.at(key);
        if (!i.isValid())
            continue;
        F->lstObject->selectionModel()->select(m->index(i.row(), 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        const TListObject o = RowObject(m, i.row());
        const QString text = out.Text.value(key);
        switch (out.Why.value(key)) {
        case TListDropLeft::Failed:
        case TListDropLeft::NoStatement:
            lastError.insert(i.row(), o.Schema + u'.' + o.Name + QStringLiteral(": ") + text);
            break;
        case TListDropLeft::Refused:
            lastError.insert(i.row(), text);
            break;
        case TListDropLeft::NotTried:
            break;
        }
    }
    // One object dropped alone, errors not ignored, or a lost connection: the error, and the
    // command ends; the failed object and those after it stay selected.
    if (out.Stopped) {
        ShowError(out.StopText);
        return;
    }
    // The windows of the dropped objects (and of those a cascade took with them) follow
    // through the catalog notice once the command has ended.

    // The end message says what happened: everything dropped, or how many and which are left.
    const QList<int> left = F->lstObject->SelectedRows();
    if (!out.Interrupted && left.isEmpty()) {
        ShowMessageBox(QStringLiteral("オブジェクトが削除されました。"), MB_ICONINFORMATION | MB_OK);
        return;
    }
    QString text = out.Interrupted ? QStringLiteral("削除を中断しました。") : QString();
    if (!text.isEmpty())
        text += QStringLiteral("\r\n");
    text += QStringLiteral("%1 個のオブジェクトを削除しました。").arg(out.Dropped);
    if (!left.isEmpty()) {
        text += QStringLiteral("\r\n削除されずに残ったオブジェクト: %1 個").arg(left.size());
        for (int r : left) {
            const TListObject o = RowObject(m, r);
            const QString err = lastError.value(r);
            text += QStringLiteral("\r\n") + (err.isEmpty() ? o.Schema + u'.' + o.Name : err);
        }
    }
    ShowMessageBox(text, (left.isEmpty() ? MB_ICONINFORMATION : MB_ICONWARNING) | MB_OK);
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
        throw TkdGateRefusal(gate.FindingText(gate.FindingIndex(), true, TkdObjectGate::TEnd::List));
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
    QList<TListObject> chosen;
    for (int row : rows)
        chosen << RowObject(m, row);
    const int answer = ShowCheckMessageBox(DropQuestion(chosen, UnsavedWindowsOf(chosen)),
                                           MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, boxes);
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

    // The rows travel as persistent indexes (a row's key is its place in the choice): they
    // follow the rows while dropped rows leave the list, whatever the selection model makes of
    // its ranges meanwhile.
    QList<QPersistentModelIndex> picked;
    QList<int> keys;
    for (int row : rows) {
        keys << int(picked.size());
        picked << QPersistentModelIndex(m->index(row, 0));
    }
    // What a batch's identities read: a routine's kind and signature, which its DROP writes.
    QHash<int, TListObject> read;
    // What the rows a batch does not drop are known as, read from the list once for the whole
    // command: every batch's check after its statements reads all of them (only whether the
    // batch took them along), and a row's object does not change while the command runs.
    QHash<int, TkdCatalogObject> others;
    TListDropRows drop;
    drop.Objects = [&](const QList<int> &Keys, bool Acting) {
        if (!Acting) {
            QList<TkdCatalogObject> ids;
            ids.reserve(Keys.size());
            for (int key : Keys) {
                auto it = others.find(key);
                if (it == others.end())
                    it = others.insert(key, ListIdentity(RowObject(m, picked.at(key).row())));
                ids << *it;
            }
            return ids;
        }
        QList<TListObject> objects;
        for (int key : Keys)
            objects << RowObject(m, picked.at(key).row());
        const QList<TkdCatalogObject> ids = ListIdentities(this, objects);
        for (int i = 0; i < Keys.size(); ++i)
            read.insert(Keys.at(i), objects.at(i));
        return ids;
    };
    drop.Statement = [&](int Key) {
        const TListObject &o = read[Key];
        return DropStatement(o, cascade && (o.Type == 45 || o.Type == 52 || o.Type == 55));
    };
    // Esc is looked for at most every 50 ms; the progress is shown, and the list scrolled to the
    // row at hand, at most every 250 ms. A scroll moves the list's picture and its scroll bar
    // and a new progress text repaints the status bar at once: under a window system each cost
    // more than a row's DROP, and done for every row (the scroll) or at every look for Esc (the
    // text) they doubled the time of the drop of 2,000 tables. Only what stands before a
    // repaint is ever seen.
    constexpr qint64 kProgressMs = 250;
    TLoopStep step;
    QElapsedTimer shown;
    drop.Escape = [&](int Key, int Count, int Total) {
        if (!step.Due())
            return false;
        if (!shown.isValid() || shown.elapsed() >= kProgressMs) {
            lstObject->scrollTo(m->index(picked.at(Key).row(), 0));
            loop.Show(Count, Total);
            shown.start();
        }
        return EscapePressed();
    };
    // Rows dropped leave the list, each run of neighbouring rows at once, from the last one up.
    drop.Gone = [&](const QList<int> &Keys) {
        QList<int> gone;
        for (int key : Keys)
            if (picked.at(key).isValid())
                gone << picked.at(key).row();
        std::sort(gone.begin(), gone.end(), std::greater<int>());
        for (int k = 0; k < gone.size();) {
            int first = gone.at(k), count = 1;
            while (k + count < gone.size() && gone.at(k + count) == first - 1) {
                --first;
                ++count;
            }
            m->RemoveRows(first, count);
            k += count;
        }
    };
    TListDropOptions options;
    options.StopAtFirst = !several || !opt.DelErr;
    const TListDropOutcome out = DropListRows(this, keys, options, drop);

    ReportDrop(this, picked, out);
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
            ShowMessageBox(gate.FindingText(gate.FindingIndex(), true, TkdObjectGate::TEnd::List), MB_ICONWARNING | MB_OK);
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
            if (ConnectionLostIn(e, dbsMain()) || !ignoreErr) {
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
