// Recipes run through the library's exports against what the chemistry must give: block lengths
// of sequential monomer addition, the living CSTR's distribution (Denbigh, Trans. Faraday Soc.
// 43, 648 (1947)), the adiabatic temperature rise, and conservation of mass with every kind of
// addition and withdrawal.
#include "batch_fixture.h"
#include "case/recipe_section.h"
#include "case/simulate_section.h"
#include "simulate/figures.h"
#include "simulate/run.h"
#include "simulate/vessel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace qelt::simulate::testing {
namespace {

using tool::Charge;
using tool::Feed;
using tool::Recipe;
using tool::ThermalMode;

/// Styrene, butadiene and methanol (a terminating agent) with butyllithium, one site type;
/// every end propagates with either monomer and is killed by methanol.
Case blockCopolymerCase(double ki, double kp, double kTerm)
{
    Case c = styreneCase();
    c.components.push_back({"butadiene", 54.09, 54.09 / 615.0, {}});
    c.components.push_back({"seg-butadiene", 54.09, 54.09 / 890.0, {}});
    c.components.push_back({"methanol", 32.04, 32.04 / 792.0, {}});
    c.polymer.segments = {"seg-styrene", "seg-butadiene"};
    c.roles.monomers.push_back({"butadiene", "seg-butadiene"});
    c.roles.terminatingAgents = {"methanol"};
    c.reactions = {directInitiation("BuLi", "styrene", ki)};
    for (const char* seg : {"seg-styrene", "seg-butadiene"}) {
        for (const char* mon : {"styrene", "butadiene"}) c.reactions.push_back(propagation(seg, mon, kp));
        Reaction term = reaction(ReactionType::TerminationAgent, kTerm);
        term.segment = seg;
        term.agent = "methanol";
        c.reactions.push_back(term);
    }
    return c;
}

Charge charge(double time, const std::string& component, double kmol)
{
    Charge ch;
    ch.time = time;
    ch.component = component;
    ch.amount = kmol;
    return ch;
}

RunOptions options(double until, int points = 11)
{
    RunOptions o;
    o.until = until;
    o.points = points;
    o.relTol = 1e-10;
    o.progress = false;
    return o;
}

/// The value in a column of the row `row` of a table.
double cell(const RunResult& r, std::size_t row, const std::string& column)
{
    const std::size_t c = r.table.find(column);
    EXPECT_NE(c, ResultTable::npos) << column;
    return c == ResultTable::npos ? NAN : r.table.rows.at(row).at(c);
}

/// The last row at time t (after the events of t) and the one before it.
std::size_t rowAt(const RunResult& r, double t, bool beforeEvents = false)
{
    std::size_t found = r.table.rows.size();
    for (std::size_t i = 0; i < r.table.rows.size(); ++i)
        if (r.table.rows[i][0] == t) {
            found = i;
            if (beforeEvents) break;
        }
    EXPECT_LT(found, r.table.rows.size()) << "no row at t = " << t;
    return found;
}

/// The block copolymer with I0 of butyllithium and S1 of styrene in 8 kmol of cyclohexane, fast
/// initiation and a fast kill, run with the given charges to `until`.
RunResult blockCopolymerRun(double I0, double S1, std::vector<Charge> charges, double until)
{
    Case c = blockCopolymerCase(1e6 * 50, 50, 1e8);
    setAmount(c, "BuLi", I0);
    setAmount(c, "styrene", S1);
    setAmount(c, "cyclohexane", 8.0);
    auto reactor = makeReactor(c);
    Recipe recipe;
    recipe.charges = std::move(charges);
    Vessel vessel(*reactor, recipe);
    return runRecipe(vessel, options(until));
}

// S-B-S by sequential charges: all initiator starts a chain at once (initiation 1e6 times faster
// than propagation), each monomer charge is used up before the next, so every block holds its
// charge over the chains: 1.0/0.01 = 100 styrene units, 2.0/0.01 = 200 butadiene units, 100
// again. The last charge kills every live end with exactly one methanol each; it adds nothing to
// the segments, so Mn stays as it was.
TEST(RecipePhysics, SequentialChargesGiveBlocksOfChargeOverInitiator)
{
    const double I0 = 0.01, S1 = 1.0, B = 2.0, S2 = 1.0;
    const RunResult r = blockCopolymerRun(
        I0, S1, {charge(1000, "butadiene", B), charge(2000, "styrene", S2), charge(3000, "methanol", I0)}, 4000);
    EXPECT_EQ(r.stages, 4);

    auto unitsPerChain = [&](double t, const char* seg) {
        const std::size_t row = rowAt(r, t, true);
        return cell(r, row, std::string("composition ") + seg + " overall") * cell(r, row, "DPn overall");
    };
    const double firstStyrene = unitsPerChain(1000, "seg-styrene");
    EXPECT_NEAR(firstStyrene, S1 / I0, 1e-6 * S1 / I0);
    EXPECT_NEAR(unitsPerChain(2000, "seg-butadiene"), B / I0, 1e-6 * B / I0);
    EXPECT_NEAR(unitsPerChain(3000, "seg-styrene") - firstStyrene, S2 / I0, 1e-6 * S2 / I0);
    EXPECT_NEAR(cell(r, rowAt(r, 3000, true), "chains overall"), I0, 1e-6 * I0);

    // The kill: no live end is left, and the averages do not move.
    const std::size_t before = rowAt(r, 3000, true), end = r.table.rows.size() - 1;
    EXPECT_NEAR(cell(r, before, "live chains overall"), I0, 1e-6 * I0);
    EXPECT_LT(cell(r, end, "live chains overall"), 1e-7 * I0);
    EXPECT_LT(cell(r, end, "amount methanol"), 1e-7 * I0);
    EXPECT_NEAR(cell(r, end, "Mn overall"), cell(r, before, "Mn overall"), 1e-9 * cell(r, before, "Mn overall"));
    EXPECT_NEAR(cell(r, end, "dispersity overall"), cell(r, before, "dispersity overall"), 1e-9);
}

// At a charge the first of the two rows is the reactor before it, so its conversions are those
// of the monomer supplied until then: 1 for the styrene used up before the butadiene comes, and
// no value for the butadiene not yet charged. The row after it counts the charge: the butadiene
// at 0, all monomer together S1 / (S1 + B); at the second styrene charge S1 / (S1 + S2) and
// (S1 + B) / (S1 + B + S2).
TEST(RecipePhysics, TheRowBeforeAChargeHasTheConversionsWithoutIt)
{
    const double I0 = 0.01, S1 = 1.0, B = 2.0, S2 = 1.0;
    const RunResult r = blockCopolymerRun(I0, S1, {charge(1000, "butadiene", B), charge(2000, "styrene", S2)}, 3000);

    const struct {
        double time;
        const char* column;
        double before, after;  // NAN: no value
    } rows[] = {
        {1000, "conversion butadiene", NAN, 0.0},         {1000, "conversion styrene", 1.0, 1.0},
        {1000, "conversion overall", 1.0, S1 / (S1 + B)}, {2000, "conversion styrene", 1.0, S1 / (S1 + S2)},
        {2000, "conversion butadiene", 1.0, 1.0},         {2000, "conversion overall", 1.0, (S1 + B) / (S1 + B + S2)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.column) + " at t = " + std::to_string(row.time));
        const std::size_t before = rowAt(r, row.time, true), after = rowAt(r, row.time);
        ASSERT_EQ(after, before + 1);
        const double b = cell(r, before, row.column), a = cell(r, after, row.column);
        if (std::isnan(row.before))
            EXPECT_TRUE(isNoValue(b)) << b;
        else
            EXPECT_NEAR(b, row.before, 1e-6);
        EXPECT_NEAR(a, row.after, 1e-6);
    }
}

