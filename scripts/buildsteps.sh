# shellcheck shell=bash
# Sourced by scripts/measure-build.sh and its test.
# steps LOG: the build steps a command showed in LOG: ninja's lines "[k/n] ...", k counting up
# from 1. A nested build of the fuzzers (a ninja of its own, run by the step "Performing build
# step for ...") prints lines of the same form after that step, counting from 1 to its own total:
# they are not counted.
steps() {
  awk 'match($0, /^\[[0-9]+\/[0-9]+\]/) {
         split(substr($0, 2, RLENGTH - 2), f, "/")
         k = f[1] + 0; n = f[2] + 0
         if (nested && k == nk + 1 && (nk == 0 || n == nt)) { nk = k; nt = n; if (k == n) nested = 0; next }
         if (k == 1) seen = 0   # a build of its own
         if (k == seen + 1) { seen = k; counted++; nested = ($0 ~ /Performing build step for /); nk = 0 }
       }
       END { print counted + 0 }' "$1"
}
