#!/usr/bin/env bash
# Writes src/main/startup_order.ld: the program's functions that run from its launch to the
# painted, logged-on connection window, placed together at the start of its code when it is
# linked (src/main/CMakeLists.txt). The kernel maps a program's code in blocks of 64 KB at a
# time; with the start-up's functions scattered over the whole executable most of its code was
# mapped in at every start. The list is taken from a run under callgrind (every function that
# ran, of every thread), the same start as bench/startup.sh's. A function renamed or removed
# later is a line that matches nothing, which the linker ignores; a function added later lies
# where it would lie without the list. Run it again after large changes of the start-up.
# Needs a build (scripts/build.sh), valgrind, xvfb and the sandbox's env variables
# (set -a; . /tmp/vantor-pg-<port>/env; set +a).
#   scripts/startup-order.sh [path/to/vantor]
set -euo pipefail
cd "$(dirname "$0")/.."
exe="$(realpath "${1:-./${BUILD_DIR:-build}/vantor}")"
[ -n "${PGHOST:-}" ] || { echo "set the sandbox's env variables first" >&2; exit 2; }
# valgrind names only the functions of a program's .text section: a program already linked
# with the list has them elsewhere.
if readelf -SW "$exe" | grep '\.text\.startup_order' >/dev/null; then
  echo "$exe was linked with the list; link it without (cmake -DVANTOR_STARTUP_ORDER=OFF) and run this again" >&2
  exit 1
fi
db="${VANTOR_SAMPLE_DB:-vantor_sample}"
out="src/main/startup_order.ld"
work="$(mktemp -d)"; trap 'rm -rf "$work"' EXIT
xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
  exe="$1"; db="$2"; work="$3"
  export VANTOR_CONFIG_DIR="$work/config" XDG_CONFIG_HOME="$work/xdg" HOME="$work"
  # Twice: the first start writes the settings file, the second is the start measured.
  for run in first measured; do
    rm -f "$work/mark" "$work"/callgrind.out.*
    VANTOR_STARTUP_MARK="$work/mark" valgrind --tool=callgrind --demangle=no --compress-strings=no \
      --compress-pos=no --dump-instr=no --callgrind-out-file="$work/callgrind.out.%p" \
      "$exe" "/H=$PGHOST" "/P=$PGPORT" "/D=$db" "/U=$PGUSER" "/PS=$PGPASSWORD" >/dev/null 2>&1 & pid=$!
    waited=0
    until [ -s "$work/mark" ]; do
      kill -0 "$pid" 2>/dev/null || { echo "the program ended before its window painted" >&2; exit 1; }
      sleep 0.2; waited=$((waited + 1))
      [ "$waited" -lt 1500 ] || { echo "no window after 300 s" >&2; kill "$pid"; exit 1; }
    done
    callgrind_control -d "$pid" >/dev/null 2>&1
    kill "$pid"; wait "$pid" 2>/dev/null || true
  done
' _ "$exe" "$db" "$work"
# Every function of the executable itself with a cost in the dumps, in the order first seen.
names="$(awk -v exe="$exe" '
  /^ob=/ { ob = substr($0, 4) }
  /^fn=/ { if (ob == exe) { fn = substr($0, 4); if (!(fn in seen)) { seen[fn] = 1; print fn } } }
' "$work"/callgrind.out.*)"
[ -n "$names" ] || { echo "no functions of $exe in the profile" >&2; exit 1; }
{
  echo "/* The functions that run at start-up, placed together before the rest of the code."
  echo "   Written by scripts/startup-order.sh; a line that matches no function is ignored. */"
  echo "SECTIONS"
  echo "{"
  echo "  .text.startup_order :"
  echo "  {"
  # What runs before main(): the C run-time's entry and the static initialisers.
  echo "    *crt1.o(.text) *crti.o(.text) *crtbegin*.o(.text)"
  echo "    *(.text.startup .text.startup.*)"
  # A constructor or destructor runs under its complete-object name (C1, D1), an alias of the
  # base-object one (C2, D2) that names its section: the pattern takes either. A thunk that
  # adjusts "this" for a second base class lies in its own section, or, for an inline
  # function, in the function's: both are named.
  printf '%s\n' "$names" | grep -E '^[A-Za-z_][A-Za-z0-9_.$]*$' \
    | sed -E 'p; s/^_ZTh[n]?[0-9]+_/_Z/; s/^_ZTv[n]?[0-9]+_n[0-9]+_/_Z/' \
    | sed -E 's/([CD])[12]([EI])/\1?\2/g' | LC_ALL=C sort -u | sed 's/.*/    *(.text.&)/'
  # Thunks are a few bytes each; valgrind does not always name them.
  echo "    *(.text._ZThn*)"
  echo "    *(.text._ZTv*)"
  echo "  }"
  echo "}"
  echo "INSERT BEFORE .text;"
} > "$out"
echo "$(grep -c '^    \*' "$out") functions written to $out"
