#!/usr/bin/env bash
# The whole stamped install through squid, the proxy schools and offices
# run, named by the user's proxy settings (the value Internet Options keep),
# with nginx as the download server and the test server's sinks:
# - plain HTTP through the proxy, and HTTPS (build/win32-https) through
#   CONNECT: squid's record shows every transfer went through it;
# - a proxy that asks for credentials (407) and one that cannot reach the
#   server (503): the download fails as a failed attempt does and goes on
#   trying, the trace names the proxy's answer, nothing is launched.
set -uo pipefail
source "$(dirname "$0")/lib.sh"
source "$MORVINTA_ROOT/tools/installer-run.sh"
source "$MORVINTA_ROOT/tools/real-servers.sh"

work="$WB_DIR/squid"
export RS_DIR="$work/servers"
ROOTS="$MORVINTA_BUILD_WIN32/tools/root-store.exe"
SQUID_PORT=18490
mkdir -p "$RS_DIR"
cleanup() {
  ir_kill
  ir_stop_servers
  rs_stop
  proxy_settings 1 "" ""
  rm -f "${refuse_all:-}"
  [ -f "$work/pki/root.der" ] && wine "$ROOTS" remove "$work/pki/root.der" >/dev/null 2>&1
  ir_uninstall >/dev/null
}
trap cleanup EXIT

# squid's record, "STATUS METHOD URL" a line (without the start's probe,
# a connection that sent no request).
squid_record() { rs_squid_log "$1" | awk '$6 != "-" {print $4, $6, $7}'; }
# Every request of the installer's servers, in squid's record (URL ending in
# one of the paths given).
through() {  # NAME RECORD PATH...
  local name=$1 record=$2 path
  shift 2
  for path in "$@"; do
    check "$name: $path went through squid" grep -qE " [^ ]*$path$" <<<"$record"
  done
}

if ! ir_setup "$work/install" || ! rs_sinks; then
  fail "the fixtures are made and the sinks start${IR_SERVE_ERROR:+: $IR_SERVE_ERROR}"
  exit 1
fi
chmod -R a+rX "$work"
download=$(rs_download_port)
proxy_settings 3 "127.0.0.1:$SQUID_PORT" ""

# ---------------------------------------------------------------- HTTP
if rs_nginx http "$IR_SERVED" "127.0.0.1:$download" && rs_squid proxy-http "$SQUID_PORT"; then
  rs_install "through squid (HTTP)"
  record=$(squid_record proxy-http)
  through "through squid (HTTP)" "$record" /download/installer-160 /download/mpk/business \
    /marketing/3/business/en/wf.ini /slides/en0.png '/__utm\.gif\?.*'
  check "through squid (HTTP): squid refused nothing" awk '$1 !~ /\/(200|206)$/ {exit 1}' <<<"$record"
  check_eq "through squid (HTTP): nginx saw only squid's requests, as many as squid sent it" \
    "$(grep -c ":$download/" <<<"$record")" "$(grep -c . "$RS_DIR/http/access.log")"
else
  fail "through squid (HTTP): nginx and squid start"
fi
rs_stop

# ---------------------------------------------------------------- refusals
# The proxy's answer ends each attempt; the download dialog goes on trying,
# and is cancelled after a few attempts.
refused_by() {  # NAME SQUID_EXTRA STATUS
  local name=$1 extra=$2 status=$3
  if ! rs_squid "$name" "$SQUID_PORT" "$extra"; then
    fail "$name: squid starts"
    return
  fi
  ir_uninstall >/dev/null
  rm -f "$IR_COMMANDS"
  rs_sinks_reset
  WINEDEBUG=+debugstr ir_start
  check "$name: the welcome dialog opens and is accepted" rs_accept
  local i
  for i in $(seq 100); do
    [ "$(squid_record "$name" | grep -c "/$status GET .*/download/installer-160$")" -ge 3 ] && break
    sleep 0.2
  done
  check "$name: squid answered the installer's attempts $status, again and again" \
    test "$(squid_record "$name" | grep -c "/$status GET .*/download/installer-160$")" -ge 3
  check "$name: the trace names the proxy's answer" \
    grep -q "Download '[^']*/download/installer-160' attempt failed: the answer was HTTP $status" "$IR_WORK/setup.out"
  ir_drive key "$IR_TITLE" escape
  ir_drive msgbox "$IR_TITLE" 5000 >/dev/null && ir_drive answer "$IR_TITLE" yes
  check "$name: cancelled, the program ends" ir_ended 60
  check "$name: nothing was launched" test ! -s "$IR_COMMANDS"
  check_eq "$name: no /download-finish" 0 "$(ir_pages | grep -c '^/download-finish')"
  if [ "$status" = 407 ]; then
    # The page views take the same proxy, which refuses them too.
    check "$name: squid refused the page views as well" grep -qE "/407 GET [^ ]*/__utm\.gif" <<<"$(squid_record "$name")"
  else
    check_eq "$name: the cancel's page view came through" 1 "$(ir_pages | grep -c '^/download-cancel/')"
  fi
  rs_stop
}
# squid runs its credentials helper as its own user: one in /tmp that
# refuses every name and password.
refuse_all=$(mktemp "${TMPDIR:-/tmp}/morvinta-refuse-all.XXXXXX")
printf '#!/bin/sh\nwhile read -r line; do echo ERR; done\n' >"$refuse_all"
chmod 755 "$refuse_all"
refused_by "squid asks for credentials" "auth_param basic program $refuse_all
auth_param basic realm test
acl someone proxy_auth REQUIRED
http_access deny !someone" 407
# No server on the download port: squid answers 503 for the origin it cannot reach.
refused_by "squid cannot reach the server" "" 503
rm -f "$refuse_all"

# ---------------------------------------------------------------- CONNECT
IR_SETUP_BUILD=${MORVINTA_BUILD_WIN32_HTTPS:-$MORVINTA_ROOT/build/win32-https}
ir_stop_servers
if rs_tls_chain "$work/pki" && wine "$ROOTS" add "$work/pki/root.der" >/dev/null 2>&1 &&
  IR_TLS_CERT="$work/pki/chain.pem" IR_TLS_KEY="$work/pki/leaf.key" &&
  ir_setup "$work/install-https" && rs_sinks && chmod -R a+rX "$work" &&
  RS_TLS_CHAIN="$work/pki/chain.pem" RS_TLS_KEY="$work/pki/leaf.key" \
    rs_nginx https "$IR_SERVED" "127.0.0.1:$download ssl" && rs_squid proxy-https "$SQUID_PORT"; then
  rs_install "through squid (CONNECT)"
  record=$(squid_record proxy-https)
  check "through squid (CONNECT): the download server's tunnel" grep -q "TCP_TUNNEL/200 CONNECT 127.0.0.1:$download" <<<"$record"
  check "through squid (CONNECT): the analytics sink's tunnel" \
    grep -q "TCP_TUNNEL/200 CONNECT 127.0.0.1:$(ir_port "$(ir_setting kAnalyticsBase)")" <<<"$record"
  check "through squid (CONNECT): squid carried nothing but tunnels" awk '$2 != "CONNECT" {exit 1}' <<<"$record"
  check "through squid (CONNECT): nginx saw TLS only" awk '$6 !~ /^TLS/ {exit 1}' "$RS_DIR/https/access.log"
else
  fail "through squid (CONNECT): the chain, the fixtures, nginx and squid"
fi
