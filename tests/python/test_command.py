"""python3 -m brenvik as the command brenvik-solve: its cases, and Ctrl-C."""

import signal
import subprocess
import sys

import pytest

from conftest import ROOT, expect_golden_case

GOLDEN_SOLVE = ROOT / "tests" / "golden_solve"
LONG_SYSTEM = ROOT / "tests" / "progress" / "semi_magic_7x7.eq"

# How long the Ctrl-C test waits for the command to end after each interrupt, in seconds.
INTERRUPT_WAIT = 1
INTERRUPT_TRIES = 60


def golden_solve_cases():
    for folder in sorted(GOLDEN_SOLVE.iterdir()):
        if folder.is_dir():
            yield pytest.param(folder, id=folder.name)


@pytest.mark.parametrize("folder", golden_solve_cases())
def test_python_m_brenvik_behaves_as_brenvik_solve(tmp_path, folder):
    assert not {f.name for f in folder.iterdir()} & {"alone", "closed", "one_cpu", "stdin.cmake"}
    expect_golden_case(tmp_path, folder, "brenvik")


def test_the_summary_line_names_the_algorithm():
    done = subprocess.run([sys.executable, "-m", "brenvik", "--threads=1",
                           ROOT / "tests" / "companion" / "dependent_columns.eq"],
                          capture_output=True, check=False)
    assert done.returncode == 0 and done.stdout == b"0 2 1\n2 0 1\n1 1 1\n"
    assert done.stderr.startswith(b"brenvik-solve: 3 minimal nonzero solutions in ")
    assert done.stderr.endswith(b" s on 1 thread (algorithm: search)\n")


def test_ctrl_c_ends_the_command_with_status_130():
    # Sent again until the command ends: once it solves, one interrupt ends it.
    process = subprocess.Popen([sys.executable, "-m", "brenvik", "--threads=2", LONG_SYSTEM],
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    try:
        for _ in range(INTERRUPT_TRIES):
            try:
                process.wait(timeout=INTERRUPT_WAIT)
                break
            except subprocess.TimeoutExpired:
                process.send_signal(signal.SIGINT)
        out, err = process.communicate(timeout=INTERRUPT_WAIT * INTERRUPT_TRIES)
    finally:
        process.kill()
    assert (process.returncode, out, err) == (
        130, b"", b"brenvik-solve: interrupted; no solutions written\n")
