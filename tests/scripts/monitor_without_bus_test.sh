#!/usr/bin/env bash
# The monitor started by hand without a session bus (ssh, a console: the README's "Each time")
# runs without a pump; it says why and how to start it: with dbus-run-session. On a session bus
# it says nothing of the kind.
set -euo pipefail
build="${1:?usage: monitor_without_bus_test.sh BUILD_DIR}"
tmp="$(mktemp -d)"
monitor=""
session=""
cleanup() {
  if [ -n "$monitor" ]; then kill "$monitor" 2>/dev/null || true; wait "$monitor" 2>/dev/null || true; fi
  # The bus's session ends with its monitor.
  if [ -n "$session" ]; then wait "$session" 2>/dev/null || true; fi
  rm -rf "$tmp"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
mkdir -m 700 "$tmp/run"
# A private home and data folder, windows offscreen, nothing of the caller's session.
base=(env -i PATH="$PATH" HOME="$tmp" BREVOK_ROOT="$tmp" XDG_RUNTIME_DIR="$tmp/run" QT_QPA_PLATFORM=offscreen)

# Waits (at most 60 s) until file $1 holds a line matching $2.
waitline() {
  local n
  for n in $(seq 600); do
    if grep -qs -- "$2" "$1"; then return 0; fi
    sleep 0.1
  done
  return 1
}

cd "$build/bin"
"${base[@]}" ./kaliver >"$tmp/nobus.out" 2>&1 &
monitor=$!
waitline "$tmp/nobus.out" "driver connector not created" || fail "the monitor did not try the driver: $(cat "$tmp/nobus.out")"
grep -q "kaliver: no D-Bus session bus (DBUS_SESSION_BUS_ADDRESS is not set)" "$tmp/nobus.out" ||
  fail "no word of the missing session bus: $(cat "$tmp/nobus.out")"
grep -q "dbus-run-session -- ./kaliver" "$tmp/nobus.out" || fail "no word of dbus-run-session: $(cat "$tmp/nobus.out")"
kill "$monitor"; wait "$monitor" 2>/dev/null || true; monitor=""

# On a session bus of its own (without service files: no driver to start) it tries the driver and
# says nothing of a missing bus.
cat >"$tmp/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
# The monitor's own process is the one ended at the end: dbus-run-session, ended itself, would
# leave it running.
"${base[@]}" dbus-run-session --config-file="$tmp/bus.conf" -- \
  bash -c 'echo $$ >"$1" && exec ./kaliver' bash "$tmp/kaliver.pid" >"$tmp/bus.out" 2>&1 &
session=$!
waitline "$tmp/kaliver.pid" "^[0-9]" || fail "the monitor on a bus did not start: $(cat "$tmp/bus.out")"
monitor="$(cat "$tmp/kaliver.pid")"
waitline "$tmp/bus.out" "driver connector not created" || fail "the monitor on a bus did not try the driver: $(cat "$tmp/bus.out")"
if grep -q "no D-Bus session bus" "$tmp/bus.out"; then fail "a missing bus named on a bus: $(cat "$tmp/bus.out")"; fi
echo PASS
