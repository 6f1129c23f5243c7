# Helpers of the window tests for the main window: finding it, ending it, and looking at its
# pixels (sourced). Needs xdotool and ImageMagick.

# Waits up to 30 s for the main window and prints its X window id.
find_main_window() {
  local id
  for _ in $(seq 300); do
    id=$(xdotool search --name '^Korvalen Matching$' 2>/dev/null | head -n1) && [[ -n $id ]] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}

# Ends the main window's process PID and waits until it has ended and its window is gone; returns
# the process's exit status. Without SIGNAL the window is closed as a window manager's close button
# does it (the wm_close program in $close); with one (KILL, TERM) the process is killed instead.
close_and_wait() {
  local pid=$1 signal=${2:-} status=0
  if [[ -n $signal ]]; then
    kill "-$signal" "$pid" 2>/dev/null || true
  else
    "$close" "Korvalen Matching" || return
  fi
  for _ in $(seq 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  # The shell's note on a killed job is expected; on a closed one it tells how it ended.
  if [[ -n $signal ]]; then
    wait "$pid" 2>/dev/null || status=$?
  else
    wait "$pid" || status=$?
  fi
  # A window left on the display would be taken for the next one.
  while xdotool search --name '^Korvalen Matching$' >/dev/null 2>&1; do sleep 0.1; done
  return "$status"
}

# "WIDTHxHEIGHT" of a window.
window_size() {
  local WIDTH HEIGHT
  eval "$(xdotool getwindowgeometry --shell "$1" | grep -E '^(WIDTH|HEIGHT)=')"
  echo "${WIDTH}x${HEIGHT}"
}

# Shoots the window into PNG once it shows more than a flat background (the first frames may
# take a while on a loaded machine); status 1 when it stays blank.
shoot_drawn_window() {
  local colors=0
  for _ in $(seq 30); do
    sleep 1
    import -window "$1" "$2"
    colors=$(convert "$2" -format '%k' info:)
    ((colors > 3)) && return 0
  done
  return 1
}

# Height in pixels of the topmost line of dark text in a shot of the light theme: the first run
# of pixel rows that hold a pixel darker than 50 % grey. Frames, buttons and separators of the
# light theme are all lighter than that.
first_text_height() {
  local h
  h=$(identify -format '%h' "$1")
  convert "$1" -colorspace Gray -threshold 50% -negate -scale "1x$h!" -depth 16 txt:- |
    sed -n 's/^0,\([0-9]*\): *(\([0-9.]*\).*/\1 \2/p' |
    awk '!done && $2 > 0 { if (start == "") start = $1; last = $1; next }
         start != "" { done = 1 }
         END { if (start == "") print 0; else print last - start + 1 }'
}

# Fails (with the caller's `fail`) unless the text at 144 dpi is half as tall again as at 96 dpi:
# NORMAL and SCALED are first_text_height of a shot at each. Glyph heights round to whole pixels,
# so 1.5 times give or take a pixel.
check_text_scaled() {
  local normal=$1 scaled=$2
  ((normal > 0)) || fail "no text found at 96 dpi"
  ((scaled * 2 >= normal * 3 - 2 && scaled * 2 <= normal * 3 + 2)) ||
    fail "text is $scaled pixels tall at 144 dpi and $normal at 96 dpi"
}
