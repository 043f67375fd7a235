#!/usr/bin/env bash
# Builds test programs with the address and undefined-behaviour sanitizers in a build folder of
# their own and runs their tests on a private D-Bus session, windows offscreen.
#   scripts/sanitize.sh PROGRAM...      e.g. scripts/sanitize.sh shared_pumpreply_tests
#   SANITIZE_BUILD_DIR  build folder (default: build-sanitize beside build/)
#   SANITIZE_BUILD_ONLY=1  builds them and runs nothing
#   TEST_JOBS  tests at once (default, as scripts/test.sh: the number of cores, at least 8)
#   SANITIZE_SAMPLE  N: of each program one case in N runs (chosen by its name, at least one a
#                    program; default 1, every case); the log says how many of each
#   SANITIZE_ALWAYS  a pattern: the cases whose names match it run besides (awk's pattern)
#   SANITIZE_CTEST  more arguments to ctest, which choose among those cases (by name: "-R Stalled")
# The programs the tests start (hadrel, pumpsim, ...) are built with the sanitizers as well, as
# the test programs depend on them.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
build="${SANITIZE_BUILD_DIR:-$repo/build-sanitize}"
[ $# -ge 1 ] || { echo "usage: scripts/sanitize.sh PROGRAM..." >&2; exit 2; }
"$repo/scripts/deps.sh"
# -O1 and line tables only: quick to build, fast enough to run, and stack traces with lines. The
# tests' own code at -O0, which compiles in half the time: what runs under test is the programs'
# and libraries' code.
flags="-O1 -g1 -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=None -DBREVOK_TEST_OPTIMISATION=-O0 \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build "$build" -j "$(nproc)" --target "$@"
[ "${SANITIZE_BUILD_ONLY:-0}" = 1 ] && exit 0
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
# Leaks that are Qt's own, not this code's (the file says which and why).
export LSAN_OPTIONS="suppressions=$repo/tests/support/lsan-suppressions.txt${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
# As in the main test run, a folder of the run's own, gone with it: the lists of cases, the
# tests' temporary folder (a short name: their paths begin with it) and the programs' runtime
# folder (else Qt makes /tmp/runtime-$USER and leaves it).
work="$(mktemp -d "${TMPDIR:-/tmp}/brevok.XXXX")"
trap 'rm -rf "$work"' EXIT
export TMPDIR="$work"
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  export XDG_RUNTIME_DIR="$work/runtime"
  mkdir -m 700 "$XDG_RUNTIME_DIR"
fi
# The cases: of each program its share, by CTest's numbers in the whole list (not narrowed by
# labels, which would number them anew).
sample="${SANITIZE_SAMPLE:-1}"
[[ "$sample" =~ ^[1-9][0-9]*$ ]] || { echo "scripts/sanitize.sh: SANITIZE_SAMPLE is no number: $sample" >&2; exit 2; }
# shellcheck source=scripts/sanitizecases.sh
. "$repo/scripts/sanitizecases.sh"
listcases "$build" "$@" >"$work/cases"
for program in "$@"; do
  grep -q "^$program " "$work/cases" || { echo "scripts/sanitize.sh: $program has no cases in $build" >&2; exit 1; }
done
share="every case of each program"
[ "$sample" = 1 ] || share="one in $sample of each program's cases${SANITIZE_ALWAYS:+, and those named $SANITIZE_ALWAYS}"
echo "Cases under the sanitizers ($share):"
samplecases "$sample" "${SANITIZE_ALWAYS:-}" "$work/chosen" <"$work/cases"
# As many at once as the main test run: the tests against the driver mostly wait on the line.
jobs="${TEST_JOBS:-$(( $(nproc) > 8 ? $(nproc) : 8 ))}"
# shellcheck disable=SC2086 # one argument per word
dbus-run-session -- ctest --test-dir "$build" -j "$jobs" --output-on-failure --no-tests=error \
  -I "0,0,0,$(paste -sd, "$work/chosen")" ${SANITIZE_CTEST:-}
