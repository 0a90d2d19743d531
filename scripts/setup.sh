#!/usr/bin/env bash
# Installs what the suite needs on a Debian 12 machine (only what is missing), then configures
# and builds it into build/. Run as root, or as a user who may use sudo for apt-get.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

packages=(
  build-essential cmake ninja-build pkg-config clang
  googletest libgtest-dev
  libwxgtk3.2-dev
  xvfb xauth xclip xdotool python3-xlib
  xorriso genisoimage python3 python3-pycdlib python3-olefile
  sox libsox-fmt-all libcdio-utils imagemagick
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "${missing[@]}"
fi

jobs=$(nproc)
cmake -S "$top" -B "$top/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$top/build" -j "$jobs"

# An installer creates the program's settings key; so does this set-up.
if [ -x "$top/build/bin/vxreg" ]; then
  "$top/build/bin/vxreg" create 'HKEY_LOCAL_MACHINE\SOFTWARE\ORV\ORV Vexmara Pro'
fi
