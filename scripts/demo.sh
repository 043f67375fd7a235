#!/usr/bin/env bash
# Builds the three programs it runs (hadrel, kaliver, pumpsim and what they need) and runs the
# system against the simulated pump: pumpsim on a pseudo-terminal, registered as COM1 in the
# data folder; the driver's service file installed; then the monitor kaliver, started from its
# program folder. Its start-up makes the session bus start the driver, which searches the COM
# ports and finds the pump; the monitor shows the search and the reading of the pump's
# parameters in its start-up log and then its main window, which follows the pump. Lines typed
# here steer the simulated pump ("ram 119 20" raises an alarm, "help" lists them). Closing the
# main window, or Ctrl-C, ends everything, and what it made in the temporary folder goes too.
# Without a display it shows the windows on a virtual screen of its own (Xvfb, when installed;
# else offscreen), under the window manager openbox when that is installed, so that they can be
# moved; on a virtual screen it prints the command that takes a picture of the screen as soon as
# the screen is up, and says when the main window is up and when a window waits for an answer.
# A display that is named but cannot be reached ends it at once with one line.
# It works in a data folder of its own, ~/brevok-demo/BrevokLN2pump (BREVOK_ROOT names another
# root), and its programs reach its own COM number alone (BREVOK_COM_ONLY): a real pump that the
# user's data folder, the port file or the system's serial devices name is never opened. It runs
# a session bus of its own, which finds the driver through a service file in its own folder; it
# says where it writes, and how to undo it.
#   BREVOK_DEMO_PROFILE  the pump (R62, P42, R60, boot: one in its bootloader; default R62)
#   BREVOK_DEMO_PUMPSIM  more pumpsim options, for example "--model 1" or "--model G --mode 22"
#   BREVOK_DEMO_COM      the COM number pumpsim takes (default 1)
#   BREVOK_DEMO_SCREEN   the size of its own virtual screen (default 1600x1200x24)
set -euo pipefail
# Ctrl-C ends the demo from its first line on. A script without a trap of its own runs on after a
# Ctrl-C that the program it waits for outlives (one that was just ending, or that catches it):
# the demo would then start everything and run on as if never asked to stop. The clean-up's
# traps take over below, once there is something to clean up.
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP
repo="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$repo/build}"
com="${BREVOK_DEMO_COM:-1}"
profile="${BREVOK_DEMO_PROFILE:-R62}"
# A root of its own: the user's data folder (the real pump's COM entry, its port file, recordings)
# is none of the demo's business.
ownroot=0
if [ -z "${BREVOK_ROOT:-}" ]; then
  BREVOK_ROOT="$HOME/brevok-demo"
  ownroot=1
fi
export BREVOK_ROOT
# Its driver's search, a port switch and the monitor's own port opens reach this COM number alone.
export BREVOK_COM_ONLY="$com"

# gonewithin, stop and the bus's configuration.
# shellcheck source=scripts/sessionbus.sh
. "$repo/scripts/sessionbus.sh"

