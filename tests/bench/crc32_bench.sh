#!/usr/bin/env bash
# The update check's CRC-32 against zlib's crc32 (ratio >= 1.0 wanted).   Usage: crc32_bench.sh BUILD_DIR
set -euo pipefail
exec "$(realpath "$1")/tests/bench/crc32_bench"
