# make test: install what is missing, check formatting, configure, build and run all tests.
BUILD ?= build
JOBS ?= $(shell nproc)

FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60

.PHONY: all deps configure build test run format clean fuzz

all: build

deps:
	./scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD) -G Ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test:
	BUILD=$(BUILD) JOBS=$(JOBS) ./scripts/run-tests.sh

# The daemon against the register emulator on 127.0.0.1:8088 (RUN_DIR, RUN_HTTP_PORT).
run:
	BUILD=$(BUILD) JOBS=$(JOBS) ./scripts/run-with-emulator.sh

# Every fuzz target for FUZZ_SECONDS seconds (make fuzz FUZZ_SECONDS=600).
fuzz: deps
	cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DTOLVA_FUZZ=ON
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzzers
	./scripts/run-fuzz.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

format:
	git ls-files -- '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD) build-tsan $(FUZZ_BUILD)
