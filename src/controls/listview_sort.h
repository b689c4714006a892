#pragma once
// A stable sort of a long list done in pieces, so that the window's thread can look at its
// event loop between them: runs of kSortRun positions are sorted, then merged in pairs, each
// merge cut into pieces of kSortRun positions. Equal elements keep their order (the merges
// take from the left run on a tie), so the result is that of std::stable_sort.
#include <QtGlobal>

#include <algorithm>
#include <vector>

// Positions sorted, merged or keyed between two looks at the event loop.
constexpr qsizetype kSortRun = 8192;

// Sorts Order (positions into the caller's list) by Before(position, position). Step is
// called after every piece of about kSortRun positions; when it returns false the sort stops
// at once and the function returns false (Order then holds the positions in no useful order).
template <class TBefore, class TStep>
bool KdSlicedStableSort(std::vector<qsizetype> &Order, TBefore Before, TStep Step)
{
    const qsizetype n = qsizetype(Order.size());
    for (qsizetype from = 0; from < n; from += kSortRun) {
        std::stable_sort(Order.begin() + from, Order.begin() + std::min(n, from + kSortRun), Before);
        if (n > kSortRun && !Step())
            return false;
    }
    std::vector<qsizetype> merged(Order.size());
    for (qsizetype width = kSortRun; width < n; width *= 2) {
        qsizetype done = 0;
        for (qsizetype from = 0; from < n; from += 2 * width) {
            qsizetype a = from;
            const qsizetype m = std::min(n, from + width);
            qsizetype b = m;
            const qsizetype e = std::min(n, from + 2 * width);
            qsizetype out = from;
            while (out < e) {
                // The left run's element goes first unless the right one is strictly before it.
                if (b >= e || (a < m && !Before(Order[std::size_t(b)], Order[std::size_t(a)])))
                    merged[std::size_t(out++)] = Order[std::size_t(a++)];
                else
                    merged[std::size_t(out++)] = Order[std::size_t(b++)];
                if (++done == kSortRun) {
                    done = 0;
                    if (!Step())
                        return false;
                }
            }
        }
        Order.swap(merged);
    }
    return true;
}
