#include "editors/list_loop.h"

#include "browser/fobject.h"
#include "controls/kdcomctrls.h"
#include "core/kdforms.h"
#include "core/kdobjectgate.h"
#include "core/kdsub_msg.h"
#include "core/kdsub_text.h"
#include "platform/db/dbconnection.h"
#include "platform/db/dberror.h"
#include "platform/db/dbfield.h"

#include <QCollator>
#include <QKeyEvent>
#include <QMenu>
#include <QHash>
#include <QSet>
#include <QTreeWidgetItem>

#include <algorithm>

namespace {

bool ConnectionLost(const std::exception &e, db::Connection *c)
{
    if (auto *d = dynamic_cast<const db::Error *>(&e))
        if (d->kind == db::Error::Kind::ConnectionLost)
            return true;
    return c && !c->isConnected();
}

} // namespace

void ConnectObjectList(TkdListView *List, QMenu *Popup, const std::function<void()> &Open,
                       const std::function<void(QTreeWidgetItem *, QString &)> &Rename,
                       const std::function<void()> &Selection)
{
    List->setContextMenuPolicy(Qt::CustomContextMenu);
    List->OnEdited = [Rename](TkdListView *, QTreeWidgetItem *item, QString &text) {
        GuardedCall([&] { Rename(item, text); });
    };
    QObject::connect(List, &QWidget::customContextMenuRequested, Popup,
                     [List, Popup](const QPoint &p) { Popup->popup(List->viewport()->mapToGlobal(p)); });
    QObject::connect(List, &QTreeWidget::itemDoubleClicked, Popup, [Open] { GuardedCall(Open); });
    QObject::connect(List, &QTreeWidget::itemSelectionChanged, Popup, [Selection] { Selection(); });
}

bool ObjectListKey(TkdListView *List, QEvent *Event, const std::function<void()> &Open, const std::function<void()> &Drop,
                   const std::function<bool(QTreeWidgetItem *)> &MayEdit)
{
    if (Event->type() != QEvent::KeyPress || List->IsEditing())
        return false;
    switch (static_cast<QKeyEvent *>(Event)->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        GuardedCall(Open);
        return true;
    case Qt::Key_Delete:
        GuardedCall(Drop);
        return true;
    case Qt::Key_F2:
        if (QTreeWidgetItem *i = List->currentItem(); i && i->isSelected() && (!MayEdit || MayEdit(i)))
            List->EditCaption(i);
        return true;
    default:
        return false;
    }
}

void OpenRows(const QList<QTreeWidgetItem *> &Rows, const std::function<void(QTreeWidgetItem *)> &Open)
{
    TkdLoopScope loop;
    TfrmObject::TLoopStep step;
    int count = 0;
    for (QTreeWidgetItem *item : Rows) {
        if (step.Escape(loop, ++count, int(Rows.size())))
            break;
        Open(item);
        item->setSelected(false);
    }
}

void RenameRowTo(TkdConnForm *Conn, const TkdCatalogObject &Object, QString &Text,
                 const std::function<QString(const QString &Old, const QString &New)> &Statement)
{
    QString name = Text;
    if (!TkdOption::Global().UseLowerName)
        name = FoldBareName(name); // A-Z only, as the server folds a bare name
    if (!Conn || name == Object.Name || name.trimmed().isEmpty()) {
        Text.clear(); // the old caption stays
        return;
    }
    // The server would cut a longer name without a word: refused before anything is sent.
    if (NameTooLong(name, Conn->NameLength())) {
        ShowMessageBox(NameTooLongMessage(), MB_ICONWARNING | MB_OK);
        Text.clear();
        return;
    }
    TkdObjectGate gate(Conn);
    try {
        gate.Run(
            true,
            [&] {
                gate.Add(Object);
                gate.RenamesTo(name);
                return gate.CheckBefore();
            },
            [&] { Conn->ExecuteSQL(Statement(Object.Name, name)); });
    } catch (...) {
        Text.clear(); // the old caption comes back
        throw;
    }
    if (gate.Refused()) {
        Text.clear();
        throw TkdGateRefusal(RowFindingText(gate));
    }
    Text = name;
}

