# Orlune — the two commands a new user needs: `make run` and `make test`.
# Each program adds its Debian packages and steps through its own fragment
# (host/host.mk, service/service.mk), so the parts stay independent.

SHELL := /bin/bash
.DEFAULT_GOAL := help

# Debian packages every part needs; the fragments append their own.
APT_PKGS := nodejs chromium fonts-noto-cjk fonts-noto-color-emoji cmake g++ make pkg-config \
            clang-format-14 git
-include host/host.mk
-include service/service.mk

BUILD_DIR ?= build
CMAKE_BUILD_TYPE ?= Release
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: help run test deps apt-deps web-deps web-build native-build build \
        test-web-unit test-web-e2e test-native typecheck lint format bench

help:
	@echo "make run   - install what is missing, build, and start Orlune"
	@echo "make test  - install what is missing, build, and run every test suite"

# ---- set-up ---------------------------------------------------------------
apt-deps:
	@scripts/apt-install.sh $(sort $(APT_PKGS))

web-deps: apt-deps
	@cd web && if [ ! -d node_modules ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then \
	  npm ci --no-audit --no-fund; fi

deps: apt-deps web-deps

# ---- build ----------------------------------------------------------------
web-build: web-deps
	cd web && npm run build

native-build: apt-deps web-build
	@if [ -f host/CMakeLists.txt ] || [ -f service/CMakeLists.txt ]; then \
	  cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=$(CMAKE_BUILD_TYPE) >/dev/null && \
	  cmake --build $(BUILD_DIR) -j $(JOBS); \
	else echo "no native programs yet"; fi

build: web-build native-build

# ---- run ------------------------------------------------------------------
run: build
	@scripts/run.sh

# ---- test -----------------------------------------------------------------
typecheck: web-deps
	cd web && npm run typecheck

# ESLint and the Prettier check for web/, the clang-format check for the C++ programs.
lint: web-deps
	cd web && npm run lint
	@scripts/check-cxx-format.sh

format: web-deps
	cd web && npm run format
	@scripts/check-cxx-format.sh --fix

test-web-unit: web-deps
	cd web && npm run test:unit

test-web-e2e: web-build
	cd web && npm run test:e2e

test-native: native-build
	@if [ -d $(BUILD_DIR) ] && [ -f $(BUILD_DIR)/CTestTestfile.cmake ]; then \
	  cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS) $(CTEST_ARGS); \
	else echo "no native test suites yet"; fi

test: deps build typecheck lint test-web-unit test-web-e2e test-native
	@echo "all suites passed"

bench: build
	@scripts/bench.sh
