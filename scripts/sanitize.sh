#!/usr/bin/env bash
# The test command under AddressSanitizer and UndefinedBehaviorSanitizer: configures its own
# build folder (SANITIZE_BUILD_DIR, default build-sanitize; RelWithDebInfo with
# -fsanitize=address,undefined), builds it, then runs scripts/test.sh on it, which starts the
# sandbox server, loads the sample database and runs every test with ctest (extra arguments
# go to ctest, as there). Every report is fatal (-fno-sanitize-recover=all): the process
# that meets one stops with it. The reports of every process, test programs and the
# children they start alike, are written to files in <build folder>/sanitizer-reports; the
# script prints them at the end and fails when there is any, even if every test passed.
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
REPORTS="$PWD/$BUILD_DIR/sanitizer-reports"
rm -rf "$REPORTS"
mkdir -p "$REPORTS"
export ASAN_OPTIONS="detect_leaks=0:halt_on_error=1:log_path=$REPORTS/asan:log_exe_name=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:log_path=$REPORTS/ubsan:log_exe_name=1"
status=0
BUILD_DIR="$BUILD_DIR" bash scripts/test.sh "$@" || status=$?
shopt -s nullglob
reports=("$REPORTS"/*)
if [ ${#reports[@]} -gt 0 ]; then
  for r in "${reports[@]}"; do
    echo "=== sanitizer report: ${r##*/}"
    cat "$r"
  done
  echo "sanitize: ${#reports[@]} sanitizer report(s), above" >&2
  [ "$status" -ne 0 ] || status=1
fi
exit "$status"
