#!/usr/bin/env python3
"""The engine and the driver side by side with Normaliz (dual and primal mode) and 4ti2-zsolve,
per system and core count, as wall times and ratios measured in one run on one machine.

    bench/engine_peers.py [--cores 1,8] [--limit S] [--runs N] [--engine PATH] [--driver PATH]
                          [FOLDER...]

Each FOLDER holds system.eq and system.{mat,rhs,rel,sign} (as bench/instances has them); without
FOLDERs: h03 h04 h06 h07 h08 i05 i08 of bench/instances and systems from bench.py's generator
(4x10 and 4x11 inhomogeneous, 4x10 and three 4x12 homogeneous). At each core count N every run
is pinned with taskset to the first N processors of this script's affinity; the engine
(build/structure_engine) gets --threads N, Normaliz -x=N, the driver (build/brenvik) and zsolve
take what the pinning leaves them. A time is the wall time of the whole process, best of --runs
runs (default: one when it takes over 2 s, else three); a run past --limit seconds is killed and
shown as >limit. zsolve runs on one thread, so after a timeout it is not run at larger counts.
Peak memory of the engine and of Normaliz comes from GNU time. The engine's Hilbert basis and
minimal counts must equal Normaliz's in both modes, zsolve's, the driver's number of solutions
and the instance README's count. A markdown table goes to stdout, progress to stderr; the exit
status is 1 when a check failed.
"""

import argparse
import datetime
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from pathlib import Path

from bench import (format_ratio, format_seconds, generate, read_zsolve_matrix, readme_counts,
                   tool_versions, write_system)
from structure_times import normaliz_input

ROOT = Path(__file__).resolve().parent.parent
INSTANCES = ROOT / "bench" / "instances"
DEFAULT_INSTANCES = ["h03_4ti2_magic33", "h04_4ti2_magic44", "h06_nmz_2equations",
                     "h07_nmz_birkhoff6", "h08_4ti2_magic55", "i05_nmz_inhom_eq", "i08_nmz_pet"]
# (equations, unknowns, homogeneous, variants)
DEFAULT_GENERATED = [(4, 10, False, 1), (4, 11, False, 1), (4, 10, True, 1), (4, 12, True, 3)]
VARIANT_SEED_STEP = 10000  # far from every seed 1000*m+n(+500) of bench.py
REPEAT_BELOW = 2.0  # a run at most this long is repeated (default --runs)
TIME = "/usr/bin/time"
OUTCOMES = {1: "stopped", 2: "too large", 3: "out of memory"}
TOOLS = ["engine", "driver", "nmz-d", "nmz-P", "zsolve"]


def generate_variant(m, n, homogeneous, variant):
    """bench.py's generate(m, n, homogeneous) for variant 0; variant k draws the same way from
    its seed moved by k * VARIANT_SEED_STEP."""
    return generate(m, n, homogeneous, VARIANT_SEED_STEP * variant)


class System:
    def __init__(self, name, folder, known=None):
        self.name = name
        self.folder = folder
        self.A = [list(row) for row in read_zsolve_matrix(folder / "system.mat")]
        self.b = list(read_zsolve_matrix(folder / "system.rhs")[0])
        self.m, self.n = len(self.A), len(self.A[0])
        self.homogeneous = all(v == 0 for v in self.b)
        self.known = known  # the README's count: Hilbert basis, or minimal solutions


class Run:
    def __init__(self, seconds, timed_out=False, exit_code=None, peak_kb=None, stdout=""):
        self.seconds = seconds  # inf when killed at the limit
        self.timed_out = timed_out
        self.exit_code = exit_code  # negative: the signal that ended it
        self.peak_kb = peak_kb
        self.stdout = stdout
        self.counts = None  # (hilbert, minimal) read from its output, or None
        self.own_seconds = None  # the engine's own time
        self.failure = None  # why it gave no answer, for the table

    @property
    def ok(self):
        return not self.timed_out and self.failure is None


