#!/usr/bin/env bash
# Starts the monitor kaliver from its program folder (build/bin) on a real pump. In a desktop
# session it runs on the desktop's session bus, which starts the driver; without one (ssh, a
# console) on a session bus of its own, which starts the driver through the service file that
# hadrel /regserver wrote. That bus's socket, its settings and, without a session's runtime
# folder, the programs' runtime folder lie in one folder in the temporary folder that goes when
# the monitor ends: closed, or by Ctrl-C, which would end a bus of dbus-run-session's own making
# before it could remove its socket. A display is needed all the same (kaliver says so).
# Arguments go to kaliver.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$repo/build}"
# gonewithin, stop and the bus's configuration.
# shellcheck source=scripts/sessionbus.sh
. "$repo/scripts/sessionbus.sh"

if [ ! -x "$build/bin/kaliver" ]; then
  echo "$build/bin/kaliver is not built: scripts/build.sh hadrel kaliver, then $build/bin/hadrel /regserver" >&2
  exit 1
fi
if [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
  cd "$build/bin"
  exec ./kaliver "$@"
fi

tmp="$(mktemp -d "${TMPDIR:-/tmp}/brevok-monitor.XXXXXX")"
system=""
# The monitor first (the driver then lets go of the line and ends), then its bus.
cleanup() {
  trap '' INT TERM HUP
  if [ -n "$system" ]; then
    stopmonitor "$tmp/kaliver.pid"
    gonewithin "-$system" 100 || stop "-$system" 30
  fi
  rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  export XDG_RUNTIME_DIR="$tmp/runtime"
  mkdir -m 700 "$XDG_RUNTIME_DIR"
fi
writebusconf "$tmp" "${XDG_DATA_HOME:-$HOME/.local/share}/dbus-1/services"
# In a session of its own, so that Ctrl-C reaches the bus and its programs only through here; the
# inner shell notes the monitor's number, to stop it first, and says when a crash ended it.
setsid dbus-run-session --config-file="$tmp/bus.conf" -- \
  bash -c "$monitorrun" scripts/monitor.sh "$build/bin" "$tmp/kaliver.pid" "$@" &
system=$!
status=0
wait "$system" || status=$?
rm -f "$tmp/kaliver.pid"
exit "$status"
