#!/usr/bin/env bash
# A run over several machines, simulated on this one: each part runs in a network namespace of
# its own (made here, with a veth pair to this host), reaching a private PostgreSQL server over
# that link; all parts read one snapshot that "fvn27-host snapshot" holds; the join publishes
# them, and the result is page for page the one call's. Needs root (namespaces) and
# FVN27_TEST_PG_BIN (the server's programs); without them it is skipped, and with CI=true it
# fails.
#   machines_test.sh FVN27_HOST GENERATE_PY [PARTS] [INVOICES]
set -euo pipefail
host=$1
generate=$2
parts=${3:-3}
invoices=${4:-300}

skip() {
  if [ "${CI:-}" = "true" ]; then echo "machines_test: $1" >&2; exit 1; fi
  echo "machines_test: skipped: $1"; exit 77
}
[ "$(id -u)" -eq 0 ] || skip "network namespaces need root"
command -v ip >/dev/null || skip "ip (iproute2) is missing"
bin=${FVN27_TEST_PG_BIN:-}
[ -x "$bin/initdb" ] || skip "FVN27_TEST_PG_BIN names no PostgreSQL"

work=$(mktemp -d /tmp/fvn27-machines.XXXXXX)
tag=$$
pg_started=
cleanup() {
  [ -n "$pg_started" ] && runuser -u postgres -- "$bin/pg_ctl" -D "$work/pg/data" -m immediate -w stop >/dev/null 2>&1 || true
  for k in $(seq 1 "$parts"); do
    ip netns delete "fvn27m$tag-$k" 2>/dev/null || true
    ip link delete "fvm$tag$k" 2>/dev/null || true
  done
  [ -n "${snap_pid:-}" ] && kill "$snap_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A machine per part: its namespace, its end of a veth pair, an address of its own net.
listen=127.0.0.1
for k in $(seq 1 "$parts"); do
  ns="fvn27m$tag-$k"
  ip netns add "$ns"
  ip link add "fvm$tag$k" type veth peer name "fvn$tag$k"
  ip link set "fvn$tag$k" netns "$ns"
  ip addr add "10.231.$k.1/24" dev "fvm$tag$k"
  ip link set "fvm$tag$k" up
  ip netns exec "$ns" ip addr add "10.231.$k.2/24" dev "fvn$tag$k"
  ip netns exec "$ns" ip link set "fvn$tag$k" up
  ip netns exec "$ns" ip link set lo up
  listen="$listen,10.231.$k.1"
done

# The server listens on loopback and on this host's end of each link, nowhere else.
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
mkdir -p "$work/pg" "$work/out"
chown postgres "$work/pg"
chmod 755 "$work"
runuser -u postgres -- "$bin/initdb" -D "$work/pg/data" -A trust -E UTF8 --locale=C.UTF-8 -U postgres >"$work/pg/initdb.log"
echo "host all all 10.231.0.0/16 trust" >>"$work/pg/data/pg_hba.conf"
runuser -u postgres -- "$bin/pg_ctl" -D "$work/pg/data" -l "$work/pg/server.log" -w \
  -o "-c listen_addresses=$listen -p $port -k $work/pg -c fsync=off" start >/dev/null
pg_started=1
runuser -u postgres -- "$bin/createdb" -h 127.0.0.1 -p "$port" -U postgres month

# The month's invoices, the same as the benchmark's.
python3 "$generate" "$work/month.db" -n "$invoices" >/dev/null
python3 "$generate" --pg-script "$work/month.db" "$work/month.sql" >/dev/null
psql -X -q -v ON_ERROR_STOP=1 "postgresql://postgres@127.0.0.1:$port/month" -f "$work/month.sql" >/dev/null

local_db="postgresql://postgres@127.0.0.1:$port/month"
print=(--no-config --all --destination MetaFile --preview close --ui batch)

# One call here, for the pages to compare with.
"$host" print "${print[@]}" --db "$local_db" --tmpfile "$work/out/ONE" --report "$work/one.jsonl" 2>"$work/one.err"

# The snapshot every part reads, held until its input closes.
exec {to_snap}> >(exec "$host" snapshot --no-config --db "$local_db" >"$work/snapshot.id")
snap_pid=$!
for _ in $(seq 1 100); do [ -s "$work/snapshot.id" ] && break; sleep 0.05; done
id=$(head -n 1 "$work/snapshot.id")
[ -n "$id" ] || { echo "machines_test: no snapshot" >&2; exit 1; }

# The parts, each on its own "machine" at once, reaching the server over its link.
pids=()
for k in $(seq 1 "$parts"); do
  ip netns exec "fvn27m$tag-$k" "$host" print "${print[@]}" \
    --db "postgresql://postgres@10.231.$k.1:$port/month" --snapshot "$id" \
    --tmpfile "$work/out/NET" --part "$k/$parts" 2>"$work/part$k.err" &
  pids+=($!)
done
status=0
for p in "${pids[@]}"; do wait "$p" || status=1; done
exec {to_snap}>&-
[ "$status" -eq 0 ] || { cat "$work"/part*.err >&2; echo "machines_test: a part failed" >&2; exit 1; }

"$host" join --no-config --tmpfile "$work/out/NET" --destination MetaFile --preview close \
  --ui batch --report "$work/net.jsonl" 2>"$work/join.err" || true

# Page for page, and the page list naming as many pages.
fail=0
one_pages=$(ls "$work"/out/ONE[0-9]*.wmf | wc -l)
net_pages=$(ls "$work"/out/NET[0-9]*.wmf 2>/dev/null | wc -l)
[ "$one_pages" -gt 0 ] && [ "$one_pages" -eq "$net_pages" ] || { echo "pages: one call $one_pages, parts $net_pages" >&2; fail=1; }
for f in "$work"/out/ONE[0-9]*.wmf; do
  g="$work/out/NET${f##*/ONE}"
  cmp -s "$f" "$g" || { echo "differs: $g" >&2; fail=1; }
done
[ "$(tail -n +2 "$work/out/ONE.wsy" | wc -l)" -eq "$(tail -n +2 "$work/out/NET.wsy" | wc -l)" ] || { echo "page lists differ" >&2; fail=1; }
[ "$(tail -n 1 "$work/one.err")" = "$(tail -n 1 "$work/join.err")" ] || { echo "summaries differ: $(tail -n 1 "$work/one.err") / $(tail -n 1 "$work/join.err")" >&2; fail=1; }
grep -q '"snapshot":"per-part"' "$work/net.jsonl" && { echo "the parts did not read one snapshot" >&2; fail=1; }
[ "$fail" -eq 0 ] || { cat "$work/join.err" >&2; exit 1; }
echo "machines_test: $parts parts over their own links, $net_pages pages, the same as one call's"
