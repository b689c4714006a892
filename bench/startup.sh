#!/usr/bin/env bash
# Start-up time of vantor to a logged-on connection window the user can see: on a virtual X
# display managed by openbox (as a desktop's window manager manages the program's windows) the
# program starts with the logon switches of the sandbox's sample database (/H= /P= /D= /U=
# /PS=), logs on automatically and builds its connection window; the time runs from launching
# the program until that window has painted. The program itself tells when (VANTOR_STARTUP_MARK
# names a file it writes into once the first connection window has painted: the wall-clock
# time, its resident memory and the processor time its process has used, every thread, user +
# system; nothing else changes).
#
# One process watches: bench/c/startup_watch.c (benchc_startup_watch) takes the launch time,
# starts the program and waits for the mark's file through inotify, with no process started
# per look and no polling loop beside the program; it ends the program once the mark is there.
#
# The floor is bench_startup_floor (bench/floor/startup_floor.cpp), a plain Qt Widgets program
# with libpq that connects, runs one query and paints a window of the same size with Japanese
# text, marked the same way: what any such program costs on this machine before the program's
# own work. psql connecting and running one query is printed beside them. The three run in
# alternating rounds (vantor, psql, floor, vantor, ...; one warm-up round first, then 9 by
# default, at least 7), so a change of the machine's load falls on all alike.
#
# Judged, per round and then the median of the rounds' ratios: vantor / floor on the wall
# clock (printed with the load average) and on the processor time to the mark; both within
# 1.25. Resident memory after the logon at most the floor's + 4 MiB (medians).
# Needs the sandbox's env variables (set -a; . /tmp/vantor-pg-<port>/env; set +a).
#   bench/startup.sh [path/to/vantor] [rounds]     (default: the program scripts/build.sh builds, 9; at least 7)
# VANTOR_BENCH_DISPLAY=:N runs the X server on that display number (default: a free one).
set -euo pipefail
cd "$(dirname "$0")/.."
exe="${1:-./${BUILD_DIR:-build}/vantor}"
pairs="${2:-9}"
[ "$pairs" -ge 7 ] || pairs=7
[ -x "$exe" ] || { echo "no program at $exe (build it first)" >&2; exit 1; }
[ -n "${PGHOST:-}" ] || { echo "set the sandbox's env variables first" >&2; exit 2; }
exe="$(realpath "$exe")"
floor="$(dirname "$exe")/bench/bench_startup_floor"
watch="$(dirname "$exe")/bench/benchc_startup_watch"
[ -x "$floor" ] || { echo "no floor program at $floor (build bench_startup_floor)" >&2; exit 1; }
[ -x "$watch" ] || { echo "no watcher at $watch (build benchc_startup_watch)" >&2; exit 1; }
db="${VANTOR_SAMPLE_DB:-vantor_sample}"
# psql from the server's own binary folder, never the PATH's wrapper script (which costs a
# process start of its own): VANTOR_PG_BIN of the sandbox's env file, else pg_config --bindir,
# else the newest /usr/lib/postgresql/<version>/bin.
pgbin="${VANTOR_PG_BIN:-}"
[ -x "$pgbin/psql" ] || pgbin="$(pg_config --bindir 2>/dev/null || true)"
[ -x "$pgbin/psql" ] || pgbin="$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1 || true)"
[ -x "$pgbin/psql" ] || { echo "psql not found in the server's binary folder (set VANTOR_PG_BIN)" >&2; exit 1; }
psql="$pgbin/psql"
echo "peer program: $psql"

. bench/wm_display.sh
work="$(mktemp -d)"
xpid=""; wmpid=""
cleanup() {
  stop_wm_display
  rm -rf "$work"
}
trap cleanup EXIT
start_wm_display "$work"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
load_before="$(cut -d' ' -f1 /proc/loadavg)"

