#!/usr/bin/env bash
# Starts and stops the private servers the tests use, all on loopback and all under one folder:
#   scripts/servers.sh start DIR   prints the environment the tests need (eval it)
#   scripts/servers.sh stop DIR    stops what start began, by the process ids it recorded
# PostgreSQL (initdb + pg_ctl as the postgres user), cupsd with a file-backed queue, and Xvfb.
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
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >"$dir/xvfb.log" 2>&1 &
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

case "$cmd" in
  start)
    mkdir -p "$dir"
    # One server that does not start leaves the others running; its tests then fail in CI
    # with a message that names what is missing.
    start_postgres || echo "servers: PostgreSQL did not start" >&2
    start_cups || echo "servers: CUPS did not start" >&2
    start_xvfb || echo "servers: Xvfb did not start" >&2
    ;;
  stop)
    stop_xvfb
    stop_cups
    stop_postgres
    ;;
  *) echo "usage: $0 start|stop DIR" >&2; exit 1 ;;
esac
