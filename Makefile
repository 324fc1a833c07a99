# The two commands of the README: `make run` and `make test`.
JOBS ?= $(shell nproc)
WERROR ?= ON

.PHONY: run test bench deps build-release build-test clean

deps:
	@scripts/install-deps

build-release: deps
	cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKIV_TESTS=OFF
	cmake --build build/release -j $(JOBS)

run: build-release
	@if [ -x build/release/kiv ]; then build/release/kiv; \
	else echo "The KIV program is not built yet: only the engine library and its tests exist so far."; fi

build-test: deps
	cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKIV_SANITIZE=ON -DKIV_WERROR=$(WERROR)
	cmake --build build/test -j $(JOBS)

test: build-test
	QT_QPA_PLATFORM=offscreen scripts/with-jack ctest --test-dir build/test --output-on-failure -j $(JOBS)

bench: deps
	cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKIV_TESTS=OFF -DKIV_BENCH=ON
	cmake --build build/bench -j $(JOBS)
	@scripts/with-jack sh -c 'for b in build/bench/bench/*_bench; do [ -x "$$b" ] && "$$b"; done; true'

clean:
	rm -rf build
