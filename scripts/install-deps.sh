#!/usr/bin/env bash
# Installs every Debian package the build, the window and the tests need.
# Usage: scripts/install-deps.sh [--test]   (--test adds the packages only tests use)
set -euo pipefail

PKGS=(
  build-essential cmake pkg-config
  libimgui-dev libglfw3-dev libgl-dev libstb-dev
  libxlsxwriter-dev libicu-dev nlohmann-json3-dev libdeflate-dev zlib1g-dev
  fonts-dejavu-core fonts-symbola
  libgtest-dev libgmock-dev libx11-dev
  xvfb xauth zenity xdg-utils
)
if [[ "${1:-}" == "--test" ]]; then
  PKGS+=(xdotool x11-apps imagemagick clang-16 libclang-rt-16-dev
         binutils-mingw-w64-x86-64 g++-mingw-w64-x86-64-posix python3-openpyxl
         x11-utils desktop-file-utils)
fi

missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [[ $(id -u) -ne 0 ]] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
