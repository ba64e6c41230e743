#!/usr/bin/env bash
# One copy per AppDir, with the installed client from outside: two starts at once leave one
# copy; --help and --version print and end without a window and without touching the running
# copy; --toggle hides and shows the running window; a copy from another AppDir runs beside it;
# a later start of the first AppDir ends at once and brings its window to the front over that
# other copy; a copy killed with its socket left behind does not stop the next start.
#   Usage: single_instance_test.sh BUILD_DIR
set -euo pipefail
build=$(realpath "$1")
[ -x "$build/AppDir/velmorant" ] || { echo "SKIP: no installed AppDir (scripts/build)"; exit 77; }
if [ -z "${DISPLAY:-}" ]; then exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$@"; fi
work=$(mktemp -d)
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; for f in "$work"/*.log; do echo "== $f" >&2; tail -5 "$f" >&2; done; exit 1; }

app="$work/app one"
other="$work/app two"
cmake --install "$build" --prefix "$app" >/dev/null
cmake --install "$build" --prefix "$other" >/dev/null
port=$(sed -n 's/^VELMORANT_PORTAL_BASE:STRING=.*:\([0-9]*\)$/\1/p' "$build/CMakeCache.txt")
. "$(dirname "$0")/../../scripts/lib/portal.sh"
start_portal "${port:-18080}" "$work/portal.log" "$work/portal.out" || fail "no demo portal of this test's own"
pids+=("$portal_pid")
# The channels of this test's own, in a runtime folder as the desktop makes it.
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 0700 "$XDG_RUNTIME_DIR"

wait_for() {  # wait_for SECONDS COMMAND...
  local n=$(( $1 * 10 )); shift
  for _ in $(seq "$n"); do "$@" && return 0; sleep 0.1; done
  return 1
}
# The visible window (the toolkit's unmapped leader window carries the same name).
window_of() { xdotool search --all --onlyvisible --pid "$1" --name '^Velmorant$' 2>/dev/null | head -1; }
visible_windows() { xdotool search --all --onlyvisible --pid "$1" --name '^Velmorant$' 2>/dev/null | wc -l; }
shown() { [ "$(visible_windows "$1")" = "$2" ]; }  # shown PID COUNT
ended() { ! kill -0 "$1" 2>/dev/null; }
# The top-most of the given windows in the root's stacking order (xwininfo lists the top first).
topmost_of() {
  xwininfo -root -children | awk '/^ +0x/ {print $1}' | while read -r id; do
    for w in "$@"; do [ "$((id))" = "$((w))" ] && { echo "$w"; exit 0; }; done
  done
}
# Runs the client of AppDir $1 with the rest as arguments, to its end; its status in $status.
run_to_end() {
  local dir=$1; shift
  local log="$work/run.log"
  set +e
  timeout 30 "$dir/velmorant" "$@" > "$work/run.out" 2> "$log"
  status=$?
  set -e
}

# Two starts of the same AppDir at once: one copy stays, the other hands over and ends with 0.
VELMORANT_READY_FILE="$work/ready-a" "$app/velmorant" > "$work/a.log" 2>&1 &
a=$!
VELMORANT_READY_FILE="$work/ready-a" "$app/velmorant" > "$work/a2.log" 2>&1 &
a2=$!
pids+=("$a" "$a2")
wait_for 60 test -e "$work/ready-a" || fail "the surfaces did not finish loading"
if ended "$a2"; then first=$a; wait "$a2" || fail "the second of two starts ended with $?"
elif ended "$a"; then first=$a2; wait "$a" || fail "the first of two starts ended with $?"
else fail "two copies of one AppDir run"; fi
wait_for 10 shown "$first" 1 || fail "the window is not visible"
window=$(window_of "$first")

# --help and --version print and end, without a window, and leave the running copy alone.
run_to_end "$app" --version
[ "$status" = 0 ] && [ "$(wc -l < "$work/run.out")" = 1 ] && grep -qx '[0-9][0-9.]*' "$work/run.out" || \
  fail "--version: status $status, printed '$(cat "$work/run.out")'"
run_to_end "$app" --help
[ "$status" = 0 ] && grep -q -- '--toggle' "$work/run.out" || fail "--help: status $status"
run_to_end "$app" --no-such-option
[ "$status" = 2 ] && grep -q -- '--no-such-option' "$work/run.log" || fail "an unknown option: status $status"
shown "$first" 1 || fail "printing the help or the version touched the running copy"

# --toggle hides the running window and shows it again; each start ends at once with 0.
run_to_end "$app" --toggle
[ "$status" = 0 ] || fail "--toggle ended with $status"
wait_for 10 shown "$first" 0 || fail "--toggle did not hide the window"
run_to_end "$app" --toggle
[ "$status" = 0 ] || fail "--toggle ended with $status"
wait_for 10 shown "$first" 1 || fail "--toggle did not show the window again"

# A copy from another AppDir runs beside it, its window over the first.
VELMORANT_READY_FILE="$work/ready-b" "$other/velmorant" > "$work/b.log" 2>&1 &
b=$!
pids+=("$b")
wait_for 60 test -e "$work/ready-b" || fail "the copy from another AppDir did not come up"
wait_for 10 shown "$b" 1 || fail "the other AppDir's window is not visible"
ended "$first" && fail "the first copy ended"
other_window=$(window_of "$b")
wait_for 10 test "$(topmost_of "$window" "$other_window")" = "$other_window" || \
  fail "the newer window is not over the first"

# A later start of the first AppDir, its window hidden: it ends with 0 and the window is shown,
# over the other copy's.
run_to_end "$app" --toggle
wait_for 10 shown "$first" 0 || fail "--toggle did not hide the window"
run_to_end "$app"
[ "$status" = 0 ] || fail "the second start ended with $status"
wait_for 10 shown "$first" 1 || fail "the second start did not show the first window"
wait_for 10 test "$(topmost_of "$window" "$other_window")" = "$window" || \
  fail "the first window was not brought to the front"
shown "$b" 1 || fail "the other AppDir's copy was touched"

# A copy killed outright leaves its socket; the next start of that AppDir runs all the same.
kill -9 "$first"
wait_for 10 ended "$first" || fail "the first copy did not end"
ls "$XDG_RUNTIME_DIR"/velmorant/instance-* > /dev/null 2>&1 || fail "no socket was left to test with"
VELMORANT_READY_FILE="$work/ready-c" "$app/velmorant" > "$work/c.log" 2>&1 &
c=$!
pids+=("$c")
wait_for 60 test -e "$work/ready-c" || fail "a start after a killed copy did not come up"
wait_for 10 shown "$c" 1 || fail "the new copy's window is not visible"
echo "PASS"
