#!/usr/bin/env python3
"""Times commands in rounds, each round running every command once, so that a noisy stretch of a
shared machine falls on all of them alike instead of on whichever hyperfine was running then.

    bench/interleave.py [--rounds N] [--prepare CMD] [--json FILE] NAME=CMD ... [--ratio A/B ...]

Each command runs through "bash -c" after the prepare command (untimed). Prints the median, the
lowest and the highest time of each command, and each ratio asked for as the median of the
per-round ratios time(B)/time(A), that is, how many times faster A is than B.
"""
import argparse
import json
import statistics
import subprocess
import sys
import time


def timed(command):
    start = time.perf_counter()
    subprocess.run(["bash", "-c", command], check=True)
    return time.perf_counter() - start


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=15)
    parser.add_argument("--prepare", default="true")
    parser.add_argument("--json")
    parser.add_argument("--ratio", action="append", default=[])
    parser.add_argument("commands", nargs="+")
    args = parser.parse_args()
    commands = dict(c.split("=", 1) for c in args.commands)
    times = {name: [] for name in commands}
    names = list(commands)
    for round_ in range(args.rounds):
        # The order turns each round, so no command always follows the same one.
        shift = round_ % len(names)
        for name in names[shift:] + names[:shift]:
            subprocess.run(["bash", "-c", args.prepare], check=True)
            times[name].append(timed(commands[name]))
    print(f"{'command':32} {'median':>9} {'min':>9} {'max':>9}  (ms, {args.rounds} rounds)")
    for name, ts in times.items():
        print(f"{name:32} {statistics.median(ts) * 1e3:9.0f} {min(ts) * 1e3:9.0f} {max(ts) * 1e3:9.0f}")
    ratios = {}
    for ratio in args.ratio:
        a, b = ratio.split("/")
        ratios[ratio] = statistics.median(tb / ta for ta, tb in zip(times[a], times[b]))
        print(f"{a} against {b}: {ratios[ratio]:.2f} times as fast (median of the rounds)")
    if args.json:
        with open(args.json, "w") as out:
            json.dump({"commands": commands, "times": times, "ratios": ratios}, out, indent=1)


if __name__ == "__main__":
    sys.exit(main())
