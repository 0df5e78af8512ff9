"""Solutions from the module: hand-checked systems, the command line's bytes, the exact redo."""

import random
import re

import numpy as np
import pytest

import brenvik
from conftest import GOLDEN, INSTANCES, ROOT, cli_text, system_text

# Worked out by hand, in the command line's order.
HAND_CHECKED = [
    pytest.param([[2, 3, -1], [1, 0, 4]], [7, 8], [[0, 3, 2], [4, 0, 1]], id="bundled_example"),
    pytest.param([[1, 2, -3]], None, [[1, 1, 1], [0, 3, 2], [3, 0, 1]], id="homogeneous"),
    pytest.param([[1, -1]], [0], [[1, 1]], id="homogeneous_zero_b"),
    pytest.param([[2]], [3], np.zeros((0, 1)), id="no_solution"),
    pytest.param([[2, 2]], [3], np.zeros((0, 2)), id="no_solution_two_unknowns"),
    pytest.param(np.array([[1, 1]], dtype=np.int32), np.array([1], dtype=np.uint8),
                 [[0, 1], [1, 0]], id="numpy_input"),
    pytest.param(np.zeros((0, 3), dtype=np.int64), [], [[0, 0, 1], [0, 1, 0], [1, 0, 0]],
                 id="no_equation"),
]


@pytest.mark.parametrize("A, b, expected", HAND_CHECKED)
def test_hand_checked_systems(A, b, expected):
    solutions = brenvik.solve(A, b)
    assert solutions.dtype == np.int64
    assert solutions.shape == np.shape(expected)
    assert solutions.tolist() == np.asarray(expected).tolist()


def test_hilbert_basis_is_the_homogeneous_solve():
    assert brenvik.hilbert_basis([[1, 2, -3]]).tolist() == [[1, 1, 1], [0, 3, 2], [3, 0, 1]]


def test_read_then_solve_the_bundled_example(cli):
    path = ROOT / "examples" / "example.eq"
    solutions, hsize = brenvik.solve(*brenvik.read(path), with_hsize=True)
    assert cli_text(solutions, hsize) == cli(path.read_bytes())[0]


def random_system(seed):
    """A small system drawn from `seed`: homogeneous for even seeds."""
    rng = random.Random(seed)
    m, n = rng.randint(1, 3), rng.randint(2, 6)
    A = [[rng.randint(-4, 4) for _ in range(n)] for _ in range(m)]
    b = [0 if seed % 2 == 0 else rng.randint(-3, 9) for _ in range(m)]
    return A, b


@pytest.mark.parametrize("workers", [1, 4])
@pytest.mark.parametrize("seed", range(40))
def test_same_bytes_as_the_command_line_on_random_systems(cli, seed, workers):
    A, b = random_system(seed)
    solutions, hsize = brenvik.solve(A, b, workers=workers, with_hsize=True)
    assert solutions.dtype == np.int64 and solutions.shape[1] == len(A[0])
    assert cli_text(solutions, hsize) == cli(system_text(A, b))[0]


# Small benchmark instances: the solution structure of Normaliz answers those with 12 unknowns
# and more, and the large coefficients.
INSTANCE_NAMES = ["h03_4ti2_magic33", "h04_4ti2_magic44", "h05_nmz_fact_wrt_dual_error_hom",
                  "h10_z3_issue3160", "h11_coefficient_1e7", "h12_int32_max",
                  "i03_nmz_diagonal_5", "i05_nmz_inhom_eq", "i06_nmz_fact_wrt_dual_error",
                  "i07_nmz_overflow"]


@pytest.mark.parametrize("name", INSTANCE_NAMES)
def test_same_bytes_as_the_command_line_on_instances(cli, name):
    path = INSTANCES / name / "system.eq"
    solutions, hsize = brenvik.solve(*brenvik.read(path), with_hsize=True)
    assert cli_text(solutions, hsize) == cli(path.read_bytes())[0]


@pytest.mark.parametrize("case", ["overflow_exit_redone_exactly", "overflow_fault_redone_exactly",
                                  "overflow_inside_4ti2", "overflow_unbounded_in_4ti2"])
