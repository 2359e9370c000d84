#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build once, with the libFuzzer options given (default: a short
# smoke run of 2000 inputs each). Their temporary files go to a scratch folder removed afterwards;
# an input that crashes a target is kept in the build's artifacts/ folder.
#   fuzz/run.sh build/fuzz [libFuzzer options...]
set -euo pipefail
build=${1:?usage: fuzz/run.sh BUILD_DIR [libFuzzer options...]}
shift
options=("$@")
if [ ${#options[@]} -eq 0 ]; then
    options=(-runs=2000)
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
artifacts="$build/artifacts"
mkdir -p "$artifacts"

status=0
for target in "$build"/fuzz/fuzz_*; do
    [ -x "$target" ] || continue
    echo "== $(basename "$target") ${options[*]}" >&2
    if ! TMPDIR="$scratch" "$target" -artifact_prefix="$artifacts/" "${options[@]}" 2>"$scratch/log"; then
        tail -n 40 "$scratch/log" >&2
        status=1
    else
        tail -n 1 "$scratch/log" >&2
    fi
done
exit $status