QString RowFindingText(const TkdObjectGate &Gate)
{
    const TFollowedCheck &c = Gate.Finding();
    QString text = QStringLiteral("「%1」：").arg(FollowedNamesText(Gate.FindingWas())) + FollowedFindingText(c, Gate.FindingWas());
    text += Gate.RefusedAfter() ? QStringLiteral("実行した文はすべて取り消しました。") : QStringLiteral("何も実行しませんでした。");
    if (c.Fate == TFollowedFate::Renamed || c.Fate == TFollowedFate::Replaced || c.Fate == TFollowedFate::Gone)
        text += QStringLiteral("一覧を最新の情報に更新して下さい。");
    return text;
}

bool AskDropRows(bool OfferCascade, bool &Cascade)
{
    TkdOption &opt = TkdOption::Global();
    QList<MsgCheckItem> boxes{{QStringLiteral("削除時のエラーを無視する"), opt.DelErr}};
    if (OfferCascade)
        boxes << MsgCheckItem{QStringLiteral("CASCADE オプション"), false};
    const int answer = ShowCheckMessageBox(QStringLiteral("オブジェクトを削除しますか？"),
                                           MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, boxes);
    opt.DelErr = boxes.first().Checked;
    Cascade = OfferCascade && boxes.last().Checked;
    return answer == IDYES;
}

namespace {

// The object of a row as its DROP names it: an index's table, which DROP INDEX does not write,
// as the catalog holds it now by the index's OID.
TkdCatalogObject AsStatementNamesIt(TkdConnForm *Conn, TkdCatalogObject Object)
{
    if (Object.Code == 46 && Object.Oid != 0)
        if (const std::optional<TkdCatalogObject> now = ReadFollowedObjects(Conn, {Object}).Find(Object.Code, Object.Oid))
            Object.Table = now->Table;
    return Object;
}

// The rows among Rows whose objects the statement just run took with it: gone, and their drop's
// lock held by this transaction (core/kdcatalogfollow.h).
QList<QTreeWidgetItem *> TakenWith(TkdConnForm *Conn, const QList<QTreeWidgetItem *> &Rows,
                                   const std::function<TkdCatalogObject(QTreeWidgetItem *)> &Object)
{
    QList<TkdCatalogObject> objects;
    for (QTreeWidgetItem *i : Rows)
        objects << Object(i);
    const TkdCatalogFacts standing = ReadFollowedObjects(Conn, objects);
    QList<int> gone;
    QList<TkdCatalogObject> goneObjects;
    for (int i = 0; i < objects.size(); ++i)
        if (objects.at(i).Oid != 0 && CanFollowCode(objects.at(i).Code) && !standing.Find(objects.at(i).Code, objects.at(i).Oid)) {
            gone << i;
            goneObjects << objects.at(i);
        }
    QList<QTreeWidgetItem *> taken;
    if (gone.isEmpty())
        return taken;
    const QList<TFollowedCheck> checks = CheckFollowedObjects(Conn, goneObjects);
    for (int k = 0; k < checks.size(); ++k)
        if ((checks.at(k).Fate == TFollowedFate::Gone || checks.at(k).Fate == TFollowedFate::Replaced) && checks.at(k).Here)
            taken << Rows.at(gone.at(k));
    return taken;
}

} // namespace

