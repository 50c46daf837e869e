#!/usr/bin/env bash
# Cross-builds the dependencies of the Windows targets from Debian 12's own source packages
# with mingw-w64 (-posix compilers) into one prefix, static libraries only:
#   libyaml, fmt, CLI11 (headers), SUNDIALS (CVODE, KINSOL, serial vector, dense
#   matrix and solver), SLEEF, FFTW (double precision), GoogleTest (from the sources Debian's
#   googletest package installs).
# Each package is built once per version and recipe: a rerun with the same Debian versions only
# checks the stamps. A source package that cannot be fetched (SLEEF's and FFTW's have answered
# 404 on some days) is left out with a note, and the project's build goes without it; a source
# that was fetched and then fails to build stops the script with the tail of its build log.
# Patches of ours to a source package are in patches/NAME-*.patch (patch -p1), applied after
# Debian's own. PREFIX/stamps/ lists what is installed; the Windows build folders reconfigure
# when it changes.
# Usage: build-deps.sh [PREFIX [PACKAGE...]]   (default: build-windows/deps and every package;
# JOBS=4 by default)
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
prefix="${1:-$root/build-windows/deps}"
[ $# -gt 0 ] && shift
packages=("$@")
[ ${#packages[@]} -gt 0 ] || packages=(libyaml fmtlib cli11 sundials sleef fftw3 googletest)
patches="$root/scripts/windows/patches"
mkdir -p "$prefix"
prefix="$(cd "$prefix" && pwd)"
jobs="${JOBS:-4}"
toolchain="$root/cmake/mingw-w64-x86_64.cmake"
work="$prefix/work"     # unpacked sources and build trees
stamps="$prefix/stamps" # one file per package and version that is installed
mkdir -p "$work" "$stamps"

# The toolchain file, this script and the patches decide how everything is built: a change to
# any of them builds everything again.
recipe="$(cat "$toolchain" "$0" "$patches"/*.patch | sha256sum | cut -c1-12)"

log() { printf 'build-deps: %s\n' "$*"; }

# ---- source packages ---------------------------------------------------------------------

# apt-get source needs deb-src entries. Add them beside the machine's own deb entries (same
# mirrors, suites and keys), once: nothing is written when they are there already.
ensure_deb_src() {
    # grep reads the whole answer (with -q it would stop at the first match and apt-cache could
    # die of SIGPIPE, which pipefail takes for a missing entry).
    if apt-cache showsrc libyaml 2>/dev/null | grep '^Package: libyaml' >/dev/null; then
        return
    fi
    local sudo=""
    [ "$(id -u)" = 0 ] || sudo=sudo
    local out=/etc/apt/sources.list.d/qelt-deb-src.sources
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
        sed -e 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources | $sudo tee "$out" >/dev/null
    elif [ -f /etc/apt/sources.list ]; then
        grep -E '^deb ' /etc/apt/sources.list | sed -e 's/^deb /deb-src /' |
            $sudo tee /etc/apt/sources.list.d/qelt-deb-src.list >/dev/null
    else
        echo "build-deps: no Debian sources list to derive deb-src entries from" >&2
        exit 1
    fi
    log "added deb-src entries; updating the package lists"
    $sudo apt-get update -qq
}

# The version of a source package that apt offers.
source_version() {
    apt-cache showsrc --only-source "$1" 2>/dev/null | sed -n 's/^Version: //p' | head -n 1
}

# Unpacks source package $1 at version $2 (Debian's patches applied, then ours) and prints its
# directory. The unpacked tree is kept while the patches that were applied to it stay the same.
# Returns 1 when the source cannot be downloaded, 2 when one of our patches does not apply.
fetch_source() {
    local pkg="$1" version="$2" dir="$work/src-$1-$2" ours
    ours="$(cat /dev/null "$patches/$pkg"-*.patch 2>/dev/null | sha256sum | cut -c1-12)"
    if [ "$(cat "$dir/.unpacked" 2>/dev/null)" != "$ours" ]; then
        rm -rf "$dir" && mkdir -p "$dir"
        (cd "$dir" && apt-get source -qq "$pkg=$version" >/dev/null 2>"$dir/apt-get.log") || {
            cat "$dir/apt-get.log" >&2
            return 1
        }
        local tree patch
        tree="$(find "$dir" -mindepth 1 -maxdepth 1 -type d | head -n 1)"
        for patch in "$patches/$pkg"-*.patch; do
            [ -f "$patch" ] || continue
            patch -d "$tree" -p1 --forward --quiet <"$patch" >"$dir/patch.log" 2>&1 || {
                echo "build-deps: $(basename "$patch") does not apply to $pkg $version:" >&2
                cat "$dir/patch.log" >&2
                return 2
            }
        done
        echo "$ours" >"$dir/.unpacked"
    fi
    find "$dir" -mindepth 1 -maxdepth 1 -type d | head -n 1
}

# ---- building ----------------------------------------------------------------------------

# cmake_build NAME SOURCE_DIR [CMAKE OPTIONS...]: configure, build and install into the prefix.
cmake_build() {
    local name="$1" src="$2"
    shift 2
    local bld="$work/build-$name"
    rm -rf "$bld"
    cmake -S "$src" -B "$bld" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DQELT_WINDOWS_DEPS="$prefix" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF \
        -DCMAKE_INSTALL_LIBDIR=lib "$@" >"$bld.configure.log" 2>&1 || {
        cat "$bld.configure.log" >&2
        return 1
    }
    cmake --build "$bld" -j "$jobs" >"$bld.build.log" 2>&1 || {
        tail -n 60 "$bld.build.log" >&2
        return 1
    }
    cmake --install "$bld" >"$bld.install.log" 2>&1 || {
        cat "$bld.install.log" >&2
        return 1
    }
}

# build_package NAME VERSION FUNCTION: runs FUNCTION SOURCE_DIR unless NAME is built at VERSION.
build_package() {
    local name="$1" version="$2" fn="$3" src="${4:-}"
    local stamp="$stamps/$name-$version-$recipe"
    if [ -f "$stamp" ]; then
        log "$name $version: built already"
        return
    fi
    local t0=$SECONDS
    if [ -z "$src" ]; then
        src="$(fetch_source "$name" "$version")"
    fi
    "$fn" "$src" || {
        echo "build-deps: $name $version: the build failed (the tail of its log is above)" >&2
        exit 1
    }
    rm -f "$stamps/$name"-*
    touch "$stamp"
    log "$name $version: built in $((SECONDS - t0)) s"
}

# build_if_fetched NAME VERSION FUNCTION WITHOUT: builds NAME as build_package does when its
# source package can be fetched, else says so and what the build does without it (WITHOUT).
# Only a failed download takes the way without: a source that was fetched but does not patch
# or build stops the script, so that a broken recipe is never replaced by the fallback.
build_if_fetched() {
    local name="$1" version="$2" fn="$3" without="$4" src rc=0
    src="$(fetch_source "$name" "$version" 2>"$work/$name-fetch.log")" || rc=$?
    case "$rc" in
        0) build_package "$name" "$version" "$fn" "$src" ;;
        1) log "$name $version: its source package cannot be fetched ($(grep -m1 -o '[0-9]\{3\} *Not Found' "$work/$name-fetch.log" || echo "see $work/$name-fetch.log")); $without" ;;
        *)
            cat "$work/$name-fetch.log" >&2
            exit 1 ;;
    esac
}

