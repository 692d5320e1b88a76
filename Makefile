# Quick start: `make demo` and `make test`. Everything else is optional.
BUILD_DIR ?= build
BUILD_TYPE ?= Release
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_ARGS ?=
CI ?=

# Packages the default build and its tests need (cairo and its font draw the tool's pictures).
BUILD_PACKAGES := cmake g++ make pkg-config libgtest-dev libgmock-dev libcli11-dev libpng-dev \
	libcairo2-dev fonts-dejavu-core
# The GStreamer plugin and its tests (gst-check, gst-launch-1.0, rawvideoparse).
GSTREAMER_PACKAGES := libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev gstreamer1.0-tools \
	gstreamer1.0-plugins-base
# Android's own tools check Android.bp (bpfmt, bpfix; mini-soong builds from it, which
# dpkg-dev's build flags and architecture feed) and its liblog and libcutils are the android
# backend's platform (scripts/ci-android-backend.sh).
ANDROID_PACKAGES := blueprint-tools soong mini-soong dpkg-dev android-liblog-dev \
	android-libcutils-dev
# The library for WebAssembly (wasm/): the tuning page's module and the
# comparison of its conformance walk with the native one under Node.
WASM_PACKAGES := emscripten nodejs
# rsvg-convert and Chromium look at the tool's pictures, its report page and
# its tuning page;
# ffmpeg and GStreamer's y4menc (plugins-good) make the y4m fixtures of the tool's tests.
# The Python package vorn (python/) and its tests: the extension against Debian's Python and
# numpy, pip's offline install into a virtualenv, the plot and Dask examples.
PYTHON_PACKAGES := python3-dev python3-numpy pybind11-dev python3-pytest python3-venv \
	python3-setuptools python3-wheel python3-matplotlib python3-dask python3-distributed
TEST_PACKAGES := $(BUILD_PACKAGES) librsvg2-bin chromium firefox-esr valgrind qemu-user $(GSTREAMER_PACKAGES) \
	ffmpeg gstreamer1.0-plugins-good $(ANDROID_PACKAGES) $(PYTHON_PACKAGES) groff-base $(WASM_PACKAGES)

WERROR := $(if $(CI),ON,OFF)

.PHONY: all build configure demo test bench test-arm64 test-asan test-tsan fuzz fuzz-ci fuzz-long format clean

all: build

# A quiet build: no "Entering directory" lines from this make or from the
# makes CMake starts (they inherit MAKEFLAGS), and CMake's configure step
# says only what is worth saying (warnings, errors, NOTICE lines).
MAKEFLAGS += --no-print-directory
CMAKE_LOG_LEVEL ?= NOTICE

configure:
	@scripts/ensure-packages.sh $(BUILD_PACKAGES)
	@cmake -S . -B $(BUILD_DIR) --log-level=$(CMAKE_LOG_LEVEL) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) \
		-DVORN_WERROR=$(WERROR) $(CMAKE_ARGS)

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

# The demo runs the tool alone: only it (and the libraries it links) is built.
demo: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target vornswproc
	@scripts/demo.sh $(BUILD_DIR)

test:
	@scripts/ensure-packages.sh $(TEST_PACKAGES)
	@$(MAKE) --no-print-directory build
	ctest --test-dir $(BUILD_DIR) --output-on-failure --no-tests=error --timeout 600 -j $(JOBS)
	@JOBS=$(JOBS) scripts/ci-android-backend.sh $(BUILD_DIR)-android

# The library's kernels, the tool's sequences, the GStreamer element, the tuning page.
bench:
	@scripts/bench.sh
	@bench/tool-sequence-bench.sh
	@bench/png-memory-bench.sh
	@bench/gstreamer-bench.sh
	@bench/tune-page-bench.sh

# The tool on 300 frames of 1080p NV12 against cp (bench/tool-sequence-bench.sh).
# Peak memory of the tool on the largest PNG it accepts (bench/png-memory-bench.sh).
.PHONY: bench-tool bench-gst bench-png bench-tune wasm
bench-png:
	@bench/png-memory-bench.sh
bench-gst:
	@bench/gstreamer-bench.sh
bench-tool:
	@bench/tool-sequence-bench.sh
# The tuning page's recompute time and size in headless Chromium.
bench-tune:
	@bench/tune-page-bench.sh
# The WebAssembly build alone, in build-wasm/ (scripts/build-wasm.sh).
wasm:
	@scripts/build-wasm.sh

test-arm64:
	@scripts/test-arm64.sh

test-asan:
	@scripts/test-sanitizers.sh asan

test-tsan:
	@scripts/test-sanitizers.sh tsan

fuzz:
	@scripts/fuzz.sh

fuzz-ci:
	@scripts/fuzz.sh --ci

# Parallel workers (FUZZ_WORKERS, default up to 6), FUZZ_TIME seconds a
# target (default 600); prints the total executions of each target.
fuzz-long:
	@scripts/fuzz.sh --long

# Formats the C and C++ sources with the committed .clang-format.
format:
	@scripts/format.sh

clean:
	rm -rf $(BUILD_DIR) build-*
