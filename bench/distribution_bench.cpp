// One right-hand side of the chain-length distribution at a number-average chain length of 1e3
// and 1e5, on the default grid (every length to 1024, then bins 1 % wider each), for one segment
// type:
//   linear:      propagation, transfer to monomer and termination by an agent; live chains
//                Poisson-like and dead chains most probable around the given DPn;
//   association: the same with chain-end association (held arms and pair moments);
//   coupling:    propagation and coupling of live ends with one another (the joining
//                convolution, convolution.h), the live chains Poisson-like;
//   coupling, broad live chains: the same with most probable live chains (every bin up to some
//                70 DPn occupied: the convolution's largest case);
//   coupling of two site types: live ends of site 1 with those of site 2 (chains at 0.6 DPn),
//                so the two arms differ.
// Reported per call: the time, and the occupied bins (the grid's bins up to the longest chains).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

#include "balance.h"

namespace {

using namespace qelt::simulate::distribution;

enum Kind { Linear = 0, Association = 1, Coupling = 2, CouplingBroad = 3, CouplingTwoSites = 4 };

Mechanism mechanism(Kind kind)
{
    const bool coupling = kind == Coupling || kind == CouplingBroad || kind == CouplingTwoSites;
    Mechanism m;
    m.nSite = kind == CouplingTwoSites ? 2 : 1;
    m.nSeg = 1;
    m.nInit = 1;
    m.nTermAgent = 1;
    for (std::size_t s = 0; s < m.nSite; ++s) {
        m.directInitiation.push_back({s, 0, 0, {0.01, 3e7, 323.15}});
        m.propagation.push_back({s, 0, 0, {0.2, 3e7, 323.15}});
    }
    if (!coupling) {
        m.transferToMonomer.push_back({0, 0, 0, {2e-5, 4e7, 323.15}});
        m.terminationByAgent.push_back({0, 0, 0, {5.0, 0, kNoReferenceTemperature}, 1.0});
    }
    if (kind == Association) m.association.push_back({0, 0, {50.0, 0, 323.15}, {0.2, 0, 323.15}});
    if (coupling) m.coupling.push_back({0, m.nSite - 1, 0, {0.5, 2e7, 323.15}, {}});
    return m;
}

void BM_DistributionRhs(benchmark::State& state)
{
    const auto kind = static_cast<Kind>(state.range(0));
    const double dpn = static_cast<double>(state.range(1));
    ChainLengthBalance b(mechanism(kind));
    std::vector<double> y = b.emptyState(), ydot(y.size());
    // Live chains: a Gaussian of the Poisson's width around dpn (most probable for the broad
    // kind; at 0.6 dpn on the second site type); dead chains most probable.
    std::size_t occupied = 0;
    for (std::size_t s = 0; s < b.mechanism().nSite; ++s) {
        const double mean = s == 0 ? dpn : 0.6 * dpn, p = 1.0 - 1.0 / mean;
        for (std::size_t k = 0; k < b.grid().size(); ++k) {
            const double x = b.grid().pivot(k), w = b.grid().span(k);
            const double mostProbable = 1e-3 * w * (1 - p) * std::exp((x - 1) * std::log(p));
            const double live = kind == CouplingBroad ? mostProbable
                                                      : 1e-3 * w * std::exp(-0.5 * (x - mean) * (x - mean) / mean)
                                                            / std::sqrt(2 * M_PI * mean);
            y[b.index(Population::Live, s, 0, k)] = live;
            y[b.index(Population::Dead, s, 0, k)] = mostProbable;
            if (b.hasHeld()) y[b.index(Population::Held, s, 0, k)] = 0.5 * live;
            if (live > 1e-33 || mostProbable > 1e-33) occupied = std::max(occupied, k + 1);
        }
    }
    const double I[] = {1e-3}, M[] = {2.0}, X[] = {1e-5}, zero[] = {0.0, 0.0};
    ReactorState r;
    r.temperature = 330.0;
    r.volume = 1.5;
    r.initiators = I, r.monomers = M, r.terminatingAgents = X;
    const std::span<const double> perSite(zero, b.mechanism().nSite);
    r.p0 = perSite, r.pt0 = perSite, r.cion = perSite;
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
    ->Args({CouplingBroad, 1000})
    ->Args({CouplingBroad, 100000})
    ->Args({CouplingTwoSites, 1000})
    ->Args({CouplingTwoSites, 100000})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
