#!/usr/bin/env bash
# .ci/run, run by a normal user, against stand-ins of the scripts it calls: it leaves nothing in
# the temporary folder (the sanitizer build's log included), whether it passes or a stage fails,
# prints each stage's time on the clock and CPU time at its end, and gives the sanitizer run the
# programs that start the monitor with a share of each one's cases and the stalled ones.
set -euo pipefail
# shellcheck source=tests/scripts/scripttest.sh
. "$(dirname "$0")/scripttest.sh"
src="${1:?usage: ci_run_test.sh SOURCE_DIR}"
if [ "$(id -u)" = 0 ]; then
  echo "SKIP: as root, .ci/run makes a user of its own and works in /srv"
  exit 77
fi
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

repo="$tmp/repo"
mkdir -p "$repo/.ci" "$repo/scripts" "$tmp/t"
cp "$src/.ci/run" "$src/.ci/cache.cmake" "$repo/.ci/"
# Each stand-in notes its call (its name, the sanitizer's settings, its arguments), spends a
# little CPU, and fails when told to.
for s in deps build test sanitize; do
  cat >"$repo/scripts/$s.sh" <<STUB
#!/usr/bin/env bash
echo "$s \${SANITIZE_BUILD_ONLY:+build-only }\${SANITIZE_SAMPLE:+sample=\$SANITIZE_SAMPLE }\${SANITIZE_ALWAYS:+always=\$SANITIZE_ALWAYS }\$*" >>"$tmp/calls"
for _ in \$(seq 2000); do :; done
echo "($s ran)"
[ "$s" != sanitize ] || [ -z "\${SANITIZE_BUILD_ONLY:-}" ] || exit "\${SANBUILD_STATUS:-0}"
[ "$s" != test ] || exit "\${TEST_STATUS:-0}"
STUB
  chmod +x "$repo/scripts/$s.sh"
done

# run NAME [ENV...]: .ci/run, its output in $tmp/NAME.out, its exit status in $status.
run() {
  local name="$1"
  shift
  : >"$tmp/calls"
  status=0
  env TMPDIR="$tmp/t" "$@" "$repo/.ci/run" >"$tmp/$name.out" 2>&1 || status=$?
  [ -z "$(find "$tmp/t" -mindepth 1)" ] || fail "$name: left in the temporary folder: $(find "$tmp/t" -mindepth 1)"
  for stage in packages build sanitizer-build tests "whole run"; do
    grep -Eq "^  $stage +[0-9]+s +[0-9]+s$" "$tmp/$name.out" || fail "$name: no figures of the stage '$stage': $(cat "$tmp/$name.out")"
  done
}

run passed
[ "$status" = 0 ] || fail "passed: exit status $status: $(cat "$tmp/passed.out")"
grep -Eq "^  sanitizer-tests +[0-9]+s +[0-9]+s$" "$tmp/passed.out" || fail "passed: no figures of the sanitizer tests: $(cat "$tmp/passed.out")"
grep -q "^sanitize build-only .*monitor_fault_tests" "$tmp/calls" || fail "passed: no sanitizer build of the monitor's programs: $(cat "$tmp/calls")"
grep -q "^sanitize sample=10 always=Stalled .*monitor_fault_tests" "$tmp/calls" ||
  fail "passed: the monitor's programs not run with a share of each one's cases: $(cat "$tmp/calls")"
grep -q "^sanitize [a-z_ ]*platform_tests" "$tmp/calls" || fail "passed: the parsers' programs not run whole: $(cat "$tmp/calls")"

run sanitizerbuild SANBUILD_STATUS=1
[ "$status" != 0 ] || fail "a failed sanitizer build passed: $(cat "$tmp/sanitizerbuild.out")"
grep -q "(sanitize ran)" "$tmp/sanitizerbuild.out" || fail "the failed sanitizer build's log not shown: $(cat "$tmp/sanitizerbuild.out")"

run tests TEST_STATUS=3
[ "$status" = 3 ] || fail "failed tests: exit status $status, not the tests' 3: $(cat "$tmp/tests.out")"
if grep -q "sample=" "$tmp/calls"; then fail "failed tests: the sanitizer tests ran all the same: $(cat "$tmp/calls")"; fi
echo ".ci/run leaves nothing, passed or failed, and prints its stages' figures"
