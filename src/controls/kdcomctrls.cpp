#include "controls/kdcomctrls.h"
#include "controls/kdstdctl.h"
#include "controls/listview_sort.h"
#include "core/kdforms.h"

#include <QApplication>
#include <QClipboard>
#include <QCollator>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QSignalBlocker>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

double KdNumberOfText(const QString &AText)
{
    QString text = AText;
    text.remove(QLatin1Char(','));
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    // "nan" reads as a number that is neither less nor greater than any: it would break the
    // order of the sort, so it counts as no number.
    return ok && !std::isnan(value) ? value : 0.0;
}

namespace {

// By the numbers' values: times of a few microseconds (0.000006 against 0.000264) order as
// they are, not as equal hundredths.
int CompareNumbers(double AX, double AY)
{
    return AX < AY ? -1 : AX > AY ? 1 : 0;
}

} // namespace

int KdCompareNumberTexts(const QString &AText1, const QString &AText2)
{
    return CompareNumbers(KdNumberOfText(AText1), KdNumberOfText(AText2));
}

// ---------------------------------------------------------------- TkdListView

namespace {
// The list view that reorders its rows in place by the ranks its sort gave them, if any.
const QTreeWidget *GRankedList = nullptr;
} // namespace

bool TkdListItem::operator<(const QTreeWidgetItem &AOther) const
{
    if (GRankedList && treeWidget() == GRankedList)
        return FRank < static_cast<const TkdListItem &>(AOther).FRank;
    return QTreeWidgetItem::operator<(AOther);
}

TkdListView::TkdListView(QWidget *AOwner) : QTreeWidget(AOwner)
{
    // Report style: a flat list with columns.
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSortingEnabled(false);
    setDragEnabled(false);
    header()->setSectionsClickable(true);
    connect(header(), &QHeaderView::sectionClicked, this, &TkdListView::ColumnClick);
    setItemDelegate(new TkdColumnAlignDelegate(this));
    connect(itemDelegate(), &QAbstractItemDelegate::closeEditor, this, [this] {
        QTreeWidgetItem *item = FEditItem;
        FEditItem = nullptr;
        if (!item)
            return;
        item->setFlags(FEditFlags);
        QString text = item->text(0);
        if (text == FEditOld)
            return;
        // The handler sees the item as it stood: its caption is the name it renames.
        item->setText(0, FEditOld);
        if (OnEdited)
            OnEdited(this, item, text);
        item->setText(0, text.isEmpty() ? FEditOld : text);
    });
}

void TkdListView::EditCaption(QTreeWidgetItem *AItem)
{
    if (!AItem)
        AItem = currentItem();
    if (!AItem || IsEditing())
        return;
    FEditItem = AItem;
    FEditOld = AItem->text(0);
    FEditFlags = AItem->flags();
    AItem->setFlags(FEditFlags | Qt::ItemIsEditable);
    scrollToItem(AItem);
    editItem(AItem, 0);
}

bool TkdListView::IsEditing() const
{
    return FEditItem != nullptr;
}

QString TkdListView::SubItem(const QTreeWidgetItem *AItem, int AIndex)
{
    return AIndex + 1 < AItem->columnCount() ? AItem->text(AIndex + 1) : QString();
}

bool TkdListView::IsNumericColumn(int AColumn) const
{
    return (headerItem()->textAlignment(AColumn) & Qt::AlignRight) != 0;
}

void TkdListView::ColumnClick(int AColumn)
{
    const int k = AColumn + 1;
    const int old = FSortID;
    FSortID = std::abs(FSortID) == k ? -FSortID : k;
    QPointer<TkdListView> self(this);
    if (!Sort()) {
        // Esc stopped the sort: the list keeps its order, and so its key.
        if (self)
            FSortID = old;
        return;
    }
    Q_EMIT OnColumnClick(this, AColumn);
}

