#!/usr/bin/env bash
# Builds the three programs it runs (hadrel, kaliver, pumpsim and what they need) and runs the
# system against the simulated pump: pumpsim on a pseudo-terminal, registered as COM1 in the
# data folder; the driver's service file installed; then the monitor kaliver, started from its
# program folder. Its start-up makes the session bus start the driver, which searches the COM
# ports and finds the pump; the monitor shows the search and the reading of the pump's
# parameters in its start-up log and then its main window, which follows the pump. Lines typed
# here steer the simulated pump ("ram 119 20" raises an alarm, "help" lists them). Closing the
# main window, or Ctrl-C, ends everything, and what it made in the temporary folder goes too. On
# a virtual screen (xvfb-run) it prints the command that takes a picture of the screen.
# It writes the data folder <root>/BrevokLN2pump (root: $BREVOK_ROOT, else the home folder) and
# the driver's bus service file (hadrel /regserver); it says so, and how to undo it.
#   BREVOK_DEMO_PROFILE  the pump (R62, P42, R60; default R62)
#   BREVOK_DEMO_PUMPSIM  more pumpsim options, for example "--model 1" or "--model G --mode 22"
#   BREVOK_DEMO_COM      the COM number pumpsim takes (default 1)
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$repo/build}"
com="${BREVOK_DEMO_COM:-1}"
profile="${BREVOK_DEMO_PROFILE:-R62}"
export BREVOK_ROOT="${BREVOK_ROOT:-$HOME}"

"$repo/scripts/build.sh" hadrel kaliver pumpsim

# What the demo makes in the temporary folder (the line to pumpsim, its own session bus, the
# programs' runtime folder) lives in one folder that its exit takes away, also after Ctrl-C,
# which ends the bus daemon before it can remove its socket.
tmp="$(mktemp -d "${TMPDIR:-/tmp}/brevok-demo.XXXXXX")"
pids=()
interrupted=0
xvfb=""
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$tmp"
  # Ctrl-C reaches the whole terminal's group: the virtual screen ends, and xvfb-run with it,
  # without removing the display's cookie and its cookie folder; they go here. A signal to the
  # demo alone leaves the screen running, and xvfb-run to its own clean-up.
  local tries=0
  while [ "$interrupted" = 1 ] && [ -n "$xvfb" ] && [ -e "/tmp/.X$xvfb-lock" ] && [ $((tries++)) -lt 20 ]; do
    sleep 0.1
  done
  if [ "$interrupted" = 1 ] && [ -n "$xvfb" ] && [ ! -e "/tmp/.X$xvfb-lock" ]; then
    if [ -f "${XAUTHORITY:-}" ]; then xauth -f "$XAUTHORITY" remove "$DISPLAY" >/dev/null 2>&1 || true; fi
    case "${XAUTHORITY:-}" in
      "${TMPDIR:-/tmp}"/xvfb-run.*/Xauthority) rm -rf "$(dirname "$XAUTHORITY")" ;;
    esac
  fi
}
trap cleanup EXIT
trap 'interrupted=1; exit 130' INT
trap 'interrupted=1; exit 143' TERM

# A virtual screen started by xvfb-run: Xvfb holds the display's lock file.
if [[ "${DISPLAY:-}" =~ ^:([0-9]+)(\.[0-9]+)?$ ]]; then
  holder="$(tr -dc 0-9 <"/tmp/.X${BASH_REMATCH[1]}-lock" 2>/dev/null || true)"
  if [ -n "$holder" ] && [ "$(cat "/proc/$holder/comm" 2>/dev/null)" = Xvfb ]; then
    xvfb="${BASH_REMATCH[1]}"
  fi
fi

fifo="$tmp/pumpsim.out"
mkfifo "$fifo"
# The terminal stays pumpsim's input; the extra options are words.
# shellcheck disable=SC2086
"$build/bin/pumpsim" --com "$com" --profile "$profile" ${BREVOK_DEMO_PUMPSIM:-} <&0 >"$fifo" &
pids+=($!)
exec 3<"$fifo"
rm -f "$fifo"
# pumpsim says why on its error output (a COM entry held by another running simulated pump, ...).
read -r device <&3 || {
  echo "pumpsim did not start (its reason above; BREVOK_DEMO_COM=N picks another COM number)" >&2
  exit 1
}
cat <&3 &
pids+=($!)
echo "Simulated pump ($profile) on $device, registered as COM$com in $BREVOK_ROOT/BrevokLN2pump/ports/"
echo "Lines typed here go to the simulated pump (\"help\" lists them)."

if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  export QT_QPA_PLATFORM=offscreen
  echo "No display: the windows stay offscreen, where nobody sees them. To see them, run the demo"
  echo "in a desktop session, over 'ssh -X', or on a virtual screen (package xvfb):"
  echo "  xvfb-run -n 99 -f ~/.Xauthority -s \"-screen 0 1600x1200x24\" scripts/demo.sh"
  echo "and take a picture of it from another terminal:"
  echo "  DISPLAY=:99 XAUTHORITY=~/.Xauthority import -window root shot.png"
elif [ -n "$xvfb" ]; then
  shot="DISPLAY=:$xvfb"
  [ -n "${XAUTHORITY:-}" ] && shot+=" XAUTHORITY=$(printf %q "$(realpath -s -- "$XAUTHORITY")")"
  echo "The windows are on the virtual screen :$xvfb. To see them, from another terminal:"
  echo "  $shot import -window root shot.png"
  echo "It has no window manager to close a window with: Ctrl-C here stops the demo."
fi

# Without a desktop session Qt would make its runtime folder in the temporary folder and leave it.
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  export XDG_RUNTIME_DIR="$tmp/runtime"
  mkdir -m 700 "$XDG_RUNTIME_DIR"
fi

"$build/bin/hadrel" /regserver
services="${XDG_DATA_HOME:-$HOME/.local/share}/dbus-1/services"
echo "The demo writes the data folder $BREVOK_ROOT/BrevokLN2pump (port file, settings, recordings) and"
echo "the driver's bus service file $services/com.brevok.Hadrel.service."
echo "To undo: '$build/bin/hadrel /unregserver', then remove $BREVOK_ROOT/BrevokLN2pump (with its recordings)."
echo "Starting kaliver from $build/bin; the session bus starts the driver, which finds the pump."
if [ -n "$xvfb" ]; then
  echo "Press Ctrl-C to stop."
else
  echo "Close the main window, or press Ctrl-C, to stop."
fi
if [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
  (cd "$build/bin" && ./kaliver)
else
  # The demo's own session bus: its socket in the demo's folder, the driver found where
  # hadrel /regserver put its service file.
  xml() { local t="${1//&/&amp;}"; t="${t//</&lt;}"; printf '%s' "${t//>/&gt;}"; }
  cat >"$tmp/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$(xml "$tmp")</listen>
  <auth>EXTERNAL</auth>
  <servicedir>$(xml "$services")</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
  # shellcheck disable=SC2016 # the folder is the inner shell's argument
  dbus-run-session --config-file="$tmp/bus.conf" -- bash -c 'cd "$1" && ./kaliver' bash "$build/bin"
fi
