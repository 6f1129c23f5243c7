#!/usr/bin/env bash
# Runs the Windows build (scripts/build-windows.sh DIR -DBUILD_TESTING=ON) under Wine on a virtual
# display: every test executable and the command-line tests through CTest (the command-line
# output compared byte for byte with what the Linux build must give), then the window itself and
# the installer (install, upgrade, the installed window, uninstall).
# Usage: scripts/test-windows.sh [DIR]      (DIR defaults to build-windows)
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
dir=$(realpath -m "${1:-build-windows}")
[[ -f $dir/project/CTestTestfile.cmake ]] || { echo "no Windows test build in $dir/project" >&2; exit 1; }

export WINEPREFIX=$dir/wine WINEARCH=win64 WINEDEBUG=-all
# No Mono or Gecko installer prompts, no menu entries on the host.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export LC_ALL=C.UTF-8  # Wine reads the arguments in the host's character set

pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wineserver -k 2>/dev/null || true
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp -noreset 3>"$dir/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 50); do [[ -s $dir/display ]] && break; sleep 0.1; done
export DISPLAY=":$(cat "$dir/display")"

if [[ ! -f $WINEPREFIX/system.reg ]]; then
  echo "Making the Wine prefix $WINEPREFIX"
  wineboot -i >/dev/null 2>&1
  wineserver -w
fi
# Stand-ins for the Windows fonts the window looks for (text, bold text, symbols, scripts), under the
# names of the fonts every Windows 10 and 11 has: the font tests must find them and draw every
# text with them.
fonts=$WINEPREFIX/drive_c/windows/Fonts
mkdir -p "$fonts"
cp /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf "$fonts/arial.ttf"
cp /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf "$fonts/arialbd.ttf"
cp /usr/share/fonts/truetype/ancient-scripts/Symbola_hint.ttf "$fonts/seguisym.ttf"
# and for the letters of Chinese, Japanese and Korean, the first script font looked for
cp /usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc "$fonts/msyh.ttc"

# Without a Wine process that stays, every run starts Wine's services anew (about two seconds).
# The services must be started here, with nothing attached: started by a test, they would hold
# CTest's pipes open for as long as they live, and CTest would wait for them.
wineserver -k 2>/dev/null || true
wineserver -w
printf '#include <windows.h>\nint main(void) { Sleep(INFINITE); return 0; }\n' >"$dir/wine-stay.c"
x86_64-w64-mingw32-gcc-posix -O2 -s -o "$dir/wine-stay.exe" "$dir/wine-stay.c"
wine "$dir/wine-stay.exe" </dev/null >/dev/null 2>&1 &
pids+=($!)
wine cmd /c exit </dev/null >/dev/null 2>&1

echo "== Windows build under Wine: tests"
# Wine now and then fails to start a program at all (no output, status 1), which fails a whole
# test executable's listing; a real fault fails the second run too.
if ! ctest --test-dir "$dir/project" --output-on-failure --no-tests=error -j"$(nproc)"; then
  echo "== Windows build under Wine: the tests once more, as Wine itself may have failed to start one"
  ctest --test-dir "$dir/project" --output-on-failure --no-tests=error -j"$(nproc)"
fi

echo "== Windows build under Wine: the window"
bash "$repo/tests/windows/window.sh" "$dir/project/bin/korvalen_matching.exe"

echo "== Windows build under Wine: the installer"
version=$(sed -n 's/^project(korvalen_matching VERSION \([0-9.]*\).*/\1/p' "$repo/CMakeLists.txt")
bash "$repo/tests/windows/msi.sh" "$dir/korvalen-matching-$version-x64.msi" "$dir/korvalen-matching-$version-windows-x64"
