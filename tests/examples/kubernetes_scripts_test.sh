#!/usr/bin/env bash
# The Kubernetes example's scripts run as its pods would: part.sh with the completion indexes 0 to
# 2 of three, in any order, then join.sh; one PDF of every page and a complete report come out,
# and no part's folder is left.
#   kubernetes_scripts_test.sh EXAMPLES_DIR FVN27_HOST
set -euo pipefail
examples=$(realpath "$1")
host=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin" "$work/out"
ln -s "$host" "$work/bin/fvn27-host"
(cd "$work" && "$host" demo --no-config >"$work/demo.log" 2>&1) || { cat "$work/demo.log" >&2; exit 1; }
export PATH="$work/bin:$PATH" FVN27_DB="$work/demo.sqlite" FVN27_PARTS=3 \
  FVN27_BASE="$work/out/FACTURAS.pdf"
for index in 2 0 1; do
  JOB_COMPLETION_INDEX=$index sh "$examples/part.sh" </dev/null 2>>"$work/parts.log"
done
status=0
sh "$examples/join.sh" </dev/null 2>"$work/join.log" || status=$?
# The demo's deliberate failures make the run's status 3; a set-up error is 1.
[ "$status" -eq 0 ] || [ "$status" -eq 3 ] || { cat "$work/parts.log" "$work/join.log" >&2; exit 1; }
pages=$(pdfinfo "$work/out/FACTURAS.pdf" | awk '/^Pages:/ {print $2}')
[ "$pages" -ge 13 ] || { echo "the joined PDF has $pages pages" >&2; exit 1; }
tail -n 1 "$work/out/FACTURAS.jsonl" | grep -q '"run":"complete"'
! ls -d "$work"/out/FACTURAS.pdf.part-* 2>/dev/null
echo "kubernetes scripts: 3 parts joined, $pages pages"
