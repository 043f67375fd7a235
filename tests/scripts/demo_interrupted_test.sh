#!/usr/bin/env bash
# Ctrl-C to the demo during its start-up ends it, whatever it was doing: while its build step runs
# and outlives the Ctrl-C (it catches it and ends well, as a step that was just ending does), and
# at drawn moments of the start-up (the pump, the screen, the bus starting). Each time it ends
# within a minute and nothing of it runs on. The home and the temporary folder are private; the
# build step is stood in for by the build's programs.
set -euo pipefail
# shellcheck source=tests/scripts/scripttest.sh
. "$(dirname "$0")/scripttest.sh"
src="${1:?usage: demo_interrupted_test.sh SOURCE_DIR BUILD_DIR}"
build="${2:?usage: demo_interrupted_test.sh SOURCE_DIR BUILD_DIR}"
needtools setsid dbus-run-session

tmp="$(mktemp -d)"
mark="demo-interrupted-$$-$RANDOM"
job=""
trap jobcleanup EXIT

standindemo "$tmp/repo" "$src" "$build"
newcomer "$tmp"
export BUILD_DIR="$build"
steps="$tmp/steps"
mkdir "$steps"

# 1. The build step catches Ctrl-C and ends well; it says when it runs and when it was stopped.
cp "$tmp/repo/scripts/build.sh" "$tmp/build.sh"
cat >"$tmp/repo/scripts/build.sh" <<STEP
#!/bin/sh
trap 'kill \$! 2>/dev/null; touch "$steps/stopped"; exit 0' INT
touch "$steps/building"
sleep 600 &
wait
STEP
startjob scripts/demo.sh "$tmp/building.log"
for _ in $(seq 300); do
  [ -e "$steps/building" ] && break
  running "$job" || break
  sleep 0.2
done
[ -e "$steps/building" ] || fail "the build step did not run: $(cat "$tmp/building.log")"
kill -INT -- "-$job"
jobended "$job" 60 || fail "Ctrl-C during the build: still running 60 s after it: $(cat "$tmp/building.log")"
job=""
[ -e "$steps/stopped" ] || fail "the build step did not see the Ctrl-C"
[ "$status" = 130 ] || fail "Ctrl-C during the build: exit status $status, not 130: $(cat "$tmp/building.log")"
if grep -q "Simulated pump" "$tmp/building.log"; then fail "the demo went on after Ctrl-C: $(cat "$tmp/building.log")"; fi
nothingleft "Ctrl-C during the build"
echo "Ctrl-C during a build step that outlives it: the demo ended, nothing started"
cp "$tmp/build.sh" "$tmp/repo/scripts/build.sh"

# 2. Ctrl-C at drawn moments of the start-up (its first 3 s; the moment is the case, not a wait).
for try in 1 2 3 4; do
  at="$((RANDOM % 3)).$((RANDOM % 10))"
  startjob scripts/demo.sh "$tmp/try$try.log"
  # The moment counts from the job's own process group, which Ctrl-C reaches.
  for _ in $(seq 100); do
    stat="$(cat "/proc/$job/stat" 2>/dev/null)" || break
    read -r _ _ group _ <<<"${stat##*) }"
    [ "$group" != "$job" ] || break
    sleep 0.1
  done
  sleep "$at"
  kill -INT -- "-$job" || fail "Ctrl-C $at s after the start: no process group $job"
  jobended "$job" 60 || fail "Ctrl-C $at s after the start: still running 60 s after it: $(cat "$tmp/try$try.log")"
  job=""
  for _ in $(seq 300); do [ -n "$(alive)" ] || break; sleep 0.2; done
  [ -z "$(alive)" ] || fail "Ctrl-C $at s after the start: still running: $(alive); $(cat "$tmp/try$try.log")"
  echo "Ctrl-C $at s after the start: ended with $status, nothing runs on"
done
