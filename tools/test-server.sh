# shellcheck shell=bash
# Starting and stopping the loopback test server from a script (sourced).
#   ts_start SERVER_BINARY OUT_FILE ARGS...   starts it on a free port of
#       127.0.0.1; sets TS_PID and TS_PORT (and TS_TLS_PORT, the TLS port
#       of a server started with --tls CERT KEY, else empty); returns 1
#       (OUT_FILE tells why) when it did not come up
#   ts_stop                                   ends it; safe when none runs
TS_PID=""
TS_PORT=""
TS_TLS_PORT=""

ts_start() {
  local server=$1 out=$2
  shift 2
  "$server" --port 0 "$@" >"$out" 2>&1 &
  TS_PID=$!
  TS_PORT=""
  TS_TLS_PORT=""
  local _
  for _ in $(seq 400); do  # 20 s, for a loaded machine; a server that exits ends it at once
    TS_PORT=$(sed -n 's/^listening \([0-9]*\)$/\1/p' "$out")
    if [ -n "$TS_PORT" ]; then
      # shellcheck disable=SC2034  # read by the scripts that source this file
      TS_TLS_PORT=$(sed -n 's/^listening-tls \([0-9]*\)$/\1/p' "$out")
      return 0
    fi
    kill -0 "$TS_PID" 2>/dev/null || break
    sleep 0.05
  done
  ts_stop
  return 1
}

ts_stop() {
  if [ -n "$TS_PID" ]; then
    kill "$TS_PID" 2>/dev/null || true
    wait "$TS_PID" 2>/dev/null || true
  fi
  TS_PID=""
}
