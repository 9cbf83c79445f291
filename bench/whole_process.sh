#!/usr/bin/env bash
# Cells of bench/run.sh that are more than one process, or many of one: each prints one line of
# JSON whose "seconds" is the cell's own clock.
#   whole_process.sh eighths HOST DB DIR J   J fvn27-host print --part K/J processes on SQLite,
#       started together, each a J-th of --all into one PDF staged under DIR/FACTURAS.pdf; seconds
#       from the first start to the last end (what J separate processes achieve), then the join
#       (not timed: its own seconds beside) publishes DIR/FACTURAS.pdf for the page count
#   whole_process.sh one HOST DB DIR N INVOICE   N processes in turn, each printing INVOICE into
#       a PDF; seconds of the fastest whole process
#   whole_process.sh repeated CALLS_BIN DB DIR N INVOICE   bench/repeated_calls: N calls of
#       INVOICE into a PDF in one process; seconds of the median later call
set -euo pipefail
now() { echo "${EPOCHREALTIME/,/.}"; }
pdf=(--destination Disco --generic-printer PDF --preview print --ui batch)
case "$1" in
  eighths)
    host=$2 db=$3 dir=$4 j=$5
    pids=()
    start=$(now)
    for k in $(seq "$j"); do
      "$host" print --db "$db" --all --part "$k/$j" "${pdf[@]}" --tmpfile "$dir/FACTURAS.pdf" \
        --work-dir "$dir/pages" 2>"$dir/part-$k.log" &
      pids+=($!)
    done
    status=0
    for p in "${pids[@]}"; do wait "$p" || status=$?; done
    end=$(now)
    [ "$status" = 0 ] || { tail -n 3 "$dir"/part-*.log >&2; exit "$status"; }
    joined=$(now)
    "$host" join "${pdf[@]}" --tmpfile "$dir/FACTURAS.pdf" 2>"$dir/join.log" ||
      { tail -n 3 "$dir/join.log" >&2; exit 1; }
    awk -v a="$start" -v b="$end" -v c="$joined" -v d="$(now)" -v j="$j" \
      'BEGIN {printf "{\"seconds\": %.6f, \"join_seconds\": %.6f, \"processes\": %d}\n", b - a, d - c, j}'
    ;;
  one)
    host=$2 db=$3 dir=$4 n=$5 invoice=$6
    best=""
    for k in $(seq "$n"); do
      start=$(now)
      "$host" print --db "$db" "${pdf[@]}" --tmpfile "$dir/FACTURAS.pdf" --work-dir "$dir/pages" \
        "$invoice" 2>"$dir/one.log" || { tail -n 3 "$dir/one.log" >&2; exit 1; }
      end=$(now)
      best=$(awk -v a="$start" -v b="$end" -v best="$best" \
        'BEGIN {s = b - a; if (best != "" && best < s) s = best; printf "%.6f", s}')
    done
    echo "{\"seconds\": $best, \"processes\": $n}"
    ;;
  repeated)
    calls=$2 db=$3 dir=$4 n=$5 invoice=$6
    line=$("$calls" "$db" "$invoice" "$dir" "$n")
    # first_ms=... later_median_ms=... later_p90_ms=... calls=...
    awk '{for (i = 1; i <= NF; i++) {split($i, p, "="); v[p[1]] = p[2]}
          printf "{\"seconds\": %.6f, \"first_s\": %.6f, \"later_p90_s\": %.6f, \"calls\": %d}\n",
                 v["later_median_ms"] / 1000, v["first_ms"] / 1000, v["later_p90_ms"] / 1000,
                 v["calls"]}' <<<"$line"
    ;;
  *) echo "usage: whole_process.sh eighths|one|repeated ..." >&2; exit 2 ;;
esac
