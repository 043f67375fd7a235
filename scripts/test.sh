#!/usr/bin/env bash
# Builds everything and runs every test on a private D-Bus session, windows offscreen.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$repo/build}"
"$repo/scripts/build.sh"
export QT_QPA_PLATFORM=offscreen
exec dbus-run-session -- ctest --test-dir "$build" -j "$(nproc)" --output-on-failure --no-tests=error "$@"
