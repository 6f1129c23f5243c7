#!/usr/bin/env bash
# Draws the program's icon (a table whose columns are sorted into a template) with ImageMagick
# and writes app_icon.png (window icon) and resources/app_icon.ico (16 to 256 pixels).
set -euo pipefail
cd "$(dirname "$0")/.."
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
convert -size 256x256 xc:none \
  -fill '#1f6feb' -draw 'roundrectangle 8,8 248,248 40,40' \
  -fill white -draw 'roundrectangle 36,52 116,204 10,10' \
  -fill '#9ec5fe' -draw 'rectangle 36,52 116,84' \
  -stroke '#1f6feb' -strokewidth 6 -draw 'line 36,116 116,116' -draw 'line 36,148 116,148' \
  -draw 'line 36,180 116,180' -draw 'line 76,84 76,204' \
  -stroke none -fill white -draw 'roundrectangle 156,52 220,204 10,10' \
  -fill '#ffd33d' -draw 'rectangle 156,52 220,84' \
  -fill white -draw 'polygon 124,118 146,128 124,138' \
  -stroke white -strokewidth 8 -draw 'line 118,128 140,128' \
  "$tmp/icon256.png"
cp "$tmp/icon256.png" app_icon.png
args=()
for size in 16 32 48 64 128 256; do
  convert "$tmp/icon256.png" -resize ${size}x${size} -depth 8 "$tmp/icon$size.png"
  args+=("$tmp/icon$size.png")
done
convert "${args[@]}" -depth 8 -define png:color-type=6 resources/app_icon.ico
identify resources/app_icon.ico
