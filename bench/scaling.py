"""How brenvik and Normaliz scale with the number of processors; bench/scaling.sh is the entry
point.

Runs bench/run.sh once per core count, pinned with --cores and on brenvik and Normaliz only,
each count in a work folder of its own, and prints one markdown table: per system and core count
brenvik's time, its speed-up over the smallest count, Normaliz's time on as many threads and the
ratio of the two. bench.py's checks stay on, and brenvik's stdout, stderr and exit status must
be the same at every count. Progress goes to stderr; the exit status is 1 when a check failed.
"""

import argparse
import json
import os
import subprocess
import sys
import time
from pathlib import Path

import bench

DEFAULT_CORES = [1, 2, 4, 8]
DEFAULT_SYSTEMS = ["h07_nmz_birkhoff6", "h08_4ti2_magic55", "h06_nmz_2equations",
                   "h03_4ti2_magic33", "i03_nmz_diagonal_5"]
SOLVERS = "brenvik,normaliz"
ROOT = Path(__file__).resolve().parent.parent


def cores_text(n):
    return f"{n} core" if n == 1 else f"{n} cores"


def core_counts(text, available):
    """The counts in `text` (comma-separated), sorted; by default DEFAULT_CORES with those over
    `available` lowered to it. None, after a message, when a count is not in 1..available."""
    if not text:
        return sorted({min(c, available) for c in DEFAULT_CORES})
    counts = set()
    for item in text.split(","):
        if not item.isdigit() or not 1 <= int(item) <= available:
            print(f"scaling: --cores takes counts from 1 to {available} (the processors this"
                  f" process may run on), not '{item}'", file=sys.stderr)
            return None
        counts.add(int(item))
    return sorted(counts)


def run_benchmark(cores, args, work):
    """bench/run.sh pinned to `cores` processors: its report, or None when it could not run."""
    folder = work / f"cores-{cores}"
    folder.mkdir(parents=True, exist_ok=True)
    report = folder / "report.json"
    report.unlink(missing_ok=True)
    argv = [str(ROOT / "bench" / "run.sh"), "--cores", str(cores), "--solvers", SOLVERS,
            "--only", args.only, "--limit", f"{args.limit:g}", "--runs", str(args.runs),
            "--work", str(folder), "--json", str(report)]
    if args.solver is not None:
        argv += ["--solver", str(args.solver)]
    if args.benchmarks is not None:
        argv += ["--benchmarks", str(args.benchmarks)]
    print(f"== {cores_text(cores)} ==", file=sys.stderr, flush=True)
    with open(folder / "report.md", "w") as table:
        status = subprocess.run(argv, stdout=table).returncode
    if status not in (0, 1) or not report.is_file():
        return None
    return json.loads(report.read_text())


def ratio_cell(numerator, denominator, limit):
    """numerator / denominator of two solvers' entries in a report; against a timeout, a bound."""
    tn, td = numerator["seconds"], denominator["seconds"]
    if tn is not None and td is not None:
        return bench.format_ratio(tn / td) if td > 0 else "-"
    if numerator["timed_out"] and td is not None and td > 0:
        return ">" + bench.format_ratio(limit / td)
    if denominator["timed_out"] and tn is not None:
        return "<" + bench.format_ratio(tn / limit)
    return "-"


def same_output(a, b):
    """What differs between two brenvik runs that both ended: stdout, stderr, exit status."""
    if a["stdout"] is None or b["stdout"] is None:
        return []
    return [what for what, same in (
        ("stdout", Path(a["stdout"]).read_bytes() == Path(b["stdout"]).read_bytes()),
        ("stderr", Path(a["stderr"]).read_bytes() == Path(b["stderr"]).read_bytes()),
        ("exit status", a["exit_code"] == b["exit_code"])) if not same]


