"""Benchmark of brenvik against its reference search, 4ti2-zsolve and Normaliz; bench/run.sh is
the entry point.

For every system: its size, the known number of minimal solutions, the median wall time of each
of the four solvers (or of those chosen with --solvers), the ratios between them, brenvik's peak
memory, and a check of every finished run: its solutions against the known set or count, and
brenvik's output against the reference search's, byte for byte. With --cores N every run is
pinned to the first N processors of this process's affinity and Normaliz gets N threads. A
markdown table goes to stdout (and, with --json, the times to a file), progress to stderr; the
exit status is 1 when any check failed.
"""

import argparse
import json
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

# Generated systems (equations, unknowns, homogeneous), in the order of growing cost.
GENERATED_SIZES = [
    (1, 4, False), (1, 6, False), (2, 5, False), (2, 7, False), (3, 8, False), (3, 10, False),
    (4, 10, False), (3, 11, False), (4, 11, False),
    (1, 6, True), (2, 6, True), (2, 8, True), (3, 8, True), (3, 10, True), (4, 10, True),
]
GENERATED_COEFFICIENT = 3  # coefficients drawn from [-3, 3]
GENERATED_ENTRY = 3  # the built-in solution's entries drawn from [0, 3]
HOMOGENEOUS_SEED_OFFSET = 500

# --quick keeps instances with at most this many unknowns and known solutions and no larger
# coefficient.
QUICK_UNKNOWNS = 9
QUICK_SOLUTIONS = 100
QUICK_COEFFICIENT = 1000
QUICK_GENERATED_UNKNOWNS = 7

TIME = "/usr/bin/time"

SOLVERS = ["reference", "brenvik", "zsolve", "normaliz"]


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


def generate(m, n, homogeneous, seed_shift=0):
    """A system of m equations in n unknowns with coefficients in [-c, c]. Inhomogeneous: solved
    by a random nonnegative x, rows whose right-hand side came out negative negated, so every
    right-hand side is nonnegative. Homogeneous: b = 0 and every row sums to 0 (rows drawn
    again until the last coefficient fits), so that all ones is a solution. A seed_shift draws
    another system of the same kind."""
    seed = 1000 * m + n + (HOMOGENEOUS_SEED_OFFSET if homogeneous else 0) + seed_shift
    rng = SplitMix64(seed)
    c = GENERATED_COEFFICIENT
    if homogeneous:
        A = []
        while len(A) < m:
            row = [rng.randint(-c, c) for _ in range(n - 1)]
            if abs(sum(row)) <= c:
                A.append(row + [-sum(row)])
        return A, [0] * m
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


def write_normaliz_input(path, A, b):
    """Normaliz input for A x = b: `equations` (A x = 0) or `inhom_equations`, whose rows
    (a, c) mean a x + c = 0. With equations only, Normaliz works in the nonnegative orthant."""
    m, n = len(A), len(A[0])
    homogeneous = all(v == 0 for v in b)
    lines = [f"amb_space {n}", f"{'equations' if homogeneous else 'inhom_equations'} {m}"]
    for row, rhs in zip(A, b):
        lines.append(" ".join(map(str, row if homogeneous else list(row) + [-rhs])))
    path.write_text("\n".join(lines) + "\n")


def read_zsolve_matrix(path):
    """The rows of a 4ti2 matrix file ("rows cols" and then the entries)."""
    numbers = [int(t) for t in path.read_text().split()]
    rows, cols = numbers[0], numbers[1]
    entries = numbers[2:]
    if len(entries) != rows * cols:
        raise ValueError(f"{path}: {rows}x{cols} matrix with {len(entries)} entries")
    return [tuple(entries[i * cols:(i + 1) * cols]) for i in range(rows)]


def readme_counts(benchmarks):
    """Known counts from the table in the instances' README: folder -> count."""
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
        self.max_coefficient = max((abs(a) for row in A for a in row), default=0)
        self.known_count = known_count  # from the README
        self.expected = expected  # set of solutions from an expected.* file, or None
        self.generated = False

    def solves(self, x):
        return len(x) == self.n and all(sum(a * v for a, v in zip(row, x)) == rhs
                                        for row, rhs in zip(self.A, self.b))


