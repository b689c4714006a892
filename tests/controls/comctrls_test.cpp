// List view sorting, copy and select-all; tree node search and sub-item columns.
#include "controls/kdcomctrls.h"
#include "controls/listview_sort.h"
#include "support/qstring_printer.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QClipboard>
#include <QCollator>
#include <QMouseEvent>
#include <QSet>
#include <QTimer>
#include <QHeaderView>
#include <QScrollBar>
#include <QtTest/QtTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

// Rows as the windows make them (the list's own items, moved in place by a sort) or plain
// items (taken out and added back).
enum class TRows { Own, Plain };

// The row comes back without a parent; the list it is added to takes ownership. Both kinds share
// the base type, so the same test can run over either path of the sort.
QTreeWidgetItem *NewRow(TRows AKind, const QStringList &ATexts)
{
    return AKind == TRows::Own ? new TkdListItem(ATexts) : new QTreeWidgetItem(ATexts);
}

const char *KindName(TRows AKind)
{
    return AKind == TRows::Own ? "the list's own rows" : "plain rows";
}

// A list of (caption, size, owner) rows; the size column is right-aligned.
std::unique_ptr<TkdListView> MakeList(const QList<QStringList> &ARows, TRows AKind = TRows::Own)
{
    auto list = std::make_unique<TkdListView>();
    list->setHeaderLabels({QStringLiteral("名前"), QStringLiteral("サイズ"), QStringLiteral("所有者")});
    // The header's alignment is more than looks: a right-aligned column is compared as numbers,
    // any other as text.
    list->headerItem()->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    for (const QStringList &row : ARows)
        list->addTopLevelItem(NewRow(AKind, row));
    return list;
}

// Reads one column from top to bottom, so comparing its result checks the order of the rows as
// well as their texts.
QStringList Column(const TkdListView &AList, int AColumn)
{
    QStringList texts;
    for (int i = 0; i < AList.topLevelItemCount(); ++i)
        texts << AList.topLevelItem(i)->text(AColumn);
    return texts;
}

} // namespace

// The sort key is the column number plus one, negative for descending: column 2 gives 3, then -3.
// A click on the current key's column flips the sign, and a click on another column starts
// ascending.
TEST(ListViewSort, ClicksChooseTheKeyAndReverseIt)
{
    auto list = MakeList({{"b", "1", "z"}, {"a", "3", "x"}, {"c", "2", "y"}});
    // Aborts the test as soon as a sort breaks the model's rules for moving rows.
    QAbstractItemModelTester tester(list->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QList<int> clicked;
    // Records the key at the moment the signal is raised; seeing the new key there shows that the
    // signal comes after the change.
    QObject::connect(list.get(), &TkdListView::OnColumnClick, list.get(),
                     [&](TkdListView *l, int c) { clicked << c << l->SortID(); });
    // A new list already claims column 0 ascending, whatever order its rows have. That is why the
    // first click on column 0 gives -1.
    EXPECT_EQ(list->SortID(), 1);

    struct Step { int column; int sortId; QStringList captions; };
    const Step steps[] = {
        {0, -1, {"c", "b", "a"}}, // the first click on column 0 sorts descending
        {0, 1, {"a", "b", "c"}},
        {2, 3, {"a", "c", "b"}},  // by sub-item 1, ascending
        {2, -3, {"b", "c", "a"}},
        {1, 2, {"b", "c", "a"}},
    };
    for (const Step &s : steps) {
        list->ColumnClick(s.column);
        EXPECT_EQ(list->SortID(), s.sortId);
        EXPECT_EQ(Column(*list, 0), s.captions) << "column " << s.column;
    }
    EXPECT_EQ(clicked, (QList<int>{0, -1, 0, 1, 2, 3, 2, -3, 1, 2})) << "raised after sorting";

    // A click on the header itself does the same.
    list->show();
    QHeaderView *h = list->header();
    // The last step left key 2, so this click on the same column turns it into -2: sizes 3, 2, 1.
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(h->sectionViewportPosition(1) + 5, h->height() / 2));
    EXPECT_EQ(list->SortID(), -2);
    EXPECT_EQ(Column(*list, 0), (QStringList{"a", "c", "b"}));
}

