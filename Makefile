# The one entry point for building, running and testing. See README.md.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
# ZELVIK_WERROR=ON (as CI sets it) makes every compiler warning an error.
ZELVIK_WERROR ?= OFF
WERROR_FLAG = -DZELVIK_WERROR=$(ZELVIK_WERROR)

.PHONY: all configure build run demo dev screenshot test test-native test-page test-e2e sanitize fuzz bench clean

all: build

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja $(WERROR_FLAG) $(CMAKE_FLAGS)

configure: $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# Set-up (quick when everything is there), then only the client is built and started.
run:
	scripts/bootstrap
	$(MAKE) configure
	cmake --build $(BUILD) -j $(JOBS) --target zelvik-vpn
	$(BUILD)/zelvik-vpn

# The client on the test profile against a local service and the stand-in core (scripts/demo).
demo:
	scripts/bootstrap
	$(MAKE) configure
	cmake --build $(BUILD) -j $(JOBS) --target zelvik_demo_client zelvik_fakecore
	BUILD=$(BUILD) scripts/demo

# The client under a private X server, saved to $(BUILD)/screenshot.png.
screenshot: build
	BUILD=$(BUILD) scripts/screenshot-client

dev: build
	$(BUILD)/zelvik-devhost --open-hint

test-native: build
	cd $(BUILD) && xvfb-run -a dbus-run-session -- ctest --output-on-failure -j $(JOBS) --timeout 300 $(CTEST_ARGS)

test-page: build
	cd frontend && npm run -s lint && npm run -s typecheck && npm run -s test

test-e2e: build
	cd frontend && ZELVIK_DEVHOST=$(abspath $(BUILD))/zelvik-devhost npm run -s e2e

test: test-native test-page test-e2e

# The native tests again under AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize:
	$(MAKE) BUILD=build-asan CMAKE_FLAGS="-DZELVIK_SANITIZE=ON -DZELVIK_BUILD_GUI=OFF -DZELVIK_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug" test-native

# The parsers of outside input (the relay's, the bridge's JSON reader and writer) under libFuzzer
# (clang, with AddressSanitizer and UndefinedBehaviorSanitizer), each target for FUZZ_SECONDS from
# the seeds in fuzz/corpus.
FUZZ_SECONDS ?= 9
fuzz:
	cmake -S fuzz -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ $(FUZZ_CMAKE_FLAGS)
	cmake --build build-fuzz -j $(JOBS)
	scripts/run-fuzz build-fuzz $(FUZZ_SECONDS)

# Each figure beside its reference from the same run, and the ratio: the native programs, the
# client window's first paint beside a bare web view (with the GUI build), then the page (its logic
# and first paint in headless Chromium, frontend/bench/page.mjs).
bench: build
	@for b in $(BUILD)/bench/bench_*; do [ -x "$$b" ] && "$$b"; done; true
	@if [ -x $(BUILD)/bench/bare_web_view ]; then BUILD=$(BUILD) bench/window_first_paint; fi
	cd frontend && npm run -s bench

clean:
	rm -rf build build-asan build-fuzz frontend/dist frontend/dist-test
