# The monitor's seeded swap run (SwapChaos in monitor_fault_tests), sourced by scripts/mutants.sh.
# shellcheck shell=bash
# shellcheck source=tests/mutants/sidebyside.sh
source "$(dirname "${BASH_SOURCE[0]}")/../sidebyside.sh"
targets=(monitor_fault_tests kaliver hadrel pumpsim)

# The run's cases, side by side as CI runs them: the whole mix and the two aimed at a family (the
# typing and links ones also, which CI does not run yet).
swapcases=(SwappedPumpsGetOnlyTheChangesClickedOnTheirOwnPanelAndNoKeyIsLost
  DISABLED_KeysTypedThroughPortPicksAndMovesAreKeptOrTold
  DISABLED_TheChosenPortAndADriverStartedAnewReachOnlyThePumpShown)

# swapcase SEED BUILD CASE: one case for CI's length (a minute) with SEED, on a session bus and in
# a temporary folder of its own; its output, and its exit status.
swapcase() {
  local seed="$1" build="$2" name="$3" run status=0
  run="$(mktemp -d "${TMPDIR:-/tmp}/brevok.XXXX")"
  mkdir -m 700 "$run/runtime"
  sed "s|<listen>[^<]*</listen>|<listen>unix:dir=$run</listen>|" /usr/share/dbus-1/session.conf >"$run/bus.conf"
  env TMPDIR="$run" XDG_RUNTIME_DIR="$run/runtime" QT_QPA_PLATFORM=offscreen BREVOK_TEST_RUN="$run" \
    BREVOK_CHAOS_SEED="$seed" BREVOK_CHAOS_SECONDS=60 \
    dbus-run-session --config-file="$run/bus.conf" -- \
    "$build/tests/monitor_fault_tests" --gtest_also_run_disabled_tests --gtest_filter="SwapChaos.$name" >"$run/out.log" 2>&1 || status=$?
  cat "$run/out.log"
  rm -rf "$run"
  return "$status"
}

# runseed SEED BUILD: every case with SEED; 0 when nothing broke, 1 when an invariant did (the
# earliest "first violation at N s" of the cases printed first), 2 when a case could not be made
# (a set-up that failed, a crash).
runseed() {
  sidebyside "swap chaos" swapcase 0 "$1" "$2" "${swapcases[@]}"
}
