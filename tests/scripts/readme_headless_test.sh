#!/usr/bin/env bash
# The README's block for a machine without a screen, run as a newcomer pastes it: the demo on a
# virtual screen of its own, the picture line it prints, pasted in "another terminal" once it
# says that the main window is up, then Ctrl-C. Pasted a second time while the first runs: the
# same line is refused for the COM number the first holds, and a second demo (the README's way:
# another COM number and data folder) gets a screen and a cookie of its own; the first screen
# refuses a client without its cookie, and both pictures show windows. After Ctrl-C nothing of a
# demo's may be left (no process, no file in the temporary folder, no screen, nothing in the
# repository) and no line may tell of a screen that ended under a program. On its own screen the
# demo runs openbox (when installed), whose frame holds the main window. Last, the demo under
# `xvfb-run -a` prints a picture command that works; and a closed terminal's two hang-ups leave
# nothing either. The home, the temporary folder and the data folder are private.
# The build step is stood in for: the programs are the build's, made before the tests.
set -euo pipefail
# shellcheck source=tests/scripts/scripttest.sh
. "$(dirname "$0")/scripttest.sh"
src="${1:?usage: readme_headless_test.sh SOURCE_DIR BUILD_DIR}"
build="${2:?usage: readme_headless_test.sh SOURCE_DIR BUILD_DIR}"

needtools Xvfb xauth xwininfo xprop mcookie setsid xvfb-run import identify dbus-run-session
for p in hadrel kaliver pumpsim; do
  [ -x "$build/bin/$p" ] || { echo "FAIL: $build/bin/$p not built" >&2; exit 1; }
done

# The README's block: the fenced block that installs with --headless.
block="$(awk '/^```/{ if (inblock) { if (keep) exit; inblock = 0; text = ""; next } inblock = 1; next }
              inblock { text = text $0 "\n"; if ($0 ~ /^scripts\/deps\.sh --headless/) keep = 1 }
              END { printf "%s", text }' "$src/README.md")"
[ -n "$block" ] || fail "README.md has no block that runs scripts/deps.sh --headless"
demo="$(grep '^scripts/demo\.sh' <<<"$block" | sed 's/ *#.*//')" || fail "the block runs no demo: $block"
[ "$demo" = scripts/demo.sh ] || fail "the block's demo line is not plain 'scripts/demo.sh': $demo"
grep -q "picture line" <<<"$block" || fail "the block does not say to wait for the demo's picture line: $block"

tmp="$(mktemp -d)"
mark="readme-headless-$$-$RANDOM"
groups=()
cleanup() {
  local g
  # A failed case: Ctrl-C first, so that each demo stops its programs and its screen; then for good.
  for g in "${groups[@]}"; do kill -INT -- "-$g" 2>/dev/null || true; done
  for _ in $(seq 100); do [ -n "$(alive)" ] || break; sleep 0.2; done
  for p in $(alive | cut -d' ' -f1); do kill -KILL "$p" 2>/dev/null || true; done
  rm -rf "$tmp"
}
trap cleanup EXIT

standindemo "$tmp/repo" "$src" "$build"
repofiles="$(cd "$tmp/repo" && find . | sort)"

# The newcomer: own home and temporary folder, no desktop session, no screen.
newcomer "$tmp"
export BUILD_DIR="$build"
mkdir "$tmp/terminal"


# Deadline in seconds for the first window (the start-up on a loaded machine) and the exit.
window_s=180
exit_s=60

