# Sourced by the benchmarks that run on a real X display managed by a window manager:
# start_wm_display starts Xvfb (on VANTOR_BENCH_DISPLAY, or a display number the X server
# picks itself) and openbox on it, exports DISPLAY and sets xpid and wmpid (for
# stop_wm_display); it ends the script when either does not come up. $1: a folder for the
# X server's answer.
start_wm_display() {
  local work="$1"
  for p in Xvfb openbox xprop; do command -v "$p" >/dev/null || { echo "$p is missing (scripts/install-deps.sh)" >&2; exit 1; }; done
  if [ -n "${VANTOR_BENCH_DISPLAY:-}" ]; then
    Xvfb "$VANTOR_BENCH_DISPLAY" -screen 0 1280x800x24 -nolisten tcp -noreset >/dev/null 2>&1 & xpid=$!
    display="$VANTOR_BENCH_DISPLAY"
  else
    Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset >/dev/null 2>&1 3>"$work/display" & xpid=$!
    for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
    display=":$(head -n 1 "$work/display")"
  fi
  export DISPLAY="$display"
  for _ in $(seq 100); do xprop -root >/dev/null 2>&1 && break; sleep 0.1; done
  openbox --sm-disable >/dev/null 2>&1 & wmpid=$!
  for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break; sleep 0.1; done
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" || { echo "openbox did not take the display $display" >&2; exit 1; }
  echo "display $display, managed by openbox"
}

# Ends the window manager and the X server start_wm_display started.
stop_wm_display() {
  [ -z "${wmpid:-}" ] || kill "$wmpid" 2>/dev/null || true
  [ -z "${xpid:-}" ] || kill "$xpid" 2>/dev/null || true
  wait 2>/dev/null || true
}
