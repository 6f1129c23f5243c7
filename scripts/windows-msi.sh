#!/usr/bin/env bash
# Packs the Windows programs of a staged folder (as scripts/build-windows.sh stages them for the
# zip) into the per-user installer, with wixl from msitools.
# Usage: scripts/windows-msi.sh STAGE VERSION OUT.msi
# The product code follows from the version: a second build of the same version is the same
# product (Windows refuses to install it twice) instead of a second copy in Apps & features.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
stage=$(realpath "$1")
version=$2
out=$(realpath -m "$3")
command -v wixl >/dev/null || { echo "wixl is missing (Debian package wixl; scripts/install-deps.sh --test)" >&2; exit 1; }

# A name-based UUID (version 5 layout) of the version.
h=$(printf 'Korvalen Matching %s' "$version" | sha1sum | cut -c1-32)
variant=$(printf '%x' $(((0x${h:16:1} & 0x3) | 0x8)))
code=$(echo "${h:0:8}-${h:8:4}-5${h:13:3}-$variant${h:17:3}-${h:20:12}" | tr a-f A-F)

# wixl takes every source file relative to the folder of the .wxs file, never by an absolute path.
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cp "$repo/resources/korvalen-matching.wxs" "$repo/resources/app_icon.ico" "$tmp/"
ln -s "$stage" "$tmp/files"
wixl -a x64 -D Version="$version" -D ProductCode="$code" -D SrcDir=files -D ResDir=. \
     -o "$out" "$tmp/korvalen-matching.wxs"
