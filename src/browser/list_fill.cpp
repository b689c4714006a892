#include "browser/list_fill.h"

#include "browser/fobject.h"
#include "controls/kdcomctrls.h"
#include "controls/listview_sort.h"
#include "core/kdforms.h"
#include "core/kdsub_options.h"
#include "platform/db/dbconnection.h"
#include "platform/db/dberror.h"
#include "platform/db/dbfield.h"
#include "platform/textcodec.h"

#include <QCollator>
#include <QItemSelection>
#include <QTreeWidgetItem>

#include <algorithm>

namespace {
// The interval of the fill's looks for Esc, which let the event loop run: short enough that
// the rows made in between never hold the window for long (each look costs well under a
// millisecond when nothing needs painting).
constexpr int kListFillStepMs = 20;

std::function<void()> &RowHook()
{
    static std::function<void()> hook;
    return hook;
}
} // namespace

std::function<void()> TListFill::SetRowHook(std::function<void()> Hook)
{
    std::swap(RowHook(), Hook);
    return Hook;
}

TListTexts::TListTexts(int Columns) : FColumns(std::max(1, Columns)) {}

void TListTexts::BeginRow(int Code)
{
    FCodes.push_back(Code);
}

void TListTexts::AddCell(QByteArrayView Utf8)
{
    if (!Utf8.isEmpty())
        FBytes.append(Utf8.data(), std::size_t(Utf8.size()));
    FEnds.push_back(qsizetype(FBytes.size()));
}

void TListTexts::AddCell(const db::Field &Field, bool Utf8)
{
    if (Field.isNull())
        AddCell(QByteArrayView());
    else if (Utf8)
        AddCell(Field.raw());
    else
        AddCell(Field.asString().toUtf8());
}

QByteArrayView TListTexts::Bytes(int Row, int Column) const
{
    if (Row < 0 || Column < 0 || Column >= FColumns)
        return {};
    const std::size_t i = std::size_t(Row) * std::size_t(FColumns) + std::size_t(Column);
    if (i >= FEnds.size())
        return {};
    const qsizetype from = i == 0 ? 0 : FEnds[i - 1];
    return QByteArrayView(FBytes.data() + from, FEnds[i] - from);
}

QString TListTexts::Text(int Row, int Column) const
{
    return textcodec::fromUtf8(Bytes(Row, Column));
}

TListTextItem::TListTextItem(std::shared_ptr<const TListTexts> Texts, int Row)
    : TkdListItem(), FTexts(std::move(Texts)), FRow(Row)
{
    // The item's column count is that of the values set on it: one placeholder in the last
    // column gives it the list's count, as if every text had been set.
    QTreeWidgetItem::setData(FTexts->Columns() - 1, Qt::UserRole + 99, QVariant());
}

QVariant TListTextItem::data(int Column, int Role) const
{
    QVariant own = QTreeWidgetItem::data(Column, Role);
    if (own.isValid() || Column < 0 || Column >= FTexts->Columns())
        return own;
    switch (Role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return FTexts->Text(FRow, Column);
    case Qt::DecorationRole:
        if (Column == 0 && FTexts->Code(FRow) >= 0) {
            const QIcon icon = FTexts->Icon(FTexts->Code(FRow));
            if (!icon.isNull())
                return icon;
        }
        return own;
    case Qt::TextAlignmentRole:
        return FTexts->Alignment(Column);
    case Qt::UserRole:
        return Column == 0 ? QVariant(FTexts->Code(FRow)) : own;
    default:
        return own;
    }
}

TListFill::TListFill(TkdListView *List, db::Connection *Conn)
    : FList(List), FConn(Conn), FCancelMark(Conn), FProgress(TkdOption::Global().Progress), FLoop(new TkdLoopScope)
{
    FStart.start();
    if (FConn)
        FOldWaitDelay = FConn->setCallWaitDelay(db::kFillCallWaitDelayMs);
    if (!FProgress)
        FList->setUpdatesEnabled(false);
}

TListFill::~TListFill()
{
    if (!FFinished) {
        // An error ended the fill: the rows read so far stay.
        FList->addTopLevelItems(FHeld);
        FHeld.clear();
    }
    FList->setUpdatesEnabled(true);
    if (FConn)
        FConn->setCallWaitDelay(FOldWaitDelay);
    delete FLoop;
}

