#!/usr/bin/env bash
# The real window under Xvfb: it starts and draws, refuses a second instance, starts again after
# the first was killed, and ends with status 0 when its window is closed.
# Usage: window.sh PATH/korvalen_matching PATH/wm_close
set -euo pipefail
exe=$(realpath "$1")
close=$(realpath "$2")
repo=$(pwd)
source "$(dirname "$0")/../support/smoke_common.sh"


start_display 1280x900

# A minute: on a loaded machine the window once did not show within half of that.
wait_for_window() {
  for _ in $(seq 600); do
    xdotool search --name '^Korvalen Matching$' >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}

# 1. First start, in a folder without app_icon.png.
mkdir "$work/noicon"
(cd "$work/noicon" && exec "$exe") 2>"$work/first.err" &
first=$!
pids+=($first)
wait_for_window || fail "no window appeared: $(cat "$work/first.err")"
grep -qx 'Warning: app_icon.png not found' "$work/first.err" || fail "missing icon warning: $(cat "$work/first.err")"
shot=${SMOKE_SHOT:-$work/shot.png}
# A blank window is one or two flat colours; drawn text and frames bring many more. The first
# frames may still be on their way on a loaded machine, so look again for a while.
win=$(xdotool search --name '^Korvalen Matching$' | head -1)
colors=0
for _ in $(seq 30); do
  sleep 1
  import -window "$win" "$work/window.png"
  colors=$(convert "$work/window.png" -format '%k' info:)
  [[ $colors -gt 3 ]] && break
done
import -window root "$shot"
[[ $colors -gt 3 ]] || fail "window looks blank ($colors colours)"

# 2. A second start while the first runs.
set +e
(cd "$work/noicon" && exec "$exe") 2>"$work/second.err"
status=$?
set -e
[[ $status -eq 1 ]] || fail "second start exited with $status"
[[ "$(cat "$work/second.err")" == "Korvalen Matching is already running!" ]] || fail "second start said: $(cat "$work/second.err")"
[[ $(tail -c1 "$work/second.err" | od -An -c | tr -d ' ') == '\n' ]] || fail "message lacks its line feed"
kill -0 "$first" || fail "the first instance ended"

# 3. Kill the first (as a crash would); a new start succeeds, here with a broken icon.
close_and_wait "$first" KILL || true
mkdir "$work/broken"
echo "not a png" >"$work/broken/app_icon.png"
(cd "$work/broken" && exec "$exe") 2>"$work/third.err" &
third=$!
pids+=($third)
wait_for_window || fail "no window after the first was killed: $(cat "$work/third.err")"
grep -q '^Warning: Failed to load app_icon.png: ' "$work/third.err" || fail "no broken-icon warning: $(cat "$work/third.err")"

# 4. Closing the window ends the process with 0.
sleep 1
close_and_wait "$third" || fail "closing the window ended with $?: $(cat "$work/third.err")"

# 5. With the shipped icon there is no warning at all.
(cd "$repo" && exec "$exe") 2>"$work/fourth.err" &
fourth=$!
pids+=($fourth)
wait_for_window || fail "no window with the shipped icon"
sleep 1
close_and_wait "$fourth" || fail "window with icon did not end cleanly"
[[ ! -s "$work/fourth.err" ]] || fail "unexpected output: $(cat "$work/fourth.err")"
# 6. Without any display no window can be made: one "Error: " line and status 1.
set +e
(cd "$repo" && env -u DISPLAY -u WAYLAND_DISPLAY "$exe") 2>"$work/nodisplay.err"
status=$?
set -e
[[ $status -eq 1 ]] || fail "without a display the program ended with $status"
grep -q '^Error: ' "$work/nodisplay.err" || fail "without a display it said: $(cat "$work/nodisplay.err")"
echo "smoke: OK"
