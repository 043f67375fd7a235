#!/usr/bin/env bash
# underwindowmanager.sh WIDTHxHEIGHT PROGRAM ARGS...: runs a screenshot program on a virtual
# screen of that size under the openbox window manager, which frames the windows and gives them
# the keyboard focus as a desktop does; the program's screen check judges each window once it
# stands framed. Skipped (exit 77) without Xvfb or openbox: scripts/deps.sh --headless installs
# them. The screen takes a free display number of its own (other tests run virtual screens at
# the same time); the window manager runs on a private home.
set -euo pipefail
size="${1:?usage: underwindowmanager.sh WIDTHxHEIGHT PROGRAM ARGS...}"
shift
[ $# -gt 0 ] || { echo "usage: underwindowmanager.sh WIDTHxHEIGHT PROGRAM ARGS..." >&2; exit 2; }
for tool in Xvfb openbox; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: '$tool' missing; scripts/deps.sh --headless installs it"
    exit 77
  fi
done

tmp="$(mktemp -d)"
screen=""
manager=""
cleanup() {
  for p in $manager $screen; do
    kill "$p" 2>/dev/null || true
    wait "$p" 2>/dev/null || true
  done
  rm -rf "$tmp"
}
trap cleanup EXIT

# Waits until the command succeeds, at most 10 s.
waituntil() {
  local deadline=$((SECONDS + 10))
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}

# Xvfb writes the display number it took once it accepts connections.
Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$tmp/display" >"$tmp/screen.log" 2>&1 &
screen=$!
if ! waituntil grep -q . "$tmp/display"; then
  echo "FAIL: the virtual screen did not start:" >&2
  cat "$tmp/screen.log" >&2
  exit 1
fi
export DISPLAY=":$(cat "$tmp/display")"
unset WAYLAND_DISPLAY

# BREVOK_NO_WINDOW_MANAGER=1: the bare screen, no window manager (as the README's demo without
# openbox runs): nothing frames the windows or gives them the keyboard but the program itself.
if [ "${BREVOK_NO_WINDOW_MANAGER:-}" = 1 ]; then
  status=0
  QT_QPA_PLATFORM=xcb "$@" || status=$?
  [ "$status" -ne 77 ] || status=1
  exit "$status"
fi

mkdir -p "$tmp/home"
HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/home/.config" XDG_CACHE_HOME="$tmp/home/.cache" \
  openbox --sm-disable --startup "touch $tmp/managing" >"$tmp/manager.log" 2>&1 &
manager=$!
if ! waituntil test -e "$tmp/managing"; then
  echo "FAIL: openbox did not start:" >&2
  cat "$tmp/manager.log" >&2
  exit 1
fi

status=0
QT_QPA_PLATFORM=xcb SCREENCHECK_WINDOW_MANAGER=1 "$@" || status=$?
# The program's status counts its findings: none of them may read as skipped.
[ "$status" -ne 77 ] || status=1
exit "$status"
