#!/usr/bin/env python3
"""Tables and a chart from bench_ciphers' JSON reports, so a change can be judged against the last one.

A report is Google Benchmark's own JSON, written beside the console output:

    bench_ciphers --benchmark_repetitions=3 --benchmark_enable_random_interleaving=true \
        --benchmark_out=report.json --benchmark_out_format=json

    report.py [--cpu] table report.json            ours against the fastest peer per cipher and
                                                   direction, and the file procedures against our CBC
                                                   and a plain copy; a run with --kernels adds a
                                                   row for each of our forced kernels (Twofish.avx512)
    report.py [--cpu] compare old.json new.json    the same ratios from two reports, side by side
    report.py [--cpu] plot report.json chart.png   ours beside each peer, per cipher, both directions
                                                   (gnuplot)
    report.py [--cpu] readme quiet.json [loaded.json]
                                                   the README's per-cipher table: ours, the fastest
                                                   peer and the ratio per direction, from a run on a
                                                   quiet machine and, beside it, the ratios from a run
                                                   with the other core busy

Only ratios within one report mean anything on a shared machine: the peers ran beside ours, under the
same load. With repetitions, each runner's median counts; without, its single run. --cpu takes speeds
from the runner's CPU time instead of the wall clock: on a machine so busy that the runner waits for a
core, that still compares the one-thread CBC runners fairly (not the file procedures, whose reading and
writing threads it does not see).
"""
import json
import os
import subprocess
import sys
import tempfile

OURS = "sealwick"
DIRECTIONS = ("encrypt", "decrypt")


CPU_TIME = False


def speeds(path):
    """{(kind, cipher, implementation): bytes per second}, kind being cbc_encrypt, file_decrypt, ...
    file_copy is ("file_copy", "", "")."""
    with open(path) as f:
        report = json.load(f)
    medians = {}
    singles = {}
    for run in report["benchmarks"]:
        if "bytes_per_second" not in run or run.get("error_occurred"):
            continue
        name = run.get("run_name", run["name"]).removesuffix("/real_time")
        parts = name.split("/")
        key = tuple(parts + [""] * (3 - len(parts)))[:3]
        rate = run["bytes_per_second"]
        if CPU_TIME and run.get("cpu_time"):
            rate *= run["real_time"] / run["cpu_time"]
        if run.get("run_type") == "aggregate":
            if run.get("aggregate_name") == "median":
                medians[key] = rate
        else:
            singles.setdefault(key, rate)
    return {**singles, **medians}, report.get("context", {})


def ciphers(rates):
    """The ciphers in the tool's list order: by name, letter case aside."""
    return sorted({cipher for kind, cipher, _ in rates if kind.startswith("cbc_")}, key=str.lower)


def is_ours(implementation):
    """Ours as a new object picks its kernel ("sealwick"), or on a forced one ("sealwick.avx512", --kernels)."""
    return implementation == OURS or implementation.startswith(OURS + ".")


def ratio_rows(rates, kernels=False):
    """(cipher, direction, ours, best peer's name, best, ours / best) in MB/s; with kernels, also a row for
    each forced kernel, its cipher named cipher.kernel."""
    for cipher in ciphers(rates):
        for direction in DIRECTIONS:
            kind = "cbc_" + direction
            mine = {impl: v for (k, c, impl), v in rates.items() if k == kind and c == cipher and is_ours(impl)}
            if OURS not in mine:
                continue
            peers = {impl: v for (k, c, impl), v in rates.items() if k == kind and c == cipher and not is_ours(impl)}
            best = max(peers, key=peers.get) if peers else None
            for impl in sorted(mine) if kernels else [OURS]:
                name = cipher + impl.removeprefix(OURS)
                if best:
                    yield name, direction, mine[impl] / 1e6, best, peers[best] / 1e6, mine[impl] / peers[best]
                else:
                    yield name, direction, mine[impl] / 1e6, "-", None, None


def file_rows(rates):
    """(cipher, direction, file MB/s, CBC MB/s, file / CBC, file / copy)."""
    copy = rates.get(("file_copy", "", ""))
    for cipher in ciphers(rates):
        for direction in DIRECTIONS:
            file = rates.get(("file_" + direction, cipher, OURS))
            cbc = rates.get(("cbc_" + direction, cipher, OURS))
            if file is not None and cbc is not None:
                yield cipher, direction, file / 1e6, cbc / 1e6, file / cbc, file / copy if copy else None


def machine(context):
    """The processor and its count as the report's context names them (bench_ciphers adds cpu_model)."""
    return f"{context.get('cpu_model', context.get('host_name', '?'))}, {context.get('num_cpus', '?')} CPUs"


def number(x, digits=1):
    return "-" if x is None else f"{x:.{digits}f}"


def table(path):
    rates, context = speeds(path)
    print(f"{context.get('date', '?')}, {machine(context)} at {context.get('mhz_per_cpu', '?')} MHz\n")
    print("| cipher | direction | ours MB/s | best peer | peer MB/s | ours/peer |")
    print("|---|---|---:|---|---:|---:|")
    for cipher, direction, ours, best, peer, ratio in ratio_rows(rates, kernels=True):
        print(f"| {cipher} | {direction} | {ours:.1f} | {best} | {number(peer)} | {number(ratio, 2)} |")
    rows = list(file_rows(rates))
    if rows:
        print("\n| cipher | direction | file MB/s | CBC MB/s | file/CBC | file/copy |")
        print("|---|---|---:|---:|---:|---:|")
        for cipher, direction, file, cbc, of_cbc, of_copy in rows:
            print(f"| {cipher} | {direction} | {file:.1f} | {cbc:.1f} | {of_cbc:.2f} | {number(of_copy, 2)} |")