def benchmark_systems(benchmarks):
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
        systems.append(system)
    return systems


def generated_systems(work):
    systems = []
    for m, n, homogeneous in GENERATED_SIZES:
        name = f"gen_{m}x{n}" + ("_hom" if homogeneous else "")
        folder = work / "gen" / name
        write_system(folder, *generate(m, n, homogeneous))
        system = System(name, folder)
        system.generated = True
        systems.append(system)
    return systems


def small(system):
    """Whether --quick keeps the system."""
    if system.generated:
        return system.n <= QUICK_GENERATED_UNKNOWNS
    count = system.known_count
    if count is None and system.expected is not None:
        count = len(system.expected)
    return (system.n <= QUICK_UNKNOWNS and system.max_coefficient <= QUICK_COEFFICIENT
            and (count is None or count <= QUICK_SOLUTIONS))


class Run:
    def __init__(self, seconds, exit_code=None, signal_number=None, timed_out=False,
                 max_rss_kb=None, stdout=None, stderr=None):
        self.seconds = seconds
        self.exit_code = exit_code
        self.signal_number = signal_number
        self.timed_out = timed_out
        self.max_rss_kb = max_rss_kb
        self.stdout = stdout
        self.stderr = stderr

    @property
    def ok(self):
        return not self.timed_out and self.signal_number is None and self.exit_code == 0

    @property
    def ended(self):
        """Ended by itself (any exit status), neither killed at the limit nor by a signal."""
        return not self.timed_out and self.signal_number is None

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
    def __init__(self, limit, pin):
        self.limit = limit
        self.pin = pin  # prefix of every command, such as ["taskset", "-c", "0,1"], or []
        self.use_time = time_works()

    def run(self, argv, stdout_path, stderr_path, cwd=None):
        """Runs argv in a process group of its own with stdout and stderr in the given files;
        past the time limit the group is killed. Peak memory comes from GNU time's report
        when it is installed, else from the rusage of the child."""
        report = stdout_path.with_suffix(".time")
        argv = self.pin + argv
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
        return Run(seconds, exit_code, signal_number, max_rss_kb=max_rss, stdout=stdout_path,
                   stderr=stderr_path)

    def repeat(self, argv_of_run, folder, label, runs):
        """Up to `runs` runs; stops at the first failed or slow one. Returns the runs made."""
        made = []
        for k in range(runs):
            argv = argv_of_run()
            run = self.run(argv, folder / f"{label}.{k}.out", folder / f"{label}.{k}.err")
            made.append(run)
            if not run.ok or run.seconds > SLOW_SECONDS:
                break
        return made


class Found:
    """The solutions one run printed, in order, and how many lines could not be read."""

    def __init__(self, solutions, unreadable=0):
        self.solutions = solutions
        self.unreadable = unreadable


def read_driver_output(path):
    """brenvik's solution lines as tuples, ignoring its "Hsize 1" lines."""
    solutions, unreadable = [], 0
    for line in path.read_text(errors="replace").splitlines():
        if line.strip() == "Hsize 1":
            continue
        try:
            solutions.append(tuple(int(t) for t in line.split()))
        except ValueError:
            unreadable += 1
    return Found(solutions, unreadable)


# The lists of solutions in a Normaliz .out file: the Hilbert basis (whole, or split by degree
# when Normaliz found a grading) or the module generators of an inhomogeneous system.
NORMALIZ_LIST = re.compile(
    r"(\d+) (Hilbert basis elements"
    r"|lattice points in polytope \(Hilbert basis elements of degree 1\)"
    r"|further Hilbert basis elements of higher degree"
    r"|module generators|lattice points in polytope \(module generators\)):$")


def read_normaliz_output(path, homogeneous):
    """The solutions listed in a Normaliz .out file; an inhomogeneous system's vectors carry a
    last coordinate 1, which is dropped."""
    lines = path.read_text(errors="replace").splitlines()
    stars = next((i for i, line in enumerate(lines) if line.startswith("****")), len(lines))
    solutions, unreadable = [], 0
    i = stars
    while i < len(lines):
        match = NORMALIZ_LIST.fullmatch(lines[i].strip())
        i += 1
        if not match:
            continue
        for row in lines[i:i + int(match.group(1))]:
            try:
                x = tuple(int(t) for t in row.split())
            except ValueError:
                unreadable += 1
                continue
            if not homogeneous:
                if not x or x[-1] != 1:
                    unreadable += 1
                    continue
                x = x[:-1]
            solutions.append(x)
        i += int(match.group(1))
    return Found(solutions, unreadable)


