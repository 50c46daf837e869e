#include "engine/engine.h"

#include "engine/phases.h"

namespace qelt {

void rateEngine(const WorkArrays& e)
{
    engine::rateConstants(e);
    engine::siteTotals(e);
    engine::speciesRates(e);
    engine::siteSpeciesRates(e);
    engine::liveEndTerms(e);
    engine::polymerBalances(e);
}

}  // namespace qelt
