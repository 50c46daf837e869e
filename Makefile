# Everything from a fresh Debian 12 machine: `make run` builds and runs `qelt rates` on a
# shipped case, `make test` builds and runs the tests. Both install the missing build packages
# first (with sudo when not root).
BUILD ?= build
SANITIZE_BUILD ?= build-sanitize
CMAKE_FLAGS ?=
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: deps configure build run test sanitize clean

# Installs only what is missing; does nothing when every package is there.
deps:
	@bash scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/tools/qelt/qelt rates cases/anionic_styrene_nbuli.yaml

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The tests once more with AddressSanitizer and UndefinedBehaviorSanitizer, warnings as errors.
sanitize: deps
	cmake -S . -B $(SANITIZE_BUILD) -DQELT_SANITIZE=ON -DQELT_WERROR=ON
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	cd $(SANITIZE_BUILD) && ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD)
