#!/usr/bin/env python3
"""Writes the seeded systems of the MPI driver's tests into tests/mpi/systems/, drawn by the
benchmark's generator (bench/bench.py), once: the files are kept in the repository.

    tests/mpi/make_systems.py
"""

import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent.parent / "bench"))

from bench import generate  # noqa: E402

# (name, equations, unknowns, homogeneous, seed shift)
SYSTEMS = [("seeded_3x9", 3, 9, False, 0), ("seeded_4x10", 4, 10, False, 0),
           ("seeded_3x10_hom", 3, 10, True, 0), ("seeded_4x11_hom", 4, 11, True, 0)]


def main():
    folder = HERE / "systems"
    folder.mkdir(exist_ok=True)
    for name, m, n, homogeneous, shift in SYSTEMS:
        A, b = generate(m, n, homogeneous, shift)
        eq = ",\n".join(" ".join(map(str, row)) + " = " + str(rhs) for row, rhs in zip(A, b))
        (folder / f"{name}.eq").write_text(eq + ".\n")


if __name__ == "__main__":
    main()
