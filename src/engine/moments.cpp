// Second and third moment balances of the chain-length distribution, per site type, for the
// live, D and A chains and for the site's chains as a whole.
//
// Where a reaction acts on the chains of site a ending in segment t, those chains are taken
// to carry the moment f(a,t)·λk(a) (the site's moment shared among its end segments in
// proportion to its live ends): the carried quantity of the moving chain.
//
// Notation: L = liveEnd, λ1 = liveMom1, λ2 = liveMom2, λ3 = liveMom3, f, fD, fA = liveEndFrac,
// dEndFrac, aEndFrac; C_l monomer concentrations, C_g exchange agents.
#include "engine/balance_terms.h"
#include "engine/coupling.h"
#include "engine/phases.h"

namespace qelt::engine {

void momentBalances(const WorkArrays& e)
{
    const auto& L = e.liveEnd;
    const auto& lambda1 = e.liveMom1;
    const auto& lambda2 = e.liveMom2;
    const auto& lambda3 = e.liveMom3;
    const auto& f = e.liveEndFrac;
    const auto& fD = e.dEndFrac;
    const auto& fA = e.aEndFrac;
    const std::int64_t mon = monomerBase(e);
    const std::int64_t agents = exchAgentBase(e);

    for (std::int64_t m = 1; m <= e.nSite; ++m) {
        // 1. D and A moments. COUPLING: the D chains of m gain the moments live chains carry
        // into them and lose their share on breaking up; A chains get nothing. ASSOCIATION:
        // D chains gain the moments the associating ends (m,t) carry; A chains gain the
        // moments of the chain joined from two live chains ending in t, kAssoc·(λ0·λ2 + λ1·λ1)
        // and kAssoc·(λ0·λ3 + 3·λ1·λ2) in per-end moments f·λk with λ0 = L; both lose their
        // share on dissociation.
        if (e.nSeg >= 1) {
            if (e.siteCouplingFlag) {
                coupling::addDMoments(e, m);
            } else {
                double d3 = e.dMom3Rate(m);
                double d2 = e.dMom2Rate(m);
                for (std::int64_t t = 1; t <= e.nSeg; ++t) {
                    d3 += L(m, t) * f(m, t) * e.kAssoc(m, t) * lambda3(m) - fD(m, t) * e.kDissoc(m, t) * e.dMom3(m);
                    d2 += lambda2(m) * e.kAssoc(m, t) * f(m, t) * L(m, t) - e.dMom2(m) * e.kDissoc(m, t) * fD(m, t);
                }
                e.dMom3Rate(m) = d3;
                e.dMom2Rate(m) = d2;
                double a3 = e.aMom3Rate(m);
                double a2 = e.aMom2Rate(m);
                for (std::int64_t t = 1; t <= e.nSeg; ++t) {
                    a3 += e.kAssoc(m, t) * (L(m, t) * lambda3(m) + 3.0 * lambda1(m) * lambda2(m) * f(m, t)) * f(m, t)
                          - e.kDissoc(m, t) * e.aMom3(m) * fA(m, t);
                    a2 += (lambda2(m) * L(m, t) + lambda1(m) * lambda1(m) * f(m, t)) * f(m, t) * e.kAssoc(m, t)
                          - e.aMom2(m) * e.kDissoc(m, t) * fA(m, t);
                }
                e.aMom3Rate(m) = a3;
                e.aMom2Rate(m) = a2;
            }
        }

        // 2. New chains of length one add one to every moment.
        double R = 0.0;
        for (std::int64_t l = 1; l <= e.nMon; ++l) R += newChainRate(e, m, l);
        double M2 = R;
        double M3 = R;

        // 3. Propagation of (m,t) with monomer l lengthens the chain by one:
        // x² gains 2x + 1, x³ gains 3x² + 3x + 1.
        for (std::int64_t l = 1; l <= e.nMon; ++l)
            for (std::int64_t t = 1; t <= e.nSeg; ++t) {
                const double kpC = e.kProp(m, t, l) * e.conc(mon + l);
                M2 += (2.0 * f(m, t) * lambda1(m) + L(m, t)) * kpC;
                M3 += kpC * (L(m, t) + f(m, t) * ((lambda2(m) + lambda1(m)) * 3.0));
            }

        // 4. End exchange with partner (b,u): a chain of m moves to b with the moments it
        // carries, and a chain of b moves to m.
        for (std::int64_t t = 1; t <= e.nSeg; ++t)
            for (std::int64_t b = 1; b <= e.nSite; ++b)
                for (std::int64_t u = 1; u <= e.nSeg; ++u) {
                    M3 += -e.kEndExch(m, t, b, u) * lambda3(m) * f(m, t) * L(b, u)
                          + e.kEndExch(b, t, m, u) * f(b, t) * lambda3(b) * L(m, u);
                    M2 += -e.kEndExch(m, t, b, u) * lambda2(m) * f(m, t) * L(b, u)
                          + e.kEndExch(b, t, m, u) * f(b, t) * lambda2(b) * L(m, u);
                }

        // 5. Site conversion by exchange agent g between m and b, forward and reverse (with p0
        // of the source site where flagged).
        for (std::int64_t t = 1; t <= e.nSeg; ++t)
            for (std::int64_t b = 1; b <= e.nSite; ++b)
                for (std::int64_t g = 1; g <= e.nExchAgent; ++g) {
                    const double Cg = e.conc(agents + g);
                    const double p0Fwd = flagged(e.agentConvP0Flag(m, t, b, g), e.p0(m));
                    const double p0Back = flagged(e.agentConvP0Flag(b, t, m, g), e.p0(b));
                    M3 += Cg
                              * (-e.kAgentConv(m, t, b, g) * f(m, t) * lambda3(m)
                                 + e.kAgentConv(b, t, m, g) * f(b, t) * lambda3(b))
                          + e.kAgentConvRev(m, t, b, g) * f(b, t) * lambda3(b) * p0Fwd
                          - e.kAgentConvRev(b, t, m, g) * f(m, t) * lambda3(m) * p0Back;
                    M2 += Cg
                              * (-e.kAgentConv(m, t, b, g) * f(m, t) * lambda2(m)
                                 + e.kAgentConv(b, t, m, g) * f(b, t) * lambda2(b))
                          + e.kAgentConvRev(m, t, b, g) * f(b, t) * lambda2(b) * p0Fwd
                          - e.kAgentConvRev(b, t, m, g) * f(m, t) * lambda2(m) * p0Back;
                }

        // 6. Spontaneous site conversion between m and b, forward and reverse (with cion of
        // the target site where flagged).
        for (std::int64_t t = 1; t <= e.nSeg; ++t)
            for (std::int64_t b = 1; b <= e.nSite; ++b) {
                const double cionFwd = flagged(e.siteConvCionFlag(m, t, b), e.cion(b));
                const double cionBack = flagged(e.siteConvCionFlag(b, t, m), e.cion(m));
                M3 += -e.kSiteConv(m, t, b) * f(m, t) * lambda3(m) + e.kSiteConv(b, t, m) * f(b, t) * lambda3(b)
                      + e.kSiteConvRev(m, t, b) * f(b, t) * lambda3(b) * cionFwd
                      - e.kSiteConvRev(b, t, m) * f(m, t) * lambda3(m) * cionBack;
                M2 += -e.kSiteConv(m, t, b) * f(m, t) * lambda2(m) + e.kSiteConv(b, t, m) * f(b, t) * lambda2(b)
                      + e.kSiteConvRev(m, t, b) * f(b, t) * lambda2(b) * cionFwd
                      - e.kSiteConvRev(b, t, m) * f(m, t) * lambda2(m) * cionBack;
            }

        // 7. Transfer to monomer l with site change: the old chain of m moves to b with its
        // moments, and an old chain of b moves to m.
        for (std::int64_t t = 1; t <= e.nSeg; ++t)
            for (std::int64_t b = 1; b <= e.nSite; ++b)
                for (std::int64_t l = 1; l <= e.nMon; ++l) {
                    const double Cl = e.conc(mon + l);
                    M3 += (-e.kTransMonSite(m, t, b, l) * lambda3(m) * f(m, t)
                           + e.kTransMonSite(b, t, m, l) * f(b, t) * lambda3(b))
                          * Cl;
                    M2 += (-e.kTransMonSite(m, t, b, l) * lambda2(m) * f(m, t)
                           + e.kTransMonSite(b, t, m, l) * f(b, t) * lambda2(b))
                          * Cl;
                }

        // 8. Live chains lose what the D chains gained by ASSOCIATION; with COUPLING they take
        // the in-loop pass instead.
        e.liveMom2Rate(m) = M2;
        e.liveMom3Rate(m) = M3;
        if (e.siteCouplingFlag) {
            coupling::liveMomentsInLoop(e, m);
        } else {
            e.liveMom2Rate(m) = M2 - e.dMom2Rate(m);
            e.liveMom3Rate(m) = M3 - e.dMom3Rate(m);
        }
    }
}

// The site's moments: those of its live and A chains (D chains are already counted among them).
void momentTotals(const WorkArrays& e)
{
    for (std::int64_t m = 1; m <= e.nSite; ++m) e.siteMom3Rate(m) = e.liveMom3Rate(m) + e.aMom3Rate(m);
    for (std::int64_t m = 1; m <= e.nSite; ++m) e.siteMom2Rate(m) = e.liveMom2Rate(m) + e.aMom2Rate(m);
}

// Live chains ending in u that terminate or transfer leave the live population with the
// moments they carry; the site totals keep them.
void momentLoss(const WorkArrays& e)
{
    const auto& lambda2 = e.liveMom2;
    const auto& lambda3 = e.liveMom3;
    const auto& f = e.liveEndFrac;
    for (std::int64_t m = 1; m <= e.nSite; ++m)
        for (std::int64_t u = 1; u <= e.nSeg; ++u) {
            e.liveMom2Rate(m) += lambda2(m) * e.endLossCoef(m, u) * f(m, u);
            e.liveMom3Rate(m) += e.endLossCoef(m, u) * lambda3(m) * f(m, u);
        }
}

}  // namespace qelt::engine
