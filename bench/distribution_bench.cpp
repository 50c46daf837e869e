// One right-hand side of the chain-length distribution at a number-average chain length of 1e3
// and 1e5, on the default grid (every length to 1024, then bins 1 % wider each), for one site
// type and one segment type:
//   linear:      propagation, transfer to monomer and termination by an agent; live chains
//                Poisson-like and dead chains most probable around the given DPn;
//   association: the same with chain-end association (held arms and pair moments);
//   coupling:    propagation and coupling of live ends (the joining convolution costs the square
//                of the occupied bins).
// Reported per call: the time, and the occupied bins (the grid's bins up to the longest chains).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "balance.h"

namespace {

using namespace qelt::simulate::distribution;

enum Kind { Linear = 0, Association = 1, Coupling = 2 };

Mechanism mechanism(Kind kind)
{
    Mechanism m;
    m.nSite = 1;
    m.nSeg = 1;
    m.nInit = 1;
    m.nTermAgent = 1;
    m.directInitiation.push_back({0, 0, 0, {0.01, 3e7, 323.15}});
    m.propagation.push_back({0, 0, 0, {0.2, 3e7, 323.15}});
    if (kind != Coupling) {
        m.transferToMonomer.push_back({0, 0, 0, {2e-5, 4e7, 323.15}});
        m.terminationByAgent.push_back({0, 0, 0, {5.0, 0, kNoReferenceTemperature}, 1.0});
    }
    if (kind == Association) m.association.push_back({0, 0, {50.0, 0, 323.15}, {0.2, 0, 323.15}});
    if (kind == Coupling) m.coupling.push_back({0, 0, 0, {0.5, 2e7, 323.15}, {}});
    return m;
}

void BM_DistributionRhs(benchmark::State& state)
{
    const auto kind = static_cast<Kind>(state.range(0));
    const double dpn = static_cast<double>(state.range(1));
    ChainLengthBalance b(mechanism(kind));
    std::vector<double> y = b.emptyState(), ydot(y.size());
    // Live chains: a Gaussian of the Poisson's width around dpn; dead chains most probable.
    const double p = 1.0 - 1.0 / dpn;
    std::size_t occupied = 0;
    for (std::size_t k = 0; k < b.grid().size(); ++k) {
        const double x = b.grid().pivot(k), w = b.grid().span(k);
        const double live = 1e-3 * w * std::exp(-0.5 * (x - dpn) * (x - dpn) / dpn) / std::sqrt(2 * M_PI * dpn);
        const double dead = 1e-3 * w * (1 - p) * std::exp((x - 1) * std::log(p));
        y[b.index(Population::Live, 0, 0, k)] = live;
        y[b.index(Population::Dead, 0, 0, k)] = dead;
        if (b.hasHeld()) y[b.index(Population::Held, 0, 0, k)] = 0.5 * live;
        if (live > 1e-33 || dead > 1e-33) occupied = k + 1;
    }
    const double I[] = {1e-3}, M[] = {2.0}, X[] = {1e-5}, zero[] = {0.0};
    ReactorState r;
    r.temperature = 330.0;
    r.volume = 1.5;
    r.initiators = I, r.monomers = M, r.terminatingAgents = X;
    r.p0 = zero, r.pt0 = zero, r.cion = zero;
    for (auto _ : state) {
        b.derivative(r, y, ydot);
        benchmark::DoNotOptimize(ydot.data());
    }
    state.counters["occupiedBins"] = static_cast<double>(occupied);
    state.counters["stateSize"] = static_cast<double>(y.size());
}

BENCHMARK(BM_DistributionRhs)
    ->ArgNames({"kind", "dpn"})
    ->Args({Linear, 1000})
    ->Args({Linear, 100000})
    ->Args({Association, 1000})
    ->Args({Association, 100000})
    ->Args({Coupling, 1000})
    ->Args({Coupling, 100000})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
