#!/usr/bin/env bash
# The benchmark: a month of invoices printed by fvn27-host, against the ReportLab peer.
#   bash bench/run.sh [N] [--no-pg] [--memory]
# Builds Release into build-bench, generates N invoices (default 10000), and times, on SQLite and
# then on a private PostgreSQL server on loopback: the "MetaFile" destination with the preview
# answered close, and "Disco" (print-to-file, one PDF) with the preview answered print. The peer
# prints the same invoices into one PDF. --memory also compares the peak memory of a 1,000 and a
# 100,000 invoice MetaFile run. Everything it writes stays under build-bench/bench.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"

count=10000
with_pg=1
memory=0
for arg in "$@"; do
  case "$arg" in
    --no-pg) with_pg=0 ;;
    --memory) memory=1 ;;
    ''|*[!0-9]*) echo "usage: bash bench/run.sh [N] [--no-pg] [--memory]" >&2; exit 1 ;;
    *) count=$arg ;;
  esac
done

py=/usr/bin/python3  # Debian's, which has python3-reportlab
build=build-bench
FVN27_BUILD_DIR=$build FVN27_BUILD_TYPE=Release \
  FVN27_CMAKE_ARGS=${FVN27_CMAKE_ARGS:--DFVN27_TESTS=OFF} bash scripts/setup.sh
host="$here/$build/refhost/host_main/fvn27-host"
[ -x "$host" ] || { echo "bench: $host was not built" >&2; exit 1; }

work="$here/$build/bench"
mkdir -p "$work"
cd "$work"  # the output names stay short: KEL:TMPFILE holds 60 characters

database() {  # database N: the SQLite file of N invoices, generated once
  local n=$1 db="$work/invoices-$1.sqlite"
  [ -s "$db" ] || "$py" "$here/bench/generate.py" "$db" -n "$n" >&2
  echo "$db"
}

# run NAME DB DESTINATION...: one timed call of fvn27-host; stats, memory and the log in NAME.*
run() {
  local name=$1 db=$2
  shift 2
  rm -rf "$name" "$name".stats "$name".time "$name".log
  mkdir -p "$name" "$name/pages"
  echo "bench: $name" >&2
  if ! /usr/bin/time -v -o "$name.time" "$host" print --db "$db" --all --ui batch \
      --work-dir "$name/pages" --stats "$name.stats" "$@" 2>"$name.log"; then
    echo "bench: $name failed; the last lines of $work/$name.log:" >&2
    tail -n 5 "$name.log" >&2
    return 1
  fi
}

metafile() { run "$1" "$2" --destination MetaFile --tmpfile "$1/FAC" --preview close; }
disco() {
  run "$1" "$2" --destination Disco --generic-printer PDF --tmpfile "$1/FACTURAS.pdf" \
    --preview print
}

db=$(database "$count")
metafile sqlite-metafile "$db"
disco sqlite-disco "$db"
echo "bench: peer" >&2
/usr/bin/time -v -o peer.time "$py" "$here/bench/peer_reportlab.py" "$db" peer.pdf >peer.json

if [ "$with_pg" = 1 ]; then
  servers="$work/servers"
  rm -rf "$servers"
  eval "$(bash "$here/scripts/servers.sh" start "$servers")"
  trap 'bash "$here/scripts/servers.sh" stop "$servers" >/dev/null 2>&1 || true' EXIT
  "$py" "$here/bench/generate.py" --pg-script "$db" pg-load.sql
  psql -q -X "$FVN27_TEST_PG" -f pg-load.sql >pg-load.log
  metafile pg-metafile "$FVN27_TEST_PG"
  disco pg-disco "$FVN27_TEST_PG"
  bash "$here/scripts/servers.sh" stop "$servers" >/dev/null 2>&1 || true
  trap - EXIT
fi

if [ "$memory" = 1 ]; then
  metafile memory-1000 "$(database 1000)"
  metafile memory-100000 "$(database 100000)"
fi

"$py" "$here/bench/summary.py" "$work" "$count"
