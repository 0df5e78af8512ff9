"""What the module's tests share: the repository's folders and the command line to compare with."""

import os
import pathlib
import shutil
import subprocess
import sys

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
GOLDEN = ROOT / "tests" / "golden"
INSTANCES = ROOT / "bench" / "instances"


@pytest.fixture(scope="session")
def cli():
    """Runs the command line on a system's text: (stdout, stderr, status)."""
    path = os.environ.get("BRENVIK_CLI")
    if not path:
        pytest.skip("BRENVIK_CLI names no command line to compare with")

    def run(text, *args):
        done = subprocess.run([path, *args], input=text, capture_output=True, check=False)
        return done.stdout, done.stderr, done.returncode

    return run


def cli_text(solutions, hsize):
    """The command line's standard output for these solutions."""
    return ("Hsize 1\n" * hsize + "".join(
        "".join(f"{int(v):2d} " for v in x) + "\n" for x in solutions)).encode()


def system_text(A, b):
    """A x = b in the equation text format."""
    return (",\n".join(" ".join(map(str, row)) + f" = {r}" for row, r in zip(A, b)) +
            ".\n").encode()


def expect_golden_case(tmp_path, folder, module):
    """Runs `python -m module` as a golden folder (args, stdin, stdout, stderr, status,
    stdout_to, closed; its other files copied into tmp_path, where it runs) says, and checks
    standard output, standard error and the exit status."""
    def text(name):
        path = folder / name
        return path.read_bytes() if path.exists() else b""

    kept = {"args", "stdin", "stdout", "stderr", "status", "stdout_to", "closed"}
    for f in folder.iterdir():
        if f.name not in kept:
            shutil.copy(f, tmp_path)
    args = text("args").decode().splitlines()
    stdout_to = text("stdout_to").decode().strip()
    command = [sys.executable, "-m", module, *args]
    closed = text("closed").decode().split()
    if closed:
        # The standard streams named there start closed, as the shell's <&- and >&- leave them.
        redirects = "".join({"stdin": " <&-", "stdout": " >&-"}[s] for s in closed)
        command = ["sh", "-c", 'exec "$0" "$@"' + redirects, *command]
    with open(stdout_to or os.devnull, "wb") as sink:
        done = subprocess.run(command, cwd=tmp_path,
                              input=text("stdin"),
                              stdout=sink if stdout_to else subprocess.PIPE,
                              stderr=subprocess.PIPE, check=False)
    if not stdout_to:
        assert done.stdout == text("stdout")
    assert done.stderr == text("stderr")
    assert done.returncode == int(text("status") or b"0")
