# The three things a user does: build, run the built-in example, run the tests.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)

.PHONY: deps deps-cluster build run test test-asan bench clean

deps:
	@scripts/install-deps

# Also Slurm and munge, for the test that runs trax-run on a real single-node cluster.
deps-cluster:
	@scripts/install-deps --cluster

# Quiet unless something is wrong: the compiler's output goes to a log, whose
# warnings are shown, and whose end is shown when the build fails.
build: deps
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release > /dev/null
	@echo "build: compiling into $(BUILD_DIR)/ (log: $(BUILD_DIR)/build.log)"
	@if cmake --build $(BUILD_DIR) -j $(JOBS) > $(BUILD_DIR)/build.log 2>&1; then \
		grep -E "warning:" $(BUILD_DIR)/build.log | grep -v "lto-wrapper" || true; \
	else \
		tail -n 60 $(BUILD_DIR)/build.log; \
		echo "build: failed; the whole log is $(BUILD_DIR)/build.log"; \
		exit 1; \
	fi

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
