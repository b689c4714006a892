#!/usr/bin/env bash
# The test command under AddressSanitizer and UndefinedBehaviorSanitizer: configures its own
# build folder (SANITIZE_BUILD_DIR, default build-sanitize; RelWithDebInfo with
# -fsanitize=address,undefined), builds it, then runs scripts/test.sh on it, which starts the
# sandbox server, loads the sample database and runs every test with ctest (extra arguments
# go to ctest, as there). Every report is fatal (-fno-sanitize-recover=all): the process
# that meets one stops with it. At the end the script prints every report in the output of
# the tests (test programs and the children that write to their standard error alike), with
# the test it came from, and fails when there is any, even if every test passed.
#
# Leak reports are off (detect_leaks=0): Qt, fontconfig, the X and GL libraries and libpq
# keep caches and singletons until the process ends and report them as leaks, so leak
# reports would be noise. Everything else the two sanitizers check is on.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
BUILD_DIR="${SANITIZE_BUILD_DIR:-build-sanitize}"
SAN_FLAGS="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  # The benchmarks are left out: they are run by hand, never by the suite.
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTOR_BENCH=OFF \
    -DCMAKE_C_FLAGS="$SAN_FLAGS" -DCMAKE_CXX_FLAGS="$SAN_FLAGS" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
    -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined"
fi
# Reports go to the standard error of the process that meets one, which ctest keeps in its
# log for every test, passed or failed. (The sanitizers' log_path is no help: this compiler's
# runtime writes undefined-behaviour reports to the standard error whatever it says.) The
# output of a passed test is kept whole, not cut to ctest's first kilobyte, so that a report
# of a child whose failure the test tolerated is not cut off.
export ASAN_OPTIONS="detect_leaks=0:halt_on_error=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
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
  /runtime error: |==[0-9]+==ERROR: [A-Za-z]+Sanitizer/ {
    if (!inreport) { print "=== sanitizer report in " test; n++ }
    inreport = 1
  }
  inreport { print }
  END { if (n) { printf "sanitize: %d sanitizer report(s), above\n", n > "/dev/stderr"; exit 1 } }
' "$LOG"; then
  [ "$status" -ne 0 ] || status=1
fi
exit "$status"
