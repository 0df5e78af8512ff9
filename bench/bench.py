"""Benchmark of brenvik against 4ti2-zsolve; bench/run.sh is the entry point.

For every system: its size, the number of minimal solutions brenvik prints, the known number,
the median wall times of both programs and their ratio, brenvik's peak memory, and whether
brenvik's set of solutions equals the known one.
"""

import argparse
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import time
from pathlib import Path

# A run slower than this is not repeated.
SLOW_SECONDS = 10.0

# Generated systems (equations, unknowns), in the order of growing cost for brenvik.
GENERATED_SIZES = [(1, 4), (1, 6), (2, 5), (2, 7), (3, 8), (3, 10), (4, 10), (3, 11), (4, 11)]
GENERATED_COEFFICIENT = 3  # coefficients drawn from [-3, 3]
GENERATED_ENTRY = 3  # the built-in solution's entries drawn from [0, 3]

# --quick keeps instances with at most this many unknowns and known solutions.
QUICK_UNKNOWNS = 9
QUICK_SOLUTIONS = 100
QUICK_GENERATED_UNKNOWNS = 7

TIME = "/usr/bin/time"


class SplitMix64:
    """A small fixed generator, so that the generated systems never depend on Python's."""

    MASK = (1 << 64) - 1

    def __init__(self, seed):
        self.state = seed & self.MASK

    def next(self):
        self.state = (self.state + 0x9E3779B97F4A7C15) & self.MASK
        z = self.state
        z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & self.MASK
        z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & self.MASK
        return z ^ (z >> 31)

    def randint(self, lo, hi):
        return lo + self.next() % (hi - lo + 1)


def generate(m, n):
    """A system of m equations in n unknowns solved by a random nonnegative x; rows whose
    right-hand side came out negative are negated, so every right-hand side is nonnegative."""
    rng = SplitMix64(1000 * m + n)
    c = GENERATED_COEFFICIENT
    A = [[rng.randint(-c, c) for _ in range(n)] for _ in range(m)]
    x = [rng.randint(0, GENERATED_ENTRY) for _ in range(n)]
    b = [sum(a * v for a, v in zip(row, x)) for row in A]
    for i in range(m):
        if b[i] < 0:
            A[i] = [-a for a in A[i]]
            b[i] = -b[i]
    return A, b


def write_system(folder, A, b):
    """Writes the system as system.eq and as zsolve input system.{mat,rhs,rel,sign}."""
    folder.mkdir(parents=True, exist_ok=True)
    m, n = len(A), len(A[0])
    eq = ",\n".join(" ".join(map(str, row)) + " = " + str(rhs) for row, rhs in zip(A, b))
    (folder / "system.eq").write_text(eq + ".\n")
    rows = "".join(" ".join(map(str, row)) + "\n" for row in A)
    (folder / "system.mat").write_text(f"{m} {n}\n{rows}")
    (folder / "system.rhs").write_text(f"1 {m}\n" + " ".join(map(str, b)) + "\n")
    (folder / "system.rel").write_text(f"1 {m}\n" + " ".join("=" * m) + "\n")
    (folder / "system.sign").write_text(f"1 {n}\n" + " ".join("1" * n) + "\n")


def read_zsolve_matrix(path):
    """The rows of a 4ti2 matrix file ("rows cols" and then the entries)."""
    numbers = [int(t) for t in path.read_text().split()]
    rows, cols = numbers[0], numbers[1]
    entries = numbers[2:]
    if len(entries) != rows * cols:
        raise ValueError(f"{path}: {rows}x{cols} matrix with {len(entries)} entries")
    return [tuple(entries[i * cols:(i + 1) * cols]) for i in range(rows)]


def readme_counts(benchmarks):
    """Known counts from the table in the benchmarks README: folder -> count."""
    counts = {}
    readme = benchmarks / "README"
    if readme.is_file():
        for line in readme.read_text().splitlines():
            match = re.match(r"(\S+)\s+\d+x\d+\s+\S+\s+(\d+)\s", line)
            if match:
                counts[match.group(1)] = int(match.group(2))
    return counts


class System:
    def __init__(self, name, folder, known_count=None, expected=None):
        self.name = name
        self.folder = folder
        A = read_zsolve_matrix(folder / "system.mat")
        self.A = A
        self.b = read_zsolve_matrix(folder / "system.rhs")[0]
        self.m = len(A)
        self.n = len(A[0]) if A else 0
        self.homogeneous = all(v == 0 for v in self.b)
        self.known_count = known_count
        self.expected = expected  # set of solutions from an expected.* file, or None


