# Helpers of the window tests that look at pixels (sourced). Needs xdotool and ImageMagick.

# Waits up to 30 s for the main window and prints its X window id.
find_main_window() {
  local id
  for _ in $(seq 300); do
    id=$(xdotool search --name '^Korvalen Matching$' 2>/dev/null | head -n1) && [[ -n $id ]] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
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
