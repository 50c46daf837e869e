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
void addDEnd(const WorkArrays& e, std::int64_t m, std::int64_t t)
{
    const auto& kA = e.kCouplA;
    const auto& kB = e.kCouplB;
    const auto& L = e.liveEnd;
    const auto& D = e.dEnd;
    double r = e.dEndRate(m, t);
    for (std::int64_t a = 1; a <= e.nSite; ++a)
        for (std::int64_t b = 1; b <= e.nSite; ++b) r += kA(b, a, m) * L(a, t) * L(b, t) - kB(b, a, m) * D(m, t);
    e.dEndRate(m, t) = r;
}

// Live ends (m,t), in-loop pass: gain from D chains of site b broken up (m first), half the
// pair gain of sites a and b into m; loss of (m,t) through kB and as first partner of kA.
double liveEndInLoop(const WorkArrays& e, std::int64_t m, std::int64_t t, double F)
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

// Live ends, closing pass, target (i,t): gain from D chains of site j broken up (i second),
// the other half of the pair gain of sites k and j into i; loss of (i,t) through kB and as
// second partner of kA.
void closingEnds(const WorkArrays& e)
{
    const auto& kA = e.kCouplA;
    const auto& kB = e.kCouplB;
    const auto& L = e.liveEnd;
    const auto& D = e.dEnd;
    for (std::int64_t t = 1; t <= e.nSeg; ++t)
        for (std::int64_t j = 1; j <= e.nSite; ++j)
            for (std::int64_t i = 1; i <= e.nSite; ++i)
                for (std::int64_t k = 1; k <= e.nSite; ++k)
                    e.liveEndRate(i, t) += kB(k, i, j) * D(j, t) - kB(k, j, i) * L(i, t)
                                           + (-kA(k, i, j) * L(i, t) + 0.5 * kA(k, j, i) * L(j, t)) * L(k, t);
}

// D segments of (m,s): gain the segments s that live chains of site k (ends u) carry into
// a coupled chain of site m with a live partner of site j; lose their own share of the D
// chains of m that fall apart.
void addDSeg(const WorkArrays& e, std::int64_t m, std::int64_t s)
{
    const auto& kA = e.kCouplA;
    const auto& kB = e.kCouplB;
    const auto& L = e.liveEnd;
    const auto& S = e.liveSeg;
    const auto& f = e.liveEndFrac;
    const auto& fD = e.dEndFrac;
    double r = e.dSegRate(m, s);
    for (std::int64_t u = 1; u <= e.nSeg; ++u)
        for (std::int64_t j = 1; j <= e.nSite; ++j)
            for (std::int64_t k = 1; k <= e.nSite; ++k)
                r += kA(k, j, m) * S(k, s) * f(k, u) * L(j, u) - kB(k, j, m) * e.dSeg(m, s) * fD(m, u);
    e.dSegRate(m, s) = r;
}

// Live segments (m,s), in-loop pass: gain the segments of D chains of site j broken up (m
// first) and half of those joined from sites k and j into m; lose the segments carried by
// the chains of m removed through kB and taken as first partner of kA.
double liveSegInLoop(const WorkArrays& e, std::int64_t m, std::int64_t s, double G)
{
    const auto& kA = e.kCouplA;
    const auto& kB = e.kCouplB;
    const auto& L = e.liveEnd;
    const auto& S = e.liveSeg;
    const auto& f = e.liveEndFrac;
    const auto& fD = e.dEndFrac;
    for (std::int64_t u = 1; u <= e.nSeg; ++u)
        for (std::int64_t j = 1; j <= e.nSite; ++j)
            for (std::int64_t k = 1; k <= e.nSite; ++k)
                G += kB(m, k, j) * e.dSeg(j, s) * fD(j, u)
                     + 0.5 * kA(k, j, m) * (S(k, s) * L(j, u) * f(k, u) + L(k, u) * S(j, s) * f(j, u))
                     + (-kB(k, j, m) - kA(m, k, j) * L(k, u)) * f(m, u) * S(m, s);
    return G;
}

// Live segments, closing pass, target (i,s): the same gains and losses as the in-loop pass
// with i as the second index of the released chain and of its kA partner.
void closingSegments(const WorkArrays& e)
{
    const auto& kA = e.kCouplA;
    const auto& kB = e.kCouplB;
    const auto& L = e.liveEnd;
    const auto& S = e.liveSeg;
    const auto& f = e.liveEndFrac;
    const auto& fD = e.dEndFrac;
    for (std::int64_t u = 1; u <= e.nSeg; ++u)
        for (std::int64_t s = 1; s <= e.nSeg; ++s)
            for (std::int64_t j = 1; j <= e.nSite; ++j)
                for (std::int64_t i = 1; i <= e.nSite; ++i)
                    for (std::int64_t k = 1; k <= e.nSite; ++k)
                        e.liveSegRate(i, s) +=
                            kB(k, i, j) * e.dSeg(j, s) * fD(j, u)
                            + 0.5 * kA(k, j, i) * (L(k, u) * f(j, u) * S(j, s) + S(k, s) * L(j, u) * f(k, u))
                            - (kA(k, i, j) * L(k, u) + kB(k, j, i)) * S(i, s) * f(i, u);
}