# A display that is named but cannot be reached (a forwarded display that is gone, a terminal
# multiplexer that outlived its desktop, another user's after su): one line, before the build.
# (Without xwininfo the monitor says the same in its own line.)
if [ -n "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && command -v xwininfo >/dev/null &&
  ! timeout 5 xwininfo -root >/dev/null 2>&1; then
  echo "scripts/demo.sh: the display $DISPLAY cannot be reached (gone, or not this user's): check DISPLAY, or start the demo without one (env -u DISPLAY scripts/demo.sh), which shows it on a virtual screen of its own" >&2
  exit 1
fi

"$repo/scripts/build.sh" hadrel kaliver pumpsim

# What the demo makes in the temporary folder (the line to pumpsim, its own session bus and the
# driver's service file, the programs' runtime folder, its virtual screen's cookie) lives in one
# folder that its exit takes away, also after Ctrl-C, which ends the bus daemon before it can
# remove its socket.
tmp="$(mktemp -d "${TMPDIR:-/tmp}/brevok-demo.XXXXXX")"
pumpsim=""
relay=""
system=""
screen=""
manager=""
keeper=""
xvfb=""
interrupted=0

# The programs run in sessions of their own, so that Ctrl-C reaches them only through here, in
# this order, each gone before the next: the monitor (the driver then lets go of the line and
# ends by itself), the driver with the bus, the simulated pump, its output, and last the screen
# they showed on. Nothing ends under a program that still uses it.
cleanup() {
  exiting=1
  trap '' INT TERM HUP
  if [ -n "$system" ]; then
    stopmonitor "$tmp/kaliver.pid"
    gonewithin "-$system" 100 || stop "-$system" 30
  fi
  if [ -n "$pumpsim" ]; then stop "$pumpsim" 50; fi
  if [ -n "$relay" ]; then gonewithin "$relay" 10 || stop "$relay" 10; fi
  if [ -n "$manager" ]; then stop "$manager" 30; fi
  if [ -n "$keeper" ]; then stop "$keeper" 20; fi
  if [ -n "$screen" ]; then stop "$screen" 50; fi
  endchildren
  wait 2>/dev/null || true
  rm -rf "$tmp"
  [ -z "$screen" ] || return 0
  # Under xvfb-run, Ctrl-C reaches the whole terminal's group: the virtual screen ends, and
  # xvfb-run with it, without removing the display's cookie and its cookie folder; they go here.
  # A signal to the demo alone leaves the screen running, and xvfb-run to its own clean-up. On a
  # busy machine the screen takes seconds to end: it gets 10 s (xvfb-run ends after the demo
  # then, still without its clean-up).
  local tries=0
  while [ "$interrupted" = 1 ] && [ -n "$xvfb" ] && [ -e "/tmp/.X$xvfb-lock" ] && [ $((tries++)) -lt 100 ]; do
    sleep 0.1
  done
  if [ "$interrupted" = 1 ] && [ -n "$xvfb" ] && [ ! -e "/tmp/.X$xvfb-lock" ]; then
    if [ -f "${XAUTHORITY:-}" ]; then xauth -f "$XAUTHORITY" remove "$DISPLAY" >/dev/null 2>&1 || true; fi
    case "${XAUTHORITY:-}" in
      "${TMPDIR:-/tmp}"/xvfb-run.*/Xauthority) rm -rf "$(dirname "$XAUTHORITY")" ;;
    esac
  fi
}
# What the lines above did not know of (a program started as the signal came, before its number
# was noted) still runs, in a session of its own that Ctrl-C does not reach: each child of the
# demo's that runs yet is asked to end with its group, made to after 5 s, and named, so that the
# last wait has an end.
endchildren() {
  local p stat state parent group name target
  for p in $(jobs -p); do
    stat="$(cat "/proc/$p/stat" 2>/dev/null)" || continue
    read -r state parent group _ <<<"${stat##*) }"
    if [ "$parent" != "$$" ] || [ "$state" = Z ]; then continue; fi
    name="$(cat "/proc/$p/comm" 2>/dev/null)"
    target="$p"
    [ "$group" != "$p" ] || target="-$p"
    kill -TERM -- "$target" 2>/dev/null || true
    if gonewithin "$target" 50; then
      echo "scripts/demo.sh: $name (process $p) still ran at the end: stopped" >&2
    else
      kill -KILL -- "$target" 2>/dev/null || true
      echo "scripts/demo.sh: $name (process $p) still ran at the end and did not end within 5 s of SIGTERM: killed" >&2
    fi
  done
}
# A signal ends the demo once. A closed terminal sends its hang-up twice (to the group, and
# from its shell): a second signal that comes before the clean-up ignores signals must not run
# an exit inside the clean-up, which would end it half-way and leave the demo running.
exiting=0
onsignal() {
  if [ "$exiting" = 0 ]; then
    exiting=1
    interrupted=1
    exit "$1"
  fi
}
trap cleanup EXIT
trap 'onsignal 130' INT
trap 'onsignal 143' TERM
trap 'onsignal 129' HUP

