#!/usr/bin/env bash
# Runs the whole test suite on this machine: installs what is missing, builds, starts the private
# servers (PostgreSQL, CUPS, Xvfb) on loopback, runs ctest, and stops the servers again.
# With CI=true a test whose server is missing fails instead of skipping, and the suite runs a
# second time under AddressSanitizer + UndefinedBehaviorSanitizer (LeakSanitizer on), and the
# concurrency tests under ThreadSanitizer, and the fuzz targets run for about a minute.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"

FVN27_PACKAGES="run build test" "$here/scripts/setup.sh"

servers=$(mktemp -d /tmp/fvn27-servers.XXXXXX)
# The servers are started and stopped from /: PostgreSQL's tools run as the postgres user, who
# may not enter the clone's folder (under /root, say).
cleanup() { (cd / && "$here/scripts/servers.sh" stop "$servers") || true; rm -rf "$servers"; }
trap cleanup EXIT
eval "$(cd / && "$here/scripts/servers.sh" start "$servers")"

jobs=$(nproc)
status=0
ctest --test-dir build --output-on-failure -j"$jobs" ${FVN27_CTEST_ARGS:-} || status=1
# The installed tree and the Debian packages, with the build tree moved away.
"$here/scripts/install-test.sh" build || status=1

if [ "${CI:-}" = "true" ] || [ "${FVN27_SANITIZERS:-}" = "1" ]; then
  # Any sanitizer report fails its test: ASan and UBSan stop at the first, LSan reports at exit.
  # A test that fails here is run once more: LeakSanitizer's own tracer now and then crashes
  # while it stops a busy process at exit ("Tracer caught signal 11"), which fails a test that
  # did nothing wrong; a report of a real fault comes again on the second run and fails it.
  FVN27_BUILD_DIR=build-asan FVN27_BUILD_TYPE=Debug \
    FVN27_CMAKE_ARGS="-DFVN27_SANITIZE=address;undefined" "$here/scripts/setup.sh"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:detect_odr_violation=0 \
    LSAN_OPTIONS=suppressions=$here/scripts/lsan.supp:print_suppressions=0 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-asan --output-on-failure -j"$jobs" -LE "no-asan" --repeat until-pass:2 \
      ${FVN27_CTEST_ARGS:-} || status=1
  # The tests labelled "concurrency" under ThreadSanitizer.
  FVN27_BUILD_DIR=build-tsan FVN27_BUILD_TYPE=RelWithDebInfo FVN27_BUILD_TARGETS="reliability_threads_test reliability_operator_language_test" \
    FVN27_CMAKE_ARGS="-DFVN27_SANITIZE=thread" "$here/scripts/setup.sh"
  TSAN_OPTIONS=suppressions=$here/scripts/tsan.supp:halt_on_error=1 \
    ctest --test-dir build-tsan --output-on-failure -j"$jobs" -L concurrency || status=1
  # Each libFuzzer target for a bounded time on its seed corpus (about a minute in all).
  "$here/scripts/fuzz.sh" || status=1
fi
exit $status
