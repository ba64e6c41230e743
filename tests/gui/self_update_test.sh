#!/usr/bin/env bash
# The whole self-update with the installed programs, the release manager's steps taken as the
# README gives them: the next version is the same sources built in a build folder of its own with
# -DVELMORANT_VERSION=1002 and the same portal and public key, published with the build's release
# key by velmorant-release (which refuses the 1001 build as 1002). A 1001 client against the demo
# portal downloads it into newver; its next start hands over to `update`, which puts 1002 in
# place and starts it, and the 1002 window shows. Then the same hand-over on a disk too full for
# the new executable: the updater starts 1001 again once, and 1001 shows its window and says why.
# Last, a 1001 whose download of 1002 does not fit under its file size limit runs on and says why.
# Runs in a loopback-only network of its own (so the build's fixed portal port is free) under
# Xvfb.   Usage: self_update_test.sh BUILD_DIR
set -euo pipefail
build=$(realpath "$1")
src=$(cd "$(dirname "$0")/../.." && pwd)
if [ ! -f "$build/release-key/secret.key" ]; then
  echo "SKIP: this build has no release key of its own (build it with scripts/build)"; exit 77
fi
if [ -z "${VM_SELF_UPDATE_NETNS:-}" ]; then
  export VM_SELF_UPDATE_NETNS=1
  exec unshare -n bash -c 'ip link set lo up && exec "$0" "$@"' "$0" "$@"
fi
if [ -z "${DISPLAY:-}" ] || [ -z "${VM_SELF_UPDATE_X:-}" ]; then
  export VM_SELF_UPDATE_X=1
  exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$@"
fi
work=$(mktemp -d)
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
wait_for() {  # wait_for SECONDS COMMAND...
  local n=$(( $1 * 10 )); shift
  for _ in $(seq "$n"); do "$@" && return 0; sleep 0.1; done
  return 1
}
setting() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }

# The next version, built as the README says: its own build folder, the new version number, the
# same portal and public key (and, here, the same compiler settings as BUILD_DIR, so that the
# compiler cache serves everything but the version). The folder sits beside BUILD_DIR and is
# kept for the next run.
next_build="$build-next"
export CCACHE_BASEDIR="$src" CCACHE_NOHASHDIR=1
cmake -S "$src" -B "$next_build" -G "$(setting CMAKE_GENERATOR)" \
  -DCMAKE_BUILD_TYPE="$(setting CMAKE_BUILD_TYPE)" \
  -DCMAKE_C_COMPILER_LAUNCHER="$(setting CMAKE_C_COMPILER_LAUNCHER)" \
  -DCMAKE_CXX_COMPILER_LAUNCHER="$(setting CMAKE_CXX_COMPILER_LAUNCHER)" \
  -DVELMORANT_SANITIZE="$(setting VELMORANT_SANITIZE)" -DVELMORANT_PLAYER="$(setting VELMORANT_PLAYER)" \
  -DVELMORANT_VERSION=1002 -DVELMORANT_UPDATE_PUBLIC_KEY="$(cat "$build/release-key/public.key")" \
  -DVELMORANT_PORTAL_BASE="$(setting VELMORANT_PORTAL_BASE)" -DBUILD_TESTING=OFF > "$work/next-configure.log" 2>&1 ||
  fail "the next version does not configure: $(tail -5 "$work/next-configure.log")"
cmake --build "$next_build" --target velmorant > "$work/next-build.log" 2>&1 ||
  fail "the next version does not build: $(tail -20 "$work/next-build.log")"
next="$next_build/velmorant"
[ "$("$next" --version)" = 1002 ] || fail "the next build reports version $("$next" --version)"

app="$work/app"
cmake --install "$build" --prefix "$app" >/dev/null
[ "$("$app/velmorant" --version)" = 1001 ] || fail "the installed client does not report 1001"
cmp -s "$app/velmorant" "$next" && fail "the two client builds are the same file"

# The demo portal with the signed new version, on the port the build points the client at. The
# release tool will not offer the 1001 build as 1002.
portal="$work/portal"
cp -r "$src/portal" "$portal"
if "$build/velmorant-release" publish "$app/velmorant" 1002 "$build/release-key/secret.key" "$portal" 2> "$work/refused.log"; then
  fail "the 1001 build was published as 1002"
fi
grep -q "reports version \"1001\"" "$work/refused.log" || fail "no reason given: $(cat "$work/refused.log")"
[ ! -e "$portal/update/velmorant.dat" ] || fail "a refused build was written to the portal"
"$build/velmorant-release" publish "$next" 1002 "$build/release-key/secret.key" "$portal"
port=$(setting VELMORANT_PORTAL_BASE | sed -n 's/.*:\([0-9]*\)$/\1/p')
port=${port:-80}
python3 "$src/scripts/portal_server.py" --root "$portal" --port "$port" --log "$work/portal.log" > "$work/portal.out" 2>&1 &
pids+=($!)
wait_for 10 bash -c "exec 3<>/dev/tcp/127.0.0.1/$port" 2>/dev/null || fail "the portal did not start"

