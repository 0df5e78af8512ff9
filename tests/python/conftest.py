"""What the module's tests share: the repository's folders and the command line to compare with."""

import os
import pathlib
import subprocess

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
