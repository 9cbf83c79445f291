#!/usr/bin/env bash
# Starts and stops the private servers the tests use, all on loopback and all under one folder:
#   scripts/servers.sh start DIR   prints the environment the tests need (eval it)
#   scripts/servers.sh stop DIR    stops what start began, by the process ids it recorded
# PostgreSQL (initdb + pg_ctl as the postgres user), MariaDB (mariadb-install-db + mariadbd as
# the mysql user when run as root), the ODBC drivers of both in a private odbcinst.ini, cupsd
# with a file-backed queue, Xvfb, and an SMTP server (scripts/smtp_server.py over Debian's
# aiosmtpd) with a self-signed certificate.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cmd=${1:?start or stop}
dir=${2:?folder}

pg_bin() {
  local b
  b=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
  echo "$b"
}

free_port() {
  python3 - <<'PY'
import socket
s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()
PY
}

start_postgres() {
  local bin port
  bin=$(pg_bin)
  [ -x "$bin/initdb" ] || { echo "servers: PostgreSQL is not installed" >&2; return 1; }
  port=$(free_port)
  mkdir -p "$dir/pg"
  local run=()
  if [ "$(id -u)" -eq 0 ]; then
    chown postgres "$dir/pg"
    chmod 755 "$dir"
    run=(runuser -u postgres --)
  fi
  "${run[@]}" "$bin/initdb" -D "$dir/pg/data" -A trust -E UTF8 --locale=C.UTF-8 -U postgres >"$dir/pg/initdb.log" 2>&1
  "${run[@]}" "$bin/pg_ctl" -D "$dir/pg/data" -l "$dir/pg/server.log" -w \
    -o "-c listen_addresses=127.0.0.1 -p $port -k $dir/pg -c fsync=off -c max_connections=200" start >/dev/null
  "${run[@]}" "$bin/createdb" -h 127.0.0.1 -p "$port" -U postgres fvn27test
  echo "$port" >"$dir/pg/port"
  echo "export FVN27_TEST_PG='postgresql://postgres@127.0.0.1:$port/fvn27test'"
  echo "export FVN27_TEST_PG_BIN='$bin'"
  echo "export FVN27_TEST_PG_DATA='$dir/pg/data'"
}

stop_postgres() {
  local bin
  bin=$(pg_bin)
  [ -f "$dir/pg/data/postmaster.pid" ] || return 0
  local run=()
  [ "$(id -u)" -eq 0 ] && run=(runuser -u postgres --)
  "${run[@]}" "$bin/pg_ctl" -D "$dir/pg/data" -m fast -w stop >/dev/null 2>&1 || true
}

start_mariadb() {
  command -v mariadbd >/dev/null 2>&1 || [ -x /usr/sbin/mariadbd ] ||
    { echo "servers: MariaDB is not installed" >&2; return 1; }
  local port my="$dir/my"
  port=$(free_port)
  mkdir -p "$my"
  local run=() user
  user=$(id -un)
  if [ "$(id -u)" -eq 0 ]; then
    # mariadbd will not run as root without being told to; it runs as mysql, as PostgreSQL
    # runs as postgres.
    chown mysql "$my"
    chmod 755 "$dir"
    run=(runuser -u mysql --)
    user=mysql
  fi
  "${run[@]}" mariadb-install-db --no-defaults --datadir="$my/data" --user="$user" \
    --auth-root-authentication-method=normal --skip-test-db >"$my/install.log" 2>&1
  # Loopback only, a socket of its own, nothing kept that a test server does not need.
  "${run[@]}" /usr/sbin/mariadbd --no-defaults --datadir="$my/data" --port="$port" \
    --bind-address=127.0.0.1 --socket="$my/sock" --pid-file="$my/mariadbd.pid" \
    --log-error="$my/server.log" --skip-log-bin --skip-name-resolve \
    --innodb-flush-log-at-trx-commit=0 --innodb-buffer-pool-size=64M --max-connections=200 \
    --character-set-server=utf8mb4 --collation-server=utf8mb4_general_ci \
    </dev/null >/dev/null 2>&1 &
  local ok=""
  for _ in $(seq 100); do
    if mariadb-admin --no-defaults --socket="$my/sock" -uroot ping >/dev/null 2>&1; then ok=1; break; fi
    sleep 0.2
  done
  [ -n "$ok" ] || { echo "servers: mariadbd did not answer (see $my/server.log)" >&2; return 1; }
  # Named time zones (the company's zone is set per session) come from the system's files.
  mariadb-tzinfo-to-sql /usr/share/zoneinfo 2>/dev/null |
    mariadb --no-defaults --socket="$my/sock" -uroot mysql >/dev/null 2>&1 || true
  mariadb --no-defaults --socket="$my/sock" -uroot -e "CREATE DATABASE fvn27test"
  echo "$port" >"$my/port"
  echo "export FVN27_TEST_MYSQL='mysql://root@127.0.0.1:$port/fvn27test'"
}

stop_mariadb() {
  local pidfile="$dir/my/mariadbd.pid" pid
  [ -f "$pidfile" ] || return 0
  pid=$(cat "$pidfile")
  kill "$pid" 2>/dev/null || true
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
}

