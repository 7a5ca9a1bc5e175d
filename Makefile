# Velmar: `make run` installs what is missing, builds and starts the app;
# `make test` installs, builds both builds and runs every test.
SHELL := /bin/bash
PYTHON := /usr/bin/python3
JOBS ?= $(shell nproc)
GEN := native/tools/gen_catalogue.py

.PHONY: deps web build build-test run test bench clean

deps:
	scripts/install-deps

# The interface bundle that the executable embeds.
web: deps
	$(PYTHON) $(GEN) --ts web/src/generated
	cd web && npm run build

build: web
	cmake -S native -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMAR_TEST_HOOKS=OFF
	cmake --build build/release -j $(JOBS)

build-test: web
	cmake -S native -B build/test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DVELMAR_TEST_HOOKS=ON -DVELMAR_BUILD_TESTS=ON
	cmake --build build/test -j $(JOBS)

run: build
	build/release/velmar

test: build build-test
	scripts/run-tests

bench: build-test
	scripts/run-bench

clean:
	rm -rf build web/dist web/src/generated
