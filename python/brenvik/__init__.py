"""Minimal nonnegative integer solutions of linear Diophantine systems A x = b.

    >>> import brenvik
    >>> brenvik.solve([[2, 3, -1], [1, 0, 4]], [7, 8])
    array([[0, 3, 2],
           [4, 0, 1]])

solve() returns the minimal solutions as the rows of a 2-D numpy.int64 array, in the order the
command line prints them, whatever the number of threads; an array of Python ints (dtype
object) when an entry leaves 64 bits. With with_hsize=True it returns (solutions, hsize), hsize
being the number of "Hsize 1" lines that the command line prints before the solutions. With
any of rel, sign, lb, ub (inequalities, free unknowns, bounds: the problems of brenvik-solve) it
returns what brenvik.problems.solve returns, zsolve's three sets as an Answer.

The search runs in a child process of the interpreter, which waits without holding the GIL:
other Python threads go on. A time limit (TimeoutError), a stop (Stopped) and Ctrl-C
(KeyboardInterrupt, in the calling thread or, while a worker thread solves, in the main thread)
end the search and its process; no partial answer is returned. Errors are exceptions with
English messages: ValueError for input the reader rejects, MemoryError when memory runs out,
OverflowError when 64-bit arithmetic cannot carry a run and the exact build is missing,
RuntimeError when the exact build fails otherwise; each keeps the command line's own text in
its attribute command_line_message.
"""

import atexit
import numbers
import os
import re
import signal
import subprocess
import threading
import time

import numpy as np

from . import _core

__version__ = _core.version

__all__ = ["solve", "hilbert_basis", "read", "Stopped"]

_INT32_MIN = -(2**31)
_INT32_MAX = 2**31 - 1

_EXACT_HELPER = "brenvik-exact"
# Threads a solve may ask for beyond the processors it may run on: every one costs the
# search a copy of its state before any starts.
_MAX_WORKERS = 1024
_STRUCTURE_HELPER = "brenvik-structure"

# How often a solve looks at its time limit, its stop and Ctrl-C while it waits, in seconds.
_CHECK_SECONDS = 0.05

# The command line's messages, whole, with the exception and the English message each gives
# here ({0}, {1}, ... the groups).
_MESSAGES = [
    (r"read_long_equations: fin de fichero inesperado\.", ValueError,
     "unexpected end of input: the system must end with '.'"),
    (r"read_long_equations: numero fuera del rango de enteros de 32 bits\.", ValueError,
     "a number beyond the range of 32-bit signed integers"),
    (r"read_long_equations: fallo de lectura indeterminado\.", ValueError,
     "the input ended, or could not be read, before the system's final '.'"),
    (r"read_long_equations: caracter leido (.*)", ValueError,
     "unexpected character '{0}': expected an integer, '=', ',' or '.'"),
    (r"read_long_equations: las ecuaciones tienen distinto numero de coeficientes\.",
     ValueError, "the equations have different numbers of coefficients"),
    (r"read_long_equations: hay (\d+) coeficientes para (\d+) ecuaciones de (\d+) incognitas\.",
     ValueError, "{0} coefficients do not make {1} equations in {2} unknowns"),
    (r'Error: texto tras el punto final del sistema: "(.*)"', ValueError,
     "text after the final '.' of the system: \"{0}\""),
    (r"Error: memoria agotada en el calculo\.", MemoryError, "memory ran out during the search"),
    (r"Error: el sistema necesita mas memoria de la que tiene la maquina\.", MemoryError,
     "the system needs more memory than the machine has"),
    (r"Error: desbordamiento de la aritmetica de 64 bits en el calculo de 4ti2\.", OverflowError,
     "the search overflows 64-bit arithmetic, and the exact build that would redo it "
     "(brenvik-exact) is not installed"),
    (r"Error: excepcion aritmetica en el calculo de 4ti2\.", OverflowError,
     "4ti2 stopped on an arithmetic fault, and the exact build that would redo the search "
     "(brenvik-exact) is not installed"),
    (r"Error: 4ti2 termino el calculo exacto\.", RuntimeError,
     "4ti2 ended the exact computation"),
    (r"Error: no se pudo escribir la salida\.", RuntimeError,
     "the exact build could not write its answer"),
]

