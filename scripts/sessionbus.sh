# shellcheck shell=bash
# Sourced by demo.sh and monitor.sh: the session bus of a script's own and the ending of what it
# started. The bus's socket lies in a folder of the script's, which the script removes at its end:
# Ctrl-C, reaching the bus daemon, would end it before it could remove a socket of its own making
# in the temporary folder.

# Whether $1 (a process, or -N for the process group N) is gone within $2 tenths of a second.
gonewithin() {
  local n="$2"
  while [ "$n" -gt 0 ] && kill -0 -- "$1" 2>/dev/null; do
    sleep 0.1
    n=$((n - 1))
  done
  ! kill -0 -- "$1" 2>/dev/null
}

# Ends $1 (a process, or -N for a group): asked first, made to after $2 tenths of a second.
stop() {
  kill -0 -- "$1" 2>/dev/null || return 0
  kill -TERM -- "$1" 2>/dev/null || true
  gonewithin "$1" "$2" || kill -KILL -- "$1" 2>/dev/null || true
}

# Writes $1/bus.conf: a session bus listening in the folder $1 that starts the programs whose
# service files lie in the folder $2 (the driver's, which hadrel /regserver writes).
writebusconf() {
  xml() { local t="${1//&/&amp;}"; t="${t//</&lt;}"; printf '%s' "${t//>/&gt;}"; }
  cat >"$1/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$(xml "$1")</listen>
  <auth>EXTERNAL</auth>
  <servicedir>$(xml "$2")</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
}

# Says how a program of the script's ended when a signal ended it (a crash: SIGABRT, SIGSEGV,
# ...): $1 the script, $2 the program, $3 its exit status, $4 more words.
saysignal() {
  if [ "$3" -gt 128 ] && [ "$3" -le 192 ]; then
    echo "$1: $2 ended by SIG$(kill -l "$3") (exit status $3)${4:-}" >&2
  fi
}

# The monitor under a script's bus: bash -c "$monitorrun" SCRIPT FOLDER PIDFILE [ARGUMENTS...]
# runs kaliver from FOLDER with the arguments, its process number in PIDFILE (stopmonitor ends it
# first), and says so at once when a signal that the script did not send ended it: the bus, and
# the driver with it, end after it and say so afterwards.
# shellcheck disable=SC2016,SC2034 # the inner shell's own variables; used by the scripts that source this
# (Its error output goes round the shell's, whose own notice of the signal would repeat it.)
monitorrun="$(declare -f saysignal)"'
{ ( exec 2>&3 3>&- && echo "$BASHPID" >"$2" && cd "$1" && shift 2 && exec ./kaliver "$@" ); } 3>&2 2>/dev/null
status=$?
{ [ "$status" = 143 ] && [ -e "$2.stopped" ]; } ||
  saysignal "$0" "the monitor kaliver" "$status" "; the driver and the bus end after it"
exit "$status"'

# Asks the monitor whose number is in the file $1 to end, as the script's clean-up does, noting
# that it did: that SIGTERM is no crash.
stopmonitor() {
  [ -s "$1" ] || return 0
  : >"$1.stopped"
  kill -TERM "$(cat "$1")" 2>/dev/null || true
}
