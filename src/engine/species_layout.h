// Where each species group sits in the engine's species vector (conc, compRate, molWeight):
// member k of a group is at position offset + k. The groups follow one another in the
// order associated initiators, initiators, co-initiators, monomers, segments, exchange
// agents, transfer agents, terminating agents, then the polymer's single entry.
#pragma once

#include <cstdint>

#include "engine/engine.h"

namespace qelt::engine {

struct SpeciesOffsets {
    std::int64_t assocInit;   ///< C_i = conc(assocInit + i)
    std::int64_t init;        ///< C_j = conc(init + j)
    std::int64_t coInit;      ///< C_c = conc(coInit + c)
    std::int64_t monomer;     ///< C_l = conc(monomer + l)
    std::int64_t segment;     ///< segments (no concentration)
    std::int64_t exchAgent;   ///< C_g of exchange agent g
    std::int64_t transAgent;  ///< C_g of transfer agent g
    std::int64_t termAgent;   ///< C_g of terminating agent g
    std::int64_t polymer;     ///< the polymer's own position (not an offset)
};

inline SpeciesOffsets speciesOffsets(const WorkArrays& e)
{
    SpeciesOffsets o{};
    o.assocInit = 0;
    o.init = o.assocInit + e.nAssocInit;
    o.coInit = o.init + e.nInit;
    o.monomer = o.coInit + e.nCoInit;
    o.segment = o.monomer + e.nMon;
    o.exchAgent = o.segment + e.nSeg;
    o.transAgent = o.exchAgent + e.nExchAgent;
    o.termAgent = o.transAgent + e.nTransAgent;
    o.polymer = o.termAgent + e.nTermAgent + 1;
    return o;
}

}  // namespace qelt::engine
