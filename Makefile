# Entry points: make deps | make | make test | make install | make demo | make bench | make fuzz | make clang | make tidy | make format
BUILD      ?= build
TEST_BUILD ?= build-test
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX     ?= /usr/local
# man-db and groff-base: the test of the installed manual page renders it with man.
# diffutils and patch: the diff library's tests and benchmark compare with GNU diff and patch.
# clang-14 and clang-format-14: CI builds with clang too and checks the formatting.
PACKAGES   := cmake g++ make zlib1g-dev libssl-dev libgtest-dev man-db groff-base diffutils patch \
              clang-14 clang-format-14

.PHONY: all deps build test install demo bench fuzz fuzz-deps tidy tidy-deps format format-check clang clean

all: build

deps:
	@missing=""; for p in $(PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "installing:$$missing"; \
	  if [ "$$(id -u)" = 0 ]; then SUDO=""; else SUDO=sudo; fi; \
	  $$SUDO apt-get update -q && $$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -q $$missing; \
	else echo "all build dependencies are installed"; fi

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DTARKO_WERROR=ON -DTARKO_TESTS=OFF >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

test:
	cmake -S . -B $(TEST_BUILD) -DCMAKE_BUILD_TYPE=Debug -DTARKO_SANITIZE=ON -DTARKO_WERROR=ON -DTARKO_TESTS=ON >/dev/null
	cmake --build $(TEST_BUILD) -j $(JOBS)
	cd $(TEST_BUILD) && ctest --output-on-failure -j $(JOBS)

# The program, its manual page and its bash completion under $(PREFIX);
# DESTDIR, as packagers set it, stages the whole tree below another folder.
install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

demo: build
	./tools/demo.sh $(BUILD)

# The optimised build with clang, warnings as errors: its warnings differ from g++'s.
CLANG_BUILD ?= build-clang

clang:
	cmake -S . -B $(CLANG_BUILD) -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=Release -DTARKO_WERROR=ON \
	  -DTARKO_TESTS=OFF >/dev/null
	cmake --build $(CLANG_BUILD) -j $(JOBS)

# Fuzzing needs clang with libFuzzer, which neither the build nor CI needs.
FUZZ_BUILD    ?= build-fuzz
FUZZ_SECONDS  ?= 60
FUZZ_JOBS     ?= 6
FUZZ_PACKAGES := clang-14 libclang-rt-14-dev
FUZZ_TARGETS  ?=

fuzz-deps:
	@$(MAKE) --no-print-directory deps PACKAGES="$(FUZZ_PACKAGES)"

# Builds the fuzz targets with clang and runs each for FUZZ_SECONDS seconds.
fuzz: fuzz-deps
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DTARKO_FUZZ=ON -DTARKO_TESTS=OFF -DTARKO_WERROR=ON >/dev/null
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_targets
	./tools/fuzz.sh $(FUZZ_BUILD) $(FUZZ_SECONDS) $(FUZZ_JOBS) $(FUZZ_TARGETS)

# The checks of .clang-tidy over src/, with the compile commands of a clang
# build folder of its own (configured only: nothing is compiled).
TIDY_BUILD    ?= build-tidy
TIDY_PACKAGES := clang-14 clang-tidy-14

tidy-deps:
	@$(MAKE) --no-print-directory deps PACKAGES="$(TIDY_PACKAGES)"

tidy: tidy-deps
	cmake -S . -B $(TIDY_BUILD) -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=Debug -DTARKO_TESTS=OFF >/dev/null
	run-clang-tidy-14 -p $(TIDY_BUILD) -j $(JOBS) -quiet '$(CURDIR)/src/'

# The C++ sources under version control, formatted by .clang-format.
FORMAT_FILES = git ls-files -- 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'tools/*.cpp' 'tools/*.h' \
               'bench/*.cpp' 'bench/*.h' 'fuzz/*.cpp' 'fuzz/*.h'

# Rewrites the sources in the style of .clang-format.
format:
	$(FORMAT_FILES) | xargs -n 50 -P $(JOBS) clang-format-14 -i

# Fails, naming each line, where a source differs from that style.
format-check:
	$(FORMAT_FILES) | xargs -n 50 -P $(JOBS) clang-format-14 --dry-run --Werror

# BENCH=NAME runs bench/NAME.cpp's program alone; BENCH_GAME_SCALE=F makes the
# game of the real-size figures (bench_game) F times as big (0 < F <= 1).
bench:
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DTARKO_WERROR=ON -DTARKO_TESTS=OFF -DTARKO_BENCH=ON >/dev/null
	cmake --build build-bench -j $(JOBS)
	./tools/bench.sh build-bench

clean:
	rm -rf $(BUILD) $(TEST_BUILD) build-bench $(FUZZ_BUILD) $(TIDY_BUILD) $(CLANG_BUILD) demo-game
