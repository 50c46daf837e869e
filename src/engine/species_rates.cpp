#include "engine/phases.h"

namespace qelt::engine {

void speciesRates(const EngineArgs&) {}

}  // namespace qelt::engine
