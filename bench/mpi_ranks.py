#!/usr/bin/env python3
"""brenvik-mpi under mpirun on 1, 2 and 4 ranks against brenvik, on the same processors, with
the structure left to the engine (BRENVIK_STRUCTURE=engine), as wall times measured in one run
on one machine.

    bench/mpi_ranks.py [--cpus N] [--ranks 1,2,4] [--runs N] [--limit S] [--driver PATH]
                       [--mpi PATH] [FOLDER...]

Each FOLDER holds system.eq (as bench/instances has them); without FOLDERs: h06, h07 and h08
of bench/instances. Every run is pinned with taskset to the first --cpus processors (default 8)
of this script's affinity: brenvik (build/brenvik) takes them all, and brenvik-mpi
(build/brenvik-mpi, built with -DBRENVIK_MPI=ON) runs as `mpirun -q --bind-to none --mca pml ob1
-np R`, its R ranks splitting them (R x CPUS/R threads; ob1: Open MPI's own transports, which
start in a tenth of the time UCX takes to be probed). A time is the wall time of the whole command, best
of --runs runs (default 3), mpirun's start and end included: the column `mpirun` is that of
`mpirun -np R true` alone. From BRENVIK_MPI_REPORT come the group's collective calls and the
bytes all ranks sent each other. Each run's standard output, standard error and exit status
must be brenvik's. A markdown table goes to stdout, progress to stderr; the exit status is 1
when a check failed.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

from bench import format_ratio, format_seconds

ROOT = Path(__file__).resolve().parent.parent
INSTANCES = ROOT / "bench" / "instances"
DEFAULT_INSTANCES = ["h06_nmz_2equations", "h07_nmz_birkhoff6", "h08_4ti2_magic55"]


class Run:
    def __init__(self, seconds, stdout=b"", stderr=b"", status=None, timed_out=False):
        self.seconds = seconds
        self.stdout = stdout
        self.stderr = stderr
        self.status = status
        self.timed_out = timed_out
        self.calls = None
        self.sent = None


def run_once(argv, cpus, limit, env):
    command = ["taskset", "-c", ",".join(map(str, cpus))] + argv
    start = time.perf_counter()
    try:
        proc = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True,
                              timeout=limit, env=env)
    except subprocess.TimeoutExpired:
        return Run(float("inf"), timed_out=True)
    return Run(time.perf_counter() - start, proc.stdout, proc.stderr, proc.returncode)


def best_of(make_run, runs):
    best = None
    for _ in range(runs):
        run = make_run()
        if run.timed_out:
            return run
        if best is None or run.seconds < best.seconds:
            best = run
    return best


def mpirun_argv(ranks, program):
    argv = ["mpirun", "-q", "--bind-to", "none", "--oversubscribe", "--mca", "pml", "ob1", "-np",
            str(ranks)]
    if os.geteuid() == 0:
        argv.append("--allow-run-as-root")
    return argv + program


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("folders", nargs="*", type=Path)
    parser.add_argument("--cpus", type=int, default=8)
    parser.add_argument("--ranks", default="1,2,4")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--limit", type=float, default=300)
    parser.add_argument("--driver", type=Path, default=ROOT / "build" / "brenvik")
    parser.add_argument("--mpi", type=Path, default=ROOT / "build" / "brenvik-mpi")
    args = parser.parse_args()
    if shutil.which("mpirun") is None or not args.mpi.is_file():
        sys.exit("bench/mpi_ranks.py: needs mpirun and brenvik-mpi (-DBRENVIK_MPI=ON)")
    affinity = sorted(os.sched_getaffinity(0))
    if len(affinity) < args.cpus:
        sys.exit(f"bench/mpi_ranks.py: {args.cpus} processors wanted, {len(affinity)} here")
    cpus = affinity[:args.cpus]
    ranks = [int(r) for r in args.ranks.split(",")]
    folders = args.folders or [INSTANCES / name for name in DEFAULT_INSTANCES]

    env = dict(os.environ, BRENVIK_STRUCTURE="engine")
    failed = False
    print(f"brenvik on {len(cpus)} threads against brenvik-mpi on R ranks x {len(cpus)}/R "
          f"threads, processors {cpus[0]}-{cpus[-1]}, best of {args.runs}; seconds, "
          "ratio brenvik-mpi / brenvik, collective calls, bytes sent by all ranks\n")
    header = ["system", "brenvik"]
    for r in ranks:
        header += [f"{r}x{max(1, len(cpus) // r)}", "ratio", "calls", "bytes", "mpirun"]
    print("| " + " | ".join(header) + " |")
    print("|" + "---|" * len(header))
    startup = {}
    for r in ranks:
        startup[r] = best_of(lambda: run_once(mpirun_argv(r, ["true"]), cpus, args.limit, env),
                             args.runs)
    with tempfile.TemporaryDirectory() as work:
        for folder in folders:
            system = str(folder / "system.eq")
            print(f"{folder.name}: brenvik", file=sys.stderr)
            reference = best_of(lambda: run_once([str(args.driver), system], cpus, args.limit,
                                                 env), args.runs)
            row = [folder.name, format_seconds(reference.seconds)]
            for r in ranks:
                print(f"{folder.name}: brenvik-mpi on {r} ranks", file=sys.stderr)
                report = Path(work) / f"{folder.name}.{r}.report"

                def once():
                    report.unlink(missing_ok=True)
                    run = run_once(mpirun_argv(r, [str(args.mpi), system]), cpus, args.limit,
                                   dict(env, BRENVIK_MPI_REPORT=str(report)))
                    if report.is_file():
                        lines = [line.split() for line in report.read_text().splitlines()]
                        run.calls = max(int(line[3]) for line in lines)
                        run.sent = sum(int(line[5]) for line in lines)
                    return run

                run = best_of(once, args.runs)
                if run.timed_out:
                    row += [f">{args.limit:g}", "", "", "", ""]
                    continue
                same = (run.stdout, run.stderr, run.status) == (
                    reference.stdout, reference.stderr, reference.status)
                if not same:
                    failed = True
                row += [format_seconds(run.seconds) + ("" if same else " **MISMATCH**"),
                        format_ratio(run.seconds / reference.seconds), str(run.calls),
                        str(run.sent), format_seconds(startup[r].seconds)]
            print("| " + " | ".join(row) + " |", flush=True)
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
