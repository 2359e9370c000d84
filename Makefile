# The two quick-start commands: `make run` builds and starts the tool, `make test` builds and runs
# every test. Both install missing Debian packages first (scripts/install-deps).
.PHONY: run build test test-asan deps bench fuzz clean

run: build
	./build/release/bin/sealwick-cli selftest
	./build/release/bin/sealwick

build: deps
	cmake --preset release >/dev/null
	cmake --build --preset release

test: deps
	cmake --workflow --preset ci

test-asan: deps
	cmake --workflow --preset asan

bench: deps
	cmake --preset bench >/dev/null
	cmake --build --preset bench

# The libFuzzer targets (clang), each run briefly; FUZZ_OPTIONS=-max_total_time=600 runs longer.
fuzz: deps
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz
	bash fuzz/run.sh build/fuzz $(FUZZ_OPTIONS)

deps:
	@bash scripts/install-deps

clean:
	rm -rf build
