// Completion of the live-end rates: the rate of the site's number of chains, the first-order
// loss of live ends, and the dyads that propagation forms.
#include "engine/balance_terms.h"
#include "engine/phases.h"

namespace qelt::engine {

// Every chain of site m counts once, live or associated: siteMom0Rate(m) sums the live- and
// A-end rates over the end segments as they stand before the loss, so ends that terminate or
// transfer stay counted (as dead chains). D ends do not enter. Then live ends (m,t) lose
// endLossCoef(m,t)·L(m,t) to termination, spontaneous transfer and transfer to monomer or
// agents.
void siteMom0AndEndLoss(const WorkArrays& e)
{
    const auto& L = e.liveEnd;
    for (std::int64_t m = 1; m <= e.nSite; ++m) {
        double R = 0.0;
        for (std::int64_t t = 1; t <= e.nSeg; ++t) {
            R = (R + e.liveEndRate(m, t)) + e.aEndRate(m, t);
            e.liveEndRate(m, t) = e.liveEndRate(m, t) + e.endLossCoef(m, t) * L(m, t);
        }
        e.siteMom0Rate(m) = R;
    }
}

// Propagation of an end t with monomer l forms the dyad (l behind t): dyadRate(l,t) is the
// propagation rate summed over all site types. It is not symmetric; the caller folds the two
// orders of a pair of different segments into one entry.
void dyadRates(const WorkArrays& e)
{
    const auto& L = e.liveEnd;
    const std::int64_t mon = monomerBase(e);
    for (std::int64_t t = 1; t <= e.nMon; ++t)
        for (std::int64_t l = 1; l <= e.nMon; ++l) {
            const double Cl = e.conc(mon + l);
            double d = 0.0;
            for (std::int64_t m = 1; m <= e.nSite; ++m) d += e.kProp(m, t, l) * Cl * L(m, t);
            e.dyadRate(l, t) = d;
        }
}

}  // namespace qelt::engine
