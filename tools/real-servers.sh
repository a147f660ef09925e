# shellcheck shell=bash
# nginx and squid from Debian's packages, run as ordinary processes on
# loopback with configurations of their own, for the scenarios that put the
# installer in front of the servers people run (sourced).
#
#   rs_nginx NAME ROOT LISTEN...   nginx serving ROOT on each LISTEN (nginx's
#                                  listen arguments, e.g. "127.0.0.1:8080" or
#                                  "127.0.0.1:8443 ssl"); with RS_TLS_CHAIN and
#                                  RS_TLS_KEY, the certificates it sends and the
#                                  leaf's key; with RS_NGINX_EXTRA, more of the
#                                  server block's directives. Its record:
#                                  rs_nginx_log NAME.
#   rs_squid NAME PORT [EXTRA]     squid on 127.0.0.1:PORT that lets loopback
#                                  through to any port, caching nothing; EXTRA is
#                                  more configuration, placed before the access
#                                  rules. Its record: rs_squid_log NAME.
#   rs_tls_chain DIR               a root, an intermediate and a leaf for
#                                  localhost and 127.0.0.1: DIR/root.pem (.der),
#                                  DIR/chain.pem (leaf, then intermediate),
#                                  DIR/leaf.pem, DIR/leaf.key
#   rs_stop                        stops every server these started
#   rs_wait_port PORT              true once something accepts on 127.0.0.1:PORT
# Everything of a server is under RS_DIR/NAME (RS_DIR must be set).
RS_PIDS=()
RS_SQUID_DIRS=()

