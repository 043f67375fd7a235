#!/usr/bin/env bash
# Measures what the README's two commands cost a new user: clones this repository's current commit
# into a fresh folder and, without the compiler cache, runs them the README's way:
#   scripts/demo.sh   on a virtual screen of its own (as without a display), from its start until
#                     it says that the main window is up (its build of hadrel, kaliver and
#                     pumpsim comes first); then Ctrl-C
#   scripts/test.sh   after it: the rest of the build and every test
# For each: the time on the clock, the CPU time of every process it ran (user and system, summed
# over the compilers, linkers and programs: it grows less with the machine's load than the time
# on the clock), the size of build/ after it and the machine's load (1-, 5- and 15-minute
# averages) at its start and end; for the test command also how many tests passed. The machine:
# its processor, cores and memory. The figures go out as the README's lines, and with --readme into
# the README.md of this repository, in place of the lines between its two marks.
#   scripts/measure-build.sh [--readme] [FOLDER]   the clone goes to FOLDER (default: a new
#                                                  temporary folder)
#   BUILD_ONLY=1  times only the two builds (scripts/build.sh hadrel kaliver pumpsim, then
#                 scripts/build.sh), to weigh a change of the build: no demo, no tests, no README
#   KEEP=1        keeps the clone and its build (default: removed at the end)
#   COMMIT=REV    measures that commit instead of the current one (an older one, side by side)
#   BUILD_JOBS    compile jobs at once (default, as scripts/build.sh: the number of cores)
#   TEST_JOBS     tests at once (default, as scripts/test.sh: the number of cores, at least 8)
# The packages must be there (scripts/deps.sh --headless): their installation is not timed.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
readme=0
clone=""
for arg in "$@"; do
  case "$arg" in
    --readme) readme=1 ;;
    -*) echo "usage: scripts/measure-build.sh [--readme] [FOLDER]" >&2; exit 2 ;;
    *) clone="$arg" ;;
  esac
done
buildonly="${BUILD_ONLY:-0}"
if [ "$readme" = 1 ] && [ "$buildonly" = 1 ]; then
  echo "scripts/measure-build.sh: BUILD_ONLY=1 measures no command of the README: no --readme" >&2
  exit 2
fi
# The README's lines lie between these two marks.
startmark='<!-- The figures from here to the end mark are written by scripts/measure-build.sh --readme. -->'
endmark='<!-- End of the figures of scripts/measure-build.sh. -->'
if [ "$readme" = 1 ] && { ! grep -qxF "$startmark" "$repo/README.md" || ! grep -qxF "$endmark" "$repo/README.md"; }; then
  echo "scripts/measure-build.sh: $repo/README.md lacks the marks of the figures' lines:" >&2
  printf '  %s\n' "$startmark" "$endmark" >&2
  exit 2
fi
"$repo/scripts/deps.sh" --headless

if [ -z "$clone" ]; then
  clone="$(mktemp -d "${TMPDIR:-/tmp}/brevok-measure.XXXXXX")/brevok"
elif [ -e "$clone" ]; then
  echo "scripts/measure-build.sh: $clone exists; name a new folder" >&2
  exit 2
fi
demo=""
# A demo still running (the script stopped meanwhile) is stopped as Ctrl-C would.
cleanup() {
  if [ -n "$demo" ]; then
    kill -INT -- "-$demo" 2>/dev/null || true
    wait "$demo" 2>/dev/null || true
  fi
  if [ "${KEEP:-0}" != 1 ]; then
    rm -rf "$clone"
    rmdir "$(dirname "$clone")" 2>/dev/null || true
  fi
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP
git clone -q --no-local "$repo" "$clone"
git -C "$clone" checkout -q "$(git -C "$repo" rev-parse --verify "${COMMIT:-HEAD}^{commit}")"
cd "$clone"

export CCACHE_DISABLE=1
unset BUILD_DIR BUILD_TYPE BUILD_CACHE_INIT DEBUG_INFO
loadavg() { cut -d' ' -f1-3 /proc/loadavg; }
size() { du -sm build | cut -f1; }
# steps LOG: the build steps the command showed.
# shellcheck source=scripts/buildsteps.sh
. "$repo/scripts/buildsteps.sh"
# cpu NAME: the CPU seconds "USER SYS" of this shell's finished children and theirs into NAME.
# Bash's times goes to a file: in a pipe or $(...) it would run in a new process, which has no
# children yet.
cpufile="$clone/.measure-cpu"
cpu() {
  times >"$cpufile"
  printf -v "$1" '%s' "$(awk 'NR == 2 { split($1, u, /[ms]/); split($2, s, /[ms]/)
                                          printf "%.0f %.0f", u[1] * 60 + u[2], s[1] * 60 + s[2] }' "$cpufile")"
}
spent() {  # spent "USER0 SYS0" "USER1 SYS1": the CPU between two readings
  local a=($1) b=($2)
  echo "cpu_s=$(( b[0] + b[1] - a[0] - a[1] )) user_s=$(( b[0] - a[0] )) sys_s=$(( b[1] - a[1] ))"
}
cores="$(nproc)"
buildjobs="${BUILD_JOBS:-$cores}"
testjobs="${TEST_JOBS:-$(( cores > 8 ? cores : 8 ))}"
echo "commit $(git rev-parse --short HEAD), $cores cores, BUILD_JOBS=$buildjobs"

