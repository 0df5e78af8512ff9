#!/usr/bin/env python3
"""brenvik against its faster peer (`4ti2-zsolve -p gmp` or Normaliz) on hard inputs.

The batch: seeded fresh systems with large coefficients (1-3 equations, 2-7 unknowns, entries up
to 2^31-1 with zeros and small entries mixed in, homogeneous and not), the listed systems that
stalled or failed, and the wide trivial systems x1 + ... + xn = 1. Each is run by brenvik, zsolve
and Normaliz (one thread, its own choice of algorithm) under a time limit; the solution sets are
compared, and a markdown table of the ratios brenvik / faster peer goes to stdout with every case
above 2x (or wrong, or failed). Times below FLOOR seconds count as FLOOR in the ratios (process
start-up). A Normaliz answer from a triangulation whose determinants sum above 10^7 is believed
only where zsolve's agrees (its 3.9.4 can lose the points of a large simplex). Progress goes to stderr; the exit status is 1 when a solution set differs.

    bench/hard_inputs.py [--count N] [--seed S] [--limit SECONDS] [--jobs J] [--only NAMES]

Fresh system k has seed S + k.
"""

import argparse
import concurrent.futures
import os
import re
import shutil
import sys
import tempfile
import time
from pathlib import Path

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, str(Path(__file__).resolve().parent))
import bench  # noqa: E402  (the zsolve and Normaliz files)
import large_coefficients as lc  # noqa: E402  (the generator's draws, processes, output reader)

ROOT = Path(__file__).resolve().parent.parent
INT32_MAX = 2**31 - 1
FLOOR = 0.05
SMALL_SHARE = 0.25  # nonzero coefficients drawn from [1, 9]
ZERO_SHARE = 0.35
SHAPES = [(1, 2, 7), (2, 3, 6), (3, 3, 6)]  # (equations, fewest unknowns, most unknowns)

# The systems that stalled or failed, by name.
LISTED = {
    "two-rows-10": "-191774790 0 -743829 0 = -384293409, 0 -179502174 0 -2 = -1615519566.",
    "three-rows": "0 2147483647 452006 737060929 = 452006, 786914631 5 -113551 -2147483647"
                  " = 1573715711, -3 -4 0 349314 = -6.",
    "primal-fast": "563042693 436954 -1 2 0 0 = 0, 1 -662284 0 -1 359853 0 = 0.",
    "wide-entries": "-947802 0 0 2147483272 668002 0 = 0, 4 341966 2147483647 0 -2147483647 0 = 0,"
                    " 0 2147483647 -963136 351144 1 -883481 = 0.",
}
WIDE = [1000, 3000, 30000, 100000]
TRIANGULATION = re.compile(r"resulting sum of \|det\|s = (\d+)")
POSTPONED_VOLUME = 10**7


def parse(text):
    """(A, b) of a system in the reader's row form."""
    A, b = [], []
    for equation in text.strip().rstrip(".").split(","):
        left, right = equation.split("=")
        A.append([int(t) for t in left.split()])
        b.append(int(right))
    return A, b


class Case:
    def __init__(self, name, A, b, fresh):
        self.name, self.A, self.b, self.fresh = name, A, b, fresh
        self.m, self.n = len(A), len(A[0])
        self.homogeneous = all(v == 0 for v in b)

    def text(self):
        return ", ".join(" ".join(map(str, r)) + " = " + str(v)
                         for r, v in zip(self.A, self.b)) + "."

    def solves(self, x):
        return (len(x) == self.n and all(v >= 0 for v in x)
                and all(sum(a * v for a, v in zip(r, x)) == c for r, c in zip(self.A, self.b)))


def entry(rng):
    if rng.uniform() < ZERO_SHARE:
        return 0
    if rng.uniform() < SMALL_SHARE:
        return rng.randint(1, 9) * (1 if rng.randint(0, 1) else -1)
    return rng.signed(1, INT32_MAX)


def fresh(seed):
    """Fresh system of this seed: a shape of SHAPES, at least one entry above 2^20, b = 0 for a
    third, b = A x (x small) for a third, else random."""
    rng = lc.Rng(seed)
    m, lo, hi = rng.choice(SHAPES)
    n = rng.randint(lo, hi)
    A = []
    while len(A) < m:
        row = [entry(rng) for _ in range(n)]
        if any(row):
            A.append(row)
    if max(abs(a) for r in A for a in r) < 2**20:
        i, j = rng.randint(0, m - 1), rng.randint(0, n - 1)
        A[i][j] = rng.signed(2**20, INT32_MAX)
    draw = rng.uniform()
    if draw < 1 / 3:
        return Case(f"seed-{seed}", A, [0] * m, True)
    if draw < 2 / 3:
        for _ in range(20):
            x = [rng.randint(0, 3) for _ in range(n)]
            b = [sum(a * v for a, v in zip(r, x)) for r in A]
            if any(b) and all(abs(v) <= INT32_MAX for v in b):
                return Case(f"seed-{seed}", A, b, True)
    return Case(f"seed-{seed}", A, [rng.signed(1, INT32_MAX) for _ in range(m)], True)


