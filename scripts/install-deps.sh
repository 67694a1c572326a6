#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need.
# Does nothing when they are all there already.
set -eu

packages=(
  build-essential cmake pkg-config
  libsdl2-dev libpng-dev libx11-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xdotool x11-apps xauth
  evilwm xfonts-base                # full screen under Xvfb needs a window manager
  man-db groff-base desktop-file-utils  # the installed man pages and desktop entry
  imagemagick
  clang libclang-rt-14-dev
  libtbb12                          # the map compiler the build tests run needs it
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "install-deps: installing ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
