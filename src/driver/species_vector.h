// The species vector: one position per member of the reaction set's component lists, in the
// group order associated initiators, initiators, co-initiators, monomers, segments, exchange,
// transfer and terminating agents, then the polymer; with its concentrations, molecular
// weights, cleared rate entries and the component-to-position maps of the groups.
#pragma once

#include <cstdint>

#include "core/counts.h"
#include "core/work_arrays.h"
#include "paragraph/paragraph.h"
#include "paragraph/words.h"

namespace qelt::driver {

/// Integer-block word that holds the first-entry word of the component list of species
/// group g (1..8); the polymer (group 9) is the single word words::kPolymer.
inline constexpr std::int64_t kListFirstEntryWord[8] = {
    words::kAssocInitList.word + words::kListFirstEntryOffset,
    words::kInitList.word + words::kListFirstEntryOffset,
    words::kCoInitList.word + words::kListFirstEntryOffset,
    words::kMonomerList.word,
    words::kSegmentList.word,
    words::kExchAgentList.word + words::kListFirstEntryOffset,
    words::kTransAgentList.word + words::kListFirstEntryOffset,
    words::kTermAgentList.word + words::kListFirstEntryOffset,
};

/// Component of member j (1-based) of species group g (1..8) as the paragraph lists it.
std::int64_t listMember(const ParagraphBlocks& paragraph, int g, std::int64_t j);

/// Lays out the species vector for one call. x is the reaction phase's mole fractions by
/// component, Vm its molar volume [m^3/kmol]; ncc the host's component count.
/// Concentrations [kmol/m^3] are x(c)/Vm when Vm > epsilon (never for segments); any below
/// epsilon become 0.
void laySpeciesVector(const ParagraphBlocks& paragraph, const Counts& counts, std::int64_t ncc, double molarVolume,
                      const WorkArrays& ws);

}  // namespace qelt::driver