# The drivers are registered in an odbcinst.ini of this folder only (ODBCSYSINI), so that the
# machine's own ODBC set-up is neither read nor changed.
start_odbc() {
  local ini="$dir/odbc" maodbc psqlodbc
  maodbc=$(ls /usr/lib/*/odbc/libmaodbc.so 2>/dev/null | head -n 1)
  psqlodbc=$(ls /usr/lib/*/odbc/psqlodbcw.so 2>/dev/null | head -n 1)
  [ -n "$maodbc$psqlodbc" ] || { echo "servers: no ODBC driver is installed" >&2; return 1; }
  mkdir -p "$ini"
  : >"$ini/odbcinst.ini"
  : >"$ini/odbc.ini"
  if [ -n "$maodbc" ]; then
    printf '[MariaDB]\nDescription = MariaDB Connector/ODBC\nDriver = %s\n\n' "$maodbc" >>"$ini/odbcinst.ini"
    if [ -f "$dir/my/port" ]; then
      echo "export FVN27_TEST_ODBC_MYSQL='odbc:DRIVER=MariaDB;SERVER=127.0.0.1;PORT=$(cat "$dir/my/port");DATABASE=fvn27test;UID=root;CHARSET=utf8mb4'"
    fi
  fi
  if [ -n "$psqlodbc" ]; then
    printf '[PostgreSQL Unicode]\nDescription = psqlODBC\nDriver = %s\n\n' "$psqlodbc" >>"$ini/odbcinst.ini"
    if [ -f "$dir/pg/port" ]; then
      echo "export FVN27_TEST_ODBC_PG='odbc:DRIVER={PostgreSQL Unicode};SERVER=127.0.0.1;PORT=$(cat "$dir/pg/port");DATABASE=fvn27test;UID=postgres'"
    fi
  fi
  echo "export ODBCSYSINI='$ini'"
  echo "export ODBCINI='$ini/odbc.ini'"
}

start_cups() {
  [ -x "$here/scripts/cups.sh" ] || return 0
  "$here/scripts/cups.sh" start "$dir/cups"
}

stop_cups() {
  [ -x "$here/scripts/cups.sh" ] || return 0
  "$here/scripts/cups.sh" stop "$dir/cups" || true
}

start_xvfb() {
  command -v Xvfb >/dev/null || return 0
  local n
  for n in $(seq 90 140); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp -noreset >"$dir/xvfb.log" 2>&1 &
    echo $! >"$dir/xvfb.pid"
    for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
    echo "export FVN27_TEST_DISPLAY=':$n'"
    return 0
  done
}

stop_xvfb() {
  [ -f "$dir/xvfb.pid" ] || return 0
  kill "$(cat "$dir/xvfb.pid")" 2>/dev/null || true
  rm -f "$dir/xvfb.pid"
}

# The SMTP server of the delivery tests: STARTTLS with a user and a password, plain, and smtps,
# each on a port of its own; the certificate is made here for 127.0.0.1 and trusted by the tests.
start_smtp() {
  /usr/bin/python3 -c 'import aiosmtpd' 2>/dev/null || { echo "servers: aiosmtpd is not installed" >&2; return 1; }
  local s="$dir/smtp" starttls plain tls
  mkdir -p "$s"
  openssl req -x509 -newkey rsa:2048 -nodes -days 30 -subj /CN=127.0.0.1 \
    -addext subjectAltName=IP:127.0.0.1,DNS:localhost -keyout "$s/key.pem" -out "$s/cert.pem" \
    >"$s/openssl.log" 2>&1
  (umask 077; head -c 18 /dev/urandom | base64 >"$s/password")
  starttls=$(free_port); plain=$(free_port); tls=$(free_port)
  /usr/bin/python3 "$here/scripts/smtp_server.py" --dir "$s" --starttls-port "$starttls" \
    --plain-port "$plain" --tls-port "$tls" --cert "$s/cert.pem" --key "$s/key.pem" \
    --user fvn27 --password-file "$s/password" >"$s/server.log" 2>&1 &
  echo $! >"$s/pid"
  for _ in $(seq 100); do [ -e "$s/ready" ] && break; sleep 0.1; done
  [ -e "$s/ready" ] || { echo "servers: the SMTP server did not start (see $s/server.log)" >&2; return 1; }
  echo "export FVN27_TEST_SMTP_DIR='$s'"
  echo "export FVN27_TEST_SMTP_STARTTLS='$starttls'"
  echo "export FVN27_TEST_SMTP_PLAIN='$plain'"
  echo "export FVN27_TEST_SMTP_TLS='$tls'"
}

stop_smtp() {
  [ -f "$dir/smtp/pid" ] || return 0
  kill "$(cat "$dir/smtp/pid")" 2>/dev/null || true
  rm -f "$dir/smtp/pid"
}

case "$cmd" in
  start)
    mkdir -p "$dir"
    # One server that does not start leaves the others running; its tests then fail in CI
    # with a message that names what is missing.
    start_postgres || echo "servers: PostgreSQL did not start" >&2
    start_mariadb || echo "servers: MariaDB did not start" >&2
    start_odbc || echo "servers: the ODBC drivers were not registered" >&2
    start_cups || echo "servers: CUPS did not start" >&2
    start_xvfb || echo "servers: Xvfb did not start" >&2
    start_smtp || echo "servers: SMTP did not start" >&2
    ;;
  stop)
    stop_smtp
    stop_xvfb
    stop_cups
    stop_mariadb
    stop_postgres
    ;;
  *) echo "usage: $0 start|stop DIR" >&2; exit 1 ;;
esac
