// COUPLING: two live chains join into one chain of the D population, and D chains fall apart
// into live chains again. Every COUPLING term of the chain balances lives in this file.
//
// Index roles of the two rate-constant arrays, the same in every term below:
//   kA(a,b,c)·L(a)·L(b)  forms chains of site type c from live chains of site types a and b;
//   kB(a,b,c)            removes chains of site type c.
// So a live chain of site a is lost through kA as the first partner (kA(a,·,·)) and as the
// second partner (kA(·,a,·)); a D chain of site c breaks up into live chains of the first and
// the second site index of kB(·,·,c).
//
// The live balances receive the terms in two passes. The in-loop pass runs inside the
// per-site loops of the live-end, segment and moment balances and continues their running
// value; the closing pass runs once after each of those loops over all targets. They share
// the pair gain (half in each pass) and the kB loss, and differ in which index of kA the
// target's own chain takes (first in the in-loop pass, second in the closing pass) and in
// which index of kB the released live chain takes.
//
// Notation: L = liveEnd, D = dEnd, S = liveSeg, λ1 = liveMom1, λ2 = liveMom2, λ3 = liveMom3,
// f = liveEndFrac, fD = dEndFrac. Loops run first-named index outermost, each term added in
// the order written.
#include "engine/coupling.h"

namespace qelt::engine::coupling {

// D ends of (m,t) gain the chains that two live ends of segment t form at site m, and lose
// those that fall apart again.
void addDEnd(const EngineArgs& e, std::int64_t m, std::int64_t t)
{
    const auto& kA = e.kCouplA;
    const auto& kB = e.kCouplB;
    const auto& L = e.liveEnd;
    const auto& D = e.dEnd;
    double r = e.dEndRate(m, t);
    for (std::int64_t a = 1; a <= e.nSite; ++a)
        for (std::int64_t b = 1; b <= e.nSite; ++b)
            r += kA(b, a, m) * L(a, t) * L(b, t) - kB(b, a, m) * D(m, t);
    e.dEndRate(m, t) = r;
}

// Live ends (m,t), in-loop pass: gain from D chains of site b broken up (m first), half the
// pair gain of sites a and b into m; loss of (m,t) through kB and as first partner of kA.
double liveEndInLoop(const EngineArgs& e, std::int64_t m, std::int64_t t, double F)
{
    const auto& kA = e.kCouplA;
    const auto& kB = e.kCouplB;
    const auto& L = e.liveEnd;
    const auto& D = e.dEnd;
    for (std::int64_t b = 1; b <= e.nSite; ++b)
        for (std::int64_t a = 1; a <= e.nSite; ++a)
            F += kB(m, a, b) * D(b, t) + 0.5 * kA(a, b, m) * L(a, t) * L(b, t)
                 + (-kB(a, b, m) - kA(m, a, b) * L(a, t)) * L(m, t);
    return F;
}

void closingEnds(const EngineArgs&) {}
void addDSeg(const EngineArgs&, std::int64_t, std::int64_t) {}
double liveSegInLoop(const EngineArgs&, std::int64_t, std::int64_t, double G) { return G; }
void closingSegments(const EngineArgs&) {}
void addDMoments(const EngineArgs&, std::int64_t) {}
void liveMomentsInLoop(const EngineArgs&, std::int64_t) {}
void closingMoments(const EngineArgs&) {}

}  // namespace qelt::engine::coupling
