#!/usr/bin/env python3
"""Reads what bench/run.sh left in its folder and prints a table per size and the goals.

  summary.py WORK    prints the tables and the goals; writes WORK/results.json and WORK/results.md
                     (the same tables and goals in Markdown, for docs/performance.md)

run.sh leaves, per size N, a folder nN with, for each cell NAME: NAME.tries (one line a run:
round, the seconds compared, wall seconds, peak KB, pages, bytes), and of the cell's fastest
run NAME.time (/usr/bin/time -v), NAME.stats (fvn27-host --stats) and NAME.out (what it printed:
the peer's and the floor's line of JSON); NAME.failed when the cell failed.

What the machine gives N cores: run.sh runs bench/core_scaling with the run's --jobs list before
the first round and after the last (cores-before.txt, cores-after.txt: one line of JSON per
thread count). Each says how long the same register-only work took one thread alone and the
slowest of N threads started together, and the ceiling N x alone / slowest: the most that a
CPU-bound job divided perfectly into N parts could gain from N threads on this machine then.
They are shown in a table of their own, and each goal of --jobs J over --jobs 1 gets the lower
of the two ceilings for J beside it.

A cell's time is its fastest run: the wall clock of the whole process, except for the ReportLab
peer, whose own clock leaves the interpreter's start out, the floor, whose own clock leaves
out reading the earlier run's pages into memory, and the cells of bench/whole_process.sh: J
separate processes on J-ths of the selection (first start to last end, the join left out), one
invoice as a whole process (the fastest of several) and a later call of 1,000 in one process
(their median). Its peak memory is the largest maximum
resident set size of all its runs.
"""

import json
import os
import platform
import sys

STAGES = ["sql", "fill", "capture", "export", "preview", "print", "other"]
SOURCES = {"sqlite": "SQLite", "tcp": "PostgreSQL TCP", "socket": "PostgreSQL socket",
           "maria": "MariaDB TCP"}
DESTINATIONS = {"metafile": "MetaFile", "pdf": "PDF"}
# The cells timed by their own clocks, and those that print one invoice.
OWN_CLOCK = ("floor", "peer", "peer-tuned", "one-pdf", "repeated-pdf")
ONE_INVOICE = ("one-pdf", "repeated-pdf")


def own_clock(name):
    return name in OWN_CLOCK or name.startswith("parts-")


def read(path, default=None):
    try:
        with open(path) as f:
            return f.read().strip()
    except OSError:
        return default


def stats(path):
    """Sums the library's lines (one per part with --jobs) and reads the host's."""
    lib, host = {}, {}
    for line in (read(path, "") or "").splitlines():
        words = line.split()
        if not words or words[0] not in ("fvn27", "fvn27-host"):
            continue
        target = lib if words[0] == "fvn27" else host
        for word in words[1:]:
            key, _, value = word.partition("=")
            if value.isdigit():
                target[key] = target.get(key, 0) + int(value)
    return lib, host


def label(name):
    if name == "floor":
        return "floor (SQLite, MetaFile; its own clock)"
    if name == "peer":
        return "ReportLab peer (SQLite, PDF; its own clock)"
    if name == "peer-tuned":
        return "ReportLab peer, tuned (SQLite, PDF; its own clock)"
    if name.startswith("parts-"):
        return "SQLite, PDF, %s separate processes on parts (--part K/%s; first start to last end)" % (
            name[len("parts-pdf-p"):], name[len("parts-pdf-p"):])
    if name == "one-pdf":
        return "SQLite, PDF, one invoice as a whole process (the fastest)"
    if name == "repeated-pdf":
        return "SQLite, PDF, one invoice a call, 1,000 calls in one process (median later call)"
    source, dest, jobs = name.split("-")
    return "%s, %s, --jobs %s" % (SOURCES[source], DESTINATIONS[dest], jobs[1:])


