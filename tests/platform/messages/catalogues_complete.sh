#!/bin/bash
# Every text the code hands to Tr or TrN is in its English catalogue and translated, and every
# translation keeps the printf directives of its Spanish text. xgettext lists the code's texts
# (and stops on one that is not UTF-8); msgcmp names each one the catalogue lacks.
set -euo pipefail
src=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
args=(--language=C++ --from-code=UTF-8 --keyword=Tr --keyword=TrN:1,2 --keyword=TrMark
      --add-comments=TRANSLATORS: --sort-output --force-po)
status=0
check() {  # DOMAIN FOLDER...
  local domain=$1
  shift
  (cd "$src" && find "$@" -name '*.cpp' -o -name '*.h' | sort) > "$work/$domain.files"
  (cd "$src" && xgettext "${args[@]}" --files-from="$work/$domain.files" \
     --output="$work/$domain.pot")
  if ! msgcmp "$src/po/$domain/en.po" "$work/$domain.pot" 2> "$work/err"; then
    echo "po/$domain/en.po lacks messages of the code:"
    cat "$work/err"
    status=1
  fi
  # An entry left untranslated or fuzzy would show in Spanish to an English operator.
  local stats
  if ! stats=$(msgfmt --check-format --check-domain --statistics --output-file=/dev/null \
                 "$src/po/$domain/en.po" 2>&1) ||
     [[ "$stats" == *untranslated* || "$stats" == *fuzzy* ]]; then
    echo "po/$domain/en.po: $stats"
    status=1
  fi
}
check fvn27 platform publish assembly layout procedure host
check fvn27-host refhost
exit $status
