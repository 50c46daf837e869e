// The engine's arithmetic floor at (nSite, nMon): the operations one engine call performs on
// the benchmark case (counted from the engine's own code, counted_engine.cpp), done as fast as
// the processor does them: the exponentials and real powers through SLEEF's deterministic
// 4-wide functions, the multiplications, additions and divisions as scalar operations on
// eight independent chains, so that they run at the processor's throughput rather than its
// latency. The floor ignores the documented order of the engine's sums (which chains many of
// its additions) and every load, store and index computation.
//
// Compiled for AVX (bench/CMakeLists.txt); skipped on a processor without it.
#include <benchmark/benchmark.h>
#include <immintrin.h>
#include <sleef.h>

#include <cstdint>
#include <vector>

#include "counted_engine.h"

namespace {

/// Runs n scalar operations op(acc, c) on eight independent accumulators (the low lane of
/// each register; the scalar instructions leave no room for the compiler to widen them). The
/// accumulators are named one by one so that they stay in registers.
template <class Op>
__m128d chains(std::int64_t n, Op op)
{
    __m128d a0 = _mm_set_sd(1.00), a1 = _mm_set_sd(1.01), a2 = _mm_set_sd(1.02), a3 = _mm_set_sd(1.03);
    __m128d a4 = _mm_set_sd(1.04), a5 = _mm_set_sd(1.05), a6 = _mm_set_sd(1.06), a7 = _mm_set_sd(1.07);
    const __m128d c = _mm_set_sd(1.0000001);
    std::int64_t b = 0;
    for (; b + 8 <= n; b += 8) {
        a0 = op(a0, c);
        a1 = op(a1, c);
        a2 = op(a2, c);
        a3 = op(a3, c);
        a4 = op(a4, c);
        a5 = op(a5, c);
        a6 = op(a6, c);
        a7 = op(a7, c);
    }
    for (; b < n; ++b) a0 = op(a0, c);
    const __m128d s = _mm_add_sd(_mm_add_sd(_mm_add_sd(a0, a1), _mm_add_sd(a2, a3)),
                                 _mm_add_sd(_mm_add_sd(a4, a5), _mm_add_sd(a6, a7)));
    return s;
}

std::int64_t blocksOf(std::int64_t n) { return (n + 3) / 4; }

}  // namespace

namespace qelt::bench {

void runFloor(benchmark::State& state, const EngineOps& ops)
{
    if (!__builtin_cpu_supports("avx")) {
        state.SkipWithError("the floor is measured with AVX, which this processor lacks");
        return;
    }
    const std::int64_t nExp = blocksOf(ops.exps) * 4, nPow = blocksOf(ops.pows) * 4;
    // Arguments of the size the benchmark cases give: exponents of -3 to 3, powers of
    // concentrations of 0.05 to 2 with orders 0.5 to 2.
    std::vector<double> expIn(static_cast<std::size_t>(nExp)), powBase(static_cast<std::size_t>(nPow)),
        powOrder(static_cast<std::size_t>(nPow)), out(static_cast<std::size_t>(nExp > nPow ? nExp : nPow));
    for (std::int64_t q = 0; q < nExp; ++q) expIn[q] = -3.0 + 6.0 * static_cast<double>(q % 97) / 97.0;
    for (std::int64_t q = 0; q < nPow; ++q) {
        powBase[q] = 0.05 + 1.95 * static_cast<double>(q % 89) / 89.0;
        powOrder[q] = 0.5 + 1.5 * static_cast<double>(q % 13) / 13.0;
    }
    for (auto _ : state) {
        for (std::int64_t q = 0; q < nExp; q += 4)
            _mm256_storeu_pd(&out[q], Sleef_cinz_expd4_u10avx(_mm256_loadu_pd(&expIn[q])));
        for (std::int64_t q = 0; q < nPow; q += 4)
            _mm256_storeu_pd(&out[q],
                             Sleef_cinz_powd4_u10avx(_mm256_loadu_pd(&powBase[q]), _mm256_loadu_pd(&powOrder[q])));
        __m128d s = chains(ops.muls, [](__m128d a, __m128d c) { return _mm_mul_sd(a, c); });
        s = _mm_add_sd(s, chains(ops.adds, [](__m128d a, __m128d c) { return _mm_add_sd(a, c); }));
        s = _mm_add_sd(s, chains(ops.divs, [](__m128d a, __m128d c) { return _mm_div_sd(a, c); }));
        benchmark::DoNotOptimize(s);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.counters["exps"] = static_cast<double>(ops.exps);
    state.counters["pows"] = static_cast<double>(ops.pows);
    state.counters["muls"] = static_cast<double>(ops.muls);
    state.counters["adds"] = static_cast<double>(ops.adds);
    state.counters["divs"] = static_cast<double>(ops.divs);
}

}  // namespace qelt::bench

namespace {

void BM_Floor(benchmark::State& state)
{
    const bool subnormal = state.range(2) != 0;
    qelt::bench::runFloor(state, qelt::bench::countEngineOps(state.range(0), state.range(1), false, subnormal));
}

BENCHMARK(BM_Floor)->ArgNames({"nSite", "nMon", "subnormal"})->Apply([](benchmark::internal::Benchmark* b) {
    for (int sub = 0; sub <= 1; ++sub)
        for (std::int64_t n : {1, 2, 4, 8}) b->Args({n, n, sub});
});

}  // namespace
