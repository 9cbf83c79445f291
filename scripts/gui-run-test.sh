#!/usr/bin/env bash
# A whole run on the desktop: fvn27-host prints the demo invoices with --ui gui on the test
# display (FVN27_TEST_DISPLAY), and this script plays the person: it acknowledges the message
# boxes, checks that the progress window still shows "Generando   Reporte" under the preview,
# and answers the preview, once with Ctrl+P (the pages reach the file printer: a PDF with one
# page per captured page) and once with Escape (nothing is printed).
#   scripts/gui-run-test.sh FVN27_HOST
# Exit status 77 (skipped) without a display, except under CI=true, where that fails.
set -euo pipefail
host=${1:?usage: gui-run-test.sh FVN27_HOST}
if [ -z "${FVN27_TEST_DISPLAY:-}" ]; then
  if [ "${CI:-}" = "true" ]; then
    echo "FVN27_TEST_DISPLAY is not set (CI needs the Xvfb display)" >&2
    exit 1
  fi
  echo "skipped: FVN27_TEST_DISPLAY is not set"
  exit 77
fi
export DISPLAY=$FVN27_TEST_DISPLAY GDK_BACKEND=${GDK_BACKEND:-x11} GTK_A11Y=${GTK_A11Y:-none}
# The windows are found by their Spanish titles: the run speaks the default language whatever
# the locale of the machine running the test.
unset LC_ALL LC_MESSAGES
export LANG=C.UTF-8
work=$(mktemp -d /tmp/fvn27-gui-run.XXXXXX)
viewer=""
cleanup() {
  [ -n "$viewer" ] && kill "$viewer" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"

# The demo database, made by the demo command itself (which answers its own preview).
"$host" demo --ui batch >demo.log 2>&1 || { cat demo.log >&2; exit 1; }
pages=$(ls out/FAC[0-9][0-9][0-9].wmf | wc -l)
[ "$pages" -gt 0 ] || { echo "the demo captured no page" >&2; exit 1; }

visible() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1 || true; }

# Runs the demo invoices to the file printer and answers the preview with KEY.
run() {
  local key=$1 pdf=$2 saw_progress=no answered=no
  "$host" print --all --db demo.sqlite --ui gui --destination Disco --generic-printer PDF \
    --tmpfile "$pdf" >"run-$key.log" 2>&1 &
  viewer=$!
  for _ in $(seq 600); do
    kill -0 "$viewer" 2>/dev/null || break
    local preview progress
    preview=$(visible '^Vista previa$')
    progress=$(visible '^Generando   Reporte$')
    if [ -n "$preview" ] && [ "$answered" = no ]; then
      [ -n "$progress" ] && saw_progress=yes
      sleep 0.3
      xdotool mousemove --window "$preview" 300 300 key "$key"
      answered=yes
    elif [ -z "$preview" ]; then
      # Any other window of the run but the progress window is a message box: OK it.
      for w in $(xdotool search --onlyvisible --pid "$viewer" 2>/dev/null || true); do
        [ "$w" = "$progress" ] && continue
        xdotool mousemove --window "$w" 20 20 key Return
      done
    fi
    sleep 0.1
  done
  local status=0
  wait "$viewer" || status=$?
  viewer=""
  # Whatever went wrong, the run's own log says what the run saw (a run that fell back to
  # batch says so there).
  failed() {
    echo "--- the run's log (run-$key.log):" >&2
    cat "run-$key.log" >&2
    echo "$1" >&2
    return 1
  }
  # The demo's invoice 1012 has no customer on purpose, so the run ends with status 3.
  [ "$status" -eq 3 ] || { failed "fvn27-host exited $status"; return 1; }
  [ "$answered" = yes ] || { failed "the preview never showed"; return 1; }
  [ "$saw_progress" = yes ] || { failed "no \"Generando   Reporte\" window under the preview"; return 1; }
}

run ctrl+p "$work/printed.pdf"
printed=$(pdfinfo "$work/printed.pdf" | sed -n 's/^Pages: *//p')
[ "$printed" = "$pages" ] || { echo "printed $printed pages, captured $pages" >&2; exit 1; }
echo "Ctrl+P: $printed pages printed to the file printer"

run Escape "$work/closed.pdf"
[ ! -e "$work/closed.pdf" ] || { echo "Escape printed all the same" >&2; exit 1; }
echo "Escape: nothing printed"
