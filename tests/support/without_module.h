#pragma once
// Tests of the program without its workbook module: the module is looked for beside the
// running program only (or in ../lib/vantor), so such a test runs from a copy of its test
// program in a folder where nothing lies beside it:
//
//   TEST_F(SomeFixture, SavingAWorkbookSaysTheModuleIsMissing)
//   {
//       VANTOR_RUN_WITHOUT_WORKBOOK_MODULE();
//       ... the test, now in a process that cannot load the module ...
//   }
//
// In the ordinary run the macro copies the test program into a temporary folder, runs this
// very test again from the copy, passes its output on, expects it to pass and returns. In the
// copy the macro checks that no module can be found and the test goes on. The fixture's SetUp
// and TearDown run in both processes; the test body only in the copy.
#include <gtest/gtest.h>

namespace testsupport {

// True in the copy run without the module.
bool WithoutWorkbookModule();
// Runs the current test again from a copy of the test program without the module beside it,
// and reports the copy's result as a failure of the current test when it did not pass.
void RunCurrentTestWithoutWorkbookModule();

} // namespace testsupport

#define VANTOR_RUN_WITHOUT_WORKBOOK_MODULE()                         \
    do {                                                             \
        if (!::testsupport::WithoutWorkbookModule()) {               \
            ::testsupport::RunCurrentTestWithoutWorkbookModule();    \
            return;                                                  \
        }                                                            \
    } while (false)
