#!/usr/bin/env bash
# Whole files, whole commands: sealwick-cli against `openssl enc`, `gpg -c` and `cp` on one file in
# the page cache (tmpfs), timed side by side by hyperfine. Prints MB/s per command and, for each
# cipher, ours against the others.
#
#   bench/files.sh [path/to/sealwick-cli]      (default build/bench/bin/sealwick-cli)
#   SIZE_MIB=1024 RUNS=5 bench/files.sh
set -euo pipefail

cli=$(realpath "${1:-build/bench/bin/sealwick-cli}")
size_mib=${SIZE_MIB:-256}
runs=${RUNS:-3}
for tool in hyperfine openssl gpg python3; do
    command -v "$tool" >/dev/null || { echo "files.sh: $tool is missing (scripts/install-deps installs it)" >&2; exit 1; }
done

dir=$(mktemp -d /dev/shm/sealwick-bench.XXXXXX)
trap 'rm -rf "$dir"' EXIT
export GNUPGHOME="$dir/gnupg"
mkdir -m 700 "$GNUPGHOME"

head -c $((size_mib << 20)) /dev/urandom >"$dir/plain"
printf 'bench pass phrase' >"$dir/pw"
pw="$dir/pw"
gpg_common="gpg --batch --yes --quiet --pinentry-mode loopback --passphrase-file $pw --compress-algo none"
ossl_legacy="-provider legacy -provider default"

# name | sealwick algorithm | openssl cipher (or -) | gpg cipher (or -)
ciphers=(
    "Rijndael|rijndael|-aes-256-cbc|AES256"
    "Blowfish|blowfish|-bf-cbc $ossl_legacy|BLOWFISH"
    "3DES|3des|-des-ede3-cbc|3DES"
    "Twofish|twofish|-|TWOFISH"
)

args=(--warmup 1 --runs "$runs" --export-json "$dir/result.json" -N)
args+=(-n "cp" "cp $dir/plain $dir/copy")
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

hyperfine "${args[@]}" >/dev/null

python3 - "$dir/result.json" "$size_mib" <<'PY'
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
