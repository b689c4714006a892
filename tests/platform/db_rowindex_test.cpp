// The data set's row index (db::detail::RowIndex): it grows in place with realloc, so it is
// checked against std::vector through many growths and the edits a data set makes (appending
// blocks, inserting a new record before the current one, deleting one).
#include "platform/db/dbrowindex.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

struct Entry {
    std::uint32_t block;
    std::uint32_t index;
    std::uint64_t id;
    bool operator==(const Entry &) const = default;
};

void expectSame(const db::detail::RowIndex<Entry> &index, const std::vector<Entry> &model)
{
    ASSERT_EQ(index.size(), model.size());
    ASSERT_EQ(index.empty(), model.empty());
    for (std::size_t i = 0; i < model.size(); ++i)
        ASSERT_EQ(index[i], model[i]) << "at " << i;
    ASSERT_EQ(std::size_t(index.end() - index.begin()), model.size());
}

TEST(RowIndexTest, AppendsInsertsAndErasesAsAVectorDoes)
{
    db::detail::RowIndex<Entry> index;
    std::vector<Entry> model;
    std::mt19937 random(7);
    std::uint64_t id = 0;
    // Blocks of rows past many growths (64 entries at first, doubled each time), with
    // insertions and deletions at the start, the end and in between.
    for (std::uint32_t block = 0; block < 40; ++block) {
        const std::uint32_t rows = 1 + random() % 3000;
        for (std::uint32_t i = 0; i < rows; ++i) {
            const Entry e{block, i, ++id};
            index.push_back(e);
            model.push_back(e);
        }
        for (int k = 0; k < 5; ++k) {
            const std::size_t at = random() % (model.size() + 1);
            const Entry e{0xffffffffu, 0, ++id};
            index.insert(index.begin() + at, e);
            model.insert(model.begin() + std::ptrdiff_t(at), e);
        }
        // Each position is taken from the size left by the erase before it: the last row
        // of the rows before the first erase lies past the end after it.
        enum { First, Last, Anywhere };
        for (const int where : {First, Last, Anywhere}) {
            const std::size_t at = where == First ? 0
                                 : where == Last  ? model.size() - 1
                                                  : std::size_t(random() % model.size());
            index.erase(index.begin() + at);
            model.erase(model.begin() + std::ptrdiff_t(at));
        }
        expectSame(index, model);
    }
}

TEST(RowIndexTest, MovedAndClearedIndexes)
{
    db::detail::RowIndex<Entry> index;
    std::vector<Entry> model;
    for (std::uint32_t i = 0; i < 100000; ++i) {
        index.push_back({i / 1000, i % 1000, i});
        model.push_back({i / 1000, i % 1000, i});
    }
    // Moved away (a large result freed on another thread): the data set's index is empty
    // and usable again.
    db::detail::RowIndex<Entry> moved(std::move(index));
    expectSame(moved, model);
    expectSame(index, {});
    index.push_back({1, 2, 3});
    expectSame(index, {{1, 2, 3}});
    index = std::move(moved);
    expectSame(index, model);
    index.clear();
    expectSame(index, {});
    index.insert(index.begin(), {4, 5, 6});
    index.insert(index.end(), {7, 8, 9});
    expectSame(index, {{4, 5, 6}, {7, 8, 9}});
    index.erase(index.begin() + 1);
    index.erase(index.begin());
    expectSame(index, {});
}

} // namespace