def benchmark_systems(benchmarks, quick):
    counts = readme_counts(benchmarks)
    systems = []
    for folder in sorted(p for p in benchmarks.iterdir() if p.is_dir()):
        if not (folder / "system.eq").is_file() or not (folder / "system.mat").is_file():
            print(f"skipping {folder}: no system.eq or system.mat", file=sys.stderr)
            continue
        system = System(folder.name, folder, counts.get(folder.name))
        expected = folder / ("expected.zhom" if system.homogeneous else "expected.zinhom")
        if expected.is_file():
            system.expected = set(read_zsolve_matrix(expected))
        if quick:
            count = system.known_count
            if count is None and system.expected is not None:
                count = len(system.expected)
            if system.n > QUICK_UNKNOWNS or (count is not None and count > QUICK_SOLUTIONS):
                continue
        systems.append(system)
    return systems


def generated_systems(work, quick):
    systems = []
    for m, n in GENERATED_SIZES:
        if quick and n > QUICK_GENERATED_UNKNOWNS:
            continue
        name = f"gen_{m}x{n}"
        folder = work / "gen" / name
        write_system(folder, *generate(m, n))
        systems.append(System(name, folder))
    return systems


class Run:
    def __init__(self, seconds, exit_code=None, signal_number=None, timed_out=False,
                 max_rss_kb=None, stdout=None):
        self.seconds = seconds
        self.exit_code = exit_code
        self.signal_number = signal_number
        self.timed_out = timed_out
        self.max_rss_kb = max_rss_kb
        self.stdout = stdout

    @property
    def ok(self):
        return not self.timed_out and self.signal_number is None and self.exit_code == 0

    def describe(self):
        if self.timed_out:
            return "timeout"
        if self.signal_number is not None:
            try:
                name = signal.Signals(self.signal_number).name
            except ValueError:
                name = f"signal {self.signal_number}"
            return f"crashed ({name})"
        return f"exit {self.exit_code}"


def time_works():
    if not os.access(TIME, os.X_OK):
        return False
    probe = subprocess.run([TIME, "-v", "true"], capture_output=True, text=True)
    return "Maximum resident set size" in probe.stderr


