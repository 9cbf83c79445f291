#!/usr/bin/env bash
# Takes the desktop back end's screenshots on a private Xvfb display into docs/screenshots:
# the progress window and a message box (from the desktop tests), the preview of a sample
# invoice page (the form filled by render_invoice_page), and the preview at 40 %, 100 % and
# 400 % with a text found, driven as a person would: the script
# waits for the preview to report where it is, takes the screenshot, presses "Imprimir" and
# checks that the preview answered print. Then the README's pictures of the demo: the demo run
# on the desktop (its message boxes answered, the preview of its first page taken, then printed
# with Ctrl+P)
# into docs/screenshots/demo_preview.png, and the PDF's page of invoice 1003 into
# docs/demo-invoice.png.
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
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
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

# The preview at 40 %, 100 % and 400 %, with its thumbnails and a text found: four pages of the
# form, "TORNILLO" looked for with Ctrl+F, the pointer kept on the match while zooming (the
# zoom keeps the point under the pointer), a screenshot of the window at each zoom.
for page in sample electronic pictures blank; do
  "$invoice" --page "$page" "$work/$page.png" "$work/$page.wmf" >/dev/null
done
"$preview" "$work/sample.wmf" "$work/electronic.wmf" "$work/pictures.wmf" "$work/blank.wmf" \
  >"$work/zoom-reports" 2>"$work/zoom.err" &
viewer=$!
# Waits for a report of the preview that matches the pattern; it becomes $line.
wait_report() {
  line=""
  for _ in $(seq 100); do
    line=$(grep "^preview .*$1" "$work/zoom-reports" | tail -n 1 || true)
    [ -n "$line" ] && return 0
    sleep 0.1
  done
  kill "$viewer"
  cat "$work/zoom.err" >&2
  echo "the preview never reported \"$1\"" >&2
  exit 1
}
centre() { IFS=, read -r x y w h <<<"$(field "$1")"; echo "$((x + w / 2)) $((y + h / 2))"; }
wait_report 'page=1/4'
xdotool mousemove $(centre page_area) key ctrl+f
sleep 0.3
xdotool type TORNILLO
xdotool key Return
wait_report 'match=1/'
for zoom in 40 100 400; do
  for _ in $(seq 12); do
    wait_report 'settled=1'
    now=$(sed -n 's/.* zoom=\([0-9]*\).*/\1/p' <<<"$line")
    [ "$now" -eq "$zoom" ] && break
    # With Ctrl: the search entry keeps the focus, and a plain "-" would be typed into it.
    key=ctrl+minus
    [ "$now" -lt "$zoom" ] && key=ctrl+plus
    lines=$(wc -l <"$work/zoom-reports")
    xdotool mousemove $(centre match) key "$key"
    for _ in $(seq 50); do [ "$(wc -l <"$work/zoom-reports")" -gt "$lines" ] && break; sleep 0.1; done
    sleep 0.3
  done
  wait_report "zoom=$zoom match=1/[0-9]* settled=1"
  sleep 0.5
  IFS=, read -r fx fy fw fh <<<"$(field frame)"
  import -window root "$work/screen.png"
  convert "$work/screen.png" -crop "${fw}x${fh}+${fx}+${fy}" +repage "$shots/preview_$zoom.png"
  echo "docs/screenshots/preview_$zoom.png"
done
xdotool key Escape
sleep 0.2
xdotool mousemove $(centre page_area) key Escape
wait "$viewer" || true

host=$(find_tool fvn27-host)
[ -n "$host" ] || { echo "fvn27-host is not built: the demo's pictures are not made" >&2; exit 0; }
mkdir -p "$work/demo"
(cd "$work/demo" && exec "$host" demo --ui gui >"$work/demo.out" 2>"$work/demo.err") &
demo=$!
# Windows' names, one a line; the preview is "Vista previa". A message box is any other window
# of a dialog's size: its middle, when one is shown.
names() { for w in $(xdotool search --onlyvisible --name '.*' 2>/dev/null); do xdotool getwindowname "$w"; done; }
message_box() {
  local w X Y WIDTH HEIGHT WINDOW SCREEN
  for w in $(xdotool search --onlyvisible --name '.*' 2>/dev/null); do
    case "$(xdotool getwindowname "$w")" in "Generando   Reporte" | "Vista previa") continue ;; esac
    eval "$(xdotool getwindowgeometry --shell "$w")"
    if [ "$WIDTH" -ge 100 ] && [ "$WIDTH" -le 900 ] && [ "$HEIGHT" -ge 60 ] && [ "$HEIGHT" -le 500 ]; then
      echo "$((X + WIDTH / 2)) $((Y + HEIGHT / 2))"
      return
    fi
  done
}
shown=""
for _ in $(seq 60); do
  # (grep reads the whole list: an early exit would fail the pipe under pipefail)
  if [ "$(names | grep -c '^Vista previa$')" -gt 0 ]; then shown=yes; break; fi
  # A message box of the run (a customer that is missing) waits for its "Aceptar". Without a
  # window manager the keyboard goes to the window under the pointer.
  at=$(message_box)
  [ -n "$at" ] && xdotool mousemove $at key Return
  sleep 1
done
[ -n "$shown" ] || { kill "$demo"; cat "$work/demo.err" >&2; echo "the demo's preview did not show" >&2; exit 1; }
sleep 2
import -window root "$shots/demo_preview.png"
echo "docs/screenshots/demo_preview.png"
window=$(xdotool search --onlyvisible --name '^Vista previa$' | head -n 1)
eval "$(xdotool getwindowgeometry --shell "$window")"
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) key ctrl+p
for _ in $(seq 60); do kill -0 "$demo" 2>/dev/null || break; sleep 1; done
if kill -0 "$demo" 2>/dev/null; then kill "$demo"; echo "the demo did not print" >&2; exit 1; fi
wait "$demo" || true
pdftoppm -r 90 -f 3 -l 3 -png -singlefile "$work/demo/out/FACTURAS.pdf" "$work/invoice-1003"
cp "$work/invoice-1003.png" "$here/docs/demo-invoice.png"
echo "docs/demo-invoice.png"
