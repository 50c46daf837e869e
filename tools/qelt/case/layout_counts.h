// The counts of a case that fix the size of its layout in the host stand-in. Both the reader,
// which refuses a case too large to lay out, and the layout, which refuses one again before it
// allocates anything, size the case from these same counts.
#pragma once

#include "case/case.h"
#include "qelt/simhost.h"

namespace qelt::tool {

/// The counts that fix the size of the case's layout in the stand-in (simhost::layoutSize):
/// components, site types, segments, role lists, the reactions kept as sparse lists and the
/// values of the attribute section. The attribute values saturate at the largest count, and
/// are not formed at all for more site types than the stand-in's store holds (such a case is
/// refused anyway), so that no count of a case, however absurd, overflows.
simhost::LayoutCounts layoutCountsOf(const Case& c);

}  // namespace qelt::tool
