#!/usr/bin/env bash
# scripts/sanitize.sh with a share of each program's cases (SANITIZE_SAMPLE), run on a small
# project of stand-in test programs whose cases CTest lists interleaved: every program runs at
# least one case, the log says how many of each, exactly the cases counted run, the cases named
# by SANITIZE_ALWAYS run besides, and a case runs or not whatever cases are added elsewhere.
set -euo pipefail
# shellcheck source=tests/scripts/scripttest.sh
. "$(dirname "$0")/scripttest.sh"
src="${1:?usage: sanitize_cases_test.sh SOURCE_DIR}"
needtools ninja dbus-run-session
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

# A copy of the script in a repository whose build is the stand-in project.
repo="$tmp/repo"
mkdir -p "$repo/scripts"
cp "$src/scripts/sanitize.sh" "$src/scripts/sanitizecases.sh" "$repo/scripts/"
printf '#!/bin/sh\nexit 0\n' >"$repo/scripts/deps.sh"
chmod +x "$repo/scripts/deps.sh"
# The programs' cases, "PROGRAM NAME" a line, in the order CTest lists them: a large program's
# cases around a small one's and among those of a program left out, as the build's folders put
# them.
cases() {
  local n
  for n in $(seq 1 7); do echo "other Other.Case$n"; done
  for n in $(seq 1 12); do echo "big Big.Case$n"; done
  for n in $(seq 8 11); do echo "other Other.Case$n"; done
  echo "small Small.First"
  for n in $(seq 13 30); do echo "big Big/Param.Case/$n"; done
  echo "big Big.StalledWhileAsked"
  echo "small Small.Second"
  echo "small Small.Third"
  echo "one One.Only"
  for n in $(seq 31 45); do echo "big Big.Case$n"; done
}
# project FILE: the stand-in project of the cases in FILE; each case notes its name when it runs.
project() {
  {
    echo 'cmake_minimum_required(VERSION 3.25)'
    echo 'project(standin NONE)'
    echo 'enable_testing()'
    # shellcheck disable=SC2016 # CMake's variable
    printf '%s\n' 'foreach(p big small one other none)' '  add_custom_target(${p}_tests)' 'endforeach()'
    while read -r program name; do
      echo "add_test(NAME \"$name\" COMMAND sh -c \"echo '$name' >>'$tmp/ran'\")"
      echo "set_tests_properties(\"$name\" PROPERTIES LABELS ${program}_tests)"
    done <"$1"
  } >"$repo/CMakeLists.txt"
}
# run NAME [ENV...]: the script on the three programs; its output in $tmp/NAME.out, the cases
# that ran in $tmp/NAME.ran.
run() {
  local name="$1"
  shift
  : >"$tmp/ran"
  env -u SANITIZE_SAMPLE -u SANITIZE_ALWAYS -u SANITIZE_CTEST -u XDG_RUNTIME_DIR TMPDIR="$tmp/t" "$@" \
    "$repo/scripts/sanitize.sh" big_tests small_tests one_tests >"$tmp/$name.out" 2>&1 ||
    fail "$name: the script failed: $(cat "$tmp/$name.out")"
  sort "$tmp/ran" >"$tmp/$name.ran"
  [ -z "$(find "$tmp/t" -mindepth 1)" ] || fail "$name: left in the temporary folder: $(find "$tmp/t" -mindepth 1)"
}
# ranof NAME PROGRAM: how many cases of PROGRAM ran in run NAME.
ranof() { grep -cxFf <(sed -n "s/^$2 //p" "$tmp/cases") "$tmp/$1.ran" || true; }
mkdir "$tmp/t"
cases >"$tmp/cases"
project "$tmp/cases"

# One in ten of each program, and the stalled case.
run sample SANITIZE_SAMPLE=10 SANITIZE_ALWAYS=Stalled
for program in big small one; do
  k="$(ranof sample "$program")"
  n="$(grep -c "^$program " "$tmp/cases")"
  [ "$k" -ge 1 ] || fail "no case of ${program}_tests ran: $(cat "$tmp/sample.out")"
  grep -qx "  ${program}_tests: $k of $n cases.*" "$tmp/sample.out" ||
    fail "the log does not count the $k of $n cases of ${program}_tests that ran: $(cat "$tmp/sample.out")"
done
grep -qx "Big.StalledWhileAsked" "$tmp/sample.ran" || fail "the case named Stalled did not run: $(cat "$tmp/sample.ran")"
grep -qx "  big_tests: .* (1 of them by name: Stalled)" "$tmp/sample.out" || fail "the case by name is not counted: $(cat "$tmp/sample.out")"
[ "$(ranof sample big)" -lt 15 ] || fail "far more than a share of big_tests ran: $(cat "$tmp/sample.ran")"

# Cases added before and among them: those that ran before run again (the small program's
# fallback case apart, which the new ones may replace).
cases | sed -e '1i big Big.Added0' -e '/^small Small.First$/i small Small.Added1' \
  -e '/^big Big\/Param.Case\/20$/a big Big.Added2' -e '$a small Small.Added3' >"$tmp/cases"
project "$tmp/cases"
run added SANITIZE_SAMPLE=10 SANITIZE_ALWAYS=Stalled
missing="$(comm -23 <(grep "^Big" "$tmp/sample.ran") <(grep "^Big" "$tmp/added.ran"))"
[ -z "$missing" ] || fail "cases added elsewhere changed which ran: no longer ran: $missing"

# Without a share, every case.
run all
[ "$(wc -l <"$tmp/all.ran")" = "$(grep -vc "^other " "$tmp/cases")" ] || fail "not every case ran: $(cat "$tmp/all.out")"
grep -qx "  small_tests: 5 of 5 cases" "$tmp/all.out" || fail "every case not counted: $(cat "$tmp/all.out")"

# A program without cases is named, not passed over.
if env -u XDG_RUNTIME_DIR TMPDIR="$tmp/t" "$repo/scripts/sanitize.sh" big_tests none_tests >"$tmp/none.out" 2>&1; then
  fail "a program without cases passed: $(cat "$tmp/none.out")"
fi
grep -q "none_tests has no cases" "$tmp/none.out" || fail "the program without cases is not named: $(cat "$tmp/none.out")"
echo "each program its share, counted; the same cases when others are added"
