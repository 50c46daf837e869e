/*
 * Runs one evaluation's phases in sequence, passing results through the shared work arrays.
 */
#include "engine/engine.h"

#include "engine/phases.h"

namespace qelt {

void rateEngine(const WorkArrays& e)
{
    engine::rateConstants(e);
    const engine::CallTables tables(e);
    // Must precede liveEndTerms, where COUPLING adds onto the cleared dEndRate.
    engine::siteTotals(e);
    engine::speciesRates(e, tables);
    engine::siteSpeciesRates(e, tables);
    engine::liveEndTerms(e, tables);
    engine::polymerBalances(e);
}

}  // namespace qelt
