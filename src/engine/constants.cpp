#include "engine/phases.h"

namespace qelt::engine {

void rateConstants(const EngineArgs&) {}

}  // namespace qelt::engine
