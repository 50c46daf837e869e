// Phase 2 of the rate engine: per-site totals of the live chain state, the fraction of each
// population's chain ends that carry end segment t, and the clearing of the rate arrays
// that later phases add to.
//
// For site type m:
//     liveMom0(m) = sum_t L(m,t)            live chain ends [kmol/m^3]
//     liveMom1(m) = sum_t liveSeg(m,t)      first moment of the live chains [kmol/m^3]
//     liveEndFrac(m,t) = L(m,t) / sum_t L(m,t),  dEndFrac likewise with D, aEndFrac with A
// A fraction is a true division by the total; a total that is not greater than zero (zero,
// negative or not a number) gives fractions of zero for every t of that site and population.
#include <cstdint>

#include "engine/phases.h"

namespace qelt::engine {

void siteTotals(const WorkArrays& e)
{
    const auto& L = e.liveEnd;
    const auto& D = e.dEnd;
    const auto& A = e.aEnd;

    for (std::int64_t m = 1; m <= e.nSite; ++m) {
        // Step 1: the D and A moment rates start from zero; later phases add to them.
        e.dMom2Rate(m) = 0.0;
        e.aMom2Rate(m) = 0.0;
        e.dMom3Rate(m) = 0.0;
        e.aMom3Rate(m) = 0.0;

        // Step 2: no end segments, no live chains.
        if (e.nSeg < 1) {
            e.liveMom1(m) = 0.0;
            e.liveMom0(m) = 0.0;
            continue;
        }

        // Step 3: clear the per-segment accumulators and total the three end populations
        // and the live segments over the end segments.
        double SL = 0.0;
        double SD = 0.0;
        double SA = 0.0;
        double S1 = 0.0;
        for (std::int64_t t = 1; t <= e.nSeg; ++t) {
            e.dSegRate(m, t) = 0.0;
            e.aEndRate(m, t) = 0.0;
            e.aSegRate(m, t) = 0.0;
            e.dEndRate(m, t) = 0.0;
            SL += L(m, t);
            SD += D(m, t);
            SA += A(m, t);
            S1 += e.liveSeg(m, t);
        }

        // Step 4: zeroth and first moment of the live chains of site m.
        e.liveMom1(m) = S1;
        e.liveMom0(m) = SL;

        // Step 5: end-segment fractions of live, D and A chain ends.
        for (std::int64_t t = 1; t <= e.nSeg; ++t) {
            e.liveEndFrac(m, t) = SL > 0.0 ? L(m, t) / SL : 0.0;
            e.dEndFrac(m, t) = SD > 0.0 ? D(m, t) / SD : 0.0;
            e.aEndFrac(m, t) = SA > 0.0 ? A(m, t) / SA : 0.0;
        }
    }
}

}  // namespace qelt::engine