def table(names, reports, limit):
    """The rows of every system at every core count; also the faults found."""
    base_cores = min(reports)
    header = ["system", "m x n", "cores", "brenvik s",
              f"speed-up over {cores_text(base_cores)}",
              "normaliz s", "brenvik / normaliz", "check"]
    lines = ["| " + " | ".join(header) + " |",
             "|---|---:|---:|---:|---:|---:|---:|---|"]
    faults = []
    for name in names:
        entries = {cores: next(s for s in report["systems"] if s["name"] == name)
                   for cores, report in reports.items()}
        base = entries[base_cores]["solvers"]["brenvik"]
        for cores, entry in sorted(entries.items()):
            brenvik, normaliz = entry["solvers"]["brenvik"], entry["solvers"]["normaliz"]
            found = list(entry["faults"])
            differ = same_output(base, brenvik)
            if differ:
                found.append(f"brenvik differs from its run on {cores_text(base_cores)} in "
                             + ", ".join(differ))
            faults += [f"{name}, {cores_text(cores)}: {fault}" for fault in found]
            row = [name, entry["size"], str(cores), brenvik["cell"],
                   ratio_cell(base, brenvik, limit), normaliz["cell"],
                   ratio_cell(brenvik, normaliz, limit),
                   "**MISMATCH**: " + "; ".join(found) if found else "ok"]
            lines.append("| " + " | ".join(row) + " |")
    return "\n".join(lines), faults


def main():
    parser = argparse.ArgumentParser(
        prog="bench/scaling.sh",
        description="brenvik and Normaliz pinned to growing numbers of processors")
    parser.add_argument("--cores", default="", metavar="LIST",
                        help="core counts, comma-separated (default 1,2,4,8, each at most the"
                             " number of processors this process may run on)")
    parser.add_argument("--only", default=",".join(DEFAULT_SYSTEMS), metavar="NAMES",
                        help="the systems, comma-separated (default: "
                             + ", ".join(DEFAULT_SYSTEMS) + ")")
    parser.add_argument("--limit", type=float, default=120.0, metavar="SECONDS",
                        help="per-run time limit (default 120)")
    parser.add_argument("--runs", type=int, default=3, metavar="N",
                        help="times are the median of up to N runs (default 3)")
    parser.add_argument("--solver", type=Path, metavar="PATH",
                        help="the brenvik binary (default as bench/run.sh's)")
    parser.add_argument("--benchmarks", type=Path, metavar="DIR",
                        help="instance folders (default as bench/run.sh's)")
    parser.add_argument("--work", type=Path, default=ROOT / "bench" / "results" / "scaling",
                        metavar="DIR",
                        help="one folder per core count (default bench/results/scaling)")
    args = parser.parse_args()

    available = len(os.sched_getaffinity(0))
    counts = core_counts(args.cores, available)
    names = list(dict.fromkeys(name for name in args.only.split(",") if name))
    if counts is None or not names:
        return 2
    args.only = ",".join(names)

    reports = {}
    for cores in counts:
        report = run_benchmark(cores, args, args.work.resolve())
        if report is None:
            print(f"scaling: bench/run.sh failed on {cores_text(cores)}", file=sys.stderr)
            return 2
        reports[cores] = report

    rows, faults = table(names, reports, args.limit)
    print(f"Scaling, {time.strftime('%Y-%m-%d %H:%M')}, {available} processors available,"
          f" {bench.tool_versions()}; time limit {args.limit:g} s per run.")
    print()
    print(rows)
    print()
    print(f"- Wall times in seconds: median of {args.runs} runs, or of the (k) that ran when one"
          f" took over {bench.SLOW_SECONDS:g} s or failed; `timeout` = killed at the limit.")
    print("- cores = N: every run pinned to the first N processors of this process's affinity"
          " (`taskset -c`); brenvik searches on as many threads, Normaliz runs with `-x=N`"
          " (`-d` for homogeneous systems).")
    print("- Speed-up and ratio are of median times; `>r` or `<r` is a bound against a timeout.")
    print("- check: bench.py's checks of brenvik and Normaliz (solutions, count, known set), and"
          f" brenvik's stdout, stderr and exit status equal to its run on"
          f" {cores_text(min(reports))}.")
    print(f"- Each count's full report and run outputs: {args.work.resolve()}/cores-N/.")
    if faults:
        print(f"- **Failed checks ({len(faults)})**: " + "; ".join(faults) + ".")
    else:
        print(f"- All checks passed on {len(names)} systems at {len(counts)} core counts.")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
