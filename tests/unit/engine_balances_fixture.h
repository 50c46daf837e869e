// Shared set-up of the polymer-balance and engine physics tests: counts of a small reaction
// set, rate constants given as pre-exponential factors at their reference temperature, and a
// run of the whole rate engine.
#pragma once

#include <cstdint>

#include "core/counts.h"
#include "core/work_storage.h"
#include "engine/engine.h"

namespace qelt::balances_test {

/// Counts with nSeg = nMon and room for one host component per species plus the polymer.
inline Counts smallCounts(std::int64_t nSite, std::int64_t nMon, std::int64_t nInit = 0, std::int64_t nTermAgent = 0)
{
    Counts n;
    n.nSite = nSite;
    n.nInit = nInit;
    n.nMon = nMon;
    n.nSeg = nMon;
    n.nTermAgent = nTermAgent;
    n.ncc = nInit + 2 * nMon + nTermAgent + 1;
    return n;
}

/// Sets every reference temperature to the temperature of the call: each rate constant is
/// then exactly its pre-exponential factor (1/T - 1/Tref is exactly zero).
inline void atReferenceTemperature(WorkStorage& s)
{
    const double T = s.args.temperature;
    const WorkArrays& a = s.args;
    a.initDissTref.fill(T);
    a.ionFormTref.fill(T);
    a.initP0Tref.fill(T);
    a.initDirectTref.fill(T);
    a.initPT0Tref.fill(T);
    a.propTref.fill(T);
    a.assocTref.fill(T);
    a.endExchTref.fill(T);
    a.agentConvTref.fill(T);
    a.siteConvTref.fill(T);
    a.spontTransTref.fill(T);
    a.transMonTref.fill(T);
    a.transMonSiteTref.fill(T);
    a.transAgentTref.fill(T);
    a.termCionTref.fill(T);
    a.termAgentTref.fill(T);
    a.couplTref.fill(T);
}

/// One evaluation of the whole engine, with the species rates cleared first as the caller does.
inline void runEngine(WorkStorage& s)
{
    s.args.compRate.fill(0.0);
    rateEngine(s.args);
}

}  // namespace qelt::balances_test
