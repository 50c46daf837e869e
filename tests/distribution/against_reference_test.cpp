// The distribution module against the discrete population balance of reference_balance.h, every
// chain length on its own, and against the analytic distributions of polymerization kinetics:
// Poisson for fast initiation (Flory, J. Am. Chem. Soc. 62, 1561 (1940)), the distribution of
// slow initiation (Gold, J. Chem. Phys. 28, 91 (1958)), the most probable one for transfer, and
// the geometric one of a living polymerization in a continuous tank (Denbigh, Trans. Faraday Soc.
// 43, 648 (1947)).
#include "reference_balance.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qelt::simulate::distribution::testing {
namespace {

double sum(const std::vector<double>& v)
{
    double s = 0;
    for (double x : v) s += x;
    return s;
}

// Living anionic polymerization with direct initiation, kp = 1 m^3/(kmol s), I0 = 0.01 and M0 = 1
// kmol/m^3, run to a monomer conversion of one half (50 monomers per initiator). Gold's chain
// lengths reach a few hundred units, inside the reference's bound. Every ratio kp/ki is run on
// the default grid (all lengths exact) to the L1 bound 0.01, and on one whose exact range ends at
// 32, so that the longer chains sit at pivots 1 to 3 units apart. There the lumping's first-order
// broadening shows at kp/ki = 1000, whose distribution ends in a front of the earliest chains
// only about 18 units wide (a Poisson spread at about 316 units): pivots two to three units
// apart widen it by about a fifth, which the bound for that case allows for (measured: 0.032).
struct GoldCase {
    double ratio;              // kp/ki
    std::int64_t exactLength;  // of the module's grid
    double maxL1;              // bound of the L1 distance to the discrete balance
};

class GoldDistribution : public ::testing::TestWithParam<GoldCase> {};

TEST_P(GoldDistribution, NumberDistributionMatchesTheDiscreteBalance)
{
    const GoldCase g = GetParam();
    ReferenceMechanism r;
    r.site[0].kp = 1.0;
    r.site[0].ki = 1.0 / g.ratio;
    r.I0 = 0.01, r.M0 = 1.0;
    r.bound = 700;
    PairedRun run(r, GridOptions{g.exactLength, 1.01, 1e7});
    // Integrate in steps until half of the monomer is gone.
    double t = 0;
    while (run.monomer() > 0.5 * r.M0) run.advanceTo(t += 5.0 * g.ratio / 10.0 + 1.0);
    ASSERT_LT(run.referenceAtBound(0), 1e-12);

    const auto a = run.moduleBins(Population::Live, 0), b = run.referenceBins(Population::Live, 0);
    EXPECT_LT(numberL1Distance(a, b), g.maxL1) << "kp/ki = " << g.ratio;
    // Gold: the initiator left, p, solves v + r ln p + (r - 1)(1 - p) = 0 for v monomers used
    // per initiator; the chains started are (1 - p) I0.
    const double v = (r.M0 - run.monomer()) / r.I0, rr = g.ratio;
    double p = 0.5;
    for (int i = 0; i < 200; ++i) {
        const double f = v + rr * std::log(p) + (rr - 1) * (1 - p), df = rr / p - (rr - 1);
        p = std::clamp(p - f / df, 1e-300, 1.0);
    }
    EXPECT_NEAR(sum(a), (1 - p) * r.I0, 1e-5 * r.I0) << "kp/ki = " << g.ratio;
    // Segments in chains = monomer used.
    const Moments m = run.balance().moments(run.moduleState(), Population::Live, 0, 0);
    EXPECT_NEAR(m.first, r.M0 - run.monomer(), 1e-6 * r.M0);
}

INSTANTIATE_TEST_SUITE_P(SlowAndFastInitiation, GoldDistribution,
                         ::testing::Values(GoldCase{1, 1024, 0.01}, GoldCase{10, 1024, 0.01}, GoldCase{100, 1024, 0.01},
                                           GoldCase{1000, 1024, 0.01}, GoldCase{1, 32, 0.01}, GoldCase{10, 32, 0.01},
                                           GoldCase{100, 32, 0.01}, GoldCase{1000, 32, 0.04}),
                         [](const auto& p) {
                             return "ratio" + std::to_string(static_cast<int>(p.param.ratio)) + "_exact"
                                    + std::to_string(p.param.exactLength);
                         });

// Initiation 1e4 times faster than propagation: chains of 1 + k units, k Poisson distributed
// with the mean nu = monomer used per chain - 1.
TEST(AnalyticDistributions, FastInitiationIsPoisson)
{
    ReferenceMechanism r;
    r.site[0].kp = 1.0;
    r.site[0].ki = 1e4;
    r.I0 = 0.02, r.M0 = 1.0;
    r.bound = 400;
    PairedRun run(r);
    run.advanceTo(30.0);
    const auto a = run.moduleBins(Population::Live, 0);
    const double nu = (r.M0 - run.monomer()) / r.I0 - 1.0;
    ASSERT_GT(nu, 20.0);
    std::vector<double> poisson(a.size(), 0.0);
    for (std::size_t k = 0; k < 400; ++k)  // chain length k + 1, bin k (all exact here)
        poisson[k] = std::exp(static_cast<double>(k) * std::log(nu) - nu - std::lgamma(static_cast<double>(k) + 1.0));
    EXPECT_LT(numberL1Distance(a, poisson), 0.01) << "nu = " << nu;
    EXPECT_LT(numberL1Distance(a, run.referenceBins(Population::Live, 0)), 1e-4);
}

// Propagation with transfer to an agent that restarts chains at once: after many chain lifetimes
// the live chains hold the most probable distribution (1 - p) p^(n-1), p = kp M / (kp M + ktr S),
// with M and S at their present values (both fall by about a tenth, p hardly moves), dispersity
// 1 + p.
TEST(AnalyticDistributions, TransferToAnAgentGivesTheMostProbableDistribution)
{
    ReferenceMechanism r;
    r.site[0].kp = 1.0;
    r.site[0].ki = 1e3;
    r.site[0].ktrS = 1.0;
    r.site[0].kpt0 = 1e3;
    r.I0 = 1e-3, r.M0 = 5.0, r.S0 = 0.1;
    r.bound = 1200;
    PairedRun run(r);
    run.advanceTo(100.0);  // ten lifetimes of a chain, 1/(ktr S) = 10 s
    const auto live = run.moduleBins(Population::Live, 0), dead = run.moduleBins(Population::Dead, 0);
    const auto y = run.moduleSmallSpecies();
    const double p = r.site[0].kp * y[1] / (r.site[0].kp * y[1] + r.site[0].ktrS * y[2]);
    std::vector<double> flory(live.size(), 0.0);
    for (std::size_t k = 0; k < 1024; ++k) flory[k] = (1 - p) * std::pow(p, static_cast<double>(k));
    EXPECT_LT(numberL1Distance(live, flory), 0.01) << "p = " << p;
    EXPECT_LT(numberL1Distance(live, run.referenceBins(Population::Live, 0)), 1e-3);
    EXPECT_LT(numberL1Distance(dead, run.referenceBins(Population::Dead, 0)), 1e-3);
    const Moments d = run.balance().moments(run.moduleState(), Population::Live, 0, 0);
    EXPECT_NEAR(d.zeroth * d.second / (d.first * d.first), 1 + p, 0.01);
}

// A living tank: initiator and monomer fed, instantaneous initiation, fifteen residence times to
// steady state. The live chains of n - 1 added units are geometric with mean a = DPn - 1.
TEST(AnalyticDistributions, LivingContinuousTankIsGeometric)
{
    ReferenceMechanism r;
    r.site[0].kp = 1.0;
    r.site[0].ki = 1e3;
    r.q = 0.05, r.If = 0.01, r.Mf = 1.0;
    r.bound = 1500;
    PairedRun run(r);
    run.advanceTo(300.0);
    const auto live = run.moduleBins(Population::Live, 0);
    const Moments m = run.balance().moments(run.moduleState(), Population::Live, 0, 0);
    const double a = m.first / m.zeroth - 1.0;
    ASSERT_GT(a, 5.0);
    std::vector<double> geometric(live.size(), 0.0);
    for (std::size_t k = 0; k < 1024; ++k) geometric[k] = std::pow(a / (1 + a), static_cast<double>(k)) / (1 + a);
    EXPECT_LT(numberL1Distance(live, geometric), 0.01) << "a = " << a;
    EXPECT_LT(numberL1Distance(live, run.referenceBins(Population::Live, 0)), 1e-3);
    EXPECT_NEAR(m.zeroth * m.second / (m.first * m.first), (1 + 2 * a) / (1 + a), 0.01);
}

// Every other family against the discrete balance: L1 distance of the number distributions of
// each population below 0.01 on the module's grid.
struct MechanismCase {
    const char* name;
    ReferenceMechanism r;
    double until;
    double chargeAt;  // time of a charge of terminating agent; 0: none
    double charge;    // its concentration [kmol/m^3]
    std::int64_t exactLength;
};

ReferenceMechanism living(double kp, double ki)
{
    ReferenceMechanism r;
    r.site[0].kp = kp;
    r.site[0].ki = ki;
    r.I0 = 0.01, r.M0 = 1.0;
    r.bound = 1500;
    return r;
}

std::vector<MechanismCase> mechanismCases()
{
    std::vector<MechanismCase> cases;
    {  // a terminating agent charged after 100 s ends every chain within a few seconds
        ReferenceMechanism r = living(1.0, 0.1);
        r.site[0].kterm = 50.0;
        cases.push_back({"TerminationByACharge", r, 160.0, 100.0, 0.05, 1024});
        cases.push_back({"TerminationByAChargeLumped", r, 160.0, 100.0, 0.05, 16});
    }
    {  // transfer to monomer and to an agent together
        ReferenceMechanism r = living(1.0, 0.5);
        r.site[0].ktrM = 0.01;
        r.site[0].ktrS = 0.5;
        r.site[0].kpt0 = 1.0;
        r.S0 = 0.02;
        cases.push_back({"TransferToMonomerAndAgent", r, 200.0, 0, 0, 1024});
        cases.push_back({"TransferToMonomerAndAgentLumped", r, 200.0, 0, 0, 16});
    }
    {  // chain-end association: dimers of live ends that do not grow
        ReferenceMechanism r = living(1.0, 0.2);
        r.site[0].kassoc = 20.0;
        r.site[0].kdissoc = 0.05;
        r.bound = 700;
        cases.push_back({"ChainEndAssociation", r, 300.0, 0, 0, 1024});
    }
    {  // two site types: chains start at site 1 and convert back and forth; site 2 grows faster
        ReferenceMechanism r = living(0.5, 0.5);
        r.nSites = 2;
        r.site[1].kp = 2.0;
        r.k12 = 0.02, r.k21 = 0.05;
        cases.push_back({"TwoSiteTypes", r, 150.0, 0, 0, 1024});
        cases.push_back({"TwoSiteTypesLumped", r, 150.0, 0, 0, 16});
    }
    {  // coupling of live ends into longer live chains
        ReferenceMechanism r = living(0.2, 50.0);
        r.kc = 2.0;
        r.bound = 600;
        cases.push_back({"Coupling", r, 60.0, 0, 0, 1024});
    }
    return cases;
}

class MechanismAgainstReference : public ::testing::TestWithParam<MechanismCase> {};

TEST_P(MechanismAgainstReference, EveryPopulationMatchesTheDiscreteBalance)
{
    const MechanismCase c = GetParam();
    PairedRun run(c.r, GridOptions{c.exactLength, 1.01, 1e7});
    if (c.chargeAt > 0) {
        run.advanceTo(c.chargeAt);
        run.chargeTerminatingAgent(c.charge);
    }
    run.advanceTo(c.until);
    for (std::size_t s = 0; s < c.r.nSites; ++s) {
        ASSERT_LT(run.referenceAtBound(s), 1e-10);
        std::vector<Population> pops{Population::Live, Population::Dead};
        if (run.balance().hasHeld()) pops.push_back(Population::Held);
        for (Population p : pops) {
            const auto a = run.moduleBins(p, s), b = run.referenceBins(p, s);
            if (sum(b) < 1e-12 * c.r.I0) {
                EXPECT_LT(sum(a), 1e-9 * c.r.I0) << "population " << static_cast<int>(p) << ", site " << s + 1;
                continue;
            }
            EXPECT_LT(numberL1Distance(a, b), 0.01) << "population " << static_cast<int>(p) << ", site " << s + 1;
            EXPECT_NEAR(sum(a), sum(b), 1e-6 * sum(b)) << "population " << static_cast<int>(p) << ", site " << s + 1;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Families, MechanismAgainstReference, ::testing::ValuesIn(mechanismCases()),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace qelt::simulate::distribution::testing
