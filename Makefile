# make        installs what is missing, then builds build/win/Korvan.dll
# make test   the same, then builds and runs both test builds

WIN   := build/win
LINUX := build/linux
JOBS  ?= $(shell nproc 2>/dev/null || echo 2)
MAKEFLAGS += --no-print-directory

.PHONY: all setup dll test clean

all: dll

setup:
	@sh tools/setup.sh

$(WIN)/CMakeCache.txt: | setup
	@cmake -S . -B $(WIN) -DCMAKE_TOOLCHAIN_FILE=cmake/i686-w64-mingw32.cmake \
		-DCMAKE_BUILD_TYPE=Release -DKORVAN_TESTS=ON >/dev/null

$(LINUX)/CMakeCache.txt: | setup
	@cmake -S . -B $(LINUX) -DCMAKE_TOOLCHAIN_FILE=cmake/i686-linux.cmake \
		-DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVAN_TESTS=ON -DKORVAN_SANITIZE=ON >/dev/null

dll: setup $(WIN)/CMakeCache.txt
	@cmake --build $(WIN) --target Korvan -j $(JOBS)
	@echo "built $(WIN)/Korvan.dll"

test: setup $(WIN)/CMakeCache.txt $(LINUX)/CMakeCache.txt
	@cmake --build $(WIN) -j $(JOBS)
	@cmake --build $(LINUX) -j $(JOBS)
	@sh tools/run-tests.sh

clean:
	rm -rf build
