#!/usr/bin/env bash
# The test command under the sanitizers, on a build folder of its own, configured and built
# here, then run by scripts/test.sh (which starts the sandbox server, loads the sample database
# and runs the tests with ctest; extra arguments go to ctest, as there).
#
#   scripts/sanitize.sh [ctest arguments]           AddressSanitizer and UndefinedBehaviorSanitizer
#                                                    over the whole suite (build-sanitize)
#   scripts/sanitize.sh --thread [ctest arguments]  ThreadSanitizer over the tests of the code
#                                                    that runs on threads of its own (build-tsan);
#                                                    ctest arguments replace that selection
#
# SANITIZE_BUILD_DIR names another build folder. Every report is fatal: the process that meets
# one stops with it. At the end the script prints every report in the output of the tests (test
# programs and the children that write to their standard error alike), with the test it came
# from, and fails when there is any, even if every test passed.
#
# Address and undefined behaviour: everything both check, with use of a finished function's
# stack (detect_stack_use_after_return) and the floating-point checks GCC leaves out of
# -fsanitize=undefined (float-cast-overflow, float-divide-by-zero), except leak reports
# (detect_leaks=0): Qt, fontconfig, the X and GL libraries and libpq keep caches and singletons
# until the process ends and report them as leaks, so leak reports would be noise.
set -euo pipefail
cd "$(dirname "$0")/.."
MODE=address
if [ "${1:-}" = "--thread" ]; then
  MODE=thread
  shift
fi
bash scripts/install-deps.sh
if [ "$MODE" = thread ]; then
  BUILD_DIR="${SANITIZE_BUILD_DIR:-build-tsan}"
  SAN="thread"
  SAN_FLAGS="-fsanitize=thread -fno-omit-frame-pointer"
  # The code that runs on threads of its own: the object list's sort and the freeing of its
  # rows, the data layer's connection begun ahead and the freeing of large results, the logon
  # that connects on that thread, and the tests of streamed and released results; and the
  # window-manager session the logon tests typed under a window manager run in.
  THREADED='ListFillSort|ListWaitTest|ObjectList|SchemaBrowserTest|DbConnectAhead|DbConnection|DbDataSet|FreeAside|DbStream|LogonTest|CommandLineLogonTest|MenuLogonTest|WindowManagerSession'
  # Only the programs that hold those tests are built (ctest leaves the others' tests out
  # as not built, and the selection never names them); other ctest arguments build all.
  if [ "$#" -eq 0 ]; then
    set -- -R "$THREADED"
    export BUILD_TARGETS="vantor test_app test_browser test_browser_db test_platform test_platform_db"
  fi
else
  BUILD_DIR="${SANITIZE_BUILD_DIR:-build-sanitize}"
  SAN="address,undefined,float-cast-overflow,float-divide-by-zero"
  SAN_FLAGS="-fsanitize=$SAN -fno-sanitize-recover=all -fno-omit-frame-pointer"
fi
# Configured every run, so that a folder made with other flags takes these (the benchmarks are
# left out: they are run by hand, never by the suite). The workbook module is a module library
# with linker flags of its own.
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTOR_BENCH=OFF \
  -DCMAKE_C_FLAGS="$SAN_FLAGS" -DCMAKE_CXX_FLAGS="$SAN_FLAGS" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=$SAN" \
  -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=$SAN" \
  -DCMAKE_MODULE_LINKER_FLAGS="-fsanitize=$SAN" >/dev/null
# Reports go to the standard error of the process that meets one, which ctest keeps in its
# log for every test, passed or failed. (The sanitizers' log_path is no help: this compiler's
# runtime writes undefined-behaviour reports to the standard error whatever it says.) The
# output of a passed test is kept whole, not cut to ctest's first kilobyte, so that a report
# of a child whose failure the test tolerated is not cut off.
export ASAN_OPTIONS="detect_leaks=0:halt_on_error=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:report_signal_unsafe=0:suppressions=$PWD/scripts/tsan.supp"
LOG="$BUILD_DIR/Testing/Temporary/LastTest.log"
rm -f "$LOG"
status=0
BUILD_DIR="$BUILD_DIR" bash scripts/test.sh --test-output-size-passed 100000000 \
  --test-output-size-failed 100000000 "$@" || status=$?
if [ ! -f "$LOG" ]; then
  echo "sanitize: ctest left no log ($LOG)" >&2
  [ "$status" -ne 0 ] || status=1
  exit "$status"
fi
# Every report with the test whose output holds it; a report ends with its process, that is
# with the test's output.
if ! awk '
  /^[0-9]+\/[0-9]+ Test: / { test = $0; sub(/^[0-9]+\/[0-9]+ Test: /, "", test) }
  /^<end of output>$/ { inreport = 0 }
  /runtime error: |==[0-9]+==ERROR: [A-Za-z]+Sanitizer|WARNING: ThreadSanitizer: / {
    if (!inreport) { print "=== sanitizer report in " test; n++ }
    inreport = 1
  }
  inreport { print }
  END { if (n) { printf "sanitize: %d sanitizer report(s), above\n", n > "/dev/stderr"; exit 1 } }
' "$LOG"; then
  [ "$status" -ne 0 ] || status=1
fi
exit "$status"
