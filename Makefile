# Everything from a fresh Debian 12 machine: `make run` builds and runs `qelt rates` on a
# shipped case, `make test` builds and runs the tests. Both install the missing build packages
# first (with sudo when not root).
BUILD ?= build
SANITIZE_BUILD ?= build-sanitize
CMAKE_FLAGS ?=
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

VENV ?= .venv

.PHONY: deps configure build run test python-test sanitize clean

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

# The Python package as a user installs it: a fresh virtual environment over Debian's numpy,
# the package built by pip from ./python (offline), and its tests against that install, with
# the command built above for the comparisons with its output.
python-test: build
	/usr/bin/python3 -m venv --system-site-packages $(VENV)
	QELT_BUILD_JOBS=$(JOBS) $(VENV)/bin/pip install --no-build-isolation ./python
	QELT_COMMAND=$(abspath $(BUILD))/tools/qelt/qelt $(VENV)/bin/python -m pytest -q -p no:cacheprovider python/tests

# The tests once more with AddressSanitizer and UndefinedBehaviorSanitizer, warnings as errors.
sanitize: deps
	cmake -S . -B $(SANITIZE_BUILD) -DQELT_SANITIZE=ON -DQELT_WERROR=ON
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	cd $(SANITIZE_BUILD) && ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD)
