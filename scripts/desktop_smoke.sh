#!/usr/bin/env bash
# The program on a real X server with a window manager (Xvfb and openbox):
# the tip of the day centred over the maximised main window, both closed
# through the window manager, and a stored window rectangle that comes back
# exactly. Skipped, with a line saying so, where no X server can start.
# Usage: scripts/desktop_smoke.sh BUILD_FOLDER
set -euo pipefail
build=$(cd "${1:?usage: desktop_smoke.sh BUILD_FOLDER}" && pwd)

for tool in Xvfb openbox xdotool wmctrl; do
  if ! command -v "$tool" >/dev/null; then
    echo "Desktop smoke test skipped: $tool is not installed"
    exit 0
  fi
done

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "Desktop smoke test FAILED: $*" >&2
  exit 1
}

# Waits up to $1 tenths of a second for the command after it to succeed.
wait_for() {
  local n=$1
  shift
  for ((i = 0; i < n; i++)); do
    if "$@" >/dev/null 2>&1; then return 0; fi
    sleep 0.1
  done
  return 1
}

# The X server picks a free display and tells it on fd 3.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
exec 3>&-
if ! wait_for 100 test -s "$work/display"; then
  echo "Desktop smoke test skipped: no X server could be started (Xvfb: $(tail -1 "$work/xvfb.log"))"
  exit 0
fi
export DISPLAY=":$(head -1 "$work/display")"
openbox >"$work/openbox.log" 2>&1 &
pids+=($!)
wait_for 100 wmctrl -m || fail "openbox did not start"

folder="$work/program"
mkdir "$folder"
cp "$build/brisklane" "$folder/"
"$build/datafile_build" "$(dirname "$0")/../resources/brisklane_dat.txt" "$folder/brisklane.dat" >/dev/null

program=0
start_program() {
  QT_QPA_PLATFORM=xcb ASAN_OPTIONS=detect_leaks=0 "$folder/brisklane" >>"$work/program.log" 2>&1 &
  program=$!
}
window_of() { xdotool search --onlyvisible --name "^$1\$" | head -1; }
# X, Y, WIDTH and HEIGHT of a window, as shell assignments.
geometry_of() { xdotool getwindowgeometry --shell "$1"; }
# Closes the window through the window manager, as its close box would.
wm_close() { wmctrl -c "$1"; }
# Closes the window through the window manager until it has gone: a close
# sent before the window manager has taken the window on can be lost.
close_until_gone() {
  for ((i = 0; i < 30; i++)); do
    wm_close "$1" || true
    if wait_for 10 bash -c "! xdotool search --onlyvisible --name '^$1\$'"; then return 0; fi
  done
  return 1
}
wait_end() {
  for ((i = 0; i < 200; i++)); do
    if ! kill -0 "$program" 2>/dev/null; then
      wait "$program" || fail "the program ended with status $?"
      return 0
    fi
    sleep 0.1
  done
  kill -9 "$program"
  fail "the program did not end after its close through the window manager"
}

# ---- first start: maximised, with the tip of the day over it
start_program
wait_for 300 window_of "Tip of the day" || fail "the tip of the day did not show"
main=$(window_of "Brisklane")
tip=$(window_of "Tip of the day")
[ -n "$main" ] || fail "the main window did not show"
eval "$(geometry_of "$main" | sed 's/^/M/')"
eval "$(geometry_of "$tip" | sed 's/^/T/')"
[ "$MWIDTH" -ge 1000 ] || fail "the main window did not open maximised (${MWIDTH}x$MHEIGHT)"
dx=$(((TX + TWIDTH / 2) - (MX + MWIDTH / 2)))
dy=$(((TY + THEIGHT / 2) - (MY + MHEIGHT / 2)))
if [ "${dx#-}" -gt 24 ] || [ "${dy#-}" -gt 24 ]; then
  fail "the tip of the day at ${TX},${TY} ${TWIDTH}x$THEIGHT is not centred over the main window at ${MX},${MY} ${MWIDTH}x$MHEIGHT"
fi
close_until_gone "Tip of the day" || fail "the tip did not close"
wm_close "Brisklane"
wait_end
[ ! -e "$folder/_temp" ] || fail "_temp is left after the close"
"$build/datafile_dump" "$folder/brisklane.dat" | grep -q '"rct"' && fail "a maximised window stored a rectangle"

# ---- second start: the stored rectangle comes back exactly
"$build/datafile_dump" "$folder/brisklane.dat" |
  sed 's/^chain "_other_"$/&\ncfg("rct","rct(100,100,700,500)")/' >"$work/source.txt"
rm "$folder/brisklane.dat"
"$build/datafile_build" "$work/source.txt" "$folder/brisklane.dat" >/dev/null
start_program
wait_for 300 window_of "Brisklane" || fail "the main window did not show again"
# The tip shows at every start, a moment after the main window: wait for it
# rather than look once, or it could open after the look and stay.
wait_for 300 window_of "Tip of the day" || fail "the tip of the day did not show again"
close_until_gone "Tip of the day" || fail "the tip did not close"
wm_close "Brisklane"
wait_end
stored=$("$build/datafile_dump" "$folder/brisklane.dat" | grep '"rct"' || true)
[ "$stored" = 'cfg("rct","rct(100,100,700,500)")' ] || fail "the stored rectangle came back as: $stored"
echo "Desktop smoke test passed ($DISPLAY with openbox)"
