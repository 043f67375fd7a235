#!/usr/bin/env bash
# Builds the system and runs it against the simulated pump: pumpsim on a pseudo-terminal,
# registered as COM1 in the data folder; the driver hadrel, started by the session bus when a
# client connects, finds the pump and polls it, with its traffic in its diagnostics window.
# Until the monitor exists, the client is the small command-line client of the tests; type
# "write rm 13b 4" and the like to send the pump a command. Ctrl-C stops everything.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$repo/build}"
com="${BREVOK_DEMO_COM:-1}"
profile="${BREVOK_DEMO_PROFILE:-R62}"
export BREVOK_ROOT="${BREVOK_ROOT:-$HOME}"

"$repo/scripts/build.sh"

pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true; }
trap cleanup EXIT INT TERM

fifo="$(mktemp -u)"
mkfifo "$fifo"
"$build/bin/pumpsim" --com "$com" --profile "$profile" >"$fifo" &
pids+=($!)
exec 3<"$fifo"
rm -f "$fifo"
read -r device <&3 || { echo "pumpsim did not start" >&2; exit 1; }
echo "Simulated pump ($profile) on $device, registered as COM$com in $BREVOK_ROOT/BrevokLN2pump/ports/"

# The driver's windows need a display; without one they stay offscreen.
[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] || export QT_QPA_PLATFORM=offscreen

# Let the session bus start the driver, then connect a client and show its diagnostics window.
"$build/bin/hadrel" /regserver
echo "Starting the driver through the session bus; it searches the COM ports for the pump..."
run_client() {
  { echo "debug on"; cat; } | "$build/tests/hadrel_testclient" |
    awk '/^EVENT / { if (n++ % 35) next } { print; fflush() }'
}
if [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
  run_client
else
  export -f run_client
  export build
  dbus-run-session -- bash -c run_client
fi
