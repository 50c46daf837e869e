// Polymer balances of the rate engine: live-end completion and site zeroth moment, dyads,
// ASSOCIATION and COUPLING in the segment and moment balances. Each case runs the whole
// engine with rate constants given at their reference temperature; expected values are
// derived by hand or from the reactions as events (which chain is lost, which is formed).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine_balances_fixture.h"

namespace qelt {
namespace {

using balances_test::atReferenceTemperature;
using balances_test::runEngine;
using balances_test::smallCounts;

// ---------------------------------------------------------------------------------------
// Pure termination: live chains are lost, the site keeps them as dead chains.

struct TerminationCase {
    const char* name;
    void (*set)(WorkStorage&);  // a first-order loss of ends (1,1) with coefficient -2 per unit time
};

const TerminationCase kTerminations[] = {
    {"TerminationWithCionFlagOff", [](WorkStorage& s) { s.args.termCionK0(1, 1) = 2.0; }},
    {"TerminationConsumingCion",
     [](WorkStorage& s) {
         s.args.termCionK0(1, 1) = 0.5;
         s.args.termCionFlag(1, 1) = 1;
         s.args.cion(1) = 4.0;  // -cion k = -2
     }},
    {"SpontaneousTransfer", [](WorkStorage& s) { s.args.spontTransK0(1, 1) = 2.0; }},
    {"TerminatingAgentOfOrderTwo",
     [](WorkStorage& s) {
         s.args.termAgentK0(1, 1, 1) = 0.5;
         s.args.termAgentOrder(1, 1, 1) = 2.0;
         s.args.conc(s.termAgentPos(1)) = 2.0;  // -k C^2 = -2
     }},
};

void PrintTo(const TerminationCase& c, std::ostream* os) { *os << c.name; }

class PureTermination : public ::testing::TestWithParam<TerminationCase> {};

TEST_P(PureTermination, LiveChainsFallWhileTheSiteTotalsStay)
{
    // Site 1 with two end segments, L = (1, 3): f = (1/4, 3/4); only ends (1,1) terminate,
    // with coefficient E = -2. Site 2 has no chains and no reactions.
    WorkStorage s(smallCounts(2, 2, 0, 1));
    atReferenceTemperature(s);
    GetParam().set(s);
    auto& a = s.args;
    auto L = a.liveEnd;
    auto S = a.liveSeg;
    L(1, 1) = 1.0;
    L(1, 2) = 3.0;
    S(1, 1) = 6.0;
    S(1, 2) = 10.0;
    a.liveMom2(1) = 40.0;
    a.liveMom3(1) = 320.0;
    runEngine(s);

    // Ends: E·L at (1,1); the chains lost carry f(1,1)·E = -1/2 of every live quantity.
    EXPECT_EQ(a.liveEndRate(1, 1), -2.0);
    EXPECT_EQ(a.liveEndRate(1, 2), 0.0);
    EXPECT_EQ(a.liveSegRate(1, 1), -3.0);
    EXPECT_EQ(a.liveSegRate(1, 2), -5.0);
    EXPECT_EQ(a.liveMom2Rate(1), -20.0);
    EXPECT_EQ(a.liveMom3Rate(1), -160.0);
    for (std::int64_t m = 1; m <= 2; ++m) {
        EXPECT_EQ(a.siteMom0Rate(m), 0.0) << "site " << m;
        EXPECT_EQ(a.segRate(m, 1), 0.0) << "site " << m;
        EXPECT_EQ(a.segRate(m, 2), 0.0) << "site " << m;
        EXPECT_EQ(a.siteMom2Rate(m), 0.0) << "site " << m;
        EXPECT_EQ(a.siteMom3Rate(m), 0.0) << "site " << m;
    }
    EXPECT_EQ(a.liveEndRate(2, 1), 0.0);
    EXPECT_EQ(a.liveMom2Rate(2), 0.0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, PureTermination, ::testing::ValuesIn(kTerminations),
                         [](const auto& c) { return std::string(c.param.name); });

// ---------------------------------------------------------------------------------------
// Dyads: monomer l added behind an end t, summed over the site types.

TEST(Dyads, PropagationRateOfEachPairSummedOverSites)
{
    WorkStorage s(smallCounts(2, 2));
    atReferenceTemperature(s);
    auto& a = s.args;
    auto kp = a.propK0;  // kProp(m,t,l) = 1..8 in the order (1,1,1) (1,1,2) (1,2,1) ...
    double v = 1.0;
    for (std::int64_t m = 1; m <= 2; ++m)
        for (std::int64_t t = 1; t <= 2; ++t)
            for (std::int64_t l = 1; l <= 2; ++l) kp(m, t, l) = v++;
    a.conc(s.monomerPos(1)) = 2.0;
    a.conc(s.monomerPos(2)) = 3.0;
    auto L = a.liveEnd;  // site 2 has no ends of segment 2
    L(1, 1) = 1.0;
    L(1, 2) = 2.0;
    L(2, 1) = 4.0;
    runEngine(s);

    // dyadRate(l,t) = sum_m kProp(m,t,l)·C_l·L(m,t):
    //   (1,1) = 1·2·1 + 5·2·4 = 42     (2,1) = 2·3·1 + 6·3·4 = 78
    //   (1,2) = 3·2·2 + 7·2·0 = 12     (2,2) = 4·3·2 + 8·3·0 = 24
    EXPECT_EQ(a.dyadRate(1, 1), 42.0);
    EXPECT_EQ(a.dyadRate(2, 1), 78.0);
    EXPECT_EQ(a.dyadRate(1, 2), 12.0);
    EXPECT_EQ(a.dyadRate(2, 2), 24.0);
    // Every monomer that propagation consumes forms one dyad.
    EXPECT_EQ(a.compRate(s.monomerPos(1)), -(a.dyadRate(1, 1) + a.dyadRate(1, 2)));
    EXPECT_EQ(a.compRate(s.monomerPos(2)), -(a.dyadRate(2, 1) + a.dyadRate(2, 2)));
}

// ---------------------------------------------------------------------------------------
// ASSOCIATION of two live ends (m,t) into one A chain, counted by ends in the D chains.

TEST(Association, SiteTotalsCountJoinedChainsOnce)
{
    // One site, two end segments, L = (1, 3), S = (2, 6): f = (1/4, 3/4), λ1 = 8, so each
    // chain carries on average σ = S/4 segments and μk = λk/4 of each moment. kAssoc = (1/2,
    // 1/4), kDissoc = 1/8, and a D, A state consistent with it (D = 2 A end by end).
    WorkStorage s(smallCounts(1, 2));
    atReferenceTemperature(s);
    auto& a = s.args;
    a.assocK0(1, 1) = 0.5;
    a.assocK0(1, 2) = 0.25;
    a.dissocK0.fill(0.125);
    auto L = a.liveEnd;
    L(1, 1) = 1.0;
    L(1, 2) = 3.0;
    a.liveSeg(1, 1) = 2.0;
    a.liveSeg(1, 2) = 6.0;
    a.liveMom2(1) = 24.0;
    a.liveMom3(1) = 96.0;
    a.dEnd(1, 1) = 2.0;
    a.dEnd(1, 2) = 6.0;
    a.aEnd(1, 1) = 1.0;
    a.aEnd(1, 2) = 3.0;
    a.dSeg(1, 1) = 4.0;
    a.dSeg(1, 2) = 4.0;
    a.aSeg(1, 1) = 4.0;
    a.aSeg(1, 2) = 4.0;
    a.dMom2(1) = 16.0;
    a.aMom2(1) = 32.0;
    runEngine(s);

    // Association events per unit time: 0.5·kAssoc·L² = 1/4 (t = 1) and 9/8 (t = 2), 11/8 in
    // all; dissociation of A chains: kDissoc·A = 1/8 and 3/8, 1/2 in all. Each association
    // turns two chains into one, each dissociation one into two.
    EXPECT_DOUBLE_EQ(a.siteMom0Rate(1), -11.0 / 8.0 + 0.5);
    // Segments only move between live and A chains.
    EXPECT_DOUBLE_EQ(a.segRate(1, 1), 0.0);
    EXPECT_DOUBLE_EQ(a.segRate(1, 2), 0.0);
    // The live chains lose both partners of every pair: 2·(11/8) chains of σ(s) segments, and
    // get the dissociating ends back with the D segments (kDissoc·dSeg(s), fD summed to 1).
    EXPECT_DOUBLE_EQ(a.liveSegRate(1, 1), -2.0 * (11.0 / 8.0) * 0.5 + 0.125 * 4.0);
    EXPECT_DOUBLE_EQ(a.liveSegRate(1, 2), -2.0 * (11.0 / 8.0) * 1.5 + 0.125 * 4.0);
    // The site's second moment grows by (x + y)² - x² - y² = 2·x·y per joined pair, x = y =
    // μ1 = 2 (the site's units per chain); on dissociation the live chains regain
    // kDissoc·dMom2 = 2 while the A chains lose kDissoc·aMom2 = 4.
    EXPECT_DOUBLE_EQ(a.siteMom2Rate(1), (11.0 / 8.0) * 2.0 * 2.0 * 2.0 + 0.125 * 16.0 - 0.125 * 32.0);
}

// ---------------------------------------------------------------------------------------
// COUPLING.

/// Fills an array with distinct positive values base·(1 + 0.37 q), q the storage position,
/// so that any exchange of two indices changes the result.
template <class T, int R>
void distinct(const View<T, R>& v, double base)
{
    auto w = v;
    for (std::int64_t q = 0; q < w.size(); ++q) w.data()[q] = base * (1.0 + 0.37 * static_cast<double>(q));
}

TEST(Coupling, OneSiteTypeGivesTwiceTheSinglePassInEveryLiveBalance)
{
    // One site (every kA, kB index is 1), two end segments; the two passes then coincide term
    // by term. With L = (1, 3): f = (1/4, 3/4); D = (8, 8): fD = (1/2, 1/2); S = (6, 10):
    // λ1 = 16. Summing one pass by hand over the end segments, with Σf = ΣfD = 1:
    //   ends (t):  kB·D(t) + kA·L(t)²/2 - (kB + kA·L(t))·L(t)
    //   segs (s):  kB·dSeg(s) + kA·S(s)·ΣL·f - (kB·S(s) + kA·S(s)·ΣL·f)   = kB·(dSeg(s) - S(s))
    //   mom3:      kB·dMom3 + kA·(λ3·ΣL·f + 3·λ1·λ2·Σf²) - (kA·λ3·ΣL·f + kB·λ3)
    //   mom2:      kB·dMom2 + kA·(λ2·ΣL·f + λ1²·Σf²) - (kA·λ2·ΣL·f + kB·λ2)
    // All values are short binary fractions, so every sum is exact.
    const double kA = 0.5, kB = 0.25;
    WorkStorage s(smallCounts(1, 2));
    atReferenceTemperature(s);
    auto& a = s.args;
    a.siteCouplingFlag = true;
    a.couplK0a(1, 1, 1) = kA;
    a.couplK0b(1, 1, 1) = kB;
    const double L[2] = {1.0, 3.0}, D[2] = {8.0, 8.0}, S[2] = {6.0, 10.0}, dS[2] = {4.0, 16.0};
    const double lambda1 = 16.0, lambda2 = 80.0, lambda3 = 512.0, dM2 = 32.0, dM3 = 64.0;
    for (std::int64_t t = 1; t <= 2; ++t) {
        a.liveEnd(1, t) = L[t - 1];
        a.dEnd(1, t) = D[t - 1];
        a.liveSeg(1, t) = S[t - 1];
        a.dSeg(1, t) = dS[t - 1];
    }
    a.liveMom2(1) = lambda2;
    a.liveMom3(1) = lambda3;
    a.dMom2(1) = dM2;
    a.dMom3(1) = dM3;
    runEngine(s);

    const double sumSqF = 0.25 * 0.25 + 0.75 * 0.75;
    const double sumLF = 1.0 * 0.25 + 3.0 * 0.75;
    for (std::int64_t t = 1; t <= 2; ++t) {
        const double onePass = kB * D[t - 1] + kA * L[t - 1] * L[t - 1] / 2 - (kB + kA * L[t - 1]) * L[t - 1];
        EXPECT_DOUBLE_EQ(a.liveEndRate(1, t), 2.0 * onePass) << "t = " << t;
        EXPECT_DOUBLE_EQ(a.liveSegRate(1, t), 2.0 * kB * (dS[t - 1] - S[t - 1])) << "s = " << t;
    }
    EXPECT_DOUBLE_EQ(a.liveMom3Rate(1), 2.0
                                            * (kB * dM3 + kA * (lambda3 * sumLF + 3 * lambda1 * lambda2 * sumSqF)
                                               - (kA * lambda3 * sumLF + kB * lambda3)));
    EXPECT_DOUBLE_EQ(
        a.liveMom2Rate(1),
        2.0 * (kB * dM2 + kA * (lambda2 * sumLF + lambda1 * lambda1 * sumSqF) - (kA * lambda2 * sumLF + kB * lambda2)));
}

TEST(Coupling, FlagWithZeroConstantsLeavesDAndAAtZeroAndSubtractsNothing)
{
    // Two sites, two segments, propagation, and ASSOCIATION constants and D, A chains that
    // would give non-zero D and A rates. With the COUPLING flag set and all its constants 0,
    // ASSOCIATION is switched off and nothing is formed by COUPLING: the live rates are those
    // of the same set without any association, and the D, A rates stay zero.
    auto build = [](WorkStorage& s, bool flag, bool association) {
        atReferenceTemperature(s);
        auto& a = s.args;
        a.siteCouplingFlag = flag;
        distinct(a.propK0, 0.3);
        if (association) {
            distinct(a.assocK0, 0.7);
            distinct(a.dissocK0, 0.2);
        }
        distinct(a.conc, 0.9);
        distinct(a.liveEnd, 0.5);
        distinct(a.liveSeg, 3.0);
        distinct(a.liveMom2, 40.0);
        distinct(a.liveMom3, 400.0);
        distinct(a.dEnd, 0.2);
        distinct(a.dSeg, 1.0);
        distinct(a.dMom2, 9.0);
        distinct(a.dMom3, 70.0);
        distinct(a.aEnd, 0.1);
        distinct(a.aSeg, 0.5);
        distinct(a.aMom2, 5.0);
        distinct(a.aMom3, 35.0);
        runEngine(s);
    };
    WorkStorage coupled(smallCounts(2, 2)), plain(smallCounts(2, 2)), associating(smallCounts(2, 2));
    build(coupled, true, true);
    build(plain, false, false);
    build(associating, false, true);
    const auto& c = coupled.args;
    const auto& p = plain.args;
    const auto& as = associating.args;

    bool associationMatters = false;
    for (std::int64_t m = 1; m <= 2; ++m) {
        for (std::int64_t t = 1; t <= 2; ++t) {
            EXPECT_EQ(c.dEndRate(m, t), 0.0);
            EXPECT_EQ(c.aEndRate(m, t), 0.0);
            EXPECT_EQ(c.dSegRate(m, t), 0.0);
            EXPECT_EQ(c.aSegRate(m, t), 0.0);
            EXPECT_DOUBLE_EQ(c.liveEndRate(m, t), p.liveEndRate(m, t));
            EXPECT_DOUBLE_EQ(c.liveSegRate(m, t), p.liveSegRate(m, t));
            EXPECT_DOUBLE_EQ(c.segRate(m, t), p.segRate(m, t));
            associationMatters = associationMatters || as.liveSegRate(m, t) != p.liveSegRate(m, t);
        }
        EXPECT_EQ(c.dMom2Rate(m), 0.0);
        EXPECT_EQ(c.dMom3Rate(m), 0.0);
        EXPECT_EQ(c.aMom2Rate(m), 0.0);
        EXPECT_EQ(c.aMom3Rate(m), 0.0);
        EXPECT_DOUBLE_EQ(c.liveMom2Rate(m), p.liveMom2Rate(m));
        EXPECT_DOUBLE_EQ(c.liveMom3Rate(m), p.liveMom3Rate(m));
        EXPECT_DOUBLE_EQ(c.siteMom0Rate(m), p.siteMom0Rate(m));
        EXPECT_DOUBLE_EQ(c.siteMom2Rate(m), p.siteMom2Rate(m));
        EXPECT_DOUBLE_EQ(c.siteMom3Rate(m), p.siteMom3Rate(m));
    }
    EXPECT_TRUE(associationMatters) << "the fixture must be one where ASSOCIATION changes the live rates";
}

/// COUPLING rates built event by event, independently of the engine's two-pass form.
/// A coupling event (a,b -> c) on end segment u runs at kA(a,b,c)·L(a,u)·L(b,u); it removes
/// one live chain of a and one of b, each carrying its site's average per chain (S/ΣL,
/// λk/ΣL), forms one live chain of c with end u that carries both, and adds one D end (u) of
/// c that records the first partner's share. A break-up (a,b,c) runs at kB(a,b,c)·D(c,u) and
/// gives one live chain to a and one to b, each with the D chains' quantities of c per end;
/// the same constant removes live chains of c at 2·kB(a,b,c)·L(c,u) and D ends of c at
/// kB(a,b,c)·D(c,u). Each entry also keeps the gains alone and the sum of magnitudes.
struct CouplingReference {
    struct Entry {
        double value = 0, gains = 0, magnitude = 0;
        void add(double x)
        {
            value += x;
            magnitude += std::fabs(x);
            if (x > 0) gains += x;
        }
    };
    std::int64_t nSite, nSeg;
    std::vector<Entry> liveEnd, liveSeg, dEnd, dSeg, liveMom2, liveMom3, dMom2, dMom3;

    Entry& at(std::vector<Entry>& v, std::int64_t m, std::int64_t t)
    {
        return v[static_cast<std::size_t>((m - 1) + nSite * (t - 1))];
    }
    Entry& at(std::vector<Entry>& v, std::int64_t m) { return v[static_cast<std::size_t>(m - 1)]; }

    explicit CouplingReference(const WorkArrays& e)
        : nSite(e.nSite),
          nSeg(e.nSeg),
          liveEnd(static_cast<std::size_t>(nSite * nSeg)),
          liveSeg(liveEnd.size()),
          dEnd(liveEnd.size()),
          dSeg(liveEnd.size()),
          liveMom2(static_cast<std::size_t>(nSite)),
          liveMom3(liveMom2.size()),
          dMom2(liveMom2.size()),
          dMom3(liveMom2.size())
    {
        std::vector<double> L0(static_cast<std::size_t>(nSite)), D0(L0.size()), mu1(L0.size()), mu2(L0.size()),
            mu3(L0.size());
        for (std::int64_t a = 1; a <= nSite; ++a) {
            double l0 = 0, d0 = 0, l1 = 0;
            for (std::int64_t t = 1; t <= nSeg; ++t) {
                l0 += e.liveEnd(a, t);
                d0 += e.dEnd(a, t);
                l1 += e.liveSeg(a, t);
            }
            const auto k = static_cast<std::size_t>(a - 1);
            L0[k] = l0;
            D0[k] = d0;
            mu1[k] = l0 > 0 ? l1 / l0 : 0;
            mu2[k] = l0 > 0 ? e.liveMom2(a) / l0 : 0;
            mu3[k] = l0 > 0 ? e.liveMom3(a) / l0 : 0;
        }
        auto sigma = [&](std::int64_t a, std::int64_t s) { return L0[a - 1] > 0 ? e.liveSeg(a, s) / L0[a - 1] : 0.0; };
        auto hasD = [&](std::int64_t c) { return D0[c - 1] > 0 ? 1.0 : 0.0; };
        auto hasL = [&](std::int64_t c) { return L0[c - 1] > 0 ? 1.0 : 0.0; };

        for (std::int64_t a = 1; a <= nSite; ++a)
            for (std::int64_t b = 1; b <= nSite; ++b)
                for (std::int64_t c = 1; c <= nSite; ++c) {
                    const double kA = e.kCouplA(a, b, c), kB = e.kCouplB(a, b, c);
                    const double m1a = mu1[a - 1], m1b = mu1[b - 1], m2a = mu2[a - 1], m2b = mu2[b - 1];
                    const double m3a = mu3[a - 1], m3b = mu3[b - 1];
                    for (std::int64_t u = 1; u <= nSeg; ++u) {
                        const double r = kA * e.liveEnd(a, u) * e.liveEnd(b, u);
                        at(liveEnd, c, u).add(r);
                        at(liveEnd, a, u).add(-r);
                        at(liveEnd, b, u).add(-r);
                        at(dEnd, c, u).add(r);
                        for (std::int64_t s = 1; s <= nSeg; ++s) {
                            at(liveSeg, c, s).add(r * (sigma(a, s) + sigma(b, s)));
                            at(liveSeg, a, s).add(-r * sigma(a, s));
                            at(liveSeg, b, s).add(-r * sigma(b, s));
                            at(dSeg, c, s).add(r * sigma(a, s));
                        }
                        at(liveMom2, c).add(r * (m2a + m2b + 2 * m1a * m1b));
                        at(liveMom3, c).add(r * (m3a + m3b + 3 * (m1a * m2b + m2a * m1b)));
                        at(liveMom2, a).add(-r * m2a);
                        at(liveMom2, b).add(-r * m2b);
                        at(liveMom3, a).add(-r * m3a);
                        at(liveMom3, b).add(-r * m3b);
                        at(dMom2, c).add(r * m2a);
                        at(dMom3, c).add(r * m3a);

                        const double brk = kB * e.dEnd(c, u);
                        at(liveEnd, a, u).add(brk);
                        at(liveEnd, b, u).add(brk);
                        at(liveEnd, c, u).add(-2 * kB * e.liveEnd(c, u));
                        at(dEnd, c, u).add(-brk);
                    }
                    for (std::int64_t s = 1; s <= nSeg; ++s) {
                        at(liveSeg, a, s).add(kB * e.dSeg(c, s) * hasD(c));
                        at(liveSeg, b, s).add(kB * e.dSeg(c, s) * hasD(c));
                        at(liveSeg, c, s).add(-2 * kB * e.liveSeg(c, s) * hasL(c));
                        at(dSeg, c, s).add(-kB * e.dSeg(c, s) * hasD(c));
                    }
                    for (auto* mom : {&liveMom2, &liveMom3}) {
                        const bool second = mom == &liveMom2;
                        const double dk = second ? e.dMom2(c) : e.dMom3(c);
                        const double lk = second ? e.liveMom2(c) : e.liveMom3(c);
                        at(*mom, a).add(kB * dk * hasD(c));
                        at(*mom, b).add(kB * dk * hasD(c));
                        at(*mom, c).add(-2 * kB * lk * hasL(c));
                    }
                    at(dMom2, c).add(-kB * e.dMom2(c) * hasD(c));
                    at(dMom3, c).add(-kB * e.dMom3(c) * hasD(c));
                }
    }
};

class CouplingThreeSites : public ::testing::Test {
protected:
    // Three site types, two end segments, all kA and kB distinct. Site 1 and 2 have live
    // chains, site 3 none (it has D chains); site 2 has no D chains. Nothing but COUPLING acts.
    WorkStorage s{smallCounts(3, 2)};
    WorkArrays& a = s.args;

    void SetUp() override
    {
        atReferenceTemperature(s);
        a.siteCouplingFlag = true;
        distinct(a.couplK0a, 0.05);
        distinct(a.couplK0b, 0.02);
        auto L = a.liveEnd;
        auto S = a.liveSeg;
        auto D = a.dEnd;
        auto dS = a.dSeg;
        const double live[2][2] = {{0.3, 0.7}, {0.5, 0.1}}, seg[2][2] = {{1.2, 2.1}, {0.9, 0.4}};
        const double dead[2][2] = {{0.2, 0.1}, {0.05, 0.15}}, deadSeg[2][2] = {{0.8, 0.6}, {0.3, 0.5}};
        for (std::int64_t t = 1; t <= 2; ++t) {
            for (std::int64_t m = 1; m <= 2; ++m) {
                L(m, t) = live[m - 1][t - 1];
                S(m, t) = seg[m - 1][t - 1];
            }
            D(1, t) = dead[0][t - 1];  // sites 1 and 3 have D chains
            D(3, t) = dead[1][t - 1];
            dS(1, t) = deadSeg[0][t - 1];
            dS(3, t) = deadSeg[1][t - 1];
        }
        a.liveMom2(1) = 40.0;
        a.liveMom2(2) = 9.0;
        a.liveMom3(1) = 500.0;
        a.liveMom3(2) = 60.0;
        a.dMom2(1) = 12.0;
        a.dMom2(3) = 4.0;
        a.dMom3(1) = 90.0;
        a.dMom3(3) = 25.0;
    }

    static void expectNear(double got, const CouplingReference::Entry& want, const std::string& what)
    {
        EXPECT_NEAR(got, want.value, 1e-13 * want.magnitude) << what;
    }
};

TEST_F(CouplingThreeSites, EveryRateMatchesTheReactionEvents)
{
    runEngine(s);
    CouplingReference ref(a);
    for (std::int64_t m = 1; m <= 3; ++m) {
        const std::string site = "site " + std::to_string(m);
        for (std::int64_t t = 1; t <= 2; ++t) {
            const std::string at = site + ", segment " + std::to_string(t);
            expectNear(a.liveEndRate(m, t), ref.at(ref.liveEnd, m, t), "liveEndRate " + at);
            expectNear(a.liveSegRate(m, t), ref.at(ref.liveSeg, m, t), "liveSegRate " + at);
            expectNear(a.dEndRate(m, t), ref.at(ref.dEnd, m, t), "dEndRate " + at);
            expectNear(a.dSegRate(m, t), ref.at(ref.dSeg, m, t), "dSegRate " + at);
            EXPECT_EQ(a.aEndRate(m, t), 0.0) << at;
            EXPECT_EQ(a.aSegRate(m, t), 0.0) << at;
            // Without losses or A chains the site totals are the live rates.
            EXPECT_EQ(a.segRate(m, t), a.liveSegRate(m, t)) << at;
        }
        expectNear(a.liveMom2Rate(m), ref.at(ref.liveMom2, m), "liveMom2Rate " + site);
        expectNear(a.liveMom3Rate(m), ref.at(ref.liveMom3, m), "liveMom3Rate " + site);
        expectNear(a.dMom2Rate(m), ref.at(ref.dMom2, m), "dMom2Rate " + site);
        expectNear(a.dMom3Rate(m), ref.at(ref.dMom3, m), "dMom3Rate " + site);
        EXPECT_EQ(a.aMom2Rate(m), 0.0) << site;
        EXPECT_EQ(a.aMom3Rate(m), 0.0) << site;
    }
}

TEST_F(CouplingThreeSites, SiteWithoutLiveEndsGainsButLosesNothing)
{
    runEngine(s);
    const std::vector<double> before = {a.liveEndRate(3, 1), a.liveEndRate(3, 2), a.liveSegRate(3, 1),
                                        a.liveSegRate(3, 2), a.liveMom2Rate(3),   a.liveMom3Rate(3)};
    CouplingReference ref(a);
    const std::vector<const CouplingReference::Entry*> want = {&ref.at(ref.liveEnd, 3, 1), &ref.at(ref.liveEnd, 3, 2),
                                                               &ref.at(ref.liveSeg, 3, 1), &ref.at(ref.liveSeg, 3, 2),
                                                               &ref.at(ref.liveMom2, 3),   &ref.at(ref.liveMom3, 3)};
    for (std::size_t q = 0; q < before.size(); ++q) {
        EXPECT_GT(before[q], 0.0) << "rate " << q;
        EXPECT_NEAR(before[q], want[q]->gains, 1e-13 * want[q]->magnitude) << "rate " << q;
    }

    // The constants through which a live chain of site 3 would be lost as a partner of a
    // coupling, kA(3,·,·) and kA(·,3,·), change nothing for it.
    auto kA = a.couplK0a;
    for (std::int64_t x = 1; x <= 3; ++x)
        for (std::int64_t y = 1; y <= 3; ++y) {
            kA(3, x, y) *= 10.0;
            kA(x, 3, y) *= 10.0;
        }
    runEngine(s);
    const std::vector<double> after = {a.liveEndRate(3, 1), a.liveEndRate(3, 2), a.liveSegRate(3, 1),
                                       a.liveSegRate(3, 2), a.liveMom2Rate(3),   a.liveMom3Rate(3)};
    for (std::size_t q = 0; q < before.size(); ++q) EXPECT_DOUBLE_EQ(after[q], before[q]) << "rate " << q;
}

}  // namespace
}  // namespace qelt
