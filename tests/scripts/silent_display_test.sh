#!/usr/bin/env bash
# A display that takes the connection and then says nothing (here an X server that is stopped;
# a forwarded display whose far end is gone does the same): every program with windows, and the
# demo, says so in one line within seconds and ends with exit status 1, instead of waiting for
# it for ever; nothing of it is left running. The driver, which the bus starts wherever the
# session is, keeps its windows offscreen instead and says so, as for a display that refuses.
set -euo pipefail
# shellcheck source=tests/scripts/scripttest.sh
. "$(dirname "$0")/scripttest.sh"
src="${1:?usage: silent_display_test.sh SOURCE_DIR BUILD_DIR}"
build="${2:?usage: silent_display_test.sh SOURCE_DIR BUILD_DIR}"
needtools Xvfb xwininfo timeout dbus-run-session
tmp="$(mktemp -d)"
mark="silent-display-$$-$RANDOM"
xvfb=""
cleanup() {
  if [ -n "$xvfb" ]; then kill -CONT "$xvfb" 2>/dev/null || true; kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; fi
  for p in $(alive | cut -d' ' -f1); do kill -KILL "$p" 2>/dev/null || true; done
  rm -rf "$tmp"
}
trap cleanup EXIT
startxvfb 230 -nolisten tcp || fail "no virtual screen could be started from :230 on"
n="$xvfbn"
for _ in $(seq 300); do DISPLAY=":$n" xwininfo -root >/dev/null 2>&1 && break; sleep 0.1; done
DISPLAY=":$n" xwininfo -root >/dev/null 2>&1 || fail "the screen :$n did not start"
# Stopped: the kernel still takes connections, the server never answers them.
kill -STOP "$xvfb"
cases="the monitor|$build/bin/kaliver|^kaliver: the display :$n cannot be reached
the installer|$build/bin/brevokinstall|^brevokinstall: there is no display to show the installer's window on (the display :$n cannot be reached)
the setup|$build/bin/brevoksetup|^brevoksetup: there is no display to show the setup on (the display :$n cannot be reached)
the removal|$build/bin/st6unst|^st6unst: there is no display to show the removal on (the display :$n cannot be reached)
the demo|$src/scripts/demo.sh|^scripts/demo.sh: the display :$n cannot be reached"
while IFS='|' read -r name program expected; do
  mkdir -m 700 "$tmp/case" "$tmp/case/run"
  start=$SECONDS
  status=0
  env -i PATH="$PATH" HOME="$tmp/case" TMPDIR="$tmp/case" XDG_RUNTIME_DIR="$tmp/case/run" BREVOK_ROOT="$tmp/case" \
    BREVOK_TEST_MARK="$mark" DISPLAY=":$n" timeout 60 "$program" </dev/null >"$tmp/case/out" 2>&1 || status=$?
  took=$((SECONDS - start))
  [ "$status" = 1 ] || fail "$name: ended with $status after $took s: $(cat "$tmp/case/out")"
  [ "$took" -le 30 ] || fail "$name: its line came after $took s"
  grep -q -- "$expected" "$tmp/case/out" || fail "$name: not the line expected ($expected): $(cat "$tmp/case/out")"
  [ "$(wc -l <"$tmp/case/out")" = 1 ] || fail "$name: more than one line: $(cat "$tmp/case/out")"
  for _ in $(seq 50); do [ -n "$(alive)" ] || break; sleep 0.1; done
  [ -z "$(alive)" ] || fail "$name: still running: $(alive)"
  rm -rf "$tmp/case"
  echo "$name: one line after $took s, exit status 1"
done <<<"$cases"

# The driver, started by hand on a bus of its own: its line within seconds, and it runs on.
mkdir -m 700 "$tmp/case" "$tmp/case/run"
env -i PATH="$PATH" HOME="$tmp/case" TMPDIR="$tmp/case" XDG_RUNTIME_DIR="$tmp/case/run" BREVOK_ROOT="$tmp/case" \
  BREVOK_TEST_MARK="$mark" DISPLAY=":$n" dbus-run-session -- "$build/bin/hadrel" </dev/null >"$tmp/case/out" 2>&1 &
driver=$!
start=$SECONDS
for _ in $(seq 300); do
  grep -q "^hadrel: no display to show the windows on: they stay offscreen" "$tmp/case/out" && break
  kill -0 "$driver" 2>/dev/null || break
  sleep 0.1
done
took=$((SECONDS - start))
grep -q "^hadrel: no display to show the windows on: they stay offscreen" "$tmp/case/out" ||
  fail "the driver: no word of its windows offscreen after $took s: $(cat "$tmp/case/out")"
kill -0 "$driver" 2>/dev/null || fail "the driver ended: $(cat "$tmp/case/out")"
for p in $(alive | cut -d' ' -f1); do kill -TERM "$p" 2>/dev/null || true; done
wait "$driver" 2>/dev/null || true
echo "the driver: its windows offscreen after $took s"
