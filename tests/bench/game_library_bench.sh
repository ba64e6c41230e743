#!/usr/bin/env bash
# The game library's speed: list files of 10k and 100k games, and a 256 MB game download
# against curl.   tests/bench/game_library_bench.sh BUILD_DIR
set -euo pipefail
"$1/tests/bench/game_list_bench"
"$1/tests/bench/game_download_bench"
