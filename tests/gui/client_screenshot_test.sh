#!/usr/bin/env bash
# The installed client from outside: it starts from an AppDir of its own, all six surfaces load,
# a screenshot shows the painted frame (title-bar blue along the top, not a blank or frameless
# window), the engine's web data stays in the AppDir, a copy from a second AppDir runs beside the
# first while the first keeps the hot key, and Ctrl+D hides and shows the first.   Usage: client_screenshot_test.sh BUILD_DIR
set -euo pipefail
build=$(realpath "$1")
if [ -z "${DISPLAY:-}" ]; then exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$@"; fi
work=$(mktemp -d)
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# An AppDir whose path has a space and Chinese characters.
app="$work/客户端 目录"
cmake --install "$build" --prefix "$app" >/dev/null
port=$(sed -n 's/^VELMORANT_PORTAL_BASE:STRING=.*:\([0-9]*\)$/\1/p' "$build/CMakeCache.txt")
port=${port:-18080}
# The client talks to the port its build names; the portal there must be the one started here.
. "$(dirname "$0")/../../scripts/lib/portal.sh"
start_portal "$port" "$work/portal.log" "$work/portal.out" || fail "no demo portal of this test's own"
pids+=("$portal_pid")

wait_for() {  # wait_for SECONDS COMMAND...
  local n=$(( $1 * 10 )); shift
  for _ in $(seq "$n"); do "$@" && return 0; sleep 0.1; done
  return 1
}
visible_windows() { xdotool search --all --onlyvisible --pid "$1" --name '^Velmorant$' 2>/dev/null | wc -l; }
shown() { [ "$(visible_windows "$1")" = "$2" ]; }  # shown PID COUNT

# The user's own data folders, to see that the client leaves them alone.
export XDG_DATA_HOME="$work/home-data" XDG_CACHE_HOME="$work/home-cache"
VELMORANT_READY_FILE="$work/ready1" "$app/velmorant" > "$work/client1.log" 2>&1 &
first=$!
pids+=("$first")
wait_for 60 test -e "$work/ready1" || fail "the surfaces did not finish loading"
[ -e "$app/local/list.html" ] || fail "no left pane page was written"
# A portable application: the engine's cache and data live in the AppDir, not in the user's home.
wait_for 10 test -d "$app/webdata/cache" || fail "no web cache in the AppDir"
[ ! -e "$XDG_DATA_HOME/velmorant" ] && [ ! -e "$XDG_CACHE_HOME/velmorant" ] || \
  fail "web data in the user's folders: $(ls "$XDG_DATA_HOME" "$XDG_CACHE_HOME" 2>&1 | tr '\n' ' ')"

# The views paint their first frames a moment after their pages report loaded: the screen is
# looked at again until it shows more than a few colours.
shot="$work/shot.png"
colourful() { import -window root "$shot" && [ "$(convert "$shot" -format %k info:)" -gt 50 ]; }
wait_for 20 colourful || fail "the screen is nearly one colour ($(convert "$shot" -format %k info:) colours)"
# Title bar: a saturated blue across the top rows, at the left, middle and right.
for x in 200 640 1000; do
  px=$(convert "$shot" -format "%[fx:int(255*p{$x,10}.r)],%[fx:int(255*p{$x,10}.g)],%[fx:int(255*p{$x,10}.b)]" info:)
  IFS=, read -r r g b <<< "$px"
  [ "$b" -gt 150 ] && [ "$b" -gt $((r + 60)) ] || fail "no title-bar blue at ($x,10): $px"
done
# The window background around the views.
px=$(convert "$shot" -format "%[fx:int(255*p{178,200}.r)],%[fx:int(255*p{178,200}.g)],%[fx:int(255*p{178,200}.b)]" info:)
[ "$px" = "176,226,243" ] || fail "no window background beside the left pane: $px"

# A copy from a second AppDir runs (one of the same AppDir would hand over to the first); the
# first keeps the hot key.
app2="$work/second"
cmake --install "$build" --prefix "$app2" >/dev/null
VELMORANT_READY_FILE="$work/ready2" "$app2/velmorant" > "$work/client2.log" 2>&1 &
second=$!
pids+=("$second")
wait_for 60 test -e "$work/ready2" || fail "the second copy did not come up"
kill -0 "$first" && kill -0 "$second" || fail "a copy ended"
wait_for 10 shown "$first" 1 || fail "the first window is not visible"
# A synthetic key can change the display's keyboard mapping as it goes down; the hot-key grab is
# then let go and taken again, and a D arriving in between is lost. The pause between Ctrl and D
# lets the grab come back first.
xdotool key --clearmodifiers --delay 400 ctrl+d
wait_for 10 shown "$first" 0 || fail "Ctrl+D did not hide the first copy"
shown "$second" 1 || fail "Ctrl+D reached the second copy"
xdotool key --clearmodifiers --delay 400 ctrl+d
wait_for 10 shown "$first" 1 || fail "Ctrl+D did not show the first copy again"
echo "PASS"
