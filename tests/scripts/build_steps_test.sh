#!/usr/bin/env bash
# scripts/measure-build.sh counts the build steps a command showed: the steps of the build, not
# those of a nested build that one of its steps runs (the fuzzers' own), whose lines look alike.
set -euo pipefail
# shellcheck source=tests/scripts/scripttest.sh
. "$(dirname "$0")/scripttest.sh"
src="${1:?usage: build_steps_test.sh SOURCE_DIR}"
# shellcheck source=scripts/buildsteps.sh
. "$src/scripts/buildsteps.sh"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/p/nested"
cat >"$tmp/p/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(outer CXX)
include(ExternalProject)
add_executable(a a.cpp)
ExternalProject_Add(nested SOURCE_DIR ${CMAKE_SOURCE_DIR}/nested BINARY_DIR ${CMAKE_BINARY_DIR}/nested
                    INSTALL_COMMAND "" BUILD_ALWAYS TRUE)
add_executable(b b.cpp)
add_dependencies(b nested)
CMAKE
cat >"$tmp/p/nested/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(inner CXX)
foreach(n c d e f g h i j k l m)
  add_executable(${n} ${n}.cpp)
endforeach()
CMAKE
for n in a b; do echo 'int main() {}' >"$tmp/p/$n.cpp"; done
for n in c d e f g h i j k l m; do echo 'int main() {}' >"$tmp/p/nested/$n.cpp"; done
cmake -S "$tmp/p" -B "$tmp/b" -G Ninja >/dev/null
cmake --build "$tmp/b" -j 2 >"$tmp/first.log" 2>&1 || fail "the build failed: $(cat "$tmp/first.log")"
outer="$(sed -n 's/^\[[0-9]*\/\([0-9]*\)\] Linking CXX executable b$/\1/p' "$tmp/first.log")"
[ -n "$outer" ] || fail "no last step of the outer build: $(cat "$tmp/first.log")"
grep -q '^\[22/22\]' "$tmp/first.log" || fail "the nested build's steps are not in the log: $(cat "$tmp/first.log")"
[ "$(steps "$tmp/first.log")" = "$outer" ] || fail "counted $(steps "$tmp/first.log"), not the $outer steps of the build: $(cat "$tmp/first.log")"
# Two builds in one log (the demo's, then another's): each counted.
cat "$tmp/first.log" "$tmp/first.log" >"$tmp/two.log"
[ "$(steps "$tmp/two.log")" = "$((2 * outer))" ] || fail "two builds: counted $(steps "$tmp/two.log"), not $((2 * outer))"
echo "counted the $outer steps of the build, without the nested build's"
