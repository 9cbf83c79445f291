#!/usr/bin/env bash
# A private CUPS server for the tests, with its whole configuration and state under one folder:
#   scripts/cups.sh start DIR   starts cupsd on loopback and a unix socket in DIR, adds the
#                               default queue FileQ (Generic PDF, writing into DIR/out/FileQ.prn)
#                               and prints the environment the tests need (eval it)
#   scripts/cups.sh stop DIR    stops the cupsd that start began, by the process id it recorded
# Runs as root; it touches nothing outside DIR and never edits the system's CUPS configuration.
set -euo pipefail
cmd=${1:?start or stop}
dir=${2:?folder}

free_port() {
  python3 - <<'PY'
import socket
s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()
PY
}

# The queue's model: the Generic PDF printer of cups-filters, whose filter chain hands the job's
# PDF, copies included, to the file device.
# Its name is the one lpinfo -m lists; asking lpinfo costs seconds (it browses the network for
# driverless printers), so the list is consulted only when the usual file is not there.
pdf_model() {
  if [ -f /usr/share/ppd/cupsfilters/Generic-PDF_Printer-PDF.ppd ]; then
    echo lsb/usr/cupsfilters/Generic-PDF_Printer-PDF.ppd
  else
    lpinfo -m 2>/dev/null | awk '{print $1}' | grep -m 1 -i 'Generic-PDF_Printer-PDF\.ppd$' || true
  fi
}

start() {
  command -v cupsd >/dev/null || { echo "cups.sh: cupsd is not installed" >&2; return 1; }
  mkdir -p "$dir"
  dir=$(cd "$dir" && pwd)
  if [ -f "$dir/cupsd.pid" ] && kill -0 "$(cat "$dir/cupsd.pid")" 2>/dev/null; then
    echo "cups.sh: a cupsd started from $dir is already running" >&2
    return 1
  fi
  # The filters run as an unprivileged user: every folder above DIR must let others pass.
  local up=$dir
  while [ "$up" != / ]; do
    if [ "$(( 0$(stat -c %a "$up") & 01 ))" -eq 0 ]; then
      echo "cups.sh: $up is closed to other users (chmod o+x it); the queue's filters could not reach $dir" >&2
      return 1
    fi
    up=$(dirname "$up")
  done
  mkdir -p "$dir"/{etc/ppd,etc/ssl,cache,state,spool/tmp,log,out}
  # Filters run as the unprivileged user cupsd picks; they must reach the spool under DIR.
  chmod 755 "$dir" "$dir/out"
  chgrp lp "$dir/cache" 2>/dev/null && chmod 775 "$dir/cache"
  local port sock
  port=$(free_port)
  sock="$dir/cups.sock"
  cat >"$dir/etc/cupsd.conf" <<EOF
LogLevel warn
MaxLogSize 0
Listen 127.0.0.1:$port
Listen $sock
WebInterface No
Browsing No
BrowseLocalProtocols none
DefaultAuthType None
DefaultEncryption Never
PreserveJobHistory Yes
PreserveJobFiles No
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
    Allow all
  </Limit>
</Policy>
EOF
  cat >"$dir/etc/cups-files.conf" <<EOF
SystemGroup root
FileDevice Yes
ServerRoot $dir/etc
CacheDir $dir/cache
StateDir $dir/state
RequestRoot $dir/spool
TempDir $dir/spool/tmp
AccessLog $dir/log/access_log
ErrorLog $dir/log/error_log
PageLog $dir/log/page_log
EOF
  cupsd -f -c "$dir/etc/cupsd.conf" -s "$dir/etc/cups-files.conf" >"$dir/log/cupsd.out" 2>&1 &
  echo $! >"$dir/cupsd.pid"
  export CUPS_SERVER="$sock"
  local ready=0
  for _ in $(seq 100); do
    if lpstat -r >/dev/null 2>&1; then ready=1; break; fi
    kill -0 "$(cat "$dir/cupsd.pid")" 2>/dev/null || break
    sleep 0.1
  done
  if [ $ready -ne 1 ]; then
    echo "cups.sh: cupsd did not start; see $dir/log" >&2
    cat "$dir/log/cupsd.out" "$dir/log/error_log" >&2 2>/dev/null || true
    stop
    return 1
  fi
  local model
  model=$(pdf_model)
  [ -n "$model" ] || { echo "cups.sh: no Generic PDF model (cups-filters)" >&2; stop; return 1; }
  # lpadmin warns that PPD drivers are deprecated; its words are kept in the log unless it fails.
  # A server that has just come up now and then drops lpadmin's first connection
  # ("Bad file descriptor"); a few tries, a moment apart, get past it.
  local added=0
  for _ in 1 2 3 4 5; do
    if { lpadmin -p FileQ -v "file://$dir/out/FileQ.prn" -m "$model" -E &&
         lpadmin -d FileQ; } >>"$dir/log/lpadmin.log" 2>&1; then
      added=1
      break
    fi
    sleep 0.5
  done
  if [ $added -ne 1 ]; then
    echo "cups.sh: could not add the queue FileQ:" >&2
    cat "$dir/log/lpadmin.log" >&2
    stop
    return 1
  fi
  echo "export CUPS_SERVER='$sock'"
  echo "export FVN27_TEST_CUPS_QUEUE='FileQ'"
  echo "export FVN27_TEST_CUPS_OUT='$dir/out/FileQ.prn'"
}

stop() {
  [ -f "$dir/cupsd.pid" ] || return 0
  local pid
  pid=$(cat "$dir/cupsd.pid")
  if kill -0 "$pid" 2>/dev/null; then
    kill "$pid"
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$pid" 2>/dev/null && kill -9 "$pid" 2>/dev/null || true
  fi
  rm -f "$dir/cupsd.pid"
}

case "$cmd" in
  start) start ;;
  stop) stop ;;
  *) echo "usage: $0 start|stop DIR" >&2; exit 1 ;;
esac
