#!/usr/bin/env python3
"""brenvik-solve against 4ti2's zsolve on seeded random problems with inequalities, free and
sign-both unknowns: zsolve's sets zinhom, zhom and zfree, compared as sets. Where the free
lattice F is not zero, zsolve's representatives and basis are its own choice: its zfree must
span the same lattice, and its rows must equal ours modulo F.

usage: zsolve_agreement.py BRENVIK_SOLVE ZSOLVE WORK_DIR [COUNT [SEED]]
"""

import os
import random
import shutil
import subprocess
import sys


def read_matrix(path, n):
    if not os.path.exists(path):
        return []
    numbers = open(path).read().split()
    rows, cols = int(numbers[0]), int(numbers[1])
    assert cols == n, (path, cols, n)
    values = [int(v) for v in numbers[2:]]
    return [tuple(values[i * cols:(i + 1) * cols]) for i in range(rows)]


def hermite(rows, n):
    """Hermite normal form of the lattice spanned by rows (zero rows dropped)."""
    B = [list(r) for r in rows]
    out = []
    for c in range(n):
        while True:
            nz = [r for r in B if r[c] != 0]
            if not nz:
                break
            p = min(nz, key=lambda r: abs(r[c]))
            rest = []
            for r in B:
                if r is p or r[c] == 0:
                    rest.append(r)
                    continue
                q = r[c] // p[c]
                rest.append([a - q * b for a, b in zip(r, p)])
            B = rest
            if all(r[c] == 0 for r in B if r is not p):
                break
        nz = [r for r in B if r[c] != 0]
        if not nz:
            continue
        p = nz[0]
        B = [r for r in B if r is not p]
        if p[c] < 0:
            p = [-a for a in p]
        for o in out:
            q = o[c] // p[c]
            o[:] = [a - q * b for a, b in zip(o, p)]
        out.append(p)
    return [tuple(r) for r in out]


def reduce(row, basis):
    row = list(row)
    for b in basis:
        p = next(i for i, v in enumerate(b) if v != 0)
        q = row[p] // b[p]
        row = [a - q * v for a, v in zip(row, b)]
    return tuple(row)


def write(path, rows):
    with open(path, "w") as f:
        f.write(f"{len(rows)} {len(rows[0]) if rows else 0}\n")
        for r in rows:
            f.write(" ".join(str(v) for v in r) + "\n")


def random_problem(rng):
    m = rng.randint(1, 2)
    n = rng.randint(1, 4)
    A = [[rng.randint(-3, 3) for _ in range(n)] for _ in range(m)]
    b = [rng.choice([0, 0, rng.randint(-4, 4)]) for _ in range(m)]
    rel = [rng.choice("=<>") for _ in range(m)]
    sign = [rng.choice([1, 1, 1, -1, 0, 2]) for _ in range(n)]
    return A, b, rel, sign


def main():
    solver, zsolve, work = sys.argv[1], sys.argv[2], sys.argv[3]
    count = int(sys.argv[4]) if len(sys.argv) > 4 else 150
    seed = int(sys.argv[5]) if len(sys.argv) > 5 else 26
    rng = random.Random(seed)
    shutil.rmtree(work, ignore_errors=True)
    failures = 0
    for k in range(count):
        A, b, rel, sign = random_problem(rng)
        n = len(A[0])
        sets = {}
        for who in ("zsolve", "ours"):
            d = os.path.join(work, f"{k}", who)
            os.makedirs(d)
            p = os.path.join(d, "p")
            write(p + ".mat", A)
            write(p + ".rhs", [b])
            with open(p + ".rel", "w") as f:
                f.write(f"1 {len(rel)}\n" + " ".join(rel) + "\n")
            write(p + ".sign", [sign])
            if who == "zsolve":
                run = subprocess.run([zsolve, "-q", p], capture_output=True, cwd=d)
                status_ok = run.returncode == 0
            else:
                run = subprocess.run([solver, "-q", "--threads", "2", "--zsolve-files", p],
                                     capture_output=True, cwd=d)
                status_ok = run.returncode in (0, 1)
            if not status_ok:
                print(f"system {k}: {who} ended with {run.returncode}: {run.stderr.decode()}")
                failures += 1
                break
            sets[who] = [read_matrix(p + s, n) for s in (".zinhom", ".zhom", ".zfree")]
        else:
            (zi, zh, zf), (oi, oh, of) = sets["zsolve"], sets["ours"]
            basis = hermite(of, n)
            same = (hermite(zf, n) == basis and
                    sorted(set(reduce(r, basis) for r in zi)) == sorted(oi) and
                    sorted(set(reduce(r, basis) for r in zh)) == sorted(oh) and
                    len(zi) == len(oi) and len(zh) == len(oh))
            if not same:
                failures += 1
                print(f"system {k} differs: A={A} b={b} rel={rel} sign={sign}\n"
                      f"  zsolve: zinhom={sorted(zi)} zhom={sorted(zh)} zfree={zf}\n"
                      f"  ours:   zinhom={sorted(oi)} zhom={sorted(oh)} zfree={of}")
    print(f"{count} systems, {failures} differ")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
