#!/usr/bin/env bash
# The README's block for a machine without a screen, run as a newcomer pastes it: the demo on a
# virtual screen with its cookie file, a picture of its first window taken from "another
# terminal" with the README's own command, then Ctrl-C. The picture must show a window, and the
# demo's exit must leave nothing of its own behind: no file in the temporary folder, no cookie,
# no process. The display number is swapped for a free one (other tests and builds run virtual
# screens at the same time); the home, the temporary folder and the data folder are private.
# The build step is stood in for: the programs are the build's, made before the tests.
set -euo pipefail
src="${1:?usage: readme_headless_test.sh SOURCE_DIR BUILD_DIR}"
build="${2:?usage: readme_headless_test.sh SOURCE_DIR BUILD_DIR}"

for tool in xvfb-run xauth Xvfb import identify dbus-run-session; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: '$tool' missing; scripts/deps.sh --headless installs the virtual screen's packages"
    exit 77
  fi
done
for p in hadrel kaliver pumpsim; do
  [ -x "$build/bin/$p" ] || { echo "FAIL: $build/bin/$p not built" >&2; exit 1; }
done

fail() { echo "FAIL: $*" >&2; exit 1; }

# The README's block: the fenced block that runs the demo under xvfb-run.
block="$(awk '/^```/{ if (inblock) { if (keep) exit; inblock = 0; text = ""; next } inblock = 1; next }
              inblock { text = text $0 "\n"; if ($0 ~ /^xvfb-run /) keep = 1 }
              END { printf "%s", text }' "$src/README.md")"
[ -n "$block" ] || fail "README.md has no block running the demo under xvfb-run"
grep -qx 'scripts/deps.sh --headless *\(#.*\)\?' <<<"$block" || fail "the block does not install with --headless: $block"
demo="$(grep '^xvfb-run ' <<<"$block")"
shot="$(grep '^DISPLAY=' <<<"$block")"
[[ $demo =~ ^xvfb-run\ -n\ ([0-9]+)\ -f\ ([^ ]+)\ .*scripts/demo\.sh$ ]] || fail "not the form 'xvfb-run -n N -f FILE ... scripts/demo.sh': $demo"
display="${BASH_REMATCH[1]}"
[[ $shot =~ ^DISPLAY=:$display\ XAUTHORITY=([^ ]+)\ import\ -window\ root\ ([^ ]+)$ ]] || fail "no picture command for display :$display: $shot"
[ "${BASH_REMATCH[1]}" = "$(grep -o -- '-f [^ ]*' <<<"$demo" | cut -c4-)" ] || fail "the picture command's cookie is not the demo's: $shot"
picture="${BASH_REMATCH[2]}"

tmp="$(mktemp -d)"
group=""
cleanup() {
  if [ -n "$group" ]; then
    # A failed case: Ctrl-C first, so that the virtual screen removes its lock; then for good.
    kill -INT -- "-$group" 2>/dev/null || true
    for _ in $(seq 50); do [ -n "$(alive)" ] || break; sleep 0.2; done
    kill -KILL -- "-$group" 2>/dev/null || true
  fi
  rm -rf "$tmp"
}
trap cleanup EXIT

# A stand-in repository: the real demo script, the build step replaced by the build's programs.
mkdir -p "$tmp/repo/scripts"
cp "$src/scripts/demo.sh" "$tmp/repo/scripts/"
printf '#!/bin/sh\necho "(build stood in for by %s)"\n' "$build" >"$tmp/repo/scripts/build.sh"
chmod +x "$tmp/repo/scripts/build.sh"

# The newcomer: own home and temporary folder, no desktop session, no screen.
unset DISPLAY WAYLAND_DISPLAY XAUTHORITY DBUS_SESSION_BUS_ADDRESS XDG_RUNTIME_DIR XDG_DATA_HOME \
  XDG_CONFIG_HOME BREVOK_ROOT QT_QPA_PLATFORM BREVOK_DEMO_PROFILE BREVOK_DEMO_PUMPSIM BREVOK_DEMO_COM
export HOME="$tmp/home" TMPDIR="$tmp/tmp" BUILD_DIR="$build"
mkdir "$HOME" "$TMPDIR" "$tmp/terminal"

displayfree() { [ ! -e "/tmp/.X$1-lock" ] && [ ! -e "/tmp/.X11-unix/X$1" ]; }
# The demo's shell still running (not yet a zombie).
running() {
  local st
  { read -r st <"/proc/$group/stat"; } 2>/dev/null || return 1
  st="${st##*) }"
  [ "${st%% *}" != Z ]
}
# Live processes of the demo's group (a zombie waits for a parent that is not the test), read
# from /proc: a bare machine may have no ps.
alive() {
  local f stat fields
  for f in /proc/[0-9]*/stat; do
    { read -r stat <"$f"; } 2>/dev/null || continue
    # After the program's name in parentheses: state, parent, process group.
    read -r -a fields <<<"${stat##*) }"
    if [ "${fields[2]:-}" = "$group" ] && [ "${fields[0]}" != Z ]; then
      echo "${stat%%) *})"
    fi
  done
}

