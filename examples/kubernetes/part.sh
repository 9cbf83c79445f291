#!/bin/sh
# What each pod of an Indexed Job runs: the part K of N of the month's invoices, K being the
# pod's completion index + 1 (Kubernetes sets JOB_COMPLETION_INDEX), staged into
# $FVN27_BASE.part-K-of-N on the volume every pod shares. Publishes nothing: join.sh does.
#   FVN27_DB        the database (a password by reference only: passfile= or ~/.pgpass)
#   FVN27_PARTS     N, the Job's completions
#   FVN27_BASE      the run's PDF, e.g. /out/FACTURAS-2026-12.pdf
#   FVN27_SNAPSHOT  optional: the PostgreSQL snapshot every part reads (fvn27-host snapshot)
#   FVN27_FROM, FVN27_TO  optional: the invoice dates, YYYY-MM-DD
set -eu
k=$((JOB_COMPLETION_INDEX + 1))
exec fvn27-host print --no-config --db "$FVN27_DB" --all \
  ${FVN27_SNAPSHOT:+--snapshot "$FVN27_SNAPSHOT"} \
  ${FVN27_FROM:+--from "$FVN27_FROM"} ${FVN27_TO:+--to "$FVN27_TO"} \
  --destination Disco --generic-printer PDF --preview print \
  --tmpfile "$FVN27_BASE" --part "$k/$FVN27_PARTS"
