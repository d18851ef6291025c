# Thin front over CMake + Ninja. `make run` and `make test` work from a fresh Debian machine.
BUILD   ?= build
DIR     ?= $(CURDIR)
JOBS    ?= $(shell nproc)
CMAKE_FLAGS ?=

export CCACHE_DIR ?= $(HOME)/.cache/ccache

.PHONY: all bootstrap configure build run test bench clean

all: build

bootstrap:
	@scripts/bootstrap

configure: bootstrap
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_CXX_COMPILER_LAUNCHER=ccache $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/cli/vnto count --lang delphi "$(DIR)"

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD)

# The Debian package, in $(BUILD)/packages.
.PHONY: package
package: build
	cd $(BUILD) && cpack -G DEB -B packages
