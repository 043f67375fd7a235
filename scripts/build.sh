#!/usr/bin/env bash
# Configures and builds into build/ (or $BUILD_DIR): everything, or only the named targets and
# what they need (scripts/build.sh hadrel kaliver pumpsim).
#   BUILD_TYPE        CMake build type (default RelWithDebInfo)
#   BUILD_CACHE_INIT  a CMake script that presets cache entries at the first configure (CI's)
#   BUILD_JOBS        compile jobs at once (default: the number of cores)
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$repo/build}"
"$repo/scripts/deps.sh"
init=()
[ -n "${BUILD_CACHE_INIT:-}" ] && init=(-C "$BUILD_CACHE_INIT")
cmake "${init[@]}" -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" >/dev/null
targets=()
[ $# -gt 0 ] && targets=(--target "$@")
cmake --build "$build" -j "${BUILD_JOBS:-$(nproc)}" "${targets[@]}"