def test_runs_beyond_the_64_bit_arithmetic_are_redone_exactly(case):
    folder = GOLDEN / case
    expected = (folder / "stdout").read_bytes() if (folder / "stdout").exists() else b""
    solutions, hsize = brenvik.solve(*brenvik.read((folder / "stdin").read_text()),
                                     with_hsize=True)
    assert solutions.dtype == np.int64
    assert cli_text(solutions, hsize) == expected


def test_an_entry_beyond_64_bits_gives_python_ints():
    A, b = brenvik.read((GOLDEN / "solution_beyond_64_bits" / "stdin").read_text())
    solutions = brenvik.solve(A, b)
    assert solutions.dtype == object and solutions.shape[0] > 0
    assert max(max(x) for x in solutions.tolist()) >= 2**63
    rows = [[int(a) for a in row] for row in A]
    for x in solutions.tolist():
        assert all(type(v) is int and v >= 0 for v in x) and any(x)
        assert all(sum(a * v for a, v in zip(row, x)) == 0 for row in rows)


@pytest.mark.parametrize("case, message", [
    ("without_exact_helper_exit",
     "the search overflows 64-bit arithmetic, and the exact build that would redo it "
     "(brenvik-exact) is not installed"),
    ("wrapped_lattice_without_exact_helper",
     "the search overflows 64-bit arithmetic, and the exact build that would redo it "
     "(brenvik-exact) is not installed"),
])
def test_without_the_exact_build_overflow_is_an_error(monkeypatch, capfd, case, message):
    monkeypatch.setattr(brenvik, "_exact_helper", lambda: None)
    A, b = brenvik.read((GOLDEN / case / "stdin").read_text())
    with pytest.raises(OverflowError) as raised:
        brenvik.solve(A, b)
    assert str(raised.value) == message
    assert raised.value.command_line_message + "\n" == (GOLDEN / case / "stderr").read_text()
    assert capfd.readouterr() == ("", "")


@pytest.mark.parametrize("stderr, error, message", [
    ("Error: memoria agotada en el calculo.", MemoryError, "memory ran out during the search"),
    ("Error: 4ti2 termino el calculo exacto.", RuntimeError, "4ti2 ended the exact computation"),
    ("Error: no se pudo escribir la salida.", RuntimeError,
     "the exact build could not write its answer"),
    ("", RuntimeError, "{helper} ended with status 1"),
], ids=["memory", "ended_by_4ti2", "write", "silent"])
def test_a_failing_exact_build_is_an_error_in_english(monkeypatch, tmp_path, stderr, error,
                                                       message):
    helper = tmp_path / "brenvik-exact"
    helper.write_text(f"#!/bin/sh\ncat >/dev/null\nprintf '%s' '{stderr}' >&2\nexit 1\n")
    helper.chmod(0o755)
    monkeypatch.setattr(brenvik, "_exact_helper", lambda: str(helper))
    A, b = brenvik.read((GOLDEN / "overflow_exit_redone_exactly" / "stdin").read_text())
    with pytest.raises(error) as raised:
        brenvik.solve(A, b)
    assert str(raised.value) == message.format(helper=helper)
    assert raised.value.command_line_message == (stderr or str(raised.value))


def test_the_version_is_the_projects():
    project = re.search(r"project\(brenvik VERSION ([0-9.]+)",
                        (ROOT / "CMakeLists.txt").read_text()).group(1)
    assert brenvik.__version__ == project


def test_the_most_workers_allowed_give_the_same_solutions():
    # Half a second on one thread: the other workers start, as many as the system lets start.
    A = [[1, 2, 3, 4, 5, -6, -7, -8, -9], [2, -3, 5, -7, 11, -13, 17, -19, 23]]
    most = max(1024, brenvik._core.available_processors())
    alone = brenvik.solve(A, workers=1)
    assert alone.shape == (8637, 9)
    assert brenvik.solve(A, workers=most).tolist() == alone.tolist()
