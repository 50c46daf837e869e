/*
 * Tests gathered reaction data against two consistency rules and hands violations to the host's
 * report call; neither check returns a status or changes an array, so gatherRateTables carries on
 * with the values it has.
 */
#include "inputs/reaction_checks.h"

#include <cmath>

#include "host/host.h"

namespace qelt::inputs {

namespace {
constexpr double kMolWeightTolerance = 0.01;  // [kg/kmol], absolute
}  // namespace

// Reads initDissOrder, so it must run after that table is gathered; gatherRateTables calls it
// before its early return for nSite < 1.
void checkInitDissocStoichiometry(const Counts& counts, const WorkArrays& ws)
{
    for (std::int64_t i = 1; i <= counts.nAssocInit; ++i) {
        // Initiator weights follow those of the nAssocInit associated initiators in molWeight,
        // hence the shifted index.
        for (std::int64_t j = 1; j <= counts.nInit; ++j) {
            // One associated initiator i yields initDissOrder(i, j) initiators j.
            const double d =
                ws.molWeight(i) - static_cast<double>(ws.initDissOrder(i, j)) * ws.molWeight(counts.nAssocInit + j);
            // With weights 200.00 and 100.01 and order 2, d is -0.02, which is reported.
            if (std::fabs(d) > kMolWeightTolerance) {
                host::report(host::inputCheck(1, 5),
                             {{6, {"**ERROR - The Stoichiometry and MW for INIT-DISSOC", " reaction are"}},
                              {16, {"inconsistent. Please use a", " property paragraph to enter the"}},
                              {16, {"correct molecular", " weights for ASSOCIATED INITIATOR and"}},
                              {16, {"INITIATOR and run the simulation again."}}});
            }
        }
    }
}

void checkCouplingExclusion(bool assocFlag, bool siteCouplingFlag)
{
    // Either family alone, or neither, passes silently.
    if (!(assocFlag && siteCouplingFlag)) return;
    host::report(host::inputCheck(0, 6), {{6, {"**ERROR - You can use only one of the following", " reactions : "}},
                                          {16, {"COUPLING, ASSOCIATION.", " ASSOCIATION reaction is a "}},
                                          {16, {"subset of", " COUPLING reaction. You may have to close"}},
                                          {16, {"and reopen the case file."}}});
}

}  // namespace qelt::inputs
