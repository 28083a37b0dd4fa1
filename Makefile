# The two commands: `make install` (build, install into ~/.vst3, render a demo)
# and `make test` (build and run every test).  Everything else is for developers.
# `make install` needs only what building and playing need (scripts/install-deps.sh build) and
# configures the build without the tests; `make test` installs the rest and turns them back on,
# in the same build folder.

BUILD      ?= build
JOBS       ?= $(shell nproc)
WERROR     ?= 0
VST3_DIR   ?= $(HOME)/.vst3
BUNDLE     := Tovik Dicewright.vst3
CMAKE_ARGS ?=
# ON or OFF builds the tests or leaves them out; empty keeps what the build folder has.
TESTS      ?=
DIST       ?= dist

.PHONY: all deps deps-build build install test package package-check lean-install-check bench bench-peers sound-diff fuzz sanitize tsan soak soak-asan soak-tsan guide-images clean format-check

all: build

deps:
	@bash scripts/install-deps.sh all

deps-build:
	@bash scripts/install-deps.sh build

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DTOVIK_WERROR=$(WERROR) $(if $(TESTS),-DTOVIK_TESTS=$(TESTS)) $(CMAKE_ARGS)
	cmake --build $(BUILD) -j $(JOBS)

# A musician's machine has no test framework: the install build leaves the tests out.
install: TESTS = OFF
install: deps-build build
	mkdir -p "$(VST3_DIR)"
	rm -rf "$(VST3_DIR)/$(BUNDLE)"
	cp -r "$(BUILD)/$(BUNDLE)" "$(VST3_DIR)/"
	@echo "installed $(VST3_DIR)/$(BUNDLE)"
	"$(BUILD)/tools/dicewright-probe" "$(VST3_DIR)/$(BUNDLE)"
	@if [ -x "$(BUILD)/tools/dicewright-render" ]; then \
	  bash scripts/render-demo.sh "$(BUILD)/tools/dicewright-render" "$(VST3_DIR)/$(BUNDLE)" demo; \
	fi

test: TESTS = ON
test: deps build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The release: a tarball with install.sh and a .deb in $(DIST)/, from the build in $(BUILD)/.
package: deps build
	bash scripts/package.sh "$(BUILD)" "$(DIST)"

# The release installed on a clean Debian 12 root (debootstrap, cached in
# $${XDG_CACHE_HOME:-~/.cache}/tovik-dicewright/): the .deb through apt-get, the tarball as a new
# user, a render through each. Needs root (else sudo).
package-check: package
	bash scripts/package-check.sh "$(DIST)"

# `make install` from a copy of this checkout in a clean Debian 12 root: which packages it
# brings in, and that no test tool is among them. Slow (a full build); not part of CI.
lean-install-check: deps
	bash scripts/lean-install-check.sh

bench: deps
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DTOVIK_BENCH=ON -DTOVIK_TESTS=OFF $(CMAKE_ARGS)
	cmake --build build-bench -j $(JOBS)
	bash scripts/run-bench.sh build-bench

# Our modules and chains beside their closest open-source LV2 peers, in one table. Installs the
# peer packages when missing; not part of `make test`.
bench-peers: deps
	bash scripts/bench-peers.sh

# Do two builds render the same sound? BASE=<commit> is built in build-sound-diff/, the working
# tree (or HEAD=<commit>) beside it; the same seeded draws of every character are rendered with
# both and compared sample by sample. Fails above THRESHOLD of the render's peak, or on any
# difference with EXACT=1. SEEDS, SEED, LENGTH, CHARACTERS and KEEP=1 (keep the renders) also apply.
BASE ?= ec68ab8
sound-diff:
	BASE="$(BASE)" HEAD="$(HEAD)" BUILD="$(BUILD)" JOBS="$(JOBS)" EXACT="$(EXACT)" THRESHOLD="$(THRESHOLD)" \
	SEEDS="$(SEEDS)" SEED="$(SEED)" LENGTH="$(LENGTH)" CHARACTERS="$(CHARACTERS)" KEEP="$(KEEP)" \
	bash scripts/sound-diff.sh

