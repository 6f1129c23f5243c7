# Set-up shared by the window tests, sourced after `exe` and `close` are set: a scratch folder
# `work`, the processes in `pids` killed on exit, `fail`, and a private lock folder so that a
# window the developer has open does not count as the first instance.
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null && wait "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
mkdir -m 700 "$work/run"
export XDG_RUNTIME_DIR=$work/run
# The GL stack of the virtual display keeps allocations to process end; they are not ours.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

# A virtual display of the size WxH (more Xvfb options after it) for this test, as DISPLAY. On a
# busy machine the server may still be settling once it has named its display, so this waits
# until it answers.
start_display() {
  Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp "${@:2}" 3>"$work/display" 2>/dev/null &
  pids+=($!)
  for _ in $(seq 50); do [[ -s "$work/display" ]] && break; sleep 0.1; done
  export DISPLAY=":$(cat "$work/display")"
  for _ in $(seq 100); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done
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
