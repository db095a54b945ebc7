# make test: install what is missing, check formatting, configure, build and run all tests.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: all deps configure build test format clean

all: build

deps:
	./scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD) -G Ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test:
	BUILD=$(BUILD) JOBS=$(JOBS) ./scripts/run-tests.sh

format:
	git ls-files -- '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD)