int TkdListView::Compare(QTreeWidgetItem *AItem1, QTreeWidgetItem *AItem2) const
{
    int result = 0;
    const int column = std::abs(FSortID) - 1;
    if (FSortID == 0 || column >= columnCount())
        return result; // items taken as equal; the window's hook is not asked
    QTreeWidgetItem *x = FSortID > 0 ? AItem1 : AItem2;
    QTreeWidgetItem *y = FSortID > 0 ? AItem2 : AItem1;
    const QString tx = column < x->columnCount() ? x->text(column) : QString();
    const QString ty = column < y->columnCount() ? y->text(column) : QString();
    if (IsNumericColumn(column))
        result = KdCompareNumberTexts(tx, ty);
    else
        result = QString::localeAwareCompare(tx, ty);
    if (OnCompare)
        OnCompare(const_cast<TkdListView *>(this), AItem1, AItem2, 0, result);
    return result;
}

bool TkdListView::Sort()
{
    QPointer<TkdListView> self(this);
    // The list may change while the event loop runs between the pieces of a long sort (a
    // window's timer refilling it, a sort started from there): the sort then starts again on
    // what the list holds. The last attempt runs without a look at the event loop.
    quint64 changes = 0;
    const auto changed = [&changes] { ++changes; };
    QAbstractItemModel *m = model();
    const QMetaObject::Connection watch[] = {
        connect(m, &QAbstractItemModel::rowsInserted, this, changed),
        connect(m, &QAbstractItemModel::rowsRemoved, this, changed),
        connect(m, &QAbstractItemModel::rowsMoved, this, changed),
        connect(m, &QAbstractItemModel::modelReset, this, changed),
        connect(m, &QAbstractItemModel::layoutChanged, this, changed),
        connect(m, &QAbstractItemModel::dataChanged, this, changed),
        connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, changed),
    };
    struct TUnwatch {
        const QMetaObject::Connection (&Watch)[7];
        ~TUnwatch()
        {
            for (const QMetaObject::Connection &c : Watch)
                QObject::disconnect(c);
        }
    } unwatch{watch};
    std::optional<TkdLoopScope> loop; // made at the first look at the event loop

    constexpr int kAttempts = 4;
    for (int attempt = 1;; ++attempt) {
        const int sortId = FSortID;
        const int column = std::abs(sortId) - 1;
        const qsizetype n = topLevelItemCount();
        if (sortId == 0 || column >= columnCount() || n < 2)
            return true;
        const bool descending = sortId < 0;
        const bool numeric = IsNumericColumn(column);
        // A list longer than one piece lets the window paint between the pieces and answers
        // Esc; input that arrives meanwhile (a click on another header) is held back and
        // handled once the sort is over.
        const bool pieces = n > kSortRun && attempt < kAttempts;
        const quint64 changesBefore = changes;
        bool escaped = false;
        const auto step = [&]() -> bool {
            if (!pieces)
                return true;
            if (!loop)
                loop.emplace();
            escaped = loop->Step(0, 0);
            return self && !escaped && changes == changesBefore && FSortID == sortId;
        };

        // One pass over the items, in pieces: each item, whether it is selected, and its key
        // (computed once per item, so a long list sorts quickly; the window's hook, when it
        // has one, decides item by item instead).
        std::vector<QTreeWidgetItem *> items(static_cast<std::size_t>(n));
        std::vector<bool> selected(static_cast<std::size_t>(n));
        std::vector<double> numbers;
        std::vector<QCollatorSortKey> texts;
        QCollator collator;
        collator.setCaseSensitivity(Qt::CaseSensitive);
        const bool keyed = !OnCompare;
        if (keyed && numeric)
            numbers.reserve(std::size_t(n));
        else if (keyed)
            texts.reserve(std::size_t(n));
        bool anySelected = false;
        bool allRanked = true;
        bool done = true;
        for (qsizetype i = 0; i < n; ++i) {
            QTreeWidgetItem *item = topLevelItem(int(i));
            items[std::size_t(i)] = item;
            allRanked = allRanked && item->type() == TkdListItem::Type;
            const bool isSelected = item->isSelected();
            selected[std::size_t(i)] = isSelected;
            anySelected = anySelected || isSelected;
            if (keyed) {
                const QString text = column < item->columnCount() ? item->text(column) : QString();
                if (numeric)
                    numbers.push_back(KdNumberOfText(text));
                else
                    texts.push_back(collator.sortKey(text));
            }
            if (i % kSortRun == kSortRun - 1 && !(done = step()))
                break;
        }
        std::vector<qsizetype> order(static_cast<std::size_t>(n));
        for (qsizetype i = 0; i < n; ++i)
            order[std::size_t(i)] = i;
        if (done && !keyed) {
            done = KdSlicedStableSort(order, [this, &items](qsizetype a, qsizetype b) {
                return Compare(items[std::size_t(a)], items[std::size_t(b)]) < 0;
            }, step);
        } else if (done && numeric) {
            done = KdSlicedStableSort(order, [&numbers, descending](qsizetype a, qsizetype b) {
                return (descending ? CompareNumbers(numbers[std::size_t(b)], numbers[std::size_t(a)])
                                   : CompareNumbers(numbers[std::size_t(a)], numbers[std::size_t(b)]))
                       < 0;
            }, step);
        } else if (done) {
            done = KdSlicedStableSort(order, [&texts, descending](qsizetype a, qsizetype b) {
                return (descending ? texts[std::size_t(b)].compare(texts[std::size_t(a)])
                                   : texts[std::size_t(a)].compare(texts[std::size_t(b)]))
                       < 0;
            }, step);
        }
        if (!self || escaped)
            return false;
        if (!done || changes != changesBefore || FSortID != sortId)
            continue; // the list or its key changed meanwhile

        bool moved = false;
        for (qsizetype i = 0; i < n && !moved; ++i)
            moved = order[std::size_t(i)] != i;
        if (!moved)
            return true; // already in order: nothing to move
        // The keys are freed before the move's piece (100,000 collation keys: 5 ms).
        std::vector<QCollatorSortKey>().swap(texts);
        std::vector<double>().swap(numbers);
        // A piece of its own for moving the items, however the last merge ended.
        if (!step()) {
            if (!self || escaped)
                return false;
            continue;
        }
        MoveToOrder(items, order, selected, anySelected, allRanked);
        return true;
    }
}

