# Quick start: `make run` builds the game and starts it; `make test` builds and
# runs every test (plain, then AddressSanitizer + UndefinedBehaviorSanitizer,
# then ThreadSanitizer for the audio threads, then the browser build, then a
# second of each fuzz target). Both install the Debian packages they need first.
#
# Every build tree is a preset of CMakePresets.json (`cmake --list-presets`);
# the targets here install packages and call the presets. `make web` builds the
# game for the browser into build-web/ (the site in build-web/site/, the replay
# driver for node in build-web/pikotama-sim.js); `make serve` serves the site on
# http://127.0.0.1:8000/. `make windows` cross-compiles the Windows game, its
# replay driver and tests into build-win/ with mingw-w64; `make test-windows`
# runs them under Wine.

# The folders of the presets (CMakePresets.json names them; scripts and CI
# know them by these names).
BUILD      := build
ASAN_BUILD := build-asan
TSAN_BUILD := build-tsan
FUZZ_BUILD := build-fuzz
WEB_BUILD  := build-web
WIN_BUILD  := build-win
FUZZ_SECONDS ?= 60
JOBS       ?= $(shell nproc)

PACKAGES = cmake ninja-build g++ make pkg-config libsdl2-dev libasound2-dev libfreetype-dev libfontconfig-dev \
           libcpp-httplib-dev nlohmann-json3-dev libsqlite3-dev libpq-dev libssl-dev postgresql-15 wrk \
           fonts-ipafont-gothic libgtest-dev libgmock-dev libbenchmark-dev libgif-dev libpng-dev \
           desktop-file-utils appstream dpkg-dev lintian xvfb openbox xdotool x11-utils x11-apps python3 clang-14 libclang-rt-14-dev time

# `make install` lays the game out under PREFIX (DESTDIR honoured);
# `make package` builds a Debian package in $(BUILD).
PREFIX  ?= /usr/local
DESTDIR ?=

# The browser build and its tests: the compiler, node and npm, a browser.
# npm only where node came without it (a node from elsewhere bundles its own,
# and Debian's npm would conflict with it).
WEB_PACKAGES = emscripten ninja-build cmake make node-acorn nodejs chromium python3 python3-fonttools fonts-ipafont-gothic googletest \
               $(if $(shell command -v npm),,npm)

# The Windows build: the cross compiler, Wine to run its tests (and Xvfb with
# xdotool to see its window), GoogleTest's source, the font it ships, and npm
# for FreeType's source (as in the browser build).
WIN_PACKAGES = g++-mingw-w64-x86-64-posix wine wine64 nsis googletest fonts-ipafont-gothic ninja-build cmake \
               python3 xvfb openbox xdotool x11-utils x11-apps $(if $(shell command -v npm),,npm)

.PHONY: all deps deps-web deps-windows build run web serve windows windows-package test test-plain test-asan test-tsan test-web \
        test-windows test-fuzz fuzz fuzz-build soak bench install package clean format

all: build

# One dpkg query for the whole list: `make run` asks it every time.
define install_missing
	@missing=$$(dpkg-query -W -f='$${db:Status-Abbrev} $${Package}\n' $(1) 2>/dev/null | \
	  awk '$$1 == "ii" { ok[$$2] = 1 } END { n = split("$(strip $(1))", want, " "); \
	    for (i = 1; i <= n; i++) if (!(want[i] in ok)) print want[i] }'); \
	if [ -n "$$missing" ]; then \
	  echo "Installing:" $$missing; \
	  sudo=$$([ "$$(id -u)" -eq 0 ] || echo sudo); \
	  $$sudo apt-get update -qq && \
	  $$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing; \
	fi
endef

# Configures a preset's folder only when it has never been configured: once it
# has, `cmake --build` configures again by itself when a CMakeLists.txt changes.
configured = [ -f $(1)/CMakeCache.txt ] || cmake --preset $(2)

deps:
	$(call install_missing,$(PACKAGES))

deps-web:
	$(call install_missing,$(WEB_PACKAGES))

deps-windows:
	$(call install_missing,$(WIN_PACKAGES))

build: deps
	@$(call configured,$(BUILD),release)
	cmake --build --preset release -j$(JOBS)

