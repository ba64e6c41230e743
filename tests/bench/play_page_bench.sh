#!/usr/bin/env bash
# Play page and left pane in the web engine: first frame of a game (in a bare view, and every way
# the main window opens one), 10,000 favourites.
#   tests/bench/play_page_bench.sh BUILD_DIR
set -euo pipefail
build="$1"
run=()
[ -z "${DISPLAY:-}" ] && run=(xvfb-run -a -s "-screen 0 1280x800x24")
"${run[@]}" "$build/tests/bench/play_page_bench" 2>/dev/null
"${run[@]}" "$build/tests/bench/play_ways_bench" 2>/dev/null | grep -v '^\[' || true
"${run[@]}" "$build/tests/bench/left_pane_bench" 2>/dev/null
