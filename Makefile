# Entry points: make demo, make test, make fuzz, make bench, make tsan, make install,
# make windows, make test-windows.
# JOBS: compile jobs and (plus two) test processes at once; default one per core.
JOBS ?= $(shell nproc)
BUILD ?= build
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
FUZZ_BUILD ?= build-fuzz
BENCH_BUILD ?= build-bench
WINDOWS_BUILD ?= build-windows
NOAAC_BUILD ?= build-noaac
PREFIX ?= /usr/local
CMAKE_COMMON = -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
# Tests wait on ffmpeg, the readers and Wine as well as computing: a few more
# at once than there are cores keeps every core busy.
TEST_JOBS ?= $(shell echo $$(( $(JOBS) + 2 )))
CTEST_FLAGS = --output-on-failure -j $(TEST_JOBS)

.PHONY: all deps deps-test build build-asan build-noaac test test-normal test-asan test-windows tsan windows demo fuzz \
	bench install clean

all: build

# What building and the demo need; the tests' tools come with deps-test.
deps:
	@bash scripts/install-deps.sh

deps-test:
	@bash scripts/install-deps.sh test

build: deps-test
	@cmake -S . -B $(BUILD) $(CMAKE_COMMON) -DVT_TESTS=ON >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

build-asan: deps-test
	@cmake -S . -B $(ASAN_BUILD) $(CMAKE_COMMON) -DVT_SANITIZE=ON >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)

# The sanitizer pass makes the test media into the normal build's cache,
# where the normal pass and the Windows tests find them. The readers' answers
# go there too: where the two builds write the same bytes, the normal pass
# reads the answers the sanitizer pass was given.
MEDIA_CACHE = $(abspath $(BUILD))/test-scratch/media
READER_CACHE = $(abspath $(BUILD))/test-scratch/readers

test-normal: build
	@cd $(BUILD) && ctest $(CTEST_FLAGS)

test-asan: build-asan
	@cd $(ASAN_BUILD) && VT_MEDIA_CACHE=$(MEDIA_CACHE) VT_READER_CACHE=$(READER_CACHE) ASAN_OPTIONS=detect_leaks=1 \
	  UBSAN_OPTIONS=print_stacktrace=1 ctest $(CTEST_FLAGS)

# Every test twice, in a normal build and a sanitizer build; the threading
# test also under ThreadSanitizer; the Windows build's tests under Wine.
test: tsan test-asan test-normal test-windows

tsan: deps-test
	@cmake -S . -B $(TSAN_BUILD) $(CMAKE_COMMON) -DVT_TSAN=ON >/dev/null
	@cmake --build $(TSAN_BUILD) -j $(JOBS) --target unit_api
	@cd $(TSAN_BUILD) && TSAN_OPTIONS=halt_on_error=1 ctest $(CTEST_FLAGS) -R 'Threads'

# vintrel.dll with its import library and .def, vintrel.exe and the Windows
# test programs, cross-built for 32-bit Windows.
windows: deps-test
	@cmake -S . -B $(WINDOWS_BUILD) $(CMAKE_COMMON) -DCMAKE_TOOLCHAIN_FILE=cmake/i686-w64-mingw32.cmake \
	  -DVT_LINUX_BUILD=$(abspath $(BUILD)) -DVT_REFERENCE_CLI=$(abspath $(NOAAC_BUILD))/tools/vintrel/vintrel >/dev/null
	@cmake --build $(WINDOWS_BUILD) -j $(JOBS)

# The Linux CLI without an AAC encoder, as the Windows build has none: the
# Windows outputs must be the same bytes as its outputs.
build-noaac: deps-test
	@cmake -S . -B $(NOAAC_BUILD) $(CMAKE_COMMON) -DVT_AAC_LIBAVCODEC=OFF -DVT_TESTS=OFF >/dev/null
	@cmake --build $(NOAAC_BUILD) -j $(JOBS) --target vintrel_cli

# The Windows programs under Wine; the Linux build makes their media first.
test-windows: windows build build-noaac
	@cd $(WINDOWS_BUILD) && ctest $(CTEST_FLAGS)

# The demo needs the tool only: a build folder made for it leaves the tests
# out (make test turns them on in the same folder).
demo: deps
	@[ -f $(BUILD)/CMakeCache.txt ] || cmake -S . -B $(BUILD) $(CMAKE_COMMON) -DVT_TESTS=OFF >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target vintrel_cli
	@bash scripts/demo.sh $(BUILD)

# FUZZ_SECONDS per harness, FUZZ_JOBS harnesses at a time.
FUZZ_SECONDS ?= 60
FUZZ_JOBS ?= 1
fuzz: deps
	@bash scripts/install-deps.sh fuzz
	@CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) $(CMAKE_COMMON) -DVT_FUZZ=ON -DVT_TESTS=OFF >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS)
	@bash scripts/run-fuzzers.sh $(FUZZ_BUILD) $(FUZZ_SECONDS) $(FUZZ_JOBS)

bench: deps
	@bash scripts/install-deps.sh bench
	@cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DVT_BENCH=ON -DVT_TESTS=OFF >/dev/null
	@cmake --build $(BENCH_BUILD) -j $(JOBS)
	@bash scripts/run-benchmarks.sh $(BENCH_BUILD)

install: deps
	@[ -f $(BUILD)/CMakeCache.txt ] || cmake -S . -B $(BUILD) $(CMAKE_COMMON) -DVT_TESTS=OFF >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target vintrel_cli
	@cmake --install $(BUILD) --prefix $(PREFIX)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD) $(BENCH_BUILD) $(WINDOWS_BUILD) $(NOAAC_BUILD) out
