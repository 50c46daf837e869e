// Generation rates of the small species and the polymer's rate from the mass balance.
// Rate constants are set directly (the phase reads them); values derived by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "core/work_storage.h"
#include "engine/phases.h"

namespace qelt {
namespace {

Counts counts(std::int64_t nSite, std::int64_t nAssocInit, std::int64_t nInit, std::int64_t nCoInit, std::int64_t nMon,
              std::int64_t nExch = 0, std::int64_t nTrans = 0, std::int64_t nTerm = 0)
{
    Counts n;
    n.nSite = nSite;
    n.nAssocInit = nAssocInit;
    n.nInit = nInit;
    n.nCoInit = nCoInit;
    n.nMon = nMon;
    n.nSeg = nMon;
    n.nExchAgent = nExch;
    n.nTransAgent = nTrans;
    n.nTermAgent = nTerm;
    n.ncc = nAssocInit + nInit + nCoInit + 2 * nMon + nExch + nTrans + nTerm + 1;
    return n;
}

/// Fills every element of an array with distinct positive values, not linear in the indices.
template <class T, int R>
void spread(const View<T, R>& v, double base)
{
    auto w = v;
    for (std::int64_t q = 0; q < w.size(); ++q) {
        const double x = static_cast<double>(q);
        w.data()[q] = base * (1.0 + 0.13 * x + 0.029 * x * x);
    }
}

// ---------------------------------------------------------------------------------------
// Mass balance: the polymer gains the mass all other species lose, INIT-DISSOC apart.

enum Family : unsigned {
    withInitDissoc = 1u << 0,
    withIonForm = 1u << 1,
    withDirectInit = 1u << 2,
    withInitP0 = 1u << 3,
    withInitPT0 = 1u << 4,
    withPropagation = 1u << 5,
    withTransferToMonomer = 1u << 6,
    withTransferWithSiteChange = 1u << 7,
    withAgentConversion = 1u << 8,
    withTransferAgent = 1u << 9,
    withTerminatingAgent = 1u << 10,
    withAll = (1u << 11) - 1,
};

struct MassCase {
    const char* name;
    unsigned families;
};

class MassBalance : public ::testing::TestWithParam<MassCase> {};

TEST_P(MassBalance, PolymerTakesUpTheMassTheSmallSpeciesLose)
{
    const unsigned on = GetParam().families;
    WorkStorage s(counts(2, 2, 2, 2, 2, 2, 2, 2));
    auto& a = s.args;
    auto C = a.conc;
    auto MW = a.molWeight;

    // Initiator molecular weights 30 and 60. INIT-DISSOC orders: associated initiator 1
    // gives 4 of initiator 1 or 2 of initiator 2 (MW 120 either way), associated initiator
    // 2 gives 2 of initiator 1 or 1 of initiator 2 (MW 60): consistent for every pair.
    MW(s.initPos(1)) = 30.0;
    MW(s.initPos(2)) = 60.0;
    MW(s.assocInitPos(1)) = 120.0;
    MW(s.assocInitPos(2)) = 60.0;
    auto nu = a.initDissOrder;
    nu(1, 1) = 4;
    nu(1, 2) = 2;
    nu(2, 1) = 2;
    nu(2, 2) = 1;
    const double others[] = {40.0, 55.0, 104.15, 68.12, 104.15, 68.12, 50.0, 70.0, 80.0, 90.0, 18.0, 36.5};
    for (int k = 0; k < 12; ++k) MW(s.coInitPos(1) + k) = others[k];
    a.polymerMolWeight = 5000.0;
    for (std::int64_t p = 1; p < s.polymerPos(); ++p) C(p) = 0.05 * static_cast<double>(p);
    spread(a.liveEnd, 0.01);
    spread(a.p0, 0.02);
    spread(a.pt0, 0.03);
    spread(a.cion, 0.04);

    if (on & withInitDissoc) {
        spread(a.kInitDiss, 2.0);
        spread(a.kInitAssoc, 7.0);
    }
    if (on & withIonForm) {
        spread(a.kIonForm, 3.0);
        spread(a.kIonRecomb, 1.5);
        auto u = a.ionFormUsesCoInit;
        auto y = a.ionFormCionNum;
        for (std::int64_t q = 0; q < u.size(); ++q) {
            u.data()[q] = q % 3 == 0 ? 0 : 1;
            y.data()[q] = q % 2;
        }
    }
    if (on & withDirectInit) spread(a.kInitDirect, 4.0);
    if (on & withInitP0) spread(a.kInitP0, 5.0);
    if (on & withInitPT0) spread(a.kInitPT0, 6.0);
    if (on & withPropagation) spread(a.kProp, 1.0e3);
    if (on & withTransferToMonomer) spread(a.kTransMon, 0.7);
    if (on & withTransferWithSiteChange) spread(a.kTransMonSite, 0.9);
    if (on & withAgentConversion) {
        spread(a.kAgentConv, 8.0);
        spread(a.kAgentConvRev, 2.5);
        auto f = a.agentConvP0Flag;
        for (std::int64_t q = 0; q < f.size(); ++q) f.data()[q] = q % 2;
    }
    if (on & withTransferAgent) {
        spread(a.kTransAgent, 3.5);
        spread(a.transAgentOrder, 0.5);
    }
    if (on & withTerminatingAgent) {
        spread(a.kTermAgent, 4.5);
        spread(a.termAgentOrder, 1.0);
    }

    engine::speciesRates(a);

    // Sum of compRate * molWeight over every species but the segments, the polymer on the
    // basis of polymerMolWeight. With consistent INIT-DISSOC weights it vanishes.
    double sum = 0.0;
    double scale = 0.0;
    for (std::int64_t p = 1; p < s.polymerPos(); ++p) {
        if (p >= s.segmentPos(1) && p <= s.segmentPos(2)) {
            EXPECT_EQ(a.compRate(p), 0.0) << "segments get no rate";
            continue;
        }
        sum += a.compRate(p) * MW(p);
        scale += std::fabs(a.compRate(p) * MW(p));
    }
    const double polymerMass = a.compRate(s.polymerPos()) * a.polymerMolWeight;
    sum += polymerMass;
    scale += std::fabs(polymerMass);
    ASSERT_GT(scale, 0.0) << "the family must produce rates";
    EXPECT_NEAR(sum, 0.0, 1e-14 * scale);
    if (on == withInitDissoc)
        EXPECT_NEAR(polymerMass, 0.0, 1e-14 * scale) << "INIT-DISSOC only moves mass between initiator groups";
    else
        EXPECT_NE(polymerMass, 0.0);
}

INSTANTIATE_TEST_SUITE_P(
    Families, MassBalance,
    ::testing::Values(MassCase{"InitDissoc", withInitDissoc}, MassCase{"IonFormation", withIonForm},
                      MassCase{"DirectInitiation", withDirectInit}, MassCase{"InitiationFromP0", withInitP0},
                      MassCase{"InitiationFromPT0", withInitPT0}, MassCase{"Propagation", withPropagation},
                      MassCase{"TransferToMonomer", withTransferToMonomer},
                      MassCase{"TransferWithSiteChange", withTransferWithSiteChange},
                      MassCase{"AgentConversion", withAgentConversion}, MassCase{"TransferAgent", withTransferAgent},
                      MassCase{"TerminatingAgent", withTerminatingAgent}, MassCase{"All", withAll}),
    [](const ::testing::TestParamInfo<MassCase>& i) { return std::string(i.param.name); });

// ---------------------------------------------------------------------------------------
// INIT-DISSOC: one associated initiator (C_i = 0.5) <=> nu initiators, kInitDiss = 3,
// kInitAssoc = 10, MW_j = 30, MW_i = 30 nu.
//   R_i = -3 * 0.5 + 10 * C_j^nu            (reverse only for C_j > 0)
//   R_j = -nu * 10 * C_j^nu + nu * 3 * 0.5

struct DissocCase {
    std::int64_t nu;
    double Cj;
    double Ri, Rj;
};

class InitDissoc : public ::testing::TestWithParam<DissocCase> {};

TEST_P(InitDissoc, RatesOfBothGroupsAndNoPolymer)
{
    const DissocCase c = GetParam();
    WorkStorage s(counts(1, 1, 1, 0, 0));
    auto& a = s.args;
    a.conc(s.assocInitPos(1)) = 0.5;
    a.conc(s.initPos(1)) = c.Cj;
    a.molWeight(s.initPos(1)) = 30.0;
    a.molWeight(s.assocInitPos(1)) = 30.0 * static_cast<double>(c.nu);
    a.initDissOrder(1, 1) = c.nu;
    a.kInitDiss(1, 1) = 3.0;
    a.kInitAssoc(1, 1) = 10.0;
    engine::speciesRates(a);
    EXPECT_NEAR(a.compRate(s.assocInitPos(1)), c.Ri, 1e-15);
    EXPECT_NEAR(a.compRate(s.initPos(1)), c.Rj, 1e-15);
    // D cancels the initiator's mass rate up to rounding of terms of size |R_j| MW_j.
    EXPECT_NEAR(a.compRate(s.polymerPos()), 0.0, 1e-14 * std::fabs(c.Rj * 30.0) / a.polymerMolWeight);
}

INSTANTIATE_TEST_SUITE_P(Orders, InitDissoc,
                         ::testing::Values(
                             // C_j^1 = 0.2: R_i = -1.5 + 2 = 0.5, R_j = -2 + 1.5 = -0.5.
                             DissocCase{1, 0.2, 0.5, -0.5},
                             // C_j^2 = 0.04: R_i = -1.5 + 0.4 = -1.1, R_j = -0.8 + 3 = 2.2.
                             DissocCase{2, 0.2, -1.1, 2.2},
                             // C_j^3 = 0.008: R_i = -1.5 + 0.08, R_j = -0.24 + 4.5.
                             DissocCase{3, 0.2, -1.42, 4.26},
                             // No initiator: dissociation only, R_i = -1.5, R_j = 3.
                             DissocCase{2, 0.0, -1.5, 3.0},
                             // A negative initiator concentration takes no power (an even
                             // power would otherwise give 0.04 and the rates of C_j = 0.2).
                             DissocCase{2, -0.2, -1.5, 3.0}));

// ---------------------------------------------------------------------------------------
// Ion formation: initiator (C_j = 0.3) [+ co-initiator (C_c = 0.7)] <=> p0 (0.11) [+ cion
// (0.13)], kIonForm = 2, kIonRecomb = 5. ionFormUsesCoInit u is a presence flag in the
// initiator's rate and a multiplier in the co-initiator's.

struct IonCase {
    std::int64_t u, cionNum;
    double Rj, Rc;
};

class IonFormation : public ::testing::TestWithParam<IonCase> {};

TEST_P(IonFormation, CoInitiatorFlagSwitchesOneRateAndScalesTheOther)
{
    const IonCase c = GetParam();
    WorkStorage s(counts(1, 0, 1, 1, 0));
    auto& a = s.args;
    a.conc(s.initPos(1)) = 0.3;
    a.conc(s.coInitPos(1)) = 0.7;
    a.p0(1) = 0.11;
    a.cion(1) = 0.13;
    a.ionFormUsesCoInit(1, 1, 1) = c.u;
    a.ionFormCionNum(1, 1, 1) = c.cionNum;
    a.kIonForm(1, 1, 1) = 2.0;
    a.kIonRecomb(1, 1, 1) = 5.0;
    engine::speciesRates(a);
    EXPECT_NEAR(a.compRate(s.initPos(1)), c.Rj, 1e-15);
    EXPECT_NEAR(a.compRate(s.coInitPos(1)), c.Rc, 1e-15);
}

INSTANTIATE_TEST_SUITE_P(Flags, IonFormation,
                         ::testing::Values(
                             // u = 0: R_j = -2*0.3 + 5*0.11*0.13 = -0.6 + 0.0715; R_c = 0.
                             IonCase{0, 1, -0.5285, 0.0},
                             // u = 1: forward 2*0.3*0.7 = 0.42; R_j = R_c = -0.42 + 0.0715.
                             IonCase{1, 1, -0.3485, -0.3485},
                             // u = 2: the initiator's rate is that of u = 1, the
                             // co-initiator's is doubled.
                             IonCase{2, 1, -0.3485, -0.697},
                             // No cion released: the recombination is 5*0.11 = 0.55 without
                             // a cion factor: R_j = R_c = -0.42 + 0.55.
                             IonCase{1, 0, 0.13, 0.13}));

// ---------------------------------------------------------------------------------------

TEST(SpeciesRates, MonomerIsConsumedByEveryReactionThatAddsIt)
{
    // One site, one initiator, one monomer (C_l = 2), one live end (L = 0.25):
    //   initiation from p0      1 * 2 * 0.2        = 0.4
    //   direct initiation       2 * 2 * 0.5        = 2
    //   initiation from pt0     3 * 2 * 0.1        = 0.6
    //   propagation + transfer  (4 + 0.5) * 2 * 0.25 = 2.25
    //   transfer, site change   6 * 0.25 * 2       = 3
    // R_l = -8.25; the initiator loses by direct initiation only: R_j = -2 * 0.5 * 2 = -2.
    WorkStorage s(counts(1, 0, 1, 0, 1));
    auto& a = s.args;
    a.conc(s.initPos(1)) = 0.5;
    a.conc(s.monomerPos(1)) = 2.0;
    a.liveEnd(1, 1) = 0.25;
    a.p0(1) = 0.2;
    a.pt0(1) = 0.1;
    a.kInitP0(1, 1) = 1.0;
    a.kInitDirect(1, 1, 1) = 2.0;
    a.kInitPT0(1, 1) = 3.0;
    a.kProp(1, 1, 1) = 4.0;
    a.kTransMon(1, 1, 1) = 0.5;
    a.kTransMonSite(1, 1, 1, 1) = 6.0;
    a.molWeight(s.monomerPos(1)) = 100.0;
    a.molWeight(s.initPos(1)) = 50.0;
    a.polymerMolWeight = 1000.0;
    engine::speciesRates(a);
    EXPECT_NEAR(a.compRate(s.monomerPos(1)), -8.25, 1e-14);
    EXPECT_NEAR(a.compRate(s.initPos(1)), -2.0, 1e-15);
    EXPECT_EQ(a.compRate(s.segmentPos(1)), 0.0);
    // Polymer: (8.25 * 100 + 2 * 50) / 1000 = 0.925.
    EXPECT_NEAR(a.compRate(s.polymerPos()), 0.925, 1e-15);
}

TEST(SpeciesRates, CompRateIsAddedToAndThePolymerEntryAssigned)
{
    // The caller clears compRate; a value left in it shows that the phase adds, except at
    // the polymer entry, which is assigned.
    WorkStorage s(counts(1, 0, 0, 0, 1));
    auto& a = s.args;
    a.conc(s.monomerPos(1)) = 2.0;
    a.liveEnd(1, 1) = 0.5;
    a.kProp(1, 1, 1) = 3.0;  // monomer loses 3 * 2 * 0.5 = 3
    a.molWeight(s.monomerPos(1)) = 10.0;
    a.polymerMolWeight = 20.0;
    a.compRate(s.monomerPos(1)) = 1.0;
    a.compRate(s.polymerPos()) = 100.0;
    engine::speciesRates(a);
    EXPECT_EQ(a.compRate(s.monomerPos(1)), -2.0);
    // Mass sum (1 - 3) * 10 = -20 -> polymer 20 / 20 = 1.
    EXPECT_EQ(a.compRate(s.polymerPos()), 1.0);
}

struct AgentCase {
    std::int64_t p0Flag;
    double Rg;
};

class AgentConversion : public ::testing::TestWithParam<AgentCase> {};

TEST_P(AgentConversion, AgentLosesForwardAndRegainsByTheReverse)
{
    // End (1,1) + agent (C_g = 0.5) <=> end (2,1) [+ p0(1) = 0.1]; L(1,1) = 0.4,
    // L(2,1) = 0.6, kAgentConv = 3, kAgentConvRev = 2 (element (1,1,2,1) only).
    // R_g = -3 * 0.5 * 0.4 + 2 * 0.6 * [0.1] = -0.6 + 0.12 (flag) or -0.6 + 1.2 (no flag).
    WorkStorage s(counts(2, 0, 0, 0, 1, 1));
    auto& a = s.args;
    a.conc(s.exchAgentPos(1)) = 0.5;
    a.liveEnd(1, 1) = 0.4;
    a.liveEnd(2, 1) = 0.6;
    a.p0(1) = 0.1;
    a.p0(2) = 0.9;  // p0 of the target site takes no part
    a.kAgentConv(1, 1, 2, 1) = 3.0;
    a.kAgentConvRev(1, 1, 2, 1) = 2.0;
    a.agentConvP0Flag(1, 1, 2, 1) = GetParam().p0Flag;
    engine::speciesRates(a);
    EXPECT_NEAR(a.compRate(s.exchAgentPos(1)), GetParam().Rg, 1e-15);
}

INSTANTIATE_TEST_SUITE_P(P0Flag, AgentConversion, ::testing::Values(AgentCase{1, -0.48}, AgentCase{0, 0.6}));

TEST(SpeciesRates, AgentOrdersAreRealPowers)
{
    // One end L = 0.3. Transfer agent C = 0.25 with order 0.5: 2 * 0.3 * 0.5 = 0.3 lost.
    // Terminating agent C = 0.5 with order 2: 4 * 0.3 * 0.25 = 0.3 lost.
    WorkStorage s(counts(1, 0, 0, 0, 1, 0, 1, 1));
    auto& a = s.args;
    a.conc(s.transAgentPos(1)) = 0.25;
    a.conc(s.termAgentPos(1)) = 0.5;
    a.liveEnd(1, 1) = 0.3;
    a.kTransAgent(1, 1, 1) = 2.0;
    a.transAgentOrder(1, 1, 1) = 0.5;
    a.kTermAgent(1, 1, 1) = 4.0;
    a.termAgentOrder(1, 1, 1) = 2.0;
    engine::speciesRates(a);
    EXPECT_NEAR(a.compRate(s.transAgentPos(1)), -0.3, 1e-15);
    EXPECT_NEAR(a.compRate(s.termAgentPos(1)), -0.3, 1e-15);
}

struct PolymerWeightCase {
    double polymerMolWeight;
    double expected;
};

class PolymerWeight : public ::testing::TestWithParam<PolymerWeightCase> {};

TEST_P(PolymerWeight, NonPositiveOrNaNGivesNoPolymerRate)
{
    // Propagation only: the monomer (MW 100) loses 2 * 3 * 0.5 = 3, 300 kg of mass;
    // the polymer gains 300 / polymerMolWeight, or nothing without a positive weight.
    WorkStorage s(counts(1, 0, 0, 0, 1));
    auto& a = s.args;
    a.conc(s.monomerPos(1)) = 3.0;
    a.liveEnd(1, 1) = 0.5;
    a.molWeight(s.monomerPos(1)) = 100.0;
    a.kProp(1, 1, 1) = 2.0;
    a.polymerMolWeight = GetParam().polymerMolWeight;
    engine::speciesRates(a);
    EXPECT_EQ(a.compRate(s.monomerPos(1)), -3.0);
    EXPECT_EQ(a.compRate(s.polymerPos()), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Weights, PolymerWeight,
                         ::testing::Values(PolymerWeightCase{1000.0, 0.3}, PolymerWeightCase{0.0, 0.0},
                                           PolymerWeightCase{-5.0, 0.0},
                                           PolymerWeightCase{std::numeric_limits<double>::quiet_NaN(), 0.0}));

}  // namespace
}  // namespace qelt
