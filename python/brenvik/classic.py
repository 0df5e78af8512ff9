"""python3 -m brenvik.classic [FILE ...]: the command line brenvik, on the module.

The same standard output, standard error and exit status as the program brenvik, apart from
its progress line on a terminal.
"""

import os
import sys

from . import _core, solve


def _write(fd, data):
    """Writes all of data to fd; False when that fails."""
    try:
        while data:
            data = data[os.write(fd, data):]
    except OSError:
        return False
    return True


def _error(message, status):
    _write(2, (message + "\n").encode())
    return status


def _solution_line(x):
    """The vector text form: each entry right-aligned in two characters and one blank."""
    return "".join(f"{int(v):2d} " for v in x) + "\n"


def main(argv):
    """Runs the command line on argv (the program name first); returns the exit status."""
    _core.hold_standard_descriptors()
    # The system's file is opened once, before the other arguments are probed, and read from
    # there: a FIFO gives its text only once.
    system_file = None
    probed = list(argv)
    if len(argv) > 1 and not _core.is_help_option(argv[1]):
        try:
            system_file = open(argv[1], "rb")
            probed[1] = os.devnull
        except OSError:
            pass
    source, notice, stopped_at_help = _core.command_line(probed)
    if source == 0:
        if system_file is not None:
            system_file.close()
        if stopped_at_help:
            return 0 if _write(1, notice.encode()) else 1
        _write(2, notice.encode())
        return 255
    try:
        if source < 0:
            A, b = _core.read_stdin(os.isatty(0))
        else:
            with system_file:
                A, b = _core.read_text(system_file.read())
    except ValueError as e:
        return _error(str(e), 255)
    try:
        solutions, hsize = solve(A, b, with_hsize=True)
    except (MemoryError, OverflowError, RuntimeError) as e:
        return _error(getattr(e, "command_line_message", str(e)), 1)
    text = "Hsize 1\n" * hsize + "".join(_solution_line(x) for x in solutions)
    if not _write(1, text.encode()):
        return _error("Error: no se pudo escribir la salida.", 1)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