FUZZ_SECONDS ?= 60
fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOVIK_FUZZ=ON -DTOVIK_TESTS=OFF $(CMAKE_ARGS)
	cmake --build build-fuzz -j $(JOBS) --target fuzzers
	bash scripts/run-fuzz.sh build-fuzz $(FUZZ_SECONDS)

# Tools run during the build and the tests check for leaks too; tools/lsan.supp says why its one
# entry needs full stacks.
ASAN_LEAKS = ASAN_OPTIONS=detect_leaks=1:fast_unwind_on_malloc=0$(if $(1),:$(1)) \
             LSAN_OPTIONS=suppressions=$(CURDIR)/tools/lsan.supp

sanitize: deps
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DTOVIK_SANITIZE=ON $(CMAKE_ARGS)
	$(call ASAN_LEAKS) cmake --build build-asan -j $(JOBS)
	cd build-asan && $(call ASAN_LEAKS) ctest --output-on-failure -j $(JOBS)

tsan: deps
	cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOVIK_TSAN=ON $(CMAKE_ARGS)
	cmake --build build-tsan -j $(JOBS) --target plugin_thread_tests
	cd build-tsan && ctest --output-on-failure -j $(JOBS) -L threads

# A random host session through the built bundle for SOAK_SECONDS; SOAK_SEED=<printed seed>
# (with SOAK_ROUNDS=<failing round>) replays one. soak-asan and soak-tsan run it under AddressSanitizer (leaks at exit,
# after the bundle is unloaded as hosts do, included) and ThreadSanitizer; the allocation and lock probe works only in
# the plain build. A leak's stack cannot name the frames of an unloaded bundle: SOAK_KEEP_MODULE=1 keeps it loaded.
# The editor is opened, used and closed meanwhile on a private X server; SOAK_EDITOR=0 leaves it out.
SOAK_SECONDS ?= 60
SOAK_SEED    ?=
SOAK_ROUNDS  ?=
SOAK_EDITOR  ?= 1
SOAK_RUN      = SOAK_SEED="$(SOAK_SEED)" SOAK_SECONDS="$(SOAK_SECONDS)" SOAK_ROUNDS="$(SOAK_ROUNDS)" \
                SOAK_EDITOR="$(SOAK_EDITOR)" \
                $(if $(filter 1,$(SOAK_EDITOR)),xvfb-run -a -s "-screen 0 2560x1600x24 -nolisten tcp")

soak: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DTOVIK_WERROR=$(WERROR) $(CMAKE_ARGS)
	cmake --build $(BUILD) -j $(JOBS) --target dicewright-soak
	$(SOAK_RUN) "$(BUILD)/tools/dicewright-soak"

soak-asan: deps
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DTOVIK_SANITIZE=ON $(CMAKE_ARGS)
	$(call ASAN_LEAKS) cmake --build build-asan -j $(JOBS) --target dicewright-soak
	$(call ASAN_LEAKS,abort_on_error=1) $(SOAK_RUN) build-asan/tools/dicewright-soak

soak-tsan: deps
	cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOVIK_TSAN=ON $(CMAKE_ARGS)
	cmake --build build-tsan -j $(JOBS) --target dicewright-soak
	TSAN_OPTIONS=halt_on_error=1 $(SOAK_RUN) build-tsan/tools/dicewright-soak

# The user guide's editor pictures (docs/images/), painted headless by the built editor.
guide-images: build
	bash scripts/guide-images.sh $(BUILD)

format-check:
	clang-format --dry-run --Werror $$(git ls-files '*.cpp' '*.h' ':!tests/hosts/')

clean:
	rm -rf build build-bench build-fuzz build-asan build-tsan build-sound-diff dist
	-git worktree prune 2>/dev/null
