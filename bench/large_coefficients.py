#!/usr/bin/env python3
"""brenvik against `4ti2-zsolve -p gmp` on seeded random systems with large coefficients.

Every system gets a scale from SCALES; its nonzero coefficients are log-uniform in [1, scale]
with random signs, so one system mixes small and large ones, and its largest is within a factor
REACH of the scale. About a third of the systems are homogeneous; the others have b = A x for a
small nonnegative x, or a random b. Each system is solved by brenvik and by zsolve in arbitrary
precision under a time limit and classified (CLASSES). A markdown table of the counts per class,
scale and kind of right-hand side goes to stdout, then every system that is not plainly ok, with
its text, its class, what differs and the solver's stderr. Progress goes to stderr. The exit
status is 1 when a system is wrong or a solver fault.

    bench/large_coefficients.py [--count N] [--seed S] [--limit SECONDS] [--jobs J]

System k of a run has seed S + k, so `--seed S+k --count 1` runs it alone.
"""

import argparse
import concurrent.futures
import math
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, str(Path(__file__).resolve().parent))
import bench  # noqa: E402  (the generator, the zsolve files and the version line)

ROOT = Path(__file__).resolve().parent.parent

INT32_MAX = 2**31 - 1
INT32_MIN = -(2**31)
SCALES = [10**4, 10**6, 10**8, INT32_MAX]
SCALE_NAMES = {10**4: "1e4", 10**6: "1e6", 10**8: "1e8", INT32_MAX: "2^31-1"}
EQUATIONS = [1, 3]  # the ranges drawn from; --equations and --unknowns set them
UNKNOWNS = [2, 5]
ZERO_SHARE = 0.4
# A system whose largest coefficient stays below scale / REACH gets one redrawn in
# [scale / REACH, scale].
REACH = 10
HOMOGENEOUS_SHARE = 1 / 3
COMBINATION_SHARE = 1 / 3  # b = A x; the rest get a random b
COMBINATION_ENTRY = 3  # the entries of x are drawn from [0, 3]
COMBINATION_TRIES = 20  # draws of x before a random b is taken instead

RHS_KINDS = ["b = 0", "b = A x", "b random"]

# The classes, in the table's order, and which of them fail the run.
CLASSES = [
    ("ok", "the same minimal solutions, at least one"),
    ("no solution", "neither finds a solution (for b = 0: none but x = 0)"),
    ("ok, stderr", "ok or no solution, but the solver wrote to stderr"),
    ("wrong", "the solution sets differ, or the solver printed a repeated, non-minimal or"
     " non-solution vector"),
    ("solver fault", "nonzero exit status, a signal, or a stdout line that is neither a"
     " solution line nor `Hsize 1`"),
    ("solver timeout", "the solver killed at the limit, zsolve not"),
    ("both timeout", "both killed at the limit"),
    ("zsolve timeout", "zsolve killed at the limit; the solver's vectors checked on their own"),
    ("zsolve failure", "zsolve failed or wrote vectors that do not solve the system; the"
     " solver's vectors checked on their own"),
]
FAILING = {"wrong", "solver fault"}
PLAIN = {"ok", "no solution"}

# A solver's vectors are checked for pairwise minimality only up to this many.
MINIMALITY_LIMIT = 2000
# Vectors shown per kind of difference.
SHOWN = 3


class Rng:
    """bench.py's SplitMix64 with the draws this generator needs."""

    def __init__(self, seed):
        self.source = bench.SplitMix64(seed)

    def uniform(self):
        return (self.source.next() >> 11) / 2.0**53

    def randint(self, lo, hi):
        return self.source.randint(lo, hi)

    def choice(self, items):
        return items[self.randint(0, len(items) - 1)]

    def magnitude(self, low, high):
        """Log-uniform in [low, high]."""
        value = round(math.exp(math.log(low) + self.uniform() * (math.log(high) - math.log(low))))
        return min(high, max(low, value))

    def signed(self, low, high):
        return self.magnitude(low, high) * (1 if self.randint(0, 1) else -1)


class System:
    def __init__(self, seed, scale, kind, A, b):
        self.seed = seed
        self.scale = scale
        self.kind = kind
        self.A = A
        self.b = b
        self.m = len(A)
        self.n = len(A[0])
        self.homogeneous = all(v == 0 for v in b)

    def text(self):
        """The input brenvik reads, as bench.write_system writes it."""
        return ",\n".join(" ".join(map(str, row)) + " = " + str(rhs)
                          for row, rhs in zip(self.A, self.b)) + "."

    def solves(self, x):
        return (len(x) == self.n and all(v >= 0 for v in x)
                and all(sum(a * v for a, v in zip(row, x)) == rhs
                        for row, rhs in zip(self.A, self.b)))


