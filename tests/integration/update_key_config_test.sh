#!/usr/bin/env bash
# Configuring stops, with a message, on a release public key that is not 64 hexadecimal digits
# (such a build would download every update and refuse it); empty and well-formed keys pass.
#   Usage: update_key_config_test.sh BUILD_DIR
set -euo pipefail
src=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
hex64=0123456789abcdefABCDEF0123456789abcdef0123456789abcdef0123456789
[ "${#hex64}" = 64 ] || fail "the fixture key is not 64 digits"
for bad in "${hex64:1}" "${hex64}0" "${hex64:0:63}g" "${hex64:0:32} ${hex64:0:31}" "0x${hex64:2}"; do
  if cmake -S "$src" -B "$work/b" -DVELMORANT_UPDATE_PUBLIC_KEY="$bad" > "$work/out" 2>&1; then
    fail "configured with the key '$bad'"
  fi
  grep -q "must be 64 hexadecimal digits" "$work/out" || fail "no message for '$bad': $(tail -5 "$work/out")"
  rm -rf "$work/b"
done
for good in "" "$hex64"; do
  cmake -DKEY="$good" -P "$src/cmake/update_key.cmake" || fail "refused the key '$good'"
done
echo "public key check: 5 refused, 2 accepted"
