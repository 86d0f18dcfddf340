# The two commands: `make run` charts the bundled example log, `make test` runs the whole suite.
LOG ?= examples/replay.log
BUILD_DIR ?= build
SANITIZE_DIR ?= build-sanitize
FUZZ_DIR ?= build-fuzz
FUZZ_SECONDS ?= 20
JOBS ?= $(shell nproc)

.PHONY: deps build build-sanitize build-fuzz run example-chart test test-plain test-sanitize \
  test-fuzz clean

deps:
	scripts/install-deps

build: deps
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD_DIR) -j $(JOBS)

# The sanitized build inflates gzip logs with zlib, the plain build with ISA-L: the suite tests
# both inflaters.
build-sanitize: deps
	cmake -S . -B $(SANITIZE_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPPM_SANITIZE=ON -DPPM_ISAL=OFF
	cmake --build $(SANITIZE_DIR) -j $(JOBS)

# The fuzz targets only (clang, libFuzzer, both sanitizers).
build-fuzz: deps
	cmake -S . -B $(FUZZ_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
	  -DPPM_FUZZ=ON -DPPM_SANITIZE=ON
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target ppm_fuzzers

run: build
	$(BUILD_DIR)/ppm $(LOG)

# The README's picture: the chart of the bundled example log.
example-chart: build
	cd docs && ../$(BUILD_DIR)/ppm ../examples/replay.log > /dev/null && mv ppm.png example.png

# The suite runs twice: as built for use, and under the address and undefined-behaviour
# sanitizers; then each fuzz target runs for a short while (longer runs: fuzz/run SECONDS).
test: test-plain test-sanitize test-fuzz

test-plain: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

test-sanitize: build-sanitize
	ctest --test-dir $(SANITIZE_DIR) --output-on-failure -j $(JOBS)

test-fuzz: build-fuzz
	FUZZ_BUILD_DIR=$(FUZZ_DIR) FUZZ_JOBS=$(JOBS) fuzz/run $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD_DIR) $(SANITIZE_DIR) $(FUZZ_DIR)
