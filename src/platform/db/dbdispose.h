#pragma once
// Freeing large results away from the calling thread. Releasing a result of a million rows
// (a thousand libpq blocks and the row index over them) costs the window's thread 10–15 ms
// and more with every further million; a data set that lets go of that much hands the
// memory to one background thread that frees it, in the order it was handed over. Small
// results are freed where they are released, as before.
#include <functional>

namespace db::detail {

// Runs `free` on the freeing thread (started on first use). After the thread has been
// stopped at program exit, or when it cannot be started, `free` runs at once on the caller.
// `free` must touch nothing but the memory it owns.
void FreeAside(std::function<void()> free);

// Waits until everything handed over so far has been freed: for tests and for callers
// that measure memory.
void WaitFreedAside();

// How many hand-overs there have been since the program started.
unsigned long long FreedAsideCount();

} // namespace db::detail