void TkdListView::MoveToOrder(const std::vector<QTreeWidgetItem *> &AItems, const std::vector<qsizetype> &AOrder,
                              const std::vector<bool> &ASelected, bool AAnySelected, bool AAllRanked)
{
    const qsizetype n = qsizetype(AOrder.size());
    QTreeWidgetItem *current = currentItem();
    // The selection is the same set of items before and after: the selection model's signals
    // are held while the items move, so the items keep their selected flags and the list
    // neither deselects each item nor selects it again (50,000 selected rows: 20 ms). The
    // runs of selected rows are selected again at once at the end: item by item, each
    // selection merged with the ones before, it took minutes.
    const QSignalBlocker quiet(selectionModel());
    bool placed = false;
    if (AAllRanked) {
        // In place: Qt's own sort of the list's array, by the ranks of the order chosen; the
        // model reports a change of layout. The selection is set aside first: Qt would carry
        // every selected row across the move one by one (a third of 100,000 rows selected:
        // 100 ms).
        if (AAnySelected)
            selectionModel()->clearSelection();
        for (qsizetype i = 0; i < n; ++i)
            static_cast<TkdListItem *>(AItems[std::size_t(AOrder[std::size_t(i)])])->FRank = i;
        GRankedList = this;
        invisibleRootItem()->sortChildren(0, Qt::AscendingOrder);
        GRankedList = nullptr;
        // Qt leaves the list alone while its model is between the two halves of a change;
        // then the items are moved as any others.
        placed = true;
        for (qsizetype i = 0; i < n && placed; ++i)
            placed = topLevelItem(int(i)) == AItems[std::size_t(AOrder[std::size_t(i)])];
    }
    if (!placed) {
        const QList<QTreeWidgetItem *> taken = invisibleRootItem()->takeChildren();
        QList<QTreeWidgetItem *> sorted;
        sorted.reserve(n);
        for (qsizetype i : AOrder)
            sorted << taken.at(i);
        addTopLevelItems(sorted);
    }
    if (AAnySelected) {
        QItemSelection selection;
        const int last = std::max(0, columnCount() - 1);
        for (qsizetype i = 0; i < n;) {
            if (!ASelected[std::size_t(AOrder[std::size_t(i)])]) {
                ++i;
                continue;
            }
            qsizetype end = i;
            while (end + 1 < n && ASelected[std::size_t(AOrder[std::size_t(end + 1)])])
                ++end;
            selection.select(model()->index(int(i), 0), model()->index(int(end), last));
            i = end + 1;
        }
        // The ranges span the whole rows already. Asked to widen them to rows, Qt merges each
        // range into all the ones before it: a third of 100,000 rows selected took 2.5 s.
        selectionModel()->select(selection, QItemSelectionModel::Select);
    }
    if (current)
        setCurrentItem(current, 0, QItemSelectionModel::NoUpdate);
}