def run_once(argv, cpus, limit, work, memory, stdout_path=None, cwd=None):
    """Runs argv pinned to cpus in a session of its own, killed as a group past the limit."""
    command = ["taskset", "-c", ",".join(map(str, cpus))] + argv
    report = work / "time.report"
    if memory:
        report.unlink(missing_ok=True)
        command = [TIME, "-f", "%M", "-o", str(report)] + command
    out = open(stdout_path, "w") if stdout_path else subprocess.PIPE
    start = time.perf_counter()
    proc = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=out,
                            stderr=subprocess.DEVNULL, text=True, cwd=cwd,
                            start_new_session=True)
    try:
        text, _ = proc.communicate(timeout=limit)
        seconds = time.perf_counter() - start
    except BaseException as error:
        # Not reaped yet, so the group id still belongs to this run.
        try:
            os.killpg(proc.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        proc.wait()
        if not isinstance(error, subprocess.TimeoutExpired):
            raise
        return Run(float("inf"), timed_out=True)
    finally:
        if stdout_path:
            out.close()
    peak = None
    exit_code = proc.returncode
    if memory and report.is_file():
        lines = report.read_text(errors="replace").split("\n")
        for line in lines:
            match = re.match(r"Command (?:terminated|exited) by signal (\d+)", line)
            if match:
                exit_code = -int(match.group(1))
        numbers = [line for line in lines if line.strip().isdigit()]
        if numbers:
            peak = int(numbers[-1])
    return Run(seconds, exit_code=exit_code, peak_kb=peak, stdout=text or "")


def best_of(make_run, runs):
    """The fastest of up to `runs` runs (None: one when it took over REPEAT_BELOW seconds, else
    three); a failed or killed run ends the series and is the answer."""
    wanted = runs or 3
    best, peak = None, None
    for k in range(wanted):
        run = make_run()
        if run.peak_kb is not None:
            peak = max(peak or 0, run.peak_kb)
        if not run.ok:
            return run
        if best is None or run.seconds < best.seconds:
            best = run
        if runs is None and run.seconds > REPEAT_BELOW:
            break
    best.peak_kb = peak
    return best


def engine_run(system, cpus, args, work):
    def once():
        argv = [str(args.engine), str(system.folder / "system.eq"), "--threads", str(len(cpus))]
        run = run_once(argv, cpus, args.limit, work, memory=True)
        if run.timed_out:
            return run
        first = run.stdout.split("\n", 1)[0]
        done = re.match(r"engine hilbert (\d+) minimal (\d+) seconds ([0-9.]+)", first)
        declined = re.match(r"engine outcome (\d+)", first)
        if done and run.exit_code == 0:
            run.counts = (int(done.group(1)), int(done.group(2)))
            run.own_seconds = float(done.group(3))
        elif declined:
            run.failure = OUTCOMES.get(int(declined.group(1)), f"outcome {declined.group(1)}")
        else:
            run.failure = f"exit {run.exit_code}"
        return run
    return best_of(once, args.runs)


def driver_run(system, cpus, args, work):
    output = work / "driver.out"

    def once():
        run = run_once([str(args.driver), str(system.folder / "system.eq")], cpus, args.limit,
                       work, memory=False, stdout_path=output)
        if run.timed_out:
            return run
        if run.exit_code != 0:
            run.failure = f"exit {run.exit_code}"
            return run
        solutions = 0
        with open(output, errors="replace") as lines:
            for line in lines:
                if line.strip() and line.strip() != "Hsize 1":
                    solutions += 1
        # The driver lists the Hilbert basis, or the minimal solutions of A x = b.
        run.counts = (solutions, 0) if system.homogeneous else (None, solutions)
        return run
    return best_of(once, args.runs)


def normaliz_counts(path, homogeneous):
    """(Hilbert basis, minimal) from the summary at the head of a Normaliz .out file."""
    head = path.read_text(errors="replace").split("\n****", 1)[0]

    def count(label):
        match = re.search(r"^(\d+) " + re.escape(label) + r"$", head, re.MULTILINE)
        return int(match.group(1)) if match else None
    if homogeneous:
        hilbert = count("Hilbert basis elements")
        return None if hilbert is None else (hilbert, 0)
    minimal = count("module generators")
    if minimal is None:
        return None
    return (count("Hilbert basis elements of recession monoid") or 0, minimal)


def normaliz_run(system, cpus, args, work, mode):
    folder = work / "normaliz"
    folder.mkdir(exist_ok=True)
    project = folder / "system"
    goals = "HilbertBasis\n" + ("" if system.homogeneous else "ModuleGenerators\n")
    project.with_suffix(".in").write_text(normaliz_input(system.A, system.b) + goals)

    def once():
        output = project.with_suffix(".out")
        output.unlink(missing_ok=True)
        argv = ["normaliz", mode, f"-x={len(cpus)}", str(project)]
        run = run_once(argv, cpus, args.limit, work, memory=True)
        if run.timed_out:
            return run
        if run.exit_code != 0 or not output.is_file():
            run.failure = f"exit {run.exit_code}"
            return run
        run.counts = normaliz_counts(output, system.homogeneous)
        if run.counts is None:
            run.failure = "unread"
        return run
    return best_of(once, args.runs)


def zsolve_run(system, cpus, args, work):
    folder = work / "zsolve"
    folder.mkdir(exist_ok=True)
    project = folder / "system"
    for suffix in ("mat", "rhs", "rel", "sign"):
        shutil.copy(system.folder / f"system.{suffix}", folder)

    def rows(suffix):
        path = project.with_suffix(suffix)
        return int(path.read_text().split()[0]) if path.is_file() else None

    def once():
        for suffix in (".zinhom", ".zhom", ".zfree"):
            project.with_suffix(suffix).unlink(missing_ok=True)
        run = run_once(["4ti2-zsolve", "-q", str(project)], cpus, args.limit, work,
                       memory=False)
        if run.timed_out:
            return run
        hilbert = rows(".zhom")
        minimal = 0 if system.homogeneous else rows(".zinhom")
        if run.exit_code != 0 or hilbert is None or minimal is None:
            run.failure = f"exit {run.exit_code}"
        else:
            run.counts = (hilbert, minimal)
        return run
    return best_of(once, args.runs)


def count_text(counts, homogeneous):
    if counts is None:
        return "-"
    hilbert, minimal = counts
    if homogeneous:
        return str(hilbert)
    return f"{minimal} / " + ("?" if hilbert is None else str(hilbert))


def check(system, runs):
    """Mismatches among the counts of all answered runs: {cores: {tool: Run}}."""
    answers = [(f"{tool}@{cores}", run.counts) for cores, tools in runs.items()
               for tool, run in tools.items() if run is not None and run.counts is not None]
    # The engine's answer, else any with both counts, else the driver's.
    reference = next((a for a in answers if a[0].startswith("engine")), None)
    reference = reference or next((a for a in answers if a[1][0] is not None), None)
    reference = reference or (answers[0] if answers else None)
    faults = []
    if reference is not None:
        name, (hilbert, minimal) = reference
        for other, (h, m) in answers:
            if (None not in (h, hilbert) and h != hilbert) or m != minimal:
                faults.append(f"{other} {count_text((h, m), system.homogeneous)}"
                              f" vs {name} {count_text((hilbert, minimal), system.homogeneous)}")
        if system.known is not None:
            found = hilbert if system.homogeneous else minimal
            if found != system.known:
                faults.append(f"{name} {found} vs README {system.known}")
    return faults


def time_cell(run, limit):
    if run is None:
        return "skipped"
    if run.timed_out:
        return f">{limit:g}"
    if run.failure is not None:
        return run.failure
    return format_seconds(run.seconds)


def engine_cell(run, limit):
    cell = time_cell(run, limit)
    if run is not None and run.ok and run.own_seconds is not None:
        cell += f" ({format_seconds(run.own_seconds)})"
    return cell


def ratio_cell(numerator, denominators, limit):
    """numerator / the fastest of denominators; against a timeout, a bound."""
    if numerator is None or (not numerator.ok and not numerator.timed_out):
        return "-"
    answered = [d.seconds for d in denominators if d is not None and d.ok]
    killed = [d for d in denominators if d is not None and d.timed_out]
    if numerator.ok and answered:
        best = min(answered)
        return format_ratio(numerator.seconds / best) if best > 0 else "-"
    if numerator.timed_out and answered:
        return ">" + format_ratio(limit / min(answered))
    if numerator.ok and killed and len(killed) == len([d for d in denominators if d]):
        return "<" + format_ratio(numerator.seconds / limit)
    return "-"


def memory_text(run):
    if run is None or not run.ok or run.peak_kb is None:
        return "-"
    return f"{run.peak_kb / 1024:.1f}"


def table(results, cores, limit):
    per_count = ["engine s", "driver s", "nmz -d s", "nmz -P s", "zsolve s",
                 "engine / nmz", "driver / zsolve", "engine MB", "nmz MB -d / -P"]
    header = ["system", "m x n", "count"]
    for n in cores:
        header += [f"{label} @{n}" for label in per_count]
    header.append("check")
    lines = ["| " + " | ".join(header) + " |",
             "|---|---:|---:|" + "---:|" * (len(per_count) * len(cores)) + "---|"]
    for system, runs, faults in results:
        answered = [run.counts for tool in TOOLS for n in cores
                    for run in [runs[n].get(tool)] if run is not None and run.counts is not None]
        counts = next((c for c in answered if c[0] is not None),
                      answered[0] if answered else None)
        row = [system.name, f"{system.m}x{system.n}", count_text(counts, system.homogeneous)]
        for n in cores:
            r = runs[n]
            row += [engine_cell(r["engine"], limit), time_cell(r["driver"], limit),
                    time_cell(r["nmz-d"], limit), time_cell(r["nmz-P"], limit),
                    time_cell(r["zsolve"], limit),
                    ratio_cell(r["engine"], [r["nmz-d"], r["nmz-P"]], limit),
                    ratio_cell(r["driver"], [r["zsolve"]], limit),
                    memory_text(r["engine"]),
                    f"{memory_text(r['nmz-d'])} / {memory_text(r['nmz-P'])}"]
        row.append("**MISMATCH**: " + "; ".join(faults) if faults else "ok")
        lines.append("| " + " | ".join(row) + " |")
    return "\n".join(lines)


def parse_cores(text, available):
    cores = []
    for token in text.split(","):
        n = min(int(token), len(available))
        if n < 1:
            raise ValueError(token)
        if n not in cores:
            cores.append(n)
    return cores


def default_systems(work):
    known = readme_counts(INSTANCES)
    systems = [System(name, INSTANCES / name, known.get(name)) for name in DEFAULT_INSTANCES]
    for m, n, homogeneous, variants in DEFAULT_GENERATED:
        for k in range(variants):
            name = f"gen_{m}x{n}" + ("_hom" if homogeneous else "") + (f"_s{k}" if k else "")
            folder = work / "gen" / name
            write_system(folder, *generate_variant(m, n, homogeneous, k))
            systems.append(System(name, folder))
    return systems


def main():
    parser = argparse.ArgumentParser(
        description="the engine and the driver against Normaliz and 4ti2-zsolve")
    parser.add_argument("--cores", default="1,8",
                        help="core counts, each capped at this script's affinity")
    parser.add_argument("--limit", type=float, default=120.0, help="seconds per run")
    parser.add_argument("--runs", type=int, default=None,
                        help="runs per measurement (default: 1 over 2 s, else 3)")
    parser.add_argument("--engine", type=Path, default=ROOT / "build" / "structure_engine")
    parser.add_argument("--driver", type=Path, default=ROOT / "build" / "brenvik")
    parser.add_argument("folders", nargs="*", type=Path)
    args = parser.parse_args()
    args.engine, args.driver = args.engine.resolve(), args.driver.resolve()

    available = sorted(os.sched_getaffinity(0))
    try:
        cores = parse_cores(args.cores, available)
    except ValueError:
        print(f"engine_peers: --cores takes counts such as 1,8, not '{args.cores}'",
              file=sys.stderr)
        return 2
    if not os.access(TIME, os.X_OK):
        print(f"engine_peers: {TIME} (GNU time) is needed for peak memory", file=sys.stderr)
        return 2

    with tempfile.TemporaryDirectory(prefix="engine_peers.") as temp:
        work = Path(temp)
        if args.folders:
            known = readme_counts(INSTANCES)
            systems = [System(f.resolve().name, f.resolve(), known.get(f.resolve().name))
                       if f.resolve().parent == INSTANCES
                       else System(f.resolve().name, f.resolve()) for f in args.folders]
        else:
            systems = default_systems(work)
        started = time.monotonic()
        results = []
        for i, system in enumerate(systems, 1):
            runs = {}
            zsolve_killed = False
            for n in cores:
                cpus = available[:n]
                print(f"[{i}/{len(systems)}] {system.name} ({system.m}x{system.n}) @{n}:",
                      end="", file=sys.stderr, flush=True)
                r = {}
                for tool in TOOLS:
                    if tool == "zsolve" and zsolve_killed:
                        run = Run(float("inf"), timed_out=True)
                    elif tool == "engine":
                        run = engine_run(system, cpus, args, work)
                    elif tool == "driver":
                        run = driver_run(system, cpus, args, work)
                    elif tool == "zsolve":
                        run = zsolve_run(system, cpus, args, work)
                        zsolve_killed = run.timed_out
                    else:
                        run = normaliz_run(system, cpus, args, work, "-" + tool[-1])
                    r[tool] = run
                    print(f" {tool} {time_cell(run, args.limit)}", end="", file=sys.stderr,
                          flush=True)
                print(file=sys.stderr, flush=True)
                runs[n] = r
            faults = check(system, runs)
            for fault in faults:
                print(f"  MISMATCH {system.name}: {fault}", file=sys.stderr, flush=True)
            results.append((system, runs, faults))
        elapsed = time.monotonic() - started

    stamp = datetime.datetime.now().strftime("%Y-%m-%d %H:%M")
    print(f"Engine and driver against Normaliz and 4ti2-zsolve, {stamp}, {os.cpu_count()} cores"
          f" ({len(available)} in this script's affinity), {tool_versions()};"
          f" limit {args.limit:g} s per run, {elapsed / 60:.1f} min in all.")
    print()
    print(table(results, cores, args.limit))
    print()
    print("- @N: every run pinned with `taskset -c` to the first N processors of the script's"
          " affinity; engine = `structure_engine SYSTEM.eq --threads N`, driver = `brenvik"
          " SYSTEM.eq`, nmz = `normaliz -d|-P -x=N` (HilbertBasis, ModuleGenerators when"
          " inhomogeneous), zsolve = `4ti2-zsolve -q`.")
    print("- Wall seconds of the whole process, best of "
          + (f"{args.runs} runs" if args.runs else
             f"3 runs (1 when a run takes over {REPEAT_BELOW:g} s)")
          + f"; the engine's own time in parentheses; `>{args.limit:g}` = killed at the limit"
          "; `too large` = the engine declined (an entry beyond 64 bits).")
    print("- engine / nmz is against the faster Normaliz mode; `>r` or `<r` is a bound against"
          " a timeout. MB = peak resident set size (GNU time).")
    print("- count: homogeneous, the Hilbert basis; inhomogeneous, minimal solutions / Hilbert"
          " basis of the recession monoid. check: every answered run and the README agree.")
    mismatches = [system.name for system, _, faults in results if faults]
    if mismatches:
        print(f"- **MISMATCH in {len(mismatches)} of {len(results)} systems**: "
              + ", ".join(mismatches) + ".")
    else:
        print(f"- All counts agree on {len(results)} systems.")
    return 1 if mismatches else 0


if __name__ == "__main__":
    sys.exit(main())
