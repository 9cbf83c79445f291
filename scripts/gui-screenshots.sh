#!/usr/bin/env bash
# Takes the desktop back end's screenshots on a private Xvfb display into docs/screenshots:
# the progress window and a message box (from the desktop tests), and the preview of a sample
# invoice page (the form filled by render_invoice_page), driven as a person would: the script
# waits for the preview to report where it is, takes the screenshot, presses "Imprimir" and
# checks that the preview answered print.
#   scripts/gui-screenshots.sh [BUILD_DIR]      (default: build)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
case "$build" in /*) ;; *) build="$here/$build" ;; esac
find_tool() { find "$build" -name "$1" -type f -perm -u+x | head -n 1; }
gui_test=$(find_tool gui_windows_test)
preview=$(find_tool preview_pages)
invoice=$(find_tool render_invoice_page)
[ -n "$gui_test" ] && [ -n "$preview" ] || { echo "build the desktop tests in $build first" >&2; exit 1; }

display=""
for n in $(seq 150 199); do
  [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
  display=":$n"
  break
done
[ -n "$display" ] || { echo "no free display number" >&2; exit 1; }
work=$(mktemp -d /tmp/fvn27-shots.XXXXXX)
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true; rm -rf "$work"' EXIT
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
export DISPLAY=$display GDK_BACKEND=x11 GTK_A11Y=none

shots="$here/docs/screenshots"
mkdir -p "$shots"
(cd "$(dirname "$gui_test")" && FVN27_TEST_DISPLAY="$display" "$gui_test" >"$work/gui_test.log" 2>&1) ||
  { cat "$work/gui_test.log" >&2; exit 1; }
for shot in progress_window message_box; do
  cp "$(dirname "$gui_test")/$shot.png" "$shots/$shot.png"
  echo "docs/screenshots/$shot.png"
done

if [ -z "$invoice" ]; then
  cp "$(dirname "$gui_test")/preview_window.png" "$shots/preview_window.png"
  echo "docs/screenshots/preview_window.png (test pages: render_invoice_page is not built)"
  exit 0
fi
"$invoice" "$work/invoice.png" "$work/invoice.wmf" >/dev/null
"$preview" "$work/invoice.wmf" >"$work/reports" 2>"$work/preview.err" &
viewer=$!
line=""
for _ in $(seq 100); do
  line=$(grep -m 1 '^preview .*page=1/' "$work/reports" || true)
  [ -n "$line" ] && break
  sleep 0.1
done
[ -n "$line" ] || { kill "$viewer"; cat "$work/preview.err" >&2; echo "the preview did not show" >&2; exit 1; }
field() { sed -n "s/.* $1=\([0-9,]*\).*/\1/p" <<<"$line"; }
IFS=, read -r fx fy fw fh <<<"$(field frame)"
import -window root "$work/screen.png"
convert "$work/screen.png" -crop "${fw}x${fh}+${fx}+${fy}" +repage "$shots/preview_window.png"
echo "docs/screenshots/preview_window.png"
IFS=, read -r px py pw ph <<<"$(field print)"
xdotool mousemove $((px + pw / 2)) $((py + ph / 2)) click 1
status=0
wait "$viewer" || status=$?
[ "$status" -eq 0 ] || { echo "the preview answered $status, not print" >&2; exit 1; }
