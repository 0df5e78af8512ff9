"""Minimal nonnegative integer solutions of linear Diophantine systems A x = b.

    >>> import brenvik
    >>> brenvik.solve([[2, 3, -1], [1, 0, 4]], [7, 8])
    array([[0, 3, 2],
           [4, 0, 1]])

solve() returns the minimal solutions as the rows of a 2-D numpy.int64 array, in the order the
command line prints them, whatever the number of threads; an array of Python ints (dtype
object) when an entry leaves 64 bits. With with_hsize=True it returns (solutions, hsize), hsize
being the number of "Hsize 1" lines that the command line prints before the solutions.

The search runs in a child process of the interpreter, which waits without holding the GIL:
other Python threads go on, and Ctrl-C ends the search with KeyboardInterrupt. Errors are
exceptions: ValueError for input the reader rejects (its message), MemoryError when memory runs
out, OverflowError when 64-bit arithmetic cannot carry a run and the exact build is missing.
"""

import os
import subprocess

import numpy as np

from . import _core

__all__ = ["solve", "hilbert_basis", "read"]

_INT32_MIN = -(2**31)
_INT32_MAX = 2**31 - 1

# The command line's messages for what ends a run without solutions.
_OVERFLOW = "Error: desbordamiento de la aritmetica de 64 bits en el calculo de 4ti2."
_FAULT = "Error: excepcion aritmetica en el calculo de 4ti2."
_MEMORY = "Error: memoria agotada en el calculo."
# Threads a solve may ask for beyond the processors it may run on: every one costs the
# search a copy of its state before any starts.
_MAX_WORKERS = 1024
_BEYOND_64_BITS = "Error: una solucion minima tiene entradas de mas de 64 bits."
_EXACT_HELPER = "brenvik-exact-wide"
_STRUCTURE_HELPER = "brenvik-structure"


def _int32_array(values, ndim, name):
    """values as a C-contiguous int64 array of ndim dimensions with 32-bit entries."""
    # Sequences go through Python ints, so that a value beyond 64 bits is caught here.
    array = values if isinstance(values, np.ndarray) else np.array(values, dtype=object)
    if array.ndim != ndim:
        raise ValueError(f"{name} must have {ndim} dimension{'s' if ndim > 1 else ''}, "
                         f"not {array.ndim}")
    if array.dtype == object:
        if not all(isinstance(v, (int, np.integer)) and not isinstance(v, (bool, np.bool_))
                   for v in array.flat):
            raise TypeError(f"{name} must hold integers")
    elif array.dtype.kind not in "iu" and array.size > 0:
        raise TypeError(f"{name} must hold integers, not {array.dtype}")
    if array.size > 0 and (array.min() < _INT32_MIN or array.max() > _INT32_MAX):
        raise ValueError(f"{name} must hold 32-bit signed integers")
    return np.ascontiguousarray(array.astype(np.int64))


def _system_text(A, b):
    """A x = b in the equation text format, as the exact build reads it."""
    if A.shape[0] == 0:
        return b"."
    lines = [" ".join(str(int(a)) for a in row) + f" = {int(r)}" for row, r in zip(A, b)]
    return (",\n".join(lines) + ".\n").encode()


def _exact_helper():
    """The exact build's path: beside this package in the build tree, else where it is
    installed; None when there is none."""
    package = os.path.dirname(os.path.abspath(__file__))
    for path in (os.path.join(package, _EXACT_HELPER),
                 os.path.normpath(os.path.join(package, _core.exact_helper_from_package))):
        if os.access(path, os.X_OK):
            return path
    return None


def _structure_helper():
    """The structure's helper program: beside this package in the build tree, else where it
    is installed; empty when there is none."""
    package = os.path.dirname(os.path.abspath(__file__))
    for path in (os.path.join(package, _STRUCTURE_HELPER),
                 os.path.normpath(os.path.join(package, _core.structure_helper_from_package))):
        if os.access(path, os.X_OK):
            return path
    return ""


_core.set_structure_helper(_structure_helper())