build_libyaml() {
    cmake_build libyaml "$1" -DBUILD_TESTING=OFF -DINSTALL_CMAKE_DIR=lib/cmake/yaml
    # libyaml's CMake build installs no pkg-config file; Debian's package has yaml-0.1.pc, and
    # the project finds libyaml through it. The same here, for the static library.
    mkdir -p "$prefix/lib/pkgconfig"
    cat >"$prefix/lib/pkgconfig/yaml-0.1.pc" <<PC
prefix=\${pcfiledir}/../..
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: LibYAML
Description: Library to parse and emit YAML (static, for mingw-w64)
Version: ${libyaml_version%-*}
Cflags: -I\${includedir} -DYAML_DECLARE_STATIC
Libs: -L\${libdir} -lyaml
PC
}

build_fmt() {
    cmake_build fmtlib "$1" -DFMT_TEST=OFF -DFMT_DOC=OFF
}

build_cli11() {
    cmake_build cli11 "$1" -DCLI11_BUILD_TESTS=OFF -DCLI11_BUILD_EXAMPLES=OFF -DCLI11_BUILD_DOCS=OFF
}

build_sundials() {
    cmake_build sundials "$1" -DBUILD_STATIC_LIBS=ON -DBUILD_SHARED_LIBS=OFF \
        -DBUILD_ARKODE=OFF -DBUILD_CVODE=ON -DBUILD_CVODES=OFF -DBUILD_IDA=OFF -DBUILD_IDAS=OFF \
        -DBUILD_KINSOL=ON -DBUILD_FORTRAN_MODULE_INTERFACE=OFF -DEXAMPLES_ENABLE_C=OFF \
        -DEXAMPLES_ENABLE_CXX=OFF -DEXAMPLES_INSTALL=OFF -DSUNDIALS_INDEX_SIZE=64 \
        -DENABLE_MPI=OFF -DENABLE_OPENMP=OFF -DENABLE_PTHREAD=OFF
}