class Result:
    def __init__(self, system):
        self.system = system
        self.runs = {key: [] for key in SOLVERS}
        self.found = {}  # solver -> Found of its first finished run
        self.reference_set = None
        self.reference_source = None
        self.known = None  # the known count
        self.known_source = None
        self.faults = []

    @staticmethod
    def median(runs):
        good = [r.seconds for r in runs if r.ok]
        return statistics.median(good) if good else None

    @staticmethod
    def failure(runs):
        return None if runs and runs[0].ok else (runs[0] if runs else None)


class Tools:
    def __init__(self, reference, solver, limit, runs, solvers, cpus):
        """cpus: the processors every run is pinned to, or None for no pinning."""
        self.binary = {"reference": reference, "brenvik": solver}
        pin = ["taskset", "-c", ",".join(map(str, cpus))] if cpus else []
        self.runner = Runner(limit, pin)
        self.runs = runs
        self.solvers = solvers
        self.cpus = cpus
        self.normaliz_threads = len(cpus) if cpus else 1


def run_drivers(system, tools, folder, result):
    equations = str(system.folder / "system.eq")
    for key in ("reference", "brenvik"):
        if key not in tools.solvers:
            continue
        argv = [str(tools.binary[key]), equations]
        result.runs[key] = tools.runner.repeat(lambda a=argv: a, folder, key, tools.runs)
        first = next((r for r in result.runs[key] if r.ok), None)
        if first is not None:
            result.found[key] = read_driver_output(first.stdout)


def run_zsolve(system, tools, folder, result):
    if "zsolve" not in tools.solvers:
        return
    project = folder / "zsolve" / "system"
    project.parent.mkdir()
    for suffix in ("mat", "rhs", "rel", "sign"):
        shutil.copy(system.folder / f"system.{suffix}", project.parent)

    def argv():
        for suffix in ("zinhom", "zhom", "zfree"):
            project.with_suffix("." + suffix).unlink(missing_ok=True)
        return ["4ti2-zsolve", "-q", str(project)]

    result.runs["zsolve"] = tools.runner.repeat(argv, folder, "zsolve", tools.runs)
    output = project.with_suffix(".zhom" if system.homogeneous else ".zinhom")
    if result.runs["zsolve"][-1].ok and output.is_file():
        result.found["zsolve"] = Found(read_zsolve_matrix(output))


def run_normaliz(system, tools, folder, result):
    if "normaliz" not in tools.solvers:
        return
    project = folder / "normaliz" / "system"
    project.parent.mkdir()
    write_normaliz_input(project.with_suffix(".in"), system.A, system.b)
    mode = ["-d"] if system.homogeneous else []

    def argv():
        project.with_suffix(".out").unlink(missing_ok=True)
        return ["normaliz", f"-x={tools.normaliz_threads}"] + mode + [str(project)]

    result.runs["normaliz"] = tools.runner.repeat(argv, folder, "normaliz", tools.runs)
    output = project.with_suffix(".out")
    if result.runs["normaliz"][-1].ok and output.is_file():
        result.found["normaliz"] = read_normaliz_output(output, system.homogeneous)


def run_system(system, tools, work):
    folder = work / "runs" / system.name
    shutil.rmtree(folder, ignore_errors=True)
    folder.mkdir(parents=True)
    result = Result(system)
    run_drivers(system, tools, folder, result)
    run_zsolve(system, tools, folder, result)
    run_normaliz(system, tools, folder, result)
    settle_reference(result)
    result.faults = check(result)
    return result


def settle_reference(result):
    """The set every solver is compared with (the expected file, else zsolve's or Normaliz's
    output) and the known count (the README's, else the size of that set)."""
    system = result.system
    if system.expected is not None:
        result.reference_set, result.reference_source = system.expected, "file"
    else:
        for key in ("zsolve", "normaliz"):
            if key in result.found:
                result.reference_set = set(result.found[key].solutions)
                result.reference_source = key
                break
    if system.known_count is not None:
        result.known, result.known_source = system.known_count, "README"
    elif result.reference_set is not None:
        result.known, result.known_source = len(result.reference_set), result.reference_source


