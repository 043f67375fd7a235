# The firmware bench (firmwarebench_tests) for scripts/mutants.sh: the whole monitor, the real
# driver and avrdude, pumpsim and stk500sim, for CI's rounds (the bench's own default).
# shellcheck shell=bash
targets=(firmwarebench_tests hadrel)

# runseed SEED BUILD: 0 when no invariant broke, 1 when one did, 2 when the bench could not run.
# The bench prints "first violation at N s" itself.
runseed() {
  local seed="$1" build="$2" run status=0 out
  run="$(mktemp -d "${TMPDIR:-/tmp}/brevok-bench.XXXX")"
  mkdir -m 700 "$run/runtime"
  out="$run/bench.log"
  TMPDIR="$run" XDG_RUNTIME_DIR="$run/runtime" QT_QPA_PLATFORM=offscreen BREVOK_BENCH_SEED="$seed" \
    "$build/tests/firmwarebench_tests" --gtest_filter=Bench.RandomRoundsBreakNoInvariant >"$out" 2>&1 || status=$?
  cat "$out"
  if grep -q "^bench seed $seed: .*, 0 invariants broken" "$out" && [ "$status" -eq 0 ]; then
    status=0
  elif grep -q "^bench seed $seed: .*, [1-9][0-9]* invariants broken" "$out"; then
    status=1
  else
    status=2
  fi
  rm -rf "$run"
  return "$status"
}
