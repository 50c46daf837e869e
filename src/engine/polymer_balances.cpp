// Phase 6 of the rate engine: the balances of the polymer attributes, in their fixed order.
// The site totals (siteMom0Rate, segRate, siteMom2Rate, siteMom3Rate) are always taken before
// the first-order loss of live chains is added to the live rates, so chains that a
// termination or transfer removes from the live population stay in the site totals. The
// bracketed COUPLING closing passes run only when the reaction is active.
#include "engine/coupling.h"
#include "engine/phases.h"

namespace qelt::engine {

void polymerBalances(const WorkArrays& e)
{
    const bool couplingActive = e.siteCouplingFlag;
    // 1. [COUPLING, closing pass for live ends]
    if (couplingActive) coupling::closingEnds(e);
    // 2. site zeroth moment, then the first-order loss of live ends
    siteMom0AndEndLoss(e);
    // 3. dyad formation by propagation
    dyadRates(e);
    // 4. segment balances of live, D and A chains (in-loop COUPLING pass inside)
    segmentBalances(e);
    // 5. [COUPLING, closing pass for live segments]
    if (couplingActive) coupling::closingSegments(e);
    // 6. segments of the site as a whole
    segmentTotals(e);
    // 7. first-order loss of live segments
    segmentLoss(e);
    // 8. second and third moment balances (in-loop COUPLING pass inside)
    momentBalances(e);
    // 9. [COUPLING, closing pass for live moments]
    if (couplingActive) coupling::closingMoments(e);
    // 10. moments of the site as a whole
    momentTotals(e);
    // 11. first-order loss of the live moments
    momentLoss(e);
}

}  // namespace qelt::engine