rs_wait_port() {  # PORT
  local _
  for _ in $(seq 100); do
    (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null && return 0
    sleep 0.05
  done
  return 1
}

# The record nginx keeps of each request: method, path, status, body bytes
# sent, the Range asked for, the TLS protocol ("-" for plain HTTP).
RS_NGINX_FORMAT='$request_method $uri $status $body_bytes_sent "$http_range" $ssl_protocol'

rs_nginx() {  # NAME ROOT LISTEN...
  local name=${1// /-} root=$2 listen="" tls=""
  local dir="${RS_DIR:?}/$name"
  shift 2
  local l
  for l in "$@"; do listen="$listen    listen $l;"$'\n'; done
  [ -n "${RS_TLS_CHAIN:-}" ] && tls="    ssl_certificate $RS_TLS_CHAIN;
    ssl_certificate_key $RS_TLS_KEY;"
  mkdir -p "$dir"
  cat >"$dir/nginx.conf" <<EOF
worker_processes 1;
daemon off;
pid $dir/nginx.pid;
error_log $dir/error.log;
$([ "$(id -u)" -eq 0 ] && echo "user root;")
events { worker_connections 64; }
http {
  include /etc/nginx/mime.types;
  default_type application/octet-stream;
  log_format record '$RS_NGINX_FORMAT';
  access_log $dir/access.log record;
  client_body_temp_path $dir/body;
  proxy_temp_path $dir/proxy;
  fastcgi_temp_path $dir/fastcgi;
  uwsgi_temp_path $dir/uwsgi;
  scgi_temp_path $dir/scgi;
  server {
$listen$tls
    server_name localhost;
    root $root;
    ${RS_NGINX_EXTRA:-}
  }
}
EOF
  /usr/sbin/nginx -p "$dir" -c "$dir/nginx.conf" -e "$dir/error.log" >"$dir/nginx.out" 2>&1 &
  RS_PIDS+=($!)
  local port=${1%% *}
  rs_wait_port "${port##*:}" || { echo "nginx $name did not start: $(cat "$dir/error.log" "$dir/nginx.out" 2>/dev/null)" >&2; return 1; }
}
rs_nginx_log() { cat "${RS_DIR:?}/${1// /-}/access.log" 2>/dev/null; }

rs_squid() {  # NAME PORT [EXTRA]
  local name=$1 port=$2 extra=${3:-} dir
  # Squid started by root works as its own user (proxy), which must reach its
  # folder: one of its own in /tmp, named from RS_DIR/NAME.
  dir=$(mktemp -d "${TMPDIR:-/tmp}/morvinta-squid.XXXXXX") || return 1
  RS_SQUID_DIRS+=("$dir")
  chmod 755 "$dir"
  [ "$(id -u)" -eq 0 ] && chown proxy "$dir" 2>/dev/null
  mkdir -p "${RS_DIR:?}" && ln -sfn "$dir" "$RS_DIR/${name// /-}"
  cat >"$dir/squid.conf" <<EOF
http_port 127.0.0.1:$port
pid_filename $dir/squid.pid
access_log stdio:$dir/access.log squid
cache_log $dir/cache.log
cache_store_log none
coredump_dir $dir
cache deny all
dns_nameservers 127.0.0.1
shutdown_lifetime 0 seconds
acl loopback src 127.0.0.0/8
$extra
http_access allow loopback
http_access deny all
EOF
  squid -N -f "$dir/squid.conf" >"$dir/squid.out" 2>&1 &
  RS_PIDS+=($!)
  rs_wait_port "$port" || { echo "squid $name did not start: $(cat "$dir/squid.out" "$dir/cache.log" 2>/dev/null)" >&2; return 1; }
}
rs_squid_log() { cat "${RS_DIR:?}/${1// /-}/access.log" 2>/dev/null; }

rs_stop() {
  local pid
  for pid in "${RS_PIDS[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${RS_PIDS[@]}"; do wait "$pid" 2>/dev/null; done
  RS_PIDS=()
  local dir
  for dir in "${RS_SQUID_DIRS[@]}"; do rm -rf "$dir"; done
  RS_SQUID_DIRS=()
}

rs_tls_chain() {  # DIR
  local dir=$1
  mkdir -p "$dir"
  (
    cd "$dir" || exit 1
    cat >ext.cnf <<'EOF'
[root]
basicConstraints = critical, CA:true
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
[intermediate]
basicConstraints = critical, CA:true, pathlen:0
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
[leaf]
basicConstraints = CA:false
keyUsage = critical, digitalSignature, keyEncipherment
extendedKeyUsage = serverAuth
subjectAltName = DNS:localhost, IP:127.0.0.1
authorityKeyIdentifier = keyid
EOF
    openssl req -x509 -newkey rsa:2048 -nodes -keyout root.key -out root.pem -days 30 \
      -subj "/CN=Morvinta Test Chain Root" -extensions root -config <(cat /etc/ssl/openssl.cnf ext.cnf) &&
      openssl req -newkey rsa:2048 -nodes -keyout intermediate.key -out intermediate.csr \
        -subj "/CN=Morvinta Test Intermediate" &&
      openssl x509 -req -in intermediate.csr -CA root.pem -CAkey root.key -CAcreateserial -days 30 \
        -extfile ext.cnf -extensions intermediate -out intermediate.pem &&
      openssl req -newkey rsa:2048 -nodes -keyout leaf.key -out leaf.csr -subj "/CN=localhost" &&
      openssl x509 -req -in leaf.csr -CA intermediate.pem -CAkey intermediate.key -CAcreateserial -days 30 \
        -extfile ext.cnf -extensions leaf -out leaf.pem &&
      cat leaf.pem intermediate.pem >chain.pem &&
      openssl x509 -in root.pem -outform der -out root.der
  ) >"$dir/make.log" 2>&1 || { cat "$dir/make.log" >&2; return 1; }
}

# With installer-run.sh: the analytics and report sinks of the build's
# settings (the project's test server), without a download server, whose port
# a real server takes.
rs_sinks() {
  local analytics report
  analytics=$(ir_port "$(ir_setting kAnalyticsBase)")
  report=$(ir_port "$(ir_setting kReportBase)")
  echo '{"rules": [{"prefix": "/__utm.gif", "method": "GET", "status": 200, "body": "GIF89a"}]}' >"$IR_WORK/analytics.json"
  echo '{"rules": [{"path": "/mrs/rp", "method": "POST", "status": 200, "body": "ok"}]}' >"$IR_WORK/report.json"
  ir_start_server "$analytics" --rules "$IR_WORK/analytics.json" && IR_ANALYTICS=$IR_CONTROL_PORT &&
    ir_start_server "$report" --rules "$IR_WORK/report.json" && IR_REPORT=$IR_CONTROL_PORT
}
rs_sinks_reset() {
  local port
  for port in "$IR_ANALYTICS" "$IR_REPORT"; do
    curl -sf -o /dev/null -d "" "$(ir_url "$port")/_control/reset" || return 1
  done
}
rs_download_port() { ir_port "$(ir_setting kManagementBase)"; }
rs_accept() { ir_drive wait "$IR_TITLE" 30000 >/dev/null && ir_drive click "$IR_TITLE" 1010; }

# NAME: a fresh install from the welcome to the installed product, checked
# as the end-to-end scenario checks it: one launch, the page views in order.
rs_install() {
  local name=$1
  ir_uninstall >/dev/null
  rm -f "$IR_COMMANDS"
  check "$name: the sinks' records are emptied" rs_sinks_reset
  ir_start
  check "$name: the welcome dialog opens and is accepted" rs_accept
  check "$name: the installer and the flow end" ir_ended 180
  check "$name: the product is installed (the installer's signature checked)" ir_installed
  check_eq "$name: the installer was launched once" 1 "$(grep -c . "$IR_COMMANDS" 2>/dev/null)"
  check_eq "$name: the page paths of a fresh install" "/eula-start
/eula-accept/0/0/en
/download-finish" "$(ir_pages | sed 's|^\(/download-finish\)/.*|\1|')"
}
