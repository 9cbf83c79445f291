#!/usr/bin/env bash
# Shows that bench/metafile_floor produces our "MetaFile" run's output from the same database
# with the same statements:
#   bash bench/check_floor.sh [BUILD_DIR] [N]     (default build-bench, 200 invoices)
# Runs fvn27-host on N invoices from bench/generate.py, keeps its numbered pages and page list,
# runs the floor with the same --tmpfile into an emptied folder, and compares every file byte for byte (cmp) and the
# SQL both sent, as logged by the sql_trace module: every statement stepped, with its bound
# values, in order (the host's once-per-run reads of VSV and ACCESO set aside).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build-bench}" && pwd)
count=${2:-200}
host="$build/refhost/host_main/fvn27-host"
floor="$build/bench/metafile_floor"
trace="$build/bench/sql_trace.so"
for f in "$host" "$floor" "$trace"; do
  [ -e "$f" ] || { echo "check_floor: $f was not built" >&2; exit 1; }
done
work="$build/check-floor"
rm -rf "$work"
mkdir -p "$work/out" "$work/ours" "$work/pages"
cd "$work"
/usr/bin/python3 "$here/bench/generate.py" "invoices.sqlite" -n "$count" >/dev/null

SQL_TRACE=host.sql LD_PRELOAD="$trace" "$host" print --db invoices.sqlite --all --ui batch \
  --destination MetaFile --tmpfile out/FAC --preview close --work-dir pages >host.log 2>&1
# Our output moves to ours/; the floor reads its pages from there and writes into an empty out/.
mv out/* ours/
sed 's|^out/|ours/|' ours/FAC.wsy >input.wsy
SQL_TRACE=floor.sql LD_PRELOAD="$trace" "$floor" --db invoices.sqlite --pages input.wsy \
  --tmpfile out/FAC --work-dir pages >floor.json

status=0
pages=0
differ=0
for f in ours/*; do
  name=$(basename "$f")
  if ! cmp -s "$f" "out/$name"; then
    [ "$differ" -lt 3 ] && echo "check_floor: out/$name differs from ours" >&2
    differ=$((differ + 1))
    status=1
  fi
  [ "$name" = FAC.wsy ] || pages=$((pages + 1))
done
[ "$differ" -le 3 ] || echo "check_floor: $differ files differ in all" >&2
[ "$(ls out | wc -l)" = "$(ls ours | wc -l)" ] || { echo "check_floor: other files in out/" >&2; status=1; }
[ -z "$(ls pages)" ] || { echo "check_floor: the floor left files in its work folder" >&2; status=1; }
grep '^STEP ' host.sql | grep -v -e ' FROM VSV ' -e ' FROM ACCESO ' >host.steps
grep '^STEP ' floor.sql >floor.steps
if ! cmp -s host.steps floor.steps; then
  echo "check_floor: the SQL differs (diff $work/host.steps $work/floor.steps)" >&2
  status=1
fi
grep -v -e ' FROM VSV ' -e ' FROM ACCESO ' host.sql | grep '^PREPARE ' | sort >host.prepared
grep '^PREPARE ' floor.sql | sort >floor.prepared
cmp -s host.prepared floor.prepared || { echo "check_floor: other statements compiled" >&2; status=1; }
[ "$status" = 0 ] && echo "check_floor: $pages pages and the page list the same bytes;" \
  "$(wc -l <floor.steps) steps and $(wc -l <floor.prepared) compilations the same; $(cat floor.json)"
exit "$status"