def compare(old_path, new_path):
    old = {(c, d): r for c, d, _, _, _, r in ratio_rows(speeds(old_path)[0], kernels=True)}
    new = {(c, d): r for c, d, _, _, _, r in ratio_rows(speeds(new_path)[0], kernels=True)}
    print("| cipher | direction | ours/peer before | ours/peer after | after/before |")
    print("|---|---|---:|---:|---:|")
    for key in list(old) + [k for k in new if k not in old]:
        before = old.get(key)
        after = new.get(key)
        change = after / before if before and after else None
        print(f"| {key[0]} | {key[1]} | {number(before, 2)} | {number(after, 2)} | {number(change, 2)} |")


def plot(path, png):
    rates, context = speeds(path)
    names = ciphers(rates)
    implementations = [OURS] + sorted({impl for (k, _, impl) in rates if k.startswith("cbc_") and not is_ours(impl)})
    with tempfile.TemporaryDirectory() as scratch:
        data = os.path.join(scratch, "speeds.dat")
        with open(data, "w") as f:
            for direction in DIRECTIONS:
                f.write("cipher " + " ".join(implementations) + "\n")
                for cipher in names:
                    values = [rates.get(("cbc_" + direction, cipher, impl)) for impl in implementations]
                    f.write(cipher + " " + " ".join("NaN" if v is None else f"{v / 1e6:.1f}" for v in values) + "\n")
                f.write("\n\n")
        def bars(index):
            return ", ".join(f"'{data}' index {index} using {n + 2}:xtic(1) title columnheader({n + 2})"
                             for n in range(len(implementations)))

        script = f"""
set terminal pngcairo size 1400,900 noenhanced
set output '{png}'
set multiplot layout 2,1 title 'CBC speed, MB/s{" of CPU time" if CPU_TIME else ""} ({context.get("date", "")[:10]}, {machine(context)})'
set style data histograms
set style histogram clustered gap 1
set style fill solid 0.8 border -1
set key outside right top
set grid ytics
set ylabel 'MB/s'
set logscale y
set title 'encryption'
plot {bars(0)}
set title 'decryption'
plot {bars(1)}
unset multiplot
"""
        try:
            subprocess.run(["gnuplot"], input=script, text=True, check=True)
        except FileNotFoundError:
            sys.exit("report.py plot needs gnuplot (Debian: apt-get install gnuplot-nox)")


# The names the README uses, and its order of the ciphers.
README_CIPHERS = {"Blowfish": "Blowfish", "Twofish": "Twofish", "Rijndael": "Rijndael", "Serpent": "Serpent",
                  "RC6": "RC6", "Mars": "MARS", "Cast256": "CAST-256", "3DES": "Triple DES"}
README_PEERS = {"cryptopp": "Crypto++", "openssl": "OpenSSL", "gcrypt": "libgcrypt", "botan": "Botan",
                "nettle": "Nettle"}


def readme(quiet_path, loaded_path=None):
    rates, context = speeds(quiet_path)
    rows = {(c, d): (ours, best, peer, ratio) for c, d, ours, best, peer, ratio in ratio_rows(rates)}
    loaded = {}
    if loaded_path:
        loaded = {(c, d): ratio for c, d, _, _, _, ratio in ratio_rows(speeds(loaded_path)[0])}
    print(f"{context.get('date', '?')[:10]}, {machine(context)}, MB/s{' of CPU time' if CPU_TIME else ''}\n")
    header = "| cipher |"
    rule = "|---|"
    for direction in DIRECTIONS:
        header += f" CBC {direction} | fastest peer | ours/peer |"
        rule += "---:|---|---:|"
        if loaded:
            header += " ours/peer, loaded |"
            rule += "---:|"
    print(header)
    print(rule)
    for cipher, name in README_CIPHERS.items():
        line = f"| {name} |"
        for direction in DIRECTIONS:
            ours, best, peer, ratio = rows.get((cipher, direction), (None, "-", None, None))
            fastest = f"{peer:.0f} {README_PEERS.get(best, best)}" if peer else "-"
            line += f" {number(ours, 0)} | {fastest} | {number(ratio, 2)} |"
            if loaded:
                line += f" {number(loaded.get((cipher, direction)), 2)} |"
        print(line)


def main(argv):
    global CPU_TIME
    if len(argv) > 1 and argv[1] == "--cpu":
        CPU_TIME = True
        argv = argv[:1] + argv[2:]
    if len(argv) == 3 and argv[1] == "table":
        table(argv[2])
    elif len(argv) == 4 and argv[1] == "compare":
        compare(argv[2], argv[3])
    elif len(argv) == 4 and argv[1] == "plot":
        plot(argv[2], argv[3])
    elif len(argv) in (3, 4) and argv[1] == "readme":
        readme(*argv[2:])
    else:
        sys.stderr.write(__doc__)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
