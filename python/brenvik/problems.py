"""Problems as zsolve and Normaliz state them: equations and inequalities over nonnegative,
nonpositive and free unknowns with bounds, solved through brenvik.solve.

    >>> from brenvik import problems
    >>> problems.solve([[1, -1]], sign=[0, 0]).free        # x1 = x2, both free
    array([[1, 1]])

The sets are zsolve's (those brenvik-solve writes): the minimal solutions (zinhom), the Hilbert
basis of the homogeneous problem (zhom) and a basis of the lattice of solutions zero outside the
free unknowns (zfree), by the reduction of src/companion/reduction.h: a lower bound L (0 for a
nonnegative unknown) shifts x = L + y, an upper bound alone x = U - y, both bounds add a row
y + t = U - L; a row a x <= b takes a slack (a x + s = b), a x >= b one with a minus; an
unbounded unknown splits into z+ - z-. Minimality counts every reduced unknown but the split
halves of free ones; free entries are reduced modulo the free lattice's Hermite basis.
"""

import collections

import numpy as np

from . import _Check, _solve_checked

__all__ = ["Answer", "solve"]

Answer = collections.namedtuple("Answer", "solutions hilbert_basis free homogeneous")
Answer.__doc__ = """solutions: the minimal solutions (for a homogeneous problem the zero row);
hilbert_basis: the Hilbert basis of the homogeneous problem; free: a basis of the free lattice;
homogeneous: True when b = 0 and no bound moves the origin."""

_RELATIONS = {"=": 0, "==": 0, "<=": -1, "<": -1, ">=": 1, ">": 1}


