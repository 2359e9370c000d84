#!/usr/bin/env bash
# Whole files, whole commands, timed side by side by hyperfine in the page cache (tmpfs):
#   whole  one large file: sealwick-cli against `openssl enc`, `gpg -c` and `cp`, per cipher
#   tree   a tree of small files (1-64 KiB) with -r: sealwick-cli -j1 and -j2 against `ccrypt -r`
#          and a shell loop over `gpg -c` (on the first GPG_FILES files: gpg spends a fraction of a
#          second per file on its key derivation, so compare files per second), and two separate
#          -j1 decryptions of the tree's halves at once and in turn, the most two cores give here
#   small  one 1 KiB file end to end against `cp`
#   pipe   `cat FILE | sealwick-cli encrypt` against the same encryption from the file
# Prints MB/s (or files/s) per command and our ratios; with RESULTS=DIR, keeps hyperfine's JSON and
# markdown there.
#
#   bench/files.sh [path/to/sealwick-cli]      (default build/ci/bin/sealwick-cli)
#   SIZE_MIB=1024 RUNS=5 MODES="whole pipe" bench/files.sh
#   FILES=10000 GPG_FILES=100 MODES=tree RESULTS=bench/results/2026-12-15 bench/files.sh
set -euo pipefail

cli=$(realpath "${1:-build/ci/bin/sealwick-cli}")
size_mib=${SIZE_MIB:-256}
runs=${RUNS:-3}
modes=${MODES:-whole tree small pipe}
files=${FILES:-10000}
gpg_files=${GPG_FILES:-100}
results=${RESULTS:-}
for tool in hyperfine openssl gpg ccrypt python3; do
    command -v "$tool" >/dev/null || { echo "files.sh: $tool is missing (scripts/install-deps installs it)" >&2; exit 1; }
done
if [ -n "$results" ]; then
    mkdir -p "$results"
    results=$(realpath "$results")
fi

dir=$(mktemp -d /dev/shm/sealwick-bench.XXXXXX)
trap 'rm -rf "$dir"' EXIT
export GNUPGHOME="$dir/gnupg"
mkdir -m 700 "$GNUPGHOME"

printf 'bench pass phrase' >"$dir/pw"
pw="$dir/pw"
gpg_common="gpg --batch --yes --quiet --pinentry-mode loopback --passphrase-file $pw --compress-algo none"
ossl_legacy="-provider legacy -provider default"

# Runs hyperfine with the remaining arguments and keeps its JSON as $dir/NAME.json (and in RESULTS).
timed() {
    local name=$1
    shift
    local keep=(--export-json "$dir/$name.json")
    [ -n "$results" ] && keep+=(--export-markdown "$results/$name.md")
    hyperfine -N "${keep[@]}" "$@" >/dev/null
    [ -n "$results" ] && cp "$dir/$name.json" "$results/$name.json"
    return 0
}

# The medians of a hyperfine JSON file as "command<TAB>seconds" lines.
medians() {
    python3 -c 'import json, sys
for r in json.load(open(sys.argv[1]))["results"]:
    print(r["command"] + "\t" + str(r["median"]))' "$1"
}

whole() {
    head -c $((size_mib << 20)) /dev/urandom >"$dir/plain"
    # name | sealwick algorithm | openssl cipher (or -) | gpg cipher (or -)
    local ciphers=(
        "Rijndael|rijndael|-aes-256-cbc|AES256"
        "Blowfish|blowfish|-bf-cbc $ossl_legacy|BLOWFISH"
        "3DES|3des|-des-ede3-cbc|3DES"
        "Twofish|twofish|-|TWOFISH"
    )
    local args=(--warmup 1 --runs "$runs")
    args+=(-n "cp" "cp $dir/plain $dir/copy")
    local row name algo ossl gpgc
    for row in "${ciphers[@]}"; do
        IFS='|' read -r name algo ossl gpgc <<<"$row"
        # Encrypted inputs for the decryption runs, made once.
        "$cli" encrypt -q -f -a "$algo" --passphrase-file "$pw" -o "$dir/$algo.DPc" "$dir/plain"
        args+=(-n "$name encrypt sealwick" "$cli encrypt -q -f -a $algo --passphrase-file $pw -o $dir/out $dir/plain")
        args+=(-n "$name decrypt sealwick" "$cli decrypt -q -f -a $algo --passphrase-file $pw -o $dir/out $dir/$algo.DPc")
        if [ "$ossl" != "-" ]; then
            openssl enc $ossl -pbkdf2 -pass "file:$pw" -in "$dir/plain" -out "$dir/$algo.ossl"
            args+=(-n "$name encrypt openssl" "openssl enc $ossl -pbkdf2 -pass file:$pw -in $dir/plain -out $dir/out")
            args+=(-n "$name decrypt openssl" "openssl enc -d $ossl -pbkdf2 -pass file:$pw -in $dir/$algo.ossl -out $dir/out")
        fi
        if [ "$gpgc" != "-" ]; then
            $gpg_common --cipher-algo "$gpgc" -c -o "$dir/$algo.gpg" "$dir/plain"
            args+=(-n "$name encrypt gpg" "$gpg_common --cipher-algo $gpgc -c -o $dir/out $dir/plain")
            args+=(-n "$name decrypt gpg" "$gpg_common -d -o $dir/out $dir/$algo.gpg")
        fi
    done
    timed whole "${args[@]}"

    python3 - "$dir/whole.json" "$size_mib" <<'PY'
import json, sys
results = json.load(open(sys.argv[1]))["results"]
mb = int(sys.argv[2]) * 1048576 / 1e6
speed = {r["command"]: mb / r["median"] for r in results}
print(f"{'command':32} {'MB/s':>8}")
for name, s in speed.items():
    print(f"{name:32} {s:8.0f}")
print()
print(f"{'cipher':10} {'dir':8} {'ours/openssl':>13} {'ours/gpg':>9} {'ours/cp':>8}")
for cipher in ["Rijndael", "Blowfish", "3DES", "Twofish"]:
    for d in ["encrypt", "decrypt"]:
        ours = speed.get(f"{cipher} {d} sealwick")
        if ours is None:
            continue
        cells = []
        for peer in ["openssl", "gpg"]:
            other = speed.get(f"{cipher} {d} {peer}")
            cells.append(f"{ours / other:.2f}" if other else "-")
        print(f"{cipher:10} {d:8} {cells[0]:>13} {cells[1]:>9} {ours / speed['cp']:8.2f}")
PY
}