# A virtual screen started by xvfb-run: Xvfb holds the display's lock file.
if [[ "${DISPLAY:-}" =~ ^:([0-9]+)(\.[0-9]+)?$ ]]; then
  holder="$({ tr -dc 0-9 <"/tmp/.X${BASH_REMATCH[1]}-lock"; } 2>/dev/null || true)"
  if [ -n "$holder" ] && [ "$(cat "/proc/$holder/comm" 2>/dev/null)" = Xvfb ]; then
    xvfb="${BASH_REMATCH[1]}"
  fi
fi
# Such a screen (xvfb-run starts it without -noreset) resets each time its last client leaves,
# and a client that connects meanwhile is refused: the monitor, between the short-lived clients
# that look at the screen, would end at its start with "cannot be reached". A client of the
# demo's own stays connected until the monitor has ended; it is up once it has answered (a
# client that met a reset ends, and another is started, for at most 10 s).
keepscreen() {
  local deadline=$((SECONDS + 10))
  while [ "$SECONDS" -lt "$deadline" ]; do
    : >"$tmp/keeper"
    setsid xprop -root -spy _BREVOK_DEMO_KEEPER </dev/null >"$tmp/keeper" 2>/dev/null &
    keeper=$!
    while kill -0 "$keeper" 2>/dev/null && [ ! -s "$tmp/keeper" ] && [ "$SECONDS" -lt "$deadline" ]; do
      sleep 0.05
    done
    if [ -s "$tmp/keeper" ] && kill -0 "$keeper" 2>/dev/null; then return 0; fi
    stop "$keeper" 20
    keeper=""
  done
}
if [ -n "$xvfb" ] && command -v xprop >/dev/null; then keepscreen; fi

fifo="$tmp/pumpsim.out"
mkfifo "$fifo"
# The terminal stays pumpsim's input (outside the terminal's session it reads it all the same);
# the extra options are words.
# shellcheck disable=SC2086
setsid "$build/bin/pumpsim" --com "$com" --profile "$profile" ${BREVOK_DEMO_PUMPSIM:-} <&0 >"$fifo" &
pumpsim=$!
exec 3<"$fifo"
rm -f "$fifo"
# pumpsim says why on its error output (a COM entry held by another running simulated pump, ...).
read -r device <&3 || {
  echo "pumpsim did not start (its reason above; BREVOK_DEMO_COM=N picks another COM number)" >&2
  exit 1
}
setsid cat <&3 &
relay=$!
exec 3<&-
echo "Simulated pump ($profile) on $device, registered as COM$com in $BREVOK_ROOT/BrevokLN2pump/ports/;"
echo "the demo's programs reach COM$com alone."
echo "Lines typed here go to the simulated pump (\"help\" lists them)."

