#!/usr/bin/env bash
# The Windows stage of continuous integration, from a clean tree on Debian 12: installs the
# cross build's packages, cross-builds the dependencies from Debian's source packages (cached
# by version under build-windows/deps), builds qelt.dll, the stand-in DLL, qelt.exe and the
# tests with warnings as errors, and runs every test under wine:
#   build-windows/qelt     the default build: host names imported from the stand-in's DLL, and
#                          the qelt command
#   build-windows/runtime  the host names found at run time (library tests and the C host)
#   build-windows/fallbacks the library and distribution as built without SLEEF and FFTW
# When a Linux build is there (LINUX_BUILD, default build/), the Windows build also compares
# its bit dump of many kinetics calls with the Linux one.
# Usage: scripts/windows/ci.sh   (JOBS=4 by default)
set -euo pipefail
cd "$(dirname "$0")/../.."
root="$(pwd)"
jobs="${JOBS:-4}"
linux_build="${LINUX_BUILD:-$root/build}"
t_start=$SECONDS
stamp() { printf 'windows ci: %s (%d s)\n' "$1" "$((SECONDS - t_start))"; }

bash scripts/install-deps.sh
bash scripts/install-deps.sh scripts/windows/debian-packages.txt
stamp "packages installed"

bash scripts/windows/build-deps.sh "$root/build-windows/deps"
stamp "dependencies ready"

# One wine prefix for both build trees, made once, headless and quiet.
export WINEPREFIX="$root/build-windows/wineprefix"
export WINEDEBUG=-all
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$WINEPREFIX"
    t0=$SECONDS
    wineboot -i >/dev/null 2>&1
    wineserver -w
    stamp "wine prefix made in $((SECONDS - t0)) s"
fi

# The Linux side of the bit comparison: the library and the bit dump of the Linux build.
if [ -f "$linux_build/CMakeCache.txt" ] && [ -f tests/bits/qelt_bitdump.cpp ]; then
    cmake --build "$linux_build" -j "$jobs" --target qelt qelt_bitdump qelt_tool
else
    echo "windows ci: no Linux build in $linux_build (or no bit dump): the bit comparison is left out"
fi

# One wine server for all the test programs (each would otherwise start its own, ~1 s), with
# its background processes started here, away from any output a caller waits on; ended on exit.
wineserver -p </dev/null >/dev/null 2>&1 || true  # 2: one is running already
trap 'wineserver -k 2>/dev/null || true' EXIT
wineboot </dev/null >/dev/null 2>&1 || true

# What the dependency prefix holds (a stamp per package, version and recipe): a build folder
# configured against another set is made anew, so that a changed dependency is never hidden by
# the cached configuration (the found libraries, QELT_HAVE_SLEEF) of an earlier one.
deps_id="$(ls "$root/build-windows/deps/stamps" | sort | sha256sum | cut -c1-16)"

configure() {
    local dir="$1"
    shift
    if [ -d "$dir" ] && [ "$(cat "$dir/.qelt-deps" 2>/dev/null)" != "$deps_id" ]; then
        echo "windows ci: $dir was configured against other dependencies; configuring it anew"
        rm -rf "$dir"
    fi
    local linux_args=()
    if [ -f "$linux_build/CMakeCache.txt" ]; then
        linux_args=(-DQELT_LINUX_BUILD="$linux_build")
    fi
    mkdir -p "$dir"
    cmake -S . -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
        -DQELT_WINDOWS_DEPS="$root/build-windows/deps" -DQELT_WERROR=ON -DQELT_BUILD_BENCH=OFF \
        "${linux_args[@]}" "$@" >"$dir/configure.log" 2>&1 || {
        cat "$dir/configure.log" >&2
        return 1
    }
    echo "$deps_id" >"$dir/.qelt-deps"
    # Whether the engine has SLEEF (cmake/simd.cmake says it in one status line or a warning).
    sed -n -e 's/^-- \(SLEEF found: .*\)/windows ci: \1/p' \
        -e '/SLEEF not found\|SLEEF left out/,/^Call Stack/{/^Call Stack/d;s/^ */windows ci: /;/^windows ci: $/d;p}' "$dir/configure.log"
}

# Under load wine now and then starts a test program that exits at once with no output (seen
# about once per 500 test programs here; the same test then passes): each failing test gets one
# more run, so that a real fault, which fails both, still fails the stage.
ctest_wine() { ctest --output-on-failure -j "$jobs" --repeat until-pass:2; }

# The bit comparison's verdict (how many values differ from the Linux build), from a build
# folder's test log.
bits_verdict() {
    sed -n -e 's/^\(identical bits required.*\)/windows ci: bits: \1/p' \
        -e 's/^\(all seeds: .*\)/windows ci: bits: \1/p' "$1/Testing/Temporary/LastTest.log" 2>/dev/null || true
}

configure build-windows/qelt
cmake --build build-windows/qelt -j "$jobs"
stamp "default build done"
(cd build-windows/qelt && ctest_wine)
bits_verdict build-windows/qelt
stamp "default build's tests passed"

configure build-windows/runtime -DQELT_HOST_RUNTIME_BINDING=ON -DQELT_BUILD_TOOLS=OFF
cmake --build build-windows/runtime -j "$jobs"
stamp "run-time binding build done"
(cd build-windows/runtime && ctest_wine)
bits_verdict build-windows/runtime
stamp "run-time binding build's tests passed"

# The ways without SLEEF and without FFTW (what a day without their sources gives): the library,
# its unit tests and its bits against the Linux build's within the documented tolerance, and the
# distribution's tests with the coupling convolution's direct sums, so that these ways are built
# and tested even while the archive serves both sources.
configure build-windows/fallbacks -DQELT_USE_SLEEF=OFF -DQELT_USE_FFTW=OFF
cmake --build build-windows/fallbacks -j "$jobs" --target qelt qelt_bitdump qelt_unit_tests qelt_distribution_tests
(cd build-windows/fallbacks && ./wine-run.sh bin/qelt_unit_tests.exe --gtest_brief=1 &&
    ./wine-run.sh bin/qelt_distribution_tests.exe --gtest_brief=1 &&
    ctest --output-on-failure -j "$jobs" --repeat until-pass:2 -R '^(qelt_bits_match_linux|qelt_exports_symbol_table)$')
bits_verdict build-windows/fallbacks
stamp "build without SLEEF and FFTW: its tests passed"

stamp "done"
