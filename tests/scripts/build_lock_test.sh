#!/usr/bin/env bash
# scripts/build.sh against a stand-in cmake in a copy of the repository's scripts: two builds of
# one folder started together (two demos in the same second) run one after the other, the second
# saying that it waits, instead of two configures and two ninjas spoiling each other's files
# ("ninja: error: failed recompaction"). Builds of two folders do not wait for each other.
set -euo pipefail
src="${1:?usage: build_lock_test.sh SOURCE_DIR}"
tmp="$(mktemp -d)"
pids=()
cleanup() {
  touch "$tmp/release-first" "$tmp/release-other"
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT

repo="$tmp/repo"
mkdir -p "$repo/scripts" "$tmp/path"
cp "$src/scripts/build.sh" "$repo/scripts/build.sh"
printf '#!/bin/sh\nexit 0\n' >"$repo/scripts/deps.sh"
chmod +x "$repo/scripts/deps.sh"

# cmake: notes each configure and build with the build's name (BUILD_NAME) and folder; a build
# named in HOLD waits until the file release-<name> appears (at most 60 s).
cat >"$tmp/path/cmake" <<'STUB'
#!/usr/bin/env bash
step=configure
dir=""
while [ $# -gt 0 ]; do
  case "$1" in
    -B) dir="$2"; shift ;;
    --build) step=build; dir="$2"; shift ;;
  esac
  shift
done
echo "$BUILD_NAME $step start $dir" >>"$CALLS"
if [ "$step" = build ] && [ "${HOLD:-}" = "$BUILD_NAME" ]; then
  for _ in $(seq 600); do [ -e "$TMPDIR_TEST/release-$BUILD_NAME" ] && break; sleep 0.1; done
fi
echo "$BUILD_NAME $step end $dir" >>"$CALLS"
STUB
chmod +x "$tmp/path/cmake"
export CALLS="$tmp/calls" TMPDIR_TEST="$tmp" PATH="$tmp/path:$PATH"
unset BUILD_DIR BUILD_CACHE_INIT DEBUG_INFO
: >"$CALLS"

fail() { echo "FAIL: $*" >&2; echo "calls:" >&2; cat "$CALLS" >&2; exit 1; }
# Waits (at most 30 s) until the command succeeds.
waitfor() {
  local n
  for n in $(seq 300); do
    if "$@"; then return 0; fi
    sleep 0.1
  done
  return 1
}

BUILD_NAME=first HOLD=first "$repo/scripts/build.sh" >"$tmp/first.out" 2>"$tmp/first.err" &
pids+=($!)
first=$!
waitfor grep -q "^first build start" "$CALLS" || fail "the first build did not start"
BUILD_NAME=second "$repo/scripts/build.sh" >"$tmp/second.out" 2>"$tmp/second.err" &
pids+=($!)
second=$!
waitfor grep -q "waiting for it to end" "$tmp/second.err" || fail "the second build does not say it waits: $(cat "$tmp/second.err")"
grep -q "another build of $repo/build is running" "$tmp/second.err" || fail "the waiting build does not name the folder: $(cat "$tmp/second.err")"
if grep -q "^second" "$CALLS"; then fail "the second build configured while the first ran"; fi

# Another folder is not held up meanwhile.
BUILD_NAME=other BUILD_DIR="$tmp/other" "$repo/scripts/build.sh" >"$tmp/other.out" 2>"$tmp/other.err" ||
  fail "a build of another folder failed: $(cat "$tmp/other.err")"
grep -q "^other build end $tmp/other" "$CALLS" || fail "the build of another folder did not run"
if grep -q "waiting" "$tmp/other.err"; then fail "a build of another folder waited"; fi

touch "$tmp/release-first"
wait "$first" || fail "the first build failed: $(cat "$tmp/first.err")"
wait "$second" || fail "the second build failed: $(cat "$tmp/second.err")"
order="$(grep -v "^other" "$CALLS" | cut -d' ' -f1-3 | tr '\n' ',')"
[ "$order" = "first configure start,first configure end,first build start,first build end,second configure start,second configure end,second build start,second build end," ] ||
  fail "configure and build of the two did not follow each other: $order"
echo "PASS"
