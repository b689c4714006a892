#pragma once
// A window's reload against a peer in alternating pairs, each reload timed with the event-gap
// meter: the benchmarks of the lists that a reload fills (lock list, user list, statistics).
#include "bench_db.h"
#include "event_gap.h"

#include <vector>

namespace bench {

// The pairs of `reload` (timed with `gap`, its longest event-loop gap added to `gaps`) and
// `peer`. `after` runs after each reload, outside its time and before the peer's turn (it
// reads the rows, or sorts them).
template <class Reload, class After, class Peer>
TPairTimes alternateReloads(int pairs, EventGap &gap, std::vector<double> &gaps, Reload &&reload, After &&after, Peer &&peer)
{
    return alternate(
        pairs,
        [&] {
            const TCost took = gap.measure(reload);
            gaps.push_back(gap.longestGapMs());
            after();
            return took;
        },
        peer);
}

} // namespace bench