tree() {
    python3 - "$dir/tree" "$files" <<'PY'
import os, random, sys
root, count = sys.argv[1], int(sys.argv[2])
rng = random.Random(15)
for i in range(count):
    folder = os.path.join(root, f"d{i // 100:03d}")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, f"f{i:05d}"), "wb") as f:
        f.write(rng.randbytes(rng.randint(1024, 65536)))
PY
    mkdir "$dir/gtree"
    find "$dir/tree" -type f | sort | sed -n "1,${gpg_files}p" | while read -r f; do cp "$f" "$dir/gtree/"; done
    local bytes gbytes
    bytes=$(du -sb --apparent-size "$dir/tree" | cut -f1)
    gbytes=$(du -sb --apparent-size "$dir/gtree" | cut -f1)

    # Encrypted trees for the decryption runs, made once: ours, ccrypt's, gpg's.
    "$cli" encrypt -q -r --passphrase-file "$pw" --output-dir "$dir/enc" "$dir/tree"
    cp -r "$dir/tree" "$dir/ctree"
    ccrypt -e -r -q -k "$pw" "$dir/ctree"
    for f in "$dir"/gtree/*; do $gpg_common -c -o "$f.gpg" "$f"; done

    local seal="$cli encrypt -q -r --passphrase-file $pw --output-dir $dir/out $dir/tree"
    local unseal="$cli decrypt -q -r --passphrase-file $pw --output-dir $dir/out $dir/enc"
    local gpg_loop="for f in $dir/gtree/f*[0-9]; do gpg --batch --yes --quiet --pinentry-mode loopback"
    gpg_loop+=" --compress-algo none --passphrase-fd 3 -c -o \$f.out \$f 3<$pw || exit 1; done"
    local gpg_back="for f in $dir/gtree/*.gpg; do gpg --batch --yes --quiet --pinentry-mode loopback"
    gpg_back+=" --passphrase-fd 3 -d -o \${f%.gpg}.back \$f 3<$pw || exit 1; done"
    # ccrypt works in place: each of its runs starts from a fresh copy, made before the timing.
    local clean="rm -rf $dir/out $dir/cc"
    local args=(--warmup 1 --runs "$runs")
    args+=(--prepare "$clean" -n "encrypt sealwick -j1" "$seal -j1")
    args+=(--prepare "$clean" -n "encrypt sealwick -j2" "$seal -j2")
    args+=(--prepare "$clean" -n "encrypt sealwick -j2 rijndael" "$seal -j2 -a rijndael")
    args+=(--prepare "bash -c '$clean && cp -r $dir/tree $dir/cc'" -n "encrypt ccrypt" "ccrypt -e -r -q -k $pw $dir/cc")
    args+=(--prepare "$clean" -n "copy cp -r" "cp -r $dir/tree $dir/cc")
    args+=(--prepare "$clean" -n "decrypt sealwick -j1" "$unseal -j1")
    args+=(--prepare "$clean" -n "decrypt sealwick -j2" "$unseal -j2")
    args+=(--prepare "bash -c '$clean && cp -r $dir/ctree $dir/cc'" -n "decrypt ccrypt" "ccrypt -d -r -q -k $pw $dir/cc")
    # What two cores give this work at most here: two separate one-thread runs on the two halves of
    # the encrypted tree, at once and one after the other.
    mkdir "$dir/half1" "$dir/half2"
    local sub n=0
    for sub in "$dir"/enc/*/d*; do
        cp -r "$sub" "$dir/half$((n++ % 2 + 1))/"
    done
    local half="$cli decrypt -q -r --passphrase-file $pw -j1"
    clean+=" $dir/o1 $dir/o2"
    args+=(--prepare "$clean" -n "decrypt halves at once" "bash -c '$half --output-dir $dir/o1 $dir/half1 & $half --output-dir $dir/o2 $dir/half2; wait'")
    args+=(--prepare "$clean" -n "decrypt halves in turn" "bash -c '$half --output-dir $dir/o1 $dir/half1 && $half --output-dir $dir/o2 $dir/half2'")
    timed tree "${args[@]}"
    timed tree-gpg --runs 1 -n "encrypt gpg loop" "bash -c '$gpg_loop'" -n "decrypt gpg loop" "bash -c '$gpg_back'"

    python3 - "$dir/tree.json" "$dir/tree-gpg.json" "$files" "$bytes" "$gpg_files" "$gbytes" <<'PY'
