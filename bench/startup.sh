#!/usr/bin/env bash
# Start-up time of vantor to a logged-on connection window the user can see: under a virtual
# display the program starts with the logon switches of the sandbox's sample database
# (/H= /P= /D= /U= /PS=), logs on automatically and builds its connection window; the time
# runs from launching the program until that window has painted. The program itself tells
# when (VANTOR_STARTUP_MARK names a file it writes the wall-clock time and its resident
# memory into once the first connection window has painted; nothing else changes). The peer
# is psql connecting to the same database and running one query. Program and peer run in
# alternating rounds (vantor, psql, floor, vantor, psql, floor ...), so a change of the
# machine's load falls on all alike. The floor is bench_startup_floor
# (bench/floor/startup_floor.cpp), a plain Qt Widgets program with libpq that connects, runs one
# query and paints a window of the same size with Japanese text, measured the same way: what
# any such program costs on this machine before the program's own work. Prints every round,
# min / median / max, the load average before and after, the ratios to psql and to the floor,
# and the goals: start-up at most 1.25 times the floor's (medians), resident memory after the
# logon at most the floor's + 4 MiB (medians).
# Needs the sandbox's env variables (set -a; . /tmp/vantor-pg-<port>/env; set +a).
#   bench/startup.sh [path/to/vantor] [rounds]     (default: the program scripts/build.sh builds, 9; at least 7)
set -euo pipefail
cd "$(dirname "$0")/.."
exe="${1:-./${BUILD_DIR:-build}/vantor}"
pairs="${2:-9}"
[ "$pairs" -ge 7 ] || pairs=7
[ -x "$exe" ] || { echo "no program at $exe (build it first)" >&2; exit 1; }
[ -n "${PGHOST:-}" ] || { echo "set the sandbox's env variables first" >&2; exit 2; }
exe="$(realpath "$exe")"
floor="$(dirname "$exe")/bench/bench_startup_floor"
[ -x "$floor" ] || { echo "no floor program at $floor (build bench_startup_floor)" >&2; exit 1; }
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
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
  exe="$1"; pairs="$2"; db="$3"; floor="$4"; psql="$5"
  work="$(mktemp -d)"; trap "rm -rf \"$work\"" EXIT
  export VANTOR_CONFIG_DIR="$work/config" XDG_CONFIG_HOME="$work/xdg" HOME="$work"
  stats() { sort -n | awk "{a[NR]=\$1} END {printf \"%s / %s / %s\", a[1], a[int((NR+1)/2)], a[NR]}"; }
  median() { sort -n | awk "{a[NR]=\$1} END {print a[int((NR+1)/2)]}"; }
  # Starts a program that writes the start-up mark and waits for it: sets ms and rss.
  marked() {
    local mark="$work/mark" start pid waited=0 at
    rm -f "$mark"
    start=$(date +%s%N)
    VANTOR_STARTUP_MARK="$mark" "$@" >/dev/null 2>&1 & pid=$!
    until [ -s "$mark" ]; do
      if ! kill -0 "$pid" 2>/dev/null; then echo "$1 ended before its window painted" >&2; exit 1; fi
      sleep 0.005; waited=$((waited + 1))
      if [ "$waited" -gt 12000 ]; then echo "no window of $1 after 60 s" >&2; kill "$pid"; exit 1; fi
    done
    read -r at rss < "$mark"
    ms=$(( (at - start) / 1000000 ))
    kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true
  }
  vt=(); pt=(); mem=(); ft=(); fmem=()
  for i in $(seq 0 "$pairs"); do
    marked "$exe" "/H=$PGHOST" "/P=$PGPORT" "/D=$db" "/U=$PGUSER" "/PS=$PGPASSWORD"
    vms=$ms; vrss=$rss
    start=$(date +%s%N)
    "$psql" -X -q -A -t -d "$db" -c "SELECT 1" >/dev/null
    pms=$(( ($(date +%s%N) - start) / 1000000 ))
    marked "$floor" "$db"
    fms=$ms; frss=$rss
    if [ "$i" -eq 0 ]; then echo "warm-up round: vantor ${vms} ms, psql ${pms} ms, floor ${fms} ms"; continue; fi
    echo "round $i: vantor ${vms} ms (resident $((vrss / 1024)) MB after the logon), psql ${pms} ms, floor ${fms} ms (resident $((frss / 1024)) MB);" \
      "ratios vantor/floor $(awk -v a="$vms" -v b="$fms" "BEGIN {printf \"%.2f\", a / (b > 0 ? b : 1)}")," \
      "vantor/psql $(awk -v a="$vms" -v b="$pms" "BEGIN {printf \"%.2f\", a / (b > 0 ? b : 1)}")," \
      "memory above the floor $(awk -v a="$vrss" -v b="$frss" "BEGIN {printf \"%.1f\", (a - b) / 1024}") MiB"
    vt+=("$vms"); pt+=("$pms"); mem+=("$vrss"); ft+=("$fms"); fmem+=("$frss")
  done
  v=$(printf "%s\n" "${vt[@]}" | median); p=$(printf "%s\n" "${pt[@]}" | median)
  m=$(printf "%s\n" "${mem[@]}" | median)
  echo "vantor to a painted, logged-on connection window (min / median / max): $(printf "%s\n" "${vt[@]}" | stats) ms"
  echo "psql connecting and running one query (min / median / max): $(printf "%s\n" "${pt[@]}" | stats) ms"
  echo "resident memory after the logon (min / median / max): $(printf "%s\n" "${mem[@]}" | stats) kB"
  echo "floor: Qt Widgets + libpq, one query, one window (min / median / max): $(printf "%s\n" "${ft[@]}" | stats) ms"
  echo "floor resident memory (min / median / max): $(printf "%s\n" "${fmem[@]}" | stats) kB"
  f=$(printf "%s\n" "${ft[@]}" | median); fm=$(printf "%s\n" "${fmem[@]}" | median)
  echo "load average: $(cut -d" " -f1-3 /proc/loadavg)"
  awk -v a="$v" -v f="$f" -v p="$p" -v m="$m" -v fm="$fm" "BEGIN {
    p = p > 0 ? p : 1; f = f > 0 ? f : 1
    printf \"ratios (medians): vantor/psql %.2f, floor/psql %.2f, vantor/floor %.2f; vantor above the floor: %d ms, %.1f MiB\n\", a / p, f / p, a / f, a - f, (m - fm) / 1024
    printf \"goal: start-up <= 1.25 x the floor (median ratio %.2f): %s\n\", a / f, a / f <= 1.25 ? \"met\" : \"missed\"
    printf \"goal: resident memory after the logon <= the floor + 4 MiB (%.1f MiB above): %s\n\", (m - fm) / 1024, m - fm <= 4096 ? \"met\" : \"missed\" }"
' _ "$exe" "$pairs" "$db" "$floor" "$psql"
