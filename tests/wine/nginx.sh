#!/usr/bin/env bash
# The whole stamped install against nginx, the web server publishers run, in
# place of the project's test server: nginx serves the publisher's static
# layout (installer, package, slide list, slides: the files ir_setup makes) on
# the download address of the test build; the analytics and report sinks stay
# the test server.
# - over HTTP: one launch of the installer, the page views of a fresh
#   install, every file from nginx's record;
# - over HTTPS (build/win32-https) with a chain root -> intermediate -> leaf:
#   nginx sends the intermediate, only the root is in the prefix's store;
# - a resume: a relay in front of nginx cuts the installer's first answer
#   part-way; the second attempt is a 206 from nginx for the rest, the file
#   byte-identical (its signature checks, the install completes).
set -uo pipefail
source "$(dirname "$0")/lib.sh"
source "$MORVINTA_ROOT/tools/installer-run.sh"
source "$MORVINTA_ROOT/tools/real-servers.sh"

work="$WB_DIR/nginx"
export RS_DIR="$work/servers"
ROOTS="$MORVINTA_BUILD_WIN32/tools/root-store.exe"
mkdir -p "$RS_DIR"
cleanup() {
  ir_kill
  ir_stop_servers
  rs_stop
  [ -f "$work/pki/root.der" ] && wine "$ROOTS" remove "$work/pki/root.der" >/dev/null 2>&1
  ir_uninstall >/dev/null
}
trap cleanup EXIT

# CASE NGINX: the install, and what nginx's record shows of it.
install_against() {
  local name=$1 server=$2 record
  rs_install "$name"
  record=$(rs_nginx_log "$server")
  check "$name: nginx served the package whole (200)" grep -q '^GET /download/mpk/business 200 ' <<<"$record"
  check "$name: nginx served the slide list and a slide" \
    has_all "$(awk '$3 == 200 {print $2}' <<<"$record" | tr '\n' ' ')" /marketing/3/business/en/wf.ini /slides/en0.png
}

if ! ir_setup "$work/install" || ! rs_sinks; then
  fail "the fixtures are made and the sinks start${IR_SERVE_ERROR:+: $IR_SERVE_ERROR}"
  exit 1
fi
chmod -R a+rX "$work"
installer_size=$(stat -c %s "$IR_SERVED/download/installer-160")

# ---------------------------------------------------------------- HTTP
if rs_nginx http "$IR_SERVED" "127.0.0.1:$(rs_download_port)"; then
  install_against "nginx over HTTP" http
  check "nginx over HTTP: nginx served the installer whole, once" \
    test "$(grep -c '^GET /download/installer-160 ' "$RS_DIR/http/access.log")" = 1 -a \
    "$(grep -c "^GET /download/installer-160 200 $installer_size " "$RS_DIR/http/access.log")" = 1
  check "nginx over HTTP: every request was plain HTTP" awk '$6 != "-" {exit 1}' "$RS_DIR/http/access.log"
  check "nginx over HTTP: the finish page counts the installer's bytes" \
    one_match "/download-finish/[0-9]+\.[0-9]{2}/$installer_size/$installer_size" "$(ir_pages | grep '^/download-finish')"
else
  fail "nginx over HTTP: nginx starts on the download port"
fi
rs_stop

# ---------------------------------------------------------------- resume
# A relay on the download port passes everything to nginx, but the first
# answer to the installer's request is cut after CUT bytes of its body.
cut=$((installer_size / 3))
relay_port=$(rs_download_port)
backend_port=$((relay_port + 100))
if rs_nginx resume "$IR_SERVED" "127.0.0.1:$backend_port"; then
  python3 "$MORVINTA_ROOT/tools/cutting_relay.py" "$relay_port" "$backend_port" /download/installer-160 "$cut" \
    >"$RS_DIR/relay.log" 2>&1 &
  RS_PIDS+=($!)
  rs_wait_port "$relay_port"
  install_against "resume against nginx" resume
  record=$(rs_nginx_log resume)
  installer_lines=$(grep '^GET /download/installer-160 ' <<<"$record")
  check_eq "resume against nginx: two requests of the installer" 2 "$(grep -c . <<<"$installer_lines")"
  relayed=$(sed -n 's/^cut after \([0-9]*\) body bytes$/\1/p' "$RS_DIR/relay.log")
  check_eq "resume against nginx: the relay cut the first answer at $cut body bytes" "$cut" "$relayed"
  # nginx wrote the whole first answer to the relay, which passed the cut.
  check "resume against nginx: the second is a 206 for the rest, nothing fetched twice (${installer_lines//$'\n'/; })" \
    grep -qE "^GET /download/installer-160 206 $((installer_size - cut)) \"bytes=$cut-\"" <<<"$installer_lines"
else
  fail "resume against nginx: nginx starts behind the relay"
fi
rs_stop

# ---------------------------------------------------------------- HTTPS
IR_SETUP_BUILD=${MORVINTA_BUILD_WIN32_HTTPS:-$MORVINTA_ROOT/build/win32-https}
ir_stop_servers
if rs_tls_chain "$work/pki" && wine "$ROOTS" add "$work/pki/root.der" >/dev/null 2>&1; then
  pass "nginx over HTTPS: a root, an intermediate and a leaf; only the root joins the prefix's store"
  IR_TLS_CERT="$work/pki/chain.pem" IR_TLS_KEY="$work/pki/leaf.key"
  if ir_setup "$work/install-https" && rs_sinks && chmod -R a+rX "$work" &&
    RS_TLS_CHAIN="$work/pki/chain.pem" RS_TLS_KEY="$work/pki/leaf.key" \
      rs_nginx https "$IR_SERVED" "127.0.0.1:$(rs_download_port) ssl"; then
    # s_client prints "Verify return code: 0 (ok)" after a refused handshake
    # too: its exit status is the verdict.
    chain=$(openssl s_client -connect "127.0.0.1:$(rs_download_port)" -servername localhost -showcerts \
      -CAfile "$work/pki/root.pem" -verify_return_error </dev/null 2>&1)
    chain_status=$?
    check "nginx over HTTPS: nginx sends the intermediate" grep -q "1 s:CN = Morvinta Test Intermediate" <<<"$chain"
    check_eq "nginx over HTTPS: what nginx sends checks against the root alone (openssl's status)" 0 "$chain_status"
    install_against "nginx over HTTPS" https
    check "nginx over HTTPS: nginx served the installer whole" \
      grep -q "^GET /download/installer-160 200 $installer_size " "$RS_DIR/https/access.log"
    check "nginx over HTTPS: every request came over TLS" awk '$6 !~ /^TLS/ {exit 1}' "$RS_DIR/https/access.log"
  else
    fail "nginx over HTTPS: the fixtures are made and nginx starts with the chain"
  fi
else
  fail "nginx over HTTPS: the chain is made and its root joins the store"
fi
