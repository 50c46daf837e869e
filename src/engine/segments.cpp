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
namespace {

/// Segments whose balances advance side by side.
constexpr std::int64_t kSegmentBlock = 8;

}  // namespace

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
        // 1. D and A segments. COUPLING: the D chains of m gain what live chains carry into
        // them and lose what falls apart; A chains get nothing. ASSOCIATION: two live ends
        // (m,t) associate, D and A chains gain the segments those chains carry and lose
        // their own share on dissociation.
        for (std::int64_t s = 1; s <= e.nSeg; ++s) {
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
        }

        // Steps 2 to 9 build the running value G of every segment s of m. The values of
        // different s are independent sums: they advance side by side, a block of segments
        // at a time, each taking its terms in the documented order, and the factors that do
        // not depend on s are formed once per term instead of once per segment.
        for (std::int64_t s0 = 1; s0 <= e.nSeg; s0 += kSegmentBlock) {
            const int nb = static_cast<int>(e.nSeg - s0 + 1 < kSegmentBlock ? e.nSeg - s0 + 1 : kSegmentBlock);
            double G[kSegmentBlock], Sm[kSegmentBlock], Cs[kSegmentBlock];
            for (int k = 0; k < nb; ++k) {
                Sm[k] = S(m, s0 + k);
                Cs[k] = e.conc(mon + s0 + k);
            }

            // 2. New chains of one segment s: initiation from p0, pt0 and initiators, transfer
            // to monomer s, with and without a site change.
            for (int k = 0; k < nb; ++k) G[k] = newChainRate(e, m, s0 + k);

            // 3. Propagation with monomer s: each live end (m,t) gains a segment s.
            for (std::int64_t t = 1; t <= e.nSeg; ++t) {
                const double Lmt = L(m, t);
                for (int k = 0; k < nb; ++k) G[k] += e.kProp(m, t, s0 + k) * Cs[k] * Lmt;
            }

            // 4. End exchange (a,t) with partner (b,u) -> (b,t): a chain of m moves to b with
            // the segments it carries, and a chain of b moves to m:
            //     G += -kEndExch(m,t,b,u) f(m,t) S(m,s) L(b,u) + S(b,s) f(b,t) kEndExch(b,t,m,u) L(m,u)
            for (std::int64_t u = 1; u <= e.nSeg; ++u) {
                const double Lmu = L(m, u);
                for (std::int64_t t = 1; t <= e.nSeg; ++t) {
                    const double fmt = f(m, t);
                    for (std::int64_t b = 1; b <= e.nSite; ++b) {
                        const double out = -e.kEndExch(m, t, b, u) * fmt, Lbu = L(b, u);
                        const double in = e.kEndExch(b, t, m, u), fbt = f(b, t);
                        for (int k = 0; k < nb; ++k) G[k] += out * Sm[k] * Lbu + S(b, s0 + k) * fbt * in * Lmu;
                    }
                }
            }

            // 5. Site conversion by exchange agent g: chains of m move to b (forward) and come
            // back (reverse, with p0 of the source site where flagged), and likewise from b to m:
            //     G += C_g (-kAgentConv(m,t,b,g) f(m,t) S(m,s) + kAgentConv(b,t,m,g) S(b,s) f(b,t))
            //          + kAgentConvRev(m,t,b,g) S(b,s) f(b,t) [p0(m)] - kAgentConvRev(b,t,m,g) f(m,t) S(m,s) [p0(b)]
            for (std::int64_t t = 1; t <= e.nSeg; ++t) {
                const double fmt = f(m, t);
                for (std::int64_t b = 1; b <= e.nSite; ++b) {
                    const double fbt = f(b, t);
                    for (std::int64_t g = 1; g <= e.nExchAgent; ++g) {
                        const double Cg = e.conc(agents + g);
                        const double out = -e.kAgentConv(m, t, b, g) * fmt, in = e.kAgentConv(b, t, m, g);
                        const double back = e.kAgentConvRev(m, t, b, g);
                        const double backP0 = flagged(e.agentConvP0Flag(m, t, b, g), e.p0(m));
                        const double away = e.kAgentConvRev(b, t, m, g) * fmt;
                        const double awayP0 = flagged(e.agentConvP0Flag(b, t, m, g), e.p0(b));
                        for (int k = 0; k < nb; ++k) {
                            const double Sb = S(b, s0 + k);
                            G[k] +=
                                Cg * (out * Sm[k] + in * Sb * fbt) + back * Sb * fbt * backP0 - away * Sm[k] * awayP0;
                        }
                    }
                }
            }

            // 6. Spontaneous site conversion between m and b, forward and reverse (with cion of
            // the target site where flagged):
            //     G += -kSiteConv(m,t,b) S(m,s) f(m,t) + kSiteConv(b,t,m) S(b,s) f(b,t)
            //          + kSiteConvRev(m,t,b) S(b,s) f(b,t) [cion(b)] - kSiteConvRev(b,t,m) S(m,s) f(m,t) [cion(m)]
            for (std::int64_t t = 1; t <= e.nSeg; ++t) {
                const double fmt = f(m, t);
                for (std::int64_t b = 1; b <= e.nSite; ++b) {
                    const double fbt = f(b, t);
                    const double out = -e.kSiteConv(m, t, b), in = e.kSiteConv(b, t, m);
                    const double back = e.kSiteConvRev(m, t, b), away = e.kSiteConvRev(b, t, m);
                    const double backCion = flagged(e.siteConvCionFlag(m, t, b), e.cion(b));
                    const double awayCion = flagged(e.siteConvCionFlag(b, t, m), e.cion(m));
                    for (int k = 0; k < nb; ++k) {
                        const double Sb = S(b, s0 + k);
                        G[k] += out * Sm[k] * fmt + in * Sb * fbt + back * Sb * fbt * backCion
                                - away * Sm[k] * fmt * awayCion;
                    }
                }
            }

            // 7. Transfer to monomer l with site change: the old chain of m moves to b with its
            // segments, and an old chain of b moves to m:
            //     G += (-kTransMonSite(m,t,b,l) f(m,t) S(m,s) + S(b,s) f(b,t) kTransMonSite(b,t,m,l)) C_l
            for (std::int64_t t = 1; t <= e.nSeg; ++t) {
                const double fmt = f(m, t);
                for (std::int64_t l = 1; l <= e.nMon; ++l) {
                    const double Cl = e.conc(mon + l);
                    for (std::int64_t b = 1; b <= e.nSite; ++b) {
                        const double out = -e.kTransMonSite(m, t, b, l) * fmt, fbt = f(b, t);
                        const double in = e.kTransMonSite(b, t, m, l);
                        for (int k = 0; k < nb; ++k) G[k] += (out * Sm[k] + S(b, s0 + k) * fbt * in) * Cl;
                    }
                }
            }

            for (int k = 0; k < nb; ++k) {
                const std::int64_t s = s0 + k;
                // 8. Live chains lose what the D chains gained by ASSOCIATION; with COUPLING
                // they take the in-loop pass instead.
                if (e.siteCouplingFlag)
                    G[k] = coupling::liveSegInLoop(e, m, s, G[k]);
                else
                    G[k] -= e.dSegRate(m, s);
                // 9.
                e.liveSegRate(m, s) = G[k];
            }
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