// D moments of site m: gain the moments that live chains of site k (ends u) carry into a
// coupled chain of m with a live partner of site j; lose their share of the D chains of m
// that fall apart.
void addDMoments(const WorkArrays& e, std::int64_t m)
{
    const auto& kA = e.kCouplA;
    const auto& kB = e.kCouplB;
    const auto& L = e.liveEnd;
    const auto& lambda2 = e.liveMom2;
    const auto& lambda3 = e.liveMom3;
    const auto& f = e.liveEndFrac;
    const auto& fD = e.dEndFrac;
    double r3 = e.dMom3Rate(m);
    double r2 = e.dMom2Rate(m);
    for (std::int64_t u = 1; u <= e.nSeg; ++u)
        for (std::int64_t j = 1; j <= e.nSite; ++j)
            for (std::int64_t k = 1; k <= e.nSite; ++k) {
                r3 += f(k, u) * kA(k, j, m) * lambda3(k) * L(j, u) - kB(k, j, m) * e.dMom3(m) * fD(m, u);
                r2 += lambda2(k) * kA(k, j, m) * f(k, u) * L(j, u) - e.dMom2(m) * kB(k, j, m) * fD(m, u);
            }
    e.dMom3Rate(m) = r3;
    e.dMom2Rate(m) = r2;
}

// Live moments of site m, in-loop pass: gain the moments of D chains of site k broken up (m
// first) and half the moments of the chains joined from sites j and k into m (the joined
// chain's moment from both partners' per-end moments f·λ); lose the moments carried by the
// chains of m removed through kB and taken as first partner of kA.
void liveMomentsInLoop(const WorkArrays& e, std::int64_t m)
{
    const auto& kA = e.kCouplA;
    const auto& kB = e.kCouplB;
    const auto& L = e.liveEnd;
    const auto& lambda1 = e.liveMom1;
    const auto& lambda2 = e.liveMom2;
    const auto& lambda3 = e.liveMom3;
    const auto& f = e.liveEndFrac;
    const auto& fD = e.dEndFrac;
    double M3 = e.liveMom3Rate(m);
    double M2 = e.liveMom2Rate(m);
    for (std::int64_t j = 1; j <= e.nSite; ++j)
        for (std::int64_t k = 1; k <= e.nSite; ++k)
            for (std::int64_t u = 1; u <= e.nSeg; ++u) {
                M3 += fD(k, u) * kB(m, j, k) * e.dMom3(k)
                      + 0.5 * kA(j, k, m)
                            * ((L(j, u) * lambda3(k)
                                + 3.0 * (lambda1(j) * lambda2(k) + lambda2(j) * lambda1(k)) * f(j, u))
                                   * f(k, u)
                               + L(k, u) * lambda3(j) * f(j, u))
                      + (-kA(m, j, k) * L(j, u) - kB(j, k, m)) * lambda3(m) * f(m, u);
                M2 += e.dMom2(k) * kB(m, j, k) * fD(k, u)
                      + 0.5 * kA(j, k, m)
                            * ((lambda2(j) * L(k, u) + 2.0 * lambda1(j) * lambda1(k) * f(k, u)) * f(j, u)
                               + f(k, u) * L(j, u) * lambda2(k))
                      + lambda2(m) * (-kA(m, j, k) * L(j, u) - kB(j, k, m)) * f(m, u);
            }
    e.liveMom3Rate(m) = M3;
    e.liveMom2Rate(m) = M2;
}

// Live moments, closing pass, target i: the same gains and losses as the in-loop pass with i
// as the second index of the released chain and of its kA partner.
void closingMoments(const WorkArrays& e)
{
    const auto& kA = e.kCouplA;
    const auto& kB = e.kCouplB;
    const auto& L = e.liveEnd;
    const auto& lambda1 = e.liveMom1;
    const auto& lambda2 = e.liveMom2;
    const auto& lambda3 = e.liveMom3;
    const auto& f = e.liveEndFrac;
    const auto& fD = e.dEndFrac;
    for (std::int64_t u = 1; u <= e.nSeg; ++u)
        for (std::int64_t i = 1; i <= e.nSite; ++i)
            for (std::int64_t j = 1; j <= e.nSite; ++j)
                for (std::int64_t k = 1; k <= e.nSite; ++k) {
                    e.liveMom3Rate(i) +=
                        kB(k, i, j) * e.dMom3(j) * fD(j, u)
                        + 0.5 * kA(k, j, i)
                              * ((lambda3(k) * L(j, u)
                                  + 3.0 * (lambda1(k) * lambda2(j) + lambda2(k) * lambda1(j)) * f(j, u))
                                     * f(k, u)
                                 + L(k, u) * lambda3(j) * f(j, u))
                        + (-kB(k, j, i) - kA(k, i, j) * L(k, u)) * f(i, u) * lambda3(i);
                    e.liveMom2Rate(i) +=
                        e.dMom2(j) * kB(k, i, j) * fD(j, u)
                        + 0.5 * kA(k, j, i)
                              * ((lambda2(j) * L(k, u) + 2.0 * lambda1(k) * lambda1(j) * f(k, u)) * f(j, u)
                                 + L(j, u) * f(k, u) * lambda2(k))
                        + lambda2(i) * (-kB(k, j, i) - kA(k, i, j) * L(k, u)) * f(i, u);
                }
}

}  // namespace qelt::engine::coupling
