"""brenvik.problems: zsolve's sets from Python, the same as brenvik-solve's on seeded problems
with inequalities, signs, free unknowns and bounds."""

import json
import os
import random
import subprocess
import threading

import numpy as np
import pytest

import brenvik
from brenvik import problems


def write_project(path, A, b, rel, sign, lb, ub):
    def row(name, values):
        with open(f"{path}.{name}", "w") as f:
            f.write(f"1 {len(values)}\n" + " ".join(map(str, values)) + "\n")

    with open(f"{path}.mat", "w") as f:
        f.write(f"{len(A)} {len(A[0])}\n" + "".join(" ".join(map(str, r)) + "\n" for r in A))
    row("rhs", b)
    row("rel", ["=" if r == "=" else r[0] for r in rel])
    row("sign", sign)
    row("lb", ["*" if v is None else v for v in lb])
    row("ub", ["*" if v is None else v for v in ub])


def random_problem(rng):
    m, n = rng.randint(1, 2), rng.randint(1, 4)
    A = [[rng.randint(-3, 3) for _ in range(n)] for _ in range(m)]
    b = [rng.choice([0, rng.randint(-4, 4)]) for _ in range(m)]
    rel = [rng.choice(["=", "<=", ">="]) for _ in range(m)]
    sign = [rng.choice([1, 1, -1, 0, 2]) for _ in range(n)]
    lb = [rng.choice([None, None, rng.randint(-2, 1)]) for _ in range(n)]
    ub = [rng.choice([None, None, rng.randint(0, 3)]) for _ in range(n)]
    return A, b, rel, sign, lb, ub


def sorted_rows(rows):
    return sorted([int(v) for v in r] for r in rows)


def test_agrees_with_the_command(tmp_path):
    command = os.environ.get("BRENVIK_SOLVE_CLI")
    if not command:
        pytest.skip("BRENVIK_SOLVE_CLI names no brenvik-solve to compare with")
    rng = random.Random(26)
    for k in range(60):
        A, b, rel, sign, lb, ub = random_problem(rng)
        project = tmp_path / f"p{k}"
        write_project(project, A, b, rel, sign, lb, ub)
        done = subprocess.run([command, "-q", "--json", "--threads=2", str(project)],
                              capture_output=True, check=False)
        assert done.returncode in (0, 1), done.stderr
        expected = json.loads(done.stdout)
        answer = problems.solve(A, b, rel=rel, sign=sign, lb=lb, ub=ub, workers=2)
        problem = f"problem {k}: {A} {b} {rel} {sign} {lb} {ub}"
        assert sorted_rows(answer.solutions) == sorted_rows(expected["inhomogeneous"]), problem
        assert sorted_rows(answer.hilbert_basis) == sorted_rows(expected["hilbert_basis"]), problem
        assert answer.free.tolist() == expected["free"], problem
        assert answer.homogeneous == expected["homogeneous"], problem


@pytest.mark.parametrize("kwargs, solutions, hilbert_basis, free", [
    # x1 + 2 x2 - 3 x3 <= 2 in the orthant: the slack counts in the order.
    (dict(A=[[1, 2, -3]], b=[2], rel=["<="]),
     [[0, 0, 0], [0, 1, 0], [1, 0, 0], [2, 0, 0]],
     [[0, 0, 1], [0, 1, 1], [0, 3, 2], [1, 0, 1], [1, 1, 1], [2, 0, 1], [3, 0, 1]], []),
    # x1 = x2, both free: only the free lattice.
    (dict(A=[[1, -1]], sign=[0, 0]), [[0, 0]], [], [[1, 1]]),
    # x1 + x2 = 3 with 1 <= x1 <= 2.
    (dict(A=[[1, 1]], b=[3], lb=[1, None], ub=[2, None]), [[1, 2], [2, 1]], [], []),
], ids=["Inequality", "FreeLattice", "Bounds"])
def test_small_problems(kwargs, solutions, hilbert_basis, free):
    answer = problems.solve(**kwargs)
    assert sorted_rows(answer.solutions) == solutions
    assert sorted_rows(answer.hilbert_basis) == hilbert_basis
    assert answer.free.tolist() == free
    assert answer.solutions.dtype == np.int64


@pytest.mark.parametrize("kwargs, message", [
    (dict(A=[[1, 2], [1]]), "every row of A must have 2 entries"),
    (dict(A=[[1, 2]], b=[1, 2]), "b has 2 entries for 1 rows of A"),
    (dict(A=[[1, 2]], rel=["!="]), "rel must hold 1 of"),
    (dict(A=[[1, 2]], sign=[1, 3]), "sign must hold 2 of"),
    (dict(A=[[1, 2]], lb=[0]), "lb must hold 2 entries"),
], ids=["RaggedRows", "RightHandSideLength", "Relation", "Sign", "BoundLength"])
def test_wrong_arguments(kwargs, message):
    with pytest.raises(ValueError, match=message):
        problems.solve(**kwargs)


@pytest.mark.parametrize("kwargs", [
    dict(A=[[1, 2, -3]], b=[2], rel=["<="]),
    dict(A=[[1, -1]], sign=[0, 0]),
    dict(A=[[1, 1]], b=[3], lb=[1, None], ub=[2, None]),
    dict(A=[[1, 1, -1]], b=[1], sign=[1, 2, -1], ub=[None, 3, None]),
], ids=["Relation", "Sign", "Bounds", "SignsAndUpperBound"])
def test_brenvik_solve_takes_the_same_problems(kwargs):
    answer = brenvik.solve(**kwargs, workers=2)
    expected = problems.solve(**kwargs, workers=2)
    assert isinstance(answer, problems.Answer)
    assert all(np.array_equal(a, e) for a, e in zip(answer[:3], expected[:3]))
    assert answer.homogeneous == expected.homogeneous


def test_brenvik_solve_without_them_is_unchanged():
    solutions = brenvik.solve([[2, 3, -1], [1, 0, 4]], [7, 8], rel=None, sign=None)
    assert isinstance(solutions, np.ndarray) and solutions.tolist() == [[0, 3, 2], [4, 0, 1]]


def test_with_hsize_has_no_meaning_for_problems():
    with pytest.raises(ValueError, match="with_hsize"):
        brenvik.solve([[1, 1]], [1], rel=["<="], with_hsize=True)


# The search alone for minutes (eleven unknowns), with one inequality.
LONG_PROBLEM = dict(A=[[1, 2, 3, 4, 5, -6, -7, -8, -9, -10, -11],
                       [2, -3, 5, -7, 11, -13, 17, -19, 23, -29, 31]],
                    rel=["=", "<="], workers=2)


@pytest.mark.parametrize("options, error", [
    (dict(time_limit=0.5), TimeoutError),
    (dict(stop=threading.Event()), brenvik.Stopped),
], ids=["TimeLimit", "Stop"])
def test_a_time_limit_or_a_stop_ends_a_problem(options, error):
    if "stop" in options:
        threading.Timer(0.5, options["stop"].set).start()
    with pytest.raises(error):
        brenvik.solve(**LONG_PROBLEM, **options)


def test_bad_time_limits_for_problems():
    with pytest.raises(ValueError):
        brenvik.solve([[1, 1]], [1], sign=[1, 0], time_limit=0)