def cases(args):
    out = [fresh(args.seed + k) for k in range(args.count)]
    out += [Case(name, *parse(text), False) for name, text in LISTED.items()]
    out += [Case(f"wide-{n}", [[1] + [0] * (n - 1)], [1], False) for n in WIDE]
    out += [Case("ones-1000", [[1] * 1000], [1], False)]
    if args.only:
        chosen = set(args.only.split(","))
        out = [c for c in out if c.name in chosen]
    return out


class Outcome:
    def __init__(self, run, solutions=None, fault=None):
        self.run, self.solutions, self.fault = run, solutions, fault
        self.unverified = False

    @property
    def answered(self):
        return self.solutions is not None

    def cell(self):
        if self.run.timed_out:
            return "timeout"
        if not self.answered:
            return "failed"
        return f"{self.run.seconds:.3f}"


def run_ours(case, args, processes, folder):
    run = processes.run([str(args.solver), "system.eq"], folder, folder / "ours.out",
                        folder / "ours.err", args.limit, lc.solver_environment(args))
    if not run.ok:
        return Outcome(run, fault=run.describe())
    solutions, malformed = lc.read_solver_output((folder / "ours.out").read_bytes(), case.n)
    if malformed:
        return Outcome(run, fault=f"{len(malformed)} malformed lines")
    return Outcome(run, solutions)


def run_zsolve(case, args, processes, folder):
    run = processes.run([args.zsolve, "-p", "gmp", "-q", "system"], folder, folder / "z.out",
                        folder / "z.err", args.limit)
    output = folder / ("system.zhom" if case.homogeneous else "system.zinhom")
    if not run.ok or not output.is_file():
        return Outcome(run, fault=run.describe())
    rows = bench.read_zsolve_matrix(output)
    return Outcome(run, [r for r in rows if any(r) or not case.homogeneous])


def run_normaliz(case, args, processes, folder):
    project = folder / "nmz" / "system"
    project.parent.mkdir(exist_ok=True)
    bench.write_normaliz_input(project.with_suffix(".in"), case.A, case.b)
    run = processes.run(["normaliz", "-x=1", str(project)], folder, folder / "n.out",
                        folder / "n.err", args.limit, lc.solver_environment(args))
    output = project.with_suffix(".out")
    if not run.ok or not output.is_file():
        return Outcome(run, fault=run.describe())
    # Its default mode leaves out what it could not compute: no list, no answer.
    if not any(bench.NORMALIZ_LIST.fullmatch(line.strip())
               for line in output.read_text(errors="replace").splitlines()):
        return Outcome(run, fault="no list of solutions")
    found = bench.read_normaliz_output(output, case.homogeneous)
    if found.unreadable:
        return Outcome(run, fault=f"{found.unreadable} unreadable rows")
    outcome = Outcome(run, list(found.solutions))
    # Normaliz 3.9.4 can lose the points of a simplex that it postpones (volume above a
    # tenth of its default bound 10^8): an answer from a larger triangulation is believed only
    # where zsolve's agrees.
    match = TRIANGULATION.search(output.read_text(errors="replace"))
    outcome.unverified = match is not None and int(match.group(1)) > POSTPONED_VOLUME
    return outcome


class Result:
    def __init__(self, case):
        self.case = case
        self.runs = {}
        self.notes = []
        self.ratio = None
        self.wrong = False


def solve(case, args, processes, work):
    folder = work / case.name
    shutil.rmtree(folder, ignore_errors=True)
    bench.write_system(folder, case.A, case.b)
    result = Result(case)
    result.runs["ours"] = run_ours(case, args, processes, folder)
    result.runs["zsolve"] = run_zsolve(case, args, processes, folder)
    if case.n <= args.normaliz_unknowns:
        result.runs["normaliz"] = run_normaliz(case, args, processes, folder)
    judge(result)
    if args.work is None:
        shutil.rmtree(folder, ignore_errors=True)
    return result


def judge(result):
    case, runs = result.case, result.runs
    sets = {}
    for name, outcome in runs.items():
        if not outcome.answered:
            continue
        s = set(outcome.solutions)
        bad = [x for x in s if not case.solves(x)]
        if bad or len(s) != len(outcome.solutions):
            result.notes.append(f"{name}: {len(bad)} non-solutions or repeated lines")
            if name == "ours":
                result.wrong = True
            continue
        sets[name] = s
    if "normaliz" in sets and runs["normaliz"].unverified and sets.get("zsolve") != sets["normaliz"]:
        result.notes.append("normaliz unverified (a large triangulation)")
        del sets["normaliz"]
    if "ours" in sets:
        for name in ("zsolve", "normaliz"):
            if name in sets and sets[name] != sets["ours"]:
                result.wrong = True
                result.notes.append(f"differs from {name}: ours {len(sets['ours'])},"
                                    f" {name} {len(sets[name])}")
    peers = [runs[n].run.seconds for n in ("zsolve", "normaliz") if n in sets]
    if not peers:
        return
    faster = max(min(peers), FLOOR)
    ours = runs["ours"]
    if "ours" in sets:
        result.ratio = max(ours.run.seconds, FLOOR) / faster
    else:
        # Unanswered: at least the time it took to fail or be stopped.
        result.ratio = float("inf") if ours.run.timed_out else max(ours.run.seconds,
                                                                    FLOOR) / faster
        result.notes.append(f"ours: {ours.fault}")
    count = len(next(iter(sets.values())))
    result.notes.append(f"{count} solution" + ("" if count == 1 else "s"))


