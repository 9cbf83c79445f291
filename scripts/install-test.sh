#!/usr/bin/env bash
# What an integrator and a Debian administrator meet, checked on a built tree: cmake --install
# into a staging prefix and cpack -G DEB. The installed libfvn27.so.1 has that soname, exports
# FVN27 alone, names no GTK or X11 library among its direct dependencies and carries a link to
# its debug information, which lies in a file of its own; the reference host's libraries lie in
# lib/<triplet>/fvn27, where the program's RUNPATH and the pkg-config file's rpath point; the
# host's header compiles as C11 and C++17 with the flags of its pkg-config file and stops C++14
# with its own message. Every package passes lintian without an error, each debug package holds
# the debug file at the place its binary's link names, and the procedure's package does not
# depend on the reference host's. Then the build tree is moved away and the installed
# fvn27-host demo runs from another folder. With CI=true the packages are also installed with
# apt-get, the demo runs from them, and they are purged again.
#   scripts/install-test.sh [BUILD_DIR]      (default: build)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
case "$build" in /*) ;; *) build="$here/$build" ;; esac
stage=$(mktemp -d /tmp/fvn27-stage.XXXXXX)
away="$build.moved-away"
cleanup() {
  [ -d "$away" ] && mv "$away" "$build"
  rm -rf "$stage"
}
trap cleanup EXIT
fail() { echo "install-test: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$stage/usr" >"$stage/install.log"
lib=$(find "$stage/usr" -name libfvn27.so.1 -type f | head -n 1)
[ -n "$lib" ] || fail "cmake --install put no libfvn27.so.1 under $stage/usr"
libdir=$(dirname "$lib")
[ "$(readlink "$libdir/libfvn27.so")" = libfvn27.so.1 ] || fail "libfvn27.so is not a link to libfvn27.so.1"

dynamic=$(readelf -d "$lib")
grep -q 'SONAME.*\[libfvn27\.so\.1\]' <<<"$dynamic" || fail "libfvn27.so.1 does not carry the soname libfvn27.so.1"
needed=$(sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' <<<"$dynamic")
if grep -Ei '^lib(gtk|gdk|glib|gobject|gio-|X11|xcb)' <<<"$needed"; then
  fail "libfvn27.so.1 names a GTK or X11 library among its direct dependencies"
fi
exported=$(nm -D --defined-only "$lib" | awk '{print $3}')
[ "$exported" = FVN27 ] || fail "the installed libfvn27.so.1 exports more than FVN27: $exported"
[ -f "$libdir/fvn27/libfvn27_gtk.so" ] || fail "the desktop module is not installed beside the library"
for host_lib in libkel55.so librtkw.so libdq55.so librefhost_common.so; do
  [ -f "$libdir/fvn27/$host_lib" ] || fail "the reference host's $host_lib is not in $libdir/fvn27"
  [ ! -e "$libdir/$host_lib" ] || fail "the reference host's $host_lib lies in the public $libdir"
done
runpath=$(readelf -d "$stage/usr/bin/fvn27-host" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
[ "$runpath" = "\$ORIGIN/../${libdir#"$stage/usr/"}/fvn27" ] || fail "fvn27-host's RUNPATH is \"$runpath\""
# (The section lists are read whole: grep -q would end a pipe early, which pipefail takes
# for a failure.)
sections=$(readelf -S "$lib")
grep -q '\.gnu_debuglink' <<<"$sections" || fail "libfvn27.so.1 has no link to its debug information"
! grep -q '\.debug_info' <<<"$sections" || fail "libfvn27.so.1 still carries its debug information"
[ -s "$libdir/.debug/libfvn27.so.1.debug" ] || fail "no $libdir/.debug/libfvn27.so.1.debug"
debug_sections=$(readelf -S "$libdir/.debug/libfvn27.so.1.debug")
grep -q '\.debug_info' <<<"$debug_sections" || fail "libfvn27.so.1.debug holds no debug information"

export PKG_CONFIG_PATH="$libdir/pkgconfig"
cflags=$(pkg-config --cflags fvn27-host)
printf '#include "host/fvn27_host.h"\nint main(void) { DqFct f; return (int)sizeof f.CNSFCT - FVN_QGCIG_ENTRY_CAP; }\n' >"$stage/h.c"
cc $cflags -std=c11 -pedantic -Wall -Wextra -Werror -fsyntax-only "$stage/h.c" ||
  fail "the header does not compile as C11"
c++ $cflags -std=c++17 -pedantic -Wall -Wextra -Werror -fsyntax-only -x c++ "$stage/h.c" ||
  fail "the header does not compile as C++17"
if c++ $cflags -std=c++14 -fsyntax-only -x c++ "$stage/h.c" 2>"$stage/cxx14.log"; then
  fail "the header compiles as C++14, which it does not support"
fi
grep -q 'needs C++17' "$stage/cxx14.log" || { cat "$stage/cxx14.log" >&2; fail "C++14 is not stopped by the header's own message"; }
[ -f "$(pkg-config --variable=library fvn27-host)" ] || fail "pkg-config names no installed library"
# A program linked against the reference host's libraries with the pkg-config file's flags
# finds them at run time through the rpath those flags give it.
printf 'unsigned char O_VERIFI(const char*, const char*, const char*);\nint main(void) { return O_VERIFI ? 0 : 1; }\n' >"$stage/link.c"
# shellcheck disable=SC2046
cc -o "$stage/link" "$stage/link.c" -Wl,--no-as-needed $(pkg-config --variable=hostlibs fvn27-host) ||
  fail "a program does not link against the reference host's libraries with pkg-config's flags"
"$stage/link" || fail "a program linked with pkg-config's flags does not find the host's libraries"

rm -rf "$build/packages"
(cd "$build" && cpack -G DEB >"$stage/cpack.log") || { cat "$stage/cpack.log" >&2; fail "cpack failed"; }
deb() { ls "$build"/packages/"$1"_*.deb 2>/dev/null | head -n 1; }
for p in fvn27 fvn27-dev fvn27-gtk fvn27-host fvn27-dbg fvn27-gtk-dbg fvn27-host-dbg; do
  [ -n "$(deb $p)" ] || fail "no package $p"
done
procedure_depends=$(dpkg-deb -f "$(deb fvn27)" Depends)
if grep -q 'fvn27-host' <<<"$procedure_depends"; then
  fail "the procedure's package depends on the reference host's: $procedure_depends"
fi
if grep -qi 'gtk\|libx11' <<<"$procedure_depends"; then
  fail "the procedure's package depends on a desktop library: $procedure_depends"
fi
# Each binary's debug link names a file that its debug package holds where gdb looks for it,
# /usr/lib/debug followed by the binary's own folder.
for p in fvn27 fvn27-gtk fvn27-host; do
  dpkg-deb -x "$(deb $p)" "$stage/deb-$p"
  dpkg-deb -x "$(deb $p-dbg)" "$stage/deb-$p-dbg"
  while read -r binary; do
    link=$(readelf --string-dump=.gnu_debuglink "$binary" | sed -n 's/^ *\[ *0\] *//p')
    [ -n "$link" ] || fail "$p: ${binary#"$stage/deb-$p"} has no debug link"
    folder=$(dirname "${binary#"$stage/deb-$p"}")
    [ -s "$stage/deb-$p-dbg/usr/lib/debug$folder/$link" ] ||
      fail "$p-dbg holds no /usr/lib/debug$folder/$link for ${binary#"$stage/deb-$p"}"
  done < <(find "$stage/deb-$p" -type f \( -name '*.so*' -o -path '*/bin/*' \))
