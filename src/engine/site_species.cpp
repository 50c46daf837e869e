/*
 * Defines a rate function with an empty body, so calling it changes nothing.
 */
#include "engine/phases.h"

namespace qelt::engine {

void siteSpeciesRates(const EngineArgs&) {}

}  // namespace qelt::engine
