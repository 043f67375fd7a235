# The seeded line run (driver_linechaos_tests) for scripts/mutants.sh: what it builds and how one
# seed runs, for the minute CI gives it, ending at its first broken invariant.
# shellcheck shell=bash
# shellcheck disable=SC2034 # read by scripts/mutants.sh
targets=(driver_linechaos_tests)

# runseed SEED BUILD: 0 nothing broken, 1 an invariant broken, 2 the run could not be made.
runseed() {
  local seed="$1" build="$2" tmp status=0
  tmp="$(mktemp -d "${TMPDIR:-/tmp}/linechaos.XXXX")"
  # A session of its own, so that nothing the run started (its bus, the driver) outlives it.
  setsid env QT_QPA_PLATFORM=offscreen TMPDIR="$tmp" BREVOK_CHAOS_SEED="$seed" BREVOK_CHAOS_SECONDS=60 \
    BREVOK_CHAOS_STOP_AT_FIRST=1 "$build/tests/driver_linechaos_tests" >"$tmp/out" 2>&1 &
  local run=$!
  wait "$run" || status=$?
  kill -KILL -- "-$run" 2>/dev/null || true
  cat "$tmp/out"
  local verdict=2
  if grep -q "first violation at" "$tmp/out"; then
    verdict=1
  elif [ "$status" -eq 0 ] && grep -q "^\[  PASSED  \] 1 test" "$tmp/out"; then
    verdict=0
  fi
  rm -rf "$tmp"
  return "$verdict"
}
