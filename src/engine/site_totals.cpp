#include "engine/phases.h"

namespace qelt::engine {

void siteTotals(const EngineArgs&) {}

}  // namespace qelt::engine
