// The object list's model: sorting by a text column orders names exactly as the tree does
// (CompareObjectNames) for names whose case folding is tricky, and keeps equal names in the
// order they came; a list that already is in order stays untouched.
#include "browser/objlist.h"
#include "browser/objtree.h"

#include <QAbstractItemModelTester>
#include <QItemSelectionModel>
#include <QSignalSpy>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <numeric>

namespace {

QString u(const char *s) { return QString::fromUtf8(s); }

TObjectListModel *Filled(const QStringList &names)
{
    auto *m = new TObjectListModel;
    m->SetColumns({{u("名前"), u("W0"), 100, Qt::AlignLeft}, {u("番号"), u("W1"), 50, Qt::AlignRight}});
    std::vector<TObjListRow> rows;
    for (int i = 0; i < names.size(); ++i)
        rows.push_back({names.at(i), -1, {QString::number(i)}});
    m->AppendRows(std::move(rows));
    return m;
}

TEST(ObjectListModel, TextSortMatchesTheTreeOrder)
{
    // Mixed case, the Kelvin sign and k, sharp s, final sigma, full-width letters, a
    // character outside the BMP beside a full-width one, quotes, digits and Japanese.
    const QStringList names = {
        u("Emp"), u("emp"), u("EMP"), u("\u212Aey"), u("key"), u("Key"), u("stra\u00DFe"), u("STRASSE"),
        u("\u03C3\u03BF\u03C6\u03CC\u03C2"), u("\u03A3\u039F\u03A6\u038C\u03A3"), u("\uFF21\uFF22"), u("\uFF41\uFF42"),
        u("\U0001F600x"), u("\uFF3Ax"), u("\"Quoted\""), u("t10"), u("t9"), u("表"), u("テーブル"), u("_x"), u("emp"),
    };
    QStringList expected = names;
    std::stable_sort(expected.begin(), expected.end(),
                     [](const QString &a, const QString &b) { return CompareObjectNames(a, b) < 0; });
    for (Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
        std::unique_ptr<TObjectListModel> m(Filled(names));
        m->sort(0, order);
        QStringList got;
        for (int r = 0; r < m->rowCount(); ++r)
            got << m->Row(r).Caption;
        QStringList want = expected;
        if (order == Qt::DescendingOrder) {
            want = names;
            std::stable_sort(want.begin(), want.end(),
                             [](const QString &a, const QString &b) { return CompareObjectNames(a, b) > 0; });
        }
        EXPECT_EQ(got, want) << (order == Qt::AscendingOrder ? "ascending" : "descending");
    }
    // Equal names keep their order: the two "emp" rows came as rows 1 and 20.
    std::unique_ptr<TObjectListModel> m(Filled(names));
    m->sort(0, Qt::AscendingOrder);
    QStringList numbers;
    for (int r = 0; r < m->rowCount(); ++r)
        if (m->Row(r).Caption == u("emp"))
            numbers << m->SubItem(r, 0);
    EXPECT_EQ(numbers, (QStringList{u("1"), u("20")}));
}

TEST(ObjectListModel, ListInOrderIsLeftAlone)
{
    std::unique_ptr<TObjectListModel> m(Filled({u("a"), u("B"), u("c")}));
    QSignalSpy layout(m.get(), &QAbstractItemModel::layoutChanged);
    m->sort(0, Qt::AscendingOrder);
    EXPECT_EQ(layout.count(), 0);
    m->sort(1, Qt::DescendingOrder); // numbers 2, 1, 0
    EXPECT_EQ(layout.count(), 1);
    EXPECT_EQ(m->Row(0).Caption, u("c"));
}

TEST(ObjectListModel, LongSortAsideGivesTheSameOrder)
{
    // More rows than are sorted on the window's thread, names repeating in mixed case.
    QStringList names;
    quint32 x = 12345;
    for (size_t i = 0; i < TObjectListModel::kSortAsideRows + 5000; ++i) {
        x = x * 1103515245u + 12345u;
        const QString n = QStringLiteral("t%1").arg((x >> 8) % 9000);
        names << ((x >> 4) & 1 ? n.toUpper() : n);
    }
    QStringList want = names;
    std::stable_sort(want.begin(), want.end(),
                     [](const QString &a, const QString &b) { return CompareObjectNames(a, b) < 0; });
    std::unique_ptr<TObjectListModel> m(Filled(names));
    int pumps = 0;
    m->WhileSorting = [&] { ++pumps; };
    m->sort(0, Qt::AscendingOrder);
    QStringList got;
    for (int r = 0; r < m->rowCount(); ++r)
        got << m->Row(r).Caption;
    EXPECT_EQ(got, want);
    // Stable: equal names keep the order they came in.
    for (int r = 1; r < m->rowCount(); ++r) {
        if (got.at(r) == got.at(r - 1)) {
            ASSERT_LT(m->SubItem(r - 1, 0).toInt(), m->SubItem(r, 0).toInt()) << r;
        }
    }
    (void)pumps; // how often depends on the machine; the order is what counts
}

// The rows stay in the blocks they came in (a fill adds its rows in blocks, never moving the
// rows already held); read, renamed, removed across the blocks' edges and sorted, they behave
// as one list, and a selected row keeps its selection through the sort.
TEST(ObjectListModel, RowsAddedInBlocksBehaveAsOneList)
{
    TObjectListModel m;
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
    m.SetColumns({{u("名前"), u("W0"), 100, Qt::AlignLeft}, {u("番号"), u("W1"), 50, Qt::AlignRight}});
    // Blocks of 1, 0, 3 and 2 rows, then 4 rows added alone: names z9 .. z0 (ten rows).
    int next = 9;
    auto block = [&next](int rows) {
        TObjectListModel::TRowBlock b;
        for (int i = 0; i < rows; ++i, --next)
            b.push_back({QStringLiteral("z%1").arg(next), -1, {QString::number(next)}});
        return b;
    };
    std::vector<TObjectListModel::TRowBlock> blocks;
    for (int rows : {1, 0, 3, 2})
        blocks.push_back(block(rows));
    QSignalSpy inserted(&m, &QAbstractItemModel::rowsInserted);
    m.AppendRows(std::move(blocks));
    EXPECT_TRUE(blocks.empty());
    m.AppendRows(block(4));
    ASSERT_EQ(inserted.count(), 2);
    EXPECT_EQ(inserted.at(0).at(1).toInt(), 0);
    EXPECT_EQ(inserted.at(0).at(2).toInt(), 5);
    EXPECT_EQ(inserted.at(1).at(1).toInt(), 6);
    EXPECT_EQ(inserted.at(1).at(2).toInt(), 9);
    auto captions = [&m] {
        QStringList c;
        for (int r = 0; r < m.rowCount(); ++r)
            c << m.data(m.index(r, 0)).toString();
        return c;
    };
    auto list = [](std::initializer_list<const char *> l) {
        QStringList r;
        for (const char *x : l)
            r << u(x);
        return r;
    };
    ASSERT_EQ(captions(), list({"z9", "z8", "z7", "z6", "z5", "z4", "z3", "z2", "z1", "z0"}));
    EXPECT_EQ(m.SubItem(6, 0), u("3"));
    m.SetCaption(4, u("renamed"));
    EXPECT_EQ(m.Row(4).Caption, u("renamed"));
    // A block's only row, the last row of a block, and then the row left in that block.
    m.RemoveRow(0); // z9
    m.RemoveRow(4); // z4
    m.RemoveRow(3); // "renamed" (z5)
    ASSERT_EQ(captions(), list({"z8", "z7", "z6", "z3", "z2", "z1", "z0"}));
    EXPECT_EQ(m.SubItem(3, 0), u("3"));
    QItemSelectionModel selection(&m);
    selection.select(m.index(5, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows); // z1
    m.sort(0, Qt::AscendingOrder);
    ASSERT_EQ(captions(), list({"z0", "z1", "z2", "z3", "z6", "z7", "z8"}));
    ASSERT_EQ(selection.selectedRows().size(), 1);
    EXPECT_EQ(selection.selectedRows().first().row(), 1);
    m.AppendRows(block(0));
    EXPECT_EQ(m.rowCount(), 7);
    m.Clear();
    EXPECT_EQ(m.rowCount(), 0);
}

// A sort of a long list (in parts on threads of their own) shows the rows in the order one
// stable sort of the shown rows gives, also when it follows an earlier sort by another column;
// the rows do not move, and renaming, removing and adding after the sort reach the rows as
// shown. Names differ only by a blank, by case, by quotes or by a dot, and repeat.
TEST(ObjectListModel, ALongSortOrdersTheShownRowsAsOneStableSort)
{
    const QStringList looks = {u("t"), u("T"), u("t "), u(" t"), u("\"t\""), u("t.x"), u("stra\u00DFe"),
                               u("STRASSE"), u("表"), u("\uFF54")};
    struct TRow {
        QString Name;
        int Number, Came;
    };
    std::vector<TRow> want;
    quint32 x = 4711;
    const int rows = 45000; // four parts
    for (int i = 0; i < rows; ++i) {
        x = x * 1103515245u + 12345u;
        want.push_back({looks.at(int((x >> 8) % quint32(looks.size()))) + QString::number((x >> 16) % 300), int((x >> 4) % 50), i});
    }
    auto *m = new TObjectListModel;
    std::unique_ptr<TObjectListModel> owner(m);
    m->SetColumns({{u("名前"), u("W0"), 100, Qt::AlignLeft}, {u("番号"), u("W1"), 50, Qt::AlignRight},
                   {u("到着"), u("W2"), 50, Qt::AlignRight}});
    std::vector<TObjectListModel::TRowBlock> blocks(1);
    for (const TRow &r : want) {
        if (blocks.back().size() == 512)
            blocks.emplace_back();
        blocks.back().push_back({r.Name, -1, {QString::number(r.Number), QString::number(r.Came)}});
    }
    m->AppendRows(std::move(blocks));
    m->WhileSorting = [] {};
    auto shown = [&] {
        std::vector<TRow> got;
        for (int r = 0; r < m->rowCount(); ++r)
            got.push_back({m->Row(r).Caption, m->SubItem(r, 0).toInt(), m->SubItem(r, 1).toInt()});
        return got;
    };
    auto same = [](const std::vector<TRow> &a, const std::vector<TRow> &b) {
        if (a.size() != b.size())
            return testing::AssertionFailure() << a.size() << " rows, not " << b.size();
        for (std::size_t i = 0; i < a.size(); ++i)
            if (a[i].Name != b[i].Name || a[i].Number != b[i].Number || a[i].Came != b[i].Came)
                return testing::AssertionFailure() << "row " << i << ": " << a[i].Name.toStdString() << " #" << a[i].Came
                                                   << " where " << b[i].Name.toStdString() << " #" << b[i].Came;
        return testing::AssertionSuccess();
    };
    // By number descending, then by name: equal names keep the order of the numbers.
    m->sort(1, Qt::DescendingOrder);
    std::stable_sort(want.begin(), want.end(), [](const TRow &a, const TRow &b) { return a.Number > b.Number; });
    ASSERT_TRUE(same(shown(), want));
    m->sort(0, Qt::AscendingOrder);
    std::stable_sort(want.begin(), want.end(), [](const TRow &a, const TRow &b) { return CompareObjectNames(a.Name, b.Name) < 0; });
    ASSERT_TRUE(same(shown(), want));
    // Renamed, removed and added after the sort: the rows as shown.
    m->SetCaption(7, u("renamed"));
    want[7].Name = u("renamed");
    m->RemoveRow(3);
    want.erase(want.begin() + 3);
    m->RemoveRow(int(want.size()) - 1);
    want.pop_back();
    // A run of rows removed at once (a drop of many), across the blocks they came in: one
    // removal for the view.
    QSignalSpy removed(m, &QAbstractItemModel::rowsRemoved);
    m->RemoveRows(1000, 600);
    want.erase(want.begin() + 1000, want.begin() + 1600);
    EXPECT_EQ(removed.count(), 1);
    m->AppendRows(std::vector<TObjListRow>{{u("added"), -1, {u("9"), QString::number(rows)}}});
    want.push_back({u("added"), 9, rows});
    ASSERT_TRUE(same(shown(), want));
    m->sort(2, Qt::AscendingOrder); // back to the order they came in
    std::stable_sort(want.begin(), want.end(), [](const TRow &a, const TRow &b) { return a.Came < b.Came; });
    ASSERT_TRUE(same(shown(), want));
}

// Runs of rows removed at once from a list in the order it came in: across blocks, a block
// emptied whole, the first and the last rows; the rows left are those not removed, in order.
TEST(ObjectListModel, RunsOfRowsRemovedAtOnceLeaveTheOthersInOrder)
{
    TObjectListModel m;
    m.SetColumns({{u("名前"), u("W0"), 100, Qt::AlignLeft}});
    std::vector<TObjectListModel::TRowBlock> blocks(1);
    std::vector<QString> want;
    for (int i = 0; i < 2000; ++i) {
        if (blocks.back().size() == 512)
            blocks.emplace_back();
        want.push_back(QStringLiteral("t%1").arg(i));
        blocks.back().push_back({want.back(), -1, {}});
    }
    m.AppendRows(std::move(blocks));
    auto check = [&] {
        if (m.rowCount() != int(want.size()))
            return testing::AssertionFailure() << m.rowCount() << " rows, not " << want.size();
        for (int r = 0; r < m.rowCount(); ++r)
            if (m.Row(r).Caption != want[std::size_t(r)])
                return testing::AssertionFailure() << "row " << r << ": " << m.Row(r).Caption.toStdString();
        return testing::AssertionSuccess();
    };
    const std::pair<int, int> runs[] = {{500, 30}, {0, 250}, {200, 600}, {0, 1}, {900, 219}};
    for (const auto &[first, count] : runs) {
        m.RemoveRows(first, count);
        want.erase(want.begin() + first, want.begin() + first + count);
        ASSERT_TRUE(check()) << "after removing " << count << " rows at " << first;
    }
    m.RemoveRows(0, m.rowCount());
    EXPECT_EQ(m.rowCount(), 0);
}

// Names of a long list that begin alike far beyond the first units (a catalog's "tbl_000123"),
// differ only in the ninth unit after what all share or later, by case only there, are
// beginnings of each other, or are equal: ascending and descending, the name column shows
// the order of one stable sort by the tree's order of names, for each kind of list.
TEST(ObjectListModel, NamesThatBeginAlikeSortAsOneStableSortByName)
{
    struct TKind {
        const char *Name;
        std::function<QString(quint32 x, int i)> Make;
    };
    const QStringList tails = {u(""), u("a"), u("A"), u("a "), u("ab"), u("\u00DF"), u("ss"), u("表"), u("\uFF41")};
    const std::vector<TKind> kinds{
        {"numbered like a catalog", [](quint32 x, int) { return u("tbl_") + QString::number(x % 100000).rightJustified(6, u'0'); }},
        {"a long shared beginning, then a few differences",
         [&](quint32 x, int) { return u("customer_order_detail_") + u("abcdefghij").left(int(x % 11)) + tails.at(int((x >> 8) % quint32(tails.size()))); }},
        {"no shared beginning", [&](quint32 x, int i) { return tails.at(int(x % quint32(tails.size()))) + u("x") + QString::number(i % 7); }},
    };
    for (const TKind &k : kinds) {
        SCOPED_TRACE(k.Name);
        QStringList names;
        quint32 x = 17;
        for (int i = 0; i < 45000; ++i) { // four parts
            x = x * 1103515245u + 12345u;
            names << k.Make(x >> 4, i);
        }
        TObjectListModel m;
        m.SetColumns({{u("名前"), u("W0"), 100, Qt::AlignLeft}, {u("到着"), u("W1"), 50, Qt::AlignRight}});
        std::vector<TObjectListModel::TRowBlock> blocks(1);
        for (int i = 0; i < names.size(); ++i) {
            if (blocks.back().size() == 512)
                blocks.emplace_back();
            blocks.back().push_back({names.at(i), -1, {QString::number(i)}});
        }
        m.AppendRows(std::move(blocks));
        m.WhileSorting = [] {};
        for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
            m.sort(1, Qt::AscendingOrder); // back to the order they came in
            m.sort(0, order);
            std::vector<int> want(std::size_t(names.size()));
            std::iota(want.begin(), want.end(), 0);
            std::stable_sort(want.begin(), want.end(), [&](int a, int b) {
                const int c = CompareObjectNames(names.at(a), names.at(b));
                return order == Qt::AscendingOrder ? c < 0 : c > 0;
            });
            for (int r = 0; r < m.rowCount(); ++r)
                ASSERT_EQ(m.SubItem(r, 0).toInt(), want[std::size_t(r)])
                    << "row " << r << ": " << m.Row(r).Caption.toStdString() << " where " << names.at(want[std::size_t(r)]).toStdString();
        }
    }
}

} // namespace