def _parse_output(text, n):
    """(solutions, hsize) from the command line's standard output for n unknowns."""
    hsize = 0
    rows = []
    for line in text.decode().splitlines():
        if line == "Hsize 1":
            hsize += 1
        else:
            rows.append([int(v) for v in line.split()])
    if all(-(2**63) <= v < 2**63 for row in rows for v in row):
        return np.array(rows, dtype=np.int64).reshape(len(rows), n), hsize
    solutions = np.empty((len(rows), n), dtype=object)
    for i, row in enumerate(rows):
        solutions[i, :] = row
    return solutions, hsize


def _solve_exactly(A, b, failure):
    """The run redone by the exact build: (solutions, hsize)."""
    helper = _exact_helper()
    if helper is None:
        raise OverflowError(failure)
    process = subprocess.Popen([helper], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE)
    try:
        out, err = process.communicate(_system_text(A, b))
    except BaseException:
        process.kill()
        process.wait()
        raise
    if process.returncode != 0:
        message = err.decode(errors="replace").strip()
        if message == _MEMORY:
            raise MemoryError(message)
        raise RuntimeError(message or f"{helper} ended with status {process.returncode}")
    return _parse_output(out, A.shape[1])


def solve(A, b=None, *, workers=None, with_hsize=False):
    """The minimal nonnegative integer solutions of A x = b, one per row.

    A is a sequence of rows or a 2-D integer array, b a sequence with one entry per row, or
    None for the homogeneous system A x = 0 (whose minimal nonzero solutions are returned).
    Entries are 32-bit signed integers, as the command line reads them. workers is the number
    of threads (default: one per processor of the process's CPU affinity; at most 1024, or
    that number of processors if larger: ValueError beyond). Returns a 2-D
    numpy.int64 array (an object array of Python ints when an entry leaves 64 bits), of shape
    (0, n) when there is no solution; with with_hsize, (solutions, hsize) where hsize counts
    the command line's "Hsize 1" lines.
    """
    A = _int32_array(A, 2, "A")
    b = np.zeros(A.shape[0], dtype=np.int64) if b is None else _int32_array(b, 1, "b")
    if b.shape[0] != A.shape[0]:
        raise ValueError(f"b has {b.shape[0]} entries for {A.shape[0]} rows of A")
    if A.shape[0] == 0:
        # No equation: the same solutions as the one equation 0 x = 0, which the search takes.
        A = np.zeros((1, A.shape[1]), dtype=A.dtype)
        b = np.zeros(1, dtype=b.dtype)
    if workers is None:
        workers = _core.available_processors()
    most = max(_MAX_WORKERS, _core.available_processors())
    if (isinstance(workers, bool) or not isinstance(workers, (int, np.integer)) or workers < 1
            or workers > most):
        raise ValueError(f"workers must be a positive integer, at most {most}")
    kind, hsize, solutions = _core.solve64(A, b, int(workers))
    if kind in ("overflow", "fault"):
        solutions, hsize = _solve_exactly(A, b, _OVERFLOW if kind == "overflow" else _FAULT)
    return (solutions, hsize) if with_hsize else solutions


def hilbert_basis(A, *, workers=None, with_hsize=False):
    """The minimal nonzero nonnegative solutions of A x = 0: solve(A) with b = 0."""
    return solve(A, None, workers=workers, with_hsize=with_hsize)


def read(path_or_text):
    """(A, b) as int64 arrays from a system in the equation text format, read as the command
    line reads it: from the file named by a path (os.PathLike, or a str naming an existing
    file), else from the text itself (str or bytes). ValueError with the reader's message when
    it rejects the input."""
    if isinstance(path_or_text, os.PathLike) or (
            isinstance(path_or_text, str) and os.path.isfile(path_or_text)):
        with open(path_or_text, "rb") as f:
            return _core.read_text(f.read())
    if isinstance(path_or_text, str):
        return _core.read_text(path_or_text.encode())
    return _core.read_text(bytes(path_or_text))
