#!/usr/bin/env bash
# Builds a libFuzzer target with clang (ASan, UBSan) and runs it.
#   scripts/fuzz.sh [seconds]              the recording reader (default 60 s; corpus in $BUILD_DIR/fuzz/corpus)
#   scripts/fuzz.sh pumpreply [seconds]    the pump's replies (corpus in $BUILD_DIR/fuzz-pumpreply/corpus)
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
target=recording
if [[ "${1:-}" =~ ^[a-z]+$ ]]; then target="$1"; shift; fi
command -v clang++ >/dev/null || { echo "fuzz.sh: clang++ is needed (apt-get install clang)" >&2; exit 2; }
case "$target" in
  recording)
    build="${BUILD_DIR:-$repo/build}/fuzz"
    CXX=clang++ cmake -S "$repo/tests/monitor/recording/fuzz" -B "$build" -G Ninja \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$build" --target recording_fuzzer
    mkdir -p "$build/corpus"
    export LSAN_OPTIONS="suppressions=$repo/tests/monitor/recording/fuzz/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
    exec "$build/recording_fuzzer" "$build/corpus" -max_total_time="${1:-60}" -rss_limit_mb=1024 \
      -max_len=20000 ;;
  pumpreply)
    build="${BUILD_DIR:-$repo/build}/fuzz-pumpreply"
    CXX=clang++ cmake -S "$repo/tests/shared/fuzz" -B "$build" -G Ninja \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$build" --target pumpreply_fuzzer
    mkdir -p "$build/corpus"
    exec "$build/pumpreply_fuzzer" "$build/corpus" -max_total_time="${1:-60}" -rss_limit_mb=512 \
      -max_len=4096 ;;
  *)
    echo "usage: scripts/fuzz.sh [recording|pumpreply] [seconds]" >&2
    exit 2 ;;
esac
