# Thin wrapper over CMake. `make run` and `make test` set up a fresh Debian machine first.
BUILD    ?= build
TYPE     ?= Release
JOBS     ?= $(shell nproc)
SANITIZE ?= 0
FUZZ_SECONDS ?= 60
PREFIX   ?= /usr/local
DESTDIR  ?=

# SANITIZE=1: AddressSanitizer and UndefinedBehaviorSanitizer in their own
# build directory; any report (a leak included) ends the test with a failure.
ifeq ($(SANITIZE),1)
BUILD := build-asan
TYPE  := RelWithDebInfo
export ASAN_OPTIONS  := halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1:abort_on_error=0
export UBSAN_OPTIONS := halt_on_error=1:print_stacktrace=1
endif

# A CDPATH in the caller's environment would send the recipes' `cd` elsewhere.
unexport CDPATH

CMAKE_FLAGS = -DCMAKE_BUILD_TYPE=$(TYPE) -DBRAXO_SANITIZE=$(if $(filter 1,$(SANITIZE)),ON,OFF)

.PHONY: all deps configure run test bench fuzz install uninstall clean

all: configure
	cmake --build $(BUILD) -j $(JOBS)

deps:
	@scripts/install-deps.sh

configure:
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) > /dev/null

# The editor saves and loads in the folder it starts in: levels/ keeps a
# user's levels out of the sources (git ignores it). Its data files come
# from assets/ through the build tree.
run: deps all
	mkdir -p levels
	cd levels && $(abspath $(BUILD))/braxo

test: deps all
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench: deps all
	$(BUILD)/bench/braxo-bench

# A value as one shell word, whatever it holds: a folder's name is never
# taken apart or run by the shell.
quoted = '$(subst ','\'',$(1))'

# The programs, their data, man pages, desktop entry and icons under
# $(DESTDIR)$(PREFIX) (scripts/install.sh holds the list); uninstall
# removes exactly those files.
install: all
	scripts/install.sh install $(call quoted,$(DESTDIR)$(PREFIX)) $(call quoted,$(BUILD))

uninstall:
	scripts/install.sh uninstall $(call quoted,$(DESTDIR)$(PREFIX))

# libFuzzer targets with clang in build-fuzz/, each run for FUZZ_SECONDS.
fuzz: deps
	FUZZ_SECONDS=$(FUZZ_SECONDS) fuzz/run.sh

clean:
	rm -rf build build-asan build-fuzz
