// Checks of the reaction set that report and let the call go on: the INIT-DISSOC
// stoichiometry against the molecular weights, and COUPLING together with ASSOCIATION.
#pragma once

#include "core/counts.h"
#include "core/work_arrays.h"

namespace qelt::inputs {

/// For every pair (associated initiator i, initiator j): reports when
/// |MW(i) - initDissOrder(i, j) * MW(j)| > 0.01 kg/kmol, once per failing pair.
void checkInitDissocStoichiometry(const Counts& counts, const WorkArrays& ws);

/// Reports when both ASSOCIATION and COUPLING are present.
void checkCouplingExclusion(bool assocFlag, bool siteCouplingFlag);

}  // namespace qelt::inputs