# The command line's texts for how a search ends without solutions.
_ENDINGS = {
    "memory": "Error: memoria agotada en el calculo.",
    "too_large": "Error: el sistema necesita mas memoria de la que tiene la maquina.",
    "overflow": "Error: desbordamiento de la aritmetica de 64 bits en el calculo de 4ti2.",
    "fault": "Error: excepcion aritmetica en el calculo de 4ti2.",
}


class Stopped(Exception):
    """A solve ended by its stop argument before the search finished."""


def _error(command_line_message, fallback=RuntimeError):
    """The exception for one of the command line's messages: its type and English message,
    the command line's text kept in command_line_message; fallback(the text itself) for a
    message not in the table."""
    for pattern, kind, english in _MESSAGES:
        matched = re.fullmatch(pattern, command_line_message, re.DOTALL)
        if matched:
            error = kind(english.format(*matched.groups()))
            break
    else:
        error = fallback(command_line_message)
    error.command_line_message = command_line_message
    return error


# Ctrl-C reaches the main thread only: with Python's own handler in place, the module's counts
# the interrupts, so that a solve in another thread ends on one too.
_interrupts = 0


def _count_interrupt(signum, frame):
    global _interrupts
    _interrupts += 1
    signal.default_int_handler(signum, frame)


if threading.current_thread() is threading.main_thread() and \
        signal.getsignal(signal.SIGINT) is signal.default_int_handler:
    signal.signal(signal.SIGINT, _count_interrupt)


# The exact build's runs under way. A thread still waiting on one when the interpreter shuts
# down ends without its cleanup, so the interpreter's exit kills them.
_exact_runs = set()


@atexit.register
def _kill_exact_runs():
    for process in list(_exact_runs):
        process.kill()


class _Check:
    """Called while a solve waits: raises KeyboardInterrupt after a Ctrl-C, Stopped once stop
    says so, TimeoutError past the time limit."""

    def __init__(self, time_limit, stop):
        if time_limit is not None and (isinstance(time_limit, bool) or
                                       not isinstance(time_limit, numbers.Real) or
                                       not time_limit > 0):
            raise ValueError("time_limit must be a positive number of seconds")
        if stop is None or callable(getattr(stop, "is_set", None)):
            self._stop = stop.is_set if stop is not None else None
        elif callable(stop):
            self._stop = stop
        else:
            raise TypeError("stop must be a threading.Event or a callable")
        self._time_limit = time_limit
        self._deadline = None if time_limit is None else time.monotonic() + time_limit
        self._interrupts = _interrupts

    def __call__(self):
        if _interrupts != self._interrupts:
            raise KeyboardInterrupt
        if self._stop is not None and self._stop():
            raise Stopped("the search was stopped before it finished")
        if self._deadline is not None and time.monotonic() >= self._deadline:
            raise TimeoutError(
                f"the search did not finish within the time limit of {self._time_limit:g} s")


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


def _solve_exactly(A, b, ending, check):
    """The run redone by the exact build: (solutions, hsize); check() called while it runs."""
    helper = _exact_helper()
    if helper is None:
        raise _error(_ENDINGS[ending])
    process = subprocess.Popen([helper], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE)
    _exact_runs.add(process)
    text = _system_text(A, b)
    try:
        while True:
            try:
                out, err = process.communicate(text, timeout=_CHECK_SECONDS)
                break
            except subprocess.TimeoutExpired:
                text = None  # the rest of it goes on being written
                check()
    except BaseException:
        process.kill()
        process.wait()
        raise
    finally:
        _exact_runs.discard(process)
    if process.returncode != 0:
        message = err.decode(errors="replace").strip()
        raise _error(message or f"{helper} ended with status {process.returncode}")
    return _parse_output(out, A.shape[1])


