#!/usr/bin/env bash
# The benchmark: invoices printed by fvn27-host at several sizes, thread counts, databases and
# destinations, against the ReportLab peer and the MetaFile floor, with the goals as ratios.
#   bash bench/run.sh [--sizes LIST] [--jobs LIST] [--repeat R] [--no-pg] [--no-mysql] [--full]
#                     [--no-setup]
#   bash bench/run.sh N ...          the same as --sizes N
#   bash bench/run.sh --wide [ITEMS ACCOUNTS] [--repeat R] [--no-setup]
#
# Builds Release into build-bench, generates a SQLite database per size (kept under
# build-bench/bench-run and reused by later runs), and times whole processes with
# /usr/bin/time -v (wall clock and peak memory):
#   - fvn27-host print --all --ui batch --jobs J, for "MetaFile" (--preview close) and for "Disco"
#     (--generic-printer PDF --preview print, one PDF), on the SQLite file, and on a private
#     PostgreSQL server (scripts/servers.sh) over loopback TCP and over its Unix socket, loaded
#     once per size with the same rows (generate.py --pg-script); and, for "MetaFile", on a
#     private MariaDB server over loopback TCP, loaded the same way (generate.py --mysql-script);
#   - bench/metafile_floor (when it is built) beside the SQLite MetaFile run with --jobs 1: the
#     same statements and the same bytes, linked as the export does, reading the page list and
#     the pages the MetaFile run of the same round has just written; compared by its own clock,
#     which leaves out reading those pages into memory (its whole process is kept too);
#   - bench/peer_reportlab.py, plain and --tuned, on the SQLite file (its own clock: it leaves the
#     interpreter's start out).
# Before the first round and after the last, bench/core_scaling (when it is built) measures what
# the machine gives to each --jobs count at that moment: the same register-only work on 1 and on
# J threads at once, and the ceiling J x (one thread alone) / (slowest of J), the most a --jobs J
# speed-up could reach here (cores-before.txt, cores-after.txt; summary.py sets each --jobs goal
# beside it).
# Defaults: sizes 1000,10000,100000, jobs 1,4,8, best of 5.
#
# Which cells the default runs, and why: the whole cross product at every size would take about
# two hours on the 15-core machine of docs/performance.md, most of it PostgreSQL at 100,000
# (about 100 s a run with --jobs 1) and deleting 100,000 metafiles after each MetaFile run
# (about 12 s). A default run is kept to well under an hour (29 minutes at b43850e):
#   - every size: SQLite, MetaFile and PDF, every --jobs; the floor (needs --jobs 1);
#   - sizes up to 10,000: PostgreSQL over TCP and over the socket, MetaFile and PDF, every
#     --jobs; the plain and the tuned peer (about 17 s and 11 s a run at 10,000);
#   - sizes above 10,000: PostgreSQL over TCP, MetaFile, with --jobs 1 and 8 only (the
#     invoices/s goals); no socket, no PDF from PostgreSQL, no peer.
#   - MariaDB over TCP, MetaFile: every --jobs up to 10,000, --jobs 1 and 8 above (the
#     invoices/s goals).
# --full runs every cell at every size. --no-pg leaves PostgreSQL out, --no-mysql MariaDB.
#
# Rounds: each repetition goes once over every cell of a size in turn (round robin), so that a
# change in the machine's load falls on all of them; each cell keeps its fastest run (its stage
# timings, pages and bytes) and the largest peak memory of its runs. Every run's output is
# measured (pages, bytes) and deleted before the next run; everything stays under
# build-bench/bench-run. A cell that fails is reported and left out of later rounds; the script
# then ends with status 1 after the summary.
# bench/summary.py prints a table per size, what the machine gives N cores and the goals (each
# --jobs goal beside the cores' ceiling), and writes results.json and results.md (the same
# tables in Markdown, with the machine, the load and the commit).
#
# --no-setup builds with CMake alone, for a machine whose packages are in place.
# --wide instead times one invoice of ITEMS item rows over ACCOUNTS accounts (default 200000 over
# 5000) on SQLite and prints its stage timings: the grouping of one invoice's items, apart.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"

