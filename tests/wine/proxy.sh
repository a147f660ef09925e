#!/usr/bin/env bash
# Every kind of transfer takes the route of the user's proxy settings, read
# by the win32 build through WinHTTP from the prefix's registry. Two loopback
# servers serve the same folder: the origin, and the test server with --proxy
# as the proxy, which answers what it is sent for the origin and records it.
# For each setting the fixture makes a download, a slideshow request, a ping
# and a problem report, and checks which of the two servers saw each.
#
# The settings are written with proxy_settings (lib.sh, which describes the
# value). Without the value Wine answers "detect automatically", as a new
# Windows profile does; the bench writes "direct" instead, and this script
# puts that back when it ends.
set -u
source "$(dirname "$0")/lib.sh"

FIXTURE="$MORVINTA_BUILD_WIN32/fixtures/system_proxy_fixture.exe"
serve_scenario proxy
ORIGIN_PORT=$TS_PORT
ORIGIN_PID=$TS_PID

# The proxy and the server of the configuration script are servers of their
# own; the origin's stays the one serve_scenario stops.
extra_pids=()
start_extra() {  # NAME ARGS...: sets extra_port
  local name=$1
  shift
  local started=0
  # shellcheck disable=SC2154  # served: set by serve_scenario (lib.sh)
  ts_start "$MORVINTA_BUILD_NATIVE/tools/test_server/morvinta-test-server" "$served.$name.out" "$@" || started=1
  [ -n "$TS_PID" ] && extra_pids+=("$TS_PID")
  extra_port=$TS_PORT
  TS_PID=$ORIGIN_PID TS_PORT=$ORIGIN_PORT
  if [ "$started" -ne 0 ]; then
    fail "$name server started"
    cat "$served.$name.out"
    exit 1
  fi
}
stop_all() {
  proxy_settings 1 "" ""
  environment_proxy ""
  local pid
  for pid in "${extra_pids[@]}"; do kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; done
  rm -rf "$pac_dir" "$served".*.out
  stop_scenario_server
}
pac_dir=$(mktemp -d "${WB_DIR:-/tmp}/proxy-pac.XXXXXX")
trap stop_all EXIT

start_extra proxy --root "$served" --proxy
PROXY_PORT=$extra_port
export MORVINTA_TEST_PROXY_URL="http://127.0.0.1:$PROXY_PORT"

# The user's own environment, HKCU\Environment, which every process of the
# user takes (an elevated one too) and which a standard user may write.
ENVIRONMENT_KEY='HKCU\Environment'
environment_proxy() {  # URL: named in http_proxy, HTTPS_PROXY and ALL_PROXY; "" removes them
  local name
  for name in http_proxy HTTPS_PROXY ALL_PROXY; do
    if [ -n "$1" ]; then
      wine reg add "$ENVIRONMENT_KEY" /v "$name" /d "$1" /f >/dev/null 2>&1
    else
      wine reg delete "$ENVIRONMENT_KEY" /v "$name" /f >/dev/null 2>&1
    fi
  done
  return 0
}

no_settings() { wine reg delete "$PROXY_SETTINGS_KEY" /v DefaultConnectionSettings /f >/dev/null 2>&1; return 0; }

routes() {  # CASE EXPECT(proxy|direct) [HOST]: runs the fixture, each line named after the case
  local name=$1
  MORVINTA_PROXY_EXPECT=$2 MORVINTA_PROXY_HOST=${3:-127.0.0.1} gtest_as_scenario "$FIXTURE" |
    sed "s/^\(PASS\|FAIL\): /\1: $name: /"
}

proxy="127.0.0.1:$PROXY_PORT"

bench=$(proxy_settings_value)
check_eq "the bench's settings are direct connections" 460000000000000001000000000000000000000000000000 "$bench"

# Wine detects through DHCP's answer as the machine keeps it and through DNS
# (wpad.DOMAIN for each domain of the machine's name): loopback only where the
# name has no domain.
if [[ "$(hostname -f 2>/dev/null || hostname)" != *.* ]]; then
  no_settings
  routes "no settings (detection finds nothing)" direct
else
  echo "not run: no settings (detection would ask DNS, the machine's name has a domain)"
fi
proxy_settings 1 "" ""
routes "direct connection" direct
proxy_settings 3 "$proxy" ""
routes "fixed proxy for every scheme" proxy
proxy_settings 3 "http=$proxy;https=127.0.0.1:9" "<local>"
routes "the http= entry of a list per scheme" proxy
proxy_settings 3 "https=$proxy" ""
routes "a list without http= leaves http direct" direct
proxy_settings 3 "$proxy" "*.example;127.0.0.1"
routes "127.0.0.1 on the bypass list" direct
proxy_settings 3 "$proxy" "<local>"
routes "<local> bypasses localhost" direct localhost

printf 'function FindProxyForURL(url, host) {\n  if (host == "localhost") return "DIRECT";\n  return "PROXY %s";\n}\n' \
  "$proxy" >"$pac_dir/proxy.pac"
start_extra script --root "$pac_dir"
script_url="http://127.0.0.1:$extra_port/proxy.pac"
proxy_settings 5 "" "" "$script_url"
routes "configuration script" proxy
routes "configuration script's DIRECT" direct localhost
# A script that cannot be fetched falls back to the fixed proxy.
proxy_settings 7 "$proxy" "" "http://127.0.0.1:$extra_port/missing.pac"
routes "fixed proxy after a script that is missing" proxy

# A proxy that only the user's environment names gets nothing: with direct
# settings, and with a list that leaves http direct, every transfer reaches
# the origin (the fixture checks that the proxy saw no request). The
# variables reach the fixture's environment, or the check could not fail.
environment_proxy "$MORVINTA_TEST_PROXY_URL"
for name in http_proxy HTTPS_PROXY ALL_PROXY; do
  check_eq "environment: $name is in a new process's environment" "$MORVINTA_TEST_PROXY_URL" \
    "$(env -u http_proxy -u HTTPS_PROXY -u ALL_PROXY wine cmd /c echo "%$name%" 2>/dev/null | tr -d '\r')"
done
proxy_settings 1 "" ""
routes "direct connection, a proxy in the user's environment" direct
proxy_settings 3 "https=$proxy" ""
routes "a list without http=, a proxy in the user's environment" direct
environment_proxy ""
