// The phases of the rate engine, in the order rateEngine runs them. Each lives in its own
// file and reads and writes only through the WorkArrays views and the call's tables
// (call_tables.h), which rateEngine forms once; a phase run alone forms them itself.
#pragma once

#include "engine/call_tables.h"
#include "engine/engine.h"
#include "engine/simd/arrhenius.h"  // kGasConstant

namespace qelt::engine {

/// Phase 1: the 23 Arrhenius rate-constant arrays at the current temperature (constants.cpp).
void rateConstants(const WorkArrays& e);
/// Phase 2: per-site live totals, end-segment fractions, clearing of accumulators (site_totals.cpp).
void siteTotals(const WorkArrays& e);
/// Phase 3: generation rates of the small species and the polymer mass balance (species_rates.cpp).
void speciesRates(const WorkArrays& e, const CallTables& t);
void speciesRates(const WorkArrays& e);  ///< alone: forms the call tables itself
/// Phase 4: rates of the per-site species cion, p0, pt0 (per_site_rates.cpp).
void siteSpeciesRates(const WorkArrays& e, const CallTables& t);
void siteSpeciesRates(const WorkArrays& e);  ///< alone: forms the call tables itself
/// Phase 5: formation rate, first-order loss coefficient and association/coupling terms of
/// live ends (live_ends.cpp).
void liveEndTerms(const WorkArrays& e, const CallTables& t);
void liveEndTerms(const WorkArrays& e);  ///< alone: forms the call tables itself
/// Phase 6: the polymer balances in their fixed order of eleven steps (polymer_balances.cpp).
void polymerBalances(const WorkArrays& e);

// Steps of phase 6, called by polymerBalances in order.
/// Step 2: site zeroth moment, then the first-order loss added to liveEndRate (ends_completion.cpp).
void siteMom0AndEndLoss(const WorkArrays& e);
/// Step 3: dyad formation rates (ends_completion.cpp).
void dyadRates(const WorkArrays& e);
/// Step 4: segment-flow balances with the in-loop COUPLING pass (segments.cpp).
void segmentBalances(const WorkArrays& e);
/// Step 6: segRate = liveSegRate + aSegRate (segments.cpp).
void segmentTotals(const WorkArrays& e);
/// Step 7: first-order loss of live segments (segments.cpp).
void segmentLoss(const WorkArrays& e);
/// Step 8: second and third moment balances with the in-loop COUPLING pass (moments.cpp).
void momentBalances(const WorkArrays& e);
/// Step 10: siteMom3Rate and siteMom2Rate (moments.cpp).
void momentTotals(const WorkArrays& e);
/// Step 11: first-order loss of the live moments (moments.cpp).
void momentLoss(const WorkArrays& e);

}  // namespace qelt::engine
