#!/usr/bin/env bash
# The list's drop of many chosen tables in the program's main window on a real X display managed
# by a window manager (Xvfb and openbox on a free display, the xcb platform, not offscreen),
# against psql -f of the same DROP statements: bench_object_drop --window-manager (see
# bench/object_drop.cpp), 500 and then 2,000 tables, 5 pairs by default.
# Needs the sandbox's env variables (set -a; . /tmp/vantor-pg-<port>/env; set +a).
#   bench/object_drop_wm.sh [tables [pairs]]
# BUILD_DIR names the build folder (default build); VANTOR_BENCH_DISPLAY=:N runs the X server
# on that display number (default: a free one).
set -euo pipefail
cd "$(dirname "$0")/.."
exe="./${BUILD_DIR:-build}/bench/bench_object_drop"
[ -x "$exe" ] || { echo "no benchmark at $exe (build bench_object_drop)" >&2; exit 1; }
[ -n "${PGHOST:-}" ] || { echo "set the sandbox's env variables first" >&2; exit 2; }
. bench/wm_display.sh
work="$(mktemp -d)"
xpid=""; wmpid=""
trap 'stop_wm_display; rm -rf "$work"' EXIT
start_wm_display "$work"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
QT_QPA_PLATFORM=xcb VANTOR_BENCH_WM=openbox "$exe" --window-manager "$@"
