#!/usr/bin/env bash
# The scheduled run shipped under examples/host: systemd-analyze verify takes the service and
# the timer without a word (an unknown key is only a warning to it, and fails here), with the
# service's program pointed at the one of this build; the service runs as a user of its own in a
# sandbox that may write its folder only, and the service and the cron line run the same short
# command, whose settings come from the configuration file.
#   scheduled_run_test.sh EXAMPLES_DIR FVN27_HOST
set -euo pipefail
examples=$1
host=$2
fail() { echo "scheduled_run_test: $*" >&2; exit 1; }
if ! command -v systemd-analyze >/dev/null 2>&1; then
  [ "${CI:-}" = "true" ] && fail "systemd-analyze is not installed"
  echo "scheduled_run_test: no systemd-analyze here; skipped"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

service=$examples/fvn27-print.service
timer=$examples/fvn27-print.timer
cron=$examples/fvn27-print.cron
command='/usr/bin/fvn27-host print --all'
grep -qx "ExecStart=$command" "$service" || fail "the service does not run \"$command\""
grep -qE "^[0-9*].*[[:space:]]fvn27[[:space:]].*$command\$" "$cron" ||
  fail "the cron line does not run \"$command\" as the user fvn27"
for setting in User=fvn27 ReadWritePaths=/var/lib/fvn27 ProtectSystem=strict ProtectHome=yes \
               NoNewPrivileges=yes; do
  grep -qx "$setting" "$service" || fail "the service lacks $setting"
done
grep -q "^\[Timer\]" "$timer" || fail "the timer has no [Timer] section"

cp "$service" "$timer" "$work/"
sed -i "s|^ExecStart=/usr/bin/fvn27-host |ExecStart=$host |" "$work/fvn27-print.service"
status=0
said=$(cd "$work" && systemd-analyze verify fvn27-print.service fvn27-print.timer 2>&1) || status=$?
[ $status -eq 0 ] && [ -z "$said" ] || fail "systemd-analyze verify (status $status): $said"
echo "scheduled_run_test: service and timer verified; the cron line runs the same command"
