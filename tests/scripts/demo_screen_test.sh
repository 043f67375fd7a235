#!/usr/bin/env bash
# The demo and the screen it shows on. A DISPLAY that names a display nobody serves (a forwarded
# display that is gone): one line that names it and says what to do, exit status 1, and nothing
# left, before the build. The bootloader pump (BREVOK_DEMO_PROFILE=boot) on the demo's own virtual
# screen: the picture command comes as soon as the screen is up, before the main window, and the
# demo says that a window waits for an answer (the upgrade question, which holds the main window
# back); the picture taken with the printed line shows it; after Ctrl-C nothing is left. The home
# and the temporary folder are private; the build step is stood in for by the build's programs.
set -euo pipefail
# shellcheck source=tests/scripts/scripttest.sh
. "$(dirname "$0")/scripttest.sh"
src="${1:?usage: demo_screen_test.sh SOURCE_DIR BUILD_DIR}"
build="${2:?usage: demo_screen_test.sh SOURCE_DIR BUILD_DIR}"
needtools Xvfb xauth xwininfo xprop mcookie setsid import identify dbus-run-session

tmp="$(mktemp -d)"
mark="demo-screen-$$-$RANDOM"
job=""
trap jobcleanup EXIT

# The build step notes that it ran.
standindemo "$tmp/repo" "$src" "$build"
sed -i "1a touch '$tmp/built'" "$tmp/repo/scripts/build.sh"
newcomer "$tmp"
export BUILD_DIR="$build"

# 1. A display nobody serves: one line, before the build; nothing made.
dead="$(freedisplay 200)"
startjob "DISPLAY=:$dead scripts/demo.sh" "$tmp/dead.log"
jobended "$job" 60 || fail "a dead display: the demo still ran after 60 s: $(cat "$tmp/dead.log")"
job=""
[ "$status" = 1 ] || fail "a dead display: the demo ended with $status: $(cat "$tmp/dead.log")"
[ "$(wc -l <"$tmp/dead.log")" = 1 ] || fail "a dead display: not one line: $(cat "$tmp/dead.log")"
grep -q "the display :$dead cannot be reached.*env -u DISPLAY scripts/demo.sh" "$tmp/dead.log" ||
  fail "a dead display: the line does not name it and what to do: $(cat "$tmp/dead.log")"
[ ! -e "$tmp/built" ] || fail "a dead display: the demo built first"
[ ! -e "$HOME/brevok-demo" ] || fail "a dead display: the demo made its data folder"
nothingleft "a dead display"
echo "a dead display: one line, exit status 1, nothing left"

# 2. The bootloader pump on the demo's own screen: the picture line, then the word of the box
#    that waits, while the main window is not up.
startjob "BREVOK_DEMO_PROFILE=boot scripts/demo.sh" "$tmp/boot.log"
waitline "$tmp/boot.log" 180 "^A window waits for an answer" ||
  fail "boot: no word of the window that waits: $(cat "$tmp/boot.log")"
grep -q '^A window waits for an answer on the screen: "Kaliver"' "$tmp/boot.log" ||
  fail "boot: the window that waits is not named: $(cat "$tmp/boot.log")"
line="$(grep -o 'DISPLAY=:[0-9]* .*import -window root .*' "$tmp/boot.log")" || fail "boot: no picture line: $(cat "$tmp/boot.log")"
[ "$(grep -n "import -window root" "$tmp/boot.log" | cut -d: -f1)" -lt "$(grep -n "^A window waits" "$tmp/boot.log" | cut -d: -f1)" ] ||
  fail "boot: the picture line came after the box: $(cat "$tmp/boot.log")"
if grep -q "The main window is up" "$tmp/boot.log"; then fail "boot: the main window came before the answer"; fi
display="$(grep -o 'DISPLAY=:[0-9]*' <<<"$line" | cut -d: -f2)"
cookie="$(eval "printf '%s' $(grep -o 'XAUTHORITY=[^ ]*' <<<"$line" | cut -d= -f2-)")"
ondisplay() { env -i HOME="$HOME" PATH="$PATH" DISPLAY=":$display" XAUTHORITY="$cookie" "$@"; }
mainid="$(ondisplay xwininfo -root -tree | sed -n 's/^ *\(0x[0-9a-f]*\) "Brevok  *Monitor Program.*/\1/p' | head -n 1)"
if [ -n "$mainid" ] && ondisplay xwininfo -id "$mainid" | grep -q IsViewable; then fail "boot: the main window is up"; fi
# The line pasted in another terminal: the picture shows the box.
file="$(eval "printf '%s' ${line##* root }")"
(cd "$tmp" && env -i HOME="$HOME" PATH="$PATH" bash -c "$line") || fail "boot: the picture line failed: $line"
colours="$(identify -format '%k' "$file")"
[ "$colours" -ge 16 ] || fail "boot: no window on the picture ($colours colours)"
cp "$file" "${BREVOK_SCREENSHOT_DIR:-$tmp}/demo-boot.png" 2>/dev/null || true
kill -INT -- "-$job"
jobended "$job" 60 || fail "boot: still running 60 s after Ctrl-C: $(cat "$tmp/boot.log")"
job=""
nothingleft boot
echo "boot: the picture line before the main window, the box that waits named; nothing left after Ctrl-C"
