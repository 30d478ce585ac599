# SPDX-License-Identifier: GPL-3.0-or-later
# Thin wrapper over CMake: make, make test, make demo, make bench.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=

.PHONY: all build test demo deps bench clean install package package-check

all: build

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

# The install step: tools/install-test-deps installs what a target needs (apt-get as root or with
# sudo -n) or prints the apt-get line and stops; DORVANE_OFFLINE=1 installs nothing.
DEPS = tools/install-test-deps

# make test and make demo build quietly: after the install step, one line a step, the whole
# output of configuring, building and testing in their log, which a failing step names.
STEP = tools/quiet-step
TEST_LOG = $(BUILD)/make-test.log
DEMO_LOG = $(BUILD)/make-demo.log
CONFIGURE = cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)

# make test installs what the tests use, configures again if the tests were not configured
# (GoogleTest may have just come), builds, runs every test and ends with one line: how many ran,
# and each skipped one with its reason.
test:
	@$(DEPS) test
	@mkdir -p $(BUILD) && : >$(TEST_LOG)
	@[ -f $(BUILD)/CMakeCache.txt ] || $(STEP) $(TEST_LOG) "make test: configuring (cmake)" $(CONFIGURE)
	@[ -f $(BUILD)/tests/CTestTestfile.cmake ] || \
	  $(STEP) $(TEST_LOG) "make test: configuring the tests (cmake)" cmake -S . -B $(BUILD)
	@$(STEP) $(TEST_LOG) "make test: building (the output: $(TEST_LOG))" cmake --build $(BUILD) -j $(JOBS)
	@DORVANE_TEST_LOG=$(TEST_LOG) tools/run-tests $(BUILD) $(JOBS)

demo:
	@$(DEPS) demo
	@mkdir -p $(BUILD) && : >$(DEMO_LOG)
	@[ -f $(BUILD)/CMakeCache.txt ] || $(STEP) $(DEMO_LOG) "make demo: configuring (cmake)" $(CONFIGURE)
	@$(STEP) $(DEMO_LOG) "make demo: building dorvane and dorvane-radio (the output: $(DEMO_LOG))" \
	  cmake --build $(BUILD) -j $(JOBS) --target dorvane dorvane-radio
	@tools/demo.sh $(BUILD)

# make deps GROUPS="test fuzz": installs what those targets need without running them.
GROUPS ?= test
deps:
	@$(DEPS) $(GROUPS)

# What is installed: the two programs, their gzipped pages, the copyright and the changelog.
# make install and make package build these and nothing else (no test programs).
INSTALLED = dorvane dorvane-radio dorvane_package_files

# make install PREFIX=/opt/dorvane (default /usr/local); DESTDIR stages it for packaging.
PREFIX ?= /usr/local
install: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target $(INSTALLED)
	cmake --install $(BUILD) --prefix $(PREFIX)

# make package: $(BUILD)/dorvane_<version>_<arch>.deb; make package-check runs lintian on it and
# systemd-analyze verify on its service, installing them first when missing.
package: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target $(INSTALLED)
	cd $(BUILD) && cpack -G DEB

package-check: package
	@$(DEPS) check
	tools/check-package $(BUILD)

# Benchmarks, never part of make test: the micro benchmarks, then the line figures.
bench:
	@$(DEPS) bench
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DDORVANE_BENCH=ON $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS) --target dorvane dorvane-radio dorvane_micro_bench dorvane_line_bench dorvane_pty_floor
	$(BUILD)/bench/dorvane_micro_bench --benchmark_min_time=0.2
	$(BUILD)/bench/dorvane_line_bench --dorvane $(BUILD)/dorvane --radio $(BUILD)/dorvane-radio

clean:
	rm -rf $(BUILD)

# Reliability: fuzzers, sanitized test runs and the soak; none of them is part of `make test`.
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
SOAK_REPLIES ?= 1000000
SOAK_PACE ?=
SOAK_SECONDS ?= 180

.PHONY: fuzz sanitize soak soak-push

# Each libFuzzer target (clang, ASan and UBSan) for FUZZ_SECONDS from the corpus in fuzz/corpus.
fuzz:
	@$(DEPS) fuzz
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DDORVANE_FUZZ=ON -DDORVANE_SANITIZE=address -DDORVANE_TESTS=OFF $(CMAKE_FLAGS)
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzzers
	fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

# The whole test suite under ASan with UBSan, then under TSan.
sanitize:
	@$(DEPS) sanitize
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDORVANE_SANITIZE=address $(CMAKE_FLAGS)
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  tools/run-tests $(ASAN_BUILD) $(JOBS) "make sanitize (address)"
	cmake -S . -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDORVANE_SANITIZE=thread $(CMAKE_FLAGS)
	cmake --build $(TSAN_BUILD) -j $(JOBS)
	TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
	  tools/run-tests $(TSAN_BUILD) $(JOBS) "make sanitize (thread)"

# SOAK_REPLIES replies from a radio that answers at once, tracking on, random knob turns, every
# command checked against the loop's exact order; with SOAK_PACE=HZ dorvane runs with --pace HZ
# and, above 0, its commands are held against what a paced loop must keep (forms, VFO B commands
# only for FA replies written, queries in flight, the pace's rates).
soak: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target dorvane dorvane_soak
	SOAK_REPLIES=$(SOAK_REPLIES) SOAK_PACE=$(SOAK_PACE) $(BUILD)/soak/dorvane_soak \
	  --dorvane $(BUILD)/dorvane

# dorvane --push for SOAK_SECONDS against a radio that reports its knob by itself, with reports
# lost, sent twice, with noise ahead and garbled; every command checked (the start, the
# heartbeat, the VFO B commands, each fall back and retry, the idle load, AI0; at a stop signal).
soak-push: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target dorvane dorvane_push_soak
	$(BUILD)/soak/dorvane_push_soak --dorvane $(BUILD)/dorvane --seconds $(SOAK_SECONDS)
