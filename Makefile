# The two commands: `make run` charts the bundled example log, `make test` runs the whole suite.
LOG ?= examples/replay.log
BUILD_DIR ?= build
SANITIZE_DIR ?= build-sanitize
JOBS ?= $(shell nproc)

.PHONY: deps build build-sanitize run example-chart test test-plain test-sanitize clean

deps:
	scripts/install-deps

build: deps
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD_DIR) -j $(JOBS)

build-sanitize: deps
	cmake -S . -B $(SANITIZE_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPPM_SANITIZE=ON
	cmake --build $(SANITIZE_DIR) -j $(JOBS)

run: build
	$(BUILD_DIR)/ppm $(LOG)

# The README's picture: the chart of the bundled example log.
example-chart: build
	cd docs && ../$(BUILD_DIR)/ppm ../examples/replay.log > /dev/null && mv ppm.png example.png

# The suite runs twice: as built for use, and under the address and undefined-behaviour
# sanitizers.
test: test-plain test-sanitize

test-plain: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

test-sanitize: build-sanitize
	ctest --test-dir $(SANITIZE_DIR) --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD_DIR) $(SANITIZE_DIR)