sizes=1000,10000,100000
jobs_list=1,4,8
repeat=5
with_pg=1
with_mysql=1
setup=1
full=0
wide=""
usage() {
  echo "usage: bash bench/run.sh [N | --sizes LIST] [--jobs LIST] [--repeat R] [--no-pg]" \
    "[--no-mysql] [--full] [--no-setup]" >&2
  echo "       bash bench/run.sh --wide [ITEMS ACCOUNTS] [--repeat R] [--no-setup]" >&2
  exit 1
}
# A list of positive whole numbers separated by commas, at most MAX each.
number_list() {
  local max=$2 v
  [ -n "$1" ] || return 1
  for v in ${1//,/ }; do
    case "$v" in ''|*[!0-9]*|0*) return 1 ;; esac
    [ "${#v}" -le 7 ] && [ "$v" -le "$max" ] || return 1
  done
  [ "${1#,}" = "$1" ] && [ "${1%,}" = "$1" ] && [ "${1/,,/}" = "$1" ]
}
while [ $# -gt 0 ]; do
  case "$1" in
    --wide)
      wide="200000 5000"
      if [ $# -ge 3 ] && [ -n "${2##*[!0-9]*}" ] && [ -n "${3##*[!0-9]*}" ]; then
        wide="$2 $3"
        shift 2
      fi
      ;;
    --no-pg) with_pg=0 ;;
    --no-mysql) with_mysql=0 ;;
    --no-setup) setup=0 ;;
    --full) full=1 ;;
    --repeat) [ $# -ge 2 ] || usage; repeat=$2; shift ;;
    --sizes) [ $# -ge 2 ] || usage; sizes=$2; shift ;;
    --jobs) [ $# -ge 2 ] || usage; jobs_list=$2; shift ;;
    ''|*[!0-9]*) usage ;;
    *) sizes=$1 ;;
  esac
  shift
done
case "$repeat" in ''|*[!0-9]*|0*) usage ;; esac
number_list "$sizes" 1000000 || { echo "bench: --sizes wants numbers of invoices, e.g. 1000,10000" >&2; usage; }
number_list "$jobs_list" 256 || { echo "bench: --jobs wants thread counts 1..256, e.g. 1,8" >&2; usage; }
# In the order given, each once.
sizes=$(tr ',' '\n' <<<"$sizes" | awk '!seen[$0]++' | paste -sd' ')
jobs_list=$(tr ',' '\n' <<<"$jobs_list" | awk '!seen[$0]++' | paste -sd' ')

py=/usr/bin/python3  # Debian's, which has python3-reportlab
build=build-bench
# The build talks on stderr, so that standard output carries the figures alone.
if [ "$setup" = 1 ]; then
  FVN27_PACKAGES="run build bench" FVN27_BUILD_DIR=$build FVN27_BUILD_TYPE=Release \
    FVN27_JOBS=${FVN27_JOBS:-8} FVN27_CMAKE_ARGS=${FVN27_CMAKE_ARGS:--DFVN27_TESTS=OFF} \
    bash scripts/setup.sh >&2
else
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release ${FVN27_CMAKE_ARGS:--DFVN27_TESTS=OFF} \
    >/dev/null
  cmake --build "$build" -j"${FVN27_JOBS:-8}" >&2
