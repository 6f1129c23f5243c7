# Set-up shared by the window tests, sourced after `exe` and `close` are set: a scratch folder
# `work`, the processes in `pids` killed on exit, `fail`, and a private lock folder so that a
# window the developer has open does not count as the first instance; also the main window's
# helpers (close_and_wait and the rest of window_shot.sh).
source "$(dirname "${BASH_SOURCE[0]}")/window_shot.sh"
work=$(mktemp -d)
pids=()
xvfb=
# Xvfb gets TERM so that it removes its lock file and socket; a killed one leaves them behind
# for the next test's server to clear.
stop_display() {
  [[ -n $xvfb ]] || return 0
  kill "$xvfb" 2>/dev/null || true
  for _ in $(seq 50); do kill -0 "$xvfb" 2>/dev/null || break; sleep 0.1; done
  kill -9 "$xvfb" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
  xvfb=
}
cleanup() {
  for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null && wait "$p" 2>/dev/null || true; done
  stop_display
  rm -rf "$work"
}
trap cleanup EXIT
# A window that cannot open its display says only that; what the server said tells why.
fail() {
  echo "FAIL: $*" >&2
  if [[ -n $xvfb ]] && ! kill -0 "$xvfb" 2>/dev/null; then
    echo "The virtual display ${DISPLAY:-} has ended. Xvfb said: $(cat "$work/xvfb.log")" >&2
  fi
  exit 1
}
mkdir -m 700 "$work/run"
export XDG_RUNTIME_DIR=$work/run
# The GL stack of the virtual display keeps allocations to process end; they are not ours.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

# A virtual display of the size WxH (more Xvfb options after it) for this test, as DISPLAY. On a
# busy machine the server may still be settling once it has named its display, so this waits
# until it answers; a server that ends or never answers is replaced, twice at most. -noreset: the
# probe leaving would otherwise reset the server just as the first window connects, and a reset
# would drop the X resources a test has set.
start_display() {
  local try
  for try in 1 2 3; do
    : >"$work/display"
    Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp -noreset "${@:2}" 3>"$work/display" 2>"$work/xvfb.log" &
    xvfb=$!
    for _ in $(seq 300); do
      if [[ -s "$work/display" ]]; then
        export DISPLAY=":$(cat "$work/display")"
        xdotool getdisplaygeometry >/dev/null 2>&1 && return 0
      fi
      kill -0 "$xvfb" 2>/dev/null || break
      sleep 0.1
    done
    echo "Virtual display, try $try: no answer. Xvfb said: $(cat "$work/xvfb.log")" >&2
    stop_display
  done
  fail "no virtual display"
}

# Waits for a visible window of this name or class (wait_for --name|--class WHAT); prints its id.
wait_for() {
  local how=$1 what=$2 id
  for _ in $(seq 300); do
    id=$(xdotool search --onlyvisible "$how" "$what" 2>/dev/null | head -1) && [[ -n $id ]] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}
