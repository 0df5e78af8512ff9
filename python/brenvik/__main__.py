"""python3 -m brenvik [OPTION]... [FILE]: the command brenvik-solve, on the module.

The command's own code runs in this process: the same options, standard output, standard error
(its messages name brenvik-solve) and exit status as the program brenvik-solve. The module's
search in a child process is for calls that must leave the interpreter usable; a command run is
a process of its own, which the command's time limit ends as the program's does and Ctrl-C ends
with status 130 as it ends the program.
"""

import signal
import sys

from . import _core


def main(argv):
    """Runs brenvik-solve on argv (the program name first); returns the exit status."""
    # The dispositions the program starts with from a shell: the interpreter ignores SIGPIPE
    # and SIGXFSZ and handles SIGINT itself (where it was not ignored).
    signal.signal(signal.SIGPIPE, signal.SIG_DFL)
    signal.signal(signal.SIGXFSZ, signal.SIG_DFL)
    if signal.getsignal(signal.SIGINT) is not signal.SIG_IGN:
        signal.signal(signal.SIGINT, signal.SIG_DFL)
    return _core.solve_command(argv[1:])


if __name__ == "__main__":
    sys.exit(main(sys.argv))
