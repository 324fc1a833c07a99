# The two commands of the README: `make run` and `make test`.
JOBS ?= $(shell nproc)
WERROR ?= ON
# Seconds each fuzz target runs in `make fuzz`.
FUZZ_SECONDS ?= 60

.PHONY: run test bench fuzz deps build-release build-test build-tsan build-fuzz clean

deps:
	@scripts/install-deps

build-release: deps
	cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKIV_TESTS=OFF
	cmake --build build/release -j $(JOBS)

# The release build writes the demo show into build/release/examples/.
run: build-release
	build/release/kiv build/release/examples/Demo.kiv

build-test: deps
	cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKIV_SANITIZE=ON -DKIV_WERROR=$(WERROR)
	cmake --build build/test -j $(JOBS)

# The thread tests again, under ThreadSanitizer (tests/CMakeLists.txt picks them).
build-tsan: deps
	cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKIV_TSAN=ON -DKIV_WERROR=$(WERROR)
	cmake --build build/tsan -j $(JOBS)

# Every test with AddressSanitizer and UBSan (the fuzz targets' saved inputs
# among them), then the thread tests with ThreadSanitizer.
test: build-test build-tsan
	QT_QPA_PLATFORM=offscreen scripts/with-jack ctest --test-dir build/test --output-on-failure -j $(JOBS)
	ctest --test-dir build/tsan --output-on-failure -j $(JOBS)

bench: deps
	cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKIV_TESTS=OFF -DKIV_BENCH=ON
	cmake --build build/bench -j $(JOBS)
	@scripts/with-jack sh -c 'for b in build/bench/bench/*_bench; do [ -x "$$b" ] && "$$b"; done; true'

build-fuzz: deps
	cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ -DKIV_FUZZ=ON
	cmake --build build/fuzz -j $(JOBS)

# Every fuzz target with libFuzzer for FUZZ_SECONDS, side by side; what they
# find is left in build/fuzz/findings/<target>/.
fuzz: build-fuzz
	tests/fuzz/run-fuzzers build/fuzz $(FUZZ_SECONDS)

clean:
	rm -rf build
