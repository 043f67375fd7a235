# The monitor's seeded swap run (SwapChaos in monitor_fault_tests), sourced by scripts/mutants.sh.
# shellcheck shell=bash
targets=(monitor_fault_tests kaliver hadrel pumpsim)

# runseed SEED BUILD: the run for CI's length (a minute) with SEED, on a session bus and in a
# temporary folder of its own; 0 when nothing broke, 1 when an invariant did ("first violation at
# N s" in the output), 2 when the run could not be made (a set-up that failed, a crash).
runseed() {
  local seed="$1" build="$2" run status=0
  run="$(mktemp -d "${TMPDIR:-/tmp}/brevok.XXXX")"
  mkdir -m 700 "$run/runtime"
  sed "s|<listen>[^<]*</listen>|<listen>unix:dir=$run</listen>|" /usr/share/dbus-1/session.conf >"$run/bus.conf"
  env TMPDIR="$run" XDG_RUNTIME_DIR="$run/runtime" QT_QPA_PLATFORM=offscreen BREVOK_TEST_RUN="$run" \
    BREVOK_CHAOS_SEED="$seed" BREVOK_CHAOS_SECONDS=60 \
    dbus-run-session --config-file="$run/bus.conf" -- \
    "$build/tests/monitor_fault_tests" --gtest_filter='SwapChaos.*' >"$run/out.log" 2>&1 || status=$?
  cat "$run/out.log"
  if grep -q "first violation at" "$run/out.log"; then
    status=1
  elif [ "$status" -ne 0 ]; then
    status=2
  fi
  rm -rf "$run"
  return "$status"
}
