// The species vector: group order, position maps, molecular weights and concentrations.
#include "driver/species_vector.h"

#include "driver/reaction_phase.h"
#include "unit/driver_fixture.h"

namespace qelt::testing {
namespace {

class SpeciesVector : public BodyFixture {
protected:
    void SetUp() override
    {
        BodyFixture::SetUp();
        host.setEpsilon(1e-10);
    }

    void layAndSelect(double molarVolume, const std::vector<double>& x)
    {
        set.phaseOption = 2;
        lay();
        call.phases[1].fraction = 1.0;
        call.phases[1].volume = 1.0;
        call.phases[1].molarVolume = molarVolume;
        call.phases[1].moleFractions = x;
        bind();
        ASSERT_TRUE(driver::selectReactionPhase(args, driver::driverState()));
        driver::laySpeciesVector(args.paragraph, args.counts, args.componentCount, molarVolume, args.ws);
    }
};

TEST_F(SpeciesVector, GroupsInOrderWithMapsWeightsAndConcentrations)
{
    // Components 1..11 with molecular weights 10 c; component 9 is both exchange and
    // transfer agent; the initiators are listed in reverse component order.
    // (The name is built by appending: g++ 12 at -O2 and above warns, falsely, of overlapping
    // copies in "C" + std::to_string(c).)
    for (int c = 1; c <= 11; ++c) {
        std::string name = "C";
        name += std::to_string(c);
        host.addComponent(name, 10.0 * c, c == 11);
    }
    definePolymer({7, 8}, 1);
    set.assocInits = {1};
    set.inits = {3, 2};
    set.coInits = {4};
    set.monomers = {5, 6};
    set.segments = {7, 8};
    set.exchAgents = {9};
    set.transAgents = {9};
    set.termAgents = {10};
    set.polymer = 11;

    // x(c) = 0.01 c over Vm = 0.5 gives 0.02 c, except: component 4 has a negative mole
    // fraction and component 10 one of 2e-11, i.e. 4e-11 < epsilon; both count as 0.
    std::vector<double> x(11);
    for (int c = 1; c <= 11; ++c) x[static_cast<std::size_t>(c - 1)] = 0.01 * c;
    x[3] = -0.01;
    x[9] = 2e-11;
    layAndSelect(0.5, x);

    const WorkArrays& ws = args.ws;
    const std::int64_t components[12] = {1, 3, 2, 4, 5, 6, 7, 8, 9, 9, 10, 11};
    const double conc[12] = {0.02, 0.06, 0.04, 0.0, 0.10, 0.12, 0.0, 0.0, 0.18, 0.18, 0.0, 0.22};
    for (int p = 1; p <= 12; ++p) {
        SCOPED_TRACE(p);
        const std::int64_t c = components[p - 1];
        EXPECT_EQ(ws.speciesComponent(p), c);
        EXPECT_DOUBLE_EQ(ws.molWeight(p), 10.0 * static_cast<double>(c));
        EXPECT_NEAR(ws.conc(p), conc[p - 1], 1e-15);
    }
    // The rest of the NCC + 10 = 21 positions: no concentration, and no rate anywhere.
    for (int p = 13; p <= 21; ++p) EXPECT_EQ(ws.conc(p), 0.0);
    for (int p = 1; p <= 21; ++p) EXPECT_EQ(ws.compRate(p), 0.0);

    // Each map holds the position within its own group, 0 elsewhere.
    struct MapCase {
        const View<std::int64_t, 1>* map;
        std::vector<std::pair<std::int64_t, std::int64_t>> members;  // component, position
    };
    const MapCase maps[] = {
        {&ws.assocInitPos, {{1, 1}}},       {&ws.initPos, {{3, 1}, {2, 2}}},    {&ws.coInitPos, {{4, 1}}},
        {&ws.monomerPos, {{5, 1}, {6, 2}}}, {&ws.segmentPos, {{7, 1}, {8, 2}}}, {&ws.exchAgentPos, {{9, 1}}},
        {&ws.transAgentPos, {{9, 1}}},      {&ws.termAgentPos, {{10, 1}}},
    };
    for (const auto& m : maps) {
        for (std::int64_t c = 1; c <= 11; ++c) {
            std::int64_t expected = 0;
            for (const auto& [comp, pos] : m.members)
                if (comp == c) expected = pos;
            EXPECT_EQ((*m.map)(c), expected) << "component " << c;
        }
    }
}

TEST_F(SpeciesVector, ConcentrationEqualToEpsilonStays)
{
    // x = 0.5e-10 over Vm = 0.5 is exactly 1e-10 = epsilon.
    const std::int64_t mono = host.addComponent("M", 100.0);
    const std::int64_t seg = host.addComponent("S", 100.0);
    const std::int64_t poly = host.addComponent("P", 100.0, true);
    definePolymer({seg}, 1);
    set.monomers = {mono};
    set.segments = {seg};
    set.polymer = poly;
    layAndSelect(0.5, {0.5e-10, 0.0, 0.0});
    EXPECT_EQ(args.ws.conc(1), 1e-10);
}

TEST_F(SpeciesVector, NoMolarVolumeGivesNoConcentrations)
{
    const std::int64_t mono = host.addComponent("M", 100.0);
    const std::int64_t seg = host.addComponent("S", 100.0);
    const std::int64_t poly = host.addComponent("P", 500.0, true);
    definePolymer({seg}, 1);
    set.monomers = {mono};
    set.segments = {seg};
    set.polymer = poly;
    layAndSelect(1e-10, {0.5, 0.0, 0.5});  // Vm not above epsilon
    for (int p = 1; p <= 13; ++p) EXPECT_EQ(args.ws.conc(p), 0.0);
    EXPECT_EQ(args.ws.speciesComponent(3), poly);
    EXPECT_EQ(args.ws.molWeight(3), 500.0);
}

TEST_F(SpeciesVector, EmptyListsLeaveThePolymerAlone)
{
    host.addComponent("SOLVENT", 78.0);
    const std::int64_t poly = host.addComponent("P", 500.0, true);
    definePolymer({}, 1);
    set.polymer = poly;
    layAndSelect(2.0, {0.5, 0.5});
    EXPECT_EQ(args.counts.polymerPos(), 1);
    EXPECT_EQ(args.ws.speciesComponent(1), poly);
    EXPECT_EQ(args.ws.molWeight(1), 500.0);
    EXPECT_EQ(args.ws.conc(1), 0.25);
    for (int p = 2; p <= 12; ++p) EXPECT_EQ(args.ws.conc(p), 0.0);
}

}  // namespace
}  // namespace qelt::testing
