#!/usr/bin/env bash
# The manual page of fvn27-host says what its --help says: the same subcommands and the same
# long options, both ways, and man formats it without a warning (as lintian asks).
#   man_page_test.sh FVN27_HOST MAN_PAGE
set -euo pipefail
host=$1
page=$2
fail() { echo "man_page_test: $*" >&2; exit 1; }
[ -s "$page" ] || fail "no manual page $page"

# The page is the English one.
help=$(LC_ALL=en_US.UTF-8 "$host" --help)
# The page's source writes a minus as \- and changes of font as \fB, \fI, \fR: without them it
# has the words as --help has them.
source=$(sed 's/\\-/-/g; s/\\f[BIRP]//g' "$page")
options() { grep -o -- '--[a-z][a-z0-9-]*' | sort -u; }
commands() { sed -n 's/^[ .BI]*fvn27-host \([a-z][a-z-]*\) \(\[\|--\).*/\1/p' | sort -u; }

missing=$(comm -23 <(options <<<"$help") <(options <<<"$source"))
[ -z "$missing" ] || fail "options of --help missing from the manual page: $missing"
extra=$(comm -13 <(options <<<"$help") <(options <<<"$source"))
[ -z "$extra" ] || fail "options in the manual page that --help does not have: $extra"
# In English, as made under any build machine's locale: it has the English help's first line.
first=$(sed -n 3p <<<"$help" | sed 's/^ *//')
grep -qF -- "$first" <<<"$source" || fail "the manual page is not the English --help (no \"$first\")"
help_commands=$(commands <<<"$help")
[ -n "$help_commands" ] || fail "no subcommand found in --help"
missing=$(comm -23 <(echo "$help_commands") <(commands <<<"$source"))
[ -z "$missing" ] || fail "subcommands of --help missing from the manual page: $missing"

warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "man warns about the page: $warnings"
echo "man_page_test: $(options <<<"$help" | wc -l) options and $(wc -w <<<"$help_commands") subcommands in both"
