# Shared by the suites that run several cases of one seed side by side (sourced by their
# suite.sh): runs each case, then prints the earliest "first violation at N s" and every case's
# output under its name.
# shellcheck shell=bash

# sidebyside LABEL RUNNER MUSTPASS SEED BUILD CASE...: RUNNER SEED BUILD CASE runs one case and
# prints its output; 0 when nothing broke, 1 when an invariant did, 2 when a case could not be made
# (it failed without a broken invariant, or with MUSTPASS=1 ended without gtest's passing line).
sidebyside() {
  local label="$1" runner="$2" mustpass="$3" seed="$4" build="$5"
  shift 5
  local cases=("$@") out i status=0 pids=() first made
  out="$(mktemp -d "${TMPDIR:-/tmp}/brevok-cases.XXXX")"
  for i in "${!cases[@]}"; do
    "$runner" "$seed" "$build" "${cases[$i]}" >"$out/$i.log" 2>&1 &
    pids+=($!)
  done
  for i in "${!pids[@]}"; do
    wait "${pids[$i]}" && echo 0 >"$out/$i.status" || echo $? >"$out/$i.status"
  done
  first="$(sed -n 's/.*first violation at \([0-9.]*\) s.*/\1/p' "$out"/*.log | sort -g | head -n 1)"
  [ -z "$first" ] || echo "$label: first violation at $first s (the earliest of the cases)"
  for i in "${!cases[@]}"; do
    echo "=== ${cases[$i]} (exit $(cat "$out/$i.status"))"
    cat "$out/$i.log"
    made=1
    [ "$(cat "$out/$i.status")" -eq 0 ] || made=0
    [ "$mustpass" = 1 ] && ! grep -q "^\[  PASSED  \] 1 test" "$out/$i.log" && made=0
    if grep -q "first violation at" "$out/$i.log"; then
      status=1
    elif [ "$made" = 0 ] && [ "$status" -eq 0 ]; then
      status=2
    fi
  done
  rm -rf "$out"
  return "$status"
}
