#!/usr/bin/env bash
# A second start while the window is open: with files it hands them to the running window, says
# nothing and ends with status 0, and the window then shows what a start with those files shows;
# without files it refuses as before. A sender that connects and trickles bytes holds up no second
# start; a folder of another user where the lock would live does not keep the window from starting.
# Usage: hand_over.sh PATH/korvalen_matching PATH/wm_close; SMOKE_SHOT_DIR keeps the screenshots.
set -euo pipefail
exe=$(realpath "$1")
close=$(realpath "$2")
source "$(dirname "$0")/../support/smoke_common.sh"
cd "$work"

source "$(dirname "$0")/../support/make_books.sh"
make_books <<'PY'
book("Vorlage.xlsx", [("Vorlage", [["Nr.", "Beschreibung", "Menge"]]), ("Kunden", [["Kunde"]])])
book("b.xlsx", [("Blatt", [["Nr", "Beschreibung", "Menge"], ["1", "t", "2"]])])
PY
mkdir elsewhere

start_display 1280x900

# The window's picture once it has drawn and its pixels stop changing between two looks half a
# second apart (and, given a third argument, once it differs from that picture).
settled_shot() {
  local win=$1 out=$2 unlike=${3:-} have=
  for _ in $(seq 60); do
    sleep 0.5
    import -window "$win" "$out.png" 2>/dev/null || continue
    [[ $(convert "$out.png" -format '%k' info:) -gt 3 ]] || continue
    if [[ -n $unlike ]] && [[ $(compare -metric AE "$unlike" "$out.png" null: 2>&1 || true) == 0 ]]; then continue; fi
    if [[ -n $have ]] && [[ $(compare -metric AE "$out.before.png" "$out.png" null: 2>&1 || true) == 0 ]]; then break; fi
    cp "$out.png" "$out.before.png"
    have=1
  done
  [[ -f $out.png ]] || fail "$out: no picture of the window"
  [[ -n ${SMOKE_SHOT_DIR:-} ]] && cp "$out.png" "$SMOKE_SHOT_DIR/hand_over_$out.png"
  return 0
}

"$exe" 2>first.err &
first=$!
pids+=($first)
win=$(find_main_window) || fail "no window: $(cat first.err)"
settled_shot "$win" empty

# A sender of the same user that sends a byte every 1.5 seconds and never finishes.
python3 - "$XDG_RUNTIME_DIR/korvalen_matching_app.sock" <<'PY' &
import socket, sys, time
s = socket.socket(socket.AF_UNIX)
s.connect(sys.argv[1])
try:
    for b in b"KORVALEN-HAND-OVER-1":
        s.send(bytes([b]))
        time.sleep(1.5)
except OSError:
    pass
PY
pids+=($!)
sleep 0.5

# Relative names from another folder: the running window has a working folder of its own.
status=0
started=$(date +%s%N)
(cd elsewhere && "$exe" --template ../Vorlage.xlsx ../b.xlsx >../second.out 2>../second.err) || status=$?
took=$(( ($(date +%s%N) - started) / 1000000 ))
[[ $status == 0 ]] || fail "a second start with files ended with $status after $took ms: $(cat second.err)"
[[ $took -lt 5000 ]] || fail "a second start with files took $took ms beside a stalling sender"
[[ ! -s second.out && ! -s second.err ]] || fail "a second start with files said: $(cat second.out second.err)"
kill -0 "$first" 2>/dev/null || fail "the first window has ended: $(cat first.err)"
settled_shot "$win" handed empty.png

status=0
"$exe" >third.out 2>third.err || status=$?
[[ $status == 1 ]] || fail "a second start without files ended with $status"
[[ $(cat third.err) == "Korvalen Matching is already running!" && ! -s third.out ]] ||
  fail "a second start without files said: $(cat third.out third.err)"
close_and_wait "$first" || fail "the first window did not end cleanly: $(cat first.err)"

# What a window started with the files shows, to compare with.
"$exe" --template Vorlage.xlsx b.xlsx 2>direct.err &
direct=$!
pids+=($direct)
win=$(find_main_window) || fail "no window: $(cat direct.err)"
settled_shot "$win" direct
close_and_wait "$direct" || fail "the window with files did not end cleanly: $(cat direct.err)"

changed=$(compare -metric AE empty.png handed.png null: 2>&1 || true)
same=$(compare -metric AE direct.png handed.png null: 2>&1 || true)
[[ $changed -gt 1000 ]] || fail "the handed files show nothing new ($changed pixels differ)"
[[ $same -lt 200 ]] || fail "the handed files show otherwise than a start with them ($same pixels differ)"

# Without a private runtime folder the lock lives in a folder of the user's own in TMPDIR; when
# another user made that first, or a lock file where older versions kept it (only root can play
# another user), the window still starts.
if [[ $(id -u) == 0 ]]; then
  mkdir -m 1777 tmp
  mkdir -m 700 tmp/korvalen-matching-0
  touch tmp/korvalen-matching-0/korvalen_matching_app.lock tmp/korvalen_matching_app-0.lock
  chown -R 65534:65534 tmp/korvalen-matching-0 tmp/korvalen_matching_app-0.lock
  (unset XDG_RUNTIME_DIR; TMPDIR=$work/tmp exec "$exe" 2>foreign.err) &
  foreign=$!
  pids+=($foreign)
  win=$(find_main_window) || fail "no window beside another user's folder: $(cat foreign.err)"
  close_and_wait "$foreign" || fail "the window beside another user's folder did not end cleanly: $(cat foreign.err)"
fi
echo "hand over: OK ($changed pixels changed, $same differ from a start with the files; a second start beside a stalling sender took $took ms)"
