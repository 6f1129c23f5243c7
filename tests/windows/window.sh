#!/usr/bin/env bash
# The Windows window under Wine (scripts/test-windows.sh sets DISPLAY and WINEPREFIX): it starts
# and draws with the fonts it finds under C:\Windows\Fonts, refuses a second instance without
# files, takes the files of one that has some, and at
# Windows' 150 % (144 dpi) opens at 1350 x 1050 with text half as tall again.
# Usage: window.sh PATH/korvalen_matching.exe
set -euo pipefail
exe=$(realpath "$1")
repo=$(cd "$(dirname "$0")/../.." && pwd)
source "$repo/tests/support/window_shot.sh"
work=$(mktemp -d)
pids=()
set_dpi() {
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1
}
cleanup() {
  for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null || true; done
  set_dpi 96
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cp "$repo/app_icon.png" "$work/"
printf '{\n  "language": "English",\n  "theme": "Light"\n}' >"$work/korvalen_config.json"

# Starts the window, checks its size and that it draws, notes the height of its first text line.
start_at() {
  local dpi=$1 expected=$2 win size
  set_dpi "$dpi"
  (cd "$work" && exec wine "$exe") >"$work/$dpi.out" 2>"$work/$dpi.err" &
  running=$!
  pids+=($running)
  win=$(find_main_window) || fail "no window at $dpi dpi: $(cat "$work/$dpi.err")"
  size=$(window_size "$win")
  [[ $size == "$expected" ]] || fail "at $dpi dpi the window is $size, not $expected"
  shoot_drawn_window "$win" "$work/$dpi.png" || fail "the window at $dpi dpi stays blank"
  cp "$work/$dpi.png" "${SMOKE_SHOT_DIR:-$work}/wine-$dpi.png" 2>/dev/null || true
  first_text_height "$work/$dpi.png" >"$work/$dpi.height"
}

start_at 96 900x700
[[ ! -s $work/96.err ]] || fail "the first start said: $(cat "$work/96.err")"

# A second start while the first runs: the message (a console program's text mode ends its
# line with CR LF) and status 1.
set +e
(cd "$work" && exec wine "$exe") >/dev/null 2>"$work/second.err"
status=$?
set -e
((status == 1)) || fail "the second start ended with $status"
[[ $(cat "$work/second.err") == $'Korvalen Matching is already running!\r' ]] ||
  fail "the second start said: $(od -c "$work/second.err" | head)"
kill -0 "$running" || fail "the first instance ended"

# With a file, the second start hands it over (a named pipe), says nothing, ends with status 0,
# and the running window shows the file.
cp "$repo/examples/supplier_de.xlsx" "$work/"
set +e
(cd "$work" && exec wine "$exe" supplier_de.xlsx) >"$work/handed.out" 2>"$work/handed.err"
status=$?
set -e
((status == 0)) || fail "a second start with a file ended with $status: $(cat "$work/handed.err")"
[[ ! -s $work/handed.out && ! -s $work/handed.err ]] || fail "it said: $(cat "$work/handed.out" "$work/handed.err")"
win=$(find_main_window) || fail "the first window is gone"
changed=0
for _ in $(seq 20); do
  import -window "$win" "$work/handed.png"
  changed=$(compare -metric AE "$work/96.png" "$work/handed.png" null: 2>&1 || true)
  ((changed > 1000)) && break
  sleep 1
done
((changed > 1000)) || fail "the handed file shows nothing new ($changed pixels differ)"
cp "$work/handed.png" "${SMOKE_SHOT_DIR:-$work}/wine-handed.png" 2>/dev/null || true
close_and_wait "$running" KILL || true

start_at 144 1350x1050
close_and_wait "$running" KILL || true
normal=$(cat "$work/96.height")
scaled=$(cat "$work/144.height")
check_text_scaled "$normal" "$scaled"
echo "window under Wine: OK (text $normal px at 96 dpi, $scaled px at 144 dpi)"
