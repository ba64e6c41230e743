#!/usr/bin/env bash
# The whole self-update round trip with the installed programs: a 1001 client against the demo
# portal, which offers a signed 1002 (the client built once more with that version, published
# with the build's release key by velmorant-release), downloads it into newver; its next start
# hands over to `update`, which puts 1002 in place and starts it, and the 1002 window shows.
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

app="$work/app"
cmake --install "$build" --prefix "$app" >/dev/null
next="$build/tests/velmorant_next"
cmp -s "$app/velmorant" "$next" && fail "the two client builds are the same file"

# The demo portal with the signed new version, on the port the build points the client at.
portal="$work/portal"
cp -r "$src/portal" "$portal"
"$build/velmorant-release" publish "$next" 1002 "$build/release-key/secret.key" "$portal"
port=$(sed -n 's/^VELMORANT_PORTAL_BASE:STRING=.*:\([0-9]*\)$/\1/p' "$build/CMakeCache.txt")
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

# The next start hands over at once: no window, the updater replaces the client and starts it.
"$app/velmorant" > "$work/client2.log" 2>&1 &
second=$!
pids+=("$second")
wait_for 20 bash -c "! kill -0 $second 2>/dev/null" || fail "the 1001 client did not end for the hand-over"
wait_for 60 cmp -s "$app/velmorant" "$next" || fail "the client was not replaced by 1002"
wait_for 30 test ! -e "$app/newver/velmorant" || fail "the downloaded copy was not removed"

# The 1002 client runs from the AppDir and shows its window.
new_pid=""
find_new() {
  local w p
  for w in $(xdotool search --onlyvisible --name '^Velmorant' 2>/dev/null); do
    p=$(xdotool getwindowpid "$w" 2>/dev/null) || continue
    [ "$(readlink "/proc/$p/exe")" = "$app/velmorant" ] && { new_pid=$p; return 0; }
  done
  return 1
}
wait_for 60 find_new || fail "no window of the new client"
pids+=("$new_pid")
cmp -s "/proc/$new_pid/exe" "$next" || fail "the running client is not the 1002 build"
echo "self-update round trip: 1001 -> 1002 (pid $new_pid)"
