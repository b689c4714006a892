// Object list of the connection window: model, view and fill.
#include "browser/objlist.h"
#include "browser/objtree.h"

#include "controls/kdcomctrls.h"
#include "controls/kdstdctl.h"
#include "core/kdcallwait.h"
#include "core/kdconnservices.h"
#include "core/kdforms.h"
#include "core/kdreg.h"
#include "core/kdsub_object.h"
#include "core/kdsub_options.h"
#include "core/kdsub_service.h"
#include "core/kdsub_text.h"
#include "platform/db/dbconnection.h"
#include "platform/db/dbquery.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <numeric>
#include <chrono>
#include <future>
#include <string_view>
#include <thread>
#include <utility>
#include <variant>

namespace {

// Before a wait for more rows, the rows read so far are shown and Esc looked for once this
// much has passed since the last look.
constexpr int kFillPollBeforeWaitMs = 5;
// The view's layout of this many rows is a slice of work of its own: a fill that ends with
// more has a turn of the event loop before its last rows go in.
constexpr std::size_t kLayoutAloneRows = 10000;
// The rows of one block of a fill.
constexpr std::size_t kFillBlockRows = 4096;

QString objectLayoutKey()
{
    return QString::fromUtf16(kMainKey) + QStringLiteral("\\GUI\\OBJECT");
}

// The wait cursor of one fill, restored however the fill ends.
struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

} // namespace

// ---- model ----------------------------------------------------------------------------------

TObjectListModel::TObjectListModel(QObject *AParent) : QAbstractTableModel(AParent) {}

namespace {
// Freeing the texts of a list of 100,000 objects takes long enough to stall the window;
// no one else holds rows let go of, so another thread frees a long list of them.
void FreeRows(std::vector<TObjectListModel::TRowBlock> &&Blocks, int Rows)
{
    if (Rows > 20000)
        std::thread([blocks = std::move(Blocks)]() mutable { blocks.clear(); }).detach();
}
} // namespace

void TObjectListModel::SetColumns(const QList<TObjListColumn> &Columns)
{
    beginResetModel();
    std::vector<TRowBlock> old;
    old.swap(FBlocks);
    const int rows = rowCount();
    FBlockEnds.clear();
    FOrder = {};
    FColumns = Columns;
    endResetModel();
    FreeRows(std::move(old), rows);
}

void TObjectListModel::Clear() { SetColumns({}); }

void TObjectListModel::AppendRows(std::vector<TRowBlock> &&Blocks)
{
    int added = 0;
    for (const TRowBlock &b : Blocks)
        added += int(b.size());
    if (added > 0) {
        const int first = rowCount();
        beginInsertRows(QModelIndex(), first, first + added - 1);
        for (TRowBlock &b : Blocks) {
            if (b.empty())
                continue;
            const int before = rowCount();
            FBlockEnds.push_back(before + int(b.size()));
            FBlocks.push_back(std::move(b));
            // Rows added after a sort show after the sorted ones, in the order they came.
            if (!FOrder.empty())
                for (int r = before; r < FBlockEnds.back(); ++r)
                    FOrder.push_back(r);
        }
        endInsertRows();
    }
    Blocks.clear();
}

void TObjectListModel::AppendRows(std::vector<TObjListRow> &&Rows)
{
    std::vector<TRowBlock> blocks;
    blocks.push_back(std::move(Rows));
    AppendRows(std::move(blocks));
    Rows.clear();
}

std::pair<std::size_t, std::size_t> TObjectListModel::Locate(int ARow) const
{
    return LocateKept(FOrder.empty() ? ARow : FOrder[std::size_t(ARow)]);
}

std::pair<std::size_t, std::size_t> TObjectListModel::LocateKept(int AKept) const
{
    const std::size_t b = std::size_t(std::upper_bound(FBlockEnds.begin(), FBlockEnds.end(), AKept) - FBlockEnds.begin());
    return {b, std::size_t(AKept - (b == 0 ? 0 : FBlockEnds[b - 1]))};
}

const TObjListRow &TObjectListModel::Row(int ARow) const
{
    const auto [b, i] = Locate(ARow);
    return FBlocks[b][i];
}

QString TObjectListModel::SubItem(int ARow, int AIndex) const
{
    if (ARow < 0 || ARow >= rowCount())
        return QString();
    const TObjListRow &r = Row(ARow);
    return AIndex < 0 ? r.Caption : r.SubItems.value(AIndex);
}

int TObjectListModel::rowCount(const QModelIndex &AParent) const
{
    return AParent.isValid() || FBlockEnds.empty() ? 0 : FBlockEnds.back();
}

int TObjectListModel::columnCount(const QModelIndex &AParent) const
{
    return AParent.isValid() ? 0 : int(FColumns.size());
}

QVariant TObjectListModel::data(const QModelIndex &AIndex, int ARole) const
{
    if (!AIndex.isValid() || AIndex.row() >= rowCount() || AIndex.column() >= FColumns.size())
        return QVariant();
    const TObjListRow &r = Row(AIndex.row());
    switch (ARole) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole: {
        // The names (the object's, its schema's, its table's) are shown as the tree shows names
        // (quoted where the name needs it), so that "t" and "t " are two rows that look apart; a
        // rename in place edits the name itself. A row without a table shows nothing there.
        const QString value = AIndex.column() == 0 ? r.Caption : r.SubItems.value(AIndex.column() - 1);
        return FColumns.at(AIndex.column()).Name && !value.isEmpty() ? CaptionName(value) : value;
    }
    case Qt::EditRole:
        return AIndex.column() == 0 ? r.Caption : r.SubItems.value(AIndex.column() - 1);
    case Qt::DecorationRole:
        if (AIndex.column() == 0 && ImageOf)
            return ImageOf(r.ImageIndex);
        return QVariant();
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::Alignment(FColumns.at(AIndex.column()).Align | Qt::AlignVCenter));
    case Qt::UserRole:
        return r.ImageIndex;
    default:
        return QVariant();
    }
}

