// Small pieces shared by the segment and moment balances of the polymer phase: where the
// monomers, initiators and exchange agents sit in the species vector, the optional factor of
// a rate law, and the rate at which new chains of one unit are started.
#pragma once

#include <cstdint>

#include "engine/engine.h"
#include "engine/species_layout.h"

namespace qelt::engine {

/// Offset of the monomers in the species vector: C_l = conc(monomerBase + l).
inline std::int64_t monomerBase(const WorkArrays& e) { return speciesOffsets(e).monomer; }
/// Offset of the initiators: C_j = conc(initBase + j).
inline std::int64_t initBase(const WorkArrays& e) { return speciesOffsets(e).init; }
/// Offset of the exchange agents: C_g = conc(exchAgentBase + g).
inline std::int64_t exchAgentBase(const WorkArrays& e) { return speciesOffsets(e).exchAgent; }

/// The factor [x if flag] of a rate law: x when the flag is non-zero, otherwise 1 (which
/// leaves the product unchanged).
inline double flagged(std::int64_t flag, double x) { return flag != 0 ? x : 1.0; }

/// Rate at which chains of one unit of monomer l are started at site m [kmol/(m^3 s)]:
/// initiation from p0 and pt0, direct initiation by every initiator, transfer to monomer
/// from every end segment, and transfer to monomer with a site change (the new chain stays
/// at m while the old one moves to b).
inline double newChainRate(const WorkArrays& e, std::int64_t m, std::int64_t l)
{
    const double Cl = e.conc(monomerBase(e) + l);
    const auto& L = e.liveEnd;
    double r = (e.kInitP0(m, l) * e.p0(m) + e.kInitPT0(m, l) * e.pt0(m)) * Cl;
    for (std::int64_t j = 1; j <= e.nInit; ++j) r += e.kInitDirect(m, j, l) * Cl * e.conc(initBase(e) + j);
    for (std::int64_t t = 1; t <= e.nMon; ++t) r += e.kTransMon(m, t, l) * Cl * L(m, t);
    for (std::int64_t t = 1; t <= e.nSeg; ++t)
        for (std::int64_t b = 1; b <= e.nSite; ++b) r += e.kTransMonSite(m, t, b, l) * (Cl * L(m, t));
    return r;
}

}  // namespace qelt::engine
