/*
 * Wires object list windows to their commands and carries out the commands that run over rows. A
 * rename hands the final caption back through the text argument the list passed in. A drop has
 * three parts: AskDropRows takes the answer and flags, DropSelectedRows gives the rows to
 * DropListRows as integer keys and sorts the result into a TDropOutcome, and ShowDropOutcome
 * reports it. The ignore-errors choice is kept in the global TkdOption, so the next question
 * starts with it, while CASCADE starts unticked.
 */
#include "editors/list_loop.h"

#include "browser/fobject.h"
#include "controls/kdcomctrls.h"
#include "core/kdforms.h"
#include "core/kdobjectgate.h"
#include "core/list_drop.h"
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

// The lambdas keep copies of the callbacks, so whatever those capture by reference must outlive
// the list. Selection is called without a test and must not be empty.
void ConnectObjectList(TkdListView *List, QMenu *Popup, const std::function<void()> &Open,
                       const std::function<void(QTreeWidgetItem *, QString &)> &Rename,
                       const std::function<void()> &Selection)
{
    List->setContextMenuPolicy(Qt::CustomContextMenu);
    List->OnEdited = [Rename](TkdListView *, QTreeWidgetItem *item, QString &text) {
        GuardedCall([&] { Rename(item, text); });
    };
    // An item view reports this position in viewport coordinates, so mapping it from the list
    // itself would shift the menu by the header.
    QObject::connect(List, &QWidget::customContextMenuRequested, Popup,
                     [List, Popup](const QPoint &p) { Popup->popup(List->viewport()->mapToGlobal(p)); });
    QObject::connect(List, &QTreeWidget::itemDoubleClicked, Popup, [Open] { GuardedCall(Open); });
    QObject::connect(List, &QTreeWidget::itemSelectionChanged, Popup, [Selection] {
        Selection();
        // The status bar's count of the window in front follows its selection.
        if (TkdMainForm *host = TkdMainForm::Instance())
            host->RefreshObjectCount();
    });
}

bool CountListed(const TkdListView *List, int &Count, int &Selected)
{
    Count = List->topLevelItemCount();
    Selected = int(List->selectedItems().size());
    return true;
}

bool ObjectListKey(TkdListView *List, QEvent *Event, const std::function<void()> &Open, const std::function<void()> &Drop,
                   const std::function<bool(QTreeWidgetItem *)> &MayEdit)
{
    // While a caption is being edited, Enter and Delete belong to the editor.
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
    // The current item can be unselected, after a Ctrl+click for instance, hence both tests. F2
    // counts as handled even when no edit starts; an empty MayEdit permits every row.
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
    // Escape is asked before a row opens and the row is deselected only afterwards, so the
    // selection left behind is what was not opened. If Escape returns true at 3 of 5, two rows are
    // open and three stay selected. Open must not delete its item, which is used again after it.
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
    // Folding comes before the comparison, so typing ABC over abc, with UseLowerName off, counts
    // as no change and sends nothing.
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
        // Run can return without having renamed: a refusal is read from Refused() below, while a
        // server error arrives as an exception. Both paths must clear Text, or the list would show
        // a name the object does not have.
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
        throw TkdGateRefusal(gate.FindingText(gate.FindingIndex(), true, TkdObjectGate::TEnd::List));
    }
    // The caption becomes the name as sent, after folding, not as typed.
    Text = name;
}

bool AskDropRows(bool OfferCascade, bool &Cascade)
{
    TkdOption &opt = TkdOption::Global();
    QList<MsgCheckItem> boxes{{QStringLiteral("削除時のエラーを無視する"), opt.DelErr}};
    if (OfferCascade)
        boxes << MsgCheckItem{QStringLiteral("CASCADE オプション"), false};
    const int answer = ShowCheckMessageBox(QStringLiteral("オブジェクトを削除しますか？"),
                                           MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, boxes);
    // Stored even when the answer is No.
    opt.DelErr = boxes.first().Checked;
    // Without OfferCascade the last box is the ignore-errors one, so its state must not be read as
    // CASCADE.
    Cascade = OfferCascade && boxes.last().Checked;
    return answer == IDYES;
}

