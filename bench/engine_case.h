// The engine benchmark's case at (nSite, nMon): every reaction family active at every index,
// two members of every other species group (associated initiators, initiators, co-initiators,
// exchange, transfer and terminating agents); ASSOCIATION, or COUPLING instead (the two
// exclude each other). Shared by the engine benchmark and the floor benchmark's count of the
// engine's operations, which compiles it with counted numbers.
#pragma once

#include <cstdint>

#include "core/counts.h"
#include "core/work_storage.h"

namespace qelt::bench {

using qelt::Counts;
using qelt::View;
using qelt::WorkStorage;

inline Counts benchCounts(std::int64_t nSite, std::int64_t nMon)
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

/// Every rate-constant triple: k0 positive, Tref near T, and activation energies spread
/// over 0 to 200 kJ/mol (0 to 2e8 J/kmol), as real reactions have them. The subnormal
/// variant grows E by 3 % per element from 20 kJ/mol instead, which passes 1000 kJ/mol in
/// the larger arrays and drives their constants below 1e-300.
template <int R>
void triple(const View<double, R>& k0, const View<double, R>& E, const View<double, R>& tref, double base,
            bool subnormal)
{
    spread(k0, base);
    if (subnormal) {
        spread(E, 2.0e7, 0.03);
    } else {
        auto w = E;
        for (std::int64_t q = 0; q < w.size(); ++q)
            w.data()[q] = 2.0e8 * static_cast<double>((q * 7919 + 311) % 1000) / 1000.0;
    }
    spread(tref, 320.0, 0.001);
}

/// Fills every input of the engine for the benchmark case.
inline void fillCase(WorkStorage& s, bool coupling, bool subnormal = false)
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

    triple(a.initDissK0, a.initDissE, a.initDissTref, 1.0e-3, subnormal);
    triple(a.initAssocK0, a.initAssocE, a.initDissTref, 1.0e2, subnormal);
    triple(a.ionFormK0, a.ionFormE, a.ionFormTref, 1.0e-1, subnormal);
    triple(a.ionRecombK0, a.ionRecombE, a.ionFormTref, 1.0e3, subnormal);
    triple(a.initP0K0, a.initP0E, a.initP0Tref, 1.0e2, subnormal);
    triple(a.initDirectK0, a.initDirectE, a.initDirectTref, 1.0, subnormal);
    triple(a.initPT0K0, a.initPT0E, a.initPT0Tref, 1.0e1, subnormal);
    triple(a.propK0, a.propE, a.propTref, 1.0e3, subnormal);
    triple(a.assocK0, a.assocE, a.assocTref, 1.0e4, subnormal);
    triple(a.dissocK0, a.dissocE, a.assocTref, 1.0e-1, subnormal);
    triple(a.endExchK0, a.endExchE, a.endExchTref, 1.0e2, subnormal);
    triple(a.agentConvK0, a.agentConvE, a.agentConvTref, 1.0e1, subnormal);
    triple(a.agentConvRevK0, a.agentConvRevE, a.agentConvTref, 1.0, subnormal);
    triple(a.siteConvK0, a.siteConvE, a.siteConvTref, 1.0e-2, subnormal);
    triple(a.siteConvRevK0, a.siteConvRevE, a.siteConvTref, 1.0e-3, subnormal);
    triple(a.spontTransK0, a.spontTransE, a.spontTransTref, 1.0e-4, subnormal);
    triple(a.transMonK0, a.transMonE, a.transMonTref, 1.0e-2, subnormal);
    triple(a.transMonSiteK0, a.transMonSiteE, a.transMonSiteTref, 1.0e-3, subnormal);
    triple(a.transAgentK0, a.transAgentE, a.transAgentTref, 1.0e-1, subnormal);
    triple(a.termCionK0, a.termCionE, a.termCionTref, 1.0e-2, subnormal);
    triple(a.termAgentK0, a.termAgentE, a.termAgentTref, 1.0e1, subnormal);
    triple(a.couplK0a, a.couplEa, a.couplTref, 1.0e3, subnormal);
    triple(a.couplK0b, a.couplEb, a.couplTref, 1.0e-2, subnormal);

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

}  // namespace qelt::bench
