#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need, when missing.
# Uses sudo when not run as root.
#   --headless  also what a machine without a screen needs for the demo and screenshots:
#               xvfb (xvfb-run, a virtual screen) and imagemagick (import, to take a shot)
set -euo pipefail

packages=(
  cmake g++ ninja-build ccache pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-serialport-dev libgl-dev
  qt6-base-private-dev    # a test queues key presses as the window system does
  libgtest-dev googletest
  dbus
  fonts-dejavu-core
  avrdude
  clang libclang-rt-dev   # the libFuzzer runs of the fuzz entries
)
for arg in "$@"; do
  case "$arg" in
    --headless) packages+=(xvfb xauth imagemagick) ;;
    *) echo "usage: scripts/deps.sh [--headless]" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
