# The three things a user does: build, run the built-in example, run the tests.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)

.PHONY: deps deps-cluster build run test test-asan bench clean

deps:
	@scripts/install-deps

# Also Slurm and munge, for the test that runs trax-run on a real single-node cluster.
deps-cluster:
	@scripts/install-deps --cluster

build: deps
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release > /dev/null
	@cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	@scripts/demo $(BUILD_DIR)

test: build
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

# Every test again, on a build with AddressSanitizer and UndefinedBehaviorSanitizer.
test-asan: deps
	@scripts/test-asan

# Our trackers beside OpenCV's on every sequence; BENCH_ARGS=--quick for a short run.
bench: build
	@scripts/bench $(BUILD_DIR) $(BENCH_ARGS)

clean:
	rm -rf $(BUILD_DIR)
