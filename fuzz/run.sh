#!/usr/bin/env bash
# Builds the fuzz targets with clang, AddressSanitizer and UndefinedBehaviorSanitizer, replays
# the committed reproducers, and fuzzes each target for a bounded time.
#
#   fuzz/run.sh [SECONDS] [WORKERS]
#
# SECONDS per target (default 60); WORKERS parallel fuzzing processes per target (default 1,
# at most 4). Every input must end within 2 s (-timeout) and 2 GiB (-rss_limit_mb, which also
# bounds a single allocation); a crash, a sanitizer report, a hang or a huge allocation stops
# the run with the input written to the build's fuzz/artifacts/ and exit status 1.
# Environment: QELT_FUZZ_BUILD (build directory, default build-fuzz), CC and CXX (default
# clang-14 and clang++-14), QELT_FUZZ_TARGETS (names without the qelt_fuzz_ prefix).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"
workers="${2:-1}"
[[ "$seconds" =~ ^[0-9]+$ && "$seconds" -ge 1 ]] || { echo "fuzz/run.sh: SECONDS must be a whole number above 0, found '$seconds'" >&2; exit 1; }
[[ "$workers" =~ ^[1-4]$ ]] || { echo "fuzz/run.sh: WORKERS must be 1 to 4, found '$workers'" >&2; exit 1; }
build="${QELT_FUZZ_BUILD:-build-fuzz}"
targets=(${QELT_FUZZ_TARGETS:-kinetics reader rates})

CC="${CC:-clang-14}" CXX="${CXX:-clang++-14}" cmake -S . -B "$build" -DQELT_FUZZ=ON -DQELT_SANITIZE=ON \
  -DQELT_BUILD_TESTS=OFF -DQELT_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j 4 --target "${targets[@]/#/qelt_fuzz_}"

# One report per finding, and a failing input stops the process (not only the report).
export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=0:allocator_may_return_null=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
limits=(-timeout=2 -rss_limit_mb=2048 -malloc_limit_mb=2048)

status=0
for t in "${targets[@]}"; do
  exe="$build/fuzz/qelt_fuzz_$t"
  corpus="$build/fuzz/corpus/$t"
  artifacts="$build/fuzz/artifacts/$t/"
  mkdir -p "$corpus" "$artifacts"

  # Reproducers of findings that were fixed: each must now run clean.
  if compgen -G "fuzz/regressions/$t/*" >/dev/null; then
    echo "== $t: replaying fuzz/regressions/$t"
    "$exe" "${limits[@]}" fuzz/regressions/"$t"/* 2>"$build/fuzz/$t-regressions.log" || {
      echo "fuzz/run.sh: a reproducer of fuzz/regressions/$t fails again; see $build/fuzz/$t-regressions.log" >&2
      status=1
      continue
    }
  fi

  # Seeds: the committed corpus of the target, and for the case targets the shipped cases.
  seeds=()
  [[ -d "fuzz/corpus/$t" ]] && seeds+=("fuzz/corpus/$t")
  [[ "$t" == reader || "$t" == rates ]] && seeds+=(cases)
  dict=()
  [[ -f "fuzz/$t.dict" ]] && dict=(-dict="fuzz/$t.dict")
  [[ ( "$t" == reader || "$t" == rates ) && -f fuzz/case.dict ]] && dict=(-dict=fuzz/case.dict)

  # One worker fuzzes in this process; several share one corpus in libFuzzer's fork mode.
  parallel=()
  # (fork mode would pass over timeouts and memory overruns unless told otherwise)
  [[ "$workers" -gt 1 ]] && parallel=(-fork="$workers" -ignore_crashes=0 -ignore_timeouts=0 -ignore_ooms=0)
  echo "== $t: $seconds s, $workers worker(s)"
  if ! "$exe" "${limits[@]}" "${dict[@]}" "${parallel[@]}" -max_total_time="$seconds" -print_final_stats=1 \
       -artifact_prefix="$artifacts" "$corpus" "${seeds[@]}" >"$build/fuzz/$t.log" 2>&1; then
    echo "fuzz/run.sh: $t found a failing input (in $artifacts); the log is $build/fuzz/$t.log" >&2
    grep -m 5 -E "ERROR:|runtime error:|SUMMARY:|Test unit written" "$build/fuzz/$t.log" >&2 || true
    status=1
  fi
  # Inputs run: the final statistics of one process, or the fork mode's last progress line.
  runs="$(grep -E "stat::number_of_executed_units" "$build/fuzz/$t.log" | tail -1 | awk '{print $2}' || true)"
  [[ -n "$runs" ]] || runs="$(grep -oE "^#[0-9]+" "$build/fuzz/$t.log" | tail -1 | tr -d '#' || true)"
  echo "== $t: ${runs:-0} inputs run"
done
exit "$status"
