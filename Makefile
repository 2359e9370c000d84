# Conveniences over the quick start's scripts, which need nothing but bash: `make run` is scripts/run
# (builds and starts the tool), `make test` is scripts/test (builds and runs every test). All install
# missing Debian packages first (scripts/install-deps).
.PHONY: run build test test-asan package deps bench fuzz clean

run:
	bash scripts/run

build:
	bash scripts/build

test:
	bash scripts/test

test-asan: deps
	cmake --workflow --preset asan

# build/release/sealwick_<version>_<arch>.deb; install it with `sudo apt install ./build/release/sealwick_*.deb`.
package: build
	cmake --build --preset release --target package

# The benchmarks live in the ci preset, beside the tests: build/ci/bench/bench_ciphers, and the
# sealwick-cli that bench/files.sh times.
bench: deps
	cmake --preset ci >/dev/null
	cmake --build --preset ci --target bench_ciphers sealwick-cli

# The libFuzzer targets (clang), each run briefly; FUZZ_OPTIONS=-max_total_time=600 runs longer.
fuzz: deps
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz
	bash fuzz/run.sh build/fuzz $(FUZZ_OPTIONS)

deps:
	@bash scripts/install-deps

clean:
	rm -rf build
