#!/usr/bin/env bash
# `cmake --install` into a temporary prefix: both programs, the icon and the desktop entry land
# where a desktop looks for them, and the installed window, started in an empty folder, shows the
# installed icon without a warning and ends cleanly.
# Usage: install.sh BUILD/bin/korvalen_matching PATH/wm_close
set -euo pipefail
exe=$(realpath "$1")
close=$(realpath "$2")
repo=$(pwd)
build=$(dirname "$(dirname "$exe")")
[[ -f "$build/CMakeCache.txt" ]] || { echo "FAIL: $exe is not in a build tree" >&2; exit 1; }
source "$(dirname "$0")/../support/smoke_common.sh"

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log" || fail "install failed: $(cat "$work/install.log")"

# What lands where.
for program in korvalen_matching korvalen-cli; do
  [[ -x "$prefix/bin/$program" ]] || fail "$program not installed: $(cat "$work/install.log")"
done
icon=$prefix/share/icons/hicolor/256x256/apps/korvalen-matching.png
cmp -s "$icon" "$repo/app_icon.png" || fail "icon missing or not app_icon.png: $icon"
desktop=$prefix/share/applications/korvalen-matching.desktop
[[ -f $desktop ]] || fail "no desktop entry"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$desktop" || fail "desktop entry does not validate"
fi
entry() { sed -n "s/^$1=//p" "$desktop"; }
[[ $(entry Exec) == "korvalen_matching --user-data %F" ]] || fail "Exec: $(entry Exec)"
[[ $(entry Icon) == "korvalen-matching" ]] || fail "Icon: $(entry Icon)"
for type in application/vnd.openxmlformats-officedocument.spreadsheetml.sheet application/vnd.ms-excel text/csv text/tab-separated-values; do
  [[ ";$(entry MimeType)" == *";$type;"* ]] || fail "MimeType lacks $type: $(entry MimeType)"
done
[[ $(entry Name) == "Korvalen Matching" ]] || fail "Name: $(entry Name)"

# The installed command line runs on its own.
[[ $("$prefix/bin/korvalen-cli" sheets "$repo/examples/template.xlsx") == '["Bestellimport"]' ]] ||
  fail "installed korvalen-cli does not read the template"

# The installed window under Xvfb, in a folder without app_icon.png.
start_display 1280x900

mkdir "$work/empty"
(cd "$work/empty" && exec "$prefix/bin/korvalen_matching") 2>"$work/window.err" &
window=$!
pids+=($window)
win=
for _ in $(seq 300); do
  win=$(xdotool search --name '^Korvalen Matching$' 2>/dev/null | head -1) && [[ -n $win ]] && break
  sleep 0.1
done
[[ -n $win ]] || fail "the installed program opened no window: $(cat "$work/window.err")"
# The icon handed to the window is the installed one: 256 x 256 in _NET_WM_ICON.
icon_size() { xprop -id "$win" -f _NET_WM_ICON 32c '=$0,$1\n' _NET_WM_ICON 2>/dev/null | sed -n 's/^_NET_WM_ICON(CARDINAL)=//p'; }
for _ in $(seq 50); do [[ $(icon_size) == "256,256" ]] && break; sleep 0.1; done
[[ $(icon_size) == "256,256" ]] || fail "the window has no 256 x 256 icon: $(icon_size)"
sleep 1
close_and_wait "$window" || fail "the installed window did not end cleanly: $(cat "$work/window.err")"
[[ ! -s "$work/window.err" ]] || fail "unexpected output: $(cat "$work/window.err")"
[[ -z $(ls -A "$work/empty") ]] || fail "the window wrote files at start: $(ls -A "$work/empty")"
echo "install: OK"
