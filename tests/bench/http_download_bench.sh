#!/usr/bin/env bash
# HTTP client download throughput against curl (256 MB, direct and through dante's SOCKS 5).
#   tests/bench/http_download_bench.sh BUILD_DIR
# Needs root: the benchmark runs in a loopback-only network namespace of its own.
set -euo pipefail
"$1/tests/bench/http_download_bench"
