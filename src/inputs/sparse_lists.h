// The three reaction families that connect two site types, stored in the paragraph as lists
// of single reactions: end exchange, site conversion by an exchange agent, and transfer to
// monomer with a change of site type. Elements that no entry names keep a default whose rate
// constant is zero.
#pragma once

#include "core/counts.h"
#include "core/work_arrays.h"
#include "paragraph/paragraph.h"

namespace qelt::inputs {

/// Resets the four-index arrays (when nSite >= 1: k0, E and rate constants 0, flags 0,
/// reference temperatures the largest valid real), then stores every list entry at its
/// element (a, t, b, x). An entry whose site types lie outside 1..nSite, or whose component
/// is not a member of the group it addresses, has no element and is skipped. A later entry
/// for the same element replaces an earlier one. The position maps must be built.
void gatherSparseLists(const ParagraphBlocks& paragraph, const Counts& counts, const WorkArrays& ws);

}  // namespace qelt::inputs
