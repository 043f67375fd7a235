#!/usr/bin/env bash
# bench/run against a stand-in cmake in a copy of the repository's scripts: the benchmark build
# goes to a folder of its own beside build/, never into the main build's build/bench (whose test
# list would then pull a second, unbuilt copy of every test into the main build's ctest), and an
# older benchmark cache found there is taken away; the run shows the machine's load beside the
# figures and fails when the targets are missed.
set -euo pipefail
src="${1:?usage: bench_run_test.sh SOURCE_DIR}"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

repo="$tmp/repo"
mkdir -p "$repo/bench/engine" "$repo/scripts" "$repo/build/bench" "$tmp/path"
cp "$src/bench/run" "$repo/bench/run"
cp "$src/bench/CMakeLists.txt" "$repo/bench/CMakeLists.txt"
printf '#!/bin/sh\nexit 0\n' >"$repo/scripts/deps.sh"
chmod +x "$repo/scripts/deps.sh"
# The main build's own bench folder as a main build leaves it, plus the cache an older
# bench/run configured there.
echo "# main build" >"$repo/build/bench/CTestTestfile.cmake"
touch "$repo/build/bench/CMakeCache.txt"

# cmake: records its calls; a configure makes the cache, a build makes the benchmark program.
cat >"$tmp/path/cmake" <<'STUB'
#!/usr/bin/env bash
echo "$*" >>"$CMAKE_CALLS"
while [ $# -gt 0 ]; do
  case "$1" in
    -B) mkdir -p "$2"; touch "$2/CMakeCache.txt"; shift ;;
    --build) dir="$2"; shift ;;
    --target) mkdir -p "$dir/bin"; printf '#!/bin/sh\necho "ran %s $*"\n[ -z "$BENCH_OUTPUT" ] || cat "$BENCH_OUTPUT"\nexit ${BENCH_STATUS:-0}\n' "$2" >"$dir/bin/$2"; chmod +x "$dir/bin/$2"; shift ;;
  esac
  shift
done
STUB
chmod +x "$tmp/path/cmake"
export CMAKE_CALLS="$tmp/calls" PATH="$tmp/path:$PATH"
unset BENCH_BUILD

fail() { echo "FAIL: $*" >&2; exit 1; }

out="$("$repo/bench/run" engine --seconds 1 2>"$tmp/err")" || fail "bench/run engine: $(cat "$tmp/err")"
[ "$(head -n 1 <<<"$out")" = "ran bench_engine --seconds 1" ] || fail "the benchmark's own output, got: $out"
grep -q -- "-B $repo/build-bench " "$tmp/calls" || fail "configured elsewhere than build-bench: $(cat "$tmp/calls")"
if grep -q -- "$repo/build/" "$tmp/calls"; then fail "touched the main build: $(cat "$tmp/calls")"; fi
[ ! -e "$repo/build/bench/CMakeCache.txt" ] || fail "the older benchmark cache in build/bench stayed"
[ "$(cat "$repo/build/bench/CTestTestfile.cmake")" = "# main build" ] || fail "the main build's test list changed"
grep -q "building bench_engine" "$tmp/err" || fail "no progress shown: $(cat "$tmp/err")"

# The machine's load goes beside the figures, in front of the targets; the verdict stays the last
# line, and a missed target or a failed benchmark is a failed run.
cat >"$tmp/figures" <<'OUT'
replies_per_s=34.2 cpu_pct=0.9
targets: the engine's own
target cpu_pct 0.9 < 1.0: met
target met
OUT
out="$(BENCH_OUTPUT="$tmp/figures" "$repo/bench/run" engine 2>"$tmp/err")" || fail "a met target failed: $(cat "$tmp/err")"
[ "$(sed -n 2p <<<"$out")" = "replies_per_s=34.2 cpu_pct=0.9" ] || fail "figures not kept in place: $out"
sed -n 3p <<<"$out" | grep -Eq "^machine load \(1-, 5- and 15-minute averages, [0-9]+ cores\): [0-9.]+ [0-9.]+ [0-9.]+ at the start, [0-9.]+ [0-9.]+ [0-9.]+ at the end$" ||
  fail "no load in front of the targets: $out"
[ "$(tail -n 1 <<<"$out")" = "target met" ] || fail "the verdict is not the last line: $out"

sed -i 's/: met$/: missed/; s/^target met$/target missed/' "$tmp/figures"
status=0
out="$(BENCH_OUTPUT="$tmp/figures" "$repo/bench/run" engine 2>"$tmp/err")" || status=$?
[ "$status" -ne 0 ] || fail "a missed target exited 0"
[ "$(tail -n 1 <<<"$out")" = "target missed" ] || fail "the verdict is not the last line: $out"
grep -q "target missed" "$tmp/err" || fail "no word of the missed target: $(cat "$tmp/err")"

status=0
out="$(BENCH_STATUS=3 "$repo/bench/run" engine 2>"$tmp/err")" || status=$?
[ "$status" -eq 3 ] || fail "the benchmark's own failure not passed on: exit $status"
grep -q "^machine load" <<<"$out" || fail "no load after a benchmark without targets: $out"
grep -q "failed (exit status 3)" "$tmp/err" || fail "the failure not said: $(cat "$tmp/err")"

# A name that is no benchmark is refused before anything is built.
: >"$tmp/calls"
if "$repo/bench/run" nosuch 2>"$tmp/err"; then fail "bench/run nosuch succeeded"; fi
grep -q "no benchmark 'nosuch'" "$tmp/err" || fail "no clear refusal: $(cat "$tmp/err")"
[ ! -s "$tmp/calls" ] || fail "built for an unknown name: $(cat "$tmp/calls")"
echo "bench/run keeps to build-bench, prints the load and fails on a missed target"
