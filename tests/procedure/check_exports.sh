#!/usr/bin/env bash
# The library's dynamic symbol table defines exactly one symbol: FVN27, unmangled.
set -euo pipefail
symbols=$(nm -D --defined-only "$1" | awk '{print $3}' | sort)
if [ "$symbols" != "FVN27" ]; then
  echo "libfvn27.so defines: $symbols" >&2
  exit 1
fi
nm -D --defined-only "$1" | grep -q ' T FVN27$'
