// Random engine cases, for comparing two ways of running the engine that must give the same
// bits (the vector kernels of the rate constants against the one-element kernel, one process
// against another with other processor features): counts, state and every parameter drawn
// from a generator. WorkStorage's realWork() holds every array the engine writes.
//
// Activation energies lie between 0 and 200 kJ/mol (2e8 J/kmol) with some exactly zero, some
// pre-exponential factors are zero, and reference temperatures lie around the temperature;
// one array in eight is drawn from a wide range instead (activation energies up to 5e9 J/kmol,
// reference temperatures of 1 K or 0), which gives subnormal, zero and infinite constants.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>

#include "core/counts.h"
#include "core/work_storage.h"

namespace qelt::testing {

using qelt::WorkStorage;

/// Counts of a random case: 1 to 4 site types and monomers, 0 to 3 members of the other groups.
inline Counts randomCounts(std::mt19937_64& rng)
{
    std::uniform_int_distribution<std::int64_t> small(1, 4), group(0, 3);
    Counts n;
    n.nSite = small(rng);
    n.nMon = small(rng);
    n.nSeg = n.nMon;
    n.nAssocInit = group(rng);
    n.nInit = group(rng);
    n.nCoInit = group(rng);
    n.nExchAgent = group(rng);
    n.nTransAgent = group(rng);
    n.nTermAgent = group(rng);
    n.ncc = n.polymerPos();
    return n;
}

/// Fills every input of the engine from rng.
inline void fillRandomCase(WorkStorage& s, std::mt19937_64& rng)
{
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::uniform_int_distribution<int> exponent(-20, 26);
    const auto uniform = [&](double lo, double hi) { return lo + (hi - lo) * unit(rng); };
    const auto positive = [&](auto view, double lo, double hi) {
        auto w = view;
        for (std::int64_t q = 0; q < w.size(); ++q) w.data()[q] = uniform(lo, hi);
    };
    const auto flags = [&](auto view, std::int64_t hi) {
        auto w = view;
        std::uniform_int_distribution<std::int64_t> d(0, hi);
        for (std::int64_t q = 0; q < w.size(); ++q) w.data()[q] = d(rng);
    };
    const auto triple = [&](auto k0, auto E, auto tref) {
        auto k0w = k0, Ew = E, trefw = tref;
        const bool wide = unit(rng) < 0.125;
        for (std::int64_t q = 0; q < k0w.size(); ++q) {
            const double draw = unit(rng);
            // k0 from about 1e-6 to 1e8, formed without the C library (whose pow could
            // differ between the runs being compared).
            k0w.data()[q] = draw < 0.1 ? 0.0 : std::ldexp(uniform(1.0, 2.0), exponent(rng));
            Ew.data()[q] = draw > 0.9 ? 0.0 : (wide ? uniform(-1.0e8, 5.0e9) : uniform(0.0, 2.0e8));
            const double t = unit(rng);
            trefw.data()[q] = wide && t < 0.05 ? 0.0 : (wide && t < 0.2 ? 1.0 : uniform(250.0, 450.0));
        }
    };
    auto& a = s.args;
    a.temperature = uniform(250.0, 450.0);
    a.polymerMolWeight = uniform(1.0e3, 1.0e5);
    a.siteCouplingFlag = unit(rng) < 0.5;
    positive(a.conc, 0.0, 2.0);
    positive(a.molWeight, 20.0, 200.0);
    positive(a.liveEnd, 0.0, 1.0e-3);
    positive(a.liveSeg, 0.0, 1.0e-1);
    positive(a.liveMom2, 0.0, 10.0);
    positive(a.liveMom3, 0.0, 1.0e3);
    positive(a.dEnd, 0.0, 1.0e-4);
    positive(a.dSeg, 0.0, 1.0e-2);
    positive(a.dMom2, 0.0, 1.0);
    positive(a.dMom3, 0.0, 1.0e2);
    positive(a.aEnd, 0.0, 1.0e-4);
    positive(a.aSeg, 0.0, 1.0e-2);
    positive(a.aMom2, 0.0, 1.0);
    positive(a.aMom3, 0.0, 1.0e2);
    positive(a.cion, 0.0, 1.0e-4);
    positive(a.p0, 0.0, 1.0e-4);
    positive(a.pt0, 0.0, 1.0e-5);
    // Agents of orders 0.5 to 2, and some absent, so that both branches of the power run.
    positive(a.transAgentOrder, 0.5, 2.0);
    positive(a.termAgentOrder, 0.5, 2.0);

    triple(a.initDissK0, a.initDissE, a.initDissTref);
    triple(a.initAssocK0, a.initAssocE, a.initDissTref);
    triple(a.ionFormK0, a.ionFormE, a.ionFormTref);
    triple(a.ionRecombK0, a.ionRecombE, a.ionFormTref);
    triple(a.initP0K0, a.initP0E, a.initP0Tref);
    triple(a.initDirectK0, a.initDirectE, a.initDirectTref);
    triple(a.initPT0K0, a.initPT0E, a.initPT0Tref);
    triple(a.propK0, a.propE, a.propTref);
    triple(a.assocK0, a.assocE, a.assocTref);
    triple(a.dissocK0, a.dissocE, a.assocTref);
    triple(a.endExchK0, a.endExchE, a.endExchTref);
    triple(a.agentConvK0, a.agentConvE, a.agentConvTref);
    triple(a.agentConvRevK0, a.agentConvRevE, a.agentConvTref);
    triple(a.siteConvK0, a.siteConvE, a.siteConvTref);
    triple(a.siteConvRevK0, a.siteConvRevE, a.siteConvTref);
    triple(a.spontTransK0, a.spontTransE, a.spontTransTref);
    triple(a.transMonK0, a.transMonE, a.transMonTref);
    triple(a.transMonSiteK0, a.transMonSiteE, a.transMonSiteTref);
    triple(a.transAgentK0, a.transAgentE, a.transAgentTref);
    triple(a.termCionK0, a.termCionE, a.termCionTref);
    triple(a.termAgentK0, a.termAgentE, a.termAgentTref);
    triple(a.couplK0a, a.couplEa, a.couplTref);
    triple(a.couplK0b, a.couplEb, a.couplTref);

    flags(a.ionFormUsesCoInit, 1);
    flags(a.ionFormCionNum, 2);
    flags(a.initDirectCionNum, 2);
    flags(a.agentConvP0Flag, 1);
    flags(a.siteConvCionFlag, 1);
    flags(a.termCionFlag, 1);
    flags(a.initDissOrder, 4);
    // A concentration of exactly zero in one position in four leaves the power terms out.
    auto c = a.conc;
    for (std::int64_t q = 0; q < c.size(); ++q)
        if (unit(rng) < 0.25) c.data()[q] = 0.0;
}

}  // namespace qelt::testing
