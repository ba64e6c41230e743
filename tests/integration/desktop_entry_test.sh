#!/usr/bin/env bash
# The installed desktop entry is valid, and registering an AppDir (even one whose path has
# blanks, quotes and a percent sign) gives a valid entry that starts that AppDir's client, with
# the icon in every size; removing takes it all away again.
#   tests/integration/desktop_entry_test.sh BUILD_DIR
set -euo pipefail
build=${1:?build folder}
here=$(cd "$(dirname "$0")/../.." && pwd)
appdir="$build/AppDir"
[ -x "$appdir/velmorant" ] || { echo "no installed client in $appdir (run scripts/build)" >&2; exit 1; }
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
# The Exec line, unescaped as the entry format says, names the client in that folder.
exec_line=$(grep '^Exec=' "$entry")
got=$(python3 - "$exec_line" <<'PY'
import sys
v = sys.argv[1][len("Exec="):]
# String-level escapes first, then the quoted argument's escapes and field codes.
s, i = "", 0
while i < len(v):
    if v[i] == "\\" and i + 1 < len(v):
        s += {"s": " ", "n": "\n", "t": "\t", "r": "\r", "\\": "\\"}.get(v[i + 1], "\\" + v[i + 1]); i += 2
    else:
        s += v[i]; i += 1
assert s.startswith('"') and s.endswith('"'), s
s = s[1:-1]
out, i = "", 0
while i < len(s):
    if s[i] == "\\": out += s[i + 1]; i += 2
    elif s[i:i + 2] == "%%": out += "%"; i += 2
    else: out += s[i]; i += 1
print(out)
PY
)
[ "$got" = "$odd/velmorant" ] || { echo "Exec names '$got', not '$odd/velmorant'" >&2; exit 1; }
for s in 16 24 32 48 64 128 256; do
  [ -f "$XDG_DATA_HOME/icons/hicolor/${s}x${s}/apps/velmorant.png" ] || { echo "no ${s}px icon" >&2; exit 1; }
done
"$here/scripts/register-desktop" --remove "$odd"
[ ! -e "$entry" ] || { echo "entry still there after --remove" >&2; exit 1; }
[ -z "$(find "$XDG_DATA_HOME/icons" -name velmorant.png)" ] || { echo "icons still there after --remove" >&2; exit 1; }
echo "desktop entry: ok"
