#!/bin/sh
# The browser page's speed beside the native portable kernels, in one run (bench/web/run.py says
# what is measured). Builds what it needs in the ci build folder first; arguments go to run.py,
# e.g. bench/web.sh --mib=32 --page-mib=0 --json=web.json
set -eu
cd "$(dirname "$0")/.."
if [ ! -d build/ci ]; then
    cmake --preset ci
fi
nice -n 5 cmake --build --preset ci --target bench_ciphers sealwick-cli sealwick_web_page -j2
exec /usr/bin/python3 bench/web/run.py --build build/ci "$@"
