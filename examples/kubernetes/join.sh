#!/bin/sh
# What the follow-up Job runs once every pod of the parts' Job has completed: the N staged
# parts published as one PDF with one run report beside it. A part missing or unfinished:
# nothing is published, exit 3 naming it (its pod can be run again).
#   FVN27_BASE  the same as the parts'
set -eu
exec fvn27-host join --no-config --tmpfile "$FVN27_BASE" \
  --destination Disco --generic-printer PDF --preview print \
  --report "${FVN27_BASE%.pdf}.jsonl"