TDropOutcome DropSelectedRows(TkdListView *List, TkdConnForm *Conn, bool IgnoreErrors, bool Transaction,
                              const std::function<TkdCatalogObject(QTreeWidgetItem *)> &Object,
                              const std::function<QString(QTreeWidgetItem *)> &Statement,
                              const std::function<QString(QTreeWidgetItem *)> &Label,
                              const std::function<bool(QTreeWidgetItem *)> &TakesOthers)
{
    TDropOutcome out;
    QList<QTreeWidgetItem *> pending = SelectedInOrder(List);
    if (pending.isEmpty())
        return out;
    const bool several = pending.size() > 1;
    auto label = [&](QTreeWidgetItem *i) { return Label ? Label(i) : i->text(0); };
    QHash<QTreeWidgetItem *, QString> lastError;
    // Rows whose objects a drop of this command took with it: done, not failed.
    QSet<QTreeWidgetItem *> taken;
    TkdWaitCursor wait;
    TkdLoopScope loop;
    TfrmObject::TLoopStep step;
    db::Connection *c = Conn->dbsMain();
    while (!pending.isEmpty()) {
        QList<QTreeWidgetItem *> failed;
        int droppedThisPass = 0;
        const int total = int(pending.size());
        for (int n = 0; n < total; ++n) {
            if (step.Escape(loop, n + 1, total)) {
                out.Interrupted = true;
                failed += pending.mid(n);
                break;
            }
            QTreeWidgetItem *item = pending.at(n);
            if (taken.contains(item))
                continue;
            List->scrollToItem(item);
            const QString sql = Statement(item);
            if (sql.isEmpty()) {
                // A kind without a DROP stays selected and is not tried again.
                lastError.insert(item, label(item) + QStringLiteral(": この種類のオブジェクトは削除できません。"));
                continue;
            }
            try {
                // The object of the row, by its OID, in the transaction that drops it.
                TkdObjectGate gate(Conn);
                QList<QTreeWidgetItem *> tookWith;
                gate.Run(
                    Transaction,
                    [&] {
                        gate.Add(AsStatementNamesIt(Conn, Object(item)));
                        return gate.CheckBefore();
                    },
                    [&] {
                        Conn->ExecuteSQL(sql);
                        // The rows still to come whose objects went with this one (a table's
                        // indexes), read in its transaction.
                        if (TakesOthers && TakesOthers(item)) {
                            QList<QTreeWidgetItem *> others;
                            for (QTreeWidgetItem *o : failed + pending.mid(n + 1))
                                if (!taken.contains(o))
                                    others << o;
                            tookWith = TakenWith(Conn, others, Object);
                        }
                    });
                if (gate.Refused()) {
                    // Its names lead elsewhere now: another pass would find the same.
                    const QString text = RowFindingText(gate);
                    if (!several || !IgnoreErrors) {
                        out.Stopped = true;
                        out.StopError = text;
                        break;
                    }
                    lastError.insert(item, text);
                    continue;
                }
                for (QTreeWidgetItem *o : tookWith) {
                    taken.insert(o);
                    failed.removeAll(o);
                }
                lastError.remove(item);
                delete item;
                ++out.Dropped;
                ++droppedThisPass;
            } catch (const std::exception &e) {
                if (!several || !IgnoreErrors || ConnectionLost(e, c)) {
                    // The rows not dropped stay selected.
                    out.Stopped = true;
                    out.StopError = QString::fromUtf8(e.what());
                    break;
                }
                failed << item;
                lastError.insert(item, label(item) + QStringLiteral(": ") + QString::fromUtf8(e.what()));
            }
        }
        for (QTreeWidgetItem *o : std::as_const(taken))
            failed.removeAll(o);
        if (out.Interrupted || out.Stopped || droppedThisPass == 0 || failed.isEmpty()) {
            pending = failed;
            break;
        }
        pending = failed;
    }
    for (QTreeWidgetItem *o : std::as_const(taken)) {
        lastError.remove(o);
        delete o;
        ++out.Dropped;
    }
    const QList<QTreeWidgetItem *> left = SelectedInOrder(List);
    out.NotDropped = int(left.size());
    for (QTreeWidgetItem *i : left)
        if (lastError.contains(i))
            out.Errors << lastError.value(i);
    return out;
}

void ShowDropOutcome(const TDropOutcome &Outcome)
{
    if (Outcome.Stopped && Outcome.Dropped == 0 && Outcome.Errors.isEmpty()) {
        ShowError(Outcome.StopError);
        return;
    }
    if (!Outcome.Interrupted && Outcome.NotDropped == 0) {
        ShowMessageBox(QStringLiteral("オブジェクトが削除されました。"), MB_ICONINFORMATION | MB_OK);
        return;
    }
    QStringList text;
    if (Outcome.Interrupted)
        text << QStringLiteral("削除を中断しました。");
    text << QStringLiteral("%1 個のオブジェクトを削除しました。").arg(Outcome.Dropped);
    if (Outcome.NotDropped > 0)
        text << QStringLiteral("削除されずに残ったオブジェクト: %1 個").arg(Outcome.NotDropped);
    text << Outcome.Errors;
    if (Outcome.Stopped)
        text << Outcome.StopError;
    const int icon = Outcome.Stopped ? MB_ICONERROR : Outcome.NotDropped > 0 ? MB_ICONWARNING : MB_ICONINFORMATION;
    ShowMessageBox(text.join(QStringLiteral("\r\n")), icon | MB_OK);
}