fi
# Without the complete Garamond family the form would print with a stand-in face, and the peer
# cannot start: scripts/setup.sh fetches it.
if ! ls fonts/vendor/eb-garamond/*.ttf >/dev/null 2>&1; then
  echo "bench: fonts/vendor/eb-garamond is empty: run once without --no-setup" \
    "(or bash scripts/setup.sh)" >&2
  exit 1
fi
host="$here/$build/refhost/host_main/fvn27-host"
floor_bin="$here/$build/bench/metafile_floor"
cores_bin="$here/$build/bench/core_scaling"
calls_bin="$here/$build/bench/repeated_calls"
# The whole-process cells: one invoice printed 10 times, each a process of its own (the fastest
# kept), and 1,000 calls of one invoice in one process (the median of the later calls kept).
one_processes=10
repeated_calls=1000
[ -x "$host" ] || { echo "bench: $host was not built" >&2; exit 1; }

work="$here/$build/bench-run"
mkdir -p "$work"
cd "$work"  # the output names stay short: KEL:TMPFILE holds 60 characters

database() {  # database N: the SQLite file of N invoices, generated once
  local n=$1 db="$work/invoices-$1.sqlite"
  [ -s "$db" ] || "$py" "$here/bench/generate.py" "$db" -n "$n" >&2
  echo "$db"
}

# The first invoice number of the SQLite file DB.
first_invoice() {
  "$py" -c 'import sqlite3, sys
print(sqlite3.connect(sys.argv[1]).execute("SELECT MIN(CNSFCT) FROM FCT").fetchone()[0])' "$1"
}

# Seconds from START to END, two values of EPOCHREALTIME, to the microsecond (/usr/bin/time's
# own clock counts hundredths only), and the maximum resident set size (KB) that
# /usr/bin/time -v wrote into FILE.
elapsed() { awk -v a="${1/,/.}" -v b="${2/,/.}" 'BEGIN {printf "%.6f\n", b - a}'; }
rss() { awk -F': ' '/Maximum resident set size/ {print $2}' "$1"; }

# Deletes a run's output; many metafiles go faster removed by several processes (the file
# system's discard makes each unlink slow), and the file system is synced so that the removal
# is done before the next run starts.
remove_output() {
  local d
  for d in "$@"; do
    [ -e "$d" ] || continue
    find "$d" -type f -print0 | xargs -0 -r -P 8 -n 2000 rm -f
    rm -rf "$d"
  done
  sync -f "$work"
}

# Pages and bytes of what a run wrote into DIR: the numbered metafiles, or the one PDF.
measure_output() {
  local dir=$1 pdf
  if [ -e "$dir/FAC.wsy" ] || compgen -G "$dir/FAC*.wmf" >/dev/null; then
    find "$dir" -maxdepth 1 -name 'FAC*.wmf' -printf '%s\n' | awk '{n++; s += $1} END {printf "%d %.0f\n", n, s}'
    return
  fi
  for pdf in "$dir"/*.pdf; do
    [ -f "$pdf" ] || continue
    echo "$(pdfinfo "$pdf" 2>/dev/null | awk '/^Pages:/ {print $2}' | grep . || echo 0)" \
      "$(stat -c %s "$pdf")"
    return
  done
  echo "0 0"
}

# The cells of size N, in the order of a round, one name a line: SOURCE-DESTINATION-jJOBS for
# fvn27-host (SOURCE sqlite, tcp, socket or maria; DESTINATION metafile or pdf), floor, peer,
# peer-tuned.
plan() {
  local n=$1 j dest source
  for dest in metafile pdf; do
    for j in $jobs_list; do
      echo "sqlite-$dest-j$j"
      [ "$dest-$j" = metafile-1 ] && echo floor
    done
  done
  # What --jobs 8 is set against: 8 separate processes on eighths of the same selection.
  for j in $jobs_list; do
    [ "$j" = 8 ] && echo "parts-pdf-p8"
  done
  # One invoice, at the first size only (the database's size hardly matters to it): as a whole
  # process, and as the later calls of a host that calls FVN27 once per invoice.
  if [ "$n" = "${sizes%% *}" ]; then
    echo one-pdf
    [ -x "$calls_bin" ] && echo repeated-pdf
  fi
  if [ "$full" = 1 ] || [ "$n" -le 10000 ]; then
    echo peer
    echo peer-tuned
  fi
  if [ "$with_mysql" = 1 ]; then
    for j in $jobs_list; do
      if [ "$full" = 1 ] || [ "$n" -le 10000 ] || [ "$j" = 1 ] || [ "$j" = 8 ]; then
        echo "maria-metafile-j$j"
      fi
    done
  fi
  [ "$with_pg" = 1 ] || return 0
  for source in tcp socket; do
    for dest in metafile pdf; do
      for j in $jobs_list; do
        if [ "$full" = 1 ] || [ "$n" -le 10000 ] ||
           { [ "$source-$dest" = tcp-metafile ] && { [ "$j" = 1 ] || [ "$j" = 8 ]; }; }; then
          echo "$source-$dest-j$j"
        fi
      done
    done
  done
}

# try N NAME K: the K-th run of cell NAME at size N. Keeps the run's figures in NAME.* when it is
# the cell's fastest so far, appends a line to NAME.tries (round, seconds compared, wall
# seconds, peak KB, pages, bytes), and deletes the output (the floor's source, the SQLite
# MetaFile run with --jobs 1, once the floor has read it). Fails when the program failed.
try() {
  local n=$1 name=$2 k=$3 dir="n$1" base="n$1/$2" sqlite="$work/invoices-$1.sqlite" cmd=()
  rm -rf "$base" "$base".try.*
  mkdir -p "$base/pages"
  case "$name" in
    sqlite-*|tcp-*|socket-*|maria-*)
      local source=${name%%-*} rest=${name#*-} db
      local dest=${rest%-j*} jobs=${rest##*-j}
      case "$source" in
        sqlite) db=$sqlite ;;
        tcp) db=$pg_tcp ;;
        socket) db=$pg_socket ;;
        maria) db=$maria_tcp ;;
      esac
      cmd=("$host" print --db "$db" --all --ui batch --jobs "$jobs" --work-dir "$base/pages"
           --stats "$base.try.stats")
      if [ "$dest" = metafile ]; then
        cmd+=(--destination MetaFile --tmpfile "$base/FAC" --preview close)
      else
        cmd+=(--destination Disco --generic-printer PDF --tmpfile "$base/FACTURAS.pdf"
              --preview print)
      fi
      ;;
    floor)
      cmd=("$floor_bin" --db "$sqlite" --pages "$dir/sqlite-metafile-j1/FAC.wsy"
           --tmpfile "$base/FAC" --work-dir "$base/pages")
      ;;
    parts-pdf-p*)
      cmd=(bash "$here/bench/whole_process.sh" eighths "$host" "$sqlite" "$base" "${name##*-p}")
      ;;
    one-pdf)
      cmd=(bash "$here/bench/whole_process.sh" one "$host" "$sqlite" "$base" "$one_processes"
           "$(first_invoice "$sqlite")")
      ;;
    repeated-pdf)
      cmd=(bash "$here/bench/whole_process.sh" repeated "$calls_bin" "$sqlite" "$base"
           "$repeated_calls" "$(first_invoice "$sqlite")")
      ;;
    peer) cmd=("$py" "$here/bench/peer_reportlab.py" "$sqlite" "$base/peer.pdf") ;;
    peer-tuned) cmd=("$py" "$here/bench/peer_reportlab.py" "$sqlite" "$base/peer.pdf" --tuned) ;;
  esac
  echo "bench: $n invoices, $name (round $k of $repeat)" >&2
  local status=0 start end
  start=$EPOCHREALTIME
  /usr/bin/time -v -o "$base.try.time" "${cmd[@]}" >"$base.try.out" 2>"$base.try.log" || status=$?
  end=$EPOCHREALTIME
  if [ "$status" != 0 ]; then
    mv "$base.try.log" "$base.failed.log"
    {
      echo "round $k: exit status $status; the end of $work/$base.failed.log:"
      tail -n 5 "$base.failed.log"
    } >"$base.failed"
    sed 's/^/bench: /' "$base.failed" >&2
    rm -f "$base".try.*
    remove_output "$base"
    [ "$name" = floor ] && remove_output "$dir/sqlite-metafile-j1"
    return 1
  fi
  local seconds pages_bytes key
  seconds=$(elapsed "$start" "$end")
  pages_bytes=$(measure_output "$base")
  key=$seconds
  case "$name" in  # the peer, the floor and the whole-process cells are compared by their own clocks
    peer*|floor|parts-*|one-*|repeated-*)
      key=$("$py" -c 'import json, sys
print(json.loads(open(sys.argv[1]).read().splitlines()[-1])["seconds"])' "$base.try.out" \
        2>/dev/null) || key=""
      ;;
  esac
  if [ -z "$key" ]; then
    echo "round $k: no \"seconds\" in what it printed: $(head -c 200 "$base.try.out")" >"$base.failed"
    sed 's/^/bench: /' "$base.failed" >&2
    rm -f "$base".try.*
    remove_output "$base"
    [ "$name" = floor ] && remove_output "$dir/sqlite-metafile-j1"
    return 1
  fi
  echo "$k $key $seconds $(rss "$base.try.time") $pages_bytes" >>"$base.tries"
  if ! [ -e "$base.best" ] || awk -v a="$key" -v b="$(cat "$base.best")" 'BEGIN {exit !(a < b)}'; then
    echo "$key" >"$base.best"
    for f in time log out stats; do
      if [ -e "$base.try.$f" ]; then mv "$base.try.$f" "$base.$f"; else rm -f "$base.$f"; fi
    done
  fi
  rm -f "$base".try.*
  if [ "$name" = sqlite-metafile-j1 ] && [ -n "$floor_wanted" ] && ! [ -e "$dir/floor.failed" ]; then
    return 0  # the floor reads this run's page list next
  fi
  remove_output "$base"
  [ "$name" = floor ] && remove_output "$dir/sqlite-metafile-j1"
  return 0
}

if [ -n "$wide" ]; then
  set -- $wide
  db="$work/wide-$1-$2.sqlite"
  [ -s "$db" ] || "$py" "$here/bench/generate.py" "$db" --wide "$1" "$2" >&2
  rm -rf wide wide.*
  best=""
  for k in $(seq "$repeat"); do
    rm -rf wide wide.try.*
    mkdir -p wide/pages
    echo "bench: wide ($k of $repeat)" >&2
    start=$EPOCHREALTIME
    /usr/bin/time -v -o wide.try.time "$host" print --db "$db" --all --ui batch \
      --work-dir wide/pages --stats wide.try.stats --destination MetaFile --tmpfile wide/FAC \
      --preview close 2>wide.try.log || { tail -n 5 wide.try.log >&2; exit 1; }
    seconds=$(elapsed "$start" "$EPOCHREALTIME")
    if [ -z "$best" ] || awk -v a="$seconds" -v b="$best" 'BEGIN {exit !(a < b)}'; then
      best=$seconds
      mv wide.try.stats wide.stats
    fi
  done
  rm -rf wide wide.try.*
  echo "one invoice of $1 items over $2 accounts, the fastest of $repeat:"
  awk '$1 == "fvn27" {for (i = 2; i <= NF; i++) if ($i ~ /_us=/) {split($i, p, "=");
    printf "  %-8s %8.3f s\n", substr(p[1], 1, length(p[1]) - 3), p[2] / 1e6}}' wide.stats
  exit 0
fi

# Figures of an earlier run must not pass for this one's.
remove_output n[0-9]*
# A server left running by a run that was killed is stopped before its folder goes.
{ [ -f servers/pg/data/postmaster.pid ] || [ -f servers/my/mariadbd.pid ]; } &&
  bash "$here/scripts/servers.sh" stop "$work/servers" >/dev/null 2>&1 || true
rm -rf servers results.json results.md run-*.txt load-*.txt cores-*.txt cores-*.log
rm -rf sqlite-* pg-* memory-* peer.* peer-tuned.*  # the older layout's
{
  echo "bash bench/run.sh --sizes ${sizes// /,} --jobs ${jobs_list// /,} --repeat $repeat" \
    "$([ "$with_pg" = 0 ] && echo --no-pg)" "$([ "$with_mysql" = 0 ] && echo --no-mysql)" \
    "$([ "$full" = 1 ] && echo --full)" | sed 's/  */ /g; s/ *$//'
} >run-command.txt
{
  git -C "$here" rev-parse --short HEAD 2>/dev/null || echo unknown
  [ -z "$(git -C "$here" status --porcelain --untracked-files=no 2>/dev/null)" ] ||
    echo "with changes not committed"
} | paste -sd' ' >run-commit.txt
echo "$repeat" >run-repeat.txt
date -u '+%Y-%m-%d %H:%M UTC' >run-date.txt
: >run-notes.txt

