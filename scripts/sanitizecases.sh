# shellcheck shell=bash
# Sourced by scripts/sanitize.sh and its test: which cases of the named test programs run.

# listcases BUILD PROGRAM...: each program's cases as CTest numbers them in BUILD, a line each:
# "PROGRAM NUMBER NAME". The number is the case's place in CTest's whole list, whatever the
# programs chosen: ctest -I takes such numbers when no label narrows the list (with -L it
# would count within the narrowed list, and one program's cases would shift another's).
listcases() {
  local build="$1" program
  shift
  for program in "$@"; do
    ctest --test-dir "$build" -N -L "^$program\$" |
      sed -n "s/^ *Test *#\([0-9]*\): \(.*\)$/$program \1 \2/p"
  done
}

# samplecases EVERY ALWAYS CHOSEN: of each program's cases ("PROGRAM NUMBER NAME" lines on the
# input, a program's lines together) one in EVERY, chosen by its name, so that a case runs or not
# whatever cases are added beside it; a program none of whose cases falls to the choice runs one
# all the same. Every case whose name matches the pattern ALWAYS (awk's; empty: none) runs too.
# The numbers of the chosen cases go to the file CHOSEN, one a line; a line for each program says
# how many of its cases run.
samplecases() {
  awk -v every="$1" -v always="$2" -v chosen="$3" '
    BEGIN { for (i = 1; i < 256; i++) code[sprintf("%c", i)] = i; printf "" >chosen }
    # A hash of the name: the same on every machine, with any awk.
    function hash(s,   h, i) {
      h = 0
      for (i = 1; i <= length(s); i++) h = (h * 131 + code[substr(s, i, 1)]) % 2147483647
      return h
    }
    function flush(   i, k, named, best) {
      if (program == "") return
      k = 0; named = 0; best = 0
      for (i = 1; i <= n; i++) {
        if (take[i]) k++
        if (byname[i]) named++
        if (best == 0 || key[i] < key[best]) best = i
      }
      if (k == 0) { take[best] = 1; k = 1 }
      for (i = 1; i <= n; i++) if (take[i]) print number[i] >chosen
      printf "  %s: %d of %d cases", program, k, n
      if (named) printf " (%d of them by name: %s)", named, always
      printf "\n"
    }
    {
      name = $0
      sub(/^[^ ]* [^ ]* /, "", name)
      if ($1 != program) { flush(); program = $1; n = 0 }
      n++
      number[n] = $2
      key[n] = hash(name) % every
      byname[n] = always != "" && name ~ always
      take[n] = key[n] == 0 || byname[n]
    }
    END { flush(); close(chosen) }'
}
