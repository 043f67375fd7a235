#!/usr/bin/env bash
# Builds the system and runs it against the simulated pump: pumpsim on a pseudo-terminal,
# registered as a COM port in the data folder. Ctrl-C stops everything.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$repo/build}"
com="${BREVOK_DEMO_COM:-1}"
profile="${BREVOK_DEMO_PROFILE:-R62}"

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
root="${BREVOK_ROOT:-$HOME}"
echo "Simulated pump ($profile) listens on $device, registered as COM$com in $root/BrevokLN2pump/ports/"
echo "Talk to it with a serial terminal, e.g.: picocom -b 19200 --omap crlf $device"
cat <&3 &
pids+=($!)
wait "${pids[0]}"
