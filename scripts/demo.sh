#!/usr/bin/env bash
# Builds the three programs it runs (hadrel, kaliver, pumpsim and what they need) and runs the
# system against the simulated pump: pumpsim on a pseudo-terminal, registered as COM1 in the
# data folder; the driver's service file installed; then the monitor kaliver, started from its
# program folder. Its start-up makes the session bus start the driver, which searches the COM
# ports and finds the pump; the monitor shows the search and the reading of the pump's
# parameters in its start-up log and then its main window, which follows the pump. Lines typed
# here steer the simulated pump ("ram 119 20" raises an alarm, "help" lists them). Closing the
# main window, or Ctrl-C, ends everything.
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

pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true; }
trap cleanup EXIT INT TERM

fifo="$(mktemp -u)"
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
  echo "in a desktop session, over 'ssh -X', or under a virtual X server:"
  echo "  xvfb-run -a -s '-screen 0 1600x1200x24' scripts/demo.sh   (then 'import -window root shot.png')"
fi

"$build/bin/hadrel" /regserver
echo "The demo writes the data folder $BREVOK_ROOT/BrevokLN2pump (port file, settings, recordings) and"
echo "the driver's bus service file ${XDG_DATA_HOME:-$HOME/.local/share}/dbus-1/services/com.brevok.Hadrel.service."
echo "To undo: '$build/bin/hadrel /unregserver', then remove $BREVOK_ROOT/BrevokLN2pump (with its recordings)."
echo "Starting kaliver from $build/bin; the session bus starts the driver, which finds the pump."
echo "Close the main window, or press Ctrl-C, to stop."
if [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
  (cd "$build/bin" && ./kaliver)
else
  dbus-run-session -- bash -c 'cd "$1" && ./kaliver' bash "$build/bin"
fi