# Without a display, a virtual screen of the demo's own: the first free display from :99 on,
# its cookie in the demo's folder, which this user alone may read, and in no other file. It does
# not reset when its last client leaves (a client connecting meanwhile would be refused).
screensize="${BREVOK_DEMO_SCREEN:-1600x1200x24}"
startscreen() {
  local n=99 tries ready deadline cookie
  auth="$tmp/Xauthority"
  cookie="$(mcookie)"
  for tries in 1 2 3 4 5 6 7 8 9 10; do
    while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
    (umask 077 && : >"$auth")   # an empty file first: xauth warns of a missing one
    xauth -q -f "$auth" add ":$n" . "$cookie"
    setsid Xvfb ":$n" -screen 0 "$screensize" -nolisten tcp -noreset -auth "$auth" </dev/null >>"$tmp/screen.log" 2>&1 &
    screen=$!
    # Up once it answers a client with the cookie, within 15 s; a display taken meanwhile ends
    # it at once.
    ready=0
    deadline=$((SECONDS + 15))
    while kill -0 "$screen" 2>/dev/null && [ "$SECONDS" -lt "$deadline" ]; do
      if [ "$({ tr -dc 0-9 <"/tmp/.X$n-lock"; } 2>/dev/null)" = "$screen" ] &&
        DISPLAY=":$n" XAUTHORITY="$auth" xwininfo -root >/dev/null 2>&1; then
        ready=1
        break
      fi
      sleep 0.1
    done
    if [ "$ready" = 1 ]; then
      export DISPLAY=":$n" XAUTHORITY="$auth"
      return 0
    fi
    stop "$screen" 20
    screen=""
    n=$((n + 1))
  done
  echo "no virtual screen could be started ($tries tries, up to :$n): $(tail -n 3 "$tmp/screen.log")" >&2
  return 1
}
# On the demo's own screen, the window manager openbox when installed (scripts/deps.sh --headless):
# it frames the windows, so that they can be moved apart and closed. Its settings are the user's,
# its cache and its messages stay in the demo's folder.
startmanager() {
  local waited=0
  if ! command -v openbox >/dev/null; then
    echo "No window manager (openbox) on it: its windows cannot be moved and overlap in places;"
    echo "scripts/deps.sh --headless installs openbox."
    return 0
  fi
  mkdir -m 700 "$tmp/openbox"
  XDG_CACHE_HOME="$tmp/openbox" setsid openbox --sm-disable --startup "touch $(printf %q "$tmp/openbox/managing")" \
    </dev/null >"$tmp/openbox/log" 2>&1 &
  manager=$!
  while kill -0 "$manager" 2>/dev/null && [ ! -e "$tmp/openbox/managing" ] && [ $((waited++)) -lt 100 ]; do
    sleep 0.1
  done
  if [ -e "$tmp/openbox/managing" ]; then
    echo "The window manager openbox frames its windows: drag a title bar to move one."
  else
    echo "The window manager openbox did not start ($(tail -n 2 "$tmp/openbox/log" | tr '\n' ' ')): the"
    echo "windows cannot be moved and overlap in places."
    stop "$manager" 20
    manager=""
  fi
}
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && command -v Xvfb >/dev/null && command -v xauth >/dev/null &&
  command -v xwininfo >/dev/null; then
  [[ $screensize =~ ^[0-9]+x[0-9]+x[0-9]+$ ]] || {
    echo "BREVOK_DEMO_SCREEN is no screen size such as 1600x1200x24: $screensize" >&2
    exit 2
  }
  startscreen || exit 1
  xvfb="${DISPLAY#:}"
  echo "No display: the windows are on a virtual screen of the demo's own, :$xvfb ($screensize)."
  startmanager
