#!/usr/bin/env bash
# HTTPS under Wine: the download manager, the slide list fetch, a ping and a
# problem report (tests/download/https_fixture_test.cpp, the real transfer
# code) against the native test server's TLS port, one server per
# certificate of a throwaway test PKI made here, whose root joins the
# prefix's machine root store for the time of the script.
#
# Wine's Schannel (secur32 over GnuTLS) checks no server certificate: it
# ignores SCH_CRED_AUTO_CRED_VALIDATION and uses the target name for SNI
# only. Windows's Schannel refuses an untrusted root, a wrong host name and
# an expired certificate. So the system's own verdict on each certificate
# (crypt32's chain and SSL policy, which Wine implements in part) is checked
# first, then what Schannel under Wine really does, with a NOTE line where
# Windows differs. The refusal path itself (a failed attempt, a trace line,
# nothing at the plain port) is driven by a TLS handshake that fails under
# Wine as well: https:// to the server's plain port.
set -u
source "$(dirname "$0")/lib.sh"
source "$MORVINTA_ROOT/tools/test-server.sh"

CORE="$MORVINTA_BUILD_WIN32/tests/https_core.exe"
ROOTS="$MORVINTA_BUILD_WIN32/tools/root-store.exe"
SERVER="$MORVINTA_BUILD_NATIVE/tools/test_server/morvinta-test-server"
work=$(mktemp -d "${WB_DIR:-/tmp}/https.XXXXXX")
pki="$work/pki"
served="$work/served"
mkdir -p "$served"
cleanup() {
  ts_stop
  [ -f "$pki/ca.der" ] && wine "$ROOTS" remove "$pki/ca.der" >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT

check "the TLS test PKI is made" bash "$MORVINTA_ROOT/tools/fixtures/make-tls-certs.sh" "$pki"
check "the test root is in no store at first" test "$(wine "$ROOTS" has "$pki/ca.der" >/dev/null 2>&1; echo $?)" = 1
check "the test root joins the machine's root store" wine "$ROOTS" add "$pki/ca.der"
check "the store holds it" wine "$ROOTS" has "$pki/ca.der"

# crypt32's verdict for a certificate and host: "chain=0x... policy=0x...".
verdict() { wine "$ROOTS" check "$pki/$1.der" "$2" 2>&1 | tr -d '\r'; }
check_eq "crypt32: the trusted certificate passes" "chain=0x00000000 policy=0x00000000" "$(verdict trusted localhost)"
untrusted_verdict=$(verdict untrusted localhost)
check_eq "crypt32 under Wine: another root's certificate is a partial chain that the SSL policy lets pass" \
  "chain=0x00010000 policy=0x00000000" "$untrusted_verdict"
echo "NOTE: Wine's SSL chain policy passes a chain whose root it cannot find ($untrusted_verdict, CERT_TRUST_IS_PARTIAL_CHAIN)"
check_eq "crypt32: the expired certificate is CERT_E_EXPIRED" "chain=0x00000001 policy=0x800B0101" \
  "$(verdict expired localhost)"
check_eq "crypt32: another host's certificate is CERT_E_CN_NO_MATCH" "chain=0x00000000 policy=0x800B010F" \
  "$(verdict wrong-host localhost)"
ip_verdict=$(verdict trusted 127.0.0.1)
check_eq "crypt32 under Wine: an IP address does not match its iPAddress name" \
  "chain=0x00000000 policy=0x800B010F" "$ip_verdict"
echo "NOTE: Wine's SSL chain policy does not match 127.0.0.1 with the certificate's iPAddress subject alternative name ($ip_verdict); the policy checks above use the DNS name localhost"

# run_case NAME CERT EXPECT PORT FILTER: one server with CERT; the fixture
# against https://127.0.0.1 on its tls or plain port, each result line named
# after the case.
run_case() {
  local name=$1 cert=$2 expect=$3 port=$4 filter=$5 out="$work/$1.out"
  if ! ts_start "$SERVER" "$work/server.out" --root "$served" --tls "$pki/$cert.pem" "$pki/$cert.key" ||
    [ -z "$TS_TLS_PORT" ]; then
    fail "$name: the TLS test server started"
    cat "$work/server.out"
    ts_stop
    return
  fi
  local target=$TS_TLS_PORT
  [ "$port" = plain ] && target=$TS_PORT
  MORVINTA_TEST_SERVER_URL="http://127.0.0.1:$TS_PORT" MORVINTA_TEST_SERVE_DIR=$(winepath -w "$served") \
    MORVINTA_TEST_TLS_URL="https://127.0.0.1:$target" MORVINTA_TLS_EXPECT=$expect \
    gtest_as_scenario "$CORE" --gtest_filter="$filter" >"$out"
  sed "s/^\(PASS\|FAIL\): /\1: $name: /" "$out"
  ts_stop
}

# A trusted certificate: every transfer arrives on the TLS port, and an
# https address is not redirected to the plain port.
run_case trusted trusted accepted tls '*'

# A proxy that only the user's environment names (HKCU\Environment, which a
# standard user may write and every process of the user takes) gets nothing:
# the https transfers still go straight to the server's TLS port.
"$SERVER" --root "$served" --proxy >"$work/env-proxy.out" 2>&1 &
env_proxy=$!
for _ in $(seq 100); do
  grep -q '^listening ' "$work/env-proxy.out" && break
  sleep 0.1
done
env_port=$(sed -n 's/^listening \([0-9]*\)$/\1/p' "$work/env-proxy.out")
for name in HTTPS_PROXY ALL_PROXY; do
  wine reg add 'HKCU\Environment' /v "$name" /d "http://127.0.0.1:$env_port" /f >/dev/null 2>&1
done
check_eq "env-proxy: HTTPS_PROXY is in a new process's environment" "http://127.0.0.1:$env_port" \
  "$(env -u HTTPS_PROXY -u https_proxy wine cmd /c echo %HTTPS_PROXY% 2>/dev/null | tr -d '\r')"
env_lines=$(run_case env-proxy trusted accepted tls 'Each/TlsTransfer.*')
echo "$env_lines"
# Counted here as well: a parameterised test's failure line is not one that
# gtest_as_scenario turns into a FAIL line.
check_eq "env-proxy: each of the four transfers passed" 4 "$(grep -c '^PASS: env-proxy: Each/' <<<"$env_lines")"
for name in HTTPS_PROXY ALL_PROXY; do
  wine reg delete 'HKCU\Environment' /v "$name" /f >/dev/null 2>&1
done
check_eq "env-proxy: the proxy received nothing" "" \
  "$(curl -s --noproxy '*' "http://127.0.0.1:$env_port/_control/requests")"
kill "$env_proxy" 2>/dev/null
wait "$env_proxy" 2>/dev/null

# What Windows refuses and Wine's Schannel lets through.
run_case untrusted untrusted accepted tls 'Each/TlsTransfer.*'
echo "NOTE: Wine's Schannel accepted a certificate of a root in no store (crypt32's chain: partial); Windows's Schannel refuses it (SEC_E_UNTRUSTED_ROOT) and the transfers fail as in the handshake case"
run_case wrong-host wrong-host accepted tls 'Each/TlsTransfer.*'
echo "NOTE: Wine's Schannel accepted a certificate for another host name (crypt32 says CERT_E_CN_NO_MATCH); Windows's Schannel refuses it (SEC_E_WRONG_PRINCIPAL)"
run_case expired expired accepted tls 'Each/TlsTransfer.*'
echo "NOTE: Wine's Schannel accepted an expired certificate (crypt32 says CERT_E_EXPIRED); Windows's Schannel refuses it (SEC_E_CERT_EXPIRED)"

# A handshake that fails under Wine too: each transfer fails, with the trace
# line, and nothing reaches the plain port as HTTP.
run_case handshake trusted refused plain 'Each/TlsTransfer.*'

# The whole install over TLS: the stamped installer of the build whose
# addresses are https:// at the test ports (build/win32-https), with the test
# root in the machine's store. Wine's Schannel checks no certificate, so this
# shows the transfers, not the refusals: a fresh install completes, and every
# request of the package, the installer, the slide list, the slides and the
# page views arrived on a TLS port; a refused one sends its report there.
IR_SETUP_BUILD=${MORVINTA_BUILD_WIN32_HTTPS:-$MORVINTA_ROOT/build/win32-https}
if [ ! -f "$IR_SETUP_BUILD/MorvintaSetup.exe" ]; then
  fail "install over TLS: no $IR_SETUP_BUILD/MorvintaSetup.exe (./dev build makes it)"
  exit 0
fi
source "$MORVINTA_ROOT/tools/installer-run.sh"
IR_TLS_CERT="$pki/trusted.pem" IR_TLS_KEY="$pki/trusted.key"
install_cleanup() {
  ir_kill
  ir_stop_servers
  ir_uninstall || fail "install over TLS: the test product is removed at the end"
}
trap 'install_cleanup; cleanup' EXIT
check_eq "install over TLS: the build's addresses are https" "https://127.0.0.1 https://127.0.0.1 https://127.0.0.1" \
  "$(for s in kManagementBase kAnalyticsBase kReportBase; do ir_setting "$s" | sed 's|^\(https\{0,1\}://[^:]*\):.*|\1|'; done | tr '\n' ' ' | sed 's/ $//')"
if ir_setup "$work/install" && ir_serve; then
  check "install over TLS: no test product left from an earlier run" ir_uninstall
  ir_reset
  ir_start
  check "install over TLS: the welcome dialog opens" ir_accept_welcome
  check "install over TLS: the installer and the flow end" ir_ended 180
  check "install over TLS: the product is installed" ir_installed
  # Each server's record: what came, and whether all of it came over TLS.
  over_tls() {  # PORT: prints the paths; fails on an empty record or a plain request
    ir_requests "$1" | python3 -c '
import json, sys
records = [json.loads(l) for l in sys.stdin if l.strip()]
print(" ".join(sorted({r["path"] for r in records})))
sys.exit(0 if records and all(r["tls"] for r in records) else 1)'
  }
  got=$(over_tls "$IR_DOWNLOAD")
  check "install over TLS: the download server saw TLS only ($got)" over_tls "$IR_DOWNLOAD"
  check "install over TLS: the package, the installer, the slide list and a slide came" \
    has_all "$got" /download/mpk/business /download/installer-160 /marketing/3/business/en/wf.ini /slides/en0.png
  check "install over TLS: the page views came over TLS ($(over_tls "$IR_ANALYTICS"))" over_tls "$IR_ANALYTICS"
  check "install over TLS: the test product is removed" ir_uninstall

  # A refused install: its problem report, with the installer's log, goes
  # over TLS as well.
  ir_serve_installer refuse
  ir_reset
  ir_start
  check "refused over TLS: the welcome dialog opens" ir_accept_welcome
  ir_drive msgbox "$IR_TITLE" 120000 >/dev/null && ir_drive answer "$IR_TITLE" ok
  check "refused over TLS: the program ends" ir_ended 60
  check "refused over TLS: the report came over TLS ($(over_tls "$IR_REPORT"))" over_tls "$IR_REPORT"
  check "refused over TLS: the report carries the installer's log" python3 -c '
import json, sys
records = [json.loads(l) for l in sys.argv[1].splitlines() if l.strip()]
logs = [p for r in records for p in r.get("parts", []) if p["name"] == "logs"]
assert len(records) == 1 and logs and "=== Logging started" in logs[0]["content"], records' "$(ir_requests "$IR_REPORT")"
else
  fail "install over TLS: the fixtures are made and the TLS servers start"
  cat "$work"/install/server-*.out 2>/dev/null
fi
