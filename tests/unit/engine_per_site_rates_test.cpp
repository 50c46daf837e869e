// Rates of the per-site species cion, p0 and pt0. Rate constants are set directly; values
// derived by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "core/work_storage.h"
#include "engine/phases.h"

namespace qelt {
namespace {

Counts counts(std::int64_t nSite, std::int64_t nInit, std::int64_t nCoInit, std::int64_t nMon, std::int64_t nExch = 0,
              std::int64_t nTrans = 0)
{
    Counts n;
    n.nSite = nSite;
    n.nInit = nInit;
    n.nCoInit = nCoInit;
    n.nMon = nMon;
    n.nSeg = nMon;
    n.nExchAgent = nExch;
    n.nTransAgent = nTrans;
    n.ncc = nInit + nCoInit + 2 * nMon + nExch + nTrans + 1;
    return n;
}

// Ion formation at one site: initiator (C_j = 0.3) + co-initiator (C_c = 0.7) <=> p0
// (0.11) [+ y cion (cion = 3)], kIonForm = 2, kIonRecomb = 5. Forward 2*0.3*0.7 = 0.42.
//   cionRate = y*0.42 - [y != 0] 0.11*3*y*5        the cion factor stays plain for any y
//   p0Rate   = 0.42 - 5*0.11*[3 if y != 0]           cion whatever the value of y
struct YieldCase {
    std::int64_t y;
    double cionRate, p0Rate;
};

class CionYield : public ::testing::TestWithParam<YieldCase> {};

TEST_P(CionYield, ScalesCionRateButIsAPresenceFlagInP0Rate)
{
    const YieldCase c = GetParam();
    WorkStorage s(counts(1, 1, 1, 0));
    auto& a = s.args;
    a.conc(s.initPos(1)) = 0.3;
    a.conc(s.coInitPos(1)) = 0.7;
    a.p0(1) = 0.11;
    a.cion(1) = 3.0;
    a.ionFormUsesCoInit(1, 1, 1) = 1;
    a.ionFormCionNum(1, 1, 1) = c.y;
    a.kIonForm(1, 1, 1) = 2.0;
    a.kIonRecomb(1, 1, 1) = 5.0;
    engine::siteSpeciesRates(a);
    EXPECT_NEAR(a.cionRate(1), c.cionRate, 1e-14);
    EXPECT_NEAR(a.p0Rate(1), c.p0Rate, 1e-14);
}

INSTANTIATE_TEST_SUITE_P(Yields, CionYield,
                         ::testing::Values(
                             // y = 0: no cion from ion formation; recombination 5*0.11.
                             YieldCase{0, 0.0, 0.42 - 0.55},
                             // y = 1: 0.42 - 1.65 for both.
                             YieldCase{1, 0.42 - 1.65, 0.42 - 1.65},
                             // y = 2: cionRate doubles (0.84 - 3.3, not 0.42 - 0.11*9*5);
                             // p0Rate is that of y = 1.
                             YieldCase{2, 0.84 - 3.3, 0.42 - 1.65}));

TEST(SiteSpecies, EveryReactionReachesItsSpecies)
{
    // Two sites, one initiator (C_j = 0.5), one monomer (C_l = 2), one exchange agent
    // (C_g = 0.4), one transfer agent (C_g = 0.25, order 0.5), one segment.
    // L(1,1) = 0.1, L(2,1) = 0.2; cion = (0.3, 0.6), p0 = (0.05, 0.07), pt0 = (0.08, 0.09).
    WorkStorage s(counts(2, 1, 0, 1, 1, 1));
    auto& a = s.args;
    auto C = a.conc;
    C(s.initPos(1)) = 0.5;
    C(s.monomerPos(1)) = 2.0;
    C(s.exchAgentPos(1)) = 0.4;
    C(s.transAgentPos(1)) = 0.25;
    auto L = a.liveEnd;
    L(1, 1) = 0.1;
    L(2, 1) = 0.2;
    a.cion(1) = 0.3;
    a.cion(2) = 0.6;
    a.p0(1) = 0.05;
    a.p0(2) = 0.07;
    a.pt0(1) = 0.08;
    a.pt0(2) = 0.09;

    // Direct initiation at site 2 releases 2 cion: +2 * 0.5 * 3 * 2 = 6 to cionRate(2).
    a.kInitDirect(2, 1, 1) = 3.0;
    a.initDirectCionNum(2, 1, 1) = 2;
    // Site conversion (1,1) -> (2,1) releases a cion of site 2: forward 4 * 0.1 = 0.4,
    // reverse 0.6 * 5 * 0.2 = 0.6: cionRate(2) += 0.4 - 0.6. The same reaction
    // (2,1) -> (1,1) has no cion flag and does not touch cionRate(1).
    a.kSiteConv(1, 1, 2) = 4.0;
    a.kSiteConvRev(1, 1, 2) = 5.0;
    a.siteConvCionFlag(1, 1, 2) = 1;
    a.kSiteConv(2, 1, 1) = 7.0;
    a.kSiteConvRev(2, 1, 1) = 7.0;
    // Termination involving cion at (1,1): cionRate(1) -= 0.3 * 10 * 0.1 = 0.3. At (2,1)
    // the flag is 0: it acts only through the live-end loss coefficient.
    a.kTermCion(1, 1) = 10.0;
    a.termCionFlag(1, 1) = 1;
    a.kTermCion(2, 1) = 10.0;
    // Initiation from p0: p0Rate(m) -= kInitP0 * p0 * 2: site 1 1*0.05*2 = 0.1,
    // site 2 2*0.07*2 = 0.28.
    a.kInitP0(1, 1) = 1.0;
    a.kInitP0(2, 1) = 2.0;
    // Agent conversion (1,1) -> (2,1) releasing p0(1): + 0.1 * 6 * 0.4 = 0.24,
    // reverse - 0.05 * 0.2 * 8 = 0.08 in p0Rate(1).
    a.kAgentConv(1, 1, 2, 1) = 6.0;
    a.kAgentConvRev(1, 1, 2, 1) = 8.0;
    a.agentConvP0Flag(1, 1, 2, 1) = 1;
    // Spontaneous transfer gives back p0: site 2 + 9 * 0.2 = 1.8.
    a.kSpontTrans(2, 1) = 9.0;
    // pt0: initiation consumes 11 * 0.08 * 2 = 1.76 at site 1; transfer to the agent forms
    // 12 * 0.2 * sqrt(0.25) = 1.2 at site 2.
    a.kInitPT0(1, 1) = 11.0;
    a.kTransAgent(2, 1, 1) = 12.0;
    a.transAgentOrder(2, 1, 1) = 0.5;

    engine::siteSpeciesRates(a);
    EXPECT_NEAR(a.cionRate(1), -0.3, 1e-15);
    EXPECT_NEAR(a.cionRate(2), 6.0 + 0.4 - 0.6, 1e-14);
    EXPECT_NEAR(a.p0Rate(1), -0.1 + 0.24 - 0.08, 1e-15);
    EXPECT_NEAR(a.p0Rate(2), -0.28 + 1.8, 1e-15);
    EXPECT_NEAR(a.pt0Rate(1), -1.76, 1e-15);
    EXPECT_NEAR(a.pt0Rate(2), 1.2, 1e-15);
}

TEST(SiteSpecies, IonFormationMovesOneInitiatorAndCoInitiatorIntoOneP0AndCion)
{
    // With unit yield and the co-initiator taking part, every forward step uses one
    // initiator and one co-initiator and forms one p0 and one cion: the four rates of the
    // two phases balance, on two sites with two initiators and co-initiators.
    WorkStorage s(counts(2, 2, 2, 0));
    auto& a = s.args;
    auto C = a.conc;
    C(s.initPos(1)) = 0.3;
    C(s.initPos(2)) = 0.2;
    C(s.coInitPos(1)) = 0.7;
    C(s.coInitPos(2)) = 0.4;
    for (std::int64_t m = 1; m <= 2; ++m) {
        a.p0(m) = 0.01 * static_cast<double>(m);
        a.cion(m) = 0.02 * static_cast<double>(m);
    }
    for (std::int64_t q = 0; q < a.kIonForm.size(); ++q) {
        a.kIonForm.data()[q] = 1.0 + static_cast<double>(q);
        a.kIonRecomb.data()[q] = 3.0 + 0.5 * static_cast<double>(q);
        a.ionFormUsesCoInit.data()[q] = 1;
        a.ionFormCionNum.data()[q] = 1;
    }
    engine::speciesRates(a);
    engine::siteSpeciesRates(a);
    const double p0Total = a.p0Rate(1) + a.p0Rate(2);
    const double cionTotal = a.cionRate(1) + a.cionRate(2);
    const double initTotal = a.compRate(s.initPos(1)) + a.compRate(s.initPos(2));
    const double coTotal = a.compRate(s.coInitPos(1)) + a.compRate(s.coInitPos(2));
    const double scale = std::fabs(p0Total) + 1.0;
    ASSERT_GT(std::fabs(p0Total), 0.1);
    EXPECT_NEAR(p0Total, cionTotal, 1e-14 * scale);
    EXPECT_NEAR(p0Total, -initTotal, 1e-14 * scale);
    EXPECT_NEAR(p0Total, -coTotal, 1e-14 * scale);
}

TEST(SiteSpecies, WithoutTransferAgentsPt0IsOnlyConsumed)
{
    // nTransAgent = 0: pt0Rate(m) = -sum_l kInitPT0(m,l) pt0(m) C_l. Site 1: pt0 = 0.5,
    // kInitPT0 = (2, 4), C = (1, 3): -(1 + 6) = -7. A site without live ends still gets
    // its initiation term.
    WorkStorage s(counts(1, 0, 0, 2));
    auto& a = s.args;
    a.conc(s.monomerPos(1)) = 1.0;
    a.conc(s.monomerPos(2)) = 3.0;
    a.pt0(1) = 0.5;
    a.kInitPT0(1, 1) = 2.0;
    a.kInitPT0(1, 2) = 4.0;
    a.pt0Rate(1) = 123.0;  // assigned, not added to
    engine::siteSpeciesRates(a);
    EXPECT_EQ(a.pt0Rate(1), -7.0);
}

}  // namespace
}  // namespace qelt