void TkdListView::selectAll()
{
    if (state() == QAbstractItemView::EditingState || !MultiSelect())
        return;
    QTreeWidget::selectAll();
}

void TkdListView::copy()
{
    if (state() == QAbstractItemView::EditingState)
        return;
    QStringList captions;
    for (int i = 0; i < topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = topLevelItem(i);
        if (item->isSelected())
            captions << item->text(0);
    }
    if (!captions.isEmpty())
        QApplication::clipboard()->setText(captions.join(QStringLiteral("\r\n")));
}

void TkdListView::keyPressEvent(QKeyEvent *AEvent)
{
    if (AEvent->matches(QKeySequence::Copy)) {
        copy();
        AEvent->accept();
        return;
    }
    if (AEvent->matches(QKeySequence::SelectAll)) {
        selectAll();
        AEvent->accept();
        return;
    }
    QTreeWidget::keyPressEvent(AEvent);
}

// ---------------------------------------------------------------- TkdTreeNode

TkdTreeNode::TkdTreeNode() : QTreeWidgetItem(QTreeWidgetItem::UserType) {}

TkdTreeNode::TkdTreeNode(QTreeWidgetItem *AParent, const QString &AText)
    : QTreeWidgetItem(AParent, QTreeWidgetItem::UserType)
{
    setText(0, AText);
}

TkdTreeNode::TkdTreeNode(QTreeWidget *AParent, const QString &AText)
    : QTreeWidgetItem(AParent, QTreeWidgetItem::UserType)
{
    setText(0, AText);
}

void TkdTreeNode::SetSubItems(const QStringList &AItems)
{
    FSubItems = AItems;
    emitDataChanged();
}

void TkdTreeNode::AddSubItem(const QString &AText)
{
    FSubItems.append(AText);
    emitDataChanged();
}

QVariant TkdTreeNode::data(int AColumn, int ARole) const
{
    if (AColumn >= 1) {
        if (ARole == Qt::DisplayRole || ARole == Qt::ToolTipRole)
            return AColumn - 1 < FSubItems.size() ? QVariant(FSubItems.at(AColumn - 1)) : QVariant();
    }
    return QTreeWidgetItem::data(AColumn, ARole);
}

TkdTreeNode *TkdTreeNode::FindBelow(const QTreeWidgetItem *AParent,
                                     const std::function<bool(const TkdTreeNode *)> &AMatch, bool ARecurse)
{
    for (int i = 0; i < AParent->childCount(); ++i) {
        auto *node = dynamic_cast<TkdTreeNode *>(AParent->child(i));
        if (!node)
            continue;
        if (AMatch(node))
            return node;
        if (ARecurse)
            if (TkdTreeNode *found = FindBelow(node, AMatch, true))
                return found;
    }
    return nullptr;
}

