// One rate-engine call on prepared buffers, for (nSite, nMon) = (1,1), (2,2), (4,4), (8,8),
// on the case of engine_case.h: every reaction family active and two members of every other
// species group, activation energies of 0 to 200 kJ/mol. ASSOCIATION and COUPLING exclude
// each other: the third argument picks COUPLING; the fourth the case whose activation
// energies grow past 1000 kJ/mol and give subnormal rate constants.
//
// Reported per call: the time, and allocs (heap allocations; the engine makes none).
#include <benchmark/benchmark.h>

#include <cstdint>

#include "alloc_counter.h"
#include "core/work_storage.h"
#include "engine/engine.h"
#include "engine/phases.h"
#include "engine_case.h"

namespace {

using qelt::WorkStorage;
using qelt::bench::benchCounts;
using qelt::bench::fillCase;

void BM_RateEngine(benchmark::State& state)
{
    WorkStorage s(benchCounts(state.range(0), state.range(1)));
    fillCase(s, state.range(2) != 0, state.range(3) != 0);
    const auto& a = s.args;
    const std::int64_t before = qelt::bench::allocationCount();
    for (auto _ : state) {
        a.compRate.fill(0.0);  // the caller's part: compRate arrives cleared
        qelt::rateEngine(a);
        benchmark::DoNotOptimize(a.compRate.data());
        benchmark::ClobberMemory();
    }
    state.counters["allocs"] = benchmark::Counter(static_cast<double>(qelt::bench::allocationCount() - before),
                                                  benchmark::Counter::kAvgIterations);
}

/// One phase alone (1 rate constants ... 6 polymer balances), on the inputs the phases
/// before it leave: the whole engine runs once before timing.
void BM_EnginePhase(benchmark::State& state)
{
    using Phase = void (*)(const qelt::WorkArrays&);
    static const Phase phases[] = {qelt::engine::rateConstants, qelt::engine::siteTotals,
                                   qelt::engine::speciesRates,  qelt::engine::siteSpeciesRates,
                                   qelt::engine::liveEndTerms,  qelt::engine::polymerBalances};
    WorkStorage s(benchCounts(state.range(1), state.range(1)));
    fillCase(s, false);
    qelt::rateEngine(s.args);
    const Phase phase = phases[state.range(0) - 1];
    for (auto _ : state) {
        phase(s.args);
        benchmark::ClobberMemory();
    }
}

void sizes(benchmark::internal::Benchmark* b, bool withCoupling)
{
    b->ArgNames({"nSite", "nMon", "coupling", "subnormal"});
    for (int c = 0; c <= (withCoupling ? 1 : 0); ++c)
        for (std::int64_t n : {1, 2, 4, 8}) b->Args({n, n, c, 0});
    for (std::int64_t n : {1, 2, 4, 8}) b->Args({n, n, 0, 1});
}

BENCHMARK(BM_RateEngine)->Apply([](benchmark::internal::Benchmark* b) { sizes(b, true); });
BENCHMARK(BM_EnginePhase)->ArgNames({"phase", "n"})->ArgsProduct({{1, 2, 3, 4, 5, 6}, {1, 2, 4, 8}});

}  // namespace

BENCHMARK_MAIN();