void TListFill::Clear()
{
    // The rows go in slices: freeing a hundred thousand rows at once holds the event loop.
    QList<QTreeWidgetItem *> old = FList->invisibleRootItem()->takeChildren();
    for (qsizetype i = 0; i < old.size(); ++i) {
        delete old.at(i);
        if (i % kSortRun == kSortRun - 1)
            Pump();
    }
}

bool TListFill::Escape()
{
    if (RowHook())
        RowHook()();
    if (FCancelMark.asked())
        return true;
    // The clock is read every few rows only: reading it costs more than building a row.
    if ((FCount & 15) != 0 || (FLast < 0 && !FStart.hasExpired(kListFillStepMs))) {
        ++FCount;
        return false;
    }
    if (FLast >= 0 && FStart.elapsed() - FLast < kListFillStepMs) {
        ++FCount;
        return false;
    }
    if (FProgress && !FHeld.isEmpty() && FHeld.size() >= FList->topLevelItemCount()) {
        // Each addition makes the view lay out all its rows again in the next turn of the
        // event loop: one turn comes before the addition, so the rows made since the last
        // look and that layout are two slices of work instead of one.
        if (Look(FCount))
            return ++FCount, true;
        ShowHeld(false);
    }
    return Look(++FCount);
}

bool TListFill::Look(int Count)
{
    FLast = FStart.elapsed();
    return FLoop->Step(Count, 0);
}

void TListFill::Pump(bool Now)
{
    // As in Escape: not before one interval has passed since the start.
    if (Now)
        FLast = -1;
    else if (FLast < 0 && !FStart.hasExpired(kListFillStepMs))
        return;
    else if (FLast >= 0 && FStart.elapsed() - FLast < kListFillStepMs)
        return;
    // The count stays; an Esc now is too late to shorten the fill and is dropped.
    Look(FCount);
}

void TListFill::Add(QTreeWidgetItem *Item)
{
    // With Progress on the rows go into the list at the looks for Esc (ShowHeld): a repaint
    // after every row made a list of 20,000 rows take most of a minute.
    FHeld << Item;
}

void TListFill::ShowHeld(bool All)
{
    const int shown = FList->topLevelItemCount();
    if (FHeld.isEmpty() || (!All && FHeld.size() < shown))
        return;
    if (FInOrder) {
        // Rows the fill did not add (no Clear) are in no known order.
        if (shown > FShown || (shown > 0 && FList->Compare(FList->topLevelItem(shown - 1), FHeld.first()) > 0))
            FInOrder = false;
        for (qsizetype i = 1; FInOrder && i < FHeld.size(); ++i)
            FInOrder = FList->Compare(FHeld.at(i - 1), FHeld.at(i)) <= 0;
    }
    FShown += int(FHeld.size());
    FList->addTopLevelItems(FHeld);
    FHeld.clear();
}

void TListFill::SortHeld(const std::function<bool(qsizetype, qsizetype)> &Before)
{
    // In pieces, with the event loop let run between them.
    const qsizetype n = FHeld.size();
    std::vector<qsizetype> order(static_cast<std::size_t>(n));
    for (qsizetype i = 0; i < n; ++i)
        order[std::size_t(i)] = i;
    KdSlicedStableSort(order, Before, [this] {
        Pump();
        return true;
    });
    QList<QTreeWidgetItem *> sorted;
    sorted.reserve(n);
    for (qsizetype i : order)
        sorted << FHeld.at(i);
    FHeld.swap(sorted);
}

