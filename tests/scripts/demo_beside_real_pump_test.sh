#!/usr/bin/env bash
# The demo beside a user's real pump: the user's data folder maps COM1 to the pump's line and its
# port file names COM1, as after a session with it. The demo, started the README's ways (plain;
# with another COM number; in the user's own data folder), links its own simulated pump, and the
# real pump (a stand-in that notes every line it receives) gets not one request; the user's data
# folder stays as it was unless the user named it for the demo. The home and the temporary folder
# are private; the build step is stood in for by the build's programs.
set -euo pipefail
# shellcheck source=tests/scripts/scripttest.sh
. "$(dirname "$0")/scripttest.sh"
src="${1:?usage: demo_beside_real_pump_test.sh SOURCE_DIR BUILD_DIR}"
build="${2:?usage: demo_beside_real_pump_test.sh SOURCE_DIR BUILD_DIR}"
for tool in setsid dbus-run-session; do
  command -v "$tool" >/dev/null || { echo "SKIP: '$tool' missing"; exit 77; }
done

tmp="$(mktemp -d)"
mark="demo-beside-real-pump-$$-$RANDOM"
real=""
job=""
cleanup() {
  local p
  if [ -n "$job" ]; then kill -INT -- "-$job" 2>/dev/null || true; jobended "$job" 60 || true; fi
  if [ -n "$real" ]; then kill -TERM "$real" 2>/dev/null || true; jobended "$real" 10 || true; fi
  for p in $(alive | cut -d' ' -f1); do kill -KILL "$p" 2>/dev/null || true; done
  exec 5>&- 6>&- 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT

standindemo "$tmp/repo" "$src" "$build"
newcomer "$tmp"
export BUILD_DIR="$build"
data="$HOME/BrevokLN2pump"

# Waits (at most $2 s) until file $1 holds a line matching $3.
waitline() {
  local _
  for _ in $(seq $(($2 * 10))); do
    if grep -qs -- "$3" "$1"; then return 0; fi
    sleep 0.1
  done
  return 1
}

# The real pump: a P42 on the line that the user's entry COM1 names; its control input is ours.
mkfifo "$tmp/real.in"
exec 5<>"$tmp/real.in"
BREVOK_ROOT="$HOME" "$build/bin/pumpsim" --com 1 --profile P42 <&5 >"$tmp/real.out" 2>&1 &
real=$!
waitline "$tmp/real.out" 30 "^/dev/" || fail "the stand-in pump did not start: $(cat "$tmp/real.out")"
device="$(head -n 1 "$tmp/real.out")"
[ -L "$data/ports/COM1" ] || fail "no COM1 entry for the stand-in pump"
# The port file after a session with it: record 1 the index 0 (COM1), record 2 its text.
printf '\0\0\0\0\0\0\0\0\0\0\0\0\n\0is port  1' >"$data/Breport.sys"
# What the stand-in received so far: its "log" control line lists and forgets it; a line it does
# not understand, after it, says when the list is complete.
# Each call has a fence of its own: called as $(requests), it cannot count them up in the test's
# shell, and an earlier fence would end the wait before the list came.
requests() {
  local before fence
  before="$(wc -l <"$tmp/real.out")"
  fence="fence-$BASHPID-$RANDOM"
  printf 'log\n%s\n' "$fence" >&5
  waitline "$tmp/real.out" 30 "not understood: $fence (" || fail "the stand-in pump does not answer: $(cat "$tmp/real.out")"
  tail -n +"$((before + 1))" "$tmp/real.out" | grep '^> ' || true
}
[ -z "$(requests)" ] || fail "the stand-in pump received lines before any demo ran"
snapshot() { find "$data" -printf '%P %y %s %T@ %l\n' | sort; }

# Starts demo line $1 as a terminal's job (its own session, Ctrl-C not ignored), input from a
# fifo of ours; waits until its own simulated pump is polled, then Ctrl-C. Each demo has a log of
# its own: the lines of the one before are no sign of this one's pump.
demos=0
rundemo() {
  local line="$1" log polled=0
  demos=$((demos + 1))
  log="$tmp/demo-$demos.log"
  mkfifo "$tmp/demo.in"
  exec 6<>"$tmp/demo.in"
  (cd "$tmp/repo" && exec setsid env --default-signal=INT BREVOK_TEST_MARK="$mark" bash -c "$line" \
    <"$tmp/demo.in" >"$log" 2>&1) &
  job=$!
  for _ in $(seq 360); do
    kill -0 "$job" 2>/dev/null || break
    # Lines typed into the demo go to its simulated pump: "log" lists what its driver asked.
    if grep -qs "Lines typed here go to the simulated pump" "$log"; then
      echo log >&6
      if grep -qs '^> rm ' "$log"; then polled=1; break; fi
    fi
    sleep 0.5
  done
  [ "$polled" = 1 ] || fail "$line: its driver did not poll its own pump: $(cat "$log")"
  grep -q "reach COM[0-9]* alone" "$log" || fail "$line: no word of the COM number it keeps to: $(cat "$log")"
  kill -INT -- "-$job"
  jobended "$job" 60 || fail "$line: still running 60 s after Ctrl-C: $(cat "$log")"
  job=""
  exec 6>&-
  rm -f "$tmp/demo.in"
  echo "$line: its own pump polled, stopped"
}

before="$(snapshot)"
rundemo "scripts/demo.sh"
rundemo "BREVOK_DEMO_COM=2 scripts/demo.sh"
[ "$(snapshot)" = "$before" ] || fail "the demo changed the user's data folder: $(diff <(echo "$before") <(snapshot))"
[ -f "$HOME/brevok-demo/BrevokLN2pump/Breport.sys" ] || fail "the demo's own data folder is not ~/brevok-demo"
# The user's own data folder, named for the demo: the real pump's entry and port file there.
rundemo "BREVOK_ROOT=\$HOME BREVOK_DEMO_COM=2 scripts/demo.sh"
[ "$(readlink "$data/ports/COM1")" = "$device" ] || fail "the real pump's entry changed: $(ls -l "$data/ports")"
[ ! -e "$data/ports/COM2" ] || fail "the demo left its entry COM2 in the user's data folder"

got="$(requests)"
[ -z "$got" ] || fail "the real pump received requests: $got"
# The look itself works: a line sent to the real pump's line is noted.
printf 'i\r' >"$device"
# Within 30 s: on a busy machine the line may take longer than many quick looks.
for _ in $(seq 150); do
  got="$(requests)"
  [ -z "$got" ] || break
  sleep 0.2
done
[ "$got" = "> i" ] || fail "the stand-in pump's log does not show a request sent to it: $(cat "$tmp/real.out")"
echo "PASS: three demos beside the real pump, which received nothing"