done
# Debian's own checks: any error fails; the warnings kept are listed in docs/integration.md.
if command -v lintian >/dev/null 2>&1; then
  lintian --fail-on error --tag-display-limit 0 "$build"/packages/*.deb >"$stage/lintian.log" 2>&1 ||
    { cat "$stage/lintian.log" >&2; fail "lintian found errors in the packages"; }
  grep -E '^[EW]: ' "$stage/lintian.log" | sed 's/^/install-test: lintian: /' || true
elif [ "${CI:-}" = "true" ]; then
  fail "lintian is not installed"
fi
cp "$build"/packages/*.deb "$stage/"

# The build tree moved away: the installed program, from a folder of its own.
mv "$build" "$away"
mkdir -p "$stage/elsewhere"
(cd "$stage/elsewhere" && "$stage/usr/bin/fvn27-host" demo --ui batch >demo.log 2>&1) ||
  { cat "$stage/elsewhere/demo.log" >&2; fail "the installed fvn27-host demo failed"; }
[ -s "$stage/elsewhere/out/FACTURAS.pdf" ] || fail "the installed demo wrote no out/FACTURAS.pdf"
[ -s "$stage/elsewhere/out/FAC001.wmf" ] || fail "the installed demo wrote no out/FAC001.wmf"
! grep -q 'Falta la fuente' "$stage/elsewhere/demo.log" || fail "the installed demo misses a face"
echo "install-test: installed into $stage/usr; the demo ran from $stage/elsewhere"

if [ "${CI:-}" = "true" ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get -o DPkg::Lock::Timeout=600 install -y -qq "$stage"/fvn27_*.deb "$stage"/fvn27-host_*.deb \
    "$stage"/fvn27-dev_*.deb >"$stage/apt.log" 2>&1 ||
    { cat "$stage/apt.log" >&2; fail "apt-get could not install the packages"; }
  mkdir -p "$stage/from-packages"
  status=0
  (cd "$stage/from-packages" && fvn27-host --no-config demo --ui batch >demo.log 2>&1) || status=$?
  # The shipped service and timer, verified against the installed program; the installed
  # header through the installed pkg-config file.
  units_status=0
  units=$(cd /usr/share/doc/fvn27-host/examples &&
          systemd-analyze verify fvn27-print.service fvn27-print.timer 2>&1) || units_status=1
  [ -z "$units" ] || units_status=1
  header_status=0
  PKG_CONFIG_PATH= cc $(PKG_CONFIG_PATH= pkg-config --cflags fvn27-host) -std=c11 -Wall -Werror \
    -fsyntax-only "$stage/h.c" || header_status=1
  # Purged, not only removed, so that dpkg keeps no trace of them (no state "rc").
  apt-get -o DPkg::Lock::Timeout=600 purge -y -qq fvn27-dev fvn27-host fvn27 >/dev/null 2>&1 || true
  if dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' 'fvn27*' 2>/dev/null | grep -v '^un '; then
    fail "the project's packages are still known to dpkg after the purge"
  fi
  [ $status -eq 0 ] || { cat "$stage/from-packages/demo.log" >&2; fail "the packaged demo failed"; }
  [ -s "$stage/from-packages/out/FACTURAS.pdf" ] || fail "the packaged demo wrote no PDF"
  [ $units_status -eq 0 ] || fail "systemd-analyze verify on the installed units: $units"
  [ $header_status -eq 0 ] || fail "the installed header does not compile with the installed pkg-config file"
  echo "install-test: the packages installed with apt-get, their demo ran, their units verified, and they were purged"
fi
