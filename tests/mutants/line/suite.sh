# The seeded line run (driver_linechaos_tests) for scripts/mutants.sh: what it builds and how one
# seed runs: every part of the run side by side, as CI runs them, each for the minute CI gives it
# and ended at its first broken invariant.
# shellcheck shell=bash
# shellcheck source=tests/mutants/sidebyside.sh
source "$(dirname "${BASH_SOURCE[0]}")/../sidebyside.sh"
# shellcheck disable=SC2034 # read by scripts/mutants.sh
targets=(driver_linechaos_tests)

# The run's parts, one case each.
lineparts=(LossesAndRecoveriesBreakNoInvariant WritesAndTheirLinksBreakNoInvariant
  PacesAndPumpsInTurnBreakNoInvariant BurstsAndCopiesBreakNoInvariant
  BlankWritesAndCalmStretchesBreakNoInvariant)

# linepart SEED BUILD CASE: one part for CI's minute with SEED, in a temporary folder of its own;
# its output, and its exit status.
linepart() {
  local seed="$1" build="$2" name="$3" tmp status=0
  tmp="$(mktemp -d "${TMPDIR:-/tmp}/linechaos.XXXX")"
  # A session of its own, so that nothing the run started (its bus, the driver) outlives it.
  setsid env QT_QPA_PLATFORM=offscreen TMPDIR="$tmp" BREVOK_CHAOS_SEED="$seed" BREVOK_CHAOS_SECONDS=60 \
    BREVOK_CHAOS_STOP_AT_FIRST=1 "$build/tests/driver_linechaos_tests" --gtest_filter="LineChaos.$name" >"$tmp/out" 2>&1 &
  local run=$!
  wait "$run" || status=$?
  kill -KILL -- "-$run" 2>/dev/null || true
  cat "$tmp/out"
  rm -rf "$tmp"
  return "$status"
}

# runseed SEED BUILD: every part with SEED; 0 when nothing broke, 1 when an invariant did (the
# earliest "first violation at N s" of the parts printed first), 2 when a part could not be made
# (a set-up that failed, a crash).
runseed() {
  sidebyside "line chaos" linepart 1 "$1" "$2" "${lineparts[@]}"
}
