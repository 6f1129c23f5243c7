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