QVariant TObjectListModel::headerData(int ASection, Qt::Orientation AOrientation, int ARole) const
{
    if (AOrientation != Qt::Horizontal || ASection < 0 || ASection >= FColumns.size())
        return QVariant();
    if (ARole == Qt::DisplayRole)
        return FColumns.at(ASection).Caption;
    if (ARole == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(FColumns.at(ASection).Align | Qt::AlignVCenter));
    return QVariant();
}

Qt::ItemFlags TObjectListModel::flags(const QModelIndex &AIndex) const
{
    if (!AIndex.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemNeverHasChildren;
    if (AIndex.column() == 0 && !FLayingOut && CanEditCaption && CanEditCaption(AIndex.row()))
        f |= Qt::ItemIsEditable;
    return f;
}

bool TObjectListModel::setData(const QModelIndex &AIndex, const QVariant &AValue, int ARole)
{
    if (!AIndex.isValid() || AIndex.column() != 0 || ARole != Qt::EditRole || !CaptionEdited)
        return false;
    QString text = AValue.toString();
    if (!CaptionEdited(AIndex.row(), text))
        return false;
    SetCaption(AIndex.row(), text);
    return true;
}

void TObjectListModel::SetCaption(int ARow, const QString &Caption)
{
    if (ARow < 0 || ARow >= rowCount())
        return;
    const auto [b, k] = Locate(ARow);
    FBlocks[b][k].Caption = Caption;
    const QModelIndex i = index(ARow, 0);
    Q_EMIT dataChanged(i, i);
}

void TObjectListModel::RemoveRow(int ARow)
{
    RemoveRows(ARow, 1);
}

void TObjectListModel::RemoveRows(int AFirst, int ACount)
{
    if (AFirst < 0 || ACount <= 0 || AFirst + ACount > rowCount())
        return;
    beginRemoveRows(QModelIndex(), AFirst, AFirst + ACount - 1);
    // The kept places of the rows, highest first. Each run of neighbouring places within a block
    // leaves it in one erase: a row at a time moved the rest of its block, and renumbered the
    // whole sort order, once per row (a drop of 2,000 rows spent more on that than on its list's
    // repaints).
    std::vector<int> kept(static_cast<std::size_t>(ACount));
    for (int k = 0; k < ACount; ++k)
        kept[std::size_t(k)] = FOrder.empty() ? AFirst + k : FOrder[std::size_t(AFirst + k)];
    std::sort(kept.begin(), kept.end(), std::greater<int>());
    for (std::size_t k = 0; k < kept.size();) {
        const auto [b, last] = LocateKept(kept[k]);
        std::size_t run = 1;
        while (k + run < kept.size() && run <= last && kept[k + run] == kept[k] - int(run))
            ++run;
        TRowBlock &block = FBlocks[b];
        block.erase(block.begin() + std::ptrdiff_t(last + 1 - run), block.begin() + std::ptrdiff_t(last + 1));
        for (std::size_t e = b; e < FBlockEnds.size(); ++e)
            FBlockEnds[e] -= int(run);
        if (block.empty()) {
            FBlocks.erase(FBlocks.begin() + std::ptrdiff_t(b));
            FBlockEnds.erase(FBlockEnds.begin() + std::ptrdiff_t(b));
        }
        k += run;
    }
    if (!FOrder.empty()) {
        // The places shown after the removed ones move up, and each kept place counts the
        // removed places before it less.
        FOrder.erase(FOrder.begin() + AFirst, FOrder.begin() + AFirst + ACount);
        std::reverse(kept.begin(), kept.end());
        for (int &place : FOrder)
            place -= int(std::lower_bound(kept.begin(), kept.end(), place) - kept.begin());
    }
    endRemoveRows();
}

namespace {

// A long list sorts in parts on threads of their own (the rows are only read meanwhile): at
// most four, and none of fewer than kSortPartRows rows. The sort's arrays are made without
// being filled first and each part fills its own share, so that the first touches of their
// new memory are spread over the parts too.
constexpr std::size_t kSortPartRows = 10000;

std::size_t SortParts(std::size_t Rows)
{
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    return std::max<std::size_t>(1, std::min({std::size_t(4), cores, Rows / kSortPartRows}));
}

// The ranges of Parts consecutive parts covering [0, Rows).
std::vector<std::pair<std::size_t, std::size_t>> PartRanges(std::size_t Rows, std::size_t Parts)
{
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    const std::size_t step = (Rows + Parts - 1) / std::max<std::size_t>(1, Parts);
    for (std::size_t from = 0; from < Rows; from += step)
        ranges.emplace_back(from, std::min(Rows, from + step));
    return ranges;
}

// Calls Part(p, from, to) for each part p, all but the first on a thread of its own, and
// returns when all have returned.
template <class F>
void InParts(std::size_t Rows, std::size_t Parts, const F &Part)
{
    const auto ranges = PartRanges(Rows, Parts);
    std::vector<std::thread> threads;
    for (std::size_t p = 1; p < ranges.size(); ++p)
        threads.emplace_back([&Part, p, r = ranges[p]] { Part(p, r.first, r.second); });
    if (!ranges.empty())
        Part(std::size_t(0), ranges[0].first, ranges[0].second);
    for (std::thread &t : threads)
        t.join();
}

// Sorts Order[from, to) stably by Less, with Scratch[from, to) as the merge buffer (no other
// memory): runs of 16 by insertion, then runs merged pairwise. The result ends in Order.
template <class Less>
void MergeSortRange(std::uint32_t *Order, std::uint32_t *Scratch, std::size_t From, std::size_t To, const Less &Less_)
{
    constexpr std::size_t kRun = 16;
    for (std::size_t r = From; r < To; r += kRun) {
        const std::size_t end = std::min(To, r + kRun);
        for (std::size_t i = r + 1; i < end; ++i) {
            const std::uint32_t v = Order[i];
            std::size_t j = i;
            for (; j > r && Less_(v, Order[j - 1]); --j)
                Order[j] = Order[j - 1];
            Order[j] = v;
        }
    }
    std::uint32_t *from = Order, *to = Scratch;
    for (std::size_t width = kRun; width < To - From; width *= 2) {
        for (std::size_t l = From; l < To; l += 2 * width) {
            const std::size_t m = std::min(To, l + width), e = std::min(To, l + 2 * width);
            std::merge(from + l, from + m, from + m, from + e, to + l, Less_);
        }
        std::swap(from, to);
    }
    if (from != Order)
        std::copy(from + From, from + To, Order + From);
}

// The indexes 0 .. Rows-1 in the order of a stable sort by Less: each part sorted on its own
// thread, then neighbouring parts merged pairwise, the earlier part first among equals, so the
// order is that of one stable sort of all rows.
template <class Less>
std::unique_ptr<std::uint32_t[]> StableOrder(std::size_t Rows, std::size_t Parts, const Less &Less_)
{
    auto order = std::make_unique_for_overwrite<std::uint32_t[]>(Rows);
    auto scratch = std::make_unique_for_overwrite<std::uint32_t[]>(Rows);
    InParts(Rows, Parts, [&](std::size_t, std::size_t from, std::size_t to) {
        std::iota(order.get() + from, order.get() + to, std::uint32_t(from));
        MergeSortRange(order.get(), scratch.get(), from, to, Less_);
    });
    auto runs = PartRanges(Rows, Parts);
    while (runs.size() > 1) {
        std::vector<std::pair<std::size_t, std::size_t>> next;
        std::vector<std::thread> threads;
        for (std::size_t r = 0; r < runs.size(); r += 2) {
            const auto a = runs[r];
            if (r + 1 == runs.size()) {
                std::copy(order.get() + a.first, order.get() + a.second, scratch.get() + a.first);
                next.push_back(a);
                continue;
            }
            const auto b = runs[r + 1];
            threads.emplace_back([&, a, b] {
                std::merge(order.get() + a.first, order.get() + a.second, order.get() + b.first,
                           order.get() + b.second, scratch.get() + a.first, Less_);
            });
            next.emplace_back(a.first, b.second);
        }
        for (std::thread &t : threads)
            t.join();
        order.swap(scratch);
        runs.swap(next);
    }
    return order;
}

} // namespace

void TObjectListModel::sort(int AColumn, Qt::SortOrder AOrder)
{
    if (AColumn < 0 || AColumn >= FColumns.size() || rowCount() < 2)
        return;
    const size_t n = size_t(rowCount());
    const size_t parts = SortParts(n);
    // The new order (which kept row shows at each place) and each row's new place (for the
    // persistent indexes). The rows themselves stay where they are.
    std::vector<int> sorted;
    std::unique_ptr<int[]> newPos;
    // Works out the new order without changing a row; false when the rows are in order.
    // Everything it allocates and fills is its own, so on another thread the new memory costs
    // this one nothing.
    auto work = [&]() -> bool {
        auto text = [&](size_t i) -> const QString & {
            static const QString empty;
            const TObjListRow &r = Row(int(i));
            if (AColumn == 0)
                return r.Caption;
            return AColumn - 1 < r.SubItems.size() ? r.SubItems.at(AColumn - 1) : empty;
        };
        const bool numeric = FColumns.at(AColumn).Align & Qt::AlignRight;
        const bool desc = AOrder == Qt::DescendingOrder;
        std::unique_ptr<std::uint32_t[]> order;
        // A fill's rows may come in the order asked for already: one pass finds that out,
        // and a stable sort of rows in order would change nothing.
        auto orderBy = [&](auto less) {
            bool ordered = true;
            for (size_t i = 1; i < n && ordered; ++i)
                ordered = !less(i, i - 1);
            if (ordered)
                return false;
            order = StableOrder(n, parts, less);
            return true;
        };
        bool changed = false;
        if (numeric) {
            auto keys = std::make_unique_for_overwrite<double[]>(n);
            InParts(n, parts, [&](size_t, size_t from, size_t to) {
                for (size_t i = from; i < to; ++i)
                    keys[i] = KdNumberOfText(text(i));
            });
            if (desc)
                changed = orderBy([&](size_t a, size_t b) { return keys[b] < keys[a]; });
            else
                changed = orderBy([&](size_t a, size_t b) { return keys[a] < keys[b]; });
        } else {
            // Text compares as the tree orders names (CompareObjectNames), the same on every
            // locale: case folded first, then as written. The folded texts are made once, so
            // a list of 100,000 names sorts without folding each name at every comparison;
            // where folding leaves a text as it is (most names), the text itself is the key.
            auto keys = std::make_unique_for_overwrite<std::u16string_view[]>(n);
            std::vector<std::vector<QString>> folded(parts); // the folded texts that differ, per part
            InParts(n, parts, [&](size_t p, size_t from, size_t to) {
                for (size_t i = from; i < to; ++i) {
                    const QString &t = text(i);
                    QString f = t.toCaseFolded();
                    const QString *key = &t;
                    if (f.constData() != t.constData()) {
                        folded[p].push_back(std::move(f));
                        key = &folded[p].back();
                    }
                    keys[i] = std::u16string_view(reinterpret_cast<const char16_t *>(key->constData()), std::size_t(key->size()));
                }
            });
            // Most comparisons are decided by the eight units of the keys after what all of
            // them begin with, held side by side for every row (zeros past a key's end, which
            // no unit of a name is): only keys equal that far are read themselves, so the sort
            // mostly reads one array instead of texts strewn over the heap.
            std::vector<std::size_t> commons(parts);
            InParts(n, parts, [&](size_t p, size_t from, size_t to) {
                std::size_t common = keys[0].size();
                for (size_t i = from; i < to && common > 0; ++i) {
                    const std::u16string_view &k = keys[i];
                    std::size_t c = 0;
                    const std::size_t most = std::min(common, k.size());
                    while (c < most && k[c] == keys[0][c])
                        ++c;
                    common = c;
                }
                commons[p] = common;
            });
            const std::size_t common = *std::min_element(commons.begin(), commons.end());
            struct TPrefix {
                std::uint64_t High, Low;
            };
            auto prefixes = std::make_unique_for_overwrite<TPrefix[]>(n);
            InParts(n, parts, [&](size_t, size_t from, size_t to) {
                for (size_t i = from; i < to; ++i) {
                    const std::u16string_view &k = keys[i];
                    auto units = [&](std::size_t at) {
                        std::uint64_t v = 0;
                        for (std::size_t u = at; u < at + 4; ++u)
                            v = v << 16 | (u < k.size() ? std::uint64_t(k[u]) : 0);
                        return v;
                    };
                    prefixes[i] = {units(common), units(common + 4)};
                }
            });
            // UTF-16 units compared in order, as QString::compare does.
            auto compare = [&](size_t a, size_t b) {
                const TPrefix &pa = prefixes[a], &pb = prefixes[b];
                if (pa.High != pb.High)
                    return pa.High < pb.High ? -1 : 1;
                if (pa.Low != pb.Low)
                    return pa.Low < pb.Low ? -1 : 1;
                const int c = keys[a].compare(keys[b]);
                return c != 0 ? c : text(a).compare(text(b), Qt::CaseSensitive);
            };
            if (desc)
                changed = orderBy([&](size_t a, size_t b) { return compare(a, b) > 0; });
            else
                changed = orderBy([&](size_t a, size_t b) { return compare(a, b) < 0; });
        }
        if (!changed)
            return false;
        sorted.resize(n);
        newPos = std::make_unique_for_overwrite<int[]>(n);
        InParts(n, parts, [&](size_t, size_t from, size_t to) {
            for (size_t i = from; i < to; ++i) {
                newPos[order[i]] = int(i);
                sorted[i] = FOrder.empty() ? int(order[i]) : FOrder[order[i]];
            }
        });
        return true;
    };
    bool changed = false;
    if (WhileSorting && n > kSortAsideRows) {
        // A long sort runs on another thread that only reads the rows, while this one lets
        // the window paint (the caller makes sure nothing changes the rows meanwhile).
        auto done = std::async(std::launch::async, work);
        bool turned = false;
        while (done.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
            WhileSorting();
            turned = true;
        }
        // One more turn once the order is there: work done in the last turn (the layout of the
        // rows added last) and the layout that the new order causes are two slices, not one.
        if (turned)
            WhileSorting();
        changed = done.get();
    } else {
        changed = work();
    }
    if (!changed)
        return;
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    FOrder.swap(sorted);
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex &idx : from)
        to << index(newPos[size_t(idx.row())], idx.column());
    changePersistentIndexList(from, to);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// ---- view -----------------------------------------------------------------------------------

TObjectListView::TObjectListView(QWidget *AParent)
    : QTreeView(AParent), FModel(new TObjectListModel(this))
{
    setObjectName(QStringLiteral("lstObject"));
    setModel(FModel);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // A click on the caption of the current row starts the rename; the model decides.
    setEditTriggers(QAbstractItemView::SelectedClicked);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(false);
    header()->setSortIndicator(0, Qt::AscendingOrder);
    setSortingEnabled(true);
    // Changes after which the rows must be laid out as usual.
    const auto other = [this] { FRowChanges |= OtherChange; };
    connect(FModel, &QAbstractItemModel::modelAboutToBeReset, this, other);
    connect(FModel, &QAbstractItemModel::rowsRemoved, this, other);
    connect(FModel, &QAbstractItemModel::rowsMoved, this, other);
    connect(FModel, &QAbstractItemModel::columnsInserted, this, other);
    connect(FModel, &QAbstractItemModel::columnsRemoved, this, other);
    connect(FModel, &QAbstractItemModel::columnsMoved, this, other);
    connect(FModel, &QAbstractItemModel::layoutAboutToBeChanged, this,
            [this](const QList<QPersistentModelIndex> &, QAbstractItemModel::LayoutChangeHint Hint) {
                FShownBeforeSort.clear();
                // The rows on screen can be told only from a layout that holds every row.
                if (Hint == QAbstractItemModel::VerticalSortHint && FRowChanges == 0 && FLaidOutRows == FModel->rowCount())
                    FShownBeforeSort = ShownRows(FShownFirst);
            });
    connect(FModel, &QAbstractItemModel::layoutChanged, this,
            [this](const QList<QPersistentModelIndex> &, QAbstractItemModel::LayoutChangeHint Hint) {
                if (Hint != QAbstractItemModel::VerticalSortHint) {
                    FRowChanges |= OtherChange;
                    return;
                }
                FRowChanges |= RowsSorted;
                // The places on screen are the same as before the sort (a sort moves no place):
                // what they show now is compared with what they showed.
                FSortKeptScreen = !FShownBeforeSort.empty()
                                  && FShownFirst + int(FShownBeforeSort.size()) <= FModel->rowCount();
                for (std::size_t i = 0; FSortKeptScreen && i < FShownBeforeSort.size(); ++i)
                    FSortKeptScreen = &FModel->Row(FShownFirst + int(i)) == FShownBeforeSort[i];
                FShownBeforeSort.clear();
            });
}

std::vector<const TObjListRow *> TObjectListView::ShownRows(int &First) const
{
    std::vector<const TObjListRow *> rows;
    const QModelIndex top = indexAt(QPoint(0, 0));
    if (!top.isValid())
        return rows;
    const QModelIndex bottom = indexAt(QPoint(0, viewport()->height() - 1));
    const int last = bottom.isValid() ? bottom.row() : FModel->rowCount() - 1;
    First = top.row();
    for (int r = First; r <= last; ++r)
        rows.push_back(&FModel->Row(r));
    return rows;
}

void TObjectListView::rowsInserted(const QModelIndex &AParent, int AStart, int AEnd)
{
    FRowChanges |= !AParent.isValid() && AEnd == FModel->rowCount() - 1 ? RowsAppended : OtherChange;
    QTreeView::rowsInserted(AParent, AStart, AEnd);
}

bool TObjectListView::event(QEvent *AEvent)
{
    switch (AEvent->type()) {
    case QEvent::StyleChange:
    case QEvent::FontChange:
    case QEvent::LayoutDirectionChange:
        FRowChanges |= OtherChange; // the rows' heights or places may change
        break;
    default:
        break;
    }
    return QTreeView::event(AEvent);
}

namespace {
// Holds back the repaints a widget asks for meanwhile (a plain flag of the widget's, which
// QWidget::update reads; unlike setUpdatesEnabled it repaints nothing when it is let go).
struct HeldUpdates {
    QWidget *W;
    bool Was;
    explicit HeldUpdates(QWidget *AW) : W(AW), Was(AW->testAttribute(Qt::WA_UpdatesDisabled))
    {
        W->setAttribute(Qt::WA_UpdatesDisabled, true);
    }
    ~HeldUpdates() { W->setAttribute(Qt::WA_UpdatesDisabled, Was); }
};
} // namespace

void TObjectListView::LayOutRows()
{
    struct LayingOut {
        TObjectListModel *M;
        ~LayingOut() { M->SetLayingOut(false); }
    } layingOut{FModel};
    FModel->SetLayingOut(true);
    QTreeView::doItemsLayout();
}

void TObjectListView::doItemsLayout()
{
    const unsigned changes = std::exchange(FRowChanges, 0u);
    const int rows = FModel->rowCount();
    if (changes == RowsSorted && rows == FLaidOutRows && rows > 0 && !Editing()) {
        // A sorted flat list: every place holds the same index as before, only its row changed
        // (an open editor follows its row through the usual layout).
        if (!std::exchange(FSortKeptScreen, false))
            viewport()->update();
        return;
    }
    FSortKeptScreen = false;
    if (changes == RowsAppended && FLaidOutRows > 0 && rows > FLaidOutRows) {
        // Where the rows of the last layout end on screen: the new rows come below them.
        QWidget *v = viewport();
        const bool full = indexAt(QPoint(0, v->height() - 1)).isValid();
        const QRect last = full ? QRect() : visualRect(FModel->index(FLaidOutRows - 1, 0));
        if (full || last.isValid()) {
            const bool hadRange = verticalScrollBar()->maximum() > 0;
            {
                const HeldUpdates held(v);
                LayOutRows();
            }
            FLaidOutRows = rows;
            if (!hadRange && verticalScrollBar()->maximum() > 0)
                v->update(); // the scroll bar comes and narrows the screen
            else if (!full)
                v->update(QRect(0, last.bottom() + 1, v->width(), v->height()));
            return;
        }
    }
    LayOutRows();
    FLaidOutRows = rows;
}

void TObjectListView::SetStyle(TListStyle Style)
{
    FStyle = Style;
    const bool list = Style == TListStyle::List;
    setHeaderHidden(list);
    for (int c = 1; c < FModel->columnCount(); ++c)
        setColumnHidden(c, list);
    QHeaderView *h = header();
    if (h->count() == 0)
        return;
    // New columns (a fill of another layout) start interactive with their stored widths.
    const bool stretched = h->sectionResizeMode(0) == QHeaderView::Stretch;
    if (list && !stretched) {
        FReportWidth0 = columnWidth(0);
        h->setSectionResizeMode(0, QHeaderView::Stretch);
    } else if (!list && stretched) {
        h->setSectionResizeMode(0, QHeaderView::Interactive);
        setColumnWidth(0, FReportWidth0);
    }
}

int TObjectListView::ReportColumnWidth(int Column) const
{
    if (Column == 0 && header()->count() > 0 && header()->sectionResizeMode(0) == QHeaderView::Stretch)
        return FReportWidth0;
    return columnWidth(Column);
}

void TObjectListView::SetRowSelect(bool On)
{
    setSelectionBehavior(On ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
}

QList<int> TObjectListView::SelectedRows() const
{
    // Read from the selection's ranges: a list of tens of thousands of selected rows would
    // otherwise be walked cell by cell with a linear search per cell.
    QList<int> rows;
    for (const QItemSelectionRange &r : selectionModel()->selection())
        for (int row = r.top(); row <= r.bottom(); ++row)
            rows << row;
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

// ---- pane -----------------------------------------------------------------------------------

TObjectListPane::TObjectListPane(TkdConnServices *Conn, QWidget *AParent)
    : QWidget(AParent), FConn(Conn)
{
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);

    pnlFind = new QWidget(this);
    pnlFind->setObjectName(QStringLiteral("pnlFind"));
    auto *findBox = new QHBoxLayout(pnlFind);
    findBox->setContentsMargins(2, 2, 2, 2);
    btnWhere = new QToolButton(pnlFind);
    btnWhere->setObjectName(QStringLiteral("btnWhere"));
    btnWhere->setToolTip(QStringLiteral("オブジェクト名検索"));
    btnWhere->setProperty("ImageIndex", 23);
    btnGrep = new QToolButton(pnlFind);
    btnGrep->setObjectName(QStringLiteral("btnGrep"));
    btnGrep->setProperty("ImageIndex", 24);
    cmbFind = new TkdComboBox(pnlFind);
    cmbFind->setObjectName(QStringLiteral("cmbFind"));
    cmbFind->setEditable(true);
    cmbFind->setMaxVisibleItems(20);
    cmbFind->installEventFilter(this);
    if (cmbFind->lineEdit())
        cmbFind->lineEdit()->installEventFilter(this);
    findBox->addWidget(btnWhere);
    findBox->addWidget(btnGrep);
    findBox->addWidget(cmbFind, 1);
    box->addWidget(pnlFind);
    pnlFind->setVisible(TkdOption::Global().Find);

    lstObject = new TObjectListView(this);
    lstObject->SetRowSelect(TkdOption::Global().RowSelect);
    box->addWidget(lstObject, 1);

    // The list's change notification: the status bar's object count (not while a fill runs).
    connect(lstObject->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!FFilling)
            Q_EMIT DefMessage(lstObject->Model()->rowCount());
    });
    connect(btnWhere, &QToolButton::clicked, this, &TObjectListPane::FindRequested);
    connect(btnGrep, &QToolButton::clicked, this, &TObjectListPane::GrepRequested);
    connect(cmbFind, &TkdComboBox::entered, this, [this] {
        cmbFind->SetCharCase(TkdOption::Global().UseLowerName ? ecNormal : ecLowerCase);
    });
    cmbFind->SetCharCase(TkdOption::Global().UseLowerName ? ecNormal : ecLowerCase);
}