def solve(A, b=None, *, workers=None, with_hsize=False, time_limit=None, stop=None, rel=None,
          sign=None, lb=None, ub=None):
    """The minimal nonnegative integer solutions of A x = b, one per row.

    A is a sequence of rows or a 2-D integer array, b a sequence with one entry per row, or
    None for the homogeneous system A x = 0 (whose minimal nonzero solutions are returned).
    Entries are 32-bit signed integers, as the command line reads them. workers is the number
    of threads (default: one per processor of the process's CPU affinity; at most 1024, or
    that number of processors if larger: ValueError beyond). Returns a 2-D
    numpy.int64 array (an object array of Python ints when an entry leaves 64 bits), of shape
    (0, n) when there is no solution; with with_hsize, (solutions, hsize) where hsize counts
    the command line's "Hsize 1" lines.

    rel, sign, lb and ub state the problem as brenvik-solve reads it (4ti2's .rel, .sign, .lb,
    .ub, Normaliz's inequalities and signs): rel one of "=", "<=", ">=" ("<", ">") per row,
    sign one of 1 (nonnegative), -1 (nonpositive), 0 (free), 2 (either sign) per unknown, lb
    and ub an integer or None per unknown. When any of them is given, solve returns what
    brenvik.problems.solve returns: an Answer (solutions, hilbert_basis, free, homogeneous),
    zsolve's three sets as brenvik-solve writes them; with_hsize has no meaning there
    (ValueError). Without them the call and its answer are those of A x = b above.

    time_limit is a number of seconds: past it the search ends with TimeoutError. stop is a
    threading.Event or a callable returning true to end the search, with Stopped; it is looked
    at every few hundredths of a second. Ctrl-C ends the search with KeyboardInterrupt, in the
    calling thread or, when another thread calls solve, in the main thread. No partial answer
    is ever returned.
    """
    if rel is not None or sign is not None or lb is not None or ub is not None:
        if with_hsize:
            raise ValueError("with_hsize has no meaning with rel, sign, lb or ub")
        from . import problems
        return problems.solve(A, b, rel=rel, sign=sign, lb=lb, ub=ub, workers=workers,
                              time_limit=time_limit, stop=stop)
    return _solve_checked(A, b, workers, with_hsize, (time_limit, stop))


def _solve_checked(A, b, workers, with_hsize, check):
    """solve(A, b) on equations, check() called before and while it runs; check a _Check, or
    (time_limit, stop) to make one once the other arguments are found right."""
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
    if isinstance(check, tuple):
        check = _Check(*check)
    check()
    kind, hsize, solutions = _core.solve64(A, b, int(workers), check)
    if kind in ("memory", "too_large"):
        raise _error(_ENDINGS[kind])
    if kind in ("overflow", "fault"):
        solutions, hsize = _solve_exactly(A, b, kind, check)
    return (solutions, hsize) if with_hsize else solutions


def hilbert_basis(A, *, workers=None, with_hsize=False, time_limit=None, stop=None):
    """The minimal nonzero nonnegative solutions of A x = 0: solve(A) with b = 0."""
    return solve(A, None, workers=workers, with_hsize=with_hsize, time_limit=time_limit,
                 stop=stop)


def _read_text(data):
    """(A, b) from the system's text; ValueError with the reader's message in English."""
    try:
        return _core.read_text(data)
    except ValueError as e:
        raise _error(str(e), ValueError) from None


def read(path_or_text):
    """(A, b) as int64 arrays from a system in the equation text format, read as the command
    line reads it: from the file named by a path (os.PathLike, or a str naming an existing
    file), else from the text itself (str or bytes). ValueError when the reader rejects the
    input, its message in English (the command line's in command_line_message)."""
    if isinstance(path_or_text, os.PathLike) or (
            isinstance(path_or_text, str) and os.path.isfile(path_or_text)):
        with open(path_or_text, "rb") as f:
            return _read_text(f.read())
    if isinstance(path_or_text, str):
        return _read_text(path_or_text.encode())
    return _read_text(bytes(path_or_text))