def _hermite(rows, n):
    """Hermite normal form of the lattice spanned by rows: pivots positive and increasing,
    the entries above a pivot in [0, pivot)."""
    B = [list(r) for r in rows]
    out = []
    for c in range(n):
        while True:
            live = [r for r in B if r[c] != 0]
            if len(live) <= 1:
                break
            p = min(live, key=lambda r: abs(r[c]))
            B = [r if r is p or r[c] == 0 else [a - (r[c] // p[c]) * v for a, v in zip(r, p)]
                 for r in B]
        live = [r for r in B if r[c] != 0]
        if not live:
            continue
        p = live[0]
        B = [r for r in B if r is not p]
        if p[c] < 0:
            p = [-a for a in p]
        for o in out:
            q = o[c] // p[c]
            o[:] = [a - q * v for a, v in zip(o, p)]
        out.append(p)
    return out


def _kernel_basis(M, n):
    """The integer kernel of M (rows of n entries) in Hermite normal form."""
    m = len(M)
    T = [[M[i][j] for i in range(m)] + [int(j == k) for k in range(n)] for j in range(n)]
    T = _hermite(T, m + n)
    return _hermite([r[m:] for r in T if all(v == 0 for v in r[:m])], n)


def _reduce(z, basis):
    z = list(z)
    for row in basis:
        p = next(i for i, v in enumerate(row) if v != 0)
        q = z[p] // row[p]
        z = [a - q * v for a, v in zip(z, row)]
    return z


def _as_rows(A):
    return [[int(v) for v in row] for row in A]


def _reduction(A, b, rel, sign, lb, ub):
    """(R, c, columns, origin, free unknowns, bounds infeasible); a column is (kind, unknown,
    ordered), kind one of raised, lowered, plus, minus, slack."""
    m, n = len(A), len(sign)
    R = [[] for _ in range(m)]
    c = list(b)
    origin = [0] * n
    columns, free, bound_rows = [], [], []
    infeasible = False
    for j in range(n):
        lower, upper = lb[j], ub[j]
        if sign[j] == 1:
            lower = max(0 if lower is None else lower, 0)
        elif sign[j] == -1:
            upper = min(0 if upper is None else upper, 0)
        if lower is not None or upper is not None:
            at = lower if lower is not None else upper
            factor = 1 if lower is not None else -1
            origin[j] = at
            for i in range(m):
                c[i] -= A[i][j] * at
                R[i].append(factor * A[i][j])
            columns.append(("raised" if lower is not None else "lowered", j, True))
            if lower is not None and upper is not None:
                infeasible = infeasible or upper < lower
                bound_rows.append((len(columns) - 1, upper - lower))
        else:
            ordered = sign[j] != 0
            if not ordered:
                free.append(j)
            for kind, factor in (("plus", 1), ("minus", -1)):
                columns.append((kind, j, ordered))
                for i in range(m):
                    R[i].append(factor * A[i][j])
    for i in range(m):
        if rel[i] != 0:
            columns.append(("slack", i, True))
            for k in range(m):
                R[k].append(0 if k != i else (1 if rel[i] < 0 else -1))
    for y, span in bound_rows:
        columns.append(("slack", None, True))
        for row in R:
            row.append(0)
        row = [0] * len(columns)
        row[y] = row[-1] = 1
        R.append(row)
        c.append(span)
    return R, c, columns, origin, free, infeasible


def _project(columns, origin, free, basis, solutions, homogeneous):
    """The minimal projections of the reduced solutions, in their order."""
    kept = []
    for v in solutions:
        v = [int(e) for e in v]
        key = [e for e, col in zip(v, columns) if col[2]]
        pair = any(col[0] == "plus" and v[k] > 0 and v[k + 1] > 0
                   for k, col in enumerate(columns[:-1]))
        if pair or (homogeneous and not any(key)):
            continue
        kept.append((v, key))
    out, seen = [], set()
    for v, key in kept:
        if any(other != key and all(a <= b for a, b in zip(other, key)) for _, other in kept):
            continue
        x = [0] * len(origin) if homogeneous else list(origin)
        for e, (kind, j, _) in zip(v, columns):
            if kind in ("raised", "plus"):
                x[j] += e
            elif kind in ("lowered", "minus"):
                x[j] -= e
        if basis:
            for j, z in zip(free, _reduce([x[j] for j in free], basis)):
                x[j] = z
        if tuple(x) not in seen:
            seen.add(tuple(x))
            out.append(x)
    return out


def _array(rows, n):
    return np.array(rows, dtype=np.int64).reshape(len(rows), n)


def _solve_reduced(R, c, width, workers, check):
    if width == 0:
        return []  # no unknown: no nonzero solution, and c != 0 has none
    if not R:
        R, c = [[0] * width], (None if c is None else [0])
    return _solve_checked(R, c, workers, False, check).tolist()


def solve(A, b=None, *, rel=None, sign=None, lb=None, ub=None, workers=None, time_limit=None,
          stop=None):
    """zsolve's sets for A x (rel) b, as an Answer of numpy.int64 arrays (brenvik.solve with
    any of rel, sign, lb, ub gives the same).

    A: rows of integers; b: one entry per row (None: 0); rel: one of "=", "<=", ">=" ("<" and
    ">" as in 4ti2's .rel) per row (None: all "="); sign: 1 nonnegative, -1 nonpositive, 0 free,
    2 either sign, per unknown (None: all nonnegative); lb, ub: an integer or None per unknown
    (None: no bounds). ValueError for arguments of the wrong shape or value. workers,
    time_limit and stop as for brenvik.solve: the time limit is the whole call's (both solves
    of the reduced system), and no partial answer is returned.
    """
    check = _Check(time_limit, stop)
    A = _as_rows(A)
    m = len(A)
    n = len(A[0]) if A else (len(sign) if sign is not None else 0)
    if any(len(row) != n for row in A):
        raise ValueError(f"every row of A must have {n} entries")
    b = [0] * m if b is None else [int(v) for v in b]
    if len(b) != m:
        raise ValueError(f"b has {len(b)} entries for {m} rows of A")
    rel = ["="] * m if rel is None else list(rel)
    if len(rel) != m or any(r not in _RELATIONS for r in rel):
        raise ValueError(f"rel must hold {m} of '=', '<=', '>=' (or '<', '>')")
    rel = [_RELATIONS[r] for r in rel]
    sign = [1] * n if sign is None else [int(s) for s in sign]
    if len(sign) != n or any(s not in (-1, 0, 1, 2) for s in sign):
        raise ValueError(f"sign must hold {n} of 1, -1, 0 (free), 2 (either sign)")
    bounds = []
    for name, given in (("lb", lb), ("ub", ub)):
        given = [None] * n if given is None else [None if v is None else int(v) for v in given]
        if len(given) != n:
            raise ValueError(f"{name} must hold {n} entries")
        bounds.append(given)
    R, c, columns, origin, free, infeasible = _reduction(A, b, rel, sign, *bounds)
    basis = _kernel_basis([[row[j] for j in free] for row in A], len(free)) if free else []
    free_rows = [[z[free.index(j)] if j in free else 0 for j in range(n)] for z in basis]
    homogeneous = not any(c) and not any(origin)
    empty = _array([], n)
    if infeasible:
        return Answer(empty, empty, _array(free_rows, n), homogeneous)
    if not any(c):
        solutions = [list(origin)]
    else:
        solutions = _project(columns, origin, free, basis,
                             _solve_reduced(R, c, len(columns), workers, check), False)
    hilbert = _project(columns, origin, free, basis,
                       _solve_reduced(R, None, len(columns), workers, check), True)
    return Answer(_array(solutions, n), _array(hilbert, n), _array(free_rows, n), homogeneous)