bool TObjectListPane::eventFilter(QObject *AWatched, QEvent *AEvent)
{
    if (AEvent->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(AEvent)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Q_EMIT FindRequested();
            return true;
        }
    }
    return QWidget::eventFilter(AWatched, AEvent);
}

void TObjectListPane::SetImages(std::function<QIcon(int)> ImageOf)
{
    lstObject->Model()->ImageOf = ImageOf;
    if (ImageOf)
        for (QToolButton *b : {btnWhere, btnGrep})
            b->setIcon(ImageOf(b->property("ImageIndex").toInt()));
}

void TObjectListPane::LoadFindHistory()
{
    QStringList items;
    try {
        ::LoadFindHistory(items);
    } catch (const std::exception &) {
        items.clear(); // no history file folder: start without history
    }
    const QString text = cmbFind->currentText();
    cmbFind->clear();
    cmbFind->addItems(items);
    cmbFind->setEditText(text);
}

void TObjectListPane::SaveColumnWidths()
{
    TObjectListModel *m = lstObject->Model();
    if (m->columnCount() == 0)
        return;
    TkdRegistry reg(HKEY_CURRENT_USER);
    // Every fill saves the widths first. Each write of the settings file rewrites and flushes
    // the whole file, which the window waits for without painting (long on a busy disk): the
    // widths that changed go in one write, and none is made when none changed.
    reg.BeginUpdate();
    try {
        if (reg.OpenKey(objectLayoutKey(), true)) {
            // Each width under the value name the layout reads it from, so that it comes back to
            // the column it was set on (the layouts without tree data name their columns apart
            // from their positions).
            const QList<TObjListColumn> &columns = m->Columns();
            for (int c = 0; c < m->columnCount() && c < columns.size(); ++c) {
                const QString &name = columns.at(c).WidthValue;
                const int width = lstObject->ReportColumnWidth(c);
                if (!lstObject->isColumnHidden(c) && !name.isEmpty() && reg.GetInteger(name, -1) != width)
                    reg.WriteInteger(name, width);
            }
            reg.CloseKey();
        }
    } catch (...) {
        reg.CancelUpdate();
        throw;
    }
    reg.EndUpdate();
}

