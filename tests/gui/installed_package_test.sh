#!/usr/bin/env bash
# The Debian package as a user gets it: made from this build, installed with dpkg, and run as an
# ordinary user (a throwaway account with its home in a temporary folder) against the demo portal.
# All six surfaces load; the user's files go to the user's data folder; a game downloaded through
# the window (a click on it in the left pane, then on the toolbar's download link) is listed, and
# after a restart plays from the left pane; nothing is written under /usr/lib/velmorant. Then the
# package and the account are removed again.
#   Usage: installed_package_test.sh BUILD_DIR
# Needs root (it installs a package and makes a user); skipped otherwise, for a sanitizer build,
# and when a velmorant package is installed already (it is not ours to replace).
set -euo pipefail
build=$(realpath "$1")
here=$(cd "$(dirname "$0")/../.." && pwd)
skip() { echo "SKIP: $*" >&2; exit 77; }
[ "$(id -u)" = 0 ] || skip "installing a package needs root"
grep -q '^VELMORANT_SANITIZE:STRING=.' "$build/CMakeCache.txt" && skip "a sanitizer build is not packaged"
dpkg-query -W -f='${Status}' velmorant 2>/dev/null | grep -q 'installed' && skip "a velmorant package is installed already"
if [ -z "${DISPLAY:-}" ]; then exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$@"; fi

work=$(mktemp -d)
chmod 755 "$work"
user="vmpkg$$"
pids=()
installed=0
made_user=0
cleanup() {
  [ -n "${client:-}" ] && stop_client
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  if [ "$installed" = 1 ]; then dpkg -r velmorant >/dev/null 2>&1 || echo "could not remove the package" >&2; fi
  if [ "$made_user" = 1 ]; then
    # The client's web processes end a while after it, and an account that still has processes
    # is not removed: it is tried again for up to half a minute.
    local removed=0
    for _ in $(seq 30); do
      if userdel "$user" 2>"$work/userdel.err"; then removed=1; break; fi
      sleep 1
    done
    [ "$removed" = 1 ] || echo "could not remove the user $user: $(cat "$work/userdel.err")" >&2
  fi
  rm -rf "$work"
}
trap cleanup EXIT
. "$here/tests/support/client_script.sh"

deb=$("$here/scripts/package" --build "$build" --output "$work/deb" | tail -n 1)
[ -f "$deb" ] || fail "no package was made"
depends=$(dpkg-deb --field "$deb" Depends)
[[ "$depends" == *libwebkit2gtk-4.1-0* ]] || fail "the package does not depend on the web engine: $depends"
installed=1
dpkg -i "$deb" >/dev/null || fail "the package did not install"
lib=/usr/lib/velmorant
for f in /usr/bin/velmorant $lib/velmorant $lib/packaged $lib/player/ruffle.js $lib/skin/skin.ini \
         $lib/local/top.html /usr/share/applications/velmorant.desktop \
         /usr/share/icons/hicolor/48x48/apps/velmorant.png /usr/share/metainfo/velmorant.metainfo.xml; do
  [ -e "$f" ] || fail "the package did not install $f"
done
[ ! -e $lib/update ] || fail "the package holds the updater"
listing() { (cd "$lib" && find . -printf '%p %y %s %T@\n' | sort); }
before=$(listing)

home="$work/home"
useradd --no-create-home --home-dir "$home" --shell /usr/sbin/nologin "$user" || fail "no user could be made"
made_user=1
mkdir -p "$home"
chown "$user:" "$home"
if [ -n "${XAUTHORITY:-}" ] && [ -f "$XAUTHORITY" ]; then
  install -o "$user" -m 600 "$XAUTHORITY" "$home/.Xauthority"
fi
data="$home/.local/share/velmorant"
# Runs a command as the user, with a login's few variables and nothing of ours.
as_user() {
  setpriv --reuid="$user" --regid="$user" --init-groups \
    env -i HOME="$home" USER="$user" PATH=/usr/bin:/bin DISPLAY="$DISPLAY" XAUTHORITY="$home/.Xauthority" \
    LANG=C.UTF-8 "$@"
}

help=$(as_user /usr/bin/velmorant --help)
for line in "installed files:  $lib/" "your files:       $data/" "does not update itself"; do
  grep -qF -- "$line" <<< "$help" || fail "--help does not say \"$line\":
$help"
done

start_build_portal "$build" "$work"

