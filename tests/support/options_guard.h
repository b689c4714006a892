// Gives the program's global option record back, whole, as it was when the guard was made:
// tests that change options (or build a main window, which loads the stored ones) leave later
// tests of the same program the record they started with, also when an assertion ends the
// test early.
#pragma once

#include "core/kdsub_options.h"

namespace testsupport {

class TOptionsGuard {
public:
    TOptionsGuard() : FSaved(TkdOption::Global()) {}
    ~TOptionsGuard() { TkdOption::Global() = FSaved; }
    TOptionsGuard(const TOptionsGuard &) = delete;
    TOptionsGuard &operator=(const TOptionsGuard &) = delete;

    const TkdOption &Saved() const { return FSaved; }

private:
    TkdOption FSaved;
};

} // namespace testsupport
