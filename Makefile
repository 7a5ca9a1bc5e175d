# Velmar: `make run` installs what is missing, builds and starts the app;
# `make test` installs, builds and runs every test.
#
# One build tree compiles the libraries once: the product
# (build/test/release/velmar) and the test executables (the suites, the
# benchmarks and the test app build/test/velmar) link the same objects; only
# the test executables add the test hooks library.
SHELL := /bin/bash
PYTHON := /usr/bin/python3
JOBS ?= $(shell nproc)
GEN := native/tools/gen_catalogue.py
TREE := build/test

.PHONY: deps web configure build build-test run test bench clean

deps:
	scripts/install-deps

# The interface bundle that the executable embeds; skipped while the
# lockfile, the sources and the build settings are as they were last time.
web: deps
	scripts/build-web

configure: web
	cmake -S native -B $(TREE) -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMAR_BUILD_TESTS=ON

build: configure
	cmake --build $(TREE) -j $(JOBS) --target velmar-product

build-test: configure
	cmake --build $(TREE) -j $(JOBS)

run: build
	scripts/install-polkit-action
	scripts/install-desktop-entry $(TREE)/release/velmar
	$(TREE)/release/velmar

test: build-test
	scripts/run-tests

bench: build-test
	cmake --build $(TREE) -j $(JOBS) --target velmar_benches
	scripts/run-bench

clean:
	rm -rf build web/dist web/src/generated