# Deadline in seconds for the first window (the start-up on a loaded machine) and the exit.
window_s=180
exit_s=60

# case | how the demo is started | how the picture is taken
#   readme: the README's lines with a free display number
#   auto:   xvfb-run -a, its cookie in a folder of its own; the picture command the demo prints
cases=(readme auto)
for c in "${cases[@]}"; do
  n=""
  for _ in 1 2 3 4 5; do
    : >"$tmp/demo.log"
    n=$((300 + (RANDOM % 600)))
    while ! displayfree "$n"; do n=$((n + 1)); done
    case "$c" in
      readme) line="${demo/-n $display /-n $n }" ;;
      auto) line="$(sed -E 's/^xvfb-run -n [0-9]+ -f [^ ]+ /xvfb-run -a /' <<<"$demo")" ;;
    esac
    # Its own session and process group, as a terminal's job, Ctrl-C not ignored (as it is for
    # a script's background job): Ctrl-C reaches every process of it.
    (cd "$tmp/repo" && exec setsid env --default-signal=INT bash -c "$line" </dev/null >"$tmp/demo.log" 2>&1) &
    group=$!
    # The demo's line with the picture command, or xvfb-run giving up on a taken display.
    for _ in $(seq $((window_s * 5))); do
      grep -q "import -window root\|Xvfb failed to start" "$tmp/demo.log" && break
      running || break
      sleep 0.2
    done
    grep -q "Xvfb failed to start" "$tmp/demo.log" || break
    wait "$group" || true
    group=""
  done
  [ -n "$group" ] || fail "$c: no free display: $(cat "$tmp/demo.log")"
  printed="$(grep -o 'DISPLAY=:[0-9]* .*import -window root shot.png' "$tmp/demo.log")" ||
    fail "$c: the demo printed no picture command: $(cat "$tmp/demo.log")"
  case "$c" in
    readme)
      # The README's line with the display swapped and "~" as a shell expands it.
      take="${shot/DISPLAY=:$display /DISPLAY=:$n }"
      expanded="${take//\~\//$HOME/}"
      [ "$printed" = "${expanded/%$picture/shot.png}" ] ||
        fail "$c: the demo printed '$printed', the README has '$shot'"
      ;;
    auto) take="${printed/shot.png/$picture}" ;;
  esac

  # Another terminal: the same user, nothing of the demo's environment.
  taken=""
  for _ in $(seq $((window_s * 2))); do
    rm -f "$tmp/terminal/$picture"
    if (cd "$tmp/terminal" && env -i HOME="$HOME" PATH="$PATH" bash -c "$take" 2>"$tmp/import.err"); then
      colours="$(identify -format '%k' "$tmp/terminal/$picture" 2>/dev/null || echo 0)"
      if [ "$colours" -ge 16 ]; then
        taken=yes
        break
      fi
    fi
    running || fail "$c: the demo ended before its first window: $(cat "$tmp/demo.log")"
    sleep 0.5
  done
  [ -n "$taken" ] || fail "$c: no window on the screen within ${window_s} s ($(cat "$tmp/import.err")): $(cat "$tmp/demo.log")"
  cp "$tmp/terminal/$picture" "${BREVOK_SCREENSHOT_DIR:-$tmp}/readme-headless-$c.png" 2>/dev/null || true

  # The driver on the demo's own bus, started for the monitor.
  for _ in $(seq $((window_s * 5))); do
    grep -q "Successfully activated service 'com.brevok.Hadrel'" "$tmp/demo.log" && break
    sleep 0.2
  done
  grep -q "Successfully activated service 'com.brevok.Hadrel'" "$tmp/demo.log" ||
    fail "$c: the demo's bus did not start the driver: $(cat "$tmp/demo.log")"

  # Ctrl-C: the whole group at once, as the terminal sends it.
  kill -INT -- "-$group"
  for _ in $(seq $((exit_s * 5))); do
    [ -n "$(alive)" ] || break
    sleep 0.2
  done
  left="$(alive)"
  [ -z "$left" ] || fail "$c: still running ${exit_s} s after Ctrl-C: $left"
  wait "$group" || true
  group=""

  n="$(grep -o 'DISPLAY=:[0-9]*' <<<"$printed" | cut -d: -f2)"
  leftover="$(find "$TMPDIR" -mindepth 1)"
  [ -z "$leftover" ] || fail "$c: left in the temporary folder: $leftover"
  displayfree "$n" || fail "$c: the virtual screen :$n left its lock or socket"
  if [ -f "$HOME/.Xauthority" ] && xauth -f "$HOME/.Xauthority" list 2>/dev/null | grep -q ":$n "; then
    fail "$c: the cookie of :$n stayed in ~/.Xauthority"
  fi
  echo "$c: picture of the first window ($colours colours), nothing left after Ctrl-C"
done
