#!/usr/bin/env python3
"""The engine's cuts shared among ranks: measured inside one process, modelled on machines.

For each instance, structure_engine computes the structure on 1 rank of T threads and on R ranks
of T/R threads each (ranks inside the process, as MPI ranks share the cuts: the same rounds,
the same messages, copied instead of sent). It prints the wall times, the efficiency of the
split (time on 1 x T over time on R x T/R), the bytes each rank sent, the time the ranks spent
in the group's calls (waiting for the slowest, mostly) and the candidates each tested.

The model, for M machines of T threads each, per cut c:

    time_c(M) = seconds_c / M * imbalance  +  bytes_c(M) / bandwidth  +  rounds_c * 4 * ceil(log2 M) * latency

seconds_c is cut c's time on 1 x T; imbalance the most any rank tested over the mean, at the
largest R measured; bytes_c(M) the bytes one rank sends in cut c, fitted per cut from the
measured rank counts as x (M-1)/M^2 + y (M-1)/M (candidates sent to their owners, new elements
to every rank); four collective calls a round, each ceil(log2 M) steps of `latency`. It assumes
the per-thread speed of one machine on every machine, no other jobs, and the network's full
bandwidth for each rank's messages.

    bench/rank_model.py [--engine PATH] [--threads T] [--ranks 2,4] [--bandwidth B/s]
                        [--latency SECONDS] INSTANCE_DIR...
"""

import argparse
import math
import re
import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent


def run(engine, system, threads, ranks):
    out = subprocess.run([str(engine), str(system), "--threads", str(threads), "--ranks", str(ranks)],
                         check=True, capture_output=True, text=True).stdout
    result = {"ranks": []}
    for line in out.splitlines():
        words = line.split()
        if not words:
            continue
        if words[0] == "engine":
            result["seconds"] = float(words[words.index("seconds") + 1])
            result["hilbert"] = int(words[2])
        elif words[0] == "cuts":
            result["cut_seconds"] = [float(w.split(":")[0]) for w in words[1:]]
        elif words[0] == "cut_sent_bytes":
            result["cut_bytes"] = [int(w) for w in words[1:]]
        elif words[0] == "cut_rounds":
            result["cut_rounds"] = [int(w) for w in words[1:]]
        elif words[0] == "rank":
            fields = dict(zip(words[2::2], words[3::2]))
            result["ranks"].append({"sent": int(fields["sent_bytes"]),
                                    "group": float(fields["group_seconds"]),
                                    "tested": int(fields["tested"])})
    return result


def fit(b2, r2, b4, r4):
    """x, y with x (R-1)/R^2 + y (R-1)/R = b at both rank counts."""
    a11, a12 = (r2 - 1) / r2**2, (r2 - 1) / r2
    a21, a22 = (r4 - 1) / r4**2, (r4 - 1) / r4
    det = a11 * a22 - a12 * a21
    x = (b2 * a22 - a12 * b4) / det
    y = (a11 * b4 - a21 * b2) / det
    return x, y


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("instances", nargs="+", type=Path)
    parser.add_argument("--engine", type=Path, default=ROOT / "build" / "structure_engine")
    parser.add_argument("--threads", type=int, default=8)
    parser.add_argument("--ranks", default="2,4")
    parser.add_argument("--bandwidth", type=float, default=1.25e9, help="bytes/s (10 Gbit/s)")
    parser.add_argument("--latency", type=float, default=50e-6, help="s per step (Ethernet)")
    args = parser.parse_args()
    counts = [int(r) for r in args.ranks.split(",")]
    print("| instance | ranks x threads | seconds | efficiency | sent MB per rank | "
          "in group calls s per rank | tested per rank (max/mean) |")
    print("|---|---|---:|---:|---|---|---:|")
    models = []
    for folder in args.instances:
        system = folder / "system.eq"
        alone = run(args.engine, system, args.threads, 1)
        name = folder.name
        print(f"| {name} | 1 x {args.threads} | {alone['seconds']:.3f} | 1.00 | – | – | – |")
        shared = {}
        for r in counts:
            t = max(1, args.threads // r)
            m = run(args.engine, system, t, r)
            if m["hilbert"] != alone["hilbert"]:
                print(f"{name}: {m['hilbert']} elements on {r} ranks, {alone['hilbert']} alone",
                      file=sys.stderr)
                return 1
            shared[r] = m
            tested = [x["tested"] for x in m["ranks"]]
            mean = sum(tested) / len(tested)
            print(f"| {name} | {r} x {t} | {m['seconds']:.3f} | {alone['seconds'] / m['seconds']:.2f} | "
                  + " ".join(f"{x['sent'] / 1e6:.1f}" for x in m["ranks"]) + " | "
                  + " ".join(f"{x['group']:.2f}" for x in m["ranks"]) + f" | {max(tested) / mean:.3f} |")
        models.append((name, alone, shared))
    if len(counts) < 2:
        return 0
    r2, r4 = counts[0], counts[-1]
    print()
    print(f"Model ({args.threads} threads a machine, {args.bandwidth / 1e9:.2f} GB/s, "
          f"{args.latency * 1e6:.0f} us a step):")
    print()
    print("| instance | 1 machine s | 8 machines s | 64 machines s | of which messages at 64 s |")
    print("|---|---:|---:|---:|---:|")
    for name, alone, shared in models:
        tested = [x["tested"] for x in shared[r4]["ranks"]]
        imbalance = max(tested) / (sum(tested) / len(tested))
        line = f"| {name} | {sum(alone['cut_seconds']):.2f}"
        messages64 = 0.0
        for machines in (8, 64):
            total = 0.0
            for c, seconds in enumerate(alone["cut_seconds"]):
                x, y = fit(shared[r2]["cut_bytes"][c], r2, shared[r4]["cut_bytes"][c], r4)
                nbytes = max(0.0, x * (machines - 1) / machines**2 + y * (machines - 1) / machines)
                steps = shared[r4]["cut_rounds"][c] * 4 * math.ceil(math.log2(machines))
                messages = nbytes / args.bandwidth + steps * args.latency
                total += seconds / machines * imbalance + messages
                if machines == 64:
                    messages64 += messages
            line += f" | {total:.2f}"
        print(line + f" | {messages64:.2f} |")
    return 0


if __name__ == "__main__":
    sys.exit(main())
