"""A solve beside the interpreter: Ctrl-C, other Python threads, solves at once."""

import os
import signal
import threading
import time

import pytest

import brenvik
from conftest import INSTANCES

EXAMPLE = ([[2, 3, -1], [1, 0, 4]], [7, 8])
EXAMPLE_SOLUTIONS = [[0, 3, 2], [4, 0, 1]]


def children():
    """The process ids whose parent is this process."""
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as f:
                    fields = f.read().rsplit(")", 1)[1].split()
            except OSError:
                continue
            if int(fields[1]) == os.getpid():
                found.append(int(entry))
    return found


@pytest.mark.parametrize("system, workers", [
    # The 6x6 magic squares: Normaliz's structure first, then hundreds of thousands of minimal
    # solutions, far beyond a test's time.
    (INSTANCES / "h09_nmz_magic66" / "system.eq", None),
    # Eleven unknowns: the search alone, for minutes.
    ("1 2 3 4 5 -6 -7 -8 -9 -10 -11 = 0, 2 -3 5 -7 11 -13 17 -19 23 -29 31 = 0.", 2),
], ids=["structure", "search"])
def test_ctrl_c_interrupts_a_long_solve_and_the_next_call_works(system, workers):
    A, b = brenvik.read(system)
    sent = []

    def interrupt():
        sent.append(time.monotonic())
        os.kill(os.getpid(), signal.SIGINT)

    timer = threading.Timer(0.5, interrupt)
    timer.start()
    with pytest.raises(KeyboardInterrupt):
        brenvik.solve(A, b, workers=workers)
    # Loosely: promptly, on a loaded machine too.
    assert time.monotonic() - sent[0] < 5
    timer.join()
    assert children() == []
    assert brenvik.solve(*EXAMPLE).tolist() == EXAMPLE_SOLUTIONS


def test_python_threads_run_while_a_solve_runs():
    A, b = brenvik.read(INSTANCES / "h08_4ti2_magic55" / "system.eq")
    result = {}
    solver = threading.Thread(target=lambda: result.update(s=brenvik.solve(A, b, workers=4)))
    solver.start()
    # Seeing the solve's child process, and solving beside it, takes this thread running
    # Python while the other one is inside its solve.
    while not children():
        assert solver.is_alive(), "the solve ended before this thread could run"
        time.sleep(0.001)
    assert brenvik.solve(*EXAMPLE).tolist() == EXAMPLE_SOLUTIONS
    assert solver.is_alive()
    solver.join()
    assert result["s"].shape == (4828, 25)


def test_solves_on_several_threads_at_once():
    systems = [([[1, 2, -3]], None), EXAMPLE, ([[1, -1]], [0]), ([[2]], [3])] * 4
    results = [None] * len(systems)

    def run(i):
        results[i] = brenvik.solve(*systems[i]).tolist()

    threads = [threading.Thread(target=run, args=(i,)) for i in range(len(systems))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert results == [brenvik.solve(*s).tolist() for s in systems]