void TListFill::Finish()
{
    if (FFinished)
        return;
    if (FProgress) {
        // The rows came into the list while the fill ran.
        ShowHeld(true);
        if (!FInOrder)
            FList->Sort();
        FFinished = true;
        return;
    }
    // A text column without the window's compare hook is sorted in slices before the rows are
    // added, with the event loop let run between them, so a long list never holds it: the
    // list's own sort (TkdListView::Sort) made the same way, the collator's keys, case
    // sensitive, stable. Decided here, once the list holds none but the fill's rows (a fill
    // clears the list after it begins). Other keys sort by the list's Sort at the end.
    const int column = std::abs(FList->SortID()) - 1;
    const int keyColumn = FList->SortID() != 0 && column < FList->columnCount() && !FList->OnCompare
                         && FList->topLevelItemCount() == 0
                         && !(FList->headerItem()->textAlignment(column) & Qt::AlignRight)
                     ? column
                     : -1;
    // Rows that arrive in the list's order (the statements order by name) need no sort: one
    // pass over neighbours is much cheaper than sorting ten thousand rows again.
    bool inOrder = true;
    if (keyColumn >= 0) {
        const bool descending = FList->SortID() < 0;
        QCollator collator;
        collator.setCaseSensitivity(Qt::CaseSensitive);
        QString previous;
        for (qsizetype i = 0; inOrder && i < FHeld.size(); ++i) {
            QString text = FHeld.at(i)->text(keyColumn);
            if (i > 0) {
                const int c = collator.compare(previous, text);
                inOrder = descending ? c >= 0 : c <= 0;
            }
            previous.swap(text);
        }
        if (!inOrder) {
            std::vector<QCollatorSortKey> keys;
            keys.reserve(std::size_t(FHeld.size()));
            for (qsizetype i = 0; i < FHeld.size(); ++i) {
                keys.push_back(collator.sortKey(FHeld.at(i)->text(keyColumn)));
                if (i % kSortRun == kSortRun - 1)
                    Pump();
            }
            SortHeld([&keys, descending](qsizetype a, qsizetype b) {
                return (descending ? keys[std::size_t(b)].compare(keys[std::size_t(a)])
                                   : keys[std::size_t(a)].compare(keys[std::size_t(b)]))
                       < 0;
            });
            inOrder = true;
        }
    } else {
        inOrder = FList->topLevelItemCount() == 0;
        for (qsizetype i = 1; inOrder && i < FHeld.size(); ++i)
            inOrder = FList->Compare(FHeld.at(i - 1), FHeld.at(i)) <= 0;
        if (!inOrder && FList->OnCompare && FList->topLevelItemCount() == 0) {
            // The window's hook decides row by row, as the list's Sort does (stably), but in
            // slices before the rows are added: one sort of a hundred thousand rows through
            // the hook held the event loop for well over 100 ms.
            SortHeld([this](qsizetype a, qsizetype b) { return FList->Compare(FHeld.at(a), FHeld.at(b)) < 0; });
            inOrder = true;
        }
    }
    // Added at once: each addition makes the view lay out every row again.
    FList->addTopLevelItems(FHeld);
    FHeld.clear();
    if (!inOrder)
        FList->Sort();
    FFinished = true;
}

QList<QTreeWidgetItem *> SelectedInOrder(TkdListView *List)
{
    QList<QTreeWidgetItem *> items;
    for (int i = 0; i < List->topLevelItemCount(); ++i)
        if (List->topLevelItem(i)->isSelected())
            items << List->topLevelItem(i);
    return items;
}

TListChoice TakeListChoice(const TkdListView *List, const TListRowKey &Key)
{
    TListChoice choice;
    for (const QTreeWidgetItem *item : List->selectedItems())
        choice.Selected.insert(Key(item));
    if (const QTreeWidgetItem *current = List->currentItem())
        choice.Current = Key(current);
    return choice;
}

void RestoreListChoice(TkdListView *List, const TListChoice &Choice, const TListRowKey &Key)
{
    if (Choice.Selected.isEmpty() && Choice.Current.isEmpty())
        return;
    QItemSelection selection;
    QModelIndex current;
    QAbstractItemModel *model = List->model();
    for (int i = 0; i < List->topLevelItemCount(); ++i) {
        const QString key = Key(List->topLevelItem(i));
        if (Choice.Selected.contains(key))
            selection.select(model->index(i, 0), model->index(i, model->columnCount() - 1));
        if (!current.isValid() && !Choice.Current.isEmpty() && key == Choice.Current)
            current = model->index(i, 0);
    }
    if (current.isValid()) {
        List->selectionModel()->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
        List->scrollTo(current);
    }
    if (!selection.isEmpty())
        List->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

bool CancelledByUser(const std::exception &Error)
{
    auto *d = dynamic_cast<const db::Error *>(&Error);
    return d && d->kind == db::Error::Kind::Cancelled;
}