def check_found(result, key):
    """Faults of one solver's solutions: unreadable, repeated, not solving the system, another
    count than the known one, or another set than the reference set."""
    system, found = result.system, result.found[key]
    distinct = set(found.solutions)
    faults = []
    if found.unreadable:
        faults.append(f"{found.unreadable} unreadable lines")
    if len(found.solutions) != len(distinct):
        faults.append(f"{len(found.solutions) - len(distinct)} repeated")
    wrong = sum(1 for x in distinct if not system.solves(x))
    if wrong:
        faults.append(f"{wrong} non-solutions")
    if result.known is not None and len(distinct) != result.known:
        faults.append(f"count {len(distinct)} vs {result.known}")
    if result.reference_set is not None and result.reference_source != key:
        missing = len(result.reference_set - distinct)
        extra = len(distinct - result.reference_set)
        if missing:
            faults.append(f"{missing} missing")
        if extra:
            faults.append(f"{extra} extra")
    return [f"{key}: {fault}" for fault in faults]


def same_bytes(a, b):
    return a.read_bytes() == b.read_bytes()


def check(result):
    """Every fault found: per solver, and brenvik against the reference search wherever both
    ended by themselves (stdout, stderr and exit status)."""
    faults = []
    for key in SOLVERS:
        if key in result.found:
            faults += check_found(result, key)
        runs = result.runs[key]
        if runs and runs[0].ended and not runs[0].ok:
            faults.append(f"{key}: {runs[0].describe()}")
    reference, brenvik = result.runs["reference"], result.runs["brenvik"]
    if reference and brenvik and reference[0].ended and brenvik[0].ended:
        r, b = reference[0], brenvik[0]
        differ = [what for what, same in (
            ("stdout", same_bytes(r.stdout, b.stdout)),
            ("stderr", same_bytes(r.stderr, b.stderr)),
            ("exit status", r.exit_code == b.exit_code)) if not same]
        if differ:
            faults.append("brenvik differs from the reference search in " + ", ".join(differ))
    return faults


def check_cell(result, solvers):
    if result.faults:
        return "**MISMATCH**: " + "; ".join(result.faults)
    checked = [key for key in SOLVERS if key in result.found]
    if not checked:
        return "nothing finished"
    if result.known is None:
        return "unchecked"
    return "ok" if len(checked) == len(solvers) else "ok (checked: " + ", ".join(checked) + ")"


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
    if not runs:
        return "skipped"
    failure = Result.failure(runs)
    if failure is not None:
        return failure.describe()
    good = sum(1 for r in runs if r.ok)
    cell = format_seconds(Result.median(runs))
    return cell if good == requested else f"{cell} ({good})"


def ratio_cell(numerator, denominator, limit):
    """numerator / denominator of the median times; against a timeout, a bound."""
    tn, td = Result.median(numerator), Result.median(denominator)
    n_timeout = bool(numerator) and numerator[0].timed_out
    d_timeout = bool(denominator) and denominator[0].timed_out
    if tn is not None and td is not None:
        return format_ratio(tn / td) if td > 0 else "-"
    if n_timeout and td is not None and td > 0:
        return ">" + format_ratio(limit / td)
    if d_timeout and tn is not None:
        return "<" + format_ratio(tn / limit)
    return "-"


def memory_cell(runs):
    peaks = [r.max_rss_kb for r in runs if r.ok and r.max_rss_kb is not None]
    return f"{max(peaks) / 1024:.1f}" if peaks else "-"


def known_cell(result):
    """The known count and its source, and the source of the known set when that differs."""
    if result.known is None:
        return "-"
    if result.reference_set is None or result.reference_source == result.known_source:
        return f"{result.known} ({result.known_source})"
    return f"{result.known} ({result.known_source}; set: {result.reference_source})"


