#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need, when missing.
# Uses sudo when not run as root, and only when a package is missing.
#   --headless  also what a machine without a screen needs for the demo and screenshots:
#               xvfb and xauth (a virtual screen and its cookie), x11-utils (xwininfo: the demo
#               sees its main window come up), imagemagick (import, to take a shot) and openbox
#               (a window manager on it, for the screen checks of framed windows)
#   DEPS_LOCK_WAIT  how long to wait for another package manager that holds apt's lock, in
#                   seconds (default 600: a fresh machine updates itself in its first minutes)
set -euo pipefail

packages=(
  cmake g++ ninja-build ccache pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-serialport-dev libgl-dev
  qt6-base-private-dev    # the fault tests queue keys and clicks as the window system does
  libgtest-dev googletest
  lld                     # the linker of the build (the default one where it is missing)
  dbus
  fonts-dejavu-core
  fonts-noto-mono fonts-noto-core   # a Debian desktop's fonts: the screen checks run with them too
  avrdude
  clang libclang-rt-dev   # the libFuzzer runs of the fuzz entries
)
for arg in "$@"; do
  case "$arg" in
    --headless) packages+=(xvfb xauth x11-utils imagemagick openbox) ;;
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

# apt-get, waiting while another package manager holds apt's lock, at most DEPS_LOCK_WAIT seconds.
wait_s="${DEPS_LOCK_WAIT:-600}"
[[ "$wait_s" =~ ^[0-9]+$ ]] || { echo "scripts/deps.sh: DEPS_LOCK_WAIT is no number of seconds: $wait_s" >&2; exit 2; }
deadline=$((SECONDS + wait_s))
errors="$(mktemp)"
trap 'rm -f "$errors"' EXIT
apt_get() {
  local said=0 left
  while :; do
    if $sudo apt-get "$@" 2>"$errors"; then
      cat "$errors" >&2
      return 0
    fi
    if ! grep -Eq "Could not get lock|Unable to lock|Unable to acquire the dpkg frontend lock" "$errors"; then
      cat "$errors" >&2
      return 1
    fi
    # apt's own words name the holder: once at the start of the wait, and at its end.
    if [ "$SECONDS" -ge "$deadline" ]; then
      cat "$errors" >&2
      echo "scripts/deps.sh: apt's lock still held after ${wait_s} s (DEPS_LOCK_WAIT); try again when the other package manager is done" >&2
      return 1
    fi
    if [ "$said" = 0 ]; then
      cat "$errors" >&2
      echo "scripts/deps.sh: another package manager holds apt's lock (on a fresh machine most likely its" >&2
      echo "  automatic updates): waiting for it, at most ${wait_s} s (DEPS_LOCK_WAIT)" >&2
      said=1
    fi
    left=$((deadline - SECONDS))
    sleep $((left < 5 ? left : 5))
  done
}
apt_get update -qq
apt_get install -y -qq --no-install-recommends "${missing[@]}"
