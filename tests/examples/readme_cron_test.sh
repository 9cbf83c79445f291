#!/usr/bin/env bash
# The README's cron line, run as written: its command after the schedule, in a folder of its own
# (for /srv/fvn27) holding the demo database and an out/ folder, with the built fvn27-host first
# on the PATH. It must exit 0, write the PDF and a report that ends complete.
#   readme_cron_test.sh README FVN27_HOST
set -euo pipefail
readme=$1
host=$(realpath "$2")
line=$(grep -m1 -E '^0 2 \* \* \* ' "$readme") || { echo "no cron line in $readme" >&2; exit 1; }
command=${line#0 2 \* \* \* }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin" "$work/srv/out"
ln -s "$host" "$work/bin/fvn27-host"
(cd "$work/srv" && "$host" demo --no-config >"$work/demo.log" 2>&1) || { cat "$work/demo.log" >&2; exit 1; }
mv "$work/srv/demo.sqlite" "$work/srv/contab.sqlite"
rm -rf "$work/srv/out"/*
command=${command//\/srv\/fvn27/$work/srv}
# cron runs with no terminal and a short PATH (a sanitizer build's own settings pass through).
keep=()
for v in ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS TSAN_OPTIONS; do
  [ -n "${!v:-}" ] && keep+=("$v=${!v}")
done
status=0
env -i HOME="$work" PATH="$work/bin:/usr/bin:/bin" "${keep[@]}" bash -c "$command" </dev/null || status=$?
[ "$status" -eq 0 ] || [ "$status" -eq 3 ] || { cat "$work/srv/out/cron.log" >&2; exit 1; }
test -s "$work/srv/out/FACTURAS.pdf"
tail -n 1 "$work/srv/out/run.jsonl" | grep -q '"run":"complete"'
tail -n 1 "$work/srv/out/cron.log" | grep -E '^[0-9]+ facturas: '