if [ "$buildonly" = 1 ]; then
  l0="$(loadavg)"; t0=$SECONDS; cpu c0
  scripts/build.sh hadrel kaliver pumpsim >build-demo.log 2>&1 || { tail -n 30 build-demo.log; exit 1; }
  l1="$(loadavg)"; t1=$SECONDS; cpu c1; s1="$(size)"
  scripts/build.sh >build-all.log 2>&1 || { tail -n 30 build-all.log; exit 1; }
  l2="$(loadavg)"; t2=$SECONDS; cpu c2; s2="$(size)"
  echo "demo_build_s=$((t1 - t0)) $(spent "$c0" "$c1") steps=$(steps build-demo.log) build_MB=$s1 load_start=[$l0] load_end=[$l1]"
  echo "rest_build_s=$((t2 - t1)) $(spent "$c1" "$c2") steps=$(steps build-all.log) build_MB=$s2 load_end=[$l2]"
  echo "total_build_s=$((t2 - t0)) $(spent "$c0" "$c2")"
  exit 0
fi

# The demo as on a machine without a screen, in a data folder of the clone's.
l0="$(loadavg)"; t0=$SECONDS; cpu c0
(unset DISPLAY WAYLAND_DISPLAY XAUTHORITY
 exec setsid env --default-signal=INT BREVOK_ROOT="$clone/.demo-root" scripts/demo.sh </dev/null >demo.log 2>&1) &
demo=$!
until grep -q "^The main window is up" demo.log; do
  if ! kill -0 "$demo" 2>/dev/null || [ $((SECONDS - t0)) -gt 3600 ]; then
    tail -n 30 demo.log
    echo "scripts/measure-build.sh: no main window of the demo within $((SECONDS - t0)) s" >&2
    exit 1
  fi
  sleep 0.5
done
t1=$SECONDS; l1="$(loadavg)"; s1="$(size)"
kill -INT -- "-$demo"
wait "$demo" || true
demo=""
cpu c1
echo "demo_s=$((t1 - t0)) $(spent "$c0" "$c1") steps=$(steps demo.log) build_MB=$s1 load_start=[$l0] load_end=[$l1]"

l2="$(loadavg)"; t2=$SECONDS
status=0
TEST_JOBS="$testjobs" BUILD_JOBS="$buildjobs" scripts/test.sh >test.log 2>&1 || status=$?
t3=$SECONDS; l3="$(loadavg)"; cpu c3; s3="$(size)"
read -r failed total < <(sed -n 's/.*tests passed, \([0-9]*\) tests* failed out of \([0-9]*\).*/\1 \2/p' test.log | tail -n 1) || true
if [ -z "${total:-}" ]; then
  tail -n 30 test.log
  echo "scripts/measure-build.sh: the test command ran no tests (exit status $status)" >&2
  exit 1
fi
passed=$((total - failed))
echo "test_s=$((t3 - t2)) $(spent "$c1" "$c3") steps=$(steps test.log) build_MB=$s3 tests=$total passed=$passed load_start=[$l2] load_end=[$l3]"

# The README's lines.
clock() { if [ "$1" -ge 60 ]; then echo "$(($1 / 60)) min $(($1 % 60)) s"; else echo "$1 s"; fi; }
cpus() { local a=($1) b=($2); echo "$(( b[0] + b[1] - a[0] - a[1] )) s"; }
gb() { awk -v m="$1" 'BEGIN { printf "%.2f GB", m / 1024 }'; }
processor="$(sed -n 's/^model name[[:space:]]*: *//p' /proc/cpuinfo | head -n 1)"
memory="$(awk '/^MemTotal:/ { printf "%.0f GB", $2 / 1048576 }' /proc/meminfo)"
jobsnote="$buildjobs compile jobs and $testjobs tests at once"
defaultjobs="$cores compile jobs and $(( cores > 8 ? cores : 8 )) tests at once"
[ "$jobsnote" = "$defaultjobs" ] || jobsnote+=" (the defaults here: $defaultjobs)"
lines="$(cat <<LINES
Measured by \`scripts/measure-build.sh\` on a fresh clone of commit $(git rev-parse --short HEAD), without
the compiler cache, on a machine of $cores cores ($processor, $memory of memory) with $jobsnote.
The load average (1, 5 and 15 minutes) stands beside each: both times grow with it, the time on
the clock most; the CPU time is that of every process the command ran, user and system.

| command | on the clock | CPU time | \`build/\` after it | load at the start; at the end |
|---|---|---|---|---|
| \`scripts/demo.sh\` until "The main window is up." (its build: $(steps demo.log) steps) | $(clock $((t1 - t0))) | $(cpus "$c0" "$c1") | $(gb "$s1") | $l0; $l1 |
| \`scripts/test.sh\` after it (the rest of the build: $(steps test.log) steps; $total tests, $passed passed) | $(clock $((t3 - t2))) | $(cpus "$c1" "$c3") | $(gb "$s3") | $l2; $l3 |
LINES
)"
echo
echo "$lines"
if [ "$readme" = 1 ]; then
  new="$(mktemp "$repo/.README.md.XXXXXX")"
  LINES="$lines" awk -v start="$startmark" -v end="$endmark" '
    $0 == start { print; print ENVIRON["LINES"]; skip = 1; next }
    $0 == end { skip = 0 }
    !skip { print }' "$repo/README.md" >"$new"
  chmod --reference="$repo/README.md" "$new"
  mv "$new" "$repo/README.md"
  echo "written into $repo/README.md"
fi
[ "$status" = 0 ] || echo "scripts/measure-build.sh: the test command failed (exit status $status): $failed of $total tests" >&2
exit "$status"