# Starts a line as a terminal's job: its own session and process group, Ctrl-C not ignored (as it
# is for a script's background job); output to $2. Sets $job.
start() {
  (cd "$tmp/repo" && exec setsid env --default-signal=INT BREVOK_TEST_MARK="$mark" bash -c "$1" \
    </dev/null >"$2" 2>&1) &
  job=$!
  groups+=("$job")
}
# Waits in log $2 of job $1 for the word that the main window is up, and puts the picture line
# printed before it in $printed.
pictureline() {
  for _ in $(seq $((window_s * 5))); do
    grep -q "The main window is up" "$2" && break
    running "$1" || break
    sleep 0.2
  done
  grep -q "The main window is up" "$2" || fail "no word of the main window: $(cat "$2")"
  printed="$(grep -o 'DISPLAY=:[0-9]* .*import -window root .*' "$2")" || fail "no picture line: $(cat "$2")"
}
# Pastes the picture line in another terminal (the same user, nothing of the demo's environment):
# the picture must show windows. A picture taken at once shows the main window: it is up.
takepicture() {
  local line="$1" name="$2" file colours=0
  file="$(eval "printf '%s' ${line##* root }")"
  case "$file" in "$tmp/repo"/*) fail "$name: the picture goes into the repository: $file" ;; esac
  for _ in $(seq 20); do
    rm -f "$file"
    if (cd "$tmp/terminal" && env -i HOME="$HOME" PATH="$PATH" bash -c "$line" 2>"$tmp/import.err"); then
      colours="$(identify -format '%k' "$file" 2>/dev/null || echo 0)"
      [ "$colours" -ge 16 ] && break
    fi
    sleep 0.5
  done
  [ "$colours" -ge 16 ] || fail "$name: no window on the picture ($colours colours; $(cat "$tmp/import.err"))"
  cp "$file" "${BREVOK_SCREENSHOT_DIR:-$tmp}/readme-headless-$name.png" 2>/dev/null || true
  echo "$name: picture of the screen ($colours colours)"
}
# Ctrl-C to job $1: the whole group at once, as the terminal sends it. Then nothing may be left of
# it, nor a line of a program whose screen ended under it.
interrupt() {
  local job="$1" log="$2" name="$3" n="$4" left
  kill -INT -- "-$job"
  jobended "$job" "$exit_s" || fail "$name: still running ${exit_s} s after Ctrl-C: $(cat "$log")"
  for _ in $(seq $((exit_s * 5))); do
    displayfree "$n" && break
    sleep 0.2
  done
  displayfree "$n" || fail "$name: the virtual screen :$n left its lock or socket"
  if grep -E "X11 connection broke|X11 server die|xcb_shm|XCB error|could not connect to display" "$log"; then
    fail "$name: a program lost its screen under it: $(cat "$log")"
  fi
  echo "$name: stopped, its screen last"
}

# Starts line $1 (log $2) and waits for its picture line: sets job, printed, and the display
# number and the cookie file that the line names.
demoup() {
  start "$1" "$2"
  pictureline "$job" "$2"
  display="$(grep -o 'DISPLAY=:[0-9]*' <<<"$printed" | cut -d: -f2)"
  cookie="$(eval "printf '%s' $(grep -o 'XAUTHORITY=[^ ]*' <<<"$printed" | cut -d= -f2-)")"
}
# After the last Ctrl-C: no process of a demo's, nothing in the temporary folder.
nothingleft() {
  local left leftover
  groups=()
  for _ in $(seq $((exit_s * 5))); do
    [ -n "$(alive)" ] || break
    sleep 0.2
  done
  left="$(alive)"
  [ -z "$left" ] || fail "$1: still running ${exit_s} s after Ctrl-C: $left"
  leftover="$(find "$TMPDIR" -mindepth 1)"
  [ -z "$leftover" ] || fail "$1: left in the temporary folder: $leftover"
}

# 1. The README's line.
demoup "$demo" "$tmp/first.log"
first=$job one=$printed n1=$display auth1=$cookie
[ -f "$auth1" ] || fail "the picture line names no cookie file: $one"
[ "$(stat -c %a "$(dirname "$auth1")")" = 700 ] || fail "the cookie's folder is open to other users: $auth1"
takepicture "$one" first
grep -q "Successfully activated service 'com.brevok.Hadrel'" "$tmp/first.log" ||
  fail "the demo's bus did not start the driver: $(cat "$tmp/first.log")"
# With openbox installed its screen has a window manager: the main window stands in a frame
# of its own, which can be dragged; without it the demo says that the windows cannot be moved.
ondisplay() { env -i HOME="$HOME" PATH="$PATH" DISPLAY=":$n1" XAUTHORITY="$auth1" "$@"; }
mainid="$(ondisplay xwininfo -root -tree | sed -n 's/^ *\(0x[0-9a-f]*\) "Brevok  *Monitor Program.*/\1/p' | head -n 1)"
[ -n "$mainid" ] || fail "no main window on :$n1"
parent="$(ondisplay xwininfo -tree -id "$mainid" | grep "Parent window id")"
if command -v openbox >/dev/null; then
  grep -q "The window manager openbox frames its windows" "$tmp/first.log" ||
    fail "the demo did not start openbox on its screen: $(cat "$tmp/first.log")"
  if grep -q "(the root window)" <<<"$parent"; then fail "the main window has no frame: $parent"; fi
else
  grep -q "its windows cannot be moved" "$tmp/first.log" || fail "no word that the windows cannot be moved"
fi

# 2. The same line again while the first runs: its COM number is held; it says so and ends with
#    nothing of its own left, the first screen as it was.
start "$demo" "$tmp/again.log"
again=$job
for _ in $(seq $((exit_s * 5))); do
  running "$again" || break
  sleep 0.2
done
running "$again" && fail "a second demo on the same COM number runs: $(cat "$tmp/again.log")"
wait "$again" && fail "a second demo on the same COM number ended well: $(cat "$tmp/again.log")"
grep -q "pumpsim did not start" "$tmp/again.log" || fail "the second start did not say why: $(cat "$tmp/again.log")"

# 3. A second demo the README's way, beside the first.
demoup "BREVOK_DEMO_COM=2 BREVOK_ROOT=\$HOME/second $demo" "$tmp/second.log"
second=$job two=$printed n2=$display auth2=$cookie
[ "$n2" != "$n1" ] || fail "both demos on display :$n1"
[ "$auth2" != "$auth1" ] || fail "both demos share the cookie file $auth1"
takepicture "$two" second

# The first screen still refuses a client without its cookie, or with the second's, and its own
# picture line still works.
noauth() { (cd "$tmp/terminal" && env -i HOME="$HOME" PATH="$PATH" "$@" xwininfo -root >/dev/null 2>&1); }
if noauth DISPLAY=":$n1"; then fail "display :$n1 lets in a client without a cookie"; fi
xauth -q -f "$tmp/wrong" add ":$n1" . "$(xauth -f "$auth2" list | awk '{ print $3; exit }')" 2>/dev/null
if noauth DISPLAY=":$n1" XAUTHORITY="$tmp/wrong"; then fail "display :$n1 lets in the second demo's cookie"; fi
noauth DISPLAY=":$n1" XAUTHORITY="$auth1" || fail "display :$n1 refuses its own cookie"
takepicture "$one" first-again

interrupt "$second" "$tmp/second.log" second "$n2"
interrupt "$first" "$tmp/first.log" first "$n1"
nothingleft "both demos"
[ "$(cd "$tmp/repo" && find . | sort)" = "$repofiles" ] || fail "the demo wrote into the repository: $(cd "$tmp/repo" && find .)"
[ ! -e "$HOME/.Xauthority" ] || fail "a demo wrote ~/.Xauthority"
echo "both demos stopped; nothing left"

# 4. Under xvfb-run -a, its cookie in a folder of its own: the picture command the demo prints.
demoup "xvfb-run -a -s \"-screen 0 1600x1200x24\" $demo" "$tmp/xvfb-run.log"
takepicture "$printed" xvfb-run
kill -INT -- "-$job"
jobended "$job" "$exit_s" || fail "xvfb-run: still running ${exit_s} s after Ctrl-C: $(cat "$tmp/xvfb-run.log")"
nothingleft xvfb-run
echo "xvfb-run: nothing left after Ctrl-C"

# 5. The terminal closed under a running demo: its hang-up reaches the demo's group twice, 0 to
#    10 ms apart (the gap is the fault's own timing, not a wait). The demo stops as after Ctrl-C.
demoup "$demo" "$tmp/hangup.log"
gap="$(printf '0.%03d' $((RANDOM % 11)))"
kill -HUP -- "-$job"
sleep "$gap"
kill -HUP -- "-$job" 2>/dev/null || true
jobended "$job" "$exit_s" || fail "hang-up: still running ${exit_s} s after two hang-ups: $(cat "$tmp/hangup.log")"
nothingleft "two hang-ups $gap s apart"
for _ in $(seq $((exit_s * 5))); do
  displayfree "$display" && break
  sleep 0.2
done
displayfree "$display" || fail "hang-up: the virtual screen :$display left its lock or socket"
echo "hang-up: two SIGHUPs $gap s apart, nothing left"
