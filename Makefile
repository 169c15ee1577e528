# Set-up and everyday commands. `make run` and `make test` install what is missing first.
SHELL := /bin/bash
JOBS ?= $(shell nproc)

# Debian packages the build, the tests and the fuzz build need.
PACKAGES := g++ cmake ninja-build pkg-config clang clang-format libclang-rt-14-dev lld \
	nlohmann-json3-dev libfmt-dev libicu-dev libplist-dev libcpp-httplib-dev \
	libssl-dev zlib1g-dev libbrotli-dev libpng-dev libexpected-dev uuid-dev \
	libgtest-dev libgmock-dev libbenchmark-dev \
	libfreetype-dev fonts-dejavu-core chromium

# Node packages, each folder with its own package.json and lockfile: the display page's icon set
# (embedded into the build) and the browser test's playwright-core.
NPM_DIRS := src/platform/display/web tests/e2e

.PHONY: deps configure build build-release test test-e2e test-asan test-tsan fuzz-build fuzz-replay bench run format format-check clean

deps:
	@missing=""; \
	for p in $(PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  if [ "$$(id -u)" -ne 0 ]; then \
	    echo "Not root: run  sudo apt-get update && sudo apt-get install -y$$missing  and then make again."; \
	    exit 1; \
	  fi; \
	  apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y $$missing; \
	fi
	@if ! command -v npm >/dev/null; then \
	  if [ "$$(id -u)" -ne 0 ]; then \
	    echo "Not root: run  sudo apt-get install -y nodejs npm  and then make again."; \
	    exit 1; \
	  fi; \
	  apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y nodejs npm; \
	fi
	@node -e 'process.exit(Number(process.versions.node.split(".")[0]) >= 20 ? 0 : 1)' || { \
	  echo "The browser test's playwright-core needs Node.js 20 or newer (found $$(node --version))."; \
	  exit 1; }
	@for d in $(NPM_DIRS); do \
	  if [ ! -f $$d/node_modules/.package-lock.json ] || \
	     [ $$d/package-lock.json -nt $$d/node_modules/.package-lock.json ]; then \
	    echo "npm ci in $$d"; \
	    (cd $$d && npm ci --ignore-scripts --no-audit --no-fund) || exit 1; \
	  fi; \
	done

# Extra configure arguments of the default and fuzz builds: CI, which debugs neither and replays
# the corpora once, asks for lighter ones (.ci/run).
DEFAULT_CMAKE_ARGS ?=
FUZZ_CMAKE_ARGS ?=

build/default/build.ninja: CMakeLists.txt CMakePresets.json
	cmake --preset default $(DEFAULT_CMAKE_ARGS)

configure: deps
	cmake --preset default $(DEFAULT_CMAKE_ARGS)

build: deps build/default/build.ninja
	cmake --build --preset default -j $(JOBS)

# The programs and the benchmarks as they ship: -O3, no debug information (the benchmarks' figures
# come from this build).
build-release: deps
	cmake --preset release
	cmake --build --preset release -j $(JOBS)

test: build
	ctest --preset default -j $(JOBS)
	@$(MAKE) --no-print-directory test-e2e

# The browser test of the display page: playwright-core (tests/e2e) driving the system's chromium.
test-e2e: build
	cd tests/e2e && TOVELIN_BINARY=$(CURDIR)/build/default/tovelin \
	  TOVELIN_E2E_OUT=$(CURDIR)/build/default/e2e node --test --test-concurrency=1

# CI runs the sanitizer suites beside the ordinary one and its browser tests: SANITIZER_NICE lets
# those, which wait on real time, have the cores first. The tests that start the programs bound
# their waits on real time; a sanitizer build is several times slower, so those bounds stretch.
SANITIZER_NICE ?=
SANITIZER_TIME_SCALE ?= 4
test-asan: deps
	cmake --preset asan
	cmake --build --preset asan -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  TOVELIN_TEST_TIME_SCALE=$(SANITIZER_TIME_SCALE) $(SANITIZER_NICE) ctest --preset asan -j $(JOBS)

# ThreadSanitizer covers the code that really runs on several threads: the runtime and the desktop,
# and the hiding storm, which drives the whole program over them.
TSAN_LABELS := platform/runtime|platform/desktop|platform/ax|platform/events|storm
test-tsan: deps
	cmake --preset tsan -DTOVELIN_TEST_ONLY='$(TSAN_LABELS)'
	cmake --build --preset tsan -j $(JOBS)
	TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 TOVELIN_TEST_TIME_SCALE=$(SANITIZER_TIME_SCALE) \
	  $(SANITIZER_NICE) ctest --preset tsan -j $(JOBS) -L '$(TSAN_LABELS)' --no-tests=ignore

fuzz-build: deps
	cmake --preset fuzz $(FUZZ_CMAKE_ARGS)
	cmake --build --preset fuzz -j $(JOBS) --target fuzz_all

# Runs every committed corpus input once through its libFuzzer target, with the target's
# dictionary (fuzz/<name>.dict) where it has one, so a broken dictionary fails here too.
fuzz-replay: fuzz-build
	@set -e; count=0; \
	for corpus in fuzz/corpus/*/; do \
	  [ -d "$$corpus" ] || continue; \
	  name=$$(basename $$corpus); \
	  dict=""; [ -f fuzz/$$name.dict ] && dict="-dict=fuzz/$$name.dict"; \
	  echo "replaying $$name"; \
	  ./build/fuzz/fuzz/fuzz_$$name -runs=0 $$dict $$corpus; \
	  count=$$((count+1)); \
	done; \
	echo "replayed $$count corpora"

bench: build-release
	@for b in build/release/bench/bench_*; do [ -x "$$b" ] && "$$b"; done; true

# Starts tovelin with the display page; it prints the page's address (open it in a browser).
DISPLAY_PORT ?= 0
run: build
	./build/default/tovelin --display $(DISPLAY_PORT) $(ARGS)

format:
	git ls-files '*.h' '*.cpp' | xargs -r clang-format -i

format-check:
	git ls-files '*.h' '*.cpp' | xargs -r clang-format --dry-run --Werror

clean:
	rm -rf build
