#!/usr/bin/env bash
# The commented configuration file shipped under examples/host is read as it is (everything
# commented: nothing changes), and with every setting uncommented each of its sections is read
# by its subcommand: no key there is unknown to fvn27-host, no value refused.
#   example_config_test.sh EXAMPLE_CONF FVN27_HOST
set -euo pipefail
conf=$1
host=$2
fail() { echo "example_config_test: $*" >&2; exit 1; }
# The host speaks its default language (Spanish), whatever the machine's locale.
unset LC_ALL LC_MESSAGES LANG
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

shown=$("$host" print --no-config --config "$conf" --show-config) || fail "the example is refused as shipped"
grep -q '(por omisión)' <<<"$shown" || fail "--show-config tells no option's origin"
! grep -q "($conf \[" <<<"$shown" || fail "the shipped example sets an option: $shown"

# Uncommented, the first of two alternatives for one key is kept.
awk '/^\[/ { delete seen } /^#[a-z][a-z-]* = / { key = substr($1, 2); if (key in seen) next;
     seen[key] = 1; sub(/^#/, "") } { print }' "$conf" >"$work/all.conf"
sections=$(sed -n 's/^\[\(.*\)\]$/\1/p' "$work/all.conf")
[ -n "$sections" ] || fail "the example has no section"
for section in $sections; do
  out=$("$host" "$section" --no-config --config "$work/all.conf" --show-config 2>&1) ||
    fail "[$section] uncommented is refused: $out"
  keys=$(awk -v s="[$section]" '/^\[/ { in_s = ($0 == s) } in_s && /^[a-z][a-z-]* = / { print $1 }' "$work/all.conf")
  for key in $keys; do
    grep -q "^  $key = .*($work/all.conf \[$section\])" <<<"$out" ||
      fail "[$section] $key is not among the options in force"
  done
done
echo "example_config_test: the example is read as shipped and with every setting uncommented"
