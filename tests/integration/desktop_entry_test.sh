#!/usr/bin/env bash
# The installed desktop entry is valid, and registering an AppDir (even one whose path has
# blanks, quotes and a percent sign) gives a valid entry that a launcher (GIO, as desktops use
# it) loads and that starts that AppDir's client, with the icon in every size; removing takes it
# all away again. Without an installed client (a build without its AppDir) the test is skipped.
#   tests/integration/desktop_entry_test.sh BUILD_DIR
set -euo pipefail
build=${1:?build folder}
here=$(cd "$(dirname "$0")/../.." && pwd)
appdir="$build/AppDir"
[ -x "$appdir/velmorant" ] || { echo "skipped: no installed client in $appdir (run scripts/build)" >&2; exit 77; }
desktop-file-validate "$appdir/velmorant.desktop"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
odd="$tmp/my \"games\" 100%"
mkdir -p "$odd"
cp -r "$appdir/." "$odd/"
export XDG_DATA_HOME="$tmp/data"
"$here/scripts/register-desktop" "$odd"
entry="$XDG_DATA_HOME/applications/velmorant.desktop"
desktop-file-validate "$entry"
# A launcher loads the entry through GIO and runs its Exec line: a stand-in client in the odd
# folder records the path it was started as.
cat > "$odd/velmorant" <<'SH'
#!/bin/sh
printf '%s' "$0" > "$(dirname "$0")/started-as"
SH
chmod +x "$odd/velmorant"
gio launch "$entry" || { echo "GIO does not load or launch the entry" >&2; exit 1; }
for _ in $(seq 100); do [ -s "$odd/started-as" ] && break; sleep 0.1; done
[ "$(cat "$odd/started-as" 2>/dev/null)" = "$odd/velmorant" ] || { echo "the launched entry did not start $odd/velmorant" >&2; exit 1; }
for s in 16 24 32 48 64 128 256; do
  [ -f "$XDG_DATA_HOME/icons/hicolor/${s}x${s}/apps/velmorant.png" ] || { echo "no ${s}px icon" >&2; exit 1; }
done
"$here/scripts/register-desktop" --remove "$odd"
[ ! -e "$entry" ] || { echo "entry still there after --remove" >&2; exit 1; }
[ -z "$(find "$XDG_DATA_HOME/icons" -name velmorant.png)" ] || { echo "icons still there after --remove" >&2; exit 1; }
echo "desktop entry: ok"
