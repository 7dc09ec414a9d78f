# Quick start: `make run` builds the game and starts it; `make test` builds and
# runs every test (plain, then AddressSanitizer + UndefinedBehaviorSanitizer,
# then ThreadSanitizer for the audio threads, then the browser build, then the
# Windows build under Wine, then a second of each fuzz target). Both install
# the Debian packages they need first.
#
# This file only installs packages and calls CMake's presets
# (CMakePresets.json: `cmake --list-presets`) and ctest; every build tree and
# every test suite is theirs. `make web` builds the page into build-web/site/;
# `make serve` serves it on http://127.0.0.1:8000/. `make windows` and
# `make windows-package` cross-compile the Windows game, its tests, its zip and
# installer into build-win/.

JOBS         ?= $(shell nproc)
FUZZ_SECONDS ?= 60
# `make install` lays the game out under PREFIX (DESTDIR honoured);
# `make package` builds the Debian packages in build/ (pikotama, pikotama-board).
PREFIX  ?= /usr/local
DESTDIR ?=

PACKAGES = cmake ninja-build g++ make pkg-config libsdl2-dev libasound2-dev libfreetype-dev libfontconfig-dev \
           libcpp-httplib-dev libboost-dev nlohmann-json3-dev libsqlite3-dev libpq-dev libssl-dev libutf8proc-dev postgresql-15 wrk haproxy \
           fonts-ipafont-gothic libgtest-dev libgmock-dev libbenchmark-dev libgif-dev libpng-dev \
           desktop-file-utils appstream dpkg-dev lintian systemd man-db xvfb openbox xdotool x11-utils x11-apps python3 \
           python3-pil clang-14 libclang-rt-14-dev time
# The browser build and its tests: the compiler, dpkg-source for FreeType's
# Debian source package, node and npm (the browser tests' driver), a browser.
# npm only where node came without it (a node from elsewhere bundles its own,
# and Debian's npm would conflict with it).
WEB_PACKAGES = emscripten ninja-build cmake make node-acorn nodejs chromium python3 python3-fonttools python3-pil brotli \
               fonts-ipafont-gothic googletest dpkg-dev $(if $(shell command -v npm),,npm)
# The Windows build: the cross compiler, Wine to run its tests (and Xvfb with
# xdotool to see its window), GoogleTest's source, the font it ships, the
# icon tools, and dpkg-source for FreeType's source (as in the browser build).
WIN_PACKAGES = g++-mingw-w64-x86-64-posix wine wine64 nsis googletest fonts-ipafont-gothic ninja-build cmake \
               python3 python3-pil icoutils xvfb openbox xdotool x11-utils x11-apps dpkg-dev

install_packages = tools/setup/install-packages
# Configuring an already configured tree takes a second and changes nothing.
build = cmake --preset $(1) >/dev/null && cmake --build --preset $(1) -j$(JOBS)

.PHONY: all deps deps-web deps-windows build run web serve windows windows-package board test test-plain test-asan \
        test-tsan test-web test-windows test-fuzz fuzz fuzz-build soak bench install package clean format

all: build

deps:
	@$(install_packages) $(PACKAGES)
deps-web:
	@$(install_packages) $(WEB_PACKAGES)
deps-windows:
	@$(install_packages) $(WIN_PACKAGES)

build: deps
	$(call build,release)

# Only the game and the data it starts with (dat/, the first sav.dat; the font
# is the system's): no tests, tools or benchmarks.
run: deps
	@cmake --preset release >/dev/null && cmake --build --preset run -j$(JOBS)
	exec build/bin/pikotama

web: deps-web
	$(call build,web)

serve: web
	cd build-web/site && python3 -m http.server 8000 --bind 127.0.0.1

windows: deps-windows
	$(call build,windows)

windows-package: windows
	cmake --build --preset windows-package

# The world score board's server (docs/board.md): build/bin/pikotama-board.
board: deps
	@cmake --preset release >/dev/null && cmake --build --preset release -j$(JOBS) --target pikotama-board

test: test-plain test-asan test-tsan test-web test-windows test-fuzz

test-plain: build
	ctest --preset release -j$(JOBS)

test-asan: deps
	$(call build,asan-ubsan)
	ctest --preset asan-ubsan -j$(JOBS)

# The mixer runs on the audio thread: the audio layer and the sound component
# are also tested under ThreadSanitizer.
test-tsan: deps
	$(call build,tsan)
	ctest --preset tsan -j$(JOBS)

# The browser build's suites (ctest --preset web -N lists them) compare the
# wasm driver with the native one, which `build` makes.
test-web: web build
	ctest --preset web

# The Windows build's suites under Wine (ctest --preset windows -N), with the
# X server and the one Wine server the run needs (under_wine.sh).
test-windows: windows-package build
	tests/platform/windows/under_wine.sh build-win

# The fuzz targets (fuzz/) built with clang, libFuzzer and the sanitizers;
# `make fuzz` runs each for FUZZ_SECONDS and fails on any finding, `make test`
# runs each for a second so that they keep building.
fuzz-build: deps
	$(call build,fuzz)

fuzz: fuzz-build
	FUZZ_SECONDS=$(FUZZ_SECONDS) sh fuzz/run_fuzzers.sh build-fuzz

test-fuzz:
	$(MAKE) fuzz FUZZ_SECONDS=1

# 10^6 frames of random keys in the replay driver, for several seeds: peak
# memory must stay where 10^4 frames put it.
soak: build
	sh tools/sim/soak.sh build/bin

install: build
	DESTDIR="$(DESTDIR)" cmake --install build --prefix "$(PREFIX)" --strip

package: build
	cd build && cpack -G DEB

bench: build
	for b in build/bin/bench_*; do $$b; done

# The formatter skips game/, sound/ and gfx/ by their own .clang-format.
format:
	@$(install_packages) clang-format-14
	git ls-files '*.cpp' '*.h' | xargs clang-format-14 -i

clean:
	rm -rf build build-debug build-asan build-tsan build-fuzz build-web build-win