def table(results, limit, requested, solvers):
    header = ["system", "m x n", "known", "reference s", "brenvik s", "zsolve s", "normaliz s",
              "reference / brenvik", "brenvik / zsolve", "brenvik / normaliz", "brenvik MB",
              "check"]
    right = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}
    lines = ["| " + " | ".join(header) + " |",
             "|" + "|".join("---:" if i in right else "---" for i in range(len(header))) + "|"]
    for result in results:
        system, runs = result.system, result.runs
        row = [
            system.name,
            f"{system.m}x{system.n}",
            known_cell(result),
            time_cell(runs["reference"], requested),
            time_cell(runs["brenvik"], requested),
            time_cell(runs["zsolve"], requested),
            time_cell(runs["normaliz"], requested),
            ratio_cell(runs["reference"], runs["brenvik"], limit),
            ratio_cell(runs["brenvik"], runs["zsolve"], limit),
            ratio_cell(runs["brenvik"], runs["normaliz"], limit),
            memory_cell(runs["brenvik"]),
            check_cell(result, solvers),
        ]
        lines.append("| " + " | ".join(row) + " |")
    return "\n".join(lines)


def tool_versions():
    versions = []
    for package in ("4ti2", "normaliz"):
        try:
            probe = subprocess.run(["dpkg-query", "-W", "-f=${Version}", package],
                                   capture_output=True, text=True)
            if probe.returncode == 0 and probe.stdout:
                versions.append(f"{package} {probe.stdout}")
        except OSError:
            pass
    return ", ".join(versions)


def select(systems, only):
    """The systems named in `only` (comma-separated), or all; None when a name is unknown."""
    if not only:
        return systems
    names = [name for name in only.split(",") if name]
    known = {system.name for system in systems}
    unknown = [name for name in names if name not in known]
    if unknown:
        print(f"bench: no system named {', '.join(unknown)}; the systems are:", file=sys.stderr)
        for system in systems:
            print(f"  {system.name}", file=sys.stderr)
        return None
    return [system for system in systems if system.name in names]


def pinning(tools):
    if not tools.cpus:
        return "not pinned"
    return f"every run pinned to {len(tools.cpus)} of them (`taskset -c {tools.runner.pin[2]}`)"


def print_report(results, args, tools, work):
    memory = ("GNU time" if tools.runner.use_time
              else "rusage; without GNU time it may include the spawning Python's own size")
    print(f"Benchmark, {time.strftime('%Y-%m-%d %H:%M')}, {os.cpu_count()} cores,"
          f" {pinning(tools)}, {tool_versions()}; time limit {args.limit:g} s per run.")
    print()
    print(table(results, args.limit, args.runs, tools.solvers))
    print()
    print(f"- Wall times in seconds: median of {args.runs} runs, or of the (k) that ran when one"
          f" took over {SLOW_SECONDS:g} s or failed; `timeout` = killed at the limit"
          + ("." if len(tools.solvers) == len(SOLVERS) else "; `skipped` = not run (--solvers)."))
    print("- reference = the driver on the reference search (`build/brenvik_reference`);"
          f" zsolve = `4ti2-zsolve`; normaliz = `normaliz -x={tools.normaliz_threads}`, with `-d`"
          " (dual algorithm) for homogeneous systems, its default (module generators) for"
          " inhomogeneous ones.")
    print("- Ratios are of median times; `>r` or `<r` is a bound against a timeout."
          f" brenvik MB = brenvik's peak resident set size ({memory}).")
    print("- known = the known count: the instance README's, else the size of the instance's"
          " expected.* file, of zsolve's output or of Normaliz's.")
    print("- check: each finished run's distinct solutions solve A x = b, none is repeated, their"
          " number is the known count and their set the known set (the expected.* file, else"
          " zsolve's, else Normaliz's); brenvik's stdout, stderr and exit status equal the"
          " reference search's wherever both ended.")
    print(f"- Instances from {args.benchmarks.resolve()}; generated systems in {work / 'gen'}:"
          f" seed 1000*m+n (+{HOMOGENEOUS_SEED_OFFSET} for _hom), coefficients in"
          f" [-{GENERATED_COEFFICIENT}, {GENERATED_COEFFICIENT}]; inhomogeneous ones have"
          f" b = A*x for a random x in [0, {GENERATED_ENTRY}]^n, _hom ones b = 0 and rows"
          " summing to 0.")
    mismatches = [r for r in results if r.faults]
    if mismatches:
        print(f"- **{len(mismatches)} of {len(results)} systems with a MISMATCH**: "
              + ", ".join(r.system.name for r in mismatches) + ".")
    else:
        print(f"- All checks passed on {len(results)} systems.")


