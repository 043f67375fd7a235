#!/usr/bin/env bash
# Measures what a new user's first build costs: clones this repository's current commit into a
# fresh folder and, without the compiler cache, times the demo's build (scripts/build.sh hadrel
# kaliver pumpsim, as scripts/demo.sh runs it) and then the rest of the test command's build
# (scripts/build.sh, as scripts/test.sh runs it). For each: the wall time, the CPU time of every
# process of the build (user and system, summed over the compilers and linkers: it moves little
# with the machine's load, the wall time a lot), the machine's load at its start and end (1-, 5-
# and 15-minute averages) and the size of build/ after it. The figures are the README's "Figures
# of a fresh clone".
#   scripts/measure-build.sh [FOLDER]   the clone goes to FOLDER (default: a new temporary folder)
#   KEEP=1       keeps the clone and its build (default: removed at the end)
#   COMMIT=REV   measures that commit instead of the current one (an older one, side by side)
#   BUILD_JOBS   compile jobs at once (default, as scripts/build.sh: the number of cores)
# The packages must be there (scripts/deps.sh --headless): their installation is not timed.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
"$repo/scripts/deps.sh" --headless

clone="${1:-}"
if [ -z "$clone" ]; then
  clone="$(mktemp -d "${TMPDIR:-/tmp}/brevok-measure.XXXXXX")/brevok"
elif [ -e "$clone" ]; then
  echo "scripts/measure-build.sh: $clone exists; name a new folder" >&2
  exit 2
fi
if [ "${KEEP:-0}" != 1 ]; then
  trap 'rm -rf "$clone"; rmdir "$(dirname "$clone")" 2>/dev/null || true' EXIT
fi
git clone -q --no-local "$repo" "$clone"
git -C "$clone" checkout -q "$(git -C "$repo" rev-parse --verify "${COMMIT:-HEAD}^{commit}")"
cd "$clone"

export CCACHE_DISABLE=1
unset BUILD_DIR BUILD_TYPE BUILD_CACHE_INIT DEBUG_INFO
loadavg() { cut -d' ' -f1-3 /proc/loadavg; }
size() { du -sm build | cut -f1; }
steps() { grep -c '^\[' "$1" || true; }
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

echo "commit $(git rev-parse --short HEAD), $(nproc) cores, BUILD_JOBS=${BUILD_JOBS:-$(nproc)}"
l0="$(loadavg)"; t0=$SECONDS; cpu c0
scripts/build.sh hadrel kaliver pumpsim >build-demo.log 2>&1 || { tail -n 30 build-demo.log; exit 1; }
l1="$(loadavg)"; t1=$SECONDS; cpu c1; s1="$(size)"
scripts/build.sh >build-all.log 2>&1 || { tail -n 30 build-all.log; exit 1; }
l2="$(loadavg)"; t2=$SECONDS; cpu c2; s2="$(size)"
echo "demo_build_s=$((t1 - t0)) $(spent "$c0" "$c1") steps=$(steps build-demo.log) build_MB=$s1 load_start=[$l0] load_end=[$l1]"
echo "rest_build_s=$((t2 - t1)) $(spent "$c1" "$c2") steps=$(steps build-all.log) build_MB=$s2 load_end=[$l2]"
echo "total_build_s=$((t2 - t0)) $(spent "$c0" "$c2")"