class Runner:
    def __init__(self, limit):
        self.limit = limit
        self.use_time = time_works()

    def run(self, argv, stdout_path, stderr_path):
        """Runs argv in a process group of its own with stdout and stderr in the given files;
        past the time limit the group is killed. Peak memory comes from GNU time's report
        when it is installed, else from the rusage of the child."""
        report = stdout_path.with_suffix(".time")
        if self.use_time:
            report.unlink(missing_ok=True)
            argv = [TIME, "-v", "-o", str(report)] + argv
        actions = [
            (os.POSIX_SPAWN_OPEN, 0, os.devnull, os.O_RDONLY, 0),
            (os.POSIX_SPAWN_OPEN, 1, str(stdout_path), os.O_WRONLY | os.O_CREAT | os.O_TRUNC,
             0o644),
            (os.POSIX_SPAWN_OPEN, 2, str(stderr_path), os.O_WRONLY | os.O_CREAT | os.O_TRUNC,
             0o644),
        ]
        timed_out = False

        def on_alarm(_signum, _frame):
            nonlocal timed_out
            timed_out = True
            try:
                os.killpg(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass

        previous = signal.signal(signal.SIGALRM, on_alarm)
        start = time.perf_counter()
        pid = os.posix_spawnp(argv[0], argv, os.environ, file_actions=actions, setsid=True)
        signal.setitimer(signal.ITIMER_REAL, self.limit)
        try:
            # Wait without reaping: while the child is a zombie its group id cannot be reused,
            # so a late alarm still kills nothing but this group.
            os.waitid(os.P_PID, pid, os.WEXITED | os.WNOWAIT)
            seconds = time.perf_counter() - start
        except BaseException:
            # Interrupted (Ctrl-C): the group has a session of its own, so end it here.
            os.killpg(pid, signal.SIGKILL)
            os.waitpid(pid, 0)
            raise
        finally:
            signal.setitimer(signal.ITIMER_REAL, 0)
            signal.signal(signal.SIGALRM, previous)
        _, status, usage = os.wait4(pid, 0)
        if timed_out:
            return Run(seconds, timed_out=True)
        exit_code, signal_number, max_rss = None, None, usage.ru_maxrss
        if os.WIFSIGNALED(status):
            signal_number = os.WTERMSIG(status)
        else:
            exit_code = os.WEXITSTATUS(status)
        if self.use_time and report.is_file():
            text = report.read_text(errors="replace")
            match = re.search(r"Command terminated by signal (\d+)", text)
            if match:
                exit_code, signal_number = None, int(match.group(1))
            match = re.search(r"Exit status: (\d+)", text)
            if match and signal_number is None:
                exit_code = int(match.group(1))
            match = re.search(r"Maximum resident set size \(kbytes\): (\d+)", text)
            if match:
                max_rss = int(match.group(1))
        return Run(seconds, exit_code, signal_number, max_rss_kb=max_rss, stdout=stdout_path)

    def repeat(self, argv_of_run, folder, label, runs):
        """Up to `runs` runs; stops at the first failed or slow one. Returns the runs made."""
        made = []
        for k in range(runs):
            argv = argv_of_run(k)
            run = self.run(argv, folder / f"{label}.{k}.out", folder / f"{label}.{k}.err")
            made.append(run)
            if not run.ok or run.seconds > SLOW_SECONDS:
                break
        return made


def parse_solutions(path):
    """brenvik's solution lines as tuples, ignoring its "Hsize 1" lines; also the lines that
    are neither."""
    solutions, other = [], []
    for line in path.read_text(errors="replace").splitlines():
        if line.strip() == "Hsize 1":
            continue
        try:
            solutions.append(tuple(int(t) for t in line.split()))
        except ValueError:
            other.append(line)
    return solutions, other


class Result:
    def __init__(self, system):
        self.system = system
        self.brenvik = []
        self.zsolve = []
        self.solutions = None  # brenvik's solution lines, in order
        self.other_lines = []
        self.reference = None  # set of known solutions
        self.reference_source = None

    @staticmethod
    def median(runs):
        good = [r.seconds for r in runs if r.ok]
        return statistics.median(good) if good else None

    @staticmethod
    def failure(runs):
        return None if runs and runs[0].ok else (runs[0] if runs else None)


def run_system(system, runner, solver, work, runs):
    folder = work / "runs" / system.name
    shutil.rmtree(folder, ignore_errors=True)
    folder.mkdir(parents=True)
    result = Result(system)

    project = folder / "zsolve" / "system"
    project.parent.mkdir()
    for suffix in ("mat", "rhs", "rel", "sign"):
        shutil.copy(system.folder / f"system.{suffix}", project.parent)

    def zsolve_argv(_k):
        for suffix in ("zinhom", "zhom", "zfree"):
            project.with_suffix("." + suffix).unlink(missing_ok=True)
        return ["4ti2-zsolve", "-q", str(project)]

    result.zsolve = runner.repeat(zsolve_argv, folder, "zsolve", runs)
    zsolve_out = project.with_suffix(".zhom" if system.homogeneous else ".zinhom")
    if result.zsolve[-1].ok and zsolve_out.is_file():
        zsolve_solutions = set(read_zsolve_matrix(zsolve_out))
    else:
        zsolve_solutions = None

    if system.expected is not None:
        result.reference, result.reference_source = system.expected, "file"
    elif zsolve_solutions is not None:
        result.reference, result.reference_source = zsolve_solutions, "zsolve"
    elif system.known_count is not None:
        result.reference_source = "README"

    equations = str(system.folder / "system.eq")
    result.brenvik = runner.repeat(lambda _k: [str(solver), equations], folder, "brenvik", runs)
    first_ok = next((r for r in result.brenvik if r.ok), None)
    if first_ok is not None:
        result.solutions, result.other_lines = parse_solutions(first_ok.stdout)
    return result


def known_count(result):
    if result.reference is not None:
        return len(result.reference)
    return result.system.known_count


def check(result):
    """Whether brenvik's solutions equal the known ones, as a short text."""
    if result.solutions is None:
        return "-"
    system = result.system
    found = set(result.solutions)
    faults = []
    if result.other_lines:
        faults.append(f"{len(result.other_lines)} unreadable lines")
    repeated = len(result.solutions) - len(found)
    if repeated:
        faults.append(f"{repeated} repeated")
    wrong = [x for x in found
             if len(x) != system.n
             or any(sum(a * v for a, v in zip(row, x)) != rhs
                    for row, rhs in zip(system.A, system.b))]
    if wrong:
        faults.append(f"{len(wrong)} non-solutions")
    if result.reference is not None:
        missing = len(result.reference - found)
        extra = len(found - result.reference)
        if missing:
            faults.append(f"{missing} missing")
        if extra:
            faults.append(f"{extra} extra")
        verdict = "yes"
    elif system.known_count is not None:
        if len(found) != system.known_count:
            faults.append(f"count {len(found)} vs {system.known_count}")
        verdict = "count only: yes"
    else:
        return "no reference"
    return "NO: " + ", ".join(faults) if faults else verdict


def format_seconds(seconds):
    if seconds >= 100:
        return f"{seconds:.0f}"
    if seconds >= 10:
        return f"{seconds:.1f}"
    return f"{seconds:.3f}"


def format_ratio(ratio):
    if ratio >= 100:
        return f"{ratio:.0f}"
    if ratio >= 10:
        return f"{ratio:.1f}"
    if ratio >= 0.01:
        return f"{ratio:.2f}"
    return f"{ratio:.1e}"


def time_cell(runs, requested):
    """The median time, with the number of runs behind it when that is fewer than requested."""
    failure = Result.failure(runs)
    if failure is not None:
        return failure.describe()
    good = sum(1 for r in runs if r.ok)
    cell = format_seconds(Result.median(runs))
    return cell if good == requested else f"{cell} ({good})"


def ratio_cell(result, limit):
    tb, tz = Result.median(result.brenvik), Result.median(result.zsolve)
    b_timeout = bool(result.brenvik) and result.brenvik[0].timed_out
    z_timeout = bool(result.zsolve) and result.zsolve[0].timed_out
    if tb is not None and tz is not None:
        return format_ratio(tb / tz) if tz > 0 else "-"
    if b_timeout and tz is not None and tz > 0:
        return ">" + format_ratio(limit / tz)
    if z_timeout and tb is not None:
        return "<" + format_ratio(tb / limit)
    return "-"


def memory_cell(runs):
    peaks = [r.max_rss_kb for r in runs if r.ok and r.max_rss_kb is not None]
    return f"{max(peaks) / 1024:.1f}" if peaks else "-"


def table(results, limit, requested):
    header = ["system", "m x n", "sols", "known", "brenvik s", "zsolve s", "ratio",
              "peak MB", "same set"]
    rows = []
    for result in results:
        system = result.system
        known = known_count(result)
        rows.append([
            system.name,
            f"{system.m}x{system.n}",
            "-" if result.solutions is None else str(len(set(result.solutions))),
            "-" if known is None else f"{known} ({result.reference_source})",
            time_cell(result.brenvik, requested),
            time_cell(result.zsolve, requested),
            ratio_cell(result, limit),
            memory_cell(result.brenvik),
            check(result),
        ])
    widths = [max(len(row[i]) for row in rows + [header]) for i in range(len(header))]
    right = {1, 2, 4, 5, 6, 7}
    lines = []
    for row in [header, ["-" * w for w in widths]] + rows:
        cells = [c.rjust(w) if i in right else c.ljust(w)
                 for i, (c, w) in enumerate(zip(row, widths))]
        lines.append("  ".join(cells).rstrip())
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description="brenvik against 4ti2-zsolve")
    parser.add_argument("--quick", action="store_true")
    parser.add_argument("--limit", type=float, default=120.0)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--benchmarks", type=Path, required=True)
    parser.add_argument("--solver", type=Path, required=True)
    parser.add_argument("--work", type=Path, required=True)
    args = parser.parse_args()

    work = args.work.resolve()
    solver = args.solver.resolve()
    systems = benchmark_systems(args.benchmarks.resolve(), args.quick)
    systems += generated_systems(work, args.quick)
    runner = Runner(args.limit)

    results = []
    for i, system in enumerate(systems, 1):
        print(f"[{i}/{len(systems)}] {system.name} ({system.m}x{system.n}) ...", end="",
              file=sys.stderr, flush=True)
        result = run_system(system, runner, solver, work, args.runs)
        results.append(result)
        print(f" brenvik {time_cell(result.brenvik, args.runs)},"
              f" zsolve {time_cell(result.zsolve, args.runs)},"
              f" {check(result)}", file=sys.stderr, flush=True)

    if runner.use_time:
        memory = "GNU time"
    else:
        memory = "rusage; without GNU time it includes the spawning Python's own size"
    print(f"# brenvik vs 4ti2-zsolve, {time.strftime('%Y-%m-%d %H:%M')}, time limit"
          f" {args.limit:g} s per run.")
    print(f"# Wall times in seconds: median of {args.runs} runs, or of the (k) that ran when one"
          f" took over {SLOW_SECONDS:g} s or failed.")
    print(f"# ratio = brenvik / zsolve. peak MB = brenvik's maximum resident set size ({memory}).")
    print("# known = size of the reference set: the instance's expected.* file, zsolve's output,"
          " or the README count.")
    print("# same set: brenvik's distinct solutions are the reference set, each solves A x = b,"
          " none is repeated.")
    print(table(results, args.limit, args.runs))
    print(f"# Instances from {args.benchmarks.resolve()}; generated systems in {work / 'gen'}"
          f" (seed 1000*m+n,")
    print(f"# coefficients in [-{GENERATED_COEFFICIENT}, {GENERATED_COEFFICIENT}],"
          f" right-hand side A*x for a random x in [0, {GENERATED_ENTRY}]^n).")


if __name__ == "__main__":
    main()
