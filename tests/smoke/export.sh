#!/usr/bin/env bash
# End to end in the real window under Xvfb: started with a template and two sources on its
# command line in an empty folder, Ctrl+S opens the zenity save dialog, Return accepts the
# suggested export.xlsx; the file then holds what korvalen-cli transform writes for the same
# files, and mapping_cache.json remembers the template.
# Usage: export.sh PATH/korvalen_matching PATH/wm_close   (korvalen-cli is taken from beside the first)
set -euo pipefail
[[ -n ${SMOKE_TRACE:-} ]] && set -x
exe=$(realpath "$1")
close=$(realpath "$2")
cli=$(dirname "$exe")/korvalen-cli
source "$(dirname "$0")/../support/smoke_common.sh"
[[ -x "$cli" ]] || fail "no korvalen-cli beside $exe"

# zenity's settings store has no session bus here; its complaints are not ours.
export GSETTINGS_BACKEND=memory

mkdir "$work/in" "$work/app" "$work/cli"
/usr/bin/python3 - "$work/in" <<'PY'
import os, sys, openpyxl
def book(name, sheet, rows):
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = sheet
    for row in rows:
        ws.append(row)
    wb.save(os.path.join(sys.argv[1], name))
book("T.xlsx", "Vorlage", [["Artikelnr", "Bezeichnung", "VK-Preis", "Menge"]])
book("S1.xlsx", "Daten", [["Artikelnummer", "Bezeichnung", "Preis", "Menge"],
                          ["A1", "Schraube M6", "1,5", 10], [None, "Mutter", "2", 5],
                          ["A3", "Nagel; lang", 7.25, None]])
book("S2 März.xlsx", "Blatt", [["Preis", "Artikelnummer", "Bezeichnung", "Anzahl"],
                               ["€ 3", "B1", "Dübel", 4], ["4,5", "B2", "Winkel", 1]])
PY
in=$work/in

start_display 1280x900

(cd "$work/app" && exec "$exe" --template "$in/T.xlsx" "$in/S1.xlsx" "$in/S2 März.xlsx") 2>"$work/app.err" &
app=$!
pids+=($app)
win=$(wait_for --name '^Korvalen Matching$') || fail "no window appeared: $(cat "$work/app.err")"
# Drawn: text and frames bring many colours into the window.
for _ in $(seq 30); do
  import -window "$win" "$work/window.png"
  [[ $(convert "$work/window.png" -format '%k' info:) -gt 3 ]] && break
  sleep 1
done

# Ctrl+S in the main window, held as a hand would: the toolkit reads the keys once per frame
# and misses a press that is released before the frame; then Return in the save dialog, once
# it takes keys.
xdotool mousemove --window "$win" 450 600
xdotool windowfocus --sync "$win"
xdotool keydown ctrl+s
sleep 0.5
xdotool keyup ctrl+s
dialog=$(wait_for --class zenity) || fail "no save dialog appeared: $(cat "$work/app.err")"
for _ in $(seq 5); do
  sleep 1
  xdotool windowfocus --sync "$dialog" 2>/dev/null || true
  xdotool key Return
  for _ in $(seq 50); do [[ -f "$work/app/mapping_cache.json" ]] && break 2; sleep 0.1; done
done
[[ -f "$work/app/export.xlsx" ]] || fail "no export.xlsx in the working folder: $(ls -A "$work/app")"
[[ -f "$work/app/mapping_cache.json" ]] || fail "no mapping_cache.json after the export"
[[ $(ls -A "$work/app") == $'export.xlsx\nmapping_cache.json\nmapping_cache.json.lock' ]] || fail "unexpected files: $(ls -A "$work/app")"

# The same cell texts as the command line's export of the same files, read back by our reader.
(cd "$work/cli" && "$cli" transform --template "$in/T.xlsx" --out cli.xlsx "$in/S1.xlsx" "$in/S2 März.xlsx") \
  >/dev/null 2>&1 || fail "korvalen-cli transform failed"
window_cells=$("$cli" read "$work/app/export.xlsx") || fail "export.xlsx cannot be read back"
cli_cells=$("$cli" read "$work/cli/cli.xlsx")
[[ $window_cells == "$cli_cells" ]] || fail "window and command line differ:
$window_cells
$cli_cells"
[[ $window_cells == *'["B2","Winkel","4,50",""]'* ]] || fail "export.xlsx lacks the rows: $window_cells"

/usr/bin/python3 - "$work/app/mapping_cache.json" <<'PY' || fail "mapping_cache.json: $(cat "$work/app/mapping_cache.json")"
import json, sys
templates = json.load(open(sys.argv[1]))["templates"]
assert len(templates) == 1, templates
(entry,) = templates.values()
assert entry["template_name"] == "T.xlsx", entry
assert entry["template_headers"] == ["Artikelnr", "Bezeichnung", "VK-Preis", "Menge"], entry
assert entry["mappings"]["Artikelnr"] == ["Artikelnummer"], entry
PY

# The status line and the log section, for whoever looks.
sleep 1
import -window root "${SMOKE_SHOT:-$work/shot.png}"

close_and_wait "$app" || fail "closing the window ended with $?: $(cat "$work/app.err")"
echo "export: OK"
