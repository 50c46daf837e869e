// The batch reactor with the library's rates against known results of polymerization kinetics
// (Flory, J. Am. Chem. Soc. 62, 1561 (1940); Gold, J. Chem. Phys. 28, 91 (1958)) and against
// conservation of mass and segments over a run.
#include "batch_fixture.h"
#include "simulate/cvode.h"
#include "simulate/run.h"
#include "simulate/simulation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace qelt::simulate::testing {
namespace {

IntegratorOptions tight()
{
    IntegratorOptions o;
    o.relTol = 1e-10;
    o.absTol = 1e-18;
    return o;
}

CvodeIntegrator integrator(BatchReactor& r, const IntegratorOptions& o = tight())
{
    return CvodeIntegrator(
        0.0, r.initialState(), [&r](double t, auto y, auto ydot) { r.derivative(t, y, ydot); }, o);
}

// Living polymerization with initiation 1e8 times faster than propagation: every chain starts
// at once and then adds monomer as a Poisson process of the same mean, so with nu monomers
// added per chain after the first, DPn = 1 + nu and the dispersity is 1 + nu/(1 + nu)^2
// (Flory). nu comes from the monomer balance: each of the I0 chains took 1 + nu monomers.
TEST(BatchPhysics, FastInitiationGivesThePoissonDistribution)
{
    const double kp = 0.05, I0 = 0.02, M0 = 1.0;
    Case c = styreneCase();
    c.reactions = {directInitiation("BuLi", "styrene", 1e8 * kp), propagation("seg-styrene", "styrene", kp)};
    setAmount(c, "BuLi", I0);
    setAmount(c, "styrene", M0);
    setAmount(c, "cyclohexane", 8.0);
    auto reactor = makeReactor(c);
    ASSERT_TRUE(reactor->libraryMessages().empty()) << reactor->libraryMessages().front();
    auto solver = integrator(*reactor);
    const std::int64_t mon = index(c, "styrene");
    for (double t : {100.0, 400.0, 1200.0}) {
        ASSERT_TRUE(solver.advanceTo(t));
        const auto y = solver.state();
        const double nu = (M0 - reactor->amount(y, mon)) / I0 - 1.0;
        const ChainAverages a = averages(reactor->overallMoments(y));
        ASSERT_GT(nu, 3.0);
        EXPECT_NEAR(a.chains, I0, 1e-9 * I0);
        EXPECT_NEAR(a.dpn, 1.0 + nu, 1e-6 * (1.0 + nu)) << "t = " << t;
        EXPECT_NEAR(a.dispersity, 1.0 + nu / ((1.0 + nu) * (1.0 + nu)), 1e-6) << "t = " << t << ", nu = " << nu;
    }
}

// Slow initiation, r = kp/ki = 5: when v = 1 monomer per initiator has been consumed, the
// fraction p of initiator left solves v + r ln p + (r - 1)(1 - p) = 0 (Gold), p = 0.58959.
// The integration stops on the event "monomer consumed = I0".
TEST(BatchPhysics, SlowInitiationLeavesGoldsInitiatorFraction)
{
    const double kp = 0.05, r = 5.0, I0 = 0.05, M0 = 1.0, v = 1.0;
    Case c = styreneCase();
    c.reactions = {directInitiation("BuLi", "styrene", kp / r), propagation("seg-styrene", "styrene", kp)};
    setAmount(c, "BuLi", I0);
    setAmount(c, "styrene", M0);
    setAmount(c, "cyclohexane", 8.0);
    auto reactor = makeReactor(c);
    auto solver = integrator(*reactor);
    const std::int64_t mon = index(c, "styrene"), init = index(c, "BuLi");
    solver.setRoots(1, [&](double, auto y, auto g) { g[0] = (M0 - y[static_cast<std::size_t>(mon - 1)]) / I0 - v; });
    ASSERT_FALSE(solver.advanceTo(1e5)) << "monomer consumption never reached one per initiator";

    double p = 0.5;  // Newton on f(p) = v + r ln p + (r - 1)(1 - p)
    for (int i = 0; i < 50; ++i) p -= (v + r * std::log(p) + (r - 1) * (1 - p)) / (r / p - (r - 1));
    EXPECT_NEAR(p, 0.58959, 5e-6);
    EXPECT_NEAR(reactor->amount(solver.state(), init) / I0, p, 1e-6 * p);
}

// Propagation with transfer to monomer, kp/ktr = 9, so p = kp/(kp + ktr) = 0.9. The live chains
// start at the stationary distribution that these two reactions keep, the most probable one:
// number fraction (1 - p) p^(n-1), moments lambda_k/lambda_0 = 1/(1-p), (1+p)/(1-p)^2 and
// (1+4p+p^2)/(1-p)^3. Every dead chain is then born from it, so the dead polymer has
// DPn = 1/(1 - p) and dispersity 1 + p.
TEST(BatchPhysics, TransferToMonomerGivesTheMostProbableDistribution)
{
    const double kp = 0.05, ktr = kp / 9.0, p = kp / (kp + ktr), L0 = 0.01, M0 = 1.0;
    Case c = styreneCase();
    c.roles.initiators.clear();
    Reaction tr = reaction(ReactionType::TransferToMonomer, ktr);
    tr.segment = "seg-styrene";
    tr.monomer = "styrene";
    c.reactions = {propagation("seg-styrene", "styrene", kp), tr};
    const double l1 = L0 / (1 - p), l2 = L0 * (1 + p) / ((1 - p) * (1 - p)),
                 l3 = L0 * (1 + 4 * p + p * p) / std::pow(1 - p, 3);
    setAmount(c, "styrene", M0);
    setAmount(c, "cyclohexane", 8.0);
    setAmount(c, "polystyrene", l1);  // segment basis: the polymer's weight is the segment's
    for (const auto& [name, value] : std::vector<std::pair<std::string, double>>{{"LSEFLOW", L0},
                                                                                 {"LSSFLOW", l1},
                                                                                 {"LSSMOM", l2},
                                                                                 {"LSTMOM", l3},
                                                                                 {"SZMOM", L0},
                                                                                 {"SSFLOW", l1},
                                                                                 {"SSMOM", l2},
                                                                                 {"STMOM", l3}})
        setAttribute(c, name, {value});
    auto reactor = makeReactor(c);
    auto solver = integrator(*reactor);
    const std::int64_t poly = index(c, "polystyrene");
    ASSERT_TRUE(solver.advanceTo(1500.0));  // about 7 transfers per live chain
    const auto y = solver.state();
    auto attr = [&](const char* name) { return reactor->attribute(y, poly, name, 1); };
    const double d0 = attr("SZMOM") - attr("LSEFLOW"), d1 = attr("SSFLOW") - attr("LSSFLOW"),
                 d2 = attr("SSMOM") - attr("LSSMOM");
    ASSERT_GT(d0, 5.0 * L0);
    EXPECT_NEAR(d1 / d0, 1.0 / (1.0 - p), 1e-6 / (1.0 - p));
    EXPECT_NEAR(d0 * d2 / (d1 * d1), 1.0 + p, 1e-6 * (1.0 + p));
    // the live chains kept their distribution
    EXPECT_NEAR(attr("LSSMOM") / attr("LSEFLOW"), l2 / L0, 1e-6 * l2 / L0);
}

// Copolymerization of styrene and isoprene with initiation, cross-propagation, transfer to
// monomer and termination by an agent: the total mass sum n_c MW_c stays what it was, and for
// each monomer its segments (in chains of every kind) plus what is left of it stay its
// initial amount.
TEST(BatchPhysics, MassAndSegmentsAreConserved)
{
    Case c = styreneCase();
    c.components.push_back({"isoprene", 68.12, 68.12 / 681.0, {}});
    c.components.push_back({"seg-isoprene", 68.12, 68.12 / 913.0, {}});
    c.components.push_back({"methanol", 32.04, 32.04 / 792.0, {}});
    c.polymer.segments = {"seg-styrene", "seg-isoprene"};
    c.roles.monomers.push_back({"isoprene", "seg-isoprene"});
    c.roles.terminatingAgents = {"methanol"};
    c.reactions = {directInitiation("BuLi", "styrene", 2.0),     directInitiation("BuLi", "isoprene", 1.0),
                   propagation("seg-styrene", "styrene", 0.05),  propagation("seg-styrene", "isoprene", 0.02),
                   propagation("seg-isoprene", "styrene", 0.01), propagation("seg-isoprene", "isoprene", 0.03)};
    for (const char* seg : {"seg-styrene", "seg-isoprene"}) {
        Reaction tr = reaction(ReactionType::TransferToMonomer, 1e-3);
        tr.segment = seg;
        tr.monomer = "styrene";
        Reaction term = reaction(ReactionType::TerminationAgent, 2e-3);
        term.segment = seg;
        term.agent = "methanol";
        c.reactions.push_back(tr);
        c.reactions.push_back(term);
    }
    setAmount(c, "BuLi", 0.03);
    setAmount(c, "styrene", 0.7);
    setAmount(c, "isoprene", 0.5);
    setAmount(c, "methanol", 0.01);
    setAmount(c, "cyclohexane", 6.0);
    auto reactor = makeReactor(c);
    ASSERT_TRUE(reactor->libraryMessages().empty()) << reactor->libraryMessages().front();
    const std::vector<double> y0 = reactor->initialState();
    const double mass0 = reactor->totalMass(y0);

    auto solver = integrator(*reactor);
    ASSERT_TRUE(solver.advanceTo(3000.0));
    const auto y = solver.state();
    EXPECT_GT(reactor->conversion(y, index(c, "styrene")), 0.3);
    EXPECT_GT(reactor->conversion(y, index(c, "isoprene")), 0.3);
    EXPECT_LT(reactor->amount(y, index(c, "methanol")), 0.009);
    EXPECT_NEAR(reactor->totalMass(y), mass0, 1e-9 * mass0);

    const std::int64_t poly = index(c, "polystyrene");
    for (const auto& [mon, p] : std::vector<std::pair<std::string, std::int64_t>>{{"styrene", 1}, {"isoprene", 2}}) {
        const double n0 = reactor->amount(y0, index(c, mon));
        const double segments = reactor->attribute(y, poly, "SSFLOW", p);
        EXPECT_GT(segments, 0.3 * n0) << mon;
        EXPECT_NEAR(segments + reactor->amount(y, index(c, mon)), n0, 1e-9 * n0) << mon;
    }
}

// ASSOCIATION of live ends into pairs, 2 L <=> pair, with K = kAssoc/kDissoc: at equilibrium
// the ends held in pairs are D = K L^2, so of E ends in all L = (sqrt(1 + 4KE) - 1)/(2K) are
// free, and only free ends propagate. With K E = 1e8 nearly all ends are paired and the rate
// grows with the square root of E: doubling E multiplies it by (almost exactly) sqrt(2), as
// for polystyryllithium in hydrocarbons (Worsfold and Bywater, Can. J. Chem. 38, 1891 (1960)).
TEST(BatchPhysics, AssociatedEndsHalveTheOrderOfPropagation)
{
    const double kp = 0.05, kAssoc = 1e8, kDissoc = 1e-2, K = kAssoc / kDissoc, dp = 10.0, M0 = 1.0;
    auto initialRate = [&](double E) {
        Case c = styreneCase();
        c.roles.initiators.clear();
        Reaction assoc = reaction(ReactionType::Association, kAssoc);
        assoc.segment = "seg-styrene";
        assoc.reverse.k0 = kDissoc;
        c.reactions = {propagation("seg-styrene", "styrene", kp), assoc};
        // Constant volume 1 m^3: amounts are concentrations. Every chain has dp units.
        const double L = (std::sqrt(1.0 + 4.0 * K * E) - 1.0) / (2.0 * K), D = K * L * L, A = D / 2;
        setAmount(c, "styrene", M0);
        setAmount(c, "cyclohexane", 8.0);
        setAmount(c, "polystyrene", dp * E);
        for (const auto& [name, value] :
             std::vector<std::pair<std::string, double>>{{"LSEFLOW", L},
                                                         {"LSSFLOW", dp * L},
                                                         {"LSSMOM", dp * dp * L},
                                                         {"LSTMOM", dp * dp * dp * L},
                                                         {"DSEFLOW", D},
                                                         {"DSSFLOW", dp * D},
                                                         {"DSSMOM", dp * dp * D},
                                                         {"DSTMOM", dp * dp * dp * D},
                                                         {"ASEFLOW", A},
                                                         {"ASSFLOW", dp * D},
                                                         {"ASSMOM", 4 * dp * dp * A},
                                                         {"ASTMOM", 8 * dp * dp * dp * A},
                                                         {"SZMOM", L + A},
                                                         {"SSFLOW", dp * E},
                                                         {"SSMOM", dp * dp * L + 4 * dp * dp * A},
                                                         {"STMOM", dp * dp * dp * L + 8 * dp * dp * dp * A}})
            setAttribute(c, name, {value});
        ReactorSettings fixed;
        fixed.volume = 1.0;
        auto reactor = makeReactor(c, fixed);
        const auto y = reactor->initialState();
        std::vector<double> ydot(y.size());
        reactor->derivative(0.0, y, ydot);
        // at association equilibrium the free ends stay as many as they are
        const StateBlock& ends = reactor->blocks().front();
        EXPECT_EQ(ends.attribute, "LSEFLOW");
        EXPECT_NEAR(ydot[ends.stateIndex], 0.0, 1e-9 * kp * M0 * L);
        return -ydot[static_cast<std::size_t>(index(c, "styrene") - 1)];
    };
    const double E = 0.01;  // kmol/m^3 of live ends: K E = 1e8, one end in 1e4 free
    const double r1 = initialRate(E), r2 = initialRate(2 * E);
    const double exact = (std::sqrt(1 + 8 * K * E) - 1) / (std::sqrt(1 + 4 * K * E) - 1);
    EXPECT_NEAR(r2 / r1, exact, 1e-9 * exact);
    EXPECT_NEAR(r2 / r1, std::sqrt(2.0), 1e-4);
}

// The whole simulation without the command line gives the same table, bit for bit, as the
// reactor built and run by hand, and passes each library line on once: the entry point adds
// no physics of its own, only the wiring a front end would otherwise repeat.
TEST(BatchPhysics, SimulateCaseIsTheReactorRunByHand)
{
    Case c = styreneCase();
    c.reactions = {directInitiation("BuLi", "styrene", 5.0), propagation("seg-styrene", "styrene", 0.05)};
    setAmount(c, "BuLi", 0.02);
    setAmount(c, "styrene", 1.0);
    setAmount(c, "cyclohexane", 8.0);

    RunOptions run;
    run.until = 600;
    run.points = 7;
    run.progress = false;
    auto reactor = makeReactor(c);
    Vessel vessel(*reactor, {});
    const RunResult byHand = runRecipe(vessel, run);

    SimulationOptions options;
    options.run = run;
    options.library = QELT_LIBRARY_FILE_UNDER_TEST;
    std::vector<std::string> passedOn;
    options.onLibraryMessage = [&](const std::string& line) { passedOn.push_back(line); };
    const SimulationResult sim = simulateCase(c, options);

    ASSERT_EQ(sim.run.table.rows.size(), 7u);
    // bit for bit, so that the averages of the empty population at time 0 (NaN) compare too
    ASSERT_EQ(byHand.table.rows.size(), 7u);
    for (std::size_t i = 0; i < 7; ++i) {
        const auto& a = sim.run.table.rows[i];
        const auto& b = byHand.table.rows[i];
        ASSERT_EQ(a.size(), b.size());
        EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(double)), 0) << "row " << i;
    }
    EXPECT_EQ(sim.run.steps, byHand.steps);
    EXPECT_EQ(sim.run.absTol, byHand.absTol);
    EXPECT_EQ(passedOn, sim.libraryMessages);
    EXPECT_EQ(sim.temperaturePoints, 0u);
    EXPECT_EQ(sim.startTemperature, reactor->temperature(0.0));
    EXPECT_EQ(sim.rateEvaluations, reactor->calls() + 1);  // the check of the initial state
}

}  // namespace
}  // namespace qelt::simulate::testing
