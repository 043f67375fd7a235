#!/usr/bin/env bash
# Builds everything and runs every test on a private D-Bus session, windows offscreen.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$repo/build}"
# The virtual screen's packages too: a test runs the demo on one, as the README shows it.
"$repo/scripts/deps.sh" --headless
"$repo/scripts/build.sh"
export QT_QPA_PLATFORM=offscreen
# Most tests wait on the simulated pump's line in real time rather than compute: at least eight run
# at once, also on a machine of fewer cores.
jobs="${TEST_JOBS:-$(( $(nproc) > 8 ? $(nproc) : 8 ))}"

# Without a session's runtime folder Qt makes /tmp/runtime-$USER and says so in every program:
# the run gets one of its own, gone with it.
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  XDG_RUNTIME_DIR="$(mktemp -d "${TMPDIR:-/tmp}/brevok-test-runtime.XXXXXX")"
  export XDG_RUNTIME_DIR
  trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
fi

# Tests run on private roots: the user's real data folder must come out of a run as it went in.
data="${BREVOK_ROOT:-$HOME}/BrevokLN2pump"
snapshot() { [ -d "$data" ] && find "$data" -printf '%P %y %s %T@\n' | sort; true; }
before="$(snapshot)"
status=0
dbus-run-session -- ctest --test-dir "$build" -j "$jobs" --output-on-failure --no-tests=error "$@" || status=$?
after="$(snapshot)"
# Serial ports' lock files of the old scheme whose process is gone (a killed program that still
# made one): named, with their owner, since another user's such file refuses the port to others
# until it is removed. Our programs make none.
for folder in $(realpath -e /run/lock /var/lock 2>/dev/null | sort -u); do
  for lock in "$folder"/LCK..*; do
    [ -f "$lock" ] || continue
    pid="$(head -n 1 "$lock" 2>/dev/null | tr -d ' ')"
    case "$pid" in ''|*[!0-9]*) pid="" ;; esac
    if [ -z "$pid" ] || [ ! -d "/proc/$pid" ]; then
      echo "stale serial lock file left: $lock (PID ${pid:-none}, gone; owner $(stat -c %U "$lock"))" >&2
    fi
  done
done
if [ "$before" != "$after" ]; then
  echo "FAILED: the test run changed the real data folder $data (a demo running meanwhile writes there too):" >&2
  diff <(echo "$before") <(echo "$after") | head -40 >&2
  [ "$status" -ne 0 ] || status=1
fi
exit "$status"
