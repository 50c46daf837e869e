#!/usr/bin/env bash
# The Windows dependency script's decisions, with stand-ins for apt-get, apt-cache and cmake on
# PATH (nothing is downloaded or compiled, nothing outside a temporary folder is written):
#   - SLEEF's source answers 404: the script goes on without it, says so, and installs nothing;
#   - the source is fetched but its build fails: the script stops with the tail of the build log;
#   - the source is fetched but our patch does not apply to it: the script stops and says which;
#   - the source is fetched and builds: our patch was applied, the package is stamped, and the
#     installed pkg-config file declares the static library to its users.
# Usage: windows_deps_test.sh PROJECT_ROOT
set -euo pipefail
root="$(cd "$1" && pwd)"
script="$root/scripts/windows/build-deps.sh"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL ($scenario): $*" >&2; failures=$((failures + 1)); }

# The pre-image of every file our SLEEF patch touches: each hunk's context and removed lines,
# which the patch finds again at an offset. A real source has more around them.
fake_source() {
    local dest="$1"
    awk -v dest="$dest" '
        /^--- a\// { file = dest "/" substr($2, 3); sub(/\/[^\/]*$/, "", file); dir = file;
                     file = dest "/" substr($2, 3); system("mkdir -p \"" dir "\""); next }
        /^\+\+\+ / || /^@@/ { next }
        file != "" && /^[ -]/ { print substr($0, 2) >> file }' "$root"/scripts/windows/patches/sleef-*.patch
}

mkdir -p "$tmp/bin"
# apt-cache: every source package is offered at one version; libyaml's answer tells the script
# that deb-src entries are there.
cat >"$tmp/bin/apt-cache" <<'SH'
#!/usr/bin/env bash
pkg="${@: -1}"
printf 'Package: %s\nVersion: 9.9-1\n' "$pkg"
SH
# apt-get source PKG=VERSION: what $SCENARIO says.
cat >"$tmp/bin/apt-get" <<'SH'
#!/usr/bin/env bash
[ "$1" = source ] || { echo "apt-get stand-in: only 'source' is expected, got $*" >&2; exit 2; }
case "$SCENARIO" in
    404)
        echo "E: Failed to fetch http://deb.debian.org/debian/pool/main/s/sleef/sleef_9.9.orig.tar.gz  404  Not Found [IP: 192.0.2.1 80]" >&2
        exit 100 ;;
    unpatchable) mkdir -p sleef-9.9/src && echo 'project(other)' >sleef-9.9/CMakeLists.txt ;;
    *) mkdir -p sleef-9.9 && bash -c "$FAKE_SOURCE" _ sleef-9.9 ;;
esac
SH
# cmake: configures and installs; builds fail where $SCENARIO says so, as SLEEF's header
# generation did when it ran cmd.exe's type on Linux.
cat >"$tmp/bin/cmake" <<'SH'
#!/usr/bin/env bash
case "$1" in
    --build)
        if [ "$SCENARIO" = build-fails ]; then
            printf 'line %d of the build\n' $(seq 1 100)
            echo "FAILED: include/sleef.h"
            exit 1
        fi ;;
    --install)
        prefix="$(sed -n 's/^CMAKE_INSTALL_PREFIX=//p' "$2/args")"
        mkdir -p "$prefix/lib/pkgconfig"
        printf 'Name: SLEEF\nCflags: -I${includedir}\nLibs: -L${libdir} -lsleef\n' >"$prefix/lib/pkgconfig/sleef.pc" ;;
    *)
        bld=""
        for a in "$@"; do
            case "$prev" in -B) bld="$a" ;; esac
            prev="$a"
        done
        mkdir -p "$bld"
        for a in "$@"; do case "$a" in -DCMAKE_INSTALL_PREFIX=*) echo "${a#-D}" ;; esac; done >"$bld/args"
        printf '%s\n' "$@" >"$bld/all-args" ;;
esac
SH
chmod +x "$tmp/bin"/*
export PATH="$tmp/bin:$PATH" FAKE_SOURCE
FAKE_SOURCE="$(declare -f fake_source); root='$root'; fake_source \"\$1\""

# run SCENARIO: runs the script for SLEEF alone into a fresh prefix; sets status, out, prefix.
# The stand-in apt-cache answers that deb-src entries are there: the script must never set out
# to add them (it would write the machine's apt lists).
run() {
    scenario="$1"
    prefix="$tmp/prefix-$scenario"
    status=0
    out="$(SCENARIO="$scenario" bash "$script" "$prefix" sleef 2>&1)" || status=$?
    ! grep 'deb-src' <<<"$out" >/dev/null || fail "the script took the deb-src entries for missing: $out"
}

# Whether SLEEF is stamped as built in the prefix.
stamped() { compgen -G "$prefix/stamps/sleef-*" >/dev/null; }

run 404
[ "$status" = 0 ] || fail "exit status $status, expected 0: $out"
grep -q 'sleef 9.9-1: its source package cannot be fetched (404 *Not Found); building without SLEEF' <<<"$out" ||
    fail "no note of the fallback in: $out"
[ ! -e "$prefix/lib/pkgconfig/sleef.pc" ] && ! stamped || fail "something was installed"

run build-fails
[ "$status" != 0 ] || fail "exit status 0 after a failed build: $out"
grep -q 'FAILED: include/sleef.h' <<<"$out" || fail "the build log's tail is not shown: $out"
grep -q 'sleef 9.9-1: the build failed' <<<"$out" || fail "no word of the failed build: $out"
! grep -q 'building without SLEEF' <<<"$out" || fail "a failed build was replaced by the fallback: $out"
! stamped || fail "a failed build was stamped"

run unpatchable
[ "$status" != 0 ] || fail "exit status 0 with a patch that does not apply: $out"
grep -q 'sleef-mingw-cross.patch does not apply to sleef 9.9-1' <<<"$out" || fail "no word of the patch: $out"
! grep -q 'building without SLEEF' <<<"$out" || fail "an unpatchable source was replaced by the fallback: $out"

run builds
[ "$status" = 0 ] || fail "exit status $status: $out"
src="$(find "$prefix/work" -maxdepth 2 -name 'sleef-9.9' -type d)"
grep -q 'if(CMAKE_HOST_WIN32)' "$src/src/libm/CMakeLists.txt" || fail "the patch was not applied"
grep -q '^#include <windows.h>' "$src/src/common/arraymap.c" || fail "the patch was not applied to arraymap.c"
grep -qx -- '-DCMAKE_C_FLAGS=.*-DSLEEF_STATIC_LIBS.*' "$prefix/work/build-sleef/all-args" ||
    fail "SLEEF's own flags lack SLEEF_STATIC_LIBS"
grep -q '^Cflags:.*-DSLEEF_STATIC_LIBS' "$prefix/lib/pkgconfig/sleef.pc" || fail "sleef.pc lacks SLEEF_STATIC_LIBS"
compgen -G "$prefix/stamps/sleef-9.9-1-*" >/dev/null || fail "the build was not stamped"
# A second run finds the stamp and builds nothing.
out="$(SCENARIO=build-fails bash "$script" "$prefix" sleef 2>&1)" || fail "the rerun failed: $out"
grep -q 'sleef 9.9-1: built already' <<<"$out" || fail "the rerun built again: $out"

[ "$failures" = 0 ] && echo "the Windows dependency script's four outcomes behave as documented"
exit $((failures > 0))
