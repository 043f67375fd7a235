#!/usr/bin/env bash
# Builds the recording reader's libFuzzer target with clang (ASan, UBSan) and runs it.
#   scripts/fuzz.sh [seconds]     (default 60; the corpus stays in $BUILD_DIR/fuzz/corpus)
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$repo/build}/fuzz"
command -v clang++ >/dev/null || { echo "fuzz.sh: clang++ is needed (apt-get install clang)" >&2; exit 2; }
CXX=clang++ cmake -S "$repo/tests/monitor/recording/fuzz" -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target recording_fuzzer
mkdir -p "$build/corpus"
export LSAN_OPTIONS="suppressions=$repo/tests/monitor/recording/fuzz/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
exec "$build/recording_fuzzer" "$build/corpus" -max_total_time="${1:-60}" -rss_limit_mb=1024 \
  -max_len=20000