pg_tcp="" pg_socket="" maria_tcp="" servers="" floor_wanted=""
cleanup_servers() {
  [ -n "$servers" ] && bash "$here/scripts/servers.sh" stop "$servers" >/dev/null 2>&1 || true
}
trap cleanup_servers EXIT

# cores WHEN: what the machine gives to each --jobs count now, into cores-WHEN.txt (one line of
# JSON per count). It does not fail the run: a note says what went wrong.
cores() {
  if ! [ -x "$cores_bin" ]; then
    [ "$1" = before ] && echo "the cores were not measured: $build/bench/core_scaling is not" \
      "built (bench/core_scaling.cpp is not in this tree)" >>run-notes.txt
    return 0
  fi
  echo "bench: what the machine gives to ${jobs_list// /, } threads ($1 the rounds)" >&2
  "$cores_bin" "${jobs_list// /,}" >"cores-$1.txt" 2>"cores-$1.log" ||
    echo "the cores were not measured $1 the rounds: core_scaling failed:" \
      "$(tail -n 1 "cores-$1.log")" >>run-notes.txt
}

failed=0
uptime >load-before.txt
cores before
for n in $sizes; do
  mkdir -p "n$n"
  db=$(database "$n")
  cells=$(plan "$n")
  floor_wanted=""
  if grep -qx floor <<<"$cells"; then
    if [ -x "$floor_bin" ]; then
      floor_wanted=1
    else
      echo "$n: the MetaFile floor was not run: $build/bench/metafile_floor is not built" \
        "(bench/metafile_floor.cpp is not in this tree)" >>run-notes.txt
      cells=$(grep -vx floor <<<"$cells")
    fi
  fi
  if { [ "$with_pg" = 1 ] && grep -q '^\(tcp\|socket\)-' <<<"$cells"; } ||
     grep -q '^maria-' <<<"$cells"; then
    if [ -z "$servers" ]; then
      servers="$work/servers"
      rm -rf "$servers"
      eval "$(bash "$here/scripts/servers.sh" start "$servers")"
    fi
  fi
  if [ "$with_pg" = 1 ] && grep -q '^\(tcp\|socket\)-' <<<"$cells"; then
    if [ -z "$pg_tcp" ]; then
      [ -n "${FVN27_TEST_PG:-}" ] || { echo "bench: PostgreSQL did not start" >&2; exit 1; }
      pg_tcp=$FVN27_TEST_PG
      # The same server through its Unix socket: the folder as the host, percent-encoded.
      pg_socket="postgresql://postgres@$("$py" -c 'import sys, urllib.parse