import json, sys
def medians(path):
    return {r["command"]: r["median"] for r in json.load(open(path))["results"]}
t, g = medians(sys.argv[1]), medians(sys.argv[2])
files, mb, gfiles, gmb = int(sys.argv[3]), int(sys.argv[4]) / 1e6, int(sys.argv[5]), int(sys.argv[6]) / 1e6
rate = {name: (files / s, mb / s) for name, s in t.items()}
for name, s in g.items():
    rate[name] = (gfiles / s, gmb / s)
print(f"{'command':32} {'files/s':>9} {'MB/s':>8}")
for name, (fps, mbps) in rate.items():
    print(f"{name:32} {fps:9.0f} {mbps:8.1f}")
print()
for d in ("encrypt", "decrypt"):
    j1, j2 = rate[f"{d} sealwick -j1"][0], rate[f"{d} sealwick -j2"][0]
    print(f"{d}: -j2/-j1 {j2 / j1:.2f}, -j2/ccrypt {j2 / rate[f'{d} ccrypt'][0]:.2f}, "
          f"-j2/gpg loop {j2 / rate[f'{d} gpg loop'][0]:.0f} (files per second)")
print(f"decrypt: two -j1 runs on halves, at once against in turn {t['decrypt halves in turn'] / t['decrypt halves at once']:.2f}"
      " (the most two cores give this work here)")
PY
}

small() {
    head -c 1024 /dev/urandom >"$dir/small"
    "$cli" encrypt -q --passphrase-file "$pw" -o "$dir/small.DPc" "$dir/small"
    local args=(--warmup 20 --runs $((runs * 100)))
    args+=(-n "cp" "cp $dir/small $dir/copy")
    args+=(-n "encrypt sealwick" "$cli encrypt -q -f --passphrase-file $pw -o $dir/out $dir/small")
    args+=(-n "decrypt sealwick" "$cli decrypt -q -f -a blowfish --passphrase-file $pw -o $dir/out $dir/small.DPc")
    timed small "${args[@]}"
    medians "$dir/small.json" | python3 -c 'import sys
m = dict(line.rstrip("\n").split("\t") for line in sys.stdin)
cp = float(m.pop("cp"))
print(f"cp {cp * 1e3:.2f} ms")
for name, s in m.items():
    print(f"{name} {float(s) * 1e3:.2f} ms, {float(s) / cp:.2f} of cp")'
}

# The input as a pipe. With "-" for standard input, and "-o -" for standard output, where the
# tool takes them; else through /dev/stdin into a file.
pipe() {
    head -c $((size_mib << 20)) /dev/urandom >"$dir/plain"
    local from_pipe="$cli encrypt -q -f -a rijndael --passphrase-file $pw -o $dir/out /dev/stdin"
    if "$cli" encrypt --help 2>&1 | grep -q -- "standard input"; then
        from_pipe="$cli encrypt -q -a rijndael --passphrase-file $pw - -o - >$dir/out"
    fi
    local args=(--warmup 1 --runs "$runs")
    args+=(-n "file" "$cli encrypt -q -f -a rijndael --passphrase-file $pw -o $dir/out $dir/plain")
    args+=(-n "pipe" "bash -c 'cat $dir/plain | $from_pipe'")
    timed pipe "${args[@]}"
    medians "$dir/pipe.json" | python3 -c 'import sys
m = dict(line.rstrip("\n").split("\t") for line in sys.stdin)
ratio = float(m["file"]) / float(m["pipe"])
print(f"pipe/file {ratio:.2f} (speed of the pipe run against the file run)")'
}

for mode in $modes; do
    echo "== $mode"
    "$mode"
done
