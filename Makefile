# A thin wrapper over CMake; see README.md for the plain cmake lines.
BUILD_DIR ?= build
SANITIZED_DIR ?= build-sanitized
FUZZ_DIR ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_PARALLEL ?= 1
FUZZ_RUNS ?=
FUZZ_SEED ?= 1
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

# Leak reports from the system's font and graphics libraries are theirs, not ours. The monkey
# test of the windows runs 10 000 random actions (5 seeds) under the sanitizers. LeakSanitizer
# misreads the dynamic thread-local storage of a library Qt loads (its plugins) under this glibc
# and its scanner then crashes at the exit of a test that passed (google/sanitizers#1322): it
# leaves that storage unscanned, and finds every other leak as before.
SANITIZER_ENV = ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0 \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	ORBELA_MONKEY_ACTIONS=2000

.PHONY: all deps build run test test-sanitized package fuzz format format-check clean

all: build

deps:
	@scripts/install-deps

build: deps
	cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS)
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	$(BUILD_DIR)/orbela

test: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

test-sanitized: deps
	cmake -S . -B $(SANITIZED_DIR) -DORBELA_SANITIZE=ON -DORBELA_BUILD_BENCHMARKS=OFF \
		-DCMAKE_BUILD_TYPE=Debug $(CMAKE_FLAGS)
	cmake --build $(SANITIZED_DIR) -j $(JOBS)
	$(SANITIZER_ENV) ctest --test-dir $(SANITIZED_DIR) --output-on-failure -j $(JOBS)

# The Debian package, orbela_<version>_<arch>.deb in the build folder.
package: build
	cd $(BUILD_DIR) && cpack -G DEB

# Every fuzz target for FUZZ_SECONDS, FUZZ_PARALLEL of them at once, in a clang tree of its own;
# with FUZZ_RUNS (a number, or "ci") a fixed number of inputs from FUZZ_SEED instead, as CI runs.
fuzz:
	@scripts/install-deps --fuzz
	cmake -S . -B $(FUZZ_DIR) -DORBELA_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ $(CMAKE_FLAGS)
	cmake --build $(FUZZ_DIR) -j $(JOBS)
	FUZZ_SECONDS=$(FUZZ_SECONDS) FUZZ_PARALLEL=$(FUZZ_PARALLEL) FUZZ_RUNS=$(FUZZ_RUNS) \
		FUZZ_SEED=$(FUZZ_SEED) tests/fuzz/run $(FUZZ_DIR)

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

format-check:
	clang-format --dry-run --Werror $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD_DIR) $(SANITIZED_DIR) $(FUZZ_DIR)