client=""
start_client() {  # start_client RUN
  rm -f "$home/ready"
  as_user VELMORANT_READY_FILE="$home/ready" /usr/bin/velmorant > "$work/client$1.log" 2>&1 &
  client=$!
  pids+=("$client")
  wait_for 90 test -e "$home/ready" || fail "run $1: the surfaces did not finish loading; log: $(tail -n 20 "$work/client$1.log")"
  # The window reaches its maximised place and paints its pages a moment after they loaded.
  wait_for 20 window_up || fail "run $1: no window"
  sleep 2
}
window_up() { xdotool search --onlyvisible --pid "$client" --name '^Velmorant$' >/dev/null 2>&1; }
# The processes the client started (its web processes), by their parents' ids.
descendants() { local p; for p in $(pgrep -P "$1"); do echo "$p"; descendants "$p"; done; }
# Stops the client and then what it started, which would otherwise outlive it for a while.
stop_client() {
  local started
  started=$(descendants "$client" || true)
  kill "$client" 2>/dev/null || true
  wait "$client" 2>/dev/null || true
  for p in $started; do kill "$p" 2>/dev/null || true; done
}
# Clicks at a point of the screen; the maximised window fills it (1280 x 800).
click() { xdotool mousemove "$1" "$2" sleep 0.3 click 1; }
# Points of the window at 1280 x 800: the left pane's first game (the portal's hot games list, or
# the downloaded games once their section is open), the downloaded games' section title while the
# first section is open, and the toolbar's download link.
pane_first_game=(56 117)
pane_downloaded_title=(60 546)
pane_first_downloaded=(50 176)
toolbar_download=(650 43)
game_page_shown() { grep -q "qiqiu.swf" "$work/portal.log"; }
game_listed() { grep -qs "qiqiu.swf" "$data/local/gamelocal.xml"; }
play_page_written() { grep -qs "qiqiu.swf" "$data"/flash/play*.htm; }
# Two pictures of the content area a moment apart differ: the game moves.
game_moves() {
  import -window root -crop 600x400+400+200 "$work/a.png"
  sleep 0.5
  import -window root -crop 600x400+400+200 "$work/b.png"
  [ "$(compare -metric AE "$work/a.png" "$work/b.png" null: 2>&1 || true)" != 0 ]
}

start_client 1
[ -s "$data/local/list.html" ] || fail "no left pane page in the user's folder"
[ "$(stat -c %U "$data/local/list.html")" = "$user" ] || fail "the pane's page is not the user's"
wait_for 10 test -d "$data/webdata" || fail "no web data in the user's folder"
wait_for 10 test -d "$home/.cache/velmorant" || fail "no web cache in the user's cache folder"
# The game's page from the pane, then the toolbar's download; the message box that ends the
# download is confirmed with Enter. A press the window is not ready for yet is made again.
for _ in 1 2 3 4 5; do
  click "${pane_first_game[@]}"
  wait_for 15 game_page_shown && break
done
game_page_shown || fail "the game's page did not open from the left pane"
sleep 2
click "${toolbar_download[@]}"
wait_for 60 game_listed || fail "the downloaded game was not listed in $data/local"
[ -s "$data/flash/qiqiu.swf" ] || fail "the game was not downloaded into $data/flash"
cmp -s "$data/flash/qiqiu.swf" "$here/portal/d/12/qiqiu.swf" || fail "the downloaded game differs from the portal's"
xdotool key Return
stop_client

# A new run: the downloaded games' section opened, the game in it played (its play page is
# written anew, so any the first run left are taken away first).
rm -f "$data"/flash/play*.htm
start_client 2
for _ in 1 2 3 4 5; do
  click "${pane_downloaded_title[@]}"
  sleep 1
  click "${pane_first_downloaded[@]}"
  wait_for 10 play_page_written && break
done
play_page_written || fail "the downloaded game did not open in a play page"
wait_for 30 game_moves || fail "the downloaded game does not move"
grep -q "Error opening file" "$work"/client*.log && fail "the client could not open a file: $(grep -h -m1 "Error opening file" "$work"/client*.log)"
stop_client

[ "$(listing)" = "$before" ] || fail "the client wrote under $lib: $(diff <(echo "$before") <(listing) | head -n 5)"
[ -z "$(find "$data" "$home/.cache/velmorant" ! -user "$user" | head -n 1)" ] || fail "files of another user among the user's"
echo "PASS"
