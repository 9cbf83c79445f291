#!/usr/bin/env bash
# Runs the desktop back end's tests on a private Xvfb display and copies the screenshots they
# take (the progress window, the preview at page 1, a message box) into docs/screenshots.
#   scripts/gui-screenshots.sh [BUILD_DIR]      (default: build)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
case "$build" in /*) ;; *) build="$here/$build" ;; esac
test_dir=$(dirname "$(find "$build" -name gui_windows_test -type f -perm -u+x | head -n 1)")
[ -x "$test_dir/gui_windows_test" ] || { echo "gui_windows_test is not built in $build" >&2; exit 1; }

display=""
for n in $(seq 150 199); do
  [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
  display=":$n"
  break
done
[ -n "$display" ] || { echo "no free display number" >&2; exit 1; }
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true' EXIT
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done

(cd "$test_dir" && FVN27_TEST_DISPLAY="$display" GDK_BACKEND=x11 GTK_A11Y=none ./gui_windows_test)
mkdir -p "$here/docs/screenshots"
for shot in progress_window preview_window message_box; do
  cp "$test_dir/$shot.png" "$here/docs/screenshots/$shot.png"
  echo "docs/screenshots/$shot.png"
done
