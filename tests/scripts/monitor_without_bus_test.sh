#!/usr/bin/env bash
# The monitor started by hand on a console or over ssh (the README's "Each time"). Without a
# display it says so in one line and ends (no abort). Without a session bus it runs without a
# pump; it says why and how to start it: with dbus-run-session. On a session bus it says nothing
# of the kind. Started the README's way without a bus, scripts/monitor.sh, its bus starts the
# driver, and after Ctrl-C nothing of it is left: no process, nothing in the temporary folder.
set -euo pipefail
build="${1:?usage: monitor_without_bus_test.sh BUILD_DIR SOURCE_DIR}"
src="${2:?usage: monitor_without_bus_test.sh BUILD_DIR SOURCE_DIR}"
tmp="$(mktemp -d)"
mark="monitor-without-bus-$$-$RANDOM"
monitor=""
session=""
script=""
# Live processes that carry the test's mark, read from /proc.
alive() {
  local f p
  for f in $(grep -lxzF "BREVOK_TEST_MARK=$mark" /proc/[0-9]*/environ 2>/dev/null); do
    p="${f%/environ}"
    echo "${p#/proc/} $(cat "$p/comm" 2>/dev/null)"
  done
}
cleanup() {
  if [ -n "$monitor" ]; then kill "$monitor" 2>/dev/null || true; wait "$monitor" 2>/dev/null || true; fi
  # The bus's session ends with its monitor.
  if [ -n "$session" ]; then wait "$session" 2>/dev/null || true; fi
  if [ -n "$script" ]; then kill -INT -- "-$script" 2>/dev/null || true; wait "$script" 2>/dev/null || true; fi
  for p in $(alive | cut -d' ' -f1); do kill -KILL "$p" 2>/dev/null || true; done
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
# No display, no platform named: one line, and an end without an abort.
status=0
env -i PATH="$PATH" HOME="$tmp" BREVOK_ROOT="$tmp" XDG_RUNTIME_DIR="$tmp/run" ./kaliver >"$tmp/nodisplay.out" 2>&1 ||
  status=$?
[ "$status" = 1 ] || fail "without a display the monitor ended with $status: $(cat "$tmp/nodisplay.out")"
grep -q "^kaliver: no display to show its windows on" "$tmp/nodisplay.out" ||
  fail "no word of the missing display: $(cat "$tmp/nodisplay.out")"
[ "$(wc -l <"$tmp/nodisplay.out")" = 1 ] || fail "more than one line without a display: $(cat "$tmp/nodisplay.out")"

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
kill "$monitor"; wait "$session" 2>/dev/null || true; monitor="" session=""

# The README's way without a bus: scripts/monitor.sh as a terminal's job (its own session, Ctrl-C
# not ignored), the driver registered; the bus starts it, it searches (no pump anywhere), then
# Ctrl-C. The temporary folder is the job's own.
mkdir -m 700 "$tmp/tmp" "$tmp/home"
for n in $(seq 16); do mkdir -p "$tmp/BrevokLN2pump/ports" && echo "/nonexistent/tty$n" >"$tmp/BrevokLN2pump/ports/COM$n"; done
job=(env -i PATH="$PATH" HOME="$tmp/home" BREVOK_ROOT="$tmp" TMPDIR="$tmp/tmp" QT_QPA_PLATFORM=offscreen
  BUILD_DIR="$build" BREVOK_TEST_MARK="$mark")
"${job[@]}" ./hadrel /regserver
(exec setsid env --default-signal=INT "${job[@]}" "$src/scripts/monitor.sh" </dev/null >"$tmp/script.out" 2>&1) &
script=$!
waitline "$tmp/script.out" "no pump found" || fail "the monitor's own bus did not start the driver: $(cat "$tmp/script.out")"
grep -q "Successfully activated service 'com.brevok.Hadrel'" "$tmp/script.out" ||
  fail "the driver was not started by the monitor's bus: $(cat "$tmp/script.out")"
kill -INT -- "-$script"
wait "$script" || true
script=""
for _ in $(seq 300); do [ -n "$(alive)" ] || break; sleep 0.2; done
[ -z "$(alive)" ] || fail "still running after Ctrl-C: $(alive)"
[ -z "$(find "$tmp/tmp" -mindepth 1)" ] || fail "left in the temporary folder after Ctrl-C: $(find "$tmp/tmp" -mindepth 1)"
echo PASS
