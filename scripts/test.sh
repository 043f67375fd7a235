#!/usr/bin/env bash
# Builds everything and runs every test on a private D-Bus session, windows offscreen.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$repo/build}"
"$repo/scripts/build.sh"
export QT_QPA_PLATFORM=offscreen
# Most tests wait on the simulated pump's line in real time rather than compute: at least eight run
# at once, also on a machine of fewer cores.
jobs="${TEST_JOBS:-$(( $(nproc) > 8 ? $(nproc) : 8 ))}"
exec dbus-run-session -- ctest --test-dir "$build" -j "$jobs" --output-on-failure --no-tests=error "$@"
