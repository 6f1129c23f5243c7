#!/usr/bin/env bash
# The window follows the display's scale: with the X resource Xft.dpi at 144 (a scale of 1.5) it
# opens at 1350 x 1050 for its 900 x 700 points, and its text and its Guide window are half as large
# again as at 96 dpi.
# Usage: scale.sh PATH/korvalen_matching PATH/wm_close
set -euo pipefail
exe=$(realpath "$1")
close=$(realpath "$2")
source "$(dirname "$0")/../support/smoke_common.sh"

start_display 1600x1200
# English and the light theme, so that text is the only dark thing in the window.
printf '{\n  "language": "English",\n  "theme": "Light"\n}' >"$work/korvalen_config.json"

# The X resources live on the root window; the display does not reset, so they stay.
# Starts the window at a resolution, checks its size, notes the height of its first text line.
run_at() {
  local dpi=$1 expected=$2 pid win size
  xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER "Xft.dpi:	$dpi
"
  (cd "$work" && exec "$exe") 2>"$work/$dpi.err" &
  pid=$!
  pids+=($pid)
  win=$(find_main_window) || fail "no window at $dpi dpi: $(cat "$work/$dpi.err")"
  size=$(window_size "$win")
  [[ $size == "$expected" ]] || fail "at $dpi dpi the window is $size, not $expected"
  shoot_drawn_window "$win" "$work/$dpi.png" || fail "the window at $dpi dpi stays blank"
  first_text_height "$work/$dpi.png" >"$work/$dpi.height"
  # F1 opens the Guide: what changes between the shots is its window, whose first size and
  # place are points too. The first shot may be of a frame whose layout had not settled yet.
  # It is taken once the same change shows twice in a row.
  sleep 1
  import -window "$win" "$work/$dpi-before.png"
  xdotool key --window "$win" F1
  local last="" now=""
  for _ in $(seq 40); do
    sleep 0.5
    import -window "$win" "$work/$dpi-guide.png"
    now=$(convert "$work/$dpi-before.png" "$work/$dpi-guide.png" -compose difference -composite -threshold 0 \
      -trim -format '%w %h %X %Y' info: 2>/dev/null | tr -d '+')
    [[ -n $now && $now != "1 1 -1 -1" && $now == "$last" ]] && break
    last=$now
  done
  echo "$now" >"$work/$dpi.guide"
  close_and_wait "$pid" || fail "the window at $dpi dpi did not end cleanly"
}

run_at 96 900x700
run_at 144 1350x1050
normal=$(cat "$work/96.height")
scaled=$(cat "$work/144.height")
check_text_scaled "$normal" "$scaled"
read -r gw gh gx gy <"$work/96.guide"
read -r sw sh sx sy <"$work/144.guide"
# 500 x 450 at (100, 100): half as large again and as far from the corner, give or take a pixel or two
for pair in "$gw $sw" "$gh $sh" "$gx $sx" "$gy $sy"; do
  read -r n s <<<"$pair"
  ((n > 0 && s * 2 >= n * 3 - 4 && s * 2 <= n * 3 + 4)) ||
    fail "the Guide is ${gw}x${gh} at ($gx, $gy) at 96 dpi, ${sw}x${sh} at ($sx, $sy) at 144 dpi"
done
echo "scale: OK (text $normal px at 96 dpi, $scaled px at 144 dpi; Guide ${gw}x${gh} and ${sw}x${sh})"
