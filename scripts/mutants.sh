#!/usr/bin/env bash
# scripts/mutants.sh SUITE [MUTANT...]: the gauge of a seeded run. Each mend the run guards is kept
# as a small patch that undoes it (tests/mutants/SUITE/*.patch); this applies each in turn to a
# scratch copy of the working tree, builds the run and runs it for CI's length with fresh seeds,
# and prints per mutant how many seeds caught it and how soon. A run that misses a mutant guards
# less than it claims. The unchanged code runs first with the same seeds: it must break nothing.
# It builds, and takes the machine for minutes: run it on demand, never in CI.
#   MUTANT_SEEDS  seeds per mutant (default 5), all fresh unless MUTANT_SEED_LIST gives them
#   MUTANT_JOBS   seeds run at once (default: all of a mutant's seeds)
#   MUTANT_DIR    the scratch copy and its build (default: build-mutants/SUITE in the repository)
# Each suite's tests/mutants/SUITE/suite.sh sets `targets` (what to build) and defines
# `runseed SEED BUILD`, which runs one seed for CI's length and exits 0 when nothing was broken,
# 1 when an invariant was (the mutant caught), anything else when the run could not be made; a
# line "first violation at N s" in its output says how soon. A patch's lines before its first
# "diff --git" say what it undoes; its first line is the table's description.
# A patch that no longer applies is said in the table, never skipped silently.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"

usage() { echo "usage: scripts/mutants.sh SUITE [MUTANT...]   suites: $(ls "$repo/tests/mutants" | tr '\n' ' ')" >&2; exit 2; }
[ $# -ge 1 ] || usage
suite="$1"; shift
[[ "$suite" =~ ^[a-z0-9-]+$ ]] && [ -f "$repo/tests/mutants/$suite/suite.sh" ] || usage
seeds="${MUTANT_SEEDS:-5}"
[[ "$seeds" =~ ^[1-9][0-9]*$ ]] || { echo "scripts/mutants.sh: MUTANT_SEEDS is a count, not '$seeds'" >&2; exit 2; }
jobs="${MUTANT_JOBS:-$seeds}"
[[ "$jobs" =~ ^[1-9][0-9]*$ ]] || { echo "scripts/mutants.sh: MUTANT_JOBS is a count, not '$jobs'" >&2; exit 2; }
work="${MUTANT_DIR:-$repo/build-mutants/$suite}"
src="$work/src"
build="$work/build"
logs="$work/logs"

# shellcheck source=/dev/null
source "$repo/tests/mutants/$suite/suite.sh"
declare -p targets >/dev/null 2>&1 && declare -F runseed >/dev/null ||
  { echo "scripts/mutants.sh: tests/mutants/$suite/suite.sh sets no targets or defines no runseed" >&2; exit 2; }

patches=()
if [ $# -gt 0 ]; then
  for m in "$@"; do
    p="$repo/tests/mutants/$suite/$m.patch"
    [ -f "$p" ] || { echo "scripts/mutants.sh: no mutant '$m' in tests/mutants/$suite" >&2; exit 2; }
    patches+=("$p")
  done
else
  shopt -s nullglob
  patches=("$repo"/tests/mutants/"$suite"/*.patch)
fi
[ ${#patches[@]} -gt 0 ] || { echo "scripts/mutants.sh: no patches in tests/mutants/$suite" >&2; exit 2; }

# The seeds: the same for every mutant and the unchanged code, so that a mutant's misses are not
# a matter of luckier draws.
seedlist=()
if [ -n "${MUTANT_SEED_LIST:-}" ]; then
  read -r -a seedlist <<<"$MUTANT_SEED_LIST"
  seeds=${#seedlist[@]}
else
  for _ in $(seq "$seeds"); do seedlist+=("$(od -An -N4 -tu4 /dev/urandom | tr -d ' ')"); done
fi

# The scratch copy: the working tree as it stands (tracked and untracked files, not the build
# folders), synchronised so that unchanged files keep their times and the build stays incremental.
# A changed file takes the time of its copy: its own time may be older than what an earlier gauge
# built from a mutant of it, which the build would then keep.
mkdir -p "$src" "$logs"
( cd "$repo" && git ls-files -z --cached --others --exclude-standard ) |
  while IFS= read -r -d '' f; do
    [ -f "$repo/$f" ] || continue
    cmp -s "$repo/$f" "$src/$f" 2>/dev/null && continue
    mkdir -p "$src/$(dirname "$f")"
    cp "$repo/$f" "$src/$f"
  done
export CCACHE_BASEDIR="$src" CCACHE_NOHASHDIR=true

# git apply on the copy alone: the repository around it (build-mutants/ lies in it) is not looked for.
scratchgit() { GIT_CEILING_DIRECTORIES="$work" git -C "$src" "$@"; }
buildit() { BUILD_DIR="$build" "$src/scripts/build.sh" "${targets[@]}" >"$1" 2>&1; }

# One seed: its status and how soon it broke something ("-" when it did not).
runone() {
  local seed="$1" log="$2" status=0 began=$SECONDS at
  runseed "$seed" "$build" >"$log" 2>&1 || status=$?
  at="$(sed -n 's/.*first violation at \([0-9.]*\) s.*/\1/p' "$log" | head -n 1)"
  [ -n "$at" ] || at="$((SECONDS - began))"
  echo "$status $at" >"$log.result"
}

# Runs every seed of one variant; prints "caught/total times" or the failure that kept it from
# running.
gauge() {
  local name="$1" i running=0 caught=0 errors=0 times=() s t
  for i in "${!seedlist[@]}"; do
    runone "${seedlist[$i]}" "$logs/$name.$i.log" &
    running=$((running + 1))
    if [ "$running" -ge "$jobs" ]; then wait -n || true; running=$((running - 1)); fi
  done
  wait || true
  for i in "${!seedlist[@]}"; do
    read -r s t <"$logs/$name.$i.log.result"
    case "$s" in
      0) ;;
      1) caught=$((caught + 1)); times+=("${t}s") ;;
      *) errors=$((errors + 1)); times+=("error $s") ;;
    esac
  done
  if [ "$errors" -gt 0 ]; then
    echo "$caught of $seeds (${times[*]}; $errors could not run: $logs/$name.*.log)"
  else
    echo "$caught of $seeds${times:+ (${times[*]})}"
  fi
}

row() { printf '| %s | %s | %s |\n' "$1" "$2" "$3"; }
echo "mutant gauge of $suite: seeds ${seedlist[*]}, $jobs at once, machine load $(cut -d' ' -f1-3 /proc/loadavg)"
row "mutant" "what it undoes" "seeds that caught it (seconds to the first violation)"
row "---" "---" "---"
buildit "$logs/build-unchanged.log" || { echo "scripts/mutants.sh: the unchanged code does not build: $logs/build-unchanged.log" >&2; exit 1; }
row "(none)" "the code as it stands: must be 0" "$(gauge unchanged)"
for p in "${patches[@]}"; do
  name="$(basename "$p" .patch)"
  what="$(sed -n '1{/^diff --git/!p}' "$p")"
  if ! scratchgit apply --check "$p" 2>"$logs/$name.apply.log"; then
    row "$name" "$what" "does not apply to this code: $(head -n 1 "$logs/$name.apply.log")"
    continue
  fi
  scratchgit apply "$p"
  if buildit "$logs/$name.build.log"; then
    row "$name" "$what" "$(gauge "$name")"
  else
    row "$name" "$what" "does not build: $logs/$name.build.log"
  fi
  scratchgit apply -R "$p"
done
echo "machine load at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