void TObjectListPane::ApplyColumns(const QList<TObjListColumn> &Columns)
{
    lstObject->Model()->SetColumns(Columns);
    TkdRegistry reg(HKEY_CURRENT_USER);
    const bool open = reg.OpenKey(objectLayoutKey(), true);
    for (int c = 0; c < Columns.size(); ++c) {
        const int w = open ? reg.GetInteger(Columns.at(c).WidthValue, Columns.at(c).DefaultWidth)
                           : Columns.at(c).DefaultWidth;
        lstObject->setColumnWidth(c, w);
    }
    if (open)
        reg.CloseKey();
    lstObject->SetStyle(lstObject->Style());
}

void TObjectListPane::UpdateFindHistory(const QString &Text)
{
    const int found = IndexOfComboItem(cmbFind, Text);
    if (found < 0)
        cmbFind->insertItem(0, Text);
    else if (found > 0) {
        cmbFind->removeItem(found);
        cmbFind->insertItem(0, Text);
    }
    cmbFind->setCurrentIndex(0);
    QStringList items;
    for (int i = 0; i < cmbFind->count() && i < 20; ++i)
        items << cmbFind->itemText(i);
    try {
        ::SaveFindHistory(items);
    } catch (const std::exception &) {
        // The history file cannot be written: the search itself still runs.
    }
}

