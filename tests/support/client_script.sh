# Sourced by the tests that drive the whole client from outside (tests/gui/*_test.sh).
#   begin_test                   makes `work`, a temporary folder, and `pids`, the processes the
#                                test started; when the test ends, those are stopped (by pid)
#                                and the folder removed
#   fail MESSAGE                 says why on stderr and ends the test
#   wait_for SECONDS COMMAND...  true as soon as COMMAND succeeds, false after SECONDS
#   start_build_portal BUILD LOG_FOLDER
#                                the demo portal at the port BUILD's client talks to; its pid is
#                                added to the array `pids` the test stops by
fail() { echo "FAIL: $*" >&2; exit 1; }

begin_test() {
  work=$(mktemp -d)
  pids=()
  trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true; rm -rf "$work"' EXIT
}

wait_for() {
  local n=$(( $1 * 10 )); shift
  for _ in $(seq "$n"); do "$@" && return 0; sleep 0.1; done
  return 1
}

start_build_portal() {
  local build=$1 logs=$2 port
  port=$(sed -n 's/^VELMORANT_PORTAL_BASE:STRING=.*:\([0-9]*\)$/\1/p' "$build/CMakeCache.txt")
  . "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/portal.sh"
  start_portal "${port:-18080}" "$logs/portal.log" "$logs/portal.out" || fail "no demo portal of this test's own"
  pids+=("$portal_pid")
}
