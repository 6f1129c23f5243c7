#!/usr/bin/env bash
# The window's command line: --help, --version and a wrong option end before any window opens;
# a template and two sources given on it are loaded into the window at start.
# Usage: start_files.sh PATH/korvalen_matching PATH/wm_close; SMOKE_SHOT_DIR keeps the screenshots.
set -euo pipefail
exe=$(realpath "$1")
close=$(realpath "$2")
source "$(dirname "$0")/../support/smoke_common.sh"
cd "$work"

# 1. Without any display: these must not even try to open a window.
status=0
env -u DISPLAY -u WAYLAND_DISPLAY "$exe" --help >out.txt 2>err.txt || status=$?
[[ $status == 0 && ! -s err.txt ]] || fail "--help: status $status, $(cat err.txt)"
grep -q '^usage: korvalen_matching \[--user-data | --data-folder DIR\] \[--template FILE\] \[SOURCE\.\.\.\]$' out.txt || fail "--help said: $(cat out.txt)"
[[ $(env -u DISPLAY "$exe" --version) == "Korvalen Matching 0.5.0" ]] || fail "--version"
for args in "--bogus" "--template" "a.xlsx -x" "--user-data --data-folder d" "--data-folder"; do
  status=0
  # shellcheck disable=SC2086
  env -u DISPLAY -u WAYLAND_DISPLAY "$exe" $args >out.txt 2>err.txt || status=$?
  [[ $status == 2 ]] || fail "'$args' ended with $status: $(cat err.txt)"
  [[ ! -s out.txt ]] && grep -q '^usage: korvalen_matching' err.txt || fail "'$args' said: $(cat err.txt)"
done

source "$(dirname "$0")/../support/make_books.sh"
make_books <<'PY'
book("Vorlage.xlsx", [("Vorlage", [["Nr.", "Beschreibung", "Menge"]]), ("Kunden", [["Kunde"]])])
book("Lieferant A.xlsx", [("Daten", [["Artikelnummer", "Bezeichnung", "Anzahl"], ["A1", "Reifen", "4"]]),
                          ("Alt", [["x"]])])
book("b.xlsx", [("Blatt", [["Nr", "Beschreibung", "Menge"], ["1", "t", "2"]])])
PY

start_display 1280x900

# A wrong option with a display at hand still opens no window.
status=0
"$exe" --bogus 2>/dev/null || status=$?
[[ $status == 2 ]] || fail "--bogus with a display ended with $status"
! xdotool search --name '^Korvalen Matching$' >/dev/null 2>&1 || fail "--bogus opened a window"

# Shows the window started with the given arguments until its frames are drawn, then keeps a picture.
shoot() {
  local name=$1
  shift
  "$exe" "$@" 2>"$name.err" &
  local pid=$!
  pids+=($pid)
  for _ in $(seq 300); do xdotool search --name '^Korvalen Matching$' >/dev/null 2>&1 && break; sleep 0.1; done
  local win
  win=$(xdotool search --name '^Korvalen Matching$' | head -1) || fail "$name: no window: $(cat "$name.err")"
  local colors=0
  for _ in $(seq 30); do
    sleep 1
    import -window "$win" "$name.png"
    colors=$(convert "$name.png" -format '%k' info:)
    [[ $colors -gt 3 ]] && break
  done
  [[ -n ${SMOKE_SHOT_DIR:-} ]] && cp "$name.png" "$SMOKE_SHOT_DIR/"
  close_and_wait "$pid" || fail "$name: the window did not end cleanly: $(cat "$name.err")"
}

shoot empty
shoot loaded --template Vorlage.xlsx "Lieferant A.xlsx" b.xlsx
# The loaded files change what the window shows: names, markers, the sheet combo boxes.
diff=$(compare -metric AE empty.png loaded.png null: 2>&1 || true)
[[ $diff -gt 1000 ]] || fail "the loaded files show nothing new ($diff pixels differ)"
echo "start files: OK"
