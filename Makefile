# Entry points for people and CI. Run `bash scripts/setup.sh` once first (the README's
# commands do it for you).

BUILD      ?= build
ASAN_BUILD ?= build-asan
JOBS       ?= $(shell nproc)
CMAKE_ARGS ?=
PREFIX     ?= /usr/local
DESTDIR    ?=

.PHONY: all build demo test build-asan test-asan bench install clean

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

test-asan: build-asan
	ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

# Google Benchmark programs of the freshly built tree.
bench: build
	@for b in $(BUILD)/benchmarks/*; do [ -x "$$b" ] && echo "== $$b" && "$$b"; done; true

# The programs, the script file types and the desktop entries; DESTDIR stages a package.
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