// Thousands separators are skipped, and text that is no number, "nan" included, counts as 0.
// Differences far below a hundredth still decide the order.
TEST(ListViewSort, RightAlignedColumnsCompareAsNumbers)
{
    struct Case { QString x; QString y; int sign; };
    const Case cases[] = {
        {"1,000", "999.5", 1},
        {"1.001", "1.004", -1},
        {"abc", "5", -1},
        {"abc", "0", 0},
        {"nan", "0", 0},
        {"30,000,000", "1", 1},
        {"-2", "1", -1},
        {"1e300", "-1e300", 1},
        {"0.005", "0", 1},
        {"1.50", "1.5", 0},
        // Times of SQLキャッチ, far below a hundredth.
        {"0.000006", "0.000264", -1},
        {"0.000264", "0.001649", -1},
        {"0.000006", "0.000006", 0},
        {"-0.000001", "0", -1},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(KdCompareNumberTexts(c.x, c.y), c.sign) << c.x.toStdString() << " vs " << c.y.toStdString();
        // Swapping the operands has to flip the sign; a sort given a comparison that answers
        // otherwise has no defined order.
        EXPECT_EQ(KdCompareNumberTexts(c.y, c.x), -c.sign) << c.y.toStdString() << " vs " << c.x.toStdString();
    }

    auto list = MakeList({{"a", "1,000"}, {"b", "999.5"}, {"c", "abc"}, {"d", "30,000,000"}, {"e", "10"}});
    list->ColumnClick(1);
    // "abc" counts as 0 and so comes before 10, and "1,000" is read as 1000 and so follows 999.5.
    EXPECT_EQ(Column(*list, 1), (QStringList{"abc", "10", "999.5", "1,000", "30,000,000"}));
    list->ColumnClick(1);
    EXPECT_EQ(Column(*list, 1), (QStringList{"30,000,000", "1,000", "999.5", "10", "abc"}));

    // Small times order by their values, both ways.
    auto times = MakeList({{"a", "0.001649"}, {"b", "0.000006"}, {"c", "0.000264"}, {"d", "0.01"}});
    times->ColumnClick(1);
    EXPECT_EQ(Column(*times, 1), (QStringList{"0.000006", "0.000264", "0.001649", "0.01"}));
    times->ColumnClick(1);
    EXPECT_EQ(Column(*times, 1), (QStringList{"0.01", "0.001649", "0.000264", "0.000006"}));

    // Text columns compare as text, so 10 sorts before 9.
    list->ColumnClick(2);
    // The alignment is looked up when a sort runs, so changing it after earlier sorts switches
    // this column to text order at the next click.
    list->headerItem()->setTextAlignment(1, Qt::AlignLeft);
    list->ColumnClick(1);
    // As a number "1,000" came fourth among these rows; as text it comes first.
    EXPECT_EQ(Column(*list, 1).first(), QStringLiteral("1,000"));
}

// OnCompare receives the list's own answer in its last argument and may replace it. Keys without a
// column behind them leave the rows alone.
TEST(ListViewSort, WindowCompareHookAndKeysBeyondTheColumns)
{
    auto list = MakeList({{"x", "1"}, {"y", "2"}, {"z", "3"}});
    int calls = 0;
    list->OnCompare = [&calls](TkdListView *, QTreeWidgetItem *, QTreeWidgetItem *, int, int &compare) {
        ++calls;
        // The answer for an ascending sort is 1, 2, 3; negated, the rows come out as z, y, x.
        compare = -compare; // the window reverses every answer
    };
    list->ColumnClick(1);
    EXPECT_EQ(Column(*list, 0), (QStringList{"z", "y", "x"}));
    EXPECT_GT(calls, 0);

    calls = 0;
    // Key 9 would mean column 8, and this list has three columns. Sort has to leave without a
    // single comparison, as it does for key 0.
    list->SetSortID(9);
    list->Sort();
    list->SetSortID(0);
    list->Sort();
    EXPECT_EQ(calls, 0) << "no compare for a key of 0 or beyond the columns";
    EXPECT_EQ(Column(*list, 0), (QStringList{"z", "y", "x"}));
}

