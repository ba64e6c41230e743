#!/usr/bin/env bash
# Start-up benchmark: time from exec until all six surfaces have finished loading the demo
# portal, and the summed PSS of the program and its web engine processes after load, for the
# client and for the bare reference host on the same pages. Prints both ratios (targets: start-up
# <= 1.15, memory <= 1.2). The memory is read until the client's two prepared play views have
# their players started too (made one after the other once the six surfaces have loaded): the
# largest of readings 2, 6, 10 and 14 s after the load.
# Both programs run with VELMORANT_TRACE_STARTUP set, and the median time of each of their phases
# (milliseconds from the process's start) is printed beside the ratios, with the load average.
#   tests/bench/startup_bench.sh BUILD_DIR [RUNS]
set -euo pipefail
build=$(realpath "$1")
runs=${2:-7}
here=$(cd "$(dirname "$0")/../.." && pwd)
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$@"
fi
appdir="$build/AppDir"
port=$(sed -n 's/^VELMORANT_PORTAL_BASE:STRING=.*:\([0-9]*\)$/\1/p' "$build/CMakeCache.txt")
base=$(sed -n 's/^VELMORANT_PORTAL_BASE:STRING=\(.*\)$/\1/p' "$build/CMakeCache.txt")
work=$(mktemp -d)
server=""
cleanup() { [ -n "$server" ] && kill "$server" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
. "$here/scripts/lib/portal.sh"
start_portal "$port" "$work/log" "$work/portal.out" || exit 1
server=$portal_pid
# The client writes list.html itself; the reference reads the one the client left behind.
cp -r "$appdir" "$work/app"

# Sum of PSS (kB) over a process and all its descendants.
tree_pss() {
  local root=$1 total=0 pids=("$1") all
  all=$(ps -e -o pid=,ppid=)
  local i=0
  while [ $i -lt ${#pids[@]} ]; do
    local p=${pids[$i]}
    for c in $(awk -v p="$p" '$2==p{print $1}' <<<"$all"); do pids+=("$c"); done
    i=$((i + 1))
  done
  for p in "${pids[@]}"; do
    local v
    v=$(awk '/^Pss:/{print $2}' "/proc/$p/smaps_rollup" 2>/dev/null || echo 0)
    total=$((total + ${v:-0}))
  done
  echo "$total"
}

# One run: prints "milliseconds pss_kb"; the program's trace goes to the file named first.
measure() {
  local trace=$1
  shift
  local ready="$work/ready.$RANDOM"
  rm -f "$ready"
  local t0 t1 pid
  t0=$(date +%s%N)
  VELMORANT_TRACE_STARTUP=1 VELMORANT_READY_FILE="$ready" "$@" >/dev/null 2>"$trace" &
  pid=$!
  for _ in $(seq 3000); do [ -e "$ready" ] && break; sleep 0.01; done
  t1=$(date +%s%N)
  if [ ! -e "$ready" ]; then kill "$pid" 2>/dev/null; echo "bench: $1 never finished loading" >&2; exit 1; fi
  local pss=0 later
  for pause in 2 4 4 4; do
    sleep "$pause"
    later=$(tree_pss "$pid")
    [ "$later" -gt "$pss" ] && pss=$later
  done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  sleep 0.5
  echo "$(((t1 - t0) / 1000000)) $pss"
}

median() { sort -n | awk '{a[NR]=$1} END{print a[int((NR+1)/2)]}'; }

# The median of each traced phase over the files given, in the order of the first file; a phase
# met more than once in a run (a web process started) is numbered.
phases() {
  awk '/^velmorant: \+[0-9]+ / {
         name = $0; sub(/^velmorant: \+[0-9]+ /, "", name); n = ++seen[FILENAME, name]; if (n > 1) name = name " #" n
         if (!(name in order)) { order[name] = ++count; names[count] = name }
         v[name] = v[name] " " substr($2, 2)
       }
       END { for (i = 1; i <= count; i++) print names[i] "\t" v[names[i]] }' "$@" |
    while IFS=$'\t' read -r name values; do
      printf '%s\t%s\n' "$name" "$(tr ' ' '\n' <<<"$values" | grep . | median)"
    done
}

loadavg() { cut -d' ' -f1-3 /proc/loadavg; }
load_before=$(loadavg)
client_t=(); client_m=(); ref_t=(); ref_m=()
for i in $(seq "$runs"); do
  read -r t m < <(measure "$work/client.$i.trace" "$work/app/velmorant"); client_t+=("$t"); client_m+=("$m")
  read -r t m < <(measure "$work/reference.$i.trace" "$build/tests/bench/startup_reference" "$base" "$work/app"); ref_t+=("$t"); ref_m+=("$m")
done
ct=$(printf '%s\n' "${client_t[@]}" | median); cm=$(printf '%s\n' "${client_m[@]}" | median)
rt=$(printf '%s\n' "${ref_t[@]}" | median); rm_=$(printf '%s\n' "${ref_m[@]}" | median)
echo "start-up to six surfaces loaded: client ${ct} ms, reference ${rt} ms, ratio $(awk -v a="$ct" -v b="$rt" 'BEGIN{printf "%.2f", a/b}') (target <= 1.15)"
echo "PSS after load: client $((cm / 1024)) MB, reference $((rm_ / 1024)) MB, ratio $(awk -v a="$cm" -v b="$rm_" 'BEGIN{printf "%.2f", a/b}') (target <= 1.2)"
echo "load average: $load_before before, $(loadavg) after ($runs runs of each, interleaved)"
echo "phases, median ms from the process's start:"
echo "  client:"
phases "$work"/client.*.trace | awk -F'\t' '{printf "    %6d  %s\n", $2, $1}'
echo "  reference:"
phases "$work"/reference.*.trace | awk -F'\t' '{printf "    %6d  %s\n", $2, $1}'