TDropOutcome DropSelectedRows(TkdListView *List, TkdConnForm *Conn, bool IgnoreErrors, bool Transaction,
                              const std::function<TkdCatalogObject(QTreeWidgetItem *)> &Object,
                              const std::function<QString(QTreeWidgetItem *)> &Statement,
                              const std::function<QString(QTreeWidgetItem *)> &Label, int Batch)
{
    TDropOutcome out;
    const QList<QTreeWidgetItem *> chosen = SelectedInOrder(List);
    if (chosen.isEmpty())
        return out;
    auto label = [&](QTreeWidgetItem *i) { return Label ? Label(i) : i->text(0); };
    // Keys are positions in chosen, a snapshot that does not shift when rows leave the list.
    QList<int> keys;
    for (int k = 0; k < chosen.size(); ++k)
        keys << k;
    TkdWaitCursor wait;
    TkdLoopScope loop;
    TfrmObject::TLoopStep step;
    TListDropRows drop;
    drop.Objects = [&](const QList<int> &Keys, bool Acting) {
        QList<TkdCatalogObject> objects;
        QList<TkdCatalogObject> indexes;
        for (int key : Keys) {
            objects << Object(chosen.at(key));
            if (Acting && objects.last().Code == 46 && objects.last().Oid != 0)
                indexes << objects.last();
        }
        // An index's table, which DROP INDEX does not write, as the catalog holds it now by
        // the index's OID: one statement for the batch.
        if (!indexes.isEmpty()) {
            // An index not found by its OID keeps the table its row gave.
            const TkdCatalogFacts now = ReadFollowedObjects(Conn, indexes);
            for (TkdCatalogObject &o : objects)
                if (o.Code == 46)
                    if (const std::optional<TkdCatalogObject> f = now.Find(o.Code, o.Oid))
                        o.Table = f->Table;
        }
        return objects;
    };
    drop.Statement = [&](int Key) { return Statement(chosen.at(Key)); };
    drop.Escape = [&](int Key, int Count, int Total) {
        List->scrollToItem(chosen.at(Key));
        return step.Escape(loop, Count, Total);
    };
    // Deleting an item also takes it out of the tree. Its pointer in chosen then dangles, so a key
    // passed here must not be used again.
    drop.Gone = [&](const QList<int> &Keys) {
        for (int key : Keys)
            delete chosen.at(key);
    };
    TListDropOptions options;
    options.Transaction = Transaction;
    // A single row stops at its error even with IgnoreErrors set, which lets ShowDropOutcome show
    // that error alone.
    options.StopAtFirst = chosen.size() < 2 || !IgnoreErrors;
    options.Batch = Batch;
    const TListDropOutcome done = DropListRows(Conn, keys, options, drop);
    out.Dropped = done.Dropped;
    out.Interrupted = done.Interrupted;
    out.Stopped = done.Stopped;
    out.StopError = done.StopText;
    // The rows not dropped stay selected, each with what kept it.
    for (int key : done.Left) {
        QTreeWidgetItem *item = chosen.at(key);
        ++out.NotDropped;
        // The stopping row counts as not dropped, but its text is already in StopError and would
        // otherwise appear twice.
        if (key == done.StopKey)
            continue;
        const QString text = done.Text.value(key);
        switch (done.Why.value(key)) {
        case TListDropLeft::Failed:
        case TListDropLeft::NoStatement:
            out.Errors << label(item) + QStringLiteral(": ") + text;
            break;
        case TListDropLeft::Refused:
            out.Errors << text;
            break;
        case TListDropLeft::NotTried:
            break;
        }
    }
    return out;
}

void ShowDropOutcome(const TDropOutcome &Outcome)
{
    // Nothing was dropped and no other row has an error, so the counts would add nothing to the
    // error itself.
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
    // A stop outranks rows left over. With five rows, two dropped and the third stopping the run,
    // the message says 2 deleted and 3 left, ends with StopError and carries the error icon.
    const int icon = Outcome.Stopped ? MB_ICONERROR : Outcome.NotDropped > 0 ? MB_ICONWARNING : MB_ICONINFORMATION;
    ShowMessageBox(text.join(QStringLiteral("\r\n")), icon | MB_OK);
}