// The composition of the segments being formed: with equal rate constants for every end and
// monomer it is that of the monomer, S / (S + B), whatever the number of ends; with a trace of
// initiator whose segments form at less than the rounding of the amounts per second there are
// no segments being formed to take a composition of, and the cell is empty.
TEST(RecipePhysics, InstantaneousCompositionNeedsARateAboveTheRoundingOfTheAmounts)
{
    const struct {
        double initiator;  // [kmol]
        bool value;
    } rows[] = {{0.01, true}, {1e-6, true}, {1e-24, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE("initiator " + std::to_string(row.initiator) + " kmol");
        Case c = blockCopolymerCase(1e6, 0.05, 1e4);
        setAmount(c, "BuLi", row.initiator);
        setAmount(c, "styrene", 0.5);
        setAmount(c, "butadiene", 1.5);
        setAmount(c, "cyclohexane", 8.0);
        auto reactor = makeReactor(c);
        Vessel vessel(*reactor, Recipe{});
        RunOptions o = options(1.0, 2);
        o.absTol = 1e-30;
        const RunResult r = runRecipe(vessel, o);
        const double styrene = cell(r, 1, "instantaneous composition seg-styrene overall");
        const double S = cell(r, 1, "amount styrene"), B = cell(r, 1, "amount butadiene");
        if (row.value)
            EXPECT_NEAR(styrene, S / (S + B), 1e-9);
        else
            EXPECT_TRUE(isNoValue(styrene)) << styrene;
    }
}

/// Styrene and butyllithium fed continuously into a tank of cyclohexane.
struct LivingTank {
    Case c;
    Recipe recipe;
    double tau = 1000;  // residence time [s]
    LivingTank()
    {
        c = styreneCase();
        c.reactions = {directInitiation("BuLi", "styrene", 1e4 * 0.05), propagation("seg-styrene", "styrene", 0.05)};
        setAmount(c, "cyclohexane", 9.0);
        tool::Tank tank;
        tank.volume = 1.0;
        tank.inlet.flow = tank.volume / tau;
        tank.inlet.concentrations = {{"styrene", 1.5}, {"BuLi", 0.01}, {"cyclohexane", 7.0}};
        recipe.tank = tank;
    }
    std::unique_ptr<BatchReactor> reactor()
    {
        ReactorSettings fixed;
        fixed.volume = 1.0;
        return makeReactor(c, fixed);
    }
};

// A living polymerization with instantaneous initiation in an ideal CSTR: the residence times
// are exponential, so at steady state the dispersity is 2 - 1/DPn exactly (Denbigh). The steady
// state found by Newton solves the balances and is the state a long dynamic run reaches.
TEST(RecipePhysics, LivingTankAtSteadyStateHasDenbighsDispersity)
{
    LivingTank t;
    auto reactor = t.reactor();
    Vessel vessel(*reactor, t.recipe);
    const RunResult r = runRecipe(vessel, options(5 * t.tau));
    ASSERT_TRUE(r.steadyState);
    const SteadyState& ss = *r.steadyState;
    EXPECT_EQ(ss.method, SteadyState::Method::Newton) << ss.newtonFailure;
    ASSERT_TRUE(ss.converged);
    EXPECT_LT(ss.residual, 1e-10);
    EXPECT_LT(steadyResidual(vessel, ss.time, ss.state, vessel.absoluteTolerances(r.absTol)), 1e-10);

    const ChainAverages a = chainAverages(chainMoments(*reactor, ss.state, 0, ChainView::SizeExclusion), 0);
    ASSERT_GT(a.dpn, 20.0);
    EXPECT_NEAR(a.dispersity, 2.0 - 1.0 / a.dpn, 1e-6);

    // The long dynamic run: 40 residence times leave exp(-40) of the start-up.
    LivingTank longRun;
    auto reactor2 = longRun.reactor();
    Vessel vessel2(*reactor2, longRun.recipe);
    const RunResult d = runRecipe(vessel2, options(40 * t.tau, 3));
    const ChainAverages b = chainAverages(chainMoments(*reactor2, d.finalState, 0, ChainView::SizeExclusion), 0);
    EXPECT_NEAR(b.dpn, a.dpn, 1e-6 * a.dpn);
    EXPECT_NEAR(b.dispersity, a.dispersity, 1e-6);
    const std::int64_t mon = index(t.c, "styrene");
    EXPECT_NEAR(reactor2->amount(d.finalState, mon), reactor->amount(ss.state, mon),
                1e-6 * reactor->amount(ss.state, mon));
}

// Newton finds the same steady state from a guess far from it: the tank after one residence
// time, half way through its start-up.
TEST(RecipePhysics, NewtonFindsTheSteadyStateFromAFarGuess)
{
    LivingTank t;
    auto reactor = t.reactor();
    Vessel vessel(*reactor, t.recipe);
    const RunResult early = runRecipe(vessel, options(t.tau, 2));
    const RunResult late = runRecipe(vessel, options(5 * t.tau, 2));
    SteadyStateOptions so;
    so.absTol = vessel.absoluteTolerances(early.absTol);
    const SteadyState far = solveSteadyState(vessel, t.tau, early.finalState, so);
    ASSERT_TRUE(late.steadyState);
    EXPECT_EQ(far.method, SteadyState::Method::Newton) << far.newtonFailure;
    EXPECT_LT(far.residual, 1e-10);
    const ChainAverages a = chainAverages(chainMoments(*reactor, far.state, 0, ChainView::SizeExclusion), 0);
    const ChainAverages b =
        chainAverages(chainMoments(*reactor, late.steadyState->state, 0, ChainView::SizeExclusion), 0);
    EXPECT_NEAR(a.dpn, b.dpn, 1e-8 * b.dpn);
    EXPECT_NEAR(a.dispersity, b.dispersity, 1e-8);
}

// A tank that starts with solvent only has no conversion before monomer has entered, and then
// the fraction of the monomer in the tank that has polymerized: the monomer that entered and is
// still there, as monomer or in the chains, follows the balance of an inert tracer,
// n0 = (F / D)(1 - exp(-D t)), so the conversion is 1 - n / n0, and at steady state
// 1 - outflow / inflow.
TEST(RecipePhysics, TankConversionIsTheFractionOfTheMonomerInTheTankThatHasPolymerized)
{
    LivingTank t;
    auto reactor = t.reactor();
    Vessel vessel(*reactor, t.recipe);
    const RunResult r = runRecipe(vessel, options(5 * t.tau, 21));
    const double F = 1.5 / t.tau, D = 1.0 / t.tau;  // inlet styrene [kmol/s], outflow coefficient [1/s]
    EXPECT_TRUE(isNoValue(cell(r, 0, "conversion styrene"))) << cell(r, 0, "conversion styrene");
    for (std::size_t row = 1; row < r.table.rows.size(); ++row) {
        const double time = r.table.rows[row][0];
        const double n0 = F / D * -std::expm1(-D * time);
        EXPECT_NEAR(cell(r, row, "conversion styrene"), 1.0 - cell(r, row, "amount styrene") / n0, 1e-7)
            << "t = " << time;
    }
    ASSERT_TRUE(r.steadyState);
    const std::size_t c = r.table.find("conversion styrene"), n = r.table.find("amount styrene");
    EXPECT_NEAR(r.steadyRow[c], 1.0 - D * r.steadyRow[n] / F, 1e-9);
}

// An adiabatic batch whose contents all have one heat capacity, so that the contents' heat
// capacity C stays what it was: the temperature rises by (-dH) times the monomer converted over
// C, at every moment, whatever the rate did on the way (propagation speeds up as it warms).
TEST(RecipePhysics, AdiabaticRiseIsHeatOfPolymerizationOverHeatCapacity)
{
    const double dH = -73e6, cp = 1800.0, T0 = 303.15;  // J/kmol, J/(kg K), K
    Case c = styreneCase();
    Reaction prop = propagation("seg-styrene", "styrene", 0.05);
    prop.forward.E = 30e6;
    prop.Tref = T0;
    c.reactions = {directInitiation("BuLi", "styrene", 50.0), prop};
    c.stream.temperature = T0;
    setAmount(c, "BuLi", 0.02);
    setAmount(c, "styrene", 2.0);
    setAmount(c, "cyclohexane", 8.0);
    auto reactor = makeReactor(c);
    Recipe recipe;
    recipe.energy.mode = ThermalMode::Adiabatic;
    recipe.energy.heatsOfPolymerization = {{"styrene", dH}};
    for (const auto& comp : c.components) recipe.energy.heatCapacities[comp.name] = cp;
    Vessel vessel(*reactor, recipe);
    const double C = vessel.heatCapacity(vessel.initialState());
    const RunResult r = runRecipe(vessel, options(3000, 7));
    const std::int64_t mon = index(c, "styrene");
    for (std::size_t row = 1; row < r.table.rows.size(); ++row) {
        const double converted = 2.0 - cell(r, row, "amount styrene");
        const double rise = cell(r, row, "temperature") - T0;
        EXPECT_NEAR(rise, -dH * converted / C, 1e-8 * (-dH * converted / C)) << "row " << row;
    }
    EXPECT_GT(cell(r, r.table.rows.size() - 1, "temperature") - T0, 5.0);
    EXPECT_NEAR(cell(r, r.table.rows.size() - 1, "heat released"), -dH * (2.0 - reactor->amount(r.finalState, mon)),
                1e-8 * -dH * 2.0);
}

// Every kind of addition and withdrawal in one run, a jacketed tank: the initial contents, a
// styrene feed over a window, a butyllithium charge, the inlet, the outlet, the overflow of the
// charge. Whatever happened, the contents are the initial mass plus what was charged and fed
// minus what left, to rounding.
TEST(RecipePhysics, MassIsInitialPlusChargedPlusFedMinusWithdrawn)
{
    LivingTank t;
    setAmount(t.c, "styrene", 0.5);
    setAmount(t.c, "BuLi", 0.002);
    auto reactor = t.reactor();
    Feed feed;
    feed.component = "styrene";
    feed.rate = 2e-4;
    feed.start = 300;
    feed.end = 1800;
    feed.temperature = 290.0;
    t.recipe.feeds = {feed};
    Charge ch = charge(1200, "BuLi", 0.004);
    ch.temperature = 280.0;
    t.recipe.charges = {ch};
    t.recipe.energy.mode = ThermalMode::Jacket;
    t.recipe.energy.ua = 2000;
    t.recipe.energy.coolant = 300;
    t.recipe.energy.heatsOfPolymerization = {{"styrene", -73e6}};
    for (const auto& comp : t.c.components) t.recipe.energy.heatCapacities[comp.name] = 1800.0 + 10.0 * comp.molWeight;
    t.recipe.tank->inlet.temperature = 310.0;
    Vessel vessel(*reactor, t.recipe);
    const double m0 = vessel.contentsMass(vessel.initialState());
    const RunResult r = runRecipe(vessel, options(3000, 31));
    EXPECT_EQ(r.stages, 4);
    for (std::size_t row = 0; row < r.table.rows.size(); ++row) {
        // At a charge the first of the two rows is the state before it.
        const double time = r.table.rows[row][0];
        const bool beforeCharge = row + 1 < r.table.rows.size() && r.table.rows[row + 1][0] == time;
        const double expected = m0 + vessel.addedMass(time, !beforeCharge) - cell(r, row, "mass withdrawn");
        EXPECT_NEAR(cell(r, row, "mass"), expected, 1e-9 * expected) << "t = " << time;
    }
    const double end = vessel.contentsMass(r.finalState);
    EXPECT_NEAR(end, m0 + vessel.addedMass(3000) - vessel.withdrawnMass(r.finalState), 1e-9 * end);
    EXPECT_GT(vessel.withdrawnMass(r.finalState), 0.5 * m0);
}

// Amounts never go negative: a terminating charge four times the live ends leaves the agent at
// a small positive amount and the live ends at zero or just above, never below, at every row.
TEST(RecipePhysics, AmountsStayNonNegative)
{
    Case c = blockCopolymerCase(1e4, 0.5, 1e9);
    setAmount(c, "BuLi", 0.01);
    setAmount(c, "styrene", 1.0);
    setAmount(c, "cyclohexane", 8.0);
    auto reactor = makeReactor(c);
    Recipe recipe;
    recipe.charges = {charge(500, "methanol", 0.04)};
    Vessel vessel(*reactor, recipe);
    RunOptions o = options(2000, 201);
    o.relTol = 1e-6;
    o.absTol = 1e-12;
    const RunResult r = runRecipe(vessel, o);
    for (const auto& row : r.table.rows)
        for (std::size_t i = 0; i < r.table.columns.size(); ++i) {
            const std::string& name = r.table.columns[i].name;
            if (name.rfind("amount ", 0) == 0 || name.rfind("live chains", 0) == 0) {
                EXPECT_GE(row[i], 0.0) << name << " at t = " << row[0];
            }
        }
    for (double v : r.finalState) EXPECT_FALSE(v < 0.0);
}

// Values that fall to zero fast, through the raw state of the integrator at the end of every
// step rather than the results: the shipped S-B-S, whose styrene ends turn into butadiene ends
// within seconds of the butadiene charge (cross-propagation far faster than either
// homopropagation, under association), and the live ends and the agent of a kill after a fast
// initiation. No value that cannot be negative goes far below zero: the integrator's noise of a
// value that has decayed to zero (an initiator used up within microseconds) reaches about ten
// times sqrt(n) its absolute tolerance (its error norm is a root mean square over the n values
// of the state), and a hundred times that is the bound. The chains stay accounted for at every
// row: every initiator that has gone started one chain (chains + lithium in initiator = lithium
// charged), no live end is lost or made (chains >= live chains), the contents' mass is the
// initial mass plus the charges, and no conversion is below zero.
TEST(RecipePhysics, FastLossesKeepTheRawStateAboveZeroAndTheChainsAccountedFor)
{
    struct Run {
        const char* name;
        Case c;
        ReactorSettings settings;
        Recipe recipe;
        std::vector<std::pair<std::string, double>> lithium;  // initiators, lithium per molecule
        double until;
        int points;
        double relTol;
    };
    std::vector<Run> runs;
    const struct {
        const char* name;
        double until;
        int points;
    } shipped[] = {
        {"shipped S-B-S to the second styrene charge", 3 * 3600.0, 13},
        {"shipped S-B-S through its kill", 6 * 3600.0, 201},
    };
    for (const auto& k : shipped) {
        Run r{k.name,
              tool::loadCase(QELT_SOURCE_CASES_DIR "/sbs_triblock_sequential.yaml"),
              {},
              {},
              {{"SBULI4", 4.0}, {"SBULI", 1.0}},
              k.until,
              k.points,
              1e-8};
        r.settings = tool::readReactorSettings(r.c);
        r.recipe = tool::readRecipe(r.c, r.settings);
        runs.push_back(std::move(r));
    }
    const double I0 = 0.01;
    const struct {
        const char* name;
        double ki, kp, kTerm;  // [m^3/(kmol s)]
        Charge kill;
        double until;
        int points;
        double relTol;
    } kills[] = {
        {"kill equal to the live ends", 5e7, 50, 1e8, charge(1000, "methanol", I0), 2000, 11, 1e-10},
        {"kill four times the live ends", 1e4, 0.5, 1e9, charge(500, "methanol", 4 * I0), 2000, 201, 1e-6},
    };
    for (const auto& k : kills) {
        Run r{k.name, blockCopolymerCase(k.ki, k.kp, k.kTerm), {}, {}, {{"BuLi", 1.0}}, k.until, k.points, k.relTol};
        setAmount(r.c, "BuLi", I0);
        setAmount(r.c, "styrene", 1.0);
        setAmount(r.c, "butadiene", 1.0);
        setAmount(r.c, "cyclohexane", 8.0);
        r.recipe.charges = {k.kill};
        runs.push_back(std::move(r));
    }

    for (const Run& run : runs) {
        SCOPED_TRACE(run.name);
        auto reactor = makeReactor(run.c, run.settings);
        Vessel vessel(*reactor, run.recipe);
        RunOptions o = options(run.until, run.points);
        o.relTol = run.relTol;
        o.absTol = 1e-12;
        double lithium = 0;
        for (const auto& [name, perMolecule] : run.lithium)
            lithium += perMolecule * vessel.initialState()[static_cast<std::size_t>(index(run.c, name) - 1)];

        const std::vector<bool> nonNegative = vessel.nonNegative();
        std::vector<double> y(vessel.stateSize());
        double lowest = 0, lowestTime = 0;
        std::size_t lowestIndex = 0;
        RunObserver watch;
        watch.step = [&](const StepPolynomial& p) {
            p.value(p.end, y);
            for (std::size_t i = 0; i < y.size(); ++i)
                if (nonNegative[i] && y[i] < lowest) lowest = y[i], lowestIndex = i, lowestTime = p.end;
        };
        const RunResult r = runRecipe(vessel, o, watch);
        const double zero = Vessel::kZeroNoise * std::sqrt(static_cast<double>(y.size())) * o.absTol;
        EXPECT_GE(lowest, -zero) << "state value " << lowestIndex << " at t = " << lowestTime << " s";

        const double m0 = vessel.contentsMass(vessel.initialState());
        const double slack = 10 * (o.relTol * lithium + o.absTol);
        for (std::size_t row = 0; row < r.table.rows.size(); ++row) {
            const double time = r.table.rows[row][0];
            SCOPED_TRACE("t = " + std::to_string(time));
            const double chains = cell(r, row, "chains overall"), live = cell(r, row, "live chains overall");
            EXPECT_GE(chains - live, -slack) << chains << " chains, " << live << " live";
            double left = 0;
            for (const auto& [name, perMolecule] : run.lithium) left += perMolecule * cell(r, row, "amount " + name);
            EXPECT_NEAR(chains + left, lithium, slack);
            const bool beforeCharge = row + 1 < r.table.rows.size() && r.table.rows[row + 1][0] == time;
            const double mass = m0 + vessel.addedMass(time, !beforeCharge);
            EXPECT_NEAR(cell(r, row, "mass"), mass, std::max(1e-10, 1e-3 * o.relTol) * mass);
            // The composition of the segments being formed is a fraction too (under ASSOCIATION
            // as well), and has no value once the rates are the rounding of the amounts (after
            // the kill).
            for (std::size_t i = 0; i < r.table.columns.size(); ++i)
                if (r.table.columns[i].name.rfind("instantaneous composition ", 0) == 0
                    && !isNoValue(r.table.rows[row][i])) {
                    EXPECT_GE(r.table.rows[row][i], -1e-9) << r.table.columns[i].name;
                    EXPECT_LE(r.table.rows[row][i], 1 + 1e-9) << r.table.columns[i].name;
                }
            // A conversion is a fraction: the noise of a zero polymerized (just after a charge of a
            // monomer not seen before) reads 0, never a negative.
            for (std::size_t i = 0; i < r.table.columns.size(); ++i)
                if (r.table.columns[i].name.rfind("conversion ", 0) == 0 && !isNoValue(r.table.rows[row][i])) {
                    EXPECT_GE(r.table.rows[row][i], 0.0) << r.table.columns[i].name;
                }
        }
    }
}

}  // namespace
}  // namespace qelt::simulate::testing
