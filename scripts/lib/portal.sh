# Sourced by scripts that run the client against the demo portal at the port the build points it
# at. The portal must be the one the script started: a server of anybody else's on that port
# would answer the client with pages that are not the demo's, and stopping it is not ours to do.
#
#   start_portal PORT LOG_FILE OUT_FILE
# Starts scripts/portal_server.py on 127.0.0.1:PORT, writing its request log to LOG_FILE and its
# output to OUT_FILE, and waits until it listens. Sets portal_pid. When the port is taken (or the
# server does not come up), prints why on stderr, stops the server it started and returns 1.
start_portal() {
  local port=$1 log=$2 out=$3 src
  src=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
  python3 "$src/scripts/portal_server.py" --root "$src/portal" --port "$port" --log "$log" >"$out" 2>&1 &
  portal_pid=$!
  local deadline=$((SECONDS + 20))
  until grep -qx ready "$out" 2>/dev/null; do
    if ! kill -0 "$portal_pid" 2>/dev/null || [ "$SECONDS" -ge "$deadline" ]; then
      kill "$portal_pid" 2>/dev/null || true
      wait "$portal_pid" 2>/dev/null || true
      echo "cannot serve the demo portal on 127.0.0.1:$port: $(tail -n 1 "$out" 2>/dev/null)" >&2
      echo "If another program listens on that port, stop it or configure the build with" \
        "-DVELMORANT_PORTAL_BASE=http://127.0.0.1:OTHER_PORT (and VELMORANT_REG_SERVICE_BASE)." >&2
      return 1
    fi
    sleep 0.1
  done
}
