#include "engine/phases.h"

namespace qelt::engine {

void momentBalances(const EngineArgs&) {}
void momentTotals(const EngineArgs&) {}
void momentLoss(const EngineArgs&) {}

}  // namespace qelt::engine
