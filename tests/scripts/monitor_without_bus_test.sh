#!/usr/bin/env bash
# The monitor started by hand on a console or over ssh (the README's "Each time"). Without a
# display, or with one that cannot be reached, it says so in one line and ends (no abort). Without a session bus it runs without a
# pump; it says why and how to start it: with dbus-run-session. On a session bus it says nothing
# of the kind. Started the README's way without a bus, scripts/monitor.sh, its bus starts the
# driver, and after Ctrl-C nothing of it is left: no process, nothing in the temporary folder.
set -euo pipefail
# shellcheck source=tests/scripts/scripttest.sh
. "$(dirname "$0")/scripttest.sh"
build="${1:?usage: monitor_without_bus_test.sh BUILD_DIR SOURCE_DIR}"
src="${2:?usage: monitor_without_bus_test.sh BUILD_DIR SOURCE_DIR}"
tmp="$(mktemp -d)"
mark="monitor-without-bus-$$-$RANDOM"
monitor=""
session=""
script=""
xvfb=""
cleanup() {
  if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; fi
  if [ -n "$monitor" ]; then kill "$monitor" 2>/dev/null || true; wait "$monitor" 2>/dev/null || true; fi
  # The bus's session ends with its monitor.
  if [ -n "$session" ]; then wait "$session" 2>/dev/null || true; fi
  if [ -n "$script" ]; then kill -INT -- "-$script" 2>/dev/null || true; jobended "$script" 60 || true; fi
  for p in $(alive | cut -d' ' -f1); do kill -KILL "$p" 2>/dev/null || true; done
  rm -rf "$tmp"
}
trap cleanup EXIT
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
# No display, or one that cannot be reached (a forwarded display that is gone: a number nobody
# serves): one line that names it and says what to do, an end with exit status 1 instead of Qt's
# abort, and nothing left: no process, nothing in the temporary, runtime or data folder.
dead="$(freedisplay 200)"
cases="no display||^kaliver: no display to show its windows on (DISPLAY is not set)
the X platform named without a display|QT_QPA_PLATFORM=xcb|^kaliver: no display to show its windows on (DISPLAY is not set)
a display nobody serves|DISPLAY=:$dead|^kaliver: the display :$dead cannot be reached"
# Another user's display (after su): a screen that refuses a client without its cookie, whose
# refusal the X library itself would print besides.
if command -v Xvfb >/dev/null && command -v xauth >/dev/null && command -v mcookie >/dev/null &&
  command -v xwininfo >/dev/null; then
  # The screen takes every cookie in the file; the one for its number, once known, is the clients'.
  (umask 077 && : >"$tmp/cookie")
  cookie="$(mcookie)"
  xauth -q -f "$tmp/cookie" add ":$((dead + 1))" . "$cookie"
  startxvfb $((dead + 1)) -auth "$tmp/cookie" -nolisten tcp || fail "no virtual screen could be started from :$((dead + 1)) on"
  refused="$xvfbn"
  xauth -q -f "$tmp/cookie" add ":$refused" . "$cookie"
  for _ in $(seq 300); do
    DISPLAY=":$refused" XAUTHORITY="$tmp/cookie" xwininfo -root >/dev/null 2>&1 && break
    sleep 0.1
  done
  DISPLAY=":$refused" XAUTHORITY="$tmp/cookie" xwininfo -root >/dev/null 2>&1 || fail "the refusing screen :$refused did not start"
  cases+="
a display that refuses this user|DISPLAY=:$refused|^kaliver: the display :$refused cannot be reached"
else
  echo "(no case of a display that refuses this user: Xvfb, xauth or xwininfo missing)"
fi
while IFS='|' read -r name setting expected; do
  mkdir -m 700 "$tmp/case" "$tmp/case/tmp" "$tmp/case/run" "$tmp/case/root"
  status=0
  env -i PATH="$PATH" HOME="$tmp" BREVOK_ROOT="$tmp/case/root" TMPDIR="$tmp/case/tmp" XDG_RUNTIME_DIR="$tmp/case/run" \
    BREVOK_TEST_MARK="$mark" ${setting:+"$setting"} ./kaliver >"$tmp/case/out" 2>&1 || status=$?
  [ "$status" = 1 ] || fail "$name: the monitor ended with $status: $(cat "$tmp/case/out")"
  grep -q -- "$expected" "$tmp/case/out" || fail "$name: not the line expected ($expected): $(cat "$tmp/case/out")"
  grep -q "Against a real pump" "$tmp/case/out" || fail "$name: no word of what to do: $(cat "$tmp/case/out")"
  [ "$(wc -l <"$tmp/case/out")" = 1 ] || fail "$name: more than one line: $(cat "$tmp/case/out")"
  [ -z "$(alive)" ] || fail "$name: still running: $(alive)"
  left="$(find "$tmp/case/tmp" "$tmp/case/run" "$tmp/case/root" -mindepth 1)"
  [ -z "$left" ] || fail "$name: left behind: $left"
  rm -rf "$tmp/case"
  echo "$name: one line, exit status 1, nothing left"
done <<<"$cases"
if [ -n "$xvfb" ]; then kill "$xvfb"; wait "$xvfb" 2>/dev/null || true; xvfb=""; fi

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
jobended "$script" 60 || fail "scripts/monitor.sh still ran 60 s after Ctrl-C: $(cat "$tmp/script.out")"
script=""
for _ in $(seq 300); do [ -n "$(alive)" ] || break; sleep 0.2; done
[ -z "$(alive)" ] || fail "still running after Ctrl-C: $(alive)"
[ -z "$(find "$tmp/tmp" -mindepth 1)" ] || fail "left in the temporary folder after Ctrl-C: $(find "$tmp/tmp" -mindepth 1)"
echo PASS
