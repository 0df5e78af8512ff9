#!/usr/bin/env python3
"""The engine's structure audited against Normaliz's on many seeded systems, by hand at scale.

    bench/structure_audit.py [--count N] [--seed S] [--exact N] [--limit SECONDS] [--build DIR]

Draws N systems (1 to 4 equations, 3 to 15 unknowns, coefficients in -3 ... 3, half of them
homogeneous, the others with the right-hand side of a random nonnegative solution) and runs
build/structure_engine SYSTEM --compare dual on each: the engine's Hilbert basis and minimal
solutions must be Normaliz's, row for row. The first --exact of them also run through the exact
driver build/brenvik-exact with BRENVIK_STRUCTURE=engine and BRENVIK_STRUCTURE_AUDIT=1, which
aborts on a difference. Prints the counts of agreements, differences, runs past --limit (the
engine's or Normaliz's) and runs the engine left to the helper; exit status 1 on any difference.
--build names the build folder (default build).
"""

import argparse
import os
import random
import subprocess
import sys
import tempfile


def system_text(rng):
    m = rng.randint(1, 4)
    n = rng.randint(max(3, m + 1), 15)
    a = [[0 if rng.random() < 0.2 else rng.randint(-3, 3) for _ in range(n)] for _ in range(m)]
    if rng.random() < 0.5:
        b = [0] * m
    else:
        u = [rng.randint(0, 3) for _ in range(n)]
        b = [sum(r[j] * u[j] for j in range(n)) for r in a]
    return ", ".join(" ".join(map(str, r)) + f" = {v}" for r, v in zip(a, b)) + "."


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--count", type=int, default=2000)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--exact", type=int, default=200)
    parser.add_argument("--limit", type=float, default=60)
    parser.add_argument("--build", default="build")
    args = parser.parse_args()
    rng = random.Random(args.seed)
    tally = {"same": 0, "different": 0, "timeout, engine": 0, "timeout, Normaliz": 0,
             "left to the helper": 0}
    exact = {"agreed": 0, "aborted": 0, "timeout": 0}
    env = dict(os.environ, BRENVIK_STRUCTURE="engine", BRENVIK_STRUCTURE_AUDIT="1")
    engine = os.path.join(args.build, "structure_engine")
    exact_driver = os.path.join(args.build, "brenvik-exact")
    with tempfile.TemporaryDirectory() as work:
        for i in range(args.count):
            text = system_text(rng)
            path = os.path.join(work, "system.eq")
            with open(path, "w") as f:
                f.write(text + "\n")
            try:
                done = subprocess.run([engine, path, "--compare", "dual"], capture_output=True,
                                      text=True, timeout=args.limit)
                out = done.stdout
                if "DIFFERENT" in out:
                    tally["different"] += 1
                    print(f"DIFFERENT: {text}", file=sys.stderr)
                elif "same" in out:
                    tally["same"] += 1
                elif "helper failed" in out:
                    tally["same"] += 0  # Normaliz has no structure (no rational solution)
                else:
                    tally["left to the helper"] += 1
            except subprocess.TimeoutExpired as stopped:
                # The engine's line comes first: with it, Normaliz was the one still running.
                partial = stopped.stdout or b""
                partial = partial.decode() if isinstance(partial, bytes) else partial
                tally["timeout, Normaliz" if partial.startswith("engine ") else
                      "timeout, engine"] += 1
            if i < args.exact:
                try:
                    done = subprocess.run([exact_driver, path], capture_output=True, text=True,
                                          timeout=args.limit, env=env)
                    if done.returncode == 0:
                        exact["agreed"] += 1
                    else:
                        exact["aborted"] += 1
                        print(f"exact run ended {done.returncode}: {text}\n{done.stderr}",
                              file=sys.stderr)
                except subprocess.TimeoutExpired:
                    exact["timeout"] += 1
            if (i + 1) % 100 == 0:
                print(f"{i + 1}: {tally} exact {exact}", file=sys.stderr)
    print(f"engine against Normaliz on {args.count} systems: {tally}")
    print(f"exact driver with the audit on {min(args.exact, args.count)} systems: {exact}")
    return 1 if tally["different"] or exact["aborted"] else 0


if __name__ == "__main__":
    sys.exit(main())
