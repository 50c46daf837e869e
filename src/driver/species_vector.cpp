/*
 * Lays species groups 1 to 8 and then the polymer end to end, giving each position its component,
 * molecular weight and concentration. Alongside, it maps components back to their place in each
 * group's list.
 */
#include "driver/species_vector.h"

#include "host/host.h"

namespace qelt::driver {

std::int64_t listMember(const ParagraphBlocks& paragraph, int g, std::int64_t j)
{
    // Two reads: the group's word holds the position of its first member, so a 50 there puts
    // member 3 at word 52.
    return paragraph.w(paragraph.w(kListFirstEntryWord[g - 1]) + j - 1);
}

void laySpeciesVector(const ParagraphBlocks& paragraph, const Counts& counts, std::int64_t ncc, double molarVolume,
                      const WorkArrays& ws)
{
    const double eps = host::epsilon();

    // The position maps of groups 1..8, in group order.
    const View<std::int64_t, 1> maps[8] = {ws.assocInitPos, ws.initPos,      ws.coInitPos,     ws.monomerPos,
                                           ws.segmentPos,   ws.exchAgentPos, ws.transAgentPos, ws.termAgentPos};
    const std::int64_t groupCounts[8] = {counts.nAssocInit, counts.nInit,      counts.nCoInit,     counts.nMon,
                                         counts.nSeg,       counts.nExchAgent, counts.nTransAgent, counts.nTermAgent};

    // A zero left in a map means that the component is not in that group.
    for (const auto& map : maps)
        for (std::int64_t c = 1; c <= ncc; ++c) map(c) = 0;
    const std::int64_t length = ncc + 10;
    for (std::int64_t p = 1; p <= length; ++p) {
        ws.conc(p) = 0.0;
        ws.compRate(p) = 0.0;
    }

    // Guards the division below; otherwise all concentrations stay zero.
    const bool withConcentrations = molarVolume > eps;
    auto place = [&](std::int64_t p, std::int64_t c, bool isSegment) {
        ws.speciesComponent(p) = c;
        ws.molWeight(p) = host::componentMolWeight(c);
        if (withConcentrations && !isSegment) ws.conc(p) = ws.phaseMoleFrac(c) / molarVolume;
    };

    // p runs on across groups: with counts 2 and 1, group 3 starts at position 4.
    std::int64_t p = 1;
    for (int g = 1; g <= 8; ++g) {
        for (std::int64_t j = 1; j <= groupCounts[g - 1]; ++j, ++p) {
            const std::int64_t c = listMember(paragraph, g, j);
            // A component listed twice in one group keeps its last index here, yet takes two
            // positions.
            maps[g - 1](c) = j;
            place(p, c, g == 5);
        }
    }
    // p now stands one past the last group member.
    place(p, paragraph.w(words::kPolymer.word), false);

    // Concentrations below the host's threshold count as none (negative ones included).
    for (std::int64_t q = 1; q <= length; ++q)
        if (ws.conc(q) < eps) ws.conc(q) = 0.0;
}

}  // namespace qelt::driver
