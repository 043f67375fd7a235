#!/usr/bin/env bash
# scripts/deps.sh against stand-ins of dpkg-query, apt-get and sudo: while another package manager
# holds apt's lock it says so and waits, at most DEPS_LOCK_WAIT seconds; other failures end it at once.
set -euo pipefail
src="${1:?usage: deps_lock_test.sh SOURCE_DIR}"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
mkdir "$tmp/path"

# Every package is missing; apt-get fails as the file apt-fails says: "lock N" for the first N
# calls, "lock always", "other", or succeeds.
printf '#!/bin/sh\nexit 1\n' >"$tmp/path/dpkg-query"
printf '#!/bin/sh\nexec "$@"\n' >"$tmp/path/sudo"
cat >"$tmp/path/apt-get" <<'STUB'
#!/usr/bin/env bash
echo "$*" >>"$APT_CALLS"
n=$(wc -l <"$APT_CALLS")
read -r how count <"$APT_FAILS" || true
if [[ $how == lock && ( $count == always || $n -le $count ) ]]; then
  echo "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 4242 (unattended-upgr)" >&2
  echo "E: Unable to lock directory /var/lib/apt/lists/" >&2
  exit 100
fi
if [[ $how == other ]]; then
  echo "E: Unable to locate package nosuch" >&2
  exit 100
fi
exit 0
STUB
chmod +x "$tmp/path/"*
export PATH="$tmp/path:$PATH" APT_CALLS="$tmp/calls" APT_FAILS="$tmp/fails"

fail() { echo "FAIL: $*" >&2; exit 1; }

# case | apt-get fails | DEPS_LOCK_WAIT | exit status | apt-get calls | what it must say
cases=(
  "freed after a try|lock 1|60|0|3|waiting for it, at most 60 s"
  "never freed|lock always|1|1|-|still held after 1 s"
  "no wait allowed|lock always|0|1|1|still held after 0 s"
  "another error|other||1|1|Unable to locate package"
)
for c in "${cases[@]}"; do
  IFS='|' read -r name fails wait want calls says <<<"$c"
  echo "$fails" >"$APT_FAILS"
  : >"$APT_CALLS"
  status=0
  start=$SECONDS
  DEPS_LOCK_WAIT="$wait" "$src/scripts/deps.sh" >"$tmp/out" 2>"$tmp/err" || status=$?
  [ "$status" -eq "$want" ] || fail "$name: exit $status, wanted $want: $(cat "$tmp/err")"
  grep -q "$says" "$tmp/err" || fail "$name: does not say '$says': $(cat "$tmp/err")"
  [ "$calls" = - ] || [ "$(wc -l <"$APT_CALLS")" -eq "$calls" ] || fail "$name: apt-get calls: $(cat "$APT_CALLS")"
  [ $((SECONDS - start)) -lt 30 ] || fail "$name: waited past its bound"
  if [ "$fails" = other ] && grep -q "waiting for it" "$tmp/err"; then fail "$name: waited for no lock"; fi
  if [ "$fails" = "lock always" ] && grep -q "^install " "$APT_CALLS"; then fail "$name: installed regardless"; fi
done
echo "scripts/deps.sh waits for apt's lock, within its bound"