def write_json(path, results, tools):
    """The times and faults for other scripts (bench/scaling.py): per system and solver the
    median time, its table cell, and the output files and exit status of the first run."""
    systems = []
    for result in results:
        solvers = {}
        for key in tools.solvers:
            runs = result.runs[key]
            solvers[key] = {
                "seconds": Result.median(runs),
                "timed_out": bool(runs) and runs[0].timed_out,
                "cell": time_cell(runs, tools.runs),
                "stdout": str(runs[0].stdout) if runs and runs[0].ended else None,
                "stderr": str(runs[0].stderr) if runs and runs[0].ended else None,
                "exit_code": runs[0].exit_code if runs else None,
            }
        systems.append({"name": result.system.name,
                        "size": f"{result.system.m}x{result.system.n}",
                        "known": result.known, "faults": result.faults, "solvers": solvers})
    report = {"cpus": tools.cpus, "normaliz_threads": tools.normaliz_threads,
              "runs": tools.runs, "systems": systems}
    path.write_text(json.dumps(report, indent=1) + "\n")


def chosen_solvers(text):
    """The solvers named in `text` (comma-separated), in the table's order; None when a name is
    unknown."""
    names = [name for name in text.split(",") if name]
    unknown = [name for name in names if name not in SOLVERS]
    if unknown or not names:
        print(f"bench: --solvers takes names among {', '.join(SOLVERS)}, not '{text}'",
              file=sys.stderr)
        return None
    return [key for key in SOLVERS if key in names]


def pinned_cpus(cores):
    """The first `cores` processors of this process's affinity, or None when not pinning."""
    if cores is None:
        return None
    available = sorted(os.sched_getaffinity(0))
    if not 1 <= cores <= len(available):
        print(f"bench: --cores {cores}: this process may run on {len(available)} processors",
              file=sys.stderr)
        return None
    return available[:cores]


def main():
    parser = argparse.ArgumentParser(
        description="brenvik against its reference search, 4ti2-zsolve and Normaliz")
    parser.add_argument("--quick", action="store_true")
    parser.add_argument("--limit", type=float, default=120.0)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--benchmarks", type=Path, required=True)
    parser.add_argument("--solver", type=Path, required=True)
    parser.add_argument("--reference", type=Path, required=True)
    parser.add_argument("--work", type=Path, required=True)
    parser.add_argument("--only", default="")
    parser.add_argument("--cores", type=int, default=None)
    parser.add_argument("--solvers", default=",".join(SOLVERS))
    parser.add_argument("--json", type=Path, default=None)
    args = parser.parse_args()

    solvers = chosen_solvers(args.solvers)
    cpus = pinned_cpus(args.cores)
    if solvers is None or (args.cores is not None and cpus is None):
        return 2
    work = args.work.resolve()
    tools = Tools(args.reference.resolve(), args.solver.resolve(), args.limit, args.runs,
                  solvers, cpus)
    systems = select(benchmark_systems(args.benchmarks.resolve()) + generated_systems(work),
                     args.only)
    if systems is None:
        return 2
    if args.quick:
        systems = [system for system in systems if small(system)]

    results = []
    for i, system in enumerate(systems, 1):
        print(f"[{i}/{len(systems)}] {system.name} ({system.m}x{system.n}) ...", end="",
              file=sys.stderr, flush=True)
        result = run_system(system, tools, work)
        results.append(result)
        times = ", ".join(f"{key} {time_cell(result.runs[key], args.runs)}" for key in solvers)
        print(f" {times}", file=sys.stderr, flush=True)
        for fault in result.faults:
            print(f"  MISMATCH {system.name}: {fault}", file=sys.stderr, flush=True)

    print_report(results, args, tools, work)
    if args.json is not None:
        write_json(args.json, results, tools)
    return 1 if any(r.faults for r in results) else 0


if __name__ == "__main__":
    sys.exit(main())