void TObjectListPane::ShowObject(bool IsGrep, const TTreeSelection &Node, int Disp)
{
    if (FFilling) {
        // Asked from inside the running fill (its waits let timers and posted events
        // through): that fill stops, and this one runs once it has unwound.
        FDeferredFill = TDeferredFill{IsGrep, Node, Disp};
        StopFill();
        return;
    }
    WaitCursor wait;
    SaveColumnWidths();
    lstObject->Model()->Clear();
    FIncomplete = false;

    const TkdOption &opt = TkdOption::Global();
    const QString login = FConn ? FConn->CurrentSchema() : QString();
    const TListFilter f = ChooseListFilter(Node.Level, Node.Order, Node.Text, Node.ParentText, Disp,
                                           login, opt.ShowLevel0, opt.ShowLevel1);
    if (!f.Fill) {
        Q_EMIT DefMessage(0);
        return;
    }
    const QStringList stored =
        ReadStoredSchemas(FConn ? FConn->ConnectionParam(QStringLiteral("Database")) : QString());
    const QString C = SchemaCondition(f, Disp, stored);
    QString N = QStringLiteral("%");
    const QString findText = cmbFind->currentText();
    if (opt.Find && !findText.isEmpty() && !IsGrep) {
        N = NamePattern(findText, opt.FindAuto);
        UpdateFindHistory(findText);
    }
    FTreeDispState = f.T;
    const QStringList sql = ObjectListQuery(f.T, opt.TreeData, C, N, FConn ? FConn->DBVer() : 0);
    ApplyColumns(ObjectListColumns(f.T, opt.TreeData));
    FViewType = ObjectListViewType(f.T, opt.TreeData);
    FillRows(f.T, sql, C);
}

