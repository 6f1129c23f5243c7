#!/usr/bin/env bash
# Installs every Debian package the build, the window and the tests need.
# Usage: scripts/install-deps.sh [--test]   (--test adds the packages only tests use)
set -euo pipefail

PKGS=(
  build-essential cmake pkg-config
  libimgui-dev libglfw3-dev libgl-dev libstb-dev
  libxlsxwriter-dev libicu-dev nlohmann-json3-dev libdeflate-dev zlib1g-dev
  fonts-dejavu-core fonts-symbola fonts-noto-core fonts-noto-cjk
  libgtest-dev libgmock-dev libx11-dev
  xvfb xauth zenity xdg-utils
)
if [[ "${1:-}" == "--test" ]]; then
  PKGS+=(xdotool x11-apps x11-utils desktop-file-utils imagemagick clang-16 libclang-rt-16-dev python3-openpyxl)
  # The Windows build: MinGW-w64, Debian's ready zlib for it, the source packages of the other
  # libraries (apt-get source), Wine to run the result, and wixl and msiinfo for the installer.
  if [[ $(dpkg --print-architecture) == amd64 ]]; then
    PKGS+=(binutils-mingw-w64-x86-64 g++-mingw-w64-x86-64-posix libz-mingw-w64-dev dpkg-dev zip unzip
           wine wine64 wixl msitools)
  fi
fi

SUDO=""
[[ $(id -u) -ne 0 ]] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
updated=0

# apt-get source needs deb-src entries; add them for the Debian mirror already in use.
if [[ "${1:-}" == "--test" && $(dpkg --print-architecture) == amd64 ]] && ! scripts/deb-src.sh --check; then
  echo "Adding deb-src entries for the Debian mirror in use"
  $SUDO scripts/deb-src.sh --add
  $SUDO apt-get update -qq
  updated=1
fi

missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  ((updated)) || $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