def cell(folder, name, invoices):
    base = os.path.join(folder, name)
    if name in ONE_INVOICE:
        invoices = 1
    c = {"name": name, "label": label(name), "invoices": invoices}
    failed = read(base + ".failed")
    tries = []
    for line in (read(base + ".tries", "") or "").splitlines():
        k, key, wall, rss, pages, size = line.split()
        tries.append({"round": int(k), "seconds": float(key), "wall_s": float(wall),
                      "rss_kb": int(rss), "pages": int(pages), "bytes": int(float(size))})
    if failed is not None:
        c["failed"] = failed
    if not tries:
        return c if failed is not None else None
    best = min(tries, key=lambda t: t["seconds"])
    c.update({"seconds": best["seconds"], "wall_s": best["wall_s"], "pages": best["pages"],
              "bytes": best["bytes"], "runs": len(tries),
              "rss_kb": max(t["rss_kb"] for t in tries),
              "spread": max(t["seconds"] for t in tries) / best["seconds"] - 1,
              "tries": tries})
    c["pages_agree"] = len({t["pages"] for t in tries}) == 1
    if not own_clock(name):
        lib, host = stats(base + ".stats")
        c["stages_us"] = {s: lib.get(s + "_us", 0) for s in STAGES}
        c["library_us"] = lib.get("total_us", 0)
        c["host_us"] = {k[:-3]: v for k, v in host.items() if k.endswith("_us")}
    else:
        out = read(base + ".out", "")
        try:
            c["own"] = json.loads(out.splitlines()[-1]) if out else {}
        except ValueError:
            c["own"] = {"unreadable": out[:200]}
    return c


def machine():
    model, cpus = "?", os.cpu_count()
    with open("/proc/cpuinfo") as f:
        for row in f:
            if row.startswith("model name"):
                model = row.split(":", 1)[1].strip()
                break
    with open("/proc/meminfo") as f:
        mem_kb = int(f.readline().split()[1])
    return "%s, %d CPUs, %.1f GB, kernel %s" % (model, cpus, mem_kb / 1024 / 1024,
                                                 platform.release())


def load(text):
    return text.split("load average:")[-1].strip() if text else "?"


def cores(path):
    """The lines of a core_scaling run by thread count; empty when it was not run."""
    out = {}
    for line in (read(path, "") or "").splitlines():
        try:
            c = json.loads(line)
            out[int(c["threads"])] = c
        except (ValueError, KeyError, TypeError):
            continue
    return out


CORE_COLUMNS = ["threads", "alone", "slowest", "ceiling"]


def core_rows(before, after):
    """A row per thread count; each cell before / after."""
    def pair(n, key, fmt):
        return " / ".join(fmt % c[key] if c else "?" for c in (before.get(n), after.get(n)))
    return [[str(n), pair(n, "alone_s", "%.3f s"), pair(n, "slowest_s", "%.3f s"),
             pair(n, "ceiling", "%.2f")] for n in sorted(set(before) | set(after))]


def core_ceiling(before, after, jobs):
    """The lower of the ceilings measured before and after for JOBS threads, or None."""
    values = [c[jobs]["ceiling"] for c in (before, after) if jobs in c]
    return min(values) if values else None


# ---------------------------------------------------------------------------------------------
# The rows of a size's table.

COLUMNS = ["run", "time", "spread", "invoices/s", "µs a page", "× --jobs 1", "KB a page",
           "peak RSS", "pages", "µs an invoice: sql / fill / capture / export or print / other"]


def row(c, cells):
    if "seconds" not in c:
        return [c["label"], "failed"] + [""] * (len(COLUMNS) - 2)
    s, n, pages = c["seconds"], c["invoices"], c["pages"]
    speedup = ""
    if c["name"].startswith(("sqlite-", "tcp-", "socket-", "maria-")) and not c["name"].endswith("-j1"):
        one = cells.get(c["name"].rsplit("-", 1)[0] + "-j1")
        if one and "seconds" in one:
            speedup = "%.2f" % (one["seconds"] / s)
    split = ""
    if "stages_us" in c and n:
        st = c["stages_us"]
        split = " / ".join("%.1f" % (v / n) for v in (
            st["sql"], st["fill"], st["capture"], st["export"] + st["print"],
            st["other"] + st["preview"]))
    check = "{:,}".format(pages)
    if pages != n:
        check += " (not %s!)" % "{:,}".format(n)
    if not c["pages_agree"]:
        check += " (runs differ!)"
    return [c["label"] + (" (failed later)" if "failed" in c else ""), "%.3f s" % s,
            "+%.0f %%" % (100 * c["spread"]), "{:,.0f}".format(n / s),
            "{:,.0f}".format(1e6 * s / pages) if pages else "", speedup,
            "%.1f" % (c["bytes"] / max(1, pages) / 1024), "%.1f MB" % (c["rss_kb"] / 1024),
            check, split]


