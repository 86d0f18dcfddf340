# The two commands: `make run` builds the tool alone and charts the bundled example log,
# `make test` runs the whole suite.
LOG ?= examples/replay.log
BUILD_DIR ?= build
SANITIZE_DIR ?= build-sanitize
FUZZ_DIR ?= build-fuzz
TSAN_DIR ?= build-tsan
FUZZ_SECONDS ?= 20
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local

# A make value as one shell word, whatever spaces or quotes it holds.
quote = '$(subst ','\'',$(1))'

.PHONY: deps deps-package deps-test build-tool build build-sanitize build-tsan build-fuzz bench \
  run example-chart install package test test-plain test-sanitize test-tsan test-fuzz test-cross \
  format docs clean

deps:
	scripts/install-deps

deps-package:
	scripts/install-deps --package

deps-test:
	scripts/install-deps --test

# The tool and its font copy, nothing else: configuring needs no test library. A build tree
# that make test configured keeps its tests, which are then left unbuilt.
build-tool: deps
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD_DIR) -j $(JOBS) --target ppm

# Everything, the tests included; the benchmarks' helpers not (make bench builds them).
build: deps-test
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON -DPPM_BENCH=OFF
	cmake --build $(BUILD_DIR) -j $(JOBS)

# The sanitized build inflates gzip logs with zlib and is built without libzstd, the plain build
# uses ISA-L and libzstd: the suite tests both inflaters, and a build that refuses a format it
# lacks (the fuzz targets drive zstd under the sanitizers). liblzma, libbz2 and liblz4 are in
# both, so that they run under the sanitizers too.
build-sanitize: deps-test
	cmake -S . -B $(SANITIZE_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPPM_SANITIZE=ON \
	  -DBUILD_TESTING=ON -DPPM_ISAL=OFF -DPPM_ZSTD=OFF -DPPM_SOURCE_CHECKS=OFF
	cmake --build $(SANITIZE_DIR) -j $(JOBS)

# The tests of what threads share, under ThreadSanitizer: the font cache, the worker pool, the
# counting of a log on several threads and of several logs at once (the tool itself built so),
# and the decoding of compressed logs on them (with libzstd, so that zstd frames are decoded
# ahead).
build-tsan: deps-test
	cmake -S . -B $(TSAN_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPPM_TSAN=ON -DBUILD_TESTING=ON \
	  -DPPM_ISAL=OFF -DPPM_ZSTD=ON -DPPM_SOURCE_CHECKS=OFF
	cmake --build $(TSAN_DIR) -j $(JOBS) --target font_face_test worker_pool_test \
	  parallel_count_test member_prefetch_test log_input_test progress_meter_test counting_ahead_test several_logs_test \
	  parallel_run_test

# The fuzz targets only (clang, libFuzzer, both sanitizers).
build-fuzz: deps-test
	cmake -S . -B $(FUZZ_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
	  -DPPM_FUZZ=ON -DPPM_SANITIZE=ON
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target ppm_fuzzers

# The tool and the benchmarks' helper programs, in Release (the bench/ scripts run them; each
# script also configures and builds what it needs by itself).
bench: deps
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release -DPPM_BENCH=ON
	cmake --build $(BUILD_DIR) -j $(JOBS) --target ppm_bench

run: build-tool
	$(BUILD_DIR)/ppm $(call quote,$(LOG))
	@echo "chart: ./ppm.png"

# The README's picture: the chart of the bundled example log.
example-chart: build-tool
	cd docs && ../$(BUILD_DIR)/ppm ../examples/replay.log > /dev/null && mv ppm.png example.png

# bin/ppm, the font, the manual page and the docs under PREFIX.
install: build-tool
	cmake --install $(BUILD_DIR) --prefix $(call quote,$(PREFIX))

# build/ppm_<version>_<arch>.deb
package: deps-package
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD_DIR) -j $(JOBS) --target ppm ppm_deb_files
	cd $(BUILD_DIR) && cpack -G DEB

# The suite runs twice: as built for use (with the format and clang-tidy checks of the sources),
# and under the address and undefined-behaviour sanitizers; the tests of what threads share run
# under ThreadSanitizer; then each fuzz target runs for a short while (longer runs: fuzz/run SECONDS).
test: test-plain test-sanitize test-tsan test-fuzz

test-plain: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

test-sanitize: build-sanitize
	ctest --test-dir $(SANITIZE_DIR) --output-on-failure -j $(JOBS)

test-tsan: build-tsan
	ctest --test-dir $(TSAN_DIR) --output-on-failure -j $(JOBS) -L 'font_cache|threads'

test-fuzz: build-fuzz
	FUZZ_BUILD_DIR=$(FUZZ_DIR) FUZZ_JOBS=$(JOBS) fuzz/run $(FUZZ_SECONDS)

# The unit and whole-program tests built for s390x and i386 and run under qemu-user, the tool
# under test started through the same emulator (make test runs the tool alone on every
# architecture). Any of s390x i386 arm64 armhf: make test-cross CROSS_ARCHES="arm64 armhf".
CROSS_ARCHES ?= s390x i386
test-cross: deps-test
	JOBS=$(JOBS) scripts/cross-test --suite $(CROSS_ARCHES)

# Formats every C++ file of src/, tests/, fuzz/ and bench/ with clang-format-14 (.clang-format);
# the check_format test fails until the tree is so.
format:
	scripts/check-format --fix

# The options of the manual page, the README and the bash completion, written anew from the
# options table of src/app/command_line.cpp (the test options_documented fails until they are).
docs: deps
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD_DIR) -j $(JOBS) --target ppm_docs

clean:
	rm -rf $(BUILD_DIR) $(SANITIZE_DIR) $(TSAN_DIR) $(FUZZ_DIR) build-cross
