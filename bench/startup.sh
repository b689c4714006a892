#!/usr/bin/env bash
# Start-up time of vantor to a logged-on connection window the user can see: under a virtual
# display the program starts with the logon switches of the sandbox's sample database
# (/H= /P= /D= /U= /PS=), logs on automatically and builds its connection window; the time
# runs from launching the program until that window has painted. The program itself tells
# when (VANTOR_STARTUP_MARK names a file it writes the wall-clock time and its resident
# memory into once the first connection window has painted; nothing else changes). The peer
# is psql connecting to the same database and running one query. Program and peer run in
# alternating pairs (vantor, psql, vantor, psql ...), so a change of the machine's load falls
# on both alike. Prints every pair, min / median / max, the load average and the goals:
# start-up at most 2 times psql's (medians), resident memory after the logon at most 45 MB.
# Needs the sandbox's env variables (set -a; . /tmp/vantor-pg-<port>/env; set +a).
#   bench/startup.sh [path/to/vantor] [pairs]     (default: the program scripts/build.sh builds, 9)
set -euo pipefail
cd "$(dirname "$0")/.."
exe="${1:-./${BUILD_DIR:-build}/vantor}"
pairs="${2:-9}"
[ "$pairs" -ge 5 ] || pairs=5
[ -x "$exe" ] || { echo "no program at $exe (build it first)" >&2; exit 1; }
[ -n "${PGHOST:-}" ] || { echo "set the sandbox's env variables first" >&2; exit 2; }
exe="$(realpath "$exe")"
db="${VANTOR_SAMPLE_DB:-vantor_sample}"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
  exe="$1"; pairs="$2"; db="$3"
  work="$(mktemp -d)"; trap "rm -rf \"$work\"" EXIT
  export VANTOR_CONFIG_DIR="$work/config" XDG_CONFIG_HOME="$work/xdg" HOME="$work"
  stats() { sort -n | awk "{a[NR]=\$1} END {printf \"%s / %s / %s\", a[1], a[int((NR+1)/2)], a[NR]}"; }
  median() { sort -n | awk "{a[NR]=\$1} END {print a[int((NR+1)/2)]}"; }
  vt=(); pt=(); mem=()
  for i in $(seq 0 "$pairs"); do
    mark="$work/mark"; rm -f "$mark"
    start=$(date +%s%N)
    VANTOR_STARTUP_MARK="$mark" "$exe" "/H=$PGHOST" "/P=$PGPORT" "/D=$db" "/U=$PGUSER" "/PS=$PGPASSWORD" \
      >/dev/null 2>&1 & pid=$!
    waited=0
    until [ -s "$mark" ]; do
      if ! kill -0 "$pid" 2>/dev/null; then echo "vantor ended before its window painted" >&2; exit 1; fi
      sleep 0.005; waited=$((waited + 1))
      if [ "$waited" -gt 12000 ]; then echo "no connection window after 60 s" >&2; kill "$pid"; exit 1; fi
    done
    read -r at rss < "$mark"
    ms=$(( (at - start) / 1000000 ))
    kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true
    start=$(date +%s%N)
    psql -X -q -A -t -d "$db" -c "SELECT 1" >/dev/null
    pms=$(( ($(date +%s%N) - start) / 1000000 ))
    if [ "$i" -eq 0 ]; then echo "warm-up pair: vantor ${ms} ms, psql ${pms} ms"; continue; fi
    echo "pair $i: vantor ${ms} ms (resident $((rss / 1024)) MB after the logon), psql ${pms} ms"
    vt+=("$ms"); pt+=("$pms"); mem+=("$rss")
  done
  v=$(printf "%s\n" "${vt[@]}" | median); p=$(printf "%s\n" "${pt[@]}" | median)
  m=$(printf "%s\n" "${mem[@]}" | median)
  echo "vantor to a painted, logged-on connection window (min / median / max): $(printf "%s\n" "${vt[@]}" | stats) ms"
  echo "psql connecting and running one query (min / median / max): $(printf "%s\n" "${pt[@]}" | stats) ms"
  echo "resident memory after the logon (min / median / max): $(printf "%s\n" "${mem[@]}" | stats) kB"
  echo "load average: $(cut -d" " -f1-3 /proc/loadavg)"
  awk -v a="$v" -v b="$p" "BEGIN {r = a / (b > 0 ? b : 1); printf \"ratio vantor/psql (medians): %.2f\n\", r;
    printf \"goal: start-up <= 2 x psql: %s\n\", r <= 2 ? \"met\" : \"missed\"}"
  awk -v m="$m" "BEGIN {printf \"goal: resident memory after the logon <= 45 MB (median %.1f MB): %s\n\", m / 1024,
    m / 1024 <= 45 ? \"met\" : \"missed\"}"
' _ "$exe" "$pairs" "$db"