// ---- long lists: sorted in pieces with the event loop running between them

namespace {

// Rows longer than one piece of the sort: caption "r<i>", a right-aligned number with many
// ties and values that differ by less than half a hundredth, and a text column of 7 values.
std::unique_ptr<TkdListView> MakeLongList(int ARows, TRows AKind = TRows::Own)
{
    auto list = std::make_unique<TkdListView>();
    list->setHeaderLabels({QStringLiteral("名前"), QStringLiteral("サイズ"), QStringLiteral("所有者")});
    list->headerItem()->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    QList<QTreeWidgetItem *> items;
    // A fixed seed gives the same rows on every run, so a failure can be repeated. The unsigned
    // arithmetic wraps at 32 bits by definition.
    quint32 x = 12345;
    for (int i = 0; i < ARows; ++i) {
        x = x * 1103515245u + 12345u;
        const quint32 v = (x >> 8) % 5000;
        // For v = 3000 the text is "1000.001", for 3001 and 3002 it is "1,000": a near miss and a
        // tie side by side. The separators make the sort parse the text rather than compare it.
        const QString number = v % 3 == 0 ? QStringLiteral("%1.001").arg(v / 3) : QLocale(QLocale::English).toString(v / 3);
        // Each multiple of 97 gets "n/a", which compares as 0 and ties with the real zeros.
        items << NewRow(AKind, {QStringLiteral("r%1").arg(i), v % 97 == 0 ? QStringLiteral("n/a") : number,
                                QStringLiteral("Owner_%1").arg((x >> 16) % 7)});
    }
    // All rows go in with one call, which spares the model an insertion for each of them.
    list->addTopLevelItems(items);
    list->resize(500, 300);
    list->show();
    list->activateWindow();
    // EXPECT rather than ASSERT, because GoogleTest's ASSERT macros return without a value and
    // cannot stand in a function that returns one.
    EXPECT_TRUE(QTest::qWaitForWindowActive(list.get()));
    return list;
}

// The captions in the order a one-call stable sort by the column gives (a negative column
// number: descending).
QStringList StableOrder(const TkdListView &AList, int AColumn, bool ADescending, bool ANumeric)
{
    // Ties are settled by the order the rows have now, so callers must take the expected captions
    // before they start the sort under test.
    QList<const QTreeWidgetItem *> items;
    for (int i = 0; i < AList.topLevelItemCount(); ++i)
        items << AList.topLevelItem(i);
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseSensitive);
    std::stable_sort(items.begin(), items.end(), [&](const QTreeWidgetItem *a, const QTreeWidgetItem *b) {
        // Descending order swaps the operands instead of reversing the finished list. Equal rows
        // therefore keep their list order in both directions, which is what the list itself is
        // held to.
        const QString x = (ADescending ? b : a)->text(AColumn), y = (ADescending ? a : b)->text(AColumn);
        return (ANumeric ? KdCompareNumberTexts(x, y) : collator.compare(x, y)) < 0;
    });
    QStringList captions;
    for (const QTreeWidgetItem *item : items)
        captions << item->text(0);
    return captions;
}

// The click is handled before this returns, including the whole sort it starts, even though that
// sort lets the event loop run in between.
void ClickHeader(TkdListView &AList, int AColumn)
{
    QHeaderView *h = AList.header();
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(h->sectionViewportPosition(AColumn) + 5, h->height() / 2));
}

// Puts a click on a header section into the event queue, as the window system delivers it.
void PostHeaderClick(TkdListView &AList, int AColumn)
{
    // Nothing happens here beyond queueing. The click is delivered the next time events are
    // processed, which can be in the middle of a running sort.
    QHeaderView *h = AList.header();
    const QPointF at(h->sectionViewportPosition(AColumn) + 5, h->height() / 2);
    const QPointF global = h->viewport()->mapToGlobal(at);
    QCoreApplication::postEvent(h->viewport(), new QMouseEvent(QEvent::MouseButtonPress, at, global, Qt::LeftButton,
                                                               Qt::LeftButton, Qt::NoModifier));
    // The release reports no button as still held, unlike the press. The event queue owns both
    // events and deletes them.
    QCoreApplication::postEvent(h->viewport(), new QMouseEvent(QEvent::MouseButtonRelease, at, global, Qt::LeftButton,
                                                               Qt::NoButton, Qt::NoModifier));
}

} // namespace

