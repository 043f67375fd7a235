# shellcheck shell=bash
# Sourced by the tests of the scripts: what they share. A test sets $mark first, which every
# process its cases start carries in BREVOK_TEST_MARK.

fail() { echo "FAIL: $*" >&2; exit 1; }

# Skips the test (exit status 77) unless every program named is installed.
needtools() {
  local tool
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null; then
      echo "SKIP: '$tool' missing; scripts/deps.sh --headless installs the virtual screen's packages"
      exit 77
    fi
  done
}

# Live processes that carry the test's mark, in any session, read from /proc (a bare machine may
# have no ps): "PID NAME" a line.
alive() {
  local f p
  for f in $(grep -lxzF "BREVOK_TEST_MARK=$mark" /proc/[0-9]*/environ 2>/dev/null); do
    p="${f%/environ}"
    echo "${p#/proc/} $(cat "$p/comm" 2>/dev/null)"
  done
}

# Whether no X server holds display number $1; the first such number from $1 on.
displayfree() { [ ! -e "/tmp/.X$1-lock" ] && [ ! -e "/tmp/.X11-unix/X$1" ]; }
freedisplay() {
  local n="$1"
  while ! displayfree "$n"; do n=$((n + 1)); done
  echo "$n"
}

# A stand-in repository in folder $1: the real demo script of the sources $2, the build step
# replaced by the programs of the build $3, made before the tests.
standindemo() {
  mkdir -p "$1/scripts"
  cp "$2/scripts/demo.sh" "$2/scripts/sessionbus.sh" "$1/scripts/"
  printf '#!/bin/sh\necho "(build stood in for by %s)"\n' "$3" >"$1/scripts/build.sh"
  chmod +x "$1/scripts/build.sh"
}

# A newcomer without a desktop session or a screen, and without the demo's settings: home and
# temporary folder of its own, $1/home and $1/tmp.
newcomer() {
  unset DISPLAY WAYLAND_DISPLAY XAUTHORITY DBUS_SESSION_BUS_ADDRESS XDG_RUNTIME_DIR XDG_DATA_HOME \
    XDG_CONFIG_HOME BREVOK_ROOT BREVOK_COM_ONLY QT_QPA_PLATFORM BREVOK_DEMO_PROFILE BREVOK_DEMO_PUMPSIM \
    BREVOK_DEMO_COM BREVOK_DEMO_SCREEN
  export HOME="$1/home" TMPDIR="$1/tmp"
  mkdir "$HOME" "$TMPDIR"
}
