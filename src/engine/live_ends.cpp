#include "engine/phases.h"

namespace qelt::engine {

void liveEndTerms(const EngineArgs&) {}

}  // namespace qelt::engine