TEST(ListViewLongSort, HeaderClicksGiveTheOrderOfAStableSortInOneCall)
{
    for (const TRows kind : {TRows::Own, TRows::Plain}) {
        SCOPED_TRACE(KindName(kind));
        // Three full pieces and a shorter rest, so that both merging and the uneven tail are
        // covered.
        auto list = MakeLongList(3 * int(kSortRun) + 123, kind);
        int turns = 0;
        QTimer ticker; // runs only while the event loop does
        QObject::connect(&ticker, &QTimer::timeout, [&turns] { ++turns; });
        // With an interval of 0 the timer fires whenever the event loop gets a turn, which makes
        // the count a measure of whether the sort yields.
        ticker.start(0);
        struct Step { int column; int sortId; bool numeric; };
        const Step steps[] = {
            {2, 3, false},  // many equal owners: ties keep the list's order
            {1, 2, true},   // numbers with ties, "n/a" as 0
            {1, -2, true},  // descending: ties still in list order
            {0, 1, false},
            {0, -1, false},
            {2, 3, false},
        };
        for (const Step &s : steps) {
            // Taken anew at each step, since the order left by the step before decides the ties of
            // this one.
            const QStringList expected = StableOrder(*list, s.column, s.sortId < 0, s.numeric);
            turns = 0;
            ClickHeader(*list, s.column);
            EXPECT_EQ(list->SortID(), s.sortId);
            EXPECT_EQ(Column(*list, 0), expected) << "column " << s.column;
            // The click is sent directly, so a count above 0 can only come from events processed
            // inside the sort.
            EXPECT_GT(turns, 0) << "the event loop ran during the sort of column " << s.column;
        }
    }
}

TEST(ListViewLongSort, ASortKeepsALargeSelectionAndTheCurrentItem)
{
    for (const TRows kind : {TRows::Own, TRows::Plain}) {
        SCOPED_TRACE(KindName(kind));
        auto list = MakeLongList(2 * int(kSortRun) + 1, kind);
        list->SetMultiSelect(true);
        QItemSelection every3rd;
        // Selects rows 0, 3, 6 and so on over all three columns. Collecting the ranges first and
        // applying them once avoids a selection change for each row.
        for (int i = 0; i < list->topLevelItemCount(); i += 3)
            every3rd.select(list->model()->index(i, 0), list->model()->index(i, 2));
        list->selectionModel()->select(every3rd, QItemSelectionModel::Select);
        // Row 4 is not among the selected ones, so the current item is followed separately from
        // the selection. NoUpdate keeps this call from selecting it.
        list->setCurrentItem(list->topLevelItem(4), 0, QItemSelectionModel::NoUpdate);
        // Captions identify the rows, because their positions change with each sort.
        QSet<QString> expected;
        for (int i = 0; i < list->topLevelItemCount(); i += 3)
            expected << list->topLevelItem(i)->text(0);
        int selectionSignals = 0;
        QObject::connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, list.get(),
                         [&selectionSignals] { ++selectionSignals; });
        for (int column : {2, 1, 1, 0}) {
            ClickHeader(*list, column);
            QSet<QString> selected;
            for (QTreeWidgetItem *item : list->selectedItems())
                selected << item->text(0);
            EXPECT_EQ(selected, expected) << "column " << column;
            int flagged = 0;
            for (int i = 0; i < list->topLevelItemCount(); ++i) {
                const QTreeWidgetItem *item = list->topLevelItem(i);
                // Asks each item itself in addition to selectedItems, so that both views of the
                // selection have to agree, and the count below rules out extra rows.
                flagged += item->isSelected();
                ASSERT_EQ(item->isSelected(), expected.contains(item->text(0))) << item->text(0).toStdString();
            }
            EXPECT_EQ(flagged, expected.size());
            EXPECT_EQ(list->currentItem()->text(0), QStringLiteral("r4"));
            // Whole rows, as the list selects them.
            for (const QItemSelectionRange &r : list->selectionModel()->selection())
                ASSERT_TRUE(r.left() == 0 && r.right() == 2) << "column " << column;
        }
        // A plain row leaves the list for a moment while it is sorted, yet no listener may hear of
        // a selection change for that either.
        EXPECT_EQ(selectionSignals, 0) << "the same rows stay selected: nothing to report";
    }
}

