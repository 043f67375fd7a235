#!/usr/bin/env bash
# A monitor that crashes under the demo or under scripts/monitor.sh (killed by SIGABRT once its
# bus has started the driver): the script says at once that the monitor ended by SIGABRT, before
# the driver's line of the bus's end, ends with the monitor's exit status and leaves nothing. A
# simulated pump that crashes under the demo is named too, while the monitor runs on. Stopped by
# Ctrl-C, neither script says a word of a signal. The home and the temporary folder are private;
# the demo's build step is stood in for by the build's programs.
set -euo pipefail
# shellcheck source=tests/scripts/scripttest.sh
. "$(dirname "$0")/scripttest.sh"
src="${1:?usage: monitor_crash_test.sh SOURCE_DIR BUILD_DIR}"
build="${2:?usage: monitor_crash_test.sh SOURCE_DIR BUILD_DIR}"
needtools setsid dbus-run-session
# No core file beside the programs.
ulimit -c 0

tmp="$(mktemp -d)"
mark="monitor-crash-$$-$RANDOM"
job=""
trap jobcleanup EXIT

standindemo "$tmp/repo" "$src" "$build"
cp "$src/scripts/monitor.sh" "$tmp/repo/scripts/"
newcomer "$tmp"
export BUILD_DIR="$build"
# scripts/monitor.sh: the driver registered for the user's bus, every port leading nowhere, the
# windows offscreen.
"$build/bin/hadrel" /regserver
mkdir -p "$tmp/root/BrevokLN2pump/ports"
for n in $(seq 16); do echo "/nonexistent/tty$n" >"$tmp/root/BrevokLN2pump/ports/COM$n"; done
monitorline="BREVOK_ROOT='$tmp/root' QT_QPA_PLATFORM=offscreen scripts/monitor.sh"
# The demo on its own virtual screen says when its main window is up; offscreen, the driver's
# activation is all it shows.
demoready="The main window is up"
command -v Xvfb >/dev/null && command -v xwininfo >/dev/null && command -v xprop >/dev/null ||
  demoready="Successfully activated service 'com.brevok.Hadrel'"

# The number of a program of the job's, once it runs (at most 180 s): $1 its name.
program() {
  local pid
  for _ in $(seq 900); do
    pid="$(alive | awk -v name="$1" '$2 == name { print $1; exit }')"
    [ -n "$pid" ] && { echo "$pid"; return 0; }
    kill -0 "$job" 2>/dev/null || break
    sleep 0.2
  done
  return 1
}
# Waits (at most 60 s) for the job's end; its exit status in $status.
ended() {
  local waited=0
  while kill -0 "$job" 2>/dev/null && [ $((waited++)) -lt 300 ]; do sleep 0.2; done
  kill -0 "$job" 2>/dev/null && fail "$1: still running 60 s after the end"
  status=0
  wait "$job" || status=$?
  job=""
}

# Each case: the script's line, the line of its output after which it ends (the monitor's main
# window up, the driver's search done), how it ends (a signal to a program of its, by its name,
# or Ctrl-C to the job), the exit status and the script's line expected ("-": no line of a
# signal).
while IFS='|' read -r name line ready how expectstatus expected; do
  startjob "$line" "$tmp/out"
  waitline "$tmp/out" 180 "$ready" || fail "$name: no line '$ready': $(cat "$tmp/out")"
  case "$how" in
    INT) kill -INT -- "-$job" ;;
    *:*) kill "-${how%%:*}" "$(program "${how#*:}")" ;;
  esac
  ended "$name"
  [ "$status" = "$expectstatus" ] || fail "$name: exit status $status, not $expectstatus: $(cat "$tmp/out")"
  if [ "$expected" = - ]; then
    if grep -q "ended by SIG" "$tmp/out"; then fail "$name: a signal named: $(cat "$tmp/out")"; fi
  else
    said="$(grep -nF -- "$expected" "$tmp/out" | cut -d: -f1 | head -n 1)" || true
    [ -n "$said" ] || fail "$name: no line '$expected': $(cat "$tmp/out")"
    gone="$(grep -n "the bus is gone" "$tmp/out" | cut -d: -f1 | head -n 1)" || true
    [ -z "$gone" ] || [ "$said" -lt "$gone" ] || fail "$name: the crash said after the driver's end: $(cat "$tmp/out")"
  fi
  nothingleft "$name"
  echo "$name: exit status $status, ${expected/#-/no signal named}"
done <<CASES
the demo, its monitor aborted|scripts/demo.sh|$demoready|ABRT:kaliver|134|scripts/demo.sh: the monitor kaliver ended by SIGABRT (exit status 134)
the demo, Ctrl-C|scripts/demo.sh|$demoready|INT|130|-
scripts/monitor.sh, its monitor aborted|$monitorline|no pump found|ABRT:kaliver|134|scripts/monitor.sh: the monitor kaliver ended by SIGABRT (exit status 134)
scripts/monitor.sh, Ctrl-C|$monitorline|no pump found|INT|130|-
CASES

# The demo's simulated pump killed: named at once, while the demo runs on until Ctrl-C.
startjob scripts/demo.sh "$tmp/out"
waitline "$tmp/out" 180 "$demoready" || fail "pumpsim killed: no line '$demoready': $(cat "$tmp/out")"
kill -SEGV "$(program pumpsim)"
for _ in $(seq 300); do grep -q "pumpsim ended" "$tmp/out" && break; sleep 0.2; done
grep -q "^scripts/demo.sh: the simulated pump pumpsim ended by SIGSEGV (exit status 139); the monitor runs on without it" "$tmp/out" ||
  fail "pumpsim killed: not named: $(cat "$tmp/out")"
kill -0 "$job" || fail "pumpsim killed: the demo ended: $(cat "$tmp/out")"
kill -INT -- "-$job"
ended "pumpsim killed"
nothingleft "pumpsim killed"
echo "pumpsim killed: named at once, the demo ran on"
