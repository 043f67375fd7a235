#!/usr/bin/env bash
# scripts/test.sh with stand-in tests (real CTest, the real session bus): what a run makes in the
# temporary folder (the bus's socket, a test's data folder with its files, the runtime folder)
# and the processes it starts (one in a session of its own, as a test's demo) are gone at its
# end, however it ends: finished, Ctrl-C and a closed terminal during CTest (to the whole job, as
# the terminal sends them), a SIGTERM to the script alone. The build steps are stood in for; the
# home and the temporary folder are private.
set -euo pipefail
# shellcheck source=tests/scripts/scripttest.sh
. "$(dirname "$0")/scripttest.sh"
src="${1:?usage: test_command_test.sh SOURCE_DIR}"
for tool in setsid ctest dbus-run-session dbus-send; do
  command -v "$tool" >/dev/null || { echo "SKIP: '$tool' missing"; exit 77; }
done

tmp="$(mktemp -d)"
mark="test-command-$$-$RANDOM"
job=""
cleanup() {
  if [ -n "$job" ]; then kill -TERM "$job" 2>/dev/null || true; jobended "$job" 60 || true; fi
  for p in $(alive | cut -d' ' -f1); do kill -KILL "$p" 2>/dev/null || true; done
  rm -rf "$tmp"
}
trap cleanup EXIT

# A stand-in repository: the real test command, the packages' and the build's steps stood in for.
mkdir -p "$tmp/repo/scripts" "$tmp/repo/build" "$tmp/marks"
cp "$src/scripts/test.sh" "$tmp/repo/scripts/"
printf '#!/bin/sh\nexit 0\n' >"$tmp/repo/scripts/deps.sh"
printf '#!/bin/sh\nexit 0\n' >"$tmp/repo/scripts/build.sh"
chmod +x "$tmp/repo/scripts/"*.sh
# Stand-in tests that run until the file "release" appears (each notes when it is under way):
# a test's data folder with a file in the temporary folder, left when the test is killed; a
# process in a session of its own; a question on the run's session bus.
marks="$tmp/marks"
mkdir "$tmp/standins"
untilreleased="until [ -e '$marks/release' ]; do sleep 0.1; done"
cat >"$tmp/standins/datafolder.sh" <<TEST
d="\$(mktemp -d)" && echo data >"\$d/firmware.hex" && touch '$marks/datafolder'
$untilreleased
TEST
cat >"$tmp/standins/ownsession.sh" <<TEST
setsid bash -c "$untilreleased" &
touch '$marks/ownsession'
wait
TEST
cat >"$tmp/standins/sessionbus.sh" <<TEST
dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.GetId >/dev/null
echo "\$DBUS_SESSION_BUS_ADDRESS" >'$marks/sessionbus'
$untilreleased
TEST
for t in datafolder ownsession sessionbus; do
  echo "add_test($t bash $tmp/standins/$t.sh)" >>"$tmp/repo/build/CTestTestfile.cmake"
done

newcomer "$tmp"
unset BUILD_DIR TEST_JOBS

# Starts the test command as a terminal's job (its own session, Ctrl-C not ignored), waits until
# every stand-in test is under way, then does $2 and waits for the command's end.
while IFS='|' read -r name signal whom expected; do
  rm -f "$marks"/*
  (cd "$tmp/repo" && exec setsid env --default-signal=INT BREVOK_TEST_MARK="$mark" scripts/test.sh \
    </dev/null >"$tmp/run.log" 2>&1) &
  job=$!
  for _ in $(seq 300); do
    [ -e "$marks/datafolder" ] && [ -e "$marks/ownsession" ] && [ -e "$marks/sessionbus" ] && break
    kill -0 "$job" 2>/dev/null || break
    sleep 0.1
  done
  [ -e "$marks/datafolder" ] && [ -e "$marks/ownsession" ] && [ -e "$marks/sessionbus" ] ||
    fail "$name: the stand-in tests did not get under way: $(ls "$marks"; cat "$tmp/run.log")"
  [ -n "$(find "$TMPDIR" -name firmware.hex)" ] || fail "$name: the data folder is not in the temporary folder"
  grep -q "^unix:path=$TMPDIR/" "$marks/sessionbus" || fail "$name: the bus's socket is not in the temporary folder: $(cat "$marks/sessionbus")"
  case "$whom" in
    job) kill "-$signal" -- "-$job" ;;
    script) kill "-$signal" "$job" ;;
    none) touch "$marks/release" ;;
  esac
  jobended "$job" 120 || fail "$name: still running 120 s after the signal: $(cat "$tmp/run.log")"
  job=""
  [ "$status" = "$expected" ] || fail "$name: exit status $status, not $expected: $(cat "$tmp/run.log")"
  for _ in $(seq 300); do [ -n "$(alive)" ] || break; sleep 0.1; done
  [ -z "$(alive)" ] || fail "$name: still running: $(alive)"
  left="$(find "$TMPDIR" -mindepth 1)"
  [ -z "$left" ] || fail "$name: left in the temporary folder: $left"
  echo "$name: exit status $status, nothing left"
done <<CASES
finished|none|none|0
Ctrl-C during CTest|INT|job|130
a closed terminal|HUP|job|129
SIGTERM to the script alone|TERM|script|143
CASES
