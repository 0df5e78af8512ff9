"""A solve beside the interpreter: Ctrl-C, time limits and stops, other Python threads, solves at
once."""

import os
import signal
import subprocess
import sys
import threading
import time

import pytest

import brenvik
from conftest import GOLDEN, INSTANCES

EXAMPLE = ([[2, 3, -1], [1, 0, 4]], [7, 8])
EXAMPLE_SOLUTIONS = [[0, 3, 2], [4, 0, 1]]

# The systems of long solves: Normaliz's structure and then hundreds of thousands of minimal
# solutions (the 6x6 magic squares), and the search alone for minutes (eleven unknowns).
LONG_SOLVES = [
    pytest.param(INSTANCES / "h09_nmz_magic66" / "system.eq", None, id="structure"),
    pytest.param("1 2 3 4 5 -6 -7 -8 -9 -10 -11 = 0, 2 -3 5 -7 11 -13 17 -19 23 -29 31 = 0.", 2,
                 id="search"),
]

# How long a test waits for a thread's solve to come back before it fails instead of hanging.
HANG_GUARD = 120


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


@pytest.mark.parametrize("system, workers", LONG_SOLVES)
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


def stop_at_third_look():
    """A stop callable that says stop the third time it is asked."""
    looks = []
    return lambda: looks.append(None) or len(looks) == 3


def event_set_soon():
    event = threading.Event()
    threading.Timer(0.2, event.set).start()
    return event


def event_set_already():
    event = threading.Event()
    event.set()
    return event


@pytest.mark.parametrize("system, workers", LONG_SOLVES)
@pytest.mark.parametrize("options, error, message", [
    (lambda: {"time_limit": 0.2}, TimeoutError,
     "the search did not finish within the time limit of 0.2 s"),
    (lambda: {"stop": event_set_soon()}, brenvik.Stopped,
     "the search was stopped before it finished"),
    (lambda: {"stop": event_set_already()}, brenvik.Stopped,
     "the search was stopped before it finished"),
    (lambda: {"stop": stop_at_third_look()}, brenvik.Stopped,
     "the search was stopped before it finished"),
    (lambda: {"time_limit": 3600, "stop": stop_at_third_look()}, brenvik.Stopped,
     "the search was stopped before it finished"),
], ids=["time_limit", "event", "event_set_already", "callable", "stop_within_time_limit"])
def test_a_time_limit_or_a_stop_ends_a_long_solve(system, workers, options, error, message):
    A, b = brenvik.read(system)
    with pytest.raises(error) as raised:
        brenvik.solve(A, b, workers=workers, **options())
    assert str(raised.value) == message
    assert children() == []
    assert brenvik.solve(*EXAMPLE, time_limit=3600, stop=threading.Event()).tolist() == \
        EXAMPLE_SOLUTIONS


def test_a_time_limit_ends_the_exact_redo(monkeypatch, tmp_path):
    helper = tmp_path / "brenvik-exact"
    helper.write_text("#!/bin/sh\nexec sleep 600\n")
    helper.chmod(0o755)
    monkeypatch.setattr(brenvik, "_exact_helper", lambda: str(helper))
    A, b = brenvik.read((GOLDEN / "overflow_exit_redone_exactly" / "stdin").read_text())
    with pytest.raises(TimeoutError):
        brenvik.solve(A, b, time_limit=0.5)
    assert children() == []


def test_ctrl_c_in_the_main_thread_ends_a_solve_in_another_thread():
    A, b = brenvik.read(LONG_SOLVES[1].values[0])
    raised = []

    def run():
        try:
            brenvik.solve(A, b, workers=2)
        except BaseException as e:
            raised.append(e)

    solver = threading.Thread(target=run)
    solver.start()
    while not children():
        assert solver.is_alive(), "the solve ended before it could be interrupted"
        time.sleep(0.001)
    with pytest.raises(KeyboardInterrupt):
        os.kill(os.getpid(), signal.SIGINT)
        solver.join(HANG_GUARD)
    solver.join(HANG_GUARD)
    assert not solver.is_alive()
    assert len(raised) == 1 and isinstance(raised[0], KeyboardInterrupt)
    assert children() == []
    assert brenvik.solve(*EXAMPLE).tolist() == EXAMPLE_SOLUTIONS


@pytest.mark.parametrize("interrupt", [
    "os.kill(os.getpid(), signal.SIGINT)",
    # In join, where Python 3.11 takes the thread for ended and shuts down beside it.
    "threading.Timer(0.2, os.kill, (os.getpid(), signal.SIGINT)).start()",
], ids=["at_once", "in_join"])
def test_an_uncaught_ctrl_c_ends_the_interpreter_while_another_thread_solves(interrupt):
    script = f"""
import os, signal, threading, time
import brenvik
A, b = brenvik.read({LONG_SOLVES[1].values[0]!r})
solver = threading.Thread(target=brenvik.solve, args=(A, b), kwargs={{"workers": 2}})
solver.start()
time.sleep(0.5)
{interrupt}
solver.join()
"""
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, check=False,
                          timeout=HANG_GUARD)
    assert done.returncode == -signal.SIGINT
    assert done.stderr.endswith(b"KeyboardInterrupt\n")
    assert b"terminate" not in done.stderr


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
