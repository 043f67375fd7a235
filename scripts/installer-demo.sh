#!/usr/bin/env bash
# Demo of the installer: builds the setup packages, lays out a setup medium in a folder (a disk
# folder holding BrevokInstall.exe and donotusethis/ acts as a medium), and starts the installer
# from it on a scratch root, as a customer would from a stick. Copy, install, shortcut,
# uninstall and unregistration then work in the scratch root only: its BREVOK_ROOT and
# XDG_DATA_HOME (the driver's service file) are set below. Needs a display. Its folder in the
# temporary folder goes when it ends.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$repo/build}"
"$repo/scripts/build.sh"

[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] || { echo "no display: run it on a desktop" >&2; exit 1; }

# A folder of its own in the temporary folder, gone when the demo ends (also after Ctrl-C or a
# closed terminal); one given in BREVOK_DEMO_DIR is kept. The installer and the setups it runs
# take their temporary files there too.
if [ -n "${BREVOK_DEMO_DIR:-}" ]; then
  demo="$BREVOK_DEMO_DIR"
else
  demo="$(mktemp -d "${TMPDIR:-/tmp}/brevok-installer-demo.XXXXXX")"
  trap 'rm -rf "$demo"' EXIT
fi
exiting=0
onsignal() {
  if [ "$exiting" = 0 ]; then
    exiting=1
    exit "$1"
  fi
}
trap 'onsignal 130' INT
trap 'onsignal 143' TERM
trap 'onsignal 129' HUP

medium="$demo/medium"
root="$demo/root"
mkdir -p "$medium/donotusethis" "$root/Desktop" "$demo/tmp"
cp "$build/setup/ximbrel/installer/BrevokInstall.exe" "$medium/"
cp -r "$build"/setup/BrevokBRASKOsetup/*/ "$medium/donotusethis/"
# The medium's sums, as the maker's builder writes them onto a stick.
(cd "$medium" && find . -type f ! -name SHA256SUMS -printf '%P\n' | LC_ALL=C sort |
   xargs -d '\n' sha256sum > SHA256SUMS)

export BREVOK_ROOT="$root" XDG_DATA_HOME="$root/share" TMPDIR="$demo/tmp"
echo "Medium: $medium"
echo "Scratch root: $root (desktop $root/Desktop, start menu $root/applications)"
status=0
"$medium/BrevokInstall.exe" || status=$?
exit "$status"