print(urllib.parse.quote(sys.argv[1], safe=""))' "$servers/pg"):$(cat "$servers/pg/port")/${pg_tcp##*/}"
    fi
    echo "bench: loading $n invoices into PostgreSQL" >&2
    "$py" "$here/bench/generate.py" --pg-script "$db" "n$n/pg-load.sql"
    psql -q -X "$pg_tcp" -f "n$n/pg-load.sql" >"n$n/pg-load.log"
    rm -f "n$n/pg-load.sql"
  fi
  if grep -q '^maria-' <<<"$cells"; then
    [ -n "${FVN27_TEST_MYSQL:-}" ] || { echo "bench: MariaDB did not start" >&2; exit 1; }
    maria_tcp=$FVN27_TEST_MYSQL
    echo "bench: loading $n invoices into MariaDB" >&2
    "$py" "$here/bench/generate.py" --mysql-script "$db" "n$n/maria-load.sql"
    mariadb --no-defaults -h 127.0.0.1 -P "$(cat "$servers/my/port")" -u root "${maria_tcp##*/}" \
      <"n$n/maria-load.sql" >"n$n/maria-load.log"
    rm -f "n$n/maria-load.sql"
  fi
  echo "$cells" >"n$n/cells.txt"
  echo "bench: $n invoices: $(wc -l <<<"$cells") cells, $repeat rounds:" $cells >&2
  uptime >"n$n/load-before.txt"
  for k in $(seq "$repeat"); do
    for name in $cells; do
      [ -e "n$n/$name.failed" ] && continue
      if [ "$name" = floor ] && [ -e "n$n/sqlite-metafile-j1.failed" ]; then
        echo "$n: the MetaFile floor was not run: its page list comes from sqlite-metafile-j1," \
          "which failed" >>run-notes.txt
        echo "round $k: not run, sqlite-metafile-j1 failed" >"n$n/floor.failed"
        continue
      fi
      try "$n" "$name" "$k" || failed=1
    done
  done
  uptime >"n$n/load-after.txt"
done
uptime >load-after.txt
cores after
cleanup_servers
[ -n "$servers" ] && rm -rf "$servers"  # the server's data: every table of the largest size
servers=""

"$py" "$here/bench/summary.py" "$work"
exit "$failed"