def ratio_text(ratio):
    if ratio is None:
        return "-"
    return "inf" if ratio == float("inf") else f"{ratio:.2f}"


def report(results, args):
    print("# brenvik on hard inputs against the faster peer")
    print()
    print(f"{time.strftime('%Y-%m-%d %H:%M')}, {os.cpu_count()} processors; {args.count} fresh"
          f" systems from seed {args.seed}, {len(LISTED)} listed, {len(WIDE) + 1} wide;"
          f" limit {args.limit:g} s, {args.jobs} at a time; times below {FLOOR} s count as"
          f" {FLOOR} s in the ratios.")
    print()
    judged = [r for r in results if r.ratio is not None]
    bands = [("<= 1", lambda q: q <= 1), ("1-2", lambda q: 1 < q <= 2),
             ("2-10", lambda q: 2 < q <= 10), ("> 10", lambda q: 10 < q < float("inf")),
             ("unanswered", lambda q: q == float("inf"))]
    print("| ours / faster peer | fresh | listed and wide |")
    print("|---|---:|---:|")
    for label, keep in bands:
        print(f"| {label} | {sum(1 for r in judged if r.case.fresh and keep(r.ratio))} |"
              f" {sum(1 for r in judged if not r.case.fresh and keep(r.ratio))} |")
    neither = [r for r in results if r.ratio is None]
    print(f"| no peer answered | {sum(1 for r in neither if r.case.fresh)} |"
          f" {sum(1 for r in neither if not r.case.fresh)} |")
    wrong = [r for r in results if r.wrong]
    print(f"| **solution sets differ** | {sum(1 for r in wrong if r.case.fresh)} |"
          f" {sum(1 for r in wrong if not r.case.fresh)} |")
    print()
    print("| case | m x n | ours s | zsolve s | normaliz s | ratio | notes |")
    print("|---|---|---:|---:|---:|---:|---|")
    for r in results:
        if r.case.fresh and not r.wrong and (r.ratio is None or r.ratio <= 2):
            continue
        cells = [r.runs[n].cell() if n in r.runs else "-" for n in ("ours", "zsolve", "normaliz")]
        print(f"| {r.case.name} | {r.case.m}x{r.case.n} | " + " | ".join(cells)
              + f" | {ratio_text(r.ratio)} | {'; '.join(r.notes)} |")
    above = [r for r in results if r.ratio is not None and r.ratio > 2]
    print()
    print(f"{len(above)} cases above 2x, {len(wrong)} with differing solution sets.")
    for r in above + [r for r in wrong if r not in above]:
        if r.case.fresh and r.case.n <= 7:
            print(f"- {r.case.name}: `{r.case.text()}`")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--count", type=int, default=300, help="fresh systems (default 300)")
    parser.add_argument("--seed", type=int, default=1000, help="first seed (default 1000)")
    parser.add_argument("--limit", type=float, default=30.0, help="seconds per run (default 30)")
    parser.add_argument("--jobs", type=int, default=4, help="cases at a time (default 4)")
    parser.add_argument("--only", help="run only these cases (names, comma-separated)")
    parser.add_argument("--solver", type=Path, default=ROOT / "build" / "brenvik")
    parser.add_argument("--zsolve", default="4ti2-zsolve")
    parser.add_argument("--normaliz-unknowns", type=int, default=30000,
                        help="Normaliz only up to this many unknowns (default 30000)")
    parser.add_argument("--omp-wait-policy", default="passive")
    parser.add_argument("--work", type=Path, help="keep every case's files here")
    args = parser.parse_args()
    args.solver = args.solver.resolve()
    work = args.work.resolve() if args.work else Path(tempfile.mkdtemp(prefix="brenvik-hard-"))
    work.mkdir(parents=True, exist_ok=True)
    processes = lc.Processes()
    results = []
    pool = concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs)
    try:
        chosen = cases(args)
        futures = [pool.submit(solve, c, args, processes, work) for c in chosen]
        for done, future in enumerate(concurrent.futures.as_completed(futures), 1):
            r = future.result()
            results.append(r)
            print(f"[{done}/{len(chosen)}] {r.case.name}: ratio {ratio_text(r.ratio)}"
                  + (" WRONG" if r.wrong else ""), file=sys.stderr, flush=True)
    except BaseException:
        processes.stop()
        raise
    finally:
        pool.shutdown(wait=True, cancel_futures=True)
        if args.work is None:
            shutil.rmtree(work, ignore_errors=True)
    order = {c.name: k for k, c in enumerate(chosen)}
    results.sort(key=lambda r: order[r.case.name])
    report(results, args)
    return 1 if any(r.wrong for r in results) else 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except KeyboardInterrupt:
        sys.exit(130)
