# Thin wrapper over CMake. `make run` and `make test` set up a fresh Debian machine first.
BUILD    ?= build
TYPE     ?= Release
JOBS     ?= $(shell nproc)
SANITIZE ?= 0

ifeq ($(SANITIZE),1)
BUILD := build-asan
TYPE  := RelWithDebInfo
endif

CMAKE_FLAGS = -DCMAKE_BUILD_TYPE=$(TYPE) -DBRAXO_SANITIZE=$(if $(filter 1,$(SANITIZE)),ON,OFF)

.PHONY: all deps configure run test bench clean

all: configure
	cmake --build $(BUILD) -j $(JOBS)

deps:
	@scripts/install-deps.sh

configure:
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) > /dev/null

run: deps all
	cd assets && ../$(BUILD)/braxo

test: deps all
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench: deps all
	$(BUILD)/bench/braxo-bench

clean:
	rm -rf build build-asan
