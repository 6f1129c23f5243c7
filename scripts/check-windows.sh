#!/usr/bin/env bash
# Checks what only a Windows build uses: the resource scripts compile with windres, and the
# Windows sources and the portable ones they include pass a MinGW compile.
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# The templates filled in as the build fills them.
version=$(sed -n 's/^project(korvalen_matching VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
IFS=. read -r major minor patch <<<"$version"
fill() {
  sed -e "s|@PROJECT_VERSION@|$version|g; s|@PROJECT_VERSION_MAJOR@|$major|g" \
      -e "s|@PROJECT_VERSION_MINOR@|$minor|g; s|@PROJECT_VERSION_PATCH@|$patch|g" \
      -e "s|@PROJECT_SOURCE_DIR@|$PWD|g; s|@KORVALEN_GENERATED@|$out|g" "$1" >"$2"
  if grep -q '@[A-Z_]*@' "$2"; then echo "$1: a placeholder the check does not fill"; exit 1; fi
}
mkdir -p "$out/core"
fill src/core/version.hpp.in "$out/core/version.hpp"
fill resources/korvalen_matching.manifest.in "$out/korvalen_matching.manifest"
for rc in korvalen_matching korvalen-cli; do
  fill "resources/$rc.rc.in" "$out/$rc.rc"
  x86_64-w64-mingw32-windres "$out/$rc.rc" -O coff -o "$out/$rc.o"
  x86_64-w64-mingw32-objdump -h "$out/$rc.o" | grep -q '\.rsrc' || { echo "$rc: no .rsrc section"; exit 1; }
done

CXX=x86_64-w64-mingw32-g++-posix
# every source with a Windows branch
for src in $(grep -rl --include='*.cpp' '_WIN32' src) src/core/os/windows.cpp src/platform/windows/*.cpp; do
  "$CXX" -std=c++2b -Wall -Wextra -Werror -fsyntax-only -Isrc -I"$out" -I/usr/include/imgui -I/usr/include/stb "$src"
done
echo "Windows resource scripts and sources: OK"