# ---------------------------------------------------------------------------------------------
# The goals, each a ratio of cells of this run.

def goals(sizes):
    out = []

    def get(n, name):
        c = sizes.get(n, {}).get(name)
        return c if c and "seconds" in c else None

    def goal(text, op, target, value, need, fmt="%.2f", jobs=None):
        g = {"goal": text, "op": op, "target": target, "measured": value}
        if jobs is not None:
            g["jobs"] = jobs
        if value is None:
            missing = [(n, name) for n, name in need if get(n, name) is None]
            failed = [(n, name) for n, name in missing
                      if (sizes.get(n, {}).get(name) or {}).get("failed")]
            g["met"] = None
            g["note"] = ("failed: " if failed else "not measured: needs ") + ", ".join(
                "%s at %s" % (name, "{:,}".format(n)) for n, name in (failed or missing))
        else:
            g["met"] = value >= target if op == ">=" else value <= target
            g["shown"] = fmt.format(value) if "{" in fmt else fmt % value
        out.append(g)

    def ratio(a, b):  # a's seconds over b's
        return a["seconds"] / b["seconds"] if a and b else None

    for dest, target in (("metafile", 5), ("pdf", 6.5)):
        one, eight = get(100000, "sqlite-%s-j1" % dest), get(100000, "sqlite-%s-j8" % dest)
        goal("--jobs 8 over --jobs 1, 100,000 invoices, SQLite, %s (time of 1 / time of 8)"
             % DESTINATIONS[dest], ">=", target, ratio(one, eight),
             [(100000, "sqlite-%s-j1" % dest), (100000, "sqlite-%s-j8" % dest)], jobs=8)
    # A PDF printed in parts embeds each face once, as one call does: its size stays that of
    # the same pages printed by one call.
    for n in sorted(sizes):
        one = get(n, "sqlite-pdf-j1")
        for name in sorted(sizes[n], key=lambda k: int(k.rsplit("-j", 1)[-1])
                           if k.rsplit("-j", 1)[-1].isdigit() else 0):
            if not name.startswith("sqlite-pdf-j") or name == "sqlite-pdf-j1":
                continue
            c = get(n, name)
            goal("PDF size, --jobs {} over --jobs 1, {:,} invoices, SQLite (bytes of J / bytes "
                 "of 1)".format(name[len("sqlite-pdf-j"):], n), "<=", 1.02,
                 c["bytes"] / one["bytes"] if c and one and one["bytes"] else None,
                 [(n, "sqlite-pdf-j1"), (n, name)], "%.3f")
    goal("--jobs 8 against 8 separate processes on eighths (--part K/8), 100,000 invoices, "
         "SQLite, PDF (their time / ours)", ">=", 0.9,
         ratio(get(100000, "parts-pdf-p8"), get(100000, "sqlite-pdf-j8")),
         [(100000, "parts-pdf-p8"), (100000, "sqlite-pdf-j8")])
    # One invoice: measured at the first size only.
    first = min(sizes) if sizes else 1000
    c = get(first, "repeated-pdf")
    goal("1,000 calls of one invoice each in one process, PDF: a later call (median), ms", "<=",
         5, 1000 * c["seconds"] if c else None, [(first, "repeated-pdf")], "%.2f")
    c = get(first, "one-pdf")
    goal("One invoice as a whole process, PDF (the fastest of %s), ms"
         % ((c or {}).get("own", {}).get("processes", "N")), "<=", 25,
         1000 * c["seconds"] if c else None, [(first, "one-pdf")], "%.1f")
    ours = get(10000, "sqlite-pdf-j1")
    for peer, target in (("peer-tuned", 4), ("peer", 8)):
        goal("PDF against the %s peer, 10,000 invoices, SQLite, --jobs 1 (its time / ours)"
             % ("tuned" if peer == "peer-tuned" else "plain"), ">=", target,
             ratio(get(10000, peer), ours), [(10000, peer), (10000, "sqlite-pdf-j1")])
    small, large = get(10000, "sqlite-pdf-j1"), get(100000, "sqlite-pdf-j1")
    per_page = None
    if small and large and small["pages"] and large["pages"]:
        per_page = (large["seconds"] / large["pages"]) / (small["seconds"] / small["pages"])
    goal("PDF µs a page, 100,000 over 10,000 invoices, SQLite, --jobs 1", "<=", 1.10, per_page,
         [(10000, "sqlite-pdf-j1"), (100000, "sqlite-pdf-j1")], "%.3f")
    for n in sorted(sizes):
        goal("MetaFile over the floor, {:,} invoices, SQLite, --jobs 1 (our time / its)".format(n),
             "<=", 1.2, ratio(get(n, "sqlite-metafile-j1"), get(n, "floor")),
             [(n, "sqlite-metafile-j1"), (n, "floor")])
    for n in (10000, 100000):
        for jobs, target in ((1, 2000), (8, 6000)):
            c = get(n, "tcp-metafile-j%d" % jobs)
            goal("PostgreSQL over TCP, MetaFile, --jobs {}, {:,} invoices: invoices/s".format(
                jobs, n), ">=", target, c["invoices"] / c["seconds"] if c else None,
                [(n, "tcp-metafile-j%d" % jobs)], "{:,.0f}")
            c = get(n, "maria-metafile-j%d" % jobs)
            goal("MariaDB over TCP, MetaFile, --jobs {}, {:,} invoices: invoices/s".format(
                jobs, n), ">=", target, c["invoices"] / c["seconds"] if c else None,
                [(n, "maria-metafile-j%d" % jobs)], "{:,.0f}")
    modes = [name for name in sizes.get(1000, {}) if name in sizes.get(100000, {})
             and not own_clock(name)]
    if not modes:
        goal("Peak memory, 100,000 over 1,000 invoices, every mode", "<=", 1.5, None,
             [(1000, "sqlite-metafile-j1"), (100000, "sqlite-metafile-j1")])
    for name in modes:
        a, b = get(1000, name), get(100000, name)
        goal("Peak memory, 100,000 over 1,000 invoices, %s" % label(name), "<=", 1.5,
             b["rss_kb"] / a["rss_kb"] if a and b else None, [(1000, name), (100000, name)])
    return out


