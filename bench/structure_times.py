#!/usr/bin/env python3
"""Wall times of the structure helper by algorithm and of Normaliz by mode, per system.

    bench/structure_times.py [--helper PATH] [--threads N] [--runs N] FOLDER...

Each FOLDER holds system.mat and system.rhs (4ti2's files, as bench/instances and the
generated systems of bench/run.sh have them). The helper (default build/brenvik-structure)
runs once per algorithm (dual, primal, library) and prints which algorithm answered and how
many rows; Normaliz runs with -d, -N and its default choice, on N threads (-x=N). Times are
the best of --runs runs; a run past --limit seconds is killed and shown as inf. Pin the script itself with taskset to choose the processors.
"""

import argparse
import pathlib
import subprocess
import tempfile
import time


def read_matrix(path):
    numbers = [int(t) for t in path.read_text().split()]
    rows, cols = numbers[0], numbers[1]
    return [numbers[2 + i * cols:2 + (i + 1) * cols] for i in range(rows)]


def helper_input(A, b):
    flag = 0 if all(v == 0 for v in b) else 1
    lines = [f"{flag} {len(A)} {len(A[0])}"]
    lines += [" ".join(map(str, row + [rhs])) for row, rhs in zip(A, b)]
    return "\n".join(lines) + "\n"


def normaliz_input(A, b):
    homogeneous = all(v == 0 for v in b)
    lines = [f"amb_space {len(A[0])}",
             f"{'equations' if homogeneous else 'inhom_equations'} {len(A)}"]
    lines += [" ".join(map(str, row if homogeneous else row + [-rhs])) for row, rhs in zip(A, b)]
    return "\n".join(lines) + "\n"


def timed(argv, limit, stdin_text=None, runs=1):
    best, out = None, ""
    for _ in range(runs):
        start = time.monotonic()
        try:
            done = subprocess.run(argv, input=stdin_text, capture_output=True, text=True,
                                  timeout=limit)
        except subprocess.TimeoutExpired:
            return float("inf"), ""
        elapsed = time.monotonic() - start
        best = elapsed if best is None else min(best, elapsed)
        out = done.stdout
    return best, out


def helper_run(helper, algorithm, threads, text, runs, limit):
    # The helper insists on knowing its parent: a shell that stays the parent passes its pid.
    argv = ["sh", "-c", f'"$0" {algorithm} {threads} $$ ; exit $?', helper]
    seconds, out = timed(argv, limit, text, runs)
    lines = out.splitlines()
    head = lines[0] if lines else "(nothing)"
    rows = ""
    if head.startswith("structure") and len(lines) > 1:
        h = int(lines[1])
        m = int(lines[2 + h])
        rows = f" H={h} M={m}"
    return f"{algorithm}: {seconds:.2f}s ({head}{rows})"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--helper", default="build/brenvik-structure")
    parser.add_argument("--threads", type=int, default=1)
    parser.add_argument("--runs", type=int, default=1)
    parser.add_argument("--limit", type=float, default=60, help="seconds per run")
    parser.add_argument("--no-normaliz", action="store_true")
    parser.add_argument("--algorithms", default="dual,primal,library",
                        help="the helper's algorithms to time (empty: none)")
    parser.add_argument("folders", nargs="+")
    args = parser.parse_args()
    for folder in map(pathlib.Path, args.folders):
        A = read_matrix(folder / "system.mat")
        b = read_matrix(folder / "system.rhs")[0]
        text = helper_input(A, b)
        parts = [helper_run(args.helper, a, args.threads, text, args.runs, args.limit)
                 for a in args.algorithms.split(",") if a]
        if not args.no_normaliz:
            with tempfile.TemporaryDirectory() as work:
                project = pathlib.Path(work) / "system"
                project.with_suffix(".in").write_text(normaliz_input(A, b))
                for mode in ("-d", "-N", ""):
                    argv = ["normaliz", f"-x={args.threads}"] + ([mode] if mode else [])
                    seconds, _ = timed(argv + [str(project)], args.limit, runs=args.runs)
                    parts.append(f"nmz {mode or 'default'}: {seconds:.2f}s")
        print(f"{folder.name}: " + "; ".join(parts), flush=True)


if __name__ == "__main__":
    main()
