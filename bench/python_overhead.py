#!/usr/bin/python3
"""The cost of a call of the Python module against a run of the command line, and against
Normaliz used from Python the way its command line allows (an input file written, the program
run, its output file read), on the small benchmark instances (those of bench/run.sh --quick).

Usage: bench/python_overhead.py [--build DIR] [--runs N] [--no-normaliz]
Prints a markdown table of median wall times in milliseconds; progress goes to stderr.
"""

import argparse
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
import bench  # noqa: E402  (the benchmark's instance list and Normaliz input)


def median_ms(call, runs):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        call()
        times.append(time.perf_counter() - start)
    return 1000 * statistics.median(times)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", type=Path, default=HERE.parent / "build",
                        help="the build directory with brenvik and python/brenvik")
    parser.add_argument("--runs", type=int, default=20, help="runs a median is taken of")
    parser.add_argument("--no-normaliz", action="store_true", help="leave Normaliz out")
    args = parser.parse_args()
    sys.path.insert(0, str(args.build / "python"))
    import brenvik

    cli = str(args.build / "brenvik")
    systems = [s for s in bench.benchmark_systems(HERE / "instances") if bench.small(s)]
    header = ["system", "m x n", "solutions", "command line ms", "solve() ms",
              "read() + solve() ms", "command line / solve()"]
    if not args.no_normaliz:
        header += ["normaliz via files ms", "normaliz / solve()"]
    print("| " + " | ".join(header) + " |")
    print("|" + "---|" * len(header))
    work = Path(tempfile.mkdtemp(prefix="brenvik-overhead-"))
    for s in systems:
        print(f"{s.name} ...", file=sys.stderr)
        path = s.folder / "system.eq"
        A, b = brenvik.read(path)
        count = len(brenvik.solve(A, b))
        run_cli = lambda: subprocess.run([cli, str(path)], stdout=subprocess.DEVNULL, check=True)
        cli_ms = median_ms(run_cli, args.runs)
        solve_ms = median_ms(lambda: brenvik.solve(A, b), args.runs)
        read_solve_ms = median_ms(lambda: brenvik.solve(*brenvik.read(path)), args.runs)
        row = [s.name, f"{s.m}x{s.n}", str(count), f"{cli_ms:.2f}", f"{solve_ms:.2f}",
               f"{read_solve_ms:.2f}", f"{cli_ms / solve_ms:.1f}"]
        if not args.no_normaliz:
            project = work / s.name
            mode = ["-d"] if s.homogeneous else []

            def run_normaliz():
                bench.write_normaliz_input(project.with_suffix(".in"), s.A, s.b)
                subprocess.run(["normaliz", "-x=1", *mode, str(project)],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
                project.with_suffix(".out").read_text()

            nmz_ms = median_ms(run_normaliz, args.runs)
            row += [f"{nmz_ms:.2f}", f"{nmz_ms / solve_ms:.1f}"]
        print("| " + " | ".join(row) + " |", flush=True)


if __name__ == "__main__":
    main()
