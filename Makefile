# Entry points for people and CI. Run `bash scripts/setup.sh` once first (the README's
# commands do it for you).

BUILD      ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
# Paths relative to the checkout, so that builds in any folder (other work trees, CI's clean
# clone) share ccache's results.
export CCACHE_BASEDIR ?= $(CURDIR)
export CCACHE_NOHASHDIR ?= 1
# Seconds per fuzz target; CI uses the default, `make fuzz FUZZ_TIME=3600` is the long run.
FUZZ_TIME  ?= 30
JOBS       ?= $(shell nproc)
CMAKE_ARGS ?=
PREFIX     ?= /usr/local
DESTDIR    ?=

.PHONY: all build demo test build-asan test-asan build-fuzz fuzz fuzz-seeds bench bench-micro install clean

all: build

# Configuring again on every build is cheap and picks up component folders added since.
build:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORA_WERROR=ON $(CMAKE_ARGS) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

# The main job: what a newcomer runs first.
demo: build
	./$(BUILD)/cli/velmora run examples/tour.Velmora

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

build-asan:
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELMORA_WERROR=ON \
	  -DVELMORA_SANITIZE=ON -DVELMORA_BUILD_BENCHMARKS=OFF $(CMAKE_ARGS) >/dev/null
	cmake --build $(ASAN_BUILD) -j $(JOBS)

# Sanitizer settings for test-asan (and CI); the environment may override each. Leaks fail the
# run; stack-use-after-return stays off: it moves every call frame to the heap, which the
# interpreter's deep call paths pay for on each call.
test-asan: export ASAN_OPTIONS ?= detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=0
test-asan: export UBSAN_OPTIONS ?= print_stacktrace=1:halt_on_error=1
test-asan: export LSAN_OPTIONS ?= suppressions=$(CURDIR)/scripts/lsan.supp:print_suppressions=0
# Tests labelled asan-skip are slow under the sanitizers for reasons that have nothing to do
# with memory (waits, timing limits); the normal suite runs them.
test-asan: build-asan
	ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS) -LE asan-skip

# libFuzzer targets (fuzz/): clang with ASan and UBSan, in their own build folder.
build-fuzz:
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELMORA_FUZZ=ON \
	  -DVELMORA_BUILD_BENCHMARKS=OFF $(CMAKE_ARGS) >/dev/null
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target $(addprefix fuzz_,$(shell bash fuzz/run.sh --targets)) fuzz_make_seeds

# Runs every fuzz target for FUZZ_TIME seconds from its seed corpus; fails on a crash.
fuzz: build-fuzz
	bash fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_TIME)

# Rewrites the container and debug-information seeds from the seed scripts.
fuzz-seeds: build-fuzz
	./$(FUZZ_BUILD)/fuzz/fuzz_make_seeds fuzz/corpus

# The side-by-side suite (benchmarks/suite) against the freshly built velmora: median times
# and each peer's ratio to Lua 5.4 (the peers come with `bash scripts/setup.sh bench`).
bench: build
	bash benchmarks/suite/run.sh "$(CURDIR)/$(BUILD)/cli/velmora run"

# The Google Benchmark programs of the freshly built tree.
bench-micro: build
	@for b in $(BUILD)/benchmarks/*; do [ -x "$$b" ] && echo "== $$b" && "$$b"; done; true

# The programs, the script file types and the desktop entries; DESTDIR stages a package.
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
