#include "engine/phases.h"

namespace qelt::engine {

void siteMom0AndEndLoss(const EngineArgs&) {}
void dyadRates(const EngineArgs&) {}

}  // namespace qelt::engine