void TObjectListPane::StopFill()
{
    if (!FFilling)
        return;
    FStopRequested = true;
    db::Connection *conn = FConn ? FConn->dbsMain() : nullptr;
    if (conn && conn->isBusy())
        conn->cancel(); // the waiting call ends with Kind::Cancelled, which ends the fill
}

void TObjectListPane::FillRows(const QString &T, const QStringList &Sql, const QString &C)
{
    const TkdOption &opt = TkdOption::Global();
    TObjectListModel *model = lstObject->Model();
    db::Connection *conn = FConn ? FConn->dbsMain() : nullptr;
    if (!conn)
        return;
    FFilling = true;
    FStopRequested = false;
    // The waits for the server (the list comes in one answer once the server has read it
    // whole) hand the event loop over early and often, so the window keeps painting.
    const int oldWaitDelay = conn->setCallWaitDelay(db::kFillCallWaitDelayMs);
    Q_EMIT LoopMessage(0, 0);
    const bool paint = opt.Progress;
    if (!paint)
        lstObject->setUpdatesEnabled(false);
    // The rows converted and not yet in the list, in blocks of kFillBlockRows rows, each
    // reserved when it begins: its memory is then touched row by row while rows are
    // converted, instead of all at once when a growing array moves to a larger one.
    std::vector<TObjectListModel::TRowBlock> pending;
    std::size_t pendingRows = 0;
    auto hold = [&](TObjListRow &&Row) {
        if (pending.empty() || pending.back().size() >= kFillBlockRows) {
            pending.emplace_back();
            pending.back().reserve(kFillBlockRows);
        }
        pending.back().push_back(std::move(Row));
        ++pendingRows;
    };
    auto flush = [&] {
        model->AppendRows(std::move(pending));
        pending.clear();
        pendingRows = 0;
    };
    db::Query q(conn);
    q.setParamCreation(false);
    // However the fill ends, the list is sorted, shown and counted, and a fill asked for
    // meanwhile runs.
    struct Finish {
        TObjectListPane *p;
        db::Query &q;
        db::Connection *conn;
        int oldWaitDelay;
        bool paint;
        ~Finish() { p->EndFill(q, conn, oldWaitDelay, paint); }
    } finish{this, q, conn, oldWaitDelay, paint};

    QElapsedTimer tick;
    tick.start();
    bool escaped = false;
    // A stop asked by another fill, or an Esc that reached the call waiter while a statement
    // waited (also when the server had answered before the cancel came: the call then ended
    // normally, and only the connection's count of cancels remembers it).
    const db::CancelMark cancelled(conn);
    auto stopAsked = [&] { return FStopRequested || cancelled.asked(); };
    // Shows the rows read so far and looks for Esc, about FPollInterval ms apart.
    auto poll = [&](int count, int interval) {
        if (interval > 0 && tick.elapsed() < interval)
            return false;
        // Rows go to the view when as many have come as it holds: each addition lays out
        // every row of the view again, so additions of doubling size keep that work in
        // proportion to the list while the first screenful still shows at once. That layout
        // runs in the event loop's next turn: one turn comes before the addition, so the rows
        // converted since the last look and the layout are two slices of work, not one.
        if (pendingRows > 0 && pendingRows >= std::size_t(model->rowCount())) {
            if (EscapePressed() || FStopRequested) {
                tick.restart();
                return escaped = true;
            }
            flush();
        }
        Q_EMIT LoopMessage(count, 0);
        tick.restart();
        return escaped = EscapePressed() || stopAsked();
    };

    TObjListFillContext ctx;
    ctx.T = T;
    ctx.TreeData = opt.TreeData;
    ctx.LoginSchema = FConn->CurrentSchema();
    ctx.UseLowerName = opt.UseLowerName;
    TTypeNameMap types;
    ctx.Types = &types;
    TObjListRowConverter convert(ctx);
    try {
        // The type names of the argument types, read once for the whole fill.
        if (T == QLatin1String("FUNCTION") || T == QLatin1String("%")) {
            q.setSql(TypeNameMapSQL());
            q.open();
            for (int r = 0;; ++r) {
                if (r >= q.fetchedCount() && !q.fetchMore())
                    break;
                types.insert(q.valueString(r, 0).toUInt(), {q.valueString(r, 1), q.valueString(r, 2)});
                if ((r & 1023) == 0 && poll(0, FPollInterval))
                    break;
            }
            q.close();
        }
        // Sequence values: one statement for all sequences where the catalog holds them.
        QHash<QString, QStringList> sequences;
        db::Query seq(conn);
        seq.setParamCreation(false);
        // A statement per sequence row where the catalog holds no values.
        const bool lookupsPerRow =
            T == QLatin1String("SEQUENCE") && opt.TreeData && !ReadSequenceValues(seq, C, sequences, ctx);
        if (escaped || stopAsked())
            return;

        // One statement whose rows are converted and shown while the server still sends
        // them: no cursor (the list's statement calls obj_description for every row, which
        // the server spreads over parallel workers only for a plain query or a COPY), and
        // the rows before a wait for more are shown and Esc looked for first, so that the
        // wait and the work before it never add up to a stall. The rows come as COPY data:
        // a buffer a row, where a query read row by row makes a whole result of each.
        int row = 0;
        bool first = true;
        // Sequence values read one statement per row cannot be asked for while the list's
        // statement is still on its way: such rows are kept as texts and converted after.
        std::vector<QStringList> held;
        auto take = [&](const db::RowView &r) {
            if (lookupsPerRow) {
                QStringList texts;
                for (int c = 0; c < r.fieldCount(); ++c)
                    texts << r.text(c);
                held.push_back(std::move(texts));
            } else {
                hold(convert.Convert(r.fieldCount(), [&r](int k) { return r.text(k - 1); }));
            }
            ++row;
            if (first) {
                // The first rows show at once.
                first = false;
                flush();
                if (EscapePressed() || stopAsked())
                    return !(escaped = true);
                tick.restart();
                return true;
            }
            // The clock is looked at every 16 rows (rows come a microsecond or two apart);
            // a poll interval of 0 polls after every row.
            return (FPollInterval > 0 && (row & 15) != 0) || !poll(row, FPollInterval);
        };
        auto beforeWait = [&] { return first || !poll(row, std::min(FPollInterval, kFillPollBeforeWaitMs)); };
        conn->streamCopyRows(Sql.join(QLatin1Char('\n')), take, beforeWait);
        for (std::size_t i = 0; i < held.size() && !escaped; ++i) {
            const QStringList &texts = held[i];
            hold(convert.Convert(int(texts.size()), [&texts](int k) { return texts.value(k - 1); }));
            if (poll(int(i) + 1, FPollInterval))
                break;
        }
        // The last rows go in after a turn of the event loop too (their layout comes in the
        // next one, while the sort below works on another thread); an Esc now comes too late
        // to shorten the fill.
        if (!escaped && pendingRows > 0 && pendingRows + std::size_t(model->rowCount()) >= kLayoutAloneRows)
            EscapePressed();
        flush();
    } catch (const db::Error &e) {
        flush();
        // Esc during a wait for the server, or a close of the connection, cancelled the
        // statement: the fill stops as with Esc and keeps the rows read so far. Any other
        // error (a lost server) leaves a list that lacks rows: the count says so.
        if (e.kind != db::Error::Kind::Cancelled) {
            FIncomplete = true;
            throw;
        }
    } catch (...) {
        flush();
        FIncomplete = true;
        throw;
    }
}

