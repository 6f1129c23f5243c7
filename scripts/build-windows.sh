#!/usr/bin/env bash
# Builds Korvalen Matching for Windows x86_64 on Debian, with MinGW-w64, and packs the zip a user
# unpacks and runs and the installer (MSI) of the same files. Both programs are linked
# statically: they need only Windows' own DLLs.
# Usage: scripts/build-windows.sh [DIR [cmake options...]]      (DIR defaults to build-windows)
#   DIR/deps     the libraries, built once from Debian's packages and kept (scripts/windows-deps.sh)
#   DIR/project  the programs, and their tests with -DBUILD_TESTING=ON (scripts/test-windows.sh)
#   DIR/korvalen-matching-VERSION-windows-x64.zip, and its folder DIR/korvalen-matching-VERSION-windows-x64
#   DIR/korvalen-matching-VERSION-x64.msi
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
dir=$(realpath -m "${1:-build-windows}")
(($#)) && shift

"$repo/scripts/windows-deps.sh" "$dir/deps"

echo "Building the Windows programs in $dir/project"
cmake -S "$repo" -B "$dir/project" -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-w64-x86_64.cmake" \
      -DKORVALEN_WINDOWS_PREFIX="$dir/deps/prefix" -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
cmake --build "$dir/project" -j"$(nproc)"

version=$(sed -n 's/^project(korvalen_matching VERSION \([0-9.]*\).*/\1/p' "$repo/CMakeLists.txt")
name=korvalen-matching-$version-windows-x64
stage=$dir/$name
rm -rf "$stage" "$dir/$name.zip"
mkdir -p "$stage"
for exe in korvalen_matching korvalen-cli; do
  x86_64-w64-mingw32-strip -o "$stage/$exe.exe" "$dir/project/bin/$exe.exe"
done
cp "$repo/app_icon.png" "$stage/"
sed 's/$/\r/' "$repo/resources/windows-README.txt" >"$stage/README.txt"  # Windows line ends
(cd "$dir" && zip -q -r -X "$name.zip" "$name")
echo "Windows package: $dir/$name.zip"
"$repo/scripts/windows-msi.sh" "$stage" "$version" "$dir/korvalen-matching-$version-x64.msi"
echo "Windows installer: $dir/korvalen-matching-$version-x64.msi"