# ---------------------------------------------------------------------------------------------
# Output.

def text_table(header, rows):
    widths = [max(len(str(r[i])) for r in [header] + rows) for i in range(len(header))]
    lines = ["  " + "  ".join(str(h).ljust(w) for h, w in zip(header, widths)).rstrip()]
    lines += ["  " + "  ".join(str(v).ljust(w) for v, w in zip(r, widths)).rstrip() for r in rows]
    return "\n".join(lines)


def md_table(header, rows):
    lines = ["| " + " | ".join(header) + " |", "|" + "---|" * len(header)]
    lines += ["| " + " | ".join(str(v) for v in r) + " |" for r in rows]
    return "\n".join(lines)


def goal_rows(gs, with_ceiling=False):
    """The goals' table; WITH_CEILING adds a column after the wanted value: the cores' ceiling
    beside each --jobs goal."""
    rows = []
    for g in gs:
        verdict = "met" if g["met"] else "not met" if g["met"] is False else g["note"]
        target = "{:,}".format(g["target"]) if g["target"] >= 1000 else "%g" % g["target"]
        if g["target"] == 1.10:
            target = "1.10"
        rows.append([g["goal"], g.get("shown", ""),
                     "%s %s" % ("≥" if g["op"] == ">=" else "≤", target), verdict])
        if with_ceiling:
            ceiling = g.get("machine_ceiling")
            shown = "" if ceiling is None else "%.2f (%d threads)" % (ceiling, g["jobs"])
            rows[-1].insert(3, shown)
    return rows


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 1
    work = sys.argv[1]
    sizes = {}
    for entry in os.listdir(work):
        folder = os.path.join(work, entry)
        if entry[:1] == "n" and entry[1:].isdigit() and os.path.isdir(folder):
            n = int(entry[1:])
            cells = {}
            for name in (read(os.path.join(folder, "cells.txt"), "") or "").split():
                c = cell(folder, name, n)
                if c is not None:
                    cells[name] = c
            sizes[n] = cells
    info = {
        "command": read(os.path.join(work, "run-command.txt"), "?"),
        "commit": read(os.path.join(work, "run-commit.txt"), "?"),
        "repeat": read(os.path.join(work, "run-repeat.txt"), "?"),
        "machine": machine(),
        "load_before": load(read(os.path.join(work, "load-before.txt"))),
        "load_after": load(read(os.path.join(work, "load-after.txt"))),
        "date": read(os.path.join(work, "run-date.txt"), "?"),
        "uptime_before": read(os.path.join(work, "load-before.txt"), "?"),
        "uptime_after": read(os.path.join(work, "load-after.txt"), "?"),
    }
    notes = [n for n in (read(os.path.join(work, "run-notes.txt"), "") or "").splitlines() if n]
    for n, cells in sorted(sizes.items()):
        for c in cells.values():
            if "failed" in c:
                lines = c["failed"].splitlines()
                notes.append("%s: %s failed, %s %s" % ("{:,}".format(n), c["name"], lines[0],
                                                       " | ".join(lines[1:][-2:])))
            elif c["pages"] != c["invoices"]:
                notes.append("%s: %s wrote %d pages for %d invoices"
                             % ("{:,}".format(n), c["name"], c["pages"], c["invoices"]))
            if c["name"] == "floor" and "seconds" in c:
                notes.append("%s: the floor's fastest run took %.3f s as a whole process, %.3f s"
                             " by its own clock (the rest: reading the pages of the MetaFile run"
                             " into memory, before its clock starts)"
                             % ("{:,}".format(n), c["wall_s"], c["seconds"]))
    gs = goals(sizes)
    before, after = (cores(os.path.join(work, "cores-%s.txt" % when))
                     for when in ("before", "after"))
    for g in gs:
        if "jobs" in g:
            g["machine_ceiling"] = core_ceiling(before, after, g["jobs"])
    with_ceiling = any(g.get("machine_ceiling") is not None for g in gs)

    head = ["commit %s, %s" % (info["commit"], info["date"]), "command: %s" % info["command"],
            "machine: %s" % info["machine"],
            "uptime before: %s" % info["uptime_before"], "uptime after: %s" % info["uptime_after"]]
    print("\nFVN27 benchmark (%s)" % work)
    for h in head:
        print("  " + h)
    md = ["# Benchmark run", ""] + ["- " + h.replace("command: ", "command: `") +
                                    ("`" if h.startswith("command") else "") for h in head]
    for n, cells in sorted(sizes.items()):
        rows = [row(c, cells) for c in cells.values()]
        loads = (load(read(os.path.join(work, "n%d" % n, "load-before.txt"))),
                 load(read(os.path.join(work, "n%d" % n, "load-after.txt"))))
        runs = "one run" if info["repeat"] == "1" else "the fastest of %s runs" % info["repeat"]
        title = "{:,} invoices, {} (load average {} before, {} after)".format(n, runs, *loads)
        print("\n" + title)
        print(text_table(COLUMNS, rows))
        md += ["", "## " + title, "", md_table(COLUMNS, rows)]
    if before or after:
        any_line = next(iter((before or after).values()))
        title = "What the machine gives N cores (before the first round / after the last)"
        lines = ["The same register-only work on N threads started together, the best of %s"
                 " rounds: one thread alone, the slowest of N, and the ceiling N × alone /"
                 " slowest, the most a --jobs N speed-up of CPU-bound work can reach on this"
                 " machine."
                 % any_line.get("rounds", "?")]
        rows = core_rows(before, after)
        print("\n" + title)
        for line in lines:
            print("  " + line)
        print(text_table(CORE_COLUMNS, rows))
        md += ["", "## " + title, ""] + lines + ["", md_table(CORE_COLUMNS, rows)]
    goal_header = ["goal", "measured", "wanted", ""]
    if with_ceiling:
        goal_header.insert(3, "the cores' ceiling")
    print("\nGoals")
    print(text_table(goal_header, goal_rows(gs, with_ceiling)))
    md += ["", "## Goals", "", md_table(goal_header, goal_rows(gs, with_ceiling))]
    if notes:
        print("\nNotes")
        for note in notes:
            print("  " + note)
        md += ["", "## Notes", ""] + ["- " + note for note in notes]
    results = dict(info, sizes={str(n): list(cells.values()) for n, cells in sorted(sizes.items())},
                   cores={"before": [before[n] for n in sorted(before)],
                          "after": [after[n] for n in sorted(after)]},
                   goals=gs, notes=notes)
    with open(os.path.join(work, "results.json"), "w") as f:
        json.dump(results, f, indent=1)
    with open(os.path.join(work, "results.md"), "w") as f:
        f.write("\n".join(md) + "\n")
    print("\n(also in %s and %s)" % (os.path.join(work, "results.json"),
                                      os.path.join(work, "results.md")))
    return 0


if __name__ == "__main__":
    sys.exit(main())