# SLEEF generates its kernels with helper programs (mkrename, mkalias, ...) that must run on
# the build machine: build them natively first and hand their directory to the cross build.
# Static only: SLEEF_STATIC_LIBS keeps its functions from being marked dllexport (qelt.dll would
# export them too) and, in the pkg-config file, from being declared dllimport to its users.
build_sleef() {
    local src="$1" native="$work/build-sleef-native"
    rm -rf "$native"
    cmake -S "$src" -B "$native" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTS=OFF -DBUILD_DFT=OFF \
        -DBUILD_QUAD=OFF -DBUILD_GNUABI_LIBS=OFF -DBUILD_LIBM=OFF >"$native.configure.log" 2>&1 || {
        cat "$native.configure.log" >&2
        return 1
    }
    cmake --build "$native" -j "$jobs" >"$native.build.log" 2>&1 || {
        tail -n 60 "$native.build.log" >&2
        return 1
    }
    # Its AVX kernels spill vectors to a stack that mingw does not align to 32 bytes (GCC bug
    # 54412): assemble every aligned vector move as an unaligned one.
    cmake_build sleef "$src" -DNATIVE_BUILD_DIR="$native" -DBUILD_TESTS=OFF -DBUILD_DFT=OFF -DBUILD_QUAD=OFF \
        -DBUILD_GNUABI_LIBS=OFF -DBUILD_INLINE_HEADERS=OFF \
        "-DCMAKE_C_FLAGS=-Wa,-muse-unaligned-vector-move -DSLEEF_STATIC_LIBS"
    sed -i -e 's/^Cflags:.*/& -DSLEEF_STATIC_LIBS/' "$prefix/lib/pkgconfig/sleef.pc"
}

# FFTW with its SSE2 kernels only (its AVX ones would spill to a stack that mingw does not
# align to 32 bytes), and its own aligned allocation (the C runtime has no posix_memalign).
build_fftw3() {
    cmake_build fftw3 "$1" -DBUILD_TESTS=OFF -DENABLE_SSE2=ON -DDISABLE_FORTRAN=ON -DENABLE_THREADS=OFF \
        -DCMAKE_C_FLAGS=-DWITH_OUR_MALLOC
}

build_googletest() {
    cmake_build googletest "$1" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON -Dgtest_disable_pthreads=OFF
}

# ---- the packages ------------------------------------------------------------------------

t_start=$SECONDS
ensure_deb_src
for pkg in "${packages[@]}"; do
    if [ "$pkg" = googletest ]; then
        # Debian's googletest package installs GoogleTest's own sources under /usr/src/googletest.
        build_package googletest "$(dpkg-query -W -f='${Version}' googletest)" build_googletest /usr/src/googletest
        continue
    fi
    version="$(source_version "$pkg")"
    if [ -z "$version" ]; then
        echo "build-deps: apt offers no source package $pkg" >&2
        exit 1
    fi
    case "$pkg" in
        libyaml)
            libyaml_version="$version"
            build_package libyaml "$version" build_libyaml ;;
        fmtlib) build_package fmtlib "$version" build_fmt ;;
        cli11) build_package cli11 "$version" build_cli11 ;;
        sundials) build_package sundials "$version" build_sundials ;;
        fftw3)
            # As SLEEF: without it the coupling convolution sums every pair directly (the same
            # results to rounding, more slowly; docs/distribution.md).
            build_if_fetched fftw3 "$version" build_fftw3 "building without FFTW" ;;
        sleef)
            # Used when it can be had: Debian's archive has answered 404 for SLEEF's source files
            # on some days (only the .dsc downloads), and the library's Windows build then goes
            # without it (cmake/simd.cmake; docs/windows.md says what changes).
            build_if_fetched sleef "$version" build_sleef \
                "building without SLEEF: qelt.dll will use the C runtime's exp and pow" ;;
        *)
            echo "build-deps: no recipe for $pkg" >&2
            exit 1 ;;
    esac
done

log "prefix $prefix ready in $((SECONDS - t_start)) s"
