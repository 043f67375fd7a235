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
