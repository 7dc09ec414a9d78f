# Quick start: `make run` builds and starts the game; `make test` builds and
# runs every test (plain, then AddressSanitizer + UndefinedBehaviorSanitizer,
# then ThreadSanitizer for the audio threads, then a second of each fuzz
# target). Both install the Debian packages they need first.
#
# `make web` builds the game for the browser into build-web/ (the site in
# build-web/site/, the replay driver for node in build-web/pikotama-sim.js);
# `make serve` serves the site on http://127.0.0.1:8000/.

BUILD      ?= build
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
WEB_BUILD  ?= build-web
JOBS       ?= $(shell nproc)

PACKAGES = cmake g++ make pkg-config libsdl2-dev libasound2-dev libfreetype-dev libfontconfig-dev \
           fonts-ipafont-gothic libgtest-dev libgmock-dev libbenchmark-dev libgif-dev \
           desktop-file-utils appstream dpkg-dev lintian xvfb openbox xdotool x11-utils clang-14 libclang-rt-14-dev time

# `make install` lays the game out under PREFIX (DESTDIR honoured);
# `make package` builds a Debian package in $(BUILD).
PREFIX  ?= /usr/local
DESTDIR ?=

# The browser build and its tests: the compiler, node and npm, a browser.
# npm only where node came without it (a node from elsewhere bundles its own,
# and Debian's npm would conflict with it).
WEB_PACKAGES = emscripten node-acorn nodejs chromium python3 fonts-ipafont-gothic googletest \
               $(if $(shell command -v npm),,npm)

# Debian's emscripten finds its JavaScript modules only through NODE_PATH.
WEB_ENV = NODE_PATH=/usr/share/nodejs

.PHONY: all deps deps-web build run web serve bench-web test test-plain test-asan test-tsan test-web test-fuzz fuzz fuzz-build soak bench install package clean

all: build

define install_missing
	@missing=$$(for p in $(1); do dpkg -s $$p >/dev/null 2>&1 || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing:" $$missing; \
	  sudo=$$([ "$$(id -u)" -eq 0 ] || echo sudo); \
	  $$sudo apt-get update -qq && \
	  $$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing; \
	fi
endef

deps:
	$(call install_missing,$(PACKAGES))

deps-web:
	$(call install_missing,$(WEB_PACKAGES))

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j$(JOBS)

run: build
	$(BUILD)/bin/pikotama

web: deps-web
	$(WEB_ENV) emcmake cmake -S . -B $(WEB_BUILD) -DCMAKE_BUILD_TYPE=Release
	$(WEB_ENV) cmake --build $(WEB_BUILD) -j$(JOBS)

serve: web
	cd $(WEB_BUILD)/site && python3 -m http.server 8000 --bind 127.0.0.1

test: test-plain test-asan test-tsan test-web test-fuzz

test-plain: build
	ctest --test-dir $(BUILD) --output-on-failure -j$(JOBS)

test-asan: deps
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DPIKOTAMA_SANITIZE=address,undefined -DPIKOTAMA_BENCH=OFF
	cmake --build $(ASAN_BUILD) -j$(JOBS)
	ctest --test-dir $(ASAN_BUILD) --output-on-failure -j$(JOBS)

# The mixer runs on the audio thread: the audio layer and the sound component
# are also tested under ThreadSanitizer.
test-tsan: deps
	cmake -S . -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DPIKOTAMA_SANITIZE=thread -DPIKOTAMA_BENCH=OFF
	cmake --build $(TSAN_BUILD) -j$(JOBS) --target test_platform_audio test_sound
	ctest --test-dir $(TSAN_BUILD) --output-on-failure -j$(JOBS) -L '^(platform/audio|sound)$$'

# The fuzz targets (fuzz/) built with clang, libFuzzer and the sanitizers in
# their own folder; `make fuzz` runs each for FUZZ_SECONDS and fails on any
# finding, `make test` runs each for a second so that they keep building.
fuzz-build: deps
	CC=clang-14 CXX=clang++-14 cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPIKOTAMA_FUZZ=ON \
	  -DPIKOTAMA_SANITIZE=fuzzer-no-link,address,undefined -DPIKOTAMA_BENCH=OFF
	cmake --build $(FUZZ_BUILD) -j$(JOBS) --target fuzzers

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
# native frames, then the
# page in the system's Chromium (playwright-core from tests/web/package-lock.json).
test-web: web build
	node $(WEB_BUILD)/test_gfx.js --gtest_brief=1
	tests/web/golden_replays.sh $(WEB_BUILD) $(BUILD)/bin/pikotama-sim
	cd tests/web && npm ci --no-audit --no-fund --loglevel=error
	node tests/web/browser_test.mjs $(WEB_BUILD)/site

bench: build
	for b in $(BUILD)/bin/bench_*; do $$b; done

# The full-load play frame in wasm, under node (the engine Chromium runs).
bench-web: web
	$(WEB_ENV) cmake --build $(WEB_BUILD) -j$(JOBS) --target bench_play_frame_web
	node $(WEB_BUILD)/bench_play_frame.js

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(WEB_BUILD) $(FUZZ_BUILD)
