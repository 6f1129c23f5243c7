#!/usr/bin/env bash
# Redraws the README's screenshots in docs/ from the real program: the window under Xvfb on the
# sample job of examples/, driven by its command line, its keyboard shortcuts and a few clicks.
# Usage: scripts/screenshots.sh [BUILD_DIR]   (default: build; needs Xvfb, xdotool, ImageMagick, zenity)
# After a layout change, check the click positions below against the pictures and move them.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
build=${1:-build}
[[ -f "$build/CMakeCache.txt" ]] || cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target korvalen_matching korvalen-cli -j"$(nproc)" >/dev/null
exe=$(realpath "$build/bin/korvalen_matching")
cli=$(realpath "$build/bin/korvalen-cli")

# Click positions in window pixels (the window sits at the top left of the screen).
SETTINGS_BUTTON="829 19"  # ⚙ in the top bar
TALL="900 1060"           # window size for the preview and the log, so both fit without scrolling

# The window tests' set-up: scratch folder, cleanup, fail, a private lock folder, the display.
source tests/support/smoke_common.sh
start_display 1280x1100

job_folder() {  # a fresh copy of the sample job with the given settings file
  rm -rf "$work/job"
  mkdir "$work/job"
  cp "$repo"/examples/*.xlsx "$repo/examples/mapping_config.json" "$work/job/"
  cp -L "$repo/app_icon.png" "$work/job/"
  printf '{\n  "language": "English",\n  "theme": "%s"\n}\n' "$1" >"$work/job/korvalen_config.json"
}

win=
window_pid=
start_window() {  # the program on the sample job, in the job folder; waits for drawn frames
  (cd "$work/job" && exec "$exe" --template template.xlsx supplier_ru.xlsx supplier_de.xlsx supplier_en.xlsx) \
    2>"$work/window.err" &
  window_pid=$!
  pids+=($window_pid)
  win=
  for _ in $(seq 300); do
    win=$(xdotool search --name '^Korvalen Matching$' 2>/dev/null | head -1) && [[ -n $win ]] && break
    sleep 0.1
  done
  [[ -n $win ]] || fail "no window: $(cat "$work/window.err")"
  xdotool windowfocus --sync "$win" 2>/dev/null || true
  settle
}

stop_window() { close_and_wait "$window_pid" TERM || true; }

# The window redraws on input and a few times a second; give it time to show the last action.
settle() { sleep "${SETTLE:-1.5}"; }
# Keys are held as a hand would: the toolkit reads them once per frame and misses a press released before it.
key() { xdotool keydown --clearmodifiers "$1"; sleep 0.5; xdotool keyup "$1"; settle; }
click() { xdotool mousemove --window "$win" $1 click 1; settle; xdotool mousemove 1270 1090; settle; }

shot() {
  import -window "$win" "$work/$1.png"
  # The exact pixels only: no time stamps or other chunks that change from run to run.
  convert "$work/$1.png" -strip -define png:exclude-chunks=date,time "$repo/docs/$1.png"
  echo "docs/$1.png"
}

mkdir -p docs

# 1. The window with the template and three sources loaded (automatic mapping).
job_folder Light
start_window
shot window
stop_window

# 2. The settings window in the dark theme.
job_folder Dark
start_window
click "$SETTINGS_BUTTON"
shot settings_dark
stop_window

# 3. The mapping editor with the Russian description merged from two columns: the mapping the
#    window remembers after "➕" and "$C", prepared the way the test of the sample job does.
job_folder Light
(cd "$work/job" && "$cli" transform --template template.xlsx --out first.csv \
   supplier_ru.xlsx supplier_de.xlsx supplier_en.xlsx >/dev/null 2>&1 && rm first.csv) || fail "first export failed"
/usr/bin/python3 - "$work/job/mapping_cache.json" <<'PY'
import json, sys
cache = json.load(open(sys.argv[1], encoding="utf-8"))
for entry in cache["templates"].values():
    entry["mappings"]["Beschreibung"] = ["Наименование", "$C"]
    # the Russian list's own layout, which its load prefers
    for layout in entry.get("source_layouts", {}).values():
        if "Наименование" in layout["source_headers"]:
            layout["mappings"]["Beschreibung"] = ["Наименование", "$C"]
json.dump(cache, open(sys.argv[1], "w", encoding="utf-8"), ensure_ascii=False, indent=2)
PY
start_window
xdotool windowsize --sync "$win" $TALL 2>/dev/null || xdotool windowsize "$win" $TALL
settle
shot mapping

# 4. The preview of the selected (Russian) source.
key ctrl+p  # the section opens by itself
shot preview

# 5. Export with Ctrl+S: the save dialog suggests export.xlsx in the job folder; then the log.
xdotool keydown --clearmodifiers ctrl+s; sleep 0.5; xdotool keyup ctrl+s
dialog=
for _ in $(seq 100); do
  dialog=$(xdotool search --onlyvisible --class zenity 2>/dev/null | head -1) && [[ -n $dialog ]] && break
  sleep 0.2
done
[[ -n $dialog ]] || fail "no save dialog after Ctrl+S"
sleep 1
xdotool windowfocus --sync "$dialog" 2>/dev/null || true
xdotool key --clearmodifiers Return
for _ in $(seq 100); do [[ -s "$work/job/export.xlsx" ]] && break; sleep 0.2; done
[[ -s "$work/job/export.xlsx" ]] || fail "the export was not written"
settle
xdotool mousemove 1270 1090; settle  # the log section opens by itself
shot log
stop_window