# Only the game and the data it starts with (dat/, the first sav.dat; the font
# is the system's): no tests, tools or benchmarks.
run: deps
	@$(call configured,$(BUILD),release)
	@cmake --build --preset run -j$(JOBS)
	exec $(BUILD)/bin/pikotama

web: deps-web
	@$(call configured,$(WEB_BUILD),web)
	cmake --build --preset web -j$(JOBS)

windows: deps-windows
	@$(call configured,$(WIN_BUILD),windows)
	cmake --build --preset windows -j$(JOBS)

# The zip to unpack anywhere and the NSIS installer, in build-win/.
windows-package: windows
	cmake --build --preset windows-package

serve: web
	cd $(WEB_BUILD)/site && python3 -m http.server 8000 --bind 127.0.0.1

test: test-plain test-asan test-tsan test-web test-windows test-fuzz

test-plain: build
	ctest --preset release -j$(JOBS)

test-asan: deps
	@$(call configured,$(ASAN_BUILD),asan-ubsan)
	cmake --build --preset asan-ubsan -j$(JOBS)
	ctest --preset asan-ubsan -j$(JOBS)

# The mixer runs on the audio thread: the audio layer and the sound component
# are also tested under ThreadSanitizer.
test-tsan: deps
	@$(call configured,$(TSAN_BUILD),tsan)
	cmake --build --preset tsan -j$(JOBS)
	ctest --preset tsan -j$(JOBS)

# The fuzz targets (fuzz/) built with clang, libFuzzer and the sanitizers in
# their own folder; `make fuzz` runs each for FUZZ_SECONDS and fails on any
# finding, `make test` runs each for a second so that they keep building.
fuzz-build: deps
	@$(call configured,$(FUZZ_BUILD),fuzz)
	cmake --build --preset fuzz -j$(JOBS)

fuzz: fuzz-build
	FUZZ_SECONDS=$(FUZZ_SECONDS) sh fuzz/run_fuzzers.sh $(FUZZ_BUILD)

test-fuzz:
	$(MAKE) fuzz FUZZ_SECONDS=1

# 10^6 frames of random keys in the replay driver, for several seeds: peak
# memory must stay where 10^4 frames put it.
soak: build
	sh tools/sim/soak.sh $(BUILD)/bin

install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)" --strip

package: build
	cd $(BUILD) && cpack -G DEB

# The blend kernels in wasm, the wasm game against the recorded games and the
# native frames, then the page in the system's Chromium (playwright-core from
# tests/web/package-lock.json), and the site as a visitor meets it: the first
# visit over a slow link, installing, offline, a new build, the stored score's
# way out; a phone's touches and a game controller.
test-web: web build
	node $(WEB_BUILD)/test_gfx.js --gtest_brief=1
	tests/tools/sim/golden_replays.sh wasm "node $(WEB_BUILD)/pikotama-sim.js" $(BUILD)/bin/pikotama-sim
	cd tests/web && npm ci --no-audit --no-fund --loglevel=error
	node tests/web/browser_test.mjs $(WEB_BUILD)/site
	node tests/web/site_test.mjs $(WEB_BUILD)/site $(BUILD)/bin/pikotama-sim
	node tests/web/phone_test.mjs $(WEB_BUILD)/site
	node tests/web/comfort_test.mjs $(WEB_BUILD)/site

# The Windows programs under Wine, in a prefix of their own in build-win/,
# with one Wine server up for the whole run (tests/packaging/windows/under_wine.sh): the unit
# tests and the game's window, the recorded games by the Windows driver
# against their traces and the native driver's frames, then the installer.
test-windows: windows-package build
	tests/packaging/windows/under_wine.sh $(WIN_BUILD) $(BUILD)/bin/pikotama-sim

bench: build
	for b in $(BUILD)/bin/bench_*; do $$b; done

# The formatter skips game/, sound/ and gfx/ by their own .clang-format.
format:
	$(call install_missing,clang-format-14)
	git ls-files '*.cpp' '*.h' | xargs clang-format-14 -i

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(WEB_BUILD) $(FUZZ_BUILD) $(WIN_BUILD)
