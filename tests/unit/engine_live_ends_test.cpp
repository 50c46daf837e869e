// Formation rate, first-order loss coefficient and ASSOCIATION terms of live ends. Rate
// constants are set directly; values derived by hand or from the conservation of live ends.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "core/work_storage.h"
#include "engine/phases.h"

namespace qelt {
namespace {

Counts counts(std::int64_t nSite, std::int64_t nInit, std::int64_t nMon, std::int64_t nExch, std::int64_t nTrans,
              std::int64_t nTerm)
{
    Counts n;
    n.nSite = nSite;
    n.nInit = nInit;
    n.nMon = nMon;
    n.nSeg = nMon;
    n.nExchAgent = nExch;
    n.nTransAgent = nTrans;
    n.nTermAgent = nTerm;
    n.ncc = nInit + 2 * nMon + nExch + nTrans + nTerm + 1;
    return n;
}

template <class T, int R>
void spread(const View<T, R>& v, double base)
{
    auto w = v;
    for (std::int64_t q = 0; q < w.size(); ++q) {
        const double x = static_cast<double>(q);
        w.data()[q] = base * (1.0 + 0.17 * x + 0.031 * x * x);
    }
}

// ---------------------------------------------------------------------------------------
// One site type, one segment, every family active. Monomer C_t = 1.5, initiator C_j = 0.5,
// p0 = 0.1, pt0 = 0.2, cion = 0.9, exchange agent 0.3, transfer agent 0.25 (order 0.5),
// terminating agent 0.5 (order 2).
//   Initiation (steps 8, 9): (2*0.1 + 3*0.2)*1.5 + 4*1.5*0.5 = 1.2 + 3 = 4.2.
//   Loss coefficient: spontaneous transfer 0.7 and termination 0.3 with termCionFlag 0
//   (-1.0), transfer to monomer 0.2*1.5 (-0.3), transfer agent 2*sqrt(0.25) (-1.0),
//   terminating agent 4*0.5^2 (-1.0): E = -3.3, whatever L.
//   With one site and one segment propagation (7), end exchange (3), agent conversion
//   (2, reverse 1, releasing p0), site conversion (5, reverse 6, releasing cion) and the
//   moving part of transfer with site change move ends from (1,1) to (1,1): they cancel.
//   What remains: F = 4.2 + 0.2*1.5*L + 0.4*1.5*L - dEndRate, with
//   dEndRate = 5 L^2 - 0.5 D and aEndRate = 2.5 L^2 - 0.5 A.

struct OneEndCase {
    const char* name;
    double L, D, A;
    double F, dEndRate, aEndRate;
};

class OneSiteOneSegment : public ::testing::TestWithParam<OneEndCase> {};

TEST_P(OneSiteOneSegment, MovingTermsCancel)
{
    const OneEndCase c = GetParam();
    WorkStorage s(counts(1, 1, 1, 1, 1, 1));
    auto& a = s.args;
    auto C = a.conc;
    C(s.monomerPos(1)) = 1.5;
    C(s.initPos(1)) = 0.5;
    C(s.exchAgentPos(1)) = 0.3;
    C(s.transAgentPos(1)) = 0.25;
    C(s.termAgentPos(1)) = 0.5;
    a.p0(1) = 0.1;
    a.pt0(1) = 0.2;
    a.cion(1) = 0.9;
    a.liveEnd(1, 1) = c.L;
    a.dEnd(1, 1) = c.D;
    a.aEnd(1, 1) = c.A;
    a.kInitP0(1, 1) = 2.0;
    a.kInitPT0(1, 1) = 3.0;
    a.kInitDirect(1, 1, 1) = 4.0;
    a.kSpontTrans(1, 1) = 0.7;
    a.kTermCion(1, 1) = 0.3;
    a.kTransMon(1, 1, 1) = 0.2;
    a.kTransMonSite(1, 1, 1, 1) = 0.4;
    a.kTransAgent(1, 1, 1) = 2.0;
    a.transAgentOrder(1, 1, 1) = 0.5;
    a.kTermAgent(1, 1, 1) = 4.0;
    a.termAgentOrder(1, 1, 1) = 2.0;
    a.kProp(1, 1, 1) = 7.0;
    a.kEndExch(1, 1, 1, 1) = 3.0;
    a.kAgentConv(1, 1, 1, 1) = 2.0;
    a.kAgentConvRev(1, 1, 1, 1) = 1.0;
    a.agentConvP0Flag(1, 1, 1, 1) = 1;
    a.kSiteConv(1, 1, 1) = 5.0;
    a.kSiteConvRev(1, 1, 1) = 6.0;
    a.siteConvCionFlag(1, 1, 1) = 1;
    a.kAssoc(1, 1) = 5.0;
    a.kDissoc(1, 1) = 0.5;

    engine::liveEndTerms(a);
    EXPECT_NEAR(a.endLossCoef(1, 1), -3.3, 1e-14);
    EXPECT_NEAR(a.dEndRate(1, 1), c.dEndRate, 1e-14);
    EXPECT_NEAR(a.aEndRate(1, 1), c.aEndRate, 1e-14);
    // Propagation's gain and loss are formed with their factors in different orders and
    // may differ by rounding.
    EXPECT_NEAR(a.liveEndRate(1, 1), c.F, 1e-13);
}

INSTANTIATE_TEST_SUITE_P(Cases, OneSiteOneSegment,
                         ::testing::Values(
                             // No live ends and no D chains: initiation only; aEndRate = -0.5*0.6.
                             OneEndCase{"NoLiveEnds", 0.0, 0.0, 0.6, 4.2, 0.0, -0.3},
                             // No live ends but D chains: dissociation (-dEndRate = 0.5*0.4) gives live ends
                             // back on top of initiation.
                             OneEndCase{"NoLiveEndsWithDChains", 0.0, 0.4, 0.6, 4.4, -0.2, -0.3},
                             // L = 0.8: F = 4.2 + 0.24 + 0.48 - (3.2 - 0.2) = 1.92; aEndRate = 1.6 - 0.3.
                             OneEndCase{"LiveEnds", 0.8, 0.4, 0.6, 1.92, 3.0, 1.3}),
                         [](const ::testing::TestParamInfo<OneEndCase>& i) { return std::string(i.param.name); });

// ---------------------------------------------------------------------------------------
// Termination involving cion: kSpontTrans = 0.7, kTermCion = 0.3, L = 2.
//   termCionFlag 0: E = -(0.7 + 0.3) whatever cion; cionRate is not touched.
//   termCionFlag 1: E = -0.7 - cion*0.3; cionRate = -cion*0.3*2.

struct TermCionCase {
    std::int64_t flag;
    double cion;
    double E, cionRate;
};

class TermCion : public ::testing::TestWithParam<TermCionCase> {};

TEST_P(TermCion, FlagDecidesWhetherCionTakesPart)
{
    const TermCionCase c = GetParam();
    WorkStorage s(counts(1, 0, 1, 0, 0, 0));
    auto& a = s.args;
    a.liveEnd(1, 1) = 2.0;
    a.cion(1) = c.cion;
    a.termCionFlag(1, 1) = c.flag;
    a.kSpontTrans(1, 1) = 0.7;
    a.kTermCion(1, 1) = 0.3;
    engine::siteSpeciesRates(a);
    engine::liveEndTerms(a);
    EXPECT_NEAR(a.endLossCoef(1, 1), c.E, 1e-15);
    EXPECT_NEAR(a.cionRate(1), c.cionRate, 1e-15);
}

INSTANTIATE_TEST_SUITE_P(Flags, TermCion,
                         ::testing::Values(TermCionCase{0, 0.5, -1.0, 0.0}, TermCionCase{0, 0.0, -1.0, 0.0},
                                           TermCionCase{1, 0.5, -0.85, -0.3}, TermCionCase{1, 0.0, -0.7, 0.0}));

// ---------------------------------------------------------------------------------------
// Conservation of live ends on two site types and two segments: a reaction that moves an
// end from (a,s) to (b,u) takes it from one entry of F and adds it to another, so the
// moving families leave sum F = 0. Transfer to monomer ends one chain and starts one, so
// sum F = -sum E L. Transfer to monomer with site change moves one end and starts one new
// end per monomer it consumes, so sum F = -R_monomers.

enum Move { Propagation, EndExchange, AgentConversion, SiteConversion, TransferToMonomer, TransferWithSiteChange };

struct MoveCase {
    const char* name;
    Move move;
};

class EndConservation : public ::testing::TestWithParam<MoveCase> {};

TEST_P(EndConservation, MovesKeepTheNumberOfEnds)
{
    WorkStorage s(counts(2, 0, 2, 2, 0, 0));
    auto& a = s.args;
    auto C = a.conc;
    for (std::int64_t p = 1; p < s.polymerPos(); ++p) C(p) = 0.3 + 0.1 * static_cast<double>(p);
    spread(a.liveEnd, 0.2);
    spread(a.p0, 0.05);
    spread(a.cion, 0.07);
    switch (GetParam().move) {
    case Propagation: spread(a.kProp, 11.0); break;
    case EndExchange: spread(a.kEndExch, 3.0); break;
    case AgentConversion:
        spread(a.kAgentConv, 2.0);
        spread(a.kAgentConvRev, 5.0);
        for (std::int64_t q = 0; q < a.agentConvP0Flag.size(); ++q) a.agentConvP0Flag.data()[q] = q % 3 == 0;
        break;
    case SiteConversion:
        spread(a.kSiteConv, 4.0);
        spread(a.kSiteConvRev, 6.0);
        for (std::int64_t q = 0; q < a.siteConvCionFlag.size(); ++q) a.siteConvCionFlag.data()[q] = q % 2;
        break;
    case TransferToMonomer: spread(a.kTransMon, 0.9); break;
    case TransferWithSiteChange: spread(a.kTransMonSite, 0.6); break;
    }
    engine::speciesRates(a);
    engine::liveEndTerms(a);

    double sumF = 0.0, scaleF = 0.0, sumEL = 0.0;
    for (std::int64_t m = 1; m <= 2; ++m) {
        for (std::int64_t t = 1; t <= 2; ++t) {
            sumF += a.liveEndRate(m, t);
            scaleF += std::fabs(a.liveEndRate(m, t));
            sumEL += a.endLossCoef(m, t) * a.liveEnd(m, t);
        }
    }
    ASSERT_GT(scaleF, 0.0) << "the reaction must move ends";
    const double monomers = a.compRate(s.monomerPos(1)) + a.compRate(s.monomerPos(2));
    switch (GetParam().move) {
    case TransferToMonomer:
        ASSERT_LT(sumEL, 0.0);
        EXPECT_NEAR(sumF, -sumEL, 1e-14 * scaleF);
        break;
    case TransferWithSiteChange:
        ASSERT_LT(monomers, 0.0);
        EXPECT_NEAR(sumF, -monomers, 1e-14 * scaleF);
        EXPECT_EQ(sumEL, 0.0);
        break;
    default: EXPECT_NEAR(sumF, 0.0, 1e-14 * scaleF); EXPECT_EQ(sumEL, 0.0);
    }
}

INSTANTIATE_TEST_SUITE_P(Families, EndConservation,
                         ::testing::Values(MoveCase{"Propagation", Propagation}, MoveCase{"EndExchange", EndExchange},
                                           MoveCase{"AgentConversion", AgentConversion},
                                           MoveCase{"SiteConversion", SiteConversion},
                                           MoveCase{"TransferToMonomer", TransferToMonomer},
                                           MoveCase{"TransferWithSiteChange", TransferWithSiteChange}),
                         [](const ::testing::TestParamInfo<MoveCase>& i) { return std::string(i.param.name); });

TEST(LiveEnds, PropagationMovesEndsToTheSegmentOfTheAddedMonomer)
{
    // One site, two segments; only end (1,1) is live (L = 0.5) and only monomer 2 is
    // present (C = 2), kProp(1,1,2) = 3: (1,1) + monomer 2 -> (1,2) at 3*0.5*2 = 3.
    WorkStorage s(counts(1, 0, 2, 0, 0, 0));
    auto& a = s.args;
    a.conc(s.monomerPos(2)) = 2.0;
    a.liveEnd(1, 1) = 0.5;
    a.kProp(1, 1, 2) = 3.0;
    a.kProp(1, 2, 1) = 100.0;  // (1,2) + monomer 1: no such ends, no monomer 1
    engine::liveEndTerms(a);
    EXPECT_EQ(a.liveEndRate(1, 1), -3.0);
    EXPECT_EQ(a.liveEndRate(1, 2), 3.0);
}

TEST(LiveEnds, CouplingReplacesAssociation)
{
    // With COUPLING active (and its constants zero) the ASSOCIATION constants are not
    // used: dEndRate keeps the zero it arrived with, aEndRate is not written, and F has
    // no ASSOCIATION term: F = kInitP0 p0 C = 2 * 0.5 * 1 = 1.
    WorkStorage s(counts(1, 0, 1, 0, 0, 0));
    auto& a = s.args;
    a.siteCouplingFlag = true;
    a.conc(s.monomerPos(1)) = 1.0;
    a.liveEnd(1, 1) = 0.8;
    a.dEnd(1, 1) = 0.4;
    a.aEnd(1, 1) = 0.6;
    a.p0(1) = 0.5;
    a.kInitP0(1, 1) = 2.0;
    a.kAssoc(1, 1) = 5.0;
    a.kDissoc(1, 1) = 0.5;
    a.aEndRate(1, 1) = 42.0;
    engine::liveEndTerms(a);
    EXPECT_EQ(a.dEndRate(1, 1), 0.0);
    EXPECT_EQ(a.aEndRate(1, 1), 42.0);
    EXPECT_EQ(a.liveEndRate(1, 1), 1.0);
}

}  // namespace
}  // namespace qelt
