#!/usr/bin/env bash
# Builds everything and runs every test on a private D-Bus session, windows offscreen. What the run
# makes in the temporary folder (its bus's socket, the tests' folders, a crashed test's files, the
# programs' runtime folder) lies in one folder of its own, which goes at the run's end however it
# ends: finished, Ctrl-C, a closed terminal or a signal to this script.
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

# A short name: the tests' folders, and the paths some windows show, lie below it.
run="$(mktemp -d "${TMPDIR:-/tmp}/brevok.XXXX")"
tests=""
# The run's processes: each carries the run's folder in its environment, also one that a test
# started in a session of its own (a demo).
ofrun() {
  local f p
  for f in $(grep -lxzF "BREVOK_TEST_RUN=$run" /proc/[0-9]*/environ 2>/dev/null); do
    p="${f%/environ}"
    echo "${p#/proc/}"
  done
}
# Stopped, the tests are asked to end (their own clean-ups run: a script test stops the demos it
# started), made to after 30 s; then the folder goes.
cleanup() {
  trap '' INT TERM HUP
  local left n=0
  if [ -n "$tests" ]; then
    kill -TERM -- "-$tests" 2>/dev/null || true
    left="$(ofrun)"
    # shellcheck disable=SC2086 # one number per word
    [ -z "$left" ] || kill -TERM $left 2>/dev/null || true
    while left="$(ofrun)" && [ -n "$left" ] && [ $((n++)) -lt 300 ]; do sleep 0.1; done
    # shellcheck disable=SC2086
    [ -z "$left" ] || kill -KILL $left 2>/dev/null || true
    wait 2>/dev/null || true
  fi
  rm -rf "$run"
}
onsignal() {
  echo "scripts/test.sh: $1: the tests are stopped, and their temporary folder $run goes" >&2
  exit "$2"
}
trap cleanup EXIT
trap 'onsignal Ctrl-C 130' INT
trap 'onsignal SIGTERM 143' TERM
trap 'onsignal "a hang-up" 129' HUP

export TMPDIR="$run"
# Without a session's runtime folder Qt makes /tmp/runtime-$USER and says so in every program.
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  export XDG_RUNTIME_DIR="$run/runtime"
  mkdir -m 700 "$XDG_RUNTIME_DIR"
fi
# The system's session bus with its socket in the run's folder: dbus-run-session's own, in /tmp,
# would stay there after Ctrl-C, which ends the bus before it can remove it.
listen="$(printf '%s' "unix:dir=$run" | sed 's/&/\&amp;/g; s/</\&lt;/g; s/>/\&gt;/g; s/[\|&]/\\&/g')"
sed "s|<listen>[^<]*</listen>|<listen>$listen</listen>|" /usr/share/dbus-1/session.conf >"$run/bus.conf"
grep -q "<listen>unix:dir=" "$run/bus.conf" || { echo "scripts/test.sh: no <listen> in /usr/share/dbus-1/session.conf" >&2; exit 1; }

# Tests run on private roots: the user's real data folder must come out of a run as it went in.
data="${BREVOK_ROOT:-$HOME}/BrevokLN2pump"
snapshot() { [ -d "$data" ] && find "$data" -printf '%P %y %s %T@\n' | sort; true; }
before="$(snapshot)"
status=0
# In a session of its own, so that Ctrl-C and a closed terminal reach the tests only through here;
# Ctrl-C's signal is not ignored there (as it would be for a job this script starts).
setsid env --default-signal=INT,QUIT BREVOK_TEST_RUN="$run" dbus-run-session --config-file="$run/bus.conf" -- \
  ctest --test-dir "$build" -j "$jobs" --output-on-failure --no-tests=error "$@" &
tests=$!
wait "$tests" || status=$?
tests=""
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
  echo "FAILED: the test run changed the real data folder $data (a monitor or driver of yours running meanwhile writes there too):" >&2
  diff <(echo "$before") <(echo "$after") | head -40 >&2
  [ "$status" -ne 0 ] || status=1
fi
exit "$status"
