# make        installs what is missing, then builds Korvan.dll, its import libraries and
#             korvan-host into build/dist
# make test   the same, then builds and runs every test, and the fuzz target once over
#             its committed corpus
# make demo   runs the demo scripts on sample pictures, into build/demo
# make bench  times every pixel export, into build/bench.csv
# make fuzz   fuzzes the core against the model for FUZZ_SECONDS (600), on a working
#             corpus in build/fuzz/corpus; keeps what fails in build/fuzz/crashes
# make install PREFIX=DIR  installs what build/dist holds into DIR
# make dist   writes the release archive build/Korvan-VERSION-win32.zip and build/SHA256SUMS
# make bench-peers  times the same operations in OpenCV and pixman, into build/bench-peers.csv
# make docs   draws the chart of docs/PERFORMANCE.md from the two CSV files

WIN   := build/win
LINUX := build/linux
DIST  := build/dist
FUZZ  := build/fuzz
FUZZ_SECONDS ?= 600
JOBS  ?= $(shell nproc 2>/dev/null || echo 2)
MAKEFLAGS += --no-print-directory

export WINEPREFIX := $(CURDIR)/build/wine-prefix
export WINEDEBUG := -all
export WINEDLLOVERRIDES := mscoree,mshtml=

.PHONY: all setup dll test demo bench bench-peers docs fuzz install dist clean

# Runs a build step with its output in build/build.log, and shows the log's tail if it fails.
LOG := build/build.log
logged = $(1) >>$(LOG) 2>&1 || { tail -n 30 $(LOG); echo "the build failed: $(LOG) holds all of its output"; exit 1; }

all: dll

setup:
	@sh tools/setup.sh

$(WIN)/CMakeCache.txt: | setup
	@cmake -S . -B $(WIN) -DCMAKE_TOOLCHAIN_FILE=cmake/i686-w64-mingw32.cmake \
		-DCMAKE_BUILD_TYPE=Release -DKORVAN_TESTS=ON >/dev/null

$(LINUX)/CMakeCache.txt: | setup
	@cmake -S . -B $(LINUX) -DCMAKE_TOOLCHAIN_FILE=cmake/i686-linux.cmake \
		-DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVAN_TESTS=ON -DKORVAN_SANITIZE=ON >/dev/null

$(FUZZ)/CMakeCache.txt: | setup
	@cmake -S . -B $(FUZZ) -DCMAKE_TOOLCHAIN_FILE=cmake/i686-linux-clang.cmake \
		-DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVAN_FUZZ=ON >/dev/null

dll: setup $(WIN)/CMakeCache.txt
	@: >$(LOG)
	@$(call logged,cmake --build $(WIN) --target Korvan korvan_import_library korvan-host korvan-samples korvan-crossfade -j $(JOBS))
	@cmake --install $(WIN) --prefix $(DIST) >/dev/null
	@echo "built $(DIST)/bin/Korvan.dll, its import libraries in $(DIST)/lib and $(DIST)/bin/korvan-host.exe"

test: dll $(LINUX)/CMakeCache.txt $(FUZZ)/CMakeCache.txt
	@echo "building the tests for Windows, for 32-bit Linux and the fuzz target (the compiler's output goes to $(LOG))"
	@$(call logged,cmake --build $(WIN) -j $(JOBS))
	@$(call logged,cmake --build $(LINUX) -j $(JOBS))
	@$(call logged,cmake --build $(FUZZ) --target korvan-fuzz -j $(JOBS))
	@sh tools/run-tests.sh

demo: dll
	@sh tools/run-demo.sh $(DIST)/bin build/demo

bench: setup $(WIN)/CMakeCache.txt
	@cmake --build $(WIN) --target korvan-bench -j $(JOBS)
	@cd $(WIN) && wine korvan-bench.exe $(CURDIR)/build/bench.csv; status=$$?; wineserver -k; exit $$status

fuzz: setup $(FUZZ)/CMakeCache.txt
	@cmake --build $(FUZZ) --target korvan-fuzz -j $(JOBS)
	@sh tools/run-fuzz.sh $(FUZZ) $(FUZZ_SECONDS)

ifneq ($(filter install,$(MAKECMDGOALS)),)
ifeq ($(PREFIX),)
$(error usage: make install PREFIX=DIR)
endif
endif
install: dll
	@cmake --install $(WIN) --prefix "$(PREFIX)" >/dev/null
	@echo "installed Korvan into $(PREFIX)"

dist: dll
	@out=$$(cpack --config $(WIN)/CPackConfig.cmake -B build 2>&1) || { echo "$$out"; exit 1; }; \
		rm -rf build/_CPack_Packages; \
		echo "$$out" | sed -n 's|^CPack: - package: .*/\(.*\) generated\.$$|built build/\1 and build/SHA256SUMS|p'

# Native code, linked with the peers' libraries, which only this target installs.
bench-peers:
	@sh tools/setup.sh peers
	@[ -f build/bench.csv ] || $(MAKE) bench
	@mkdir -p build/peers
	@g++ -O2 -std=c++17 -Wall -Wextra -I/usr/include/opencv4 $$(pkg-config --cflags pixman-1) bench/peers.cpp \
		-o build/peers/korvan-peers -lopencv_core $$(pkg-config --libs pixman-1)
	@build/peers/korvan-peers build/bench.csv build/bench-peers.csv

docs:
	@sh tools/setup.sh docs
	@[ -f build/bench.csv ] || $(MAKE) bench
	@[ -f build/bench-peers.csv ] || $(MAKE) bench-peers
	@sh tools/performance-chart.sh build/bench.csv build/bench-peers.csv docs/performance.png

clean:
	rm -rf build
