#!/usr/bin/env bash
# The delivery benchmark: N invoices (default 10,000) of bench/generate.py printed by fvn27-host,
# then sent by fvn27-host deliver, one message per invoice over one connection, to aiosmtpd's
# Sink handler (scripts/smtp_server.py --sink: it takes every message and keeps none) on loopback.
# It reports files/s of the print run and messages/s of the delivery, each the best of R runs
# (default 3), a fresh journal for every run; the goal is 200 messages/s or more.
#   bash bench/deliver.sh [N] [--repeat R] [--no-setup] [--build DIR]
# --build DIR takes the fvn27-host already built in DIR and builds nothing.
# When fvn27-host prints one file per invoice (a --tmpfile with {factura}), each message carries
# its own invoice's PDF; before that every invoice line of the report names the PDF of the
# first invoice printed alone (one page, the size of any one invoice's). Everything stays
# under build-bench/deliver-run.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"

n=10000
repeat=3
setup=1
build=build-bench
prebuilt=0
while [ $# -gt 0 ]; do
  case "$1" in
    --repeat) repeat=$2; shift 2 ;;
    --no-setup) setup=0; shift ;;
    --build) build=$2; prebuilt=1; shift 2 ;;
    [0-9]*) n=$1; shift ;;
    *) echo "usage: bench/deliver.sh [N] [--repeat R] [--no-setup] [--build DIR]" >&2; exit 1 ;;
  esac
done

if [ "$prebuilt" = 1 ]; then
  :
elif [ "$setup" = 1 ]; then
  FVN27_BUILD_DIR=$build FVN27_BUILD_TYPE=Release FVN27_PACKAGES="run build bench" bash scripts/setup.sh
else
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DFVN27_TESTS=OFF >/dev/null
  cmake --build "$build" --target fvn27-host fvn27
fi
host=$(cd "$build" && pwd)/refhost/host_main/fvn27-host
work=$(cd "$build" && pwd)/deliver-run
rm -rf "$work"
mkdir -p "$work/pdf"
db=$work/bench.sqlite
python3 bench/generate.py "$db" -n "$n" >/dev/null
python3 - "$db" <<'PY'
import sqlite3, sys
c = sqlite3.connect(sys.argv[1])
c.execute("ALTER TABLE PRO ADD COLUMN EMAIL TEXT")
c.execute("UPDATE PRO SET EMAIL = 'compras.' || CODIGO || '@cliente.test'")
c.execute("INSERT OR REPLACE INTO VSV (CLAVE, VALOR) VALUES ('Fct:Correo_Remitente', 'facturas@empresa.test')")
c.commit()
PY

now() { date +%s.%N; }
rate() { python3 -c "import sys; print(f'{int(sys.argv[1]) / (float(sys.argv[3]) - float(sys.argv[2])):.1f}')" "$@"; }

# The print run: one file per invoice when the host makes them.
t0=$(now)
"$host" print --no-config --ui batch --db "$db" --all --destination Disco --generic-printer PDF \
  --preview print --tmpfile "$work/pdf/{factura}.pdf" --report "$work/run.jsonl" >/dev/null 2>"$work/print.err" || true
t1=$(now)
if grep -q '"file"' "$work/run.jsonl" 2>/dev/null; then
  echo "print, one file per invoice: $(rate "$n" "$t0" "$t1") files/s"
else
  # Until then: the first invoice printed alone, one page, and every invoice line names it.
  rm -rf "$work/pdf"; mkdir -p "$work/pdf"
  "$host" print --no-config --ui batch --db "$db" --all --destination Disco --generic-printer PDF \
    --preview close --tmpfile "$work/pdf/ALL.pdf" --report "$work/one.jsonl" >/dev/null 2>"$work/print.err" || true
  first=$(python3 -c 'import json,sys; print(next(json.loads(l)["entry"] for l in open(sys.argv[1]) if "entry" in json.loads(l)))' "$work/one.jsonl")
  "$host" print --no-config --ui batch --db "$db" --destination Disco --generic-printer PDF \
    --preview print --tmpfile "$work/pdf/ONE.pdf" "$first" >/dev/null 2>>"$work/print.err" || true
  python3 - "$work/one.jsonl" "$work/run.jsonl" "$work/pdf/ONE.pdf" <<'PY'
import json, sys
with open(sys.argv[1]) as src, open(sys.argv[2], "w") as out:
    for text in src:
        line = json.loads(text)
        if "entry" in line and line.get("status") == "printed":
            line["file"] = sys.argv[3]
        out.write(json.dumps(line) + "\n")
PY
  echo "print: no file per invoice yet; every message carries invoice $first's PDF of $(stat -c %s "$work/pdf/ONE.pdf") bytes"
fi

# The sink, on a free port of loopback.
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
/usr/bin/python3 scripts/smtp_server.py --dir "$work/sink" --plain-port "$port" --sink >"$work/sink.log" 2>&1 &
sink=$!
trap 'kill $sink 2>/dev/null || true' EXIT
for _ in $(seq 100); do [ -e "$work/sink/ready" ] && break; sleep 0.1; done

best=""
for r in $(seq "$repeat"); do
  rm -f "$work/journal.sqlite"*
  t0=$(now)
  status=0
  "$host" deliver --db "$db" --report "$work/run.jsonl" --smtp "smtp://127.0.0.1:$port" \
    --smtp-insecure --journal "$work/journal.sqlite" --delivery-report "$work/delivery.jsonl" \
    2>"$work/deliver.err" || status=$?
  t1=$(now)
  sent=$(grep -c '"status":"sent"' "$work/delivery.jsonl" || true)
  this=$(rate "$sent" "$t0" "$t1")
  echo "deliver run $r: $sent of $n messages sent (exit $status) in $(python3 -c "print(f'{$t1 - $t0:.2f}')") s: $this messages/s"
  if [ -z "$best" ] || python3 -c "import sys; sys.exit(0 if $this > $best else 1)"; then best=$this; fi
done
echo "deliver, best of $repeat: $best messages/s (goal: 200)"
