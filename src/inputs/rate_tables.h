// Gathering of the dense rate-parameter tables of the reaction paragraph into the engine's
// compact arrays, indexed by positions inside the species groups instead of by component.
#pragma once

#include "core/counts.h"
#include "core/work_arrays.h"
#include "paragraph/paragraph.h"

namespace qelt::inputs {

/// Which of the two families that the model names in its checks are present.
struct ReactionSetFlags {
    bool assocFlag = false;         ///< some ASSOCIATION or dissociation k0 is positive
    bool siteCouplingFlag = false;  ///< some COUPLING k0 is positive
};

/// Copies every dense table element that belongs to members of the species groups (the
/// species vector must be laid out), checks the INIT-DISSOC stoichiometry and the exclusion
/// of COUPLING and ASSOCIATION. With nSite < 1 only the INIT-DISSOC arrays are written and
/// both flags are false. The tables' component extent is the host's component count
/// (DMS_NCOMP word 1), not counts.ncc.
ReactionSetFlags gatherRateTables(const ParagraphBlocks& paragraph, const Counts& counts, const WorkArrays& ws);

}  // namespace qelt::inputs