export VANTOR_CONFIG_DIR="$work/config" XDG_CONFIG_HOME="$work/xdg" HOME="$work"
stats() { sort -g | awk '{a[NR]=$1} END {printf "%s / %s / %s", a[1], a[int((NR+1)/2)], a[NR]}'; }
median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.3f", a / (b > 0 ? b : 1)}'; }
: >"$work/rounds"
for i in $(seq 0 "$pairs"); do
  read -r vms vrss vcpu vuser < <("$watch" --mark "$work/mark" "$exe" "/H=$PGHOST" "/P=$PGPORT" "/D=$db" "/U=$PGUSER" "/PS=$PGPASSWORD")
  read -r pms _ pcpu puser < <("$watch" --exit "$psql" -X -q -A -t -d "$db" -c "SELECT 1")
  read -r fms frss fcpu fuser < <("$watch" --mark "$work/mark" "$floor" "$db")
  if [ "$i" -eq 0 ]; then
    echo "warm-up round: vantor ${vms} ms (cpu ${vcpu} ms), psql ${pms} ms (cpu ${pcpu} ms), floor ${fms} ms (cpu ${fcpu} ms)"
    continue
  fi
  wr=$(ratio "$vms" "$fms"); cr=$(ratio "$vcpu" "$fcpu")
  echo "round $i: vantor ${vms} ms, cpu ${vcpu} ms (user ${vuser}), resident $((vrss / 1024)) MB;" \
    "psql ${pms} ms, cpu ${pcpu} ms; floor ${fms} ms, cpu ${fcpu} ms (user ${fuser}), resident $((frss / 1024)) MB;" \
    "vantor/floor wall ${wr}, cpu ${cr}; memory above the floor $(awk -v a="$vrss" -v b="$frss" 'BEGIN {printf "%.1f", (a - b) / 1024}') MiB;" \
    "load $(cut -d' ' -f1 /proc/loadavg)"
  echo "$vms $vcpu $vrss $pms $pcpu $fms $fcpu $frss $wr $cr" >>"$work/rounds"
done
col() { awk -v c="$1" '{print $c}' "$work/rounds"; }
echo "vantor to a painted, logged-on connection window (min / median / max): $(col 1 | stats) ms, cpu $(col 2 | stats) ms"
echo "psql connecting and running one query (min / median / max): $(col 4 | stats) ms, cpu $(col 5 | stats) ms"
echo "floor: Qt Widgets + libpq, one query, one window (min / median / max): $(col 6 | stats) ms, cpu $(col 7 | stats) ms"
echo "resident memory after the logon (min / median / max): vantor $(col 3 | stats) kB, floor $(col 8 | stats) kB"
echo "vantor / floor per round (min / median / max): wall $(col 9 | stats), cpu $(col 10 | stats)"
load_after="$(cut -d' ' -f1 /proc/loadavg)"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
wr=$(col 9 | median); cr=$(col 10 | median)
m=$(col 3 | median); fm=$(col 8 | median)
awk -v wr="$wr" -v cr="$cr" -v vm="$(col 1 | median)" -v pm="$(col 4 | median)" -v fmed="$(col 6 | median)" \
    -v m="$m" -v fm="$fm" -v lb="$load_before" -v la="$load_after" -v n="$pairs" 'BEGIN {
  printf "ratios (medians of the times): vantor/psql %.2f, floor/psql %.2f, vantor/floor %.2f\n", vm / (pm > 0 ? pm : 1), fmed / (pm > 0 ? pm : 1), vm / (fmed > 0 ? fmed : 1)
  printf "\n%-58s | %-26s | %5s | %-18s | %-18s | %-11s | %s\n", "goal", "peer", "pairs", "wall or figure", "cpu (limit)", "load", "verdict"
  wm = wr <= 1.25; cm = cr <= 1.25
  v = wm && cm ? "met (wall, cpu)" : !wm && !cm ? "missed (wall, cpu)" : !wm ? "missed (wall; cpu met)" : "missed (cpu; wall met)"
  printf "%-58s | %-26s | %5d | %-18s | %-18s | %-11s | %s\n", "start-up to the painted, logged-on window <= 1.25 x", "bench_startup_floor", n, sprintf("%.2f x (1.25)", wr), sprintf("%.2f x (1.25)", cr), sprintf("%.1f -> %.1f", lb, la), v
  mm = m - fm <= 4096
  printf "%-58s | %-26s | %5d | %-18s | %-18s | %-11s | %s\n", "resident memory after the logon <= the floor + 4 MiB", "bench_startup_floor", n, sprintf("%.1f MiB (4.0)", (m - fm) / 1024), "-", sprintf("%.1f -> %.1f", lb, la), mm ? "met" : "missed"
  exit (wm && cm && mm) ? 0 : 1
}'