// Which way was taken shows in the model's signals: one layoutChanged for rows moved in place, one
// rowsRemoved for rows taken out together and added back. The resulting order has to be the same
// for both.
TEST(ListViewLongSort, TheListsOwnRowsMoveInPlaceOthersAreTakenOutAndAddedBack)
{
    struct Case { const char *what; TRows kind; bool mixed; bool inPlace; };
    const Case cases[] = {
        {"the list's own rows", TRows::Own, false, true},
        {"plain rows", TRows::Plain, false, false},
        {"own rows and one plain row", TRows::Own, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto list = MakeLongList(2 * int(kSortRun) + 1, c.kind);
        // One row of another type is enough to send the whole list down the slower way.
        if (c.mixed)
            list->insertTopLevelItem(7, new QTreeWidgetItem({QStringLiteral("plain"), QStringLiteral("1"), QStringLiteral("B")}));
        int removed = 0, relaid = 0;
        QObject::connect(list->model(), &QAbstractItemModel::rowsRemoved, list.get(), [&removed] { ++removed; });
        QObject::connect(list->model(), &QAbstractItemModel::layoutChanged, list.get(), [&relaid] { ++relaid; });
        const QStringList expected = StableOrder(*list, 2, false, false);
        ClickHeader(*list, 2);
        EXPECT_EQ(Column(*list, 0), expected);
        EXPECT_EQ(removed, c.inPlace ? 0 : 1);
        EXPECT_EQ(relaid, c.inPlace ? 1 : 0);
    }

    // Outside the list's sort the rows compare as Qt's do (by the sort column's text), not by
    // the order the last sort chose.
    auto list = MakeList({{"b", "1"}, {"c", "3"}, {"a", "2"}});
    list->ColumnClick(1); // ranks by the number: b, a, c
    ASSERT_EQ(Column(*list, 0), (QStringList{"b", "a", "c"}));
    // Column 0 was not the key of the last sort. If ranks from that sort were still in use, the
    // order b, a, c would stay.
    list->sortItems(0, Qt::AscendingOrder);
    EXPECT_EQ(Column(*list, 0), (QStringList{"a", "b", "c"}));
}

TEST(ListViewLongSort, EscStopsTheSortAndTheListKeepsItsOrderAndKey)
{
    auto list = MakeLongList(2 * int(kSortRun) + 1);
    list->SetMultiSelect(true);
    list->topLevelItem(5)->setSelected(true);
    list->setCurrentItem(list->topLevelItem(7), 0, QItemSelectionModel::NoUpdate);
    int raised = 0;
    QObject::connect(list.get(), &TkdListView::OnColumnClick, list.get(), [&raised] { ++raised; });
    const QStringList before = Column(*list, 0);
    // Queued before the click, so that the key press is already waiting when the sort first lets
    // events through.
    QCoreApplication::postEvent(list.get(), new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    QCoreApplication::postEvent(list.get(), new QKeyEvent(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier));
    ClickHeader(*list, 2);
    EXPECT_EQ(list->SortID(), 1) << "the key stays";
    EXPECT_EQ(Column(*list, 0), before);
    EXPECT_EQ(raised, 0);
    // The selection and the current item are compared by position: since nothing moved, rows 5 and
    // 7 are still the same items.
    EXPECT_EQ(list->selectedItems(), QList<QTreeWidgetItem *>{list->topLevelItem(5)});
    EXPECT_EQ(list->currentItem(), list->topLevelItem(7));

    // Without Esc the next click sorts (the Esc, held back during the sort, reaches the list
    // first).
    QCoreApplication::processEvents();
    // The stopped sort left key 1, so this click counts as the first one on column 2 and gives 3,
    // not -3.
    ClickHeader(*list, 2);
    EXPECT_EQ(list->SortID(), 3);
    EXPECT_EQ(raised, 1);
    EXPECT_EQ(list->selectedItems().size(), 1);
    EXPECT_EQ(list->selectedItems().first()->text(0), QStringLiteral("r5")) << "the selection follows its item";
    EXPECT_EQ(list->currentItem()->text(0), QStringLiteral("r7"));
}

TEST(ListViewLongSort, AClickDuringASortIsAnsweredAfterIt)
{
    auto list = MakeLongList(2 * int(kSortRun) + 1);
    QList<int> clicked;
    QObject::connect(list.get(), &TkdListView::OnColumnClick, list.get(),
                     [&clicked](TkdListView *l, int) { clicked << l->SortID(); });
    // A new list has key 1, so the first click on column 0 sorts by caption in descending order.
    const QStringList byCaption = StableOrder(*list, 0, true, false);
    // Has to be queued before the direct click below, because that one returns only when its sort
    // is finished.
    PostHeaderClick(*list, 2); // arrives while the sort by the caption runs
    ClickHeader(*list, 0);
    EXPECT_EQ(clicked, QList<int>{-1}) << "the second click waits for the first sort";
    EXPECT_EQ(Column(*list, 0), byCaption);
    // Computed between the two sorts: rows of one owner keep the caption order the first sort
    // produced. No events run before this line, so the second click is still waiting.
    const QStringList byOwner = StableOrder(*list, 2, false, false);
    // Keeps the event loop running until the waiting click has been handled, or fails after the
    // time limit.
    QTRY_COMPARE(clicked, (QList<int>{-1, 3}));
    EXPECT_EQ(Column(*list, 0), byOwner) << "owners, each owner's rows by caption descending";
}

TEST(ListViewLongSort, AListChangedDuringTheSortIsSortedAsItStandsAtTheEnd)
{
    auto list = MakeLongList(2 * int(kSortRun) + 1);
    // A window's timer changes the list while the sort lets the event loop run.
    QTimer::singleShot(0, list.get(), [&list] {
        list->addTopLevelItem(new QTreeWidgetItem({QStringLiteral("added"), QStringLiteral("1"), QStringLiteral("A")}));
        // Still r10, because rows are not moved before the end of the sort and the new row went in
        // at the bottom. The deletion comes last for the same reason: done first, it would shift
        // index 10 to r11.
        list->topLevelItem(10)->setText(2, QStringLiteral("AAA"));
        delete list->topLevelItem(3);
    });
    ClickHeader(*list, 2);
    // One row added and one deleted leave the count as it was.
    EXPECT_EQ(list->topLevelItemCount(), 2 * int(kSortRun) + 1);
    // "A" and "AAA" come before the texts that start with "Owner_", so both changes made during
    // the sort show at the top.
    EXPECT_EQ(Column(*list, 0).mid(0, 2), (QStringList{"added", "r10"}));
    // A stable sort leaves a sorted list as it is, so the order has to equal its own stable sort.
    EXPECT_EQ(Column(*list, 0), StableOrder(*list, 2, false, false));
    EXPECT_FALSE(Column(*list, 0).contains(QStringLiteral("r3")));
}

TEST(ListViewLongSort, TheWindowsCompareHookSortsALongListInPieces)
{
    auto list = MakeLongList(2 * int(kSortRun) + 1);
    list->OnCompare = [](TkdListView *, QTreeWidgetItem *, QTreeWidgetItem *, int, int &compare) { compare = -compare; };
    // Negated answers turn ascending into descending order, while a tie stays 0 and keeps its
    // place. That is exactly the descending stable order.
    const QStringList expected = StableOrder(*list, 2, true, false); // the hook reverses every answer
    ClickHeader(*list, 2);
    EXPECT_EQ(Column(*list, 0), expected);
}

TEST(ListViewLongSort, ListDestroyedDuringItsSort)
{
    auto list = MakeLongList(2 * int(kSortRun) + 1);
    // The unique_ptr is null once the timer has run, so the call goes through a plain pointer
    // taken beforehand.
    TkdListView *raw = list.get();
    QTimer::singleShot(0, [&list] { list.reset(); });
    const bool sorted = raw->Sort(); // must touch nothing of the destroyed list
    EXPECT_FALSE(sorted);
    // Shows that the list really went away while Sort was running; without a turn of the event
    // loop the pointer would still be set.
    EXPECT_EQ(list, nullptr);
}

TEST(ListView, SortKeepsSelectionAndCopyTakesSelectedCaptionsInListOrder)
{
    auto list = MakeList({{"b", "2"}, {"a", "1"}, {"c", "3"}, {"d", "4"}});
    list->SetMultiSelect(true);
    // Selected in the order c, b, a, so the copied text can only be in order if it follows the
    // rows and not the selection.
    list->topLevelItem(2)->setSelected(true); // c
    list->topLevelItem(0)->setSelected(true); // b
    list->topLevelItem(1)->setSelected(true); // a
    list->ColumnClick(0);
    list->ColumnClick(0); // ascending
    EXPECT_EQ(list->selectedItems().size(), 3);
    list->copy();
    // Captions only, with CR LF between them and none after the last; d was not selected.
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("a\r\nb\r\nc"));

    // A marker text: copying an empty selection must leave the clipboard alone instead of clearing
    // it.
    QApplication::clipboard()->setText(QStringLiteral("unchanged"));
    list->clearSelection();
    list->copy();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("unchanged")) << "nothing selected";

    list->selectAll();
    EXPECT_EQ(list->selectedItems().size(), 4);
    list->show();
    list->setFocus();
    // The key needs the focus set above. It copies like the direct call, now with all four rows.
    QTest::keyClick(list.get(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("a\r\nb\r\nc\r\nd"));
}

TEST(ListView, SelectAllLeavesASingleSelectListAlone)
{
    auto list = MakeList({{"a"}, {"b"}});
    list->show();
    list->setFocus();
    // Making the row current also selects it, which is the one selected row expected at the end.
    list->setCurrentItem(list->topLevelItem(0));
    QTest::keyClick(list.get(), Qt::Key_A, Qt::ControlModifier);
    list->selectAll();
    EXPECT_EQ(list->selectedItems().size(), 1);
}

// The search covers what lies below a node, going into each child's branch before its next
// sibling. Without recursion it looks at direct children only.
TEST(TreeView, FindByNameAndDataDepthFirst)
{
    TkdTreeView tree;
    TkdTreeNode *root = tree.AddNode(nullptr, QStringLiteral("root"));
    TkdTreeNode *a = tree.AddNode(root, QStringLiteral("a"));
    TkdTreeNode *grand = tree.AddNode(a, QStringLiteral("Target"));
    TkdTreeNode *later = tree.AddNode(root, QStringLiteral("TARGET"));
    TkdTreeNode *japanese = tree.AddNode(root, QStringLiteral("表ａ"));
    grand->SetData(7);
    later->SetData(7);
    a->SetData(QStringLiteral("x"));
    // The parent owns this item. It is no TkdTreeNode, so a search passes over it even when the
    // name matches.
    new QTreeWidgetItem(root, QStringList{QStringLiteral("plain")}); // not one of ours

    struct Case { QString name; bool recurse; TkdTreeNode *want; };
    const Case cases[] = {
        {"target", false, later},   // direct children only
        {"target", true, grand},    // a grandchild before a later sibling
        {"A", false, a},            // ASCII case ignored
        {"表Ａ", true, nullptr},    // full-width letters compare exactly
        {"表ａ", false, japanese},
        {"plain", true, nullptr},
        {"missing", true, nullptr},
    };
    for (const Case &c : cases)
        EXPECT_EQ(root->FindName(c.name, c.recurse), c.want) << c.name.toStdString() << " " << c.recurse;

    // Two nodes hold 7: the direct child is found without recursion, the grandchild, which comes
    // earlier in depth-first order, with it.
    EXPECT_EQ(root->FindData(7, false), later);
    EXPECT_EQ(root->FindData(7, true), grand);
    EXPECT_EQ(root->FindData(QStringLiteral("x"), false), a);
    EXPECT_EQ(root->FindData(8, true), nullptr);
    EXPECT_EQ(tree.FindName(QStringLiteral("Target"), true), grand);
    // Called on the tree without recursion, the search sees just the top level, which is root, and
    // root has no data.
    EXPECT_EQ(tree.FindData(7, false), nullptr);
}

TEST(TreeView, SubItemsShowUnderTheHeaderSectionsAndDrawHook)
{
    TkdTreeView tree;
    QAbstractItemModelTester tester(tree.model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    tree.setHeaderLabels({QStringLiteral("ノード"), QStringLiteral("コスト"), QStringLiteral("行数")});
    tree.headerItem()->setTextAlignment(1, Qt::AlignRight);
    TkdTreeNode *node = tree.AddNode(nullptr, QStringLiteral("Seq Scan"));
    // Three sub-items for the two sections right of the caption: sub-item 0 shows as column 1, and
    // the last one has no section to appear in.
    node->SetSubItems({QStringLiteral("12.5"), QStringLiteral("100"), QStringLiteral("hidden")});
    node->SetData2(1);
    node->SetData3(QStringLiteral("three"));
    EXPECT_EQ(node->text(1), QStringLiteral("12.5"));
    EXPECT_EQ(node->text(2), QStringLiteral("100"));
    EXPECT_EQ(node->Data2(), QVariant(1));

    QList<int> drawn;
    tree.OnCustomDrawSubItem = [&](TkdTreeView *, TkdTreeNode *n, int index, QStyle::State, const QRect &, bool &def) {
        drawn << index;
        // Clears the flag for sub-item 0 only, so one run covers both answers of the hook.
        def = index != 0;
        EXPECT_EQ(n, node);
    };
    tree.resize(400, 200);
    tree.show();
    QApplication::processEvents();
    (void)tree.grab();
    // A row may be painted more than once between show and grab, so the indexes are reduced to the
    // distinct ones before they are compared.
    std::sort(drawn.begin(), drawn.end());
    drawn.erase(std::unique(drawn.begin(), drawn.end()), drawn.end());
    EXPECT_EQ(drawn, (QList<int>{0, 1})) << "sub-item 2 has no section";

    node->AddSubItem(QStringLiteral("x"));
    // A sub-item can be added although no section is left to show it; the node keeps it all the
    // same.
    EXPECT_EQ(node->SubItems().size(), 4);
}

TEST(TreeView, ClickAnywhereOnARowSelectsItsNodeAndScrollRaisesOnScroll)
{
    TkdTreeView tree;
    tree.setHeaderLabels({QStringLiteral("a"), QStringLiteral("b")});
    tree.header()->resizeSection(0, 80);
    tree.header()->resizeSection(1, 80);
    // Sixty rows are far more than a height of 200 can show, which gives the scroll bar a range to
    // move in.
    for (int i = 0; i < 60; ++i)
        tree.AddNode(nullptr, QStringLiteral("n%1").arg(i));
    tree.resize(400, 200);
    tree.show();
    QApplication::processEvents();
    QTreeWidgetItem *second = tree.topLevelItem(1);
    const QRect r = tree.visualItemRect(second);
    // Only the height of the click is taken from the row; its x lies three pixels from the
    // viewport's right edge, away from the caption.
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, QPoint(tree.viewport()->width() - 3, r.center().y()));
    EXPECT_EQ(tree.currentItem(), second) << "beyond the last column";
    EXPECT_TRUE(second->isSelected());

    int scrolls = 0;
    QObject::connect(&tree, &TkdTreeView::OnScroll, &tree, [&] { ++scrolls; });
    tree.verticalScrollBar()->setValue(10);
    // At least one, since a single change of the bar may raise the signal more than once.
    EXPECT_GE(scrolls, 1);
}