namespace {

std::function<bool(const TkdTreeNode *)> NameMatch(const QString &AName)
{
    return [AName](const TkdTreeNode *n) { return KdSameTextAscii(n->text(0), AName); };
}

std::function<bool(const TkdTreeNode *)> DataMatch(const QVariant &AData)
{
    return [AData](const TkdTreeNode *n) { return n->Data() == AData; };
}

} // namespace

TkdTreeNode *TkdTreeNode::FindName(const QString &AName, bool ARecurse) const
{
    return FindBelow(this, NameMatch(AName), ARecurse);
}

TkdTreeNode *TkdTreeNode::FindData(const QVariant &AData, bool ARecurse) const
{
    return FindBelow(this, DataMatch(AData), ARecurse);
}

// ---------------------------------------------------------------- TkdTreeView

TkdTreeView::TkdTreeView(QWidget *AOwner) : QTreeWidget(AOwner)
{
    setItemDelegate(new TkdTreeDelegate(this));
    setAllColumnsShowFocus(true);
}

TkdTreeNode *TkdTreeView::AddNode(TkdTreeNode *AParent, const QString &AText)
{
    if (AParent)
        return new TkdTreeNode(AParent, AText);
    return new TkdTreeNode(this, AText);
}

TkdTreeNode *TkdTreeView::FindName(const QString &AName, bool ARecurse) const
{
    return TkdTreeNode::FindBelow(invisibleRootItem(), NameMatch(AName), ARecurse);
}

TkdTreeNode *TkdTreeView::FindData(const QVariant &AData, bool ARecurse) const
{
    return TkdTreeNode::FindBelow(invisibleRootItem(), DataMatch(AData), ARecurse);
}

TkdTreeNode *TkdTreeView::NodeFromIndex(const QModelIndex &AIndex) const
{
    return dynamic_cast<TkdTreeNode *>(itemFromIndex(AIndex));
}

void TkdTreeView::mousePressEvent(QMouseEvent *AEvent)
{
    QTreeWidget::mousePressEvent(AEvent);
    if (AEvent->button() != Qt::LeftButton)
        return;
    // The node anywhere on the clicked row becomes the selected node; none on an empty spot.
    const int y = AEvent->position().toPoint().y();
    QTreeWidgetItem *item = itemAt(QPoint(columnViewportPosition(0), y));
    if (item)
        setCurrentItem(item);
    else {
        clearSelection();
        setCurrentItem(nullptr);
    }
}

void TkdTreeView::scrollContentsBy(int ADx, int ADy)
{
    QTreeWidget::scrollContentsBy(ADx, ADy);
    Q_EMIT OnScroll(this);
}

void TkdColumnAlignDelegate::initStyleOption(QStyleOptionViewItem *AOption, const QModelIndex &AIndex) const
{
    QStyledItemDelegate::initStyleOption(AOption, AIndex);
    const QVariant align = FView->headerItem()->data(AIndex.column(), Qt::TextAlignmentRole);
    if (align.isValid() && AIndex.column() > 0)
        AOption->displayAlignment = Qt::Alignment(align.toInt() & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter;
}

TkdTreeDelegate::TkdTreeDelegate(TkdTreeView *ATree) : TkdColumnAlignDelegate(ATree), FTree(ATree) {}

void TkdTreeDelegate::paint(QPainter *APainter, const QStyleOptionViewItem &AOption, const QModelIndex &AIndex) const
{
    if (AIndex.column() >= 1 && FTree->OnCustomDrawSubItem) {
        auto *node = FTree->NodeFromIndex(AIndex);
        if (node && AIndex.column() - 1 < node->SubItems().size()) {
            bool defaultDraw = true;
            FTree->OnCustomDrawSubItem(FTree, node, AIndex.column() - 1, AOption.state, AOption.rect, defaultDraw);
            if (!defaultDraw)
                return;
        }
    }
    TkdColumnAlignDelegate::paint(APainter, AOption, AIndex);
}
