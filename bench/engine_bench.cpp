// One rate-engine call on prepared buffers, for (nSite, nMon) = (1,1), (2,2), (4,4), (8,8),
// with every reaction family active and two members of every other species group (associated
// initiators, initiators, co-initiators, exchange, transfer and terminating agents).
// ASSOCIATION and COUPLING exclude each other: the third argument picks COUPLING.
//
// Reported per call: the time, and allocs (heap allocations; the engine makes none).
#include <benchmark/benchmark.h>

#include <cstdint>

#include "alloc_counter.h"
#include "core/work_storage.h"
#include "engine/engine.h"
#include "engine/phases.h"

namespace {

using qelt::Counts;
using qelt::View;
using qelt::WorkStorage;

Counts benchCounts(std::int64_t nSite, std::int64_t nMon)
{
    Counts n;
    n.nSite = nSite;
    n.nAssocInit = 2;
    n.nInit = 2;
    n.nCoInit = 2;
    n.nMon = nMon;
    n.nSeg = nMon;
    n.nExchAgent = 2;
    n.nTransAgent = 2;
    n.nTermAgent = 2;
    n.ncc = 12 + 2 * nMon + 1;
    return n;
}

/// Distinct positive values base * (1 + step q) over an array.
template <class T, int R>
void spread(const View<T, R>& v, double base, double step = 0.01)
{
    auto w = v;
    for (std::int64_t q = 0; q < w.size(); ++q) w.data()[q] = base * (1.0 + step * static_cast<double>(q));
}

template <int R>
void flags(const View<std::int64_t, R>& v, std::int64_t period)
{
    auto w = v;
    for (std::int64_t q = 0; q < w.size(); ++q) w.data()[q] = q % period == 0 ? 1 : 0;
}

/// Every rate-constant triple: k0 positive, E of tens of kJ/mol, Tref near T.
template <int R>
void triple(const View<double, R>& k0, const View<double, R>& E, const View<double, R>& tref, double base)
{
    spread(k0, base);
    spread(E, 2.0e7, 0.03);
    spread(tref, 320.0, 0.001);
}

void fillCase(WorkStorage& s, bool coupling)
{
    auto& a = s.args;
    a.temperature = 330.0;
    a.polymerMolWeight = 5.0e4;
    a.siteCouplingFlag = coupling;
    spread(a.conc, 0.05, 0.07);
    spread(a.molWeight, 50.0, 0.1);
    spread(a.liveEnd, 1.0e-4);
    spread(a.liveSeg, 1.0e-2);
    spread(a.liveMom2, 1.0);
    spread(a.liveMom3, 100.0);
    spread(a.dEnd, 2.0e-5);
    spread(a.dSeg, 2.0e-3);
    spread(a.dMom2, 0.3);
    spread(a.dMom3, 30.0);
    spread(a.aEnd, 1.0e-5);
    spread(a.aSeg, 1.0e-3);
    spread(a.aMom2, 0.2);
    spread(a.aMom3, 20.0);
    spread(a.cion, 1.0e-5);
    spread(a.p0, 2.0e-5);
    spread(a.pt0, 3.0e-6);

    triple(a.initDissK0, a.initDissE, a.initDissTref, 1.0e-3);
    triple(a.initAssocK0, a.initAssocE, a.initDissTref, 1.0e2);
    triple(a.ionFormK0, a.ionFormE, a.ionFormTref, 1.0e-1);
    triple(a.ionRecombK0, a.ionRecombE, a.ionFormTref, 1.0e3);
    triple(a.initP0K0, a.initP0E, a.initP0Tref, 1.0e2);
    triple(a.initDirectK0, a.initDirectE, a.initDirectTref, 1.0);
    triple(a.initPT0K0, a.initPT0E, a.initPT0Tref, 1.0e1);
    triple(a.propK0, a.propE, a.propTref, 1.0e3);
    triple(a.assocK0, a.assocE, a.assocTref, 1.0e4);
    triple(a.dissocK0, a.dissocE, a.assocTref, 1.0e-1);
    triple(a.endExchK0, a.endExchE, a.endExchTref, 1.0e2);
    triple(a.agentConvK0, a.agentConvE, a.agentConvTref, 1.0e1);
    triple(a.agentConvRevK0, a.agentConvRevE, a.agentConvTref, 1.0);
    triple(a.siteConvK0, a.siteConvE, a.siteConvTref, 1.0e-2);
    triple(a.siteConvRevK0, a.siteConvRevE, a.siteConvTref, 1.0e-3);
    triple(a.spontTransK0, a.spontTransE, a.spontTransTref, 1.0e-4);
    triple(a.transMonK0, a.transMonE, a.transMonTref, 1.0e-2);
    triple(a.transMonSiteK0, a.transMonSiteE, a.transMonSiteTref, 1.0e-3);
    triple(a.transAgentK0, a.transAgentE, a.transAgentTref, 1.0e-1);
    triple(a.termCionK0, a.termCionE, a.termCionTref, 1.0e-2);
    triple(a.termAgentK0, a.termAgentE, a.termAgentTref, 1.0e1);
    triple(a.couplK0a, a.couplEa, a.couplTref, 1.0e3);
    triple(a.couplK0b, a.couplEb, a.couplTref, 1.0e-2);

    flags(a.ionFormUsesCoInit, 1);
    flags(a.ionFormCionNum, 1);
    flags(a.initDirectCionNum, 2);
    flags(a.agentConvP0Flag, 2);
    flags(a.siteConvCionFlag, 2);
    flags(a.termCionFlag, 2);
    auto nu = a.initDissOrder;
    for (std::int64_t q = 0; q < nu.size(); ++q) nu.data()[q] = 1 + q % 3;
    spread(a.transAgentOrder, 0.5, 0.1);
    spread(a.termAgentOrder, 1.0, 0.1);
}

void BM_RateEngine(benchmark::State& state)
{
    WorkStorage s(benchCounts(state.range(0), state.range(1)));
    fillCase(s, state.range(2) != 0);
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
    b->ArgNames({"nSite", "nMon", "coupling"});
    for (int c = 0; c <= (withCoupling ? 1 : 0); ++c)
        for (std::int64_t n : {1, 2, 4, 8}) b->Args({n, n, c});
}

BENCHMARK(BM_RateEngine)->Apply([](benchmark::internal::Benchmark* b) { sizes(b, true); });
BENCHMARK(BM_EnginePhase)->ArgNames({"phase", "n"})->ArgsProduct({{1, 2, 3, 4, 5, 6}, {1, 2, 4, 8}});

}  // namespace

BENCHMARK_MAIN();
