#!/usr/bin/env bash
# Checks what only a Windows build uses: the resource script compiles with windres, and the
# Windows sources and the portable ones they include pass a MinGW compile.
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

x86_64-w64-mingw32-windres -I resources resources/korvalen_matching.rc -O coff -o "$out/resources.o"
x86_64-w64-mingw32-objdump -h "$out/resources.o" | grep -q '\.rsrc' || { echo "no .rsrc section"; exit 1; }

CXX=x86_64-w64-mingw32-g++-posix
# every source with a Windows branch, not only the Windows folder
for src in $(grep -rl --include='*.cpp' '_WIN32' src); do
  "$CXX" -std=c++2b -Wall -Wextra -Werror -fsyntax-only -Isrc -I/usr/include/imgui -I/usr/include/stb "$src"
done
echo "Windows resource script and sources: OK"
