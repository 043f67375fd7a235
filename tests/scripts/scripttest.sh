# shellcheck shell=bash
# Sourced by the tests of the scripts: what they share. A test sets $mark first, which every
# process its cases start carries in BREVOK_TEST_MARK, and, for the helpers of its terminal job,
# $tmp, its own folder.

fail() { echo "FAIL: $*" >&2; exit 1; }

# Skips the test (exit status 77) unless every program named is installed.
needtools() {
  local tool
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null; then
      echo "SKIP: '$tool' missing; scripts/deps.sh --headless installs the virtual screen's packages"
      exit 77
    fi
  done
}

# Live processes that carry the test's mark, in any session, read from /proc (a bare machine may
# have no ps): "PID NAME" a line.
alive() {
  local f p
  for f in $(grep -lxzF "BREVOK_TEST_MARK=$mark" /proc/[0-9]*/environ 2>/dev/null); do
    p="${f%/environ}"
    echo "${p#/proc/} $(cat "$p/comm" 2>/dev/null)"
  done
}

# Whether no X server holds display number $1; the first such number from $1 on.
displayfree() { [ ! -e "/tmp/.X$1-lock" ] && [ ! -e "/tmp/.X11-unix/X$1" ]; }
freedisplay() {
  local n="$1"
  while ! displayfree "$n"; do n=$((n + 1)); done
  echo "$n"
}

# Starts a virtual screen of the test's own on the first free display from $1 on (more Xvfb
# arguments follow): its process in $xvfb, its number in $xvfbn. Another program's screen may take
# the number between the look and the start, and the start then ends at once; the lock file says
# whose the display is, and a start that lost it tries the next number.
startxvfb() {
  local n="$1" _
  shift
  for _ in 1 2 3 4 5 6 7 8 9 10; do
    n="$(freedisplay "$n")"
    Xvfb ":$n" "$@" </dev/null >/dev/null 2>&1 &
    xvfb=$!
    for _ in $(seq 300); do
      running "$xvfb" || break
      if [ "$({ tr -dc 0-9 <"/tmp/.X$n-lock"; } 2>/dev/null)" = "$xvfb" ] && [ -e "/tmp/.X11-unix/X$n" ]; then
        # shellcheck disable=SC2034 # read by the test that started it
        xvfbn="$n"
        return 0
      fi
      sleep 0.1
    done
    kill "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
    n=$((n + 1))
  done
  xvfb=""
  return 1
}

# A stand-in repository in folder $1: the real demo script of the sources $2, the build step
# replaced by the programs of the build $3, made before the tests.
standindemo() {
  mkdir -p "$1/scripts"
  cp "$2/scripts/demo.sh" "$2/scripts/sessionbus.sh" "$1/scripts/"
  printf '#!/bin/sh\necho "(build stood in for by %s)"\n' "$3" >"$1/scripts/build.sh"
  chmod +x "$1/scripts/build.sh"
}

# A newcomer without a desktop session or a screen, and without the demo's settings: home and
# temporary folder of its own, $1/home and $1/tmp.
newcomer() {
  unset DISPLAY WAYLAND_DISPLAY XAUTHORITY DBUS_SESSION_BUS_ADDRESS XDG_RUNTIME_DIR XDG_DATA_HOME \
    XDG_CONFIG_HOME BREVOK_ROOT BREVOK_COM_ONLY QT_QPA_PLATFORM BREVOK_DEMO_PROFILE BREVOK_DEMO_PUMPSIM \
    BREVOK_DEMO_COM BREVOK_DEMO_SCREEN
  export HOME="$1/home" TMPDIR="$1/tmp"
  mkdir "$HOME" "$TMPDIR"
}

# The test's terminal job: startjob LINE OUT runs LINE in $tmp/repo in a session of its own, Ctrl-C
# not ignored (as a terminal runs a command; a script's background job would ignore it), output
# to OUT; its number in $job.
startjob() {
  (cd "$tmp/repo" && exec setsid env --default-signal=INT BREVOK_TEST_MARK="$mark" bash -c "$1" \
    </dev/null >"$2" 2>&1) &
  job=$!
}
# Waits (at most $2 s) until file $1 holds a line matching $3, while the job runs.
waitline() {
  local _
  for _ in $(seq $(($2 * 5))); do
    if grep -qs -- "$3" "$1"; then return 0; fi
    kill -0 "$job" 2>/dev/null || break
    sleep 0.2
  done
  grep -qs -- "$3" "$1"
}
# Fails the case $1 unless, within 60 s, nothing of the test's runs and the temporary folder is empty.
nothingleft() {
  local left _
  for _ in $(seq 300); do [ -n "$(alive)" ] || break; sleep 0.2; done
  [ -z "$(alive)" ] || fail "$1: still running: $(alive)"
  left="$(find "$TMPDIR" -mindepth 1)"
  [ -z "$left" ] || fail "$1: left in the temporary folder: $left"
}
# Whether the process $1 still runs (not yet a zombie).
running() {
  local st
  { read -r st <"/proc/$1/stat"; } 2>/dev/null || return 1
  st="${st##*) }"
  [ "${st%% *}" != Z ]
}
# Waits at most $2 s for the terminal job $1, asked to end, to end; its exit status in $status.
# One that runs on is killed with its group, and the wait fails: a test that waited for it without
# a bound would hang until its time-out, saying nothing.
jobended() {
  local n=$(($2 * 5))
  while running "$1" && [ $((n--)) -gt 0 ]; do sleep 0.2; done
  if running "$1"; then
    kill -KILL -- "-$1" 2>/dev/null || kill -KILL "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
    return 1
  fi
  status=0
  wait "$1" || status=$?
}
# The clean-up of a test of jobs: its job asked to end as Ctrl-C asks, what of the test's still
# runs 20 s later killed, $tmp removed.
jobcleanup() {
  local p _
  if [ -n "${job:-}" ]; then kill -INT -- "-$job" 2>/dev/null || true; jobended "$job" 60 || true; fi
  for _ in $(seq 100); do [ -n "$(alive)" ] || break; sleep 0.2; done
  for p in $(alive | cut -d' ' -f1); do kill -KILL "$p" 2>/dev/null || true; done
  rm -rf "$tmp"
}
