#!/usr/bin/env bash
# Configures and builds into build/ (or $BUILD_DIR): everything, or only the named targets and
# what they need (scripts/build.sh hadrel kaliver pumpsim).
#   BUILD_TYPE        CMake build type (default RelWithDebInfo: optimised, with line tables, so
#                     that stack traces and the debugger show file names and lines; Debug: full
#                     debug information without optimisation)
#   DEBUG_INFO        full: full debug information (variables, types) in the RelWithDebInfo build;
#                     lines: line tables again (the default; kept by the build folder once given)
#   BUILD_CACHE_INIT  a CMake script that presets cache entries at the first configure (CI's)
#   BUILD_JOBS        compile jobs at once (default: the number of cores)
# One build of a folder at a time: a second one (two demos started together) waits for the first.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$repo/build}"
"$repo/scripts/deps.sh"
init=()
[ -n "${BUILD_CACHE_INIT:-}" ] && init=(-C "$BUILD_CACHE_INIT")
debuginfo=()
case "${DEBUG_INFO:-}" in
  "") ;;
  lines|full) debuginfo=(-DBREVOK_DEBUG_INFO="$DEBUG_INFO") ;;
  *) echo "scripts/build.sh: DEBUG_INFO is lines or full, not '$DEBUG_INFO'" >&2; exit 2 ;;
esac

mkdir -p "$build"
exec 9>>"$build/.build-lock"
if ! flock -n 9; then
  echo "scripts/build.sh: another build of $build is running; waiting for it to end" >&2
  flock 9
fi
cmake "${init[@]}" "${debuginfo[@]}" -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" >/dev/null
targets=()
[ $# -gt 0 ] && targets=(--target "$@")
cmake --build "$build" -j "${BUILD_JOBS:-$(nproc)}" "${targets[@]}"