# 1001 finds 1002, downloads and checks it in the background.
"$app/velmorant" > "$work/client1.log" 2>&1 &
first=$!
pids+=("$first")
wait_for 120 test -f "$app/newver/crc.ini" || fail "no verified download in newver (portal log: $(cat "$work/portal.log"))"
cmp -s "$app/newver/velmorant" "$next" || fail "newver/velmorant is not the published 1002"
grep -q $'GET\t/update/velmorant.dat\t' "$work/portal.log" || fail "the executable was not fetched"
kill "$first"; wait "$first" 2>/dev/null || true
cp -a "$app/newver" "$work/newver-verified"

# The next start hands over at once: no window, the updater replaces the client and starts it.
"$app/velmorant" > "$work/client2.log" 2>&1 &
second=$!
pids+=("$second")
wait_for 20 bash -c "! kill -0 $second 2>/dev/null" || fail "the 1001 client did not end for the hand-over"
wait_for 60 cmp -s "$app/velmorant" "$next" || fail "the client was not replaced by 1002"
wait_for 30 test ! -e "$app/newver/velmorant" || fail "the downloaded copy was not removed"

# The window of the client running from APPDIR; its process id in found_pid.
found_pid=""
find_window_of() {
  local w p
  for w in $(xdotool search --onlyvisible --name '^Velmorant' 2>/dev/null); do
    p=$(xdotool getwindowpid "$w" 2>/dev/null) || continue
    [ "$(readlink "/proc/$p/exe")" = "$1/velmorant" ] && { found_pid=$p; return 0; }
  done
  return 1
}
wait_for 60 find_window_of "$app" || fail "no window of the new client"
pids+=("$found_pid")
cmp -s "/proc/$found_pid/exe" "$next" || fail "the running client is not the 1002 build"
echo "self-update round trip: 1001 -> 1002 (pid $found_pid)"
kill "$found_pid"

# A disk too full for the new executable (a file size limit below its size): the hand-over
# fails once, 1001 starts again, shows its window and says why; it does not hand over again.
app2="$work/app2"
cmake --install "$build" --prefix "$app2" >/dev/null
cp -a "$work/newver-verified" "$app2/newver"
(ulimit -f 4096; exec "$app2/velmorant") > "$work/client3.log" 2>&1 &
pids+=($!)
wait_for 60 find_window_of "$app2" || fail "no window after the failed replacement (log: $(cat "$work/client3.log"))"
pids+=("$found_pid")
[ "$("/proc/$found_pid/exe" --version)" = 1001 ] || fail "the client after the failed replacement is not 1001"
[ "$("$app2/velmorant" --version)" = 1001 ] || fail "the executable changed although the replacement failed"
test -f "$app2/newver/failed.ini" || fail "the failure was not noted"
grep -q "could not put it in place" "$work/client3.log" || fail "the client does not say why: $(cat "$work/client3.log")"
[ "$(grep -c '^update: version 1002 was not put in place' "$work/client3.log")" = 1 ] ||
  fail "the updater did not run exactly once: $(cat "$work/client3.log")"
kill -0 "$found_pid" 2>/dev/null || fail "the client did not stay"
echo "failed replacement: 1001 runs on with its window (pid $found_pid)"

# A file size limit below the size of the offered 1002 while newver holds nothing: the download
# fails (the write gets EFBIG) instead of ending the client, which shows its window, says why,
# and leaves nothing half written in newver.
app3="$work/app3"
cmake --install "$build" --prefix "$app3" >/dev/null
limit_kib=$(( $(stat -c %s "$next") / 2048 ))
(ulimit -f "$limit_kib"; exec "$app3/velmorant") > "$work/client4.log" 2>&1 &
pids+=($!)
wait_for 60 find_window_of "$app3" || fail "no window under a file size limit (log: $(cat "$work/client4.log"))"
pids+=("$found_pid")
wait_for 120 grep -q "version 1002 could not be saved.*File too large" "$work/client4.log" ||
  fail "the client does not say why the download failed: $(cat "$work/client4.log")"
kill -0 "$found_pid" 2>/dev/null || fail "the client was ended by the file size limit"
leftovers=$(ls -A "$app3/newver" 2>/dev/null)
[ -z "$leftovers" ] || fail "newver is not empty after the failed download: $leftovers"
echo "download under a file size limit: fails, 1001 runs on (pid $found_pid)"
