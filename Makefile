# Thin front over CMake + Ninja. `make run` and `make test` work from a fresh Debian machine.
BUILD   ?= build
ASAN_BUILD ?= build-asan
DIR     ?= $(CURDIR)
JOBS    ?= $(shell nproc)
CMAKE_FLAGS ?=

export CCACHE_DIR ?= $(HOME)/.cache/ccache
# Clones in other folders share the cache: paths are hashed relative to the checkout.
export CCACHE_BASEDIR ?= $(CURDIR)
export CCACHE_NOHASHDIR ?= 1

.PHONY: all bootstrap configure build run count test bench clean

all: build

bootstrap:
	@scripts/bootstrap

configure: bootstrap
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_CXX_COMPILER_LAUNCHER=ccache $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/app/varnetto

# The command-line companion over one folder: make count DIR=path [LANG_KEY=delphi]
LANG_KEY ?= delphi
count: build
	$(BUILD)/cli/vnto count --lang $(LANG_KEY) "$(DIR)"

# The sanitizer pass rebuilds everything but the window program with ASan and UBSan.
test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	@cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DVNTO_SANITIZE=ON -DVNTO_BUILD_APP=OFF $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ctest --output-on-failure -j $(JOBS)
	@$(MAKE) --no-print-directory tsan
	@$(MAKE) --no-print-directory fuzz-build
	cd $(FUZZ_BUILD)/fuzz && ctest --output-on-failure -j $(JOBS)
	@scripts/windows-test --if-ready

# ThreadSanitizer over the threaded engine, vnto, the ignore rules and the window's runs: only their
# tests are built, and only those labelled "threads" run.
TSAN_BUILD ?= build-tsan
TSAN_TARGETS = vnto tst_projectdocument tst_projectparser tst_threadedparser tst_vnto tst_vnto_jobs tst_vnto_codebase \
  tst_ignorerules tst_vnto_diff tst_badinput tst_historypage tst_runstop tst_changespage
.PHONY: tsan
tsan: bootstrap
	@cmake -S . -B $(TSAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DVNTO_TSAN=ON -DVNTO_BUILD_APP=ON $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(TSAN_BUILD) -j $(JOBS) --target $(TSAN_TARGETS)
	cd $(TSAN_BUILD) && ctest --output-on-failure -j $(JOBS) -L threads

# libFuzzer targets under ASan and UBSan, built with clang in their own folder; each runs for
# FUZZ_SECONDS over its seeds in fuzz/corpus (make fuzz FUZZ_SECONDS=600 FUZZ_TARGETS=fuzz_x).
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 120
FUZZ_TARGETS ?=
.PHONY: fuzz fuzz-build
fuzz-build: bootstrap
	@cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DVNTO_FUZZ=ON \
	  -DVNTO_BUILD_APP=OFF -DBUILD_TESTING=OFF $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target vnto_fuzzers
fuzz: fuzz-build
	fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS) $(FUZZ_TARGETS)
.PHONY: clean-fuzz
clean: clean-fuzz
clean-fuzz:
	rm -rf $(FUZZ_BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD)
	rm -rf $(BENCH_BUILD)-window

# Windows: the cross-built programs, a zip and an installer in dist/ (scripts/windows-build; the
# first run builds Qt and libgit2 for Windows into the cache, which takes hours), and their tests
# under Wine. make test runs those tests when the cache holds both, and says it skipped them if not.
.PHONY: windows windows-test
windows:
	scripts/windows-build
windows-test:
	scripts/windows-test

# The Debian package, in $(BUILD)/packages.
.PHONY: package
package: build
	cd $(BUILD) && cpack -G DEB -B packages

# Release build in its own folder, a generated corpus beside it (outside the sources),
# then Google Benchmark on the engine and hyperfine against cloc, cat and ripgrep.
BENCH_BUILD ?= build-bench
bench: bootstrap
	@cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DVNTO_BUILD_BENCH=ON -DVNTO_BUILD_APP=OFF \
	  -DBUILD_TESTING=OFF $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BENCH_BUILD) -j $(JOBS) --target vnto vnto_bench vnto_bench_sortlistview vnto_bench_ignorerules vnto_bench_records vnto_bench_charts
	@python3 bench/make_corpus.py $(BENCH_BUILD)/corpus
	VNTO_BENCH_CORPUS=$(BENCH_BUILD)/corpus $(BENCH_BUILD)/bench/vnto_bench
	QT_QPA_PLATFORM=offscreen $(BENCH_BUILD)/bench/vnto_bench_sortlistview
	QT_QPA_PLATFORM=offscreen $(BENCH_BUILD)/bench/vnto_bench_charts
	$(BENCH_BUILD)/bench/vnto_bench_ignorerules $(BENCH_BUILD)/ignore-trees
	@python3 bench/make_ignore_trees.py $(BENCH_BUILD)/ignore-trees-vnto
	bench/compare.sh $(BENCH_BUILD)/cli/vnto $(BENCH_BUILD)/corpus $(BENCH_BUILD)/ignore-trees-vnto
	@python3 bench/make_history_repo.py $(BENCH_BUILD)/history-repo
	bench/history.sh $(BENCH_BUILD)/cli/vnto $(BENCH_BUILD)/history-repo
	bench/diff.sh $(BENCH_BUILD)/cli/vnto $(BENCH_BUILD)/history-repo $(BENCH_BUILD)/corpus/small
	bench/large_file.sh $(BENCH_BUILD)/cli/vnto $(BENCH_BUILD)
	@cmake -S . -B $(BENCH_BUILD)-window -G Ninja -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DVNTO_BUILD_BENCH=ON -DBUILD_TESTING=OFF $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BENCH_BUILD)-window -j $(JOBS) --target vnto_bench_window vnto_bench_window_memory
	bench/memory.sh $(BENCH_BUILD)/cli/vnto $(BENCH_BUILD)/bench/vnto_bench_records 1000000 \
	  $(BENCH_BUILD)-window/bench/window/vnto_bench_window_memory
	VNTO_BENCH_TREE=$(BENCH_BUILD)/window-tree VNTO_BENCH_VNTO=$(BENCH_BUILD)/cli/vnto \
	  $(BENCH_BUILD)-window/bench/window/vnto_bench_window
	python3 bench/hostile_inputs.py $(BENCH_BUILD)/cli/vnto $(BENCH_BUILD)/hostile
	@cmake --build $(BENCH_BUILD)-window -j $(JOBS) --target vnto_bench_responsiveness && $(BENCH_BUILD)-window/bench/hardening/vnto_bench_responsiveness $(BENCH_BUILD)/window-tree
