// Sizes of one kinetics call: the polymer's site and segment types and the lengths of the
// species groups of the reaction paragraph.
#pragma once

#include <cstdint>

namespace qelt {

struct Counts {
    std::int64_t ncc = 0;          ///< host component count NCC
    std::int64_t nSite = 0;        ///< site types of the polymer
    std::int64_t nPolySeg = 0;     ///< segment types of the polymer
    std::int64_t nAssocInit = 0;   ///< associated initiators (species group 1)
    std::int64_t nInit = 0;        ///< initiators (group 2)
    std::int64_t nCoInit = 0;      ///< co-initiators (group 3)
    std::int64_t nMon = 0;         ///< monomers (group 4)
    std::int64_t nSeg = 0;         ///< segments (group 5); equal to nMon, segment l belongs to monomer l
    std::int64_t nExchAgent = 0;   ///< exchange agents (group 6)
    std::int64_t nTransAgent = 0;  ///< transfer agents (group 7)
    std::int64_t nTermAgent = 0;   ///< terminating agents (group 8)

    /// Storage length of the species-vector arrays (conc, compRate, ...): NCC + 10.
    std::int64_t speciesLength() const { return ncc + 10; }

    /// 1-based position of the first member of species group g (1..9, 9 = the polymer).
    std::int64_t groupStart(int g) const
    {
        const std::int64_t len[8] = {nAssocInit, nInit, nCoInit, nMon, nSeg, nExchAgent, nTransAgent, nTermAgent};
        std::int64_t p = 1;
        for (int k = 0; k < g - 1 && k < 8; ++k) p += len[k] > 0 ? len[k] : 0;
        return p;
    }

    /// Position of the polymer in the species vector.
    std::int64_t polymerPos() const { return groupStart(9); }
};

}  // namespace qelt
