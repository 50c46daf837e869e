#include "engine/phases.h"

namespace qelt::engine {

void polymerBalances(const EngineArgs&) {}

}  // namespace qelt::engine