def generate(seed):
    """The system of this seed: EQUATIONS equations in UNKNOWNS unknowns (1-3 and 2-5 unless
    chosen), about 40% zero coefficients,
    no zero row, the largest magnitude in [scale / REACH, scale]; every number within 32
    bits."""
    rng = Rng(seed)
    m, n = rng.randint(*EQUATIONS), rng.randint(*UNKNOWNS)
    scale = rng.choice(SCALES)
    A = []
    while len(A) < m:
        row = [0 if rng.uniform() < ZERO_SHARE else rng.signed(1, scale) for _ in range(n)]
        if any(row):
            A.append(row)
    if max(abs(a) for row in A for a in row) < scale // REACH:
        nonzero = [(i, j) for i in range(m) for j in range(n) if A[i][j]]
        i, j = rng.choice(nonzero)
        A[i][j] = rng.signed(scale // REACH, scale)
    draw = rng.uniform()
    if draw < HOMOGENEOUS_SHARE:
        return System(seed, scale, "b = 0", A, [0] * m)
    if draw < HOMOGENEOUS_SHARE + COMBINATION_SHARE:
        for _ in range(COMBINATION_TRIES):
            x = [rng.randint(0, COMBINATION_ENTRY) for _ in range(n)]
            b = [sum(a * v for a, v in zip(row, x)) for row in A]
            if any(b) and all(INT32_MIN <= v <= INT32_MAX for v in b):
                return System(seed, scale, "b = A x", A, b)
    return System(seed, scale, "b random", A, [rng.signed(1, scale) for _ in range(m)])


class Run:
    def __init__(self, seconds, exit_code=None, signal_number=None, timed_out=False,
                 error=None):
        self.seconds = seconds
        self.exit_code = exit_code
        self.signal_number = signal_number
        self.timed_out = timed_out
        self.error = error  # could not be started

    @property
    def ok(self):
        return self.error is None and not self.timed_out and self.exit_code == 0

    def describe(self):
        if self.error is not None:
            return f"not started: {self.error}"
        if self.timed_out:
            return f"timeout after {self.seconds:.1f} s"
        if self.signal_number is not None:
            try:
                return f"killed by {signal.Signals(self.signal_number).name}"
            except ValueError:
                return f"killed by signal {self.signal_number}"
        return f"exit status {self.exit_code}"


class Processes:
    """The process groups running now, so that an interrupt ends them all."""

    def __init__(self):
        self.lock = threading.Lock()
        self.running = set()
        self.stopping = False

    def run(self, argv, cwd, stdout_path, stderr_path, limit, env=None):
        """Runs argv in a session of its own, stdin empty, stdout and stderr into the files;
        past the limit its group is killed."""
        with open(stdout_path, "wb") as out, open(stderr_path, "wb") as err:
            with self.lock:
                if self.stopping:
                    return Run(0.0, error="interrupted")
                start = time.perf_counter()
                try:
                    process = subprocess.Popen(argv, cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                                               stdout=out, stderr=err, start_new_session=True)
                except OSError as e:
                    return Run(0.0, error=str(e))
                self.running.add(process)
            timed_out = False
            try:
                process.wait(timeout=limit)
            except subprocess.TimeoutExpired:
                # Not reaped yet, so the group id is still this process's.
                timed_out = True
                self.kill(process)
                process.wait()
            seconds = time.perf_counter() - start
            with self.lock:
                self.running.discard(process)
        if timed_out:
            return Run(seconds, timed_out=True)
        if process.returncode < 0:
            return Run(seconds, signal_number=-process.returncode)
        return Run(seconds, exit_code=process.returncode)

    @staticmethod
    def kill(process):
        try:
            os.killpg(process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass

    def stop(self):
        with self.lock:
            self.stopping = True
            for process in self.running:
                if process.returncode is None:
                    self.kill(process)


def read_solver_output(data, n):
    """(solutions, malformed lines): a solution line is n integers, each right-aligned in two
    characters and followed by a blank; `Hsize 1` lines are skipped. A last line without its
    line end counts as malformed."""
    text = data.decode(errors="replace")
    lines = text.split("\n")
    last = lines.pop()
    solutions, malformed = [], []
    for line in lines:
        if line == "Hsize 1":
            continue
        try:
            x = tuple(int(t) for t in line.split())
        except ValueError:
            x = None
        if x is None or len(x) != n or "".join(f"{v:2d} " for v in x) != line:
            malformed.append(line)
        else:
            solutions.append(x)
    if last:
        malformed.append(last + "  (no line end)")
    return solutions, malformed


def counted(count):
    return "no solution" if count == 0 else "1 solution" if count == 1 else f"{count} solutions"


def shown(vectors):
    listed = sorted(vectors)
    text = ", ".join("(" + " ".join(map(str, x)) + ")" for x in listed[:SHOWN])
    return text + (f", ... {len(listed) - SHOWN} more" if len(listed) > SHOWN else "")


def own_faults(system, solutions):
    """What is wrong with the solver's vectors regardless of zsolve: repeated ones, ones that
    do not solve the system (or are zero for b = 0), ones above another."""
    faults = []
    distinct = set(solutions)
    if len(distinct) != len(solutions):
        repeated = len(solutions) - len(distinct)
        faults.append(f"{repeated} repeated line" + ("s" if repeated > 1 else ""))
    bad = {x for x in distinct
           if not system.solves(x) or (system.homogeneous and not any(x))}
    if bad:
        faults.append(f"{len(bad)} non-solutions: {shown(bad)}")
    good = sorted(distinct - bad, key=sum)
    if len(good) <= MINIMALITY_LIMIT:
        above = set()
        for i, y in enumerate(good):
            for x in good[:i]:
                if x != y and all(u <= v for u, v in zip(x, y)):
                    above.add(y)
                    break
        if above:
            faults.append(f"{len(above)} not minimal: {shown(above)}")
    return faults


class Result:
    def __init__(self, system):
        self.system = system
        self.solver = None
        self.zsolve = None
        self.stderr = []  # the solver's stderr lines
        self.cls = None
        self.details = []


def solver_environment(args):
    """The solver's environment: this one, with OMP_WAIT_POLICY set unless it is inherited.
    libgomp's threads spin while they wait, and Normaliz's spinning threads in many solvers at
    a time starve each other."""
    if args.omp_wait_policy == "inherit":
        return None
    return dict(os.environ, OMP_WAIT_POLICY=args.omp_wait_policy)


def solve(system, args, processes, work):
    folder = work / f"seed-{system.seed}"
    shutil.rmtree(folder, ignore_errors=True)
    bench.write_system(folder, system.A, system.b)
    result = Result(system)

    result.solver = processes.run([str(args.solver), "system.eq"], folder,
                                  folder / "solver.out", folder / "solver.err", args.limit,
                                  solver_environment(args))
    result.stderr = (folder / "solver.err").read_bytes().decode(errors="replace").splitlines()
    solutions, malformed = None, []
    if result.solver.ok:
        solutions, malformed = read_solver_output((folder / "solver.out").read_bytes(),
                                                  system.n)

    result.zsolve = processes.run([args.zsolve, "-p", "gmp", "-q", "system"], folder,
                                  folder / "zsolve.out", folder / "zsolve.err", args.limit)
    expected, zsolve_fault = None, None
    if result.zsolve.ok:
        output = folder / ("system.zhom" if system.homogeneous else "system.zinhom")
        try:
            rows = bench.read_zsolve_matrix(output) if output.is_file() else None
            if rows is None:
                zsolve_fault = f"no {output.name}"
            elif rows and len(rows[0]) != system.n:
                zsolve_fault = f"{output.name} has {len(rows[0])} columns"
            else:
                expected = set(rows)
                wrong = {x for x in expected if not system.solves(x)}
                if wrong:
                    zsolve_fault = f"{len(wrong)} non-solutions: {shown(wrong)}"
                    expected = None
        except (ValueError, IndexError) as e:
            zsolve_fault = f"{output.name} unreadable: {e}"
    elif not result.zsolve.timed_out:
        zsolve_fault = result.zsolve.describe()
        errors = (folder / "zsolve.err").read_bytes().decode(errors="replace").strip()
        if errors:
            zsolve_fault += ": " + " / ".join(errors.splitlines()[-3:])

    classify(result, solutions, malformed, expected, zsolve_fault)
    return result


def classify(result, solutions, malformed, expected, zsolve_fault):
    system, solver, zsolve = result.system, result.solver, result.zsolve
    details = result.details
    if not solver.ok:
        # The listing's heading line tells how the solver ended.
        if solver.timed_out:
            result.cls = "both timeout" if zsolve.timed_out else "solver timeout"
        else:
            result.cls = "solver fault"
        if zsolve_fault:
            details.append(f"zsolve: {zsolve_fault}")
        elif expected:
            details.append(f"zsolve: {counted(len(expected))}: {shown(expected)}")
        elif expected is not None:
            details.append("zsolve: no solution")
        return
    if malformed:
        result.cls = "solver fault"
        details.append(f"malformed stdout lines ({len(malformed)}): "
                       + "; ".join(repr(line) for line in malformed[:SHOWN]))
        return
    faults = own_faults(system, solutions)
    if expected is not None:
        distinct = set(solutions)
        missing, extra = expected - distinct, distinct - expected
        if missing:
            faults.append(f"{len(missing)} missing: {shown(missing)}")
        if extra and not faults:
            faults.append(f"{len(extra)} extra: {shown(extra)}")
        elif extra:
            faults.append(f"{len(extra)} extra")
    if faults:
        result.cls = "wrong"
        details.extend(faults)
        details.append(f"solver: {counted(len(set(solutions)))}; zsolve: "
                       + (counted(len(expected)) if expected is not None
                          else zsolve_fault or "timeout"))
        return
    if expected is None:
        result.cls = "zsolve timeout" if zsolve.timed_out else "zsolve failure"
        if zsolve_fault:
            details.append(f"zsolve: {zsolve_fault}")
        checked = ", each solving the system, none above another" if solutions else ""
        details.append(f"solver: {counted(len(solutions))} in {solver.seconds:.2f} s{checked}")
        return
    result.cls = "ok" if expected else "no solution"
    if result.stderr:
        count = f": {counted(len(expected))}" if expected else ""
        details.append(f"otherwise {result.cls}{count}")
        result.cls = "ok, stderr"


def scale_name(scale):
    return SCALE_NAMES[scale]


def table(results):
    columns = [("scale " + scale_name(s), lambda r, s=s: r.system.scale == s) for s in SCALES]
    columns += [(kind, lambda r, k=kind: r.system.kind == k) for kind in RHS_KINDS]
    columns.append(("all", lambda r: True))
    lines = ["| class | " + " | ".join(name for name, _ in columns) + " |",
             "|---|" + "---:|" * len(columns)]
    for cls, _ in CLASSES + [("total", None)]:
        chosen = [r for r in results if cls == "total" or r.cls == cls]
        if cls != "total" and not chosen:
            continue
        cells = [str(sum(1 for r in chosen if keep(r))) for _, keep in columns]
        name = f"**{cls}**" if cls in FAILING or cls == "total" else cls
        lines.append(f"| {name} | " + " | ".join(cells) + " |")
    return "\n".join(lines)


def seconds_summary(runs):
    times = sorted(r.seconds for r in runs if r.ok)
    if not times:
        return "none finished"
    return (f"{len(times)} finished, median {times[len(times) // 2]:.3f} s,"
            f" max {times[-1]:.2f} s")


def ended(run):
    return f"{run.seconds:.2f} s" if run.ok else run.describe()


def report(results, args):
    print("# brenvik on large coefficients against `4ti2-zsolve -p gmp`")
    print()
    print(f"{time.strftime('%Y-%m-%d %H:%M')}, {os.cpu_count()} processors,"
          f" {bench.tool_versions()}; {len(results)} systems, seeds {args.seed} to"
          f" {args.seed + args.count - 1}; limit {args.limit:g} s per run, {args.jobs} systems"
          f" at a time; solver {args.solver}"
          + ("." if args.omp_wait_policy == "inherit"
             else f", run with OMP_WAIT_POLICY={args.omp_wait_policy}."))
    print()
    print(table(results))
    print()
    for cls, meaning in CLASSES:
        print(f"- {cls}: {meaning}.")
    print(f"- Systems: {EQUATIONS[0]}-{EQUATIONS[1]} equations in {UNKNOWNS[0]}-{UNKNOWNS[1]}"
          f" unknowns, {ZERO_SHARE:.0%} of the coefficients 0, the others log-uniform in"
          f" [1, scale] with random signs, the largest at least scale/{REACH}; b = 0 for a"
          f" third, b = A x with x in [0, {COMBINATION_ENTRY}]^n for a third, else random,"
          " log-uniform in [1, scale].")
    print(f"- Solver wall times: {seconds_summary([r.solver for r in results])};"
          f" zsolve: {seconds_summary([r.zsolve for r in results])}.")
    others = [r for r in results if r.cls not in PLAIN]
    if not others:
        print()
        print("Every system ok or without solution.")
        return
    print()
    print(f"## The {len(others)} systems not plainly ok")
    for r in others:
        s = r.system
        print()
        print(f"### seed {s.seed}: {r.cls}")
        print()
        print(f"{s.m}x{s.n}, scale {scale_name(s.scale)}, {s.kind}; solver {ended(r.solver)},"
              f" zsolve {ended(r.zsolve)}.")
        print()
        print("```")
        print(s.text())
        print("```")
        for detail in r.details:
            print(f"- {detail}")
        if r.stderr:
            print("- solver stderr:")
            print()
            print("  ```")
            for line in r.stderr:
                print("  " + line)
            print("  ```")


def main():
    parser = argparse.ArgumentParser(
        description="brenvik against 4ti2-zsolve -p gmp on random systems with large"
        " coefficients")
    parser.add_argument("--count", type=int, default=320, help="systems (default 320)")
    parser.add_argument("--seed", type=int, default=1,
                        help="seed of the first system; the others follow (default 1)")
    parser.add_argument("--limit", type=float, default=20.0,
                        help="seconds per run of each program (default 20)")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 1,
                        help="systems at a time (default: the processor count)")
    parser.add_argument("--solver", type=Path, default=ROOT / "build" / "brenvik",
                        help="the brenvik binary (default build/brenvik)")
    parser.add_argument("--zsolve", default="4ti2-zsolve", help="zsolve (default 4ti2-zsolve)")
    parser.add_argument("--equations", type=int, nargs=2, default=list(EQUATIONS), metavar=("MIN", "MAX"),
                        help=f"equations per system (default {EQUATIONS[0]} {EQUATIONS[1]})")
    parser.add_argument("--unknowns", type=int, nargs=2, default=list(UNKNOWNS), metavar=("MIN", "MAX"),
                        help=f"unknowns per system (default {UNKNOWNS[0]} {UNKNOWNS[1]})")
    parser.add_argument("--omp-wait-policy", default="passive",
                        help="OMP_WAIT_POLICY for the solver, or `inherit` (default passive)")
    parser.add_argument("--work", type=Path,
                        help="keep every system's files and outputs here (default: a"
                        " temporary directory, removed at the end)")
    args = parser.parse_args()
    EQUATIONS[:] = args.equations
    UNKNOWNS[:] = args.unknowns
    if args.count < 1 or args.jobs < 1 or args.limit <= 0:
        parser.error("--count and --jobs must be positive, --limit above 0")
    args.solver = args.solver.resolve()
    if not os.access(args.solver, os.X_OK):
        print(f"large_coefficients: no executable solver at {args.solver}", file=sys.stderr)
        return 2
    if shutil.which(args.zsolve) is None:
        print(f"large_coefficients: {args.zsolve} not found", file=sys.stderr)
        return 2

    if args.work is not None:
        work = args.work.resolve()
        work.mkdir(parents=True, exist_ok=True)
    else:
        work = Path(tempfile.mkdtemp(prefix="brenvik-large-"))
    systems = [generate(args.seed + k) for k in range(args.count)]
    processes = Processes()
    results = []
    pool = concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs)
    try:
        futures = [pool.submit(solve, s, args, processes, work) for s in systems]
        for done, future in enumerate(concurrent.futures.as_completed(futures), 1):
            r = future.result()
            results.append(r)
            print(f"[{done}/{len(systems)}] seed {r.system.seed}"
                  f" ({r.system.m}x{r.system.n}, {scale_name(r.system.scale)},"
                  f" {r.system.kind}): {r.cls}", file=sys.stderr, flush=True)
    except BaseException:
        processes.stop()
        raise
    finally:
        pool.shutdown(wait=True, cancel_futures=True)
        if args.work is None:
            shutil.rmtree(work, ignore_errors=True)
    results.sort(key=lambda r: r.system.seed)
    report(results, args)
    return 1 if any(r.cls in FAILING for r in results) else 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except KeyboardInterrupt:
        sys.exit(130)