elif [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  export QT_QPA_PLATFORM=offscreen
  echo "No display: the windows stay offscreen, where nobody sees them. To see them, run the demo"
  echo "in a desktop session, over 'ssh -X', or install a virtual screen's packages"
  echo "(scripts/deps.sh --headless) and start it again: it then makes a virtual screen of its own."
elif [ -n "$xvfb" ]; then
  echo "The windows are on the virtual screen :$xvfb."
fi
# On a virtual screen, the command for a picture of it, as soon as it is up. The picture goes to
# the home folder.
if [ -n "$xvfb" ]; then
  shot="DISPLAY=:$xvfb"
  [ -n "${XAUTHORITY:-}" ] && shot+=" XAUTHORITY=$(printf %q "$(realpath -s -- "$XAUTHORITY")")"
  shot+=" import -window root $(printf %q "$HOME/brevok-demo-$xvfb.png")"
  echo "For a picture of the screen, paste this line in another terminal (a word follows here when the"
  echo "main window comes, and when a window waits for an answer):"
  echo "  $shot"
fi

# Without a desktop session Qt would make its runtime folder in the temporary folder and leave it.
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  export XDG_RUNTIME_DIR="$tmp/runtime"
  mkdir -m 700 "$XDG_RUNTIME_DIR"
fi

# The driver's service file for the demo's own bus, in the demo's folder: the user's services
# folder (where a desktop's bus would look) stays as it is.
services="$tmp/data/dbus-1/services"
mkdir -m 700 "$tmp/data"
XDG_DATA_HOME="$tmp/data" "$build/bin/hadrel" /regserver
if [ "$ownroot" = 1 ]; then
  echo "The demo writes its own data folder $BREVOK_ROOT/BrevokLN2pump (port file, settings, recordings);"
  echo "to undo: rm -r $(printf %q "$BREVOK_ROOT") (its recordings with it). Your own data folder stays as it is."
else
  echo "The demo writes the data folder $BREVOK_ROOT/BrevokLN2pump (port file, settings, recordings);"
  echo "the COM$com entry goes when it ends."
fi
echo "Starting kaliver from $build/bin; the demo's session bus starts the driver, which finds the pump."
if [ -n "$xvfb" ]; then
  if [ -n "$manager" ]; then
    echo "Close the main window, or press Ctrl-C here, to stop."
  else
    echo "A virtual screen without a window manager cannot close a window: Ctrl-C here stops the demo."
  fi
else
  echo "Close the main window, or press Ctrl-C, to stop."
fi
# The monitor (and the bus that starts the driver) in a session of its own; the inner shell
# notes the monitor's number, to stop it first, and says when a crash ended it.
monitor=(bash -c "$monitorrun" scripts/demo.sh "$build/bin" "$tmp/kaliver.pid")
# The demo's own session bus, also in a desktop session: a driver already on the desktop's bus
# (a monitor of the user's on a real pump) is not the demo's, and a driver the desktop's bus
# started would not have the demo's data folder and COM number. Its socket lies in the demo's
# folder; it finds the driver where hadrel /regserver put its service file.
writebusconf "$tmp" "$services"
setsid dbus-run-session --config-file="$tmp/bus.conf" -- "${monitor[@]}" &
system=$!

# On a virtual screen, nobody sees what comes up: the demo says when the main window is up (its
# title is the monitor's), and each window that waits for an answer (a box that holds the
# monitor, modal: the bootloader's upgrade question of BREVOK_DEMO_PROFILE=boot comes before the
# main window), each time it appears.
viewable() { xwininfo -id "$1" 2>/dev/null | grep -q "Map State: IsViewable"; }
declare -A modal=() shown=()
mainsaid=0
watchscreen() {
  local tree id title
  tree="$(xwininfo -root -tree 2>/dev/null)" || return 0
  if [ "$mainsaid" = 0 ]; then
    id="$(sed -n 's/^ *\(0x[0-9a-f]*\) "Brevok  *Monitor Program.*/\1/p' <<<"$tree" | head -n 1)"
    if [ -n "$id" ] && viewable "$id"; then
      echo "The main window is up."
      mainsaid=1
    fi
  fi
  # The programs' windows (those with a class); whether one is modal is read once.
  while read -r id title; do
    if [ -z "${modal[$id]+x}" ]; then
      modal[$id]=0
      if xprop -id "$id" _NET_WM_STATE 2>/dev/null | grep -q _NET_WM_STATE_MODAL; then modal[$id]=1; fi
    fi
    [ "${modal[$id]}" = 1 ] || continue
    if viewable "$id"; then
      [ -n "${shown[$id]+x}" ] || echo "A window waits for an answer on the screen: $title (the picture shows it)."
      shown[$id]=1
    else
      unset "shown[$id]"
    fi
  done < <(sed -n 's/^ *\(0x[0-9a-f]*\) \("[^"]*"\): ("[^"]*" "[^"]*").*/\1 \2/p' <<<"$tree")
}
# The simulated pump that ends while the demo runs (a crash) is said at once, with its signal.
pumpended() {
  local status=0
  [ -n "$pumpsim" ] && ! kill -0 "$pumpsim" 2>/dev/null || return 0
  wait "$pumpsim" || status=$?
  pumpsim=""
  saysignal scripts/demo.sh "the simulated pump pumpsim" "$status" "; the monitor runs on without it"
}
status=0
if [ -n "$xvfb" ] && command -v xwininfo >/dev/null && command -v xprop >/dev/null; then
  while kill -0 "$system" 2>/dev/null; do
    watchscreen
    pumpended
    sleep 0.5
  done
else
  while [ -n "$pumpsim" ] && kill -0 "$system" 2>/dev/null; do
    wait -n "$system" "$pumpsim" || true
    pumpended
  done
fi
wait "$system" || status=$?
# The monitor has ended: nothing to stop of it, its number may be another's by now.
rm -f "$tmp/kaliver.pid"
exit "$status"