void TObjectListPane::EndFill(db::Query &q, db::Connection *conn, int oldWaitDelay, bool paint)
{
    try {
        q.close();
    } catch (const std::exception &) {
        // The connection went away during the fill: nothing left to close.
    }
    conn->setCallWaitDelay(oldWaitDelay);
    QHeaderView *h = lstObject->header();
    // The rows stay as they are while the sort waits (a second fill waits for this
    // one, the window's close too), so the window keeps painting meanwhile.
    TObjectListModel *m = lstObject->Model();
    m->WhileSorting = [] { RunEventsWhileWaiting(); };
    m->sort(h->sortIndicatorSection(), h->sortIndicatorOrder());
    m->WhileSorting = nullptr;
    if (!paint)
        lstObject->setUpdatesEnabled(true);
    FFilling = false;
    FStopRequested = false;
    Q_EMIT DefMessage(lstObject->Model()->rowCount());
    Q_EMIT FillEnded();
    if (FDeferredFill) {
        const TDeferredFill next = *FDeferredFill;
        FDeferredFill.reset();
        RunAfterWork(this, [p = this, next] { p->ShowObject(next.IsGrep, next.Node, next.Disp); });
    }
}

// Gives the fill the values of its sequences: read here in one statement where the catalog
// holds them (true), else read by `ctx` one statement a row through `seq` (false). Values the
// user may not read stay empty; a cancel ends the fill.
bool TObjectListPane::ReadSequenceValues(db::Query &seq, const QString &C, QHash<QString, QStringList> &sequences,
                                         TObjListFillContext &ctx)
{
    if (SequenceValuesInCatalog(FConn->DBVer())) {
        try {
            seq.setSql(SequenceValuesSQL(C));
            seq.open();
            seq.fetchAll();
            for (int r = 0; r < seq.fetchedCount(); ++r) {
                QStringList v;
                for (int c = 2; c < 8; ++c)
                    v << seq.valueString(r, c);
                sequences.insert(seq.valueString(r, 0) + QChar(0) + seq.valueString(r, 1), v);
            }
        } catch (const db::Error &e) {
            if (e.kind == db::Error::Kind::Cancelled)
                throw; // Esc or a stop: the whole fill ends
            sequences.clear(); // values stay empty
        } catch (const std::exception &) {
            sequences.clear();
        }
        seq.close();
        ctx.SequenceValues = [&sequences](const QString &s, const QString &n) {
            return sequences.value(s + QChar(0) + n);
        };
        return true;
    }
    ctx.SequenceValues = [&seq](const QString &s, const QString &n) {
        QStringList v;
        try {
            seq.setSql(SequenceRowSQL(s, n));
            seq.open();
            if (!seq.isEmpty())
                for (int c = 0; c < 6; ++c)
                    v << seq.valueString(0, c);
        } catch (const db::Error &e) {
            if (e.kind == db::Error::Kind::Cancelled)
                throw;
            v.clear(); // a sequence the user may not read
        } catch (const std::exception &) {
            v.clear();
        }
        seq.close();
        return v;
    };
    return false;
}
