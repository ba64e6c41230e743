#!/usr/bin/env bash
# The client run from an AppDir it cannot write (a read-only mount, as a CD or a mounted image
# would be): all six surfaces load, the left pane's page, the engine's data and cache go to the
# user's data and cache folders, --help names them, and nothing is written in the AppDir.
#   Usage: read_only_appdir_test.sh BUILD_DIR
set -euo pipefail
build=$(realpath "$1")
if [ -z "${DISPLAY:-}" ]; then exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$@"; fi
. "$(dirname "$0")/../support/client_script.sh"
begin_test

app="$work/app"
cmake --install "$build" --prefix "$app" >/dev/null
# Runs a command with the AppDir mounted read-only, in a user and mount namespace of its own.
read_only() {
  unshare -rm /bin/sh -c 'mount --bind "$1" "$1" && mount -o remount,bind,ro "$1" && shift && exec "$@"' sh "$app" "$@"
}
read_only /bin/sh -c 'touch "$0/x" 2>/dev/null && exit 1 || exit 0' "$app" 2>/dev/null || {
  echo "SKIP: no read-only mount here (unshare -rm)" >&2
  exit 77
}
listing() { (cd "$app" && find . -printf '%p %y %s\n' | sort); }
before=$(listing)

start_build_portal "$build" "$work"

export XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache"
data="$XDG_DATA_HOME/velmorant"
cache="$XDG_CACHE_HOME/velmorant"
help=$(read_only "$app/velmorant" --help)
for line in "installed files:  $app/" "your files:       $data/" "web data:         $data/webdata/" \
            "web cache:        $cache/" "does not update itself"; do
  grep -qF -- "$line" <<< "$help" || fail "--help does not say \"$line\":
$help"
done

VELMORANT_READY_FILE="$work/ready" read_only "$app/velmorant" > "$work/client.log" 2>&1 &
client=$!
pids+=("$client")
wait_for 90 test -e "$work/ready" || fail "the surfaces did not finish loading; log: $(tail -n 20 "$work/client.log")"
[ -s "$data/local/list.html" ] || fail "no left pane page among the user's files"
[ -d "$data/flash" ] || fail "no games folder among the user's files"
wait_for 10 test -d "$data/webdata" || fail "no web data among the user's files"
wait_for 10 test -d "$cache" || fail "no web cache in the user's cache folder"
# The pane's style sheet is an installed file: the page names it there.
grep -qF "file://$app/local/vmrt.css" "$data/local/list.html" || fail "the pane's page does not name the installed style sheet"
! grep -q "Error opening file" "$work/client.log" || fail "the client could not open a file: $(grep -m1 "Error opening file" "$work/client.log")"
kill "$client"
wait "$client" 2>/dev/null || true
[ "$(listing)" = "$before" ] || fail "the AppDir changed: $(diff <(echo "$before") <(listing) | head -n 5)"
echo "PASS"
