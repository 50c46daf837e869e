#include "engine/phases.h"

namespace qelt::engine {

void segmentBalances(const EngineArgs&) {}
void segmentTotals(const EngineArgs&) {}
void segmentLoss(const EngineArgs&) {}

}  // namespace qelt::engine
