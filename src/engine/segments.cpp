// Segment-flow balances: the segments of each type s in the live, D and A chains of every
// site type m, and in the site's chains as a whole.
//
// A reaction that starts a chain adds one segment of the monomer it consumes; propagation
// adds one segment; a reaction that moves a live chain to another site type moves the
// segments that the chain carries. The chains of site a ending in segment t are taken to
// carry f(a,t)·S(a,s) segments of type s (the site's live segments shared among its end
// segments in proportion to its live ends): the carried quantity.
//
// Notation: L = liveEnd, S = liveSeg, f, fD, fA = liveEndFrac, dEndFrac, aEndFrac; C_s, C_l
// monomer concentrations (segment s belongs to monomer s), C_j initiators, C_g exchange agents.
#include "engine/balance_terms.h"
#include "engine/coupling.h"
#include "engine/phases.h"

namespace qelt::engine {

void segmentBalances(const WorkArrays& e)
{
    const auto& L = e.liveEnd;
    const auto& S = e.liveSeg;
    const auto& f = e.liveEndFrac;
    const auto& fD = e.dEndFrac;
    const auto& fA = e.aEndFrac;
    const std::int64_t mon = monomerBase(e);
    const std::int64_t agents = exchAgentBase(e);

    for (std::int64_t m = 1; m <= e.nSite; ++m) {
        for (std::int64_t s = 1; s <= e.nSeg; ++s) {
            const double Cs = e.conc(mon + s);

            // 1. D and A segments. COUPLING: the D chains of m gain what live chains carry into
            // them and lose what falls apart; A chains get nothing. ASSOCIATION: two live ends
            // (m,t) associate, D and A chains gain the segments those chains carry and lose
            // their own share on dissociation.
            if (e.siteCouplingFlag) {
                coupling::addDSeg(e, m, s);
            } else {
                double d = e.dSegRate(m, s);
                for (std::int64_t t = 1; t <= e.nSeg; ++t)
                    d += e.kAssoc(m, t) * S(m, s) * f(m, t) * L(m, t) - e.kDissoc(m, t) * e.dSeg(m, s) * fD(m, t);
                e.dSegRate(m, s) = d;
                double a = e.aSegRate(m, s);
                for (std::int64_t t = 1; t <= e.nSeg; ++t)
                    a += e.kAssoc(m, t) * S(m, s) * f(m, t) * L(m, t) - e.kDissoc(m, t) * e.aSeg(m, s) * fA(m, t);
                e.aSegRate(m, s) = a;
            }

            // 2. New chains of one segment s: initiation from p0, pt0 and initiators, transfer
            // to monomer s, with and without a site change.
            double G = newChainRate(e, m, s);

            // 3. Propagation with monomer s: each live end (m,t) gains a segment s.
            for (std::int64_t t = 1; t <= e.nSeg; ++t) G += e.kProp(m, t, s) * Cs * L(m, t);

            // 4. End exchange (a,t) with partner (b,u) -> (b,t): a chain of m moves to b with the
            // segments it carries, and a chain of b moves to m.
            for (std::int64_t u = 1; u <= e.nSeg; ++u)
                for (std::int64_t t = 1; t <= e.nSeg; ++t)
                    for (std::int64_t b = 1; b <= e.nSite; ++b)
                        G += -e.kEndExch(m, t, b, u) * f(m, t) * S(m, s) * L(b, u)
                             + S(b, s) * f(b, t) * e.kEndExch(b, t, m, u) * L(m, u);

            // 5. Site conversion by exchange agent g: chains of m move to b (forward) and come
            // back (reverse, with p0 of the source site where flagged), and likewise from b to m.
            for (std::int64_t t = 1; t <= e.nSeg; ++t)
                for (std::int64_t b = 1; b <= e.nSite; ++b)
                    for (std::int64_t g = 1; g <= e.nExchAgent; ++g) {
                        const double Cg = e.conc(agents + g);
                        G += Cg * (-e.kAgentConv(m, t, b, g) * f(m, t) * S(m, s) + e.kAgentConv(b, t, m, g) * S(b, s) * f(b, t))
                             + e.kAgentConvRev(m, t, b, g) * S(b, s) * f(b, t) * flagged(e.agentConvP0Flag(m, t, b, g), e.p0(m))
                             - e.kAgentConvRev(b, t, m, g) * f(m, t) * S(m, s) * flagged(e.agentConvP0Flag(b, t, m, g), e.p0(b));
                    }

            // 6. Spontaneous site conversion between m and b, forward and reverse (with cion of
            // the target site where flagged).
            for (std::int64_t t = 1; t <= e.nSeg; ++t)
                for (std::int64_t b = 1; b <= e.nSite; ++b)
                    G += -e.kSiteConv(m, t, b) * S(m, s) * f(m, t) + e.kSiteConv(b, t, m) * S(b, s) * f(b, t)
                         + e.kSiteConvRev(m, t, b) * S(b, s) * f(b, t) * flagged(e.siteConvCionFlag(m, t, b), e.cion(b))
                         - e.kSiteConvRev(b, t, m) * S(m, s) * f(m, t) * flagged(e.siteConvCionFlag(b, t, m), e.cion(m));

            // 7. Transfer to monomer l with site change: the old chain of m moves to b with its
            // segments, and an old chain of b moves to m.
            for (std::int64_t t = 1; t <= e.nSeg; ++t)
                for (std::int64_t l = 1; l <= e.nMon; ++l)
                    for (std::int64_t b = 1; b <= e.nSite; ++b)
                        G += (-e.kTransMonSite(m, t, b, l) * f(m, t) * S(m, s) + S(b, s) * f(b, t) * e.kTransMonSite(b, t, m, l))
                             * e.conc(mon + l);

            // 8. Live chains lose what the D chains gained by ASSOCIATION; with COUPLING they
            // take the in-loop pass instead.
            if (e.siteCouplingFlag)
                G = coupling::liveSegInLoop(e, m, s, G);
            else
                G -= e.dSegRate(m, s);

            // 9.
            e.liveSegRate(m, s) = G;
        }
    }
}

// The site's segments: those of its live and A chains. D chains are not added; they are
// already counted among the live or A chains.
void segmentTotals(const WorkArrays& e)
{
    for (std::int64_t s = 1; s <= e.nSeg; ++s)
        for (std::int64_t m = 1; m <= e.nSite; ++m) e.segRate(m, s) = e.liveSegRate(m, s) + e.aSegRate(m, s);
}

// Live chains ending in u that terminate or transfer leave the live population with the
// segments they carry; the site totals keep them.
void segmentLoss(const WorkArrays& e)
{
    const auto& S = e.liveSeg;
    const auto& f = e.liveEndFrac;
    for (std::int64_t s = 1; s <= e.nSeg; ++s)
        for (std::int64_t u = 1; u <= e.nSeg; ++u)
            for (std::int64_t m = 1; m <= e.nSite; ++m)
                e.liveSegRate(m, s) = S(m, s) * e.endLossCoef(m, u) * f(m, u) + e.liveSegRate(m, s);
}

}  // namespace qelt::engine
