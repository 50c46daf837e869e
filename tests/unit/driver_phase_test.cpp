// Selection of the reaction phase: the option table, the presence threshold, the fall-back to
// the total liquid with its messages, and the by-pass that zeroes the host's rates.
#include "driver/reaction_phase.h"

#include "unit/driver_fixture.h"

namespace qelt::testing {
namespace {

using driver::driverState;

class ReactionPhase : public BodyFixture {
protected:
    std::int64_t mono = 0, seg = 0, poly = 0;

    void SetUp() override
    {
        BodyFixture::SetUp();
        host.setEpsilon(1e-10);
        host.setGlobalWord(6, 61);
        host.setGlobalWord(8, 81);
        mono = host.addComponent("STY", 104.15);
        seg = host.addComponent("STY-SEG", 104.15);
        poly = host.addComponent("PS", 104.15, true);
        // One attribute, so that the host's attribute rates are not empty and a by-pass is
        // seen to clear them (the work arrays and both rate arrays start as poison).
        host.addAttribute(poly, "SZMOM", 1);
        definePolymer({seg}, 0);
        set.monomers = {mono};
        set.segments = {seg};
        set.polymer = poly;
    }

    /// Lays out the set with the given option and gives each phase its own values: phase p
    /// (0..3) has fraction 0.1 (p + 1), volume 10 (p + 1), molar volume p + 1 and the monomer's
    /// mole fraction 0.01 (p + 1).
    void layPhases(std::int64_t option)
    {
        set.phaseOption = option;
        lay();
        for (int p = 0; p < 4; ++p) {
            call.phases[p].fraction = 0.1 * (p + 1);
            call.phases[p].volume = 10.0 * (p + 1);
            call.phases[p].molarVolume = p + 1.0;
            call.phases[p].moleFractions[static_cast<std::size_t>(mono - 1)] = 0.01 * (p + 1);
        }
    }

    void expectSelected(int p)
    {
        EXPECT_DOUBLE_EQ(driverState().phaseFraction, 0.1 * (p + 1));
        EXPECT_DOUBLE_EQ(driverState().phaseVolume, 10.0 * (p + 1));
        EXPECT_DOUBLE_EQ(driverState().phaseMolarVolume, p + 1.0);
        EXPECT_DOUBLE_EQ(args.ws.phaseMoleFrac(mono), 0.01 * (p + 1));
        EXPECT_DOUBLE_EQ(args.ws.phaseMoleFrac(seg), 0.0);  // unpacked: every component written
    }

    void expectRatesZero()
    {
        ASSERT_FALSE(call.componentRates.empty());
        ASSERT_FALSE(call.attributeRates.empty());
        for (double r : call.componentRates) EXPECT_EQ(r, 0.0);
        for (double r : call.attributeRates) EXPECT_EQ(r, 0.0);
    }
};

TEST_F(ReactionPhase, EachOptionSelectsItsOwnRow)
{
    for (int option = 1; option <= 4; ++option) {
        SCOPED_TRACE(option);
        driverState() = driver::DriverState{};
        layPhases(option);
        bind();
        EXPECT_TRUE(driver::selectReactionPhase(args, driverState()));
        expectSelected(option - 1);
        EXPECT_TRUE(host.irrchkCalls().empty());
    }
}

TEST_F(ReactionPhase, UnknownOptionKeepsThePreviousValues)
{
    layPhases(2);
    bind();
    ASSERT_TRUE(driver::selectReactionPhase(args, driverState()));

    // Next call: other phase values, an option outside 1..4. Nothing is selected or unpacked.
    for (int p = 0; p < 4; ++p) call.phases[p] = {0.9, 99.0, 9.0, call.phases[p].moleFractions};
    args.ws.phaseMoleFrac(mono) = 0.5;
    args.phaseOption = 5;
    EXPECT_TRUE(driver::selectReactionPhase(args, driverState()));
    EXPECT_DOUBLE_EQ(driverState().phaseFraction, 0.2);
    EXPECT_DOUBLE_EQ(driverState().phaseVolume, 20.0);
    EXPECT_DOUBLE_EQ(driverState().phaseMolarVolume, 2.0);
    EXPECT_EQ(args.ws.phaseMoleFrac(mono), 0.5);
}

TEST_F(ReactionPhase, UnknownOptionOnTheFirstCallGivesZeroPhaseValues)
{
    layPhases(0);
    bind();
    EXPECT_TRUE(driver::selectReactionPhase(args, driverState()));
    EXPECT_EQ(driverState().phaseFraction, 0.0);
    EXPECT_EQ(driverState().phaseVolume, 0.0);
    EXPECT_EQ(driverState().phaseMolarVolume, 0.0);
    EXPECT_TRUE(std::isnan(args.ws.phaseMoleFrac(mono)));  // not rewritten
}

TEST_F(ReactionPhase, FractionEqualToEpsilonIsPresent)
{
    layPhases(3);
    call.phases[2].fraction = 1e-10;
    bind();
    EXPECT_TRUE(driver::selectReactionPhase(args, driverState()));
    EXPECT_DOUBLE_EQ(driverState().phaseFraction, 1e-10);
    EXPECT_DOUBLE_EQ(driverState().phaseVolume, 30.0);
    EXPECT_TRUE(host.irrchkCalls().empty());
}

TEST_F(ReactionPhase, OnlyAFractionBelowEpsilonIsMissing)
{
    // The test for a missing phase is "fraction < epsilon". A not-a-number fraction is not
    // below epsilon, so the phase counts as present: it is selected (volume 10 (p + 1) of its
    // own row) and the host is asked nothing. Each option with its own phase so marked.
    for (int option = 1; option <= 4; ++option) {
        SCOPED_TRACE(option);
        host.clearLog();
        driverState() = driver::DriverState{};
        layPhases(option);
        call.phases[option - 1].fraction = std::numeric_limits<double>::quiet_NaN();
        bind();
        EXPECT_TRUE(driver::selectReactionPhase(args, driverState()));
        EXPECT_TRUE(std::isnan(driverState().phaseFraction));
        EXPECT_DOUBLE_EQ(driverState().phaseVolume, 10.0 * option);
        EXPECT_DOUBLE_EQ(driverState().phaseMolarVolume, 1.0 * option);
        EXPECT_TRUE(host.irrchkCalls().empty());
    }
}

// Option 4 with the second liquid missing and the total liquid present: the two switches
// and the host's answer decide between fall-back and by-pass.
struct MissingLiquidCase {
    bool useTotalLiquid;
    bool noPhaseWarning;
    std::int64_t answer;
    bool goesOn;         // the total liquid is selected
    std::int64_t asked;  // DMS_IRRCHK questions
    const char* line2;   // nullptr: no message
};

TEST_F(ReactionPhase, MissingSecondLiquid)
{
    const MissingLiquidCase cases[] = {
        {true, false, 1, true, 1, "Probable phase collapse; total liquid phase is used."},
        {true, false, 0, true, 1, nullptr},
        {true, true, 1, true, 0, nullptr},
        {false, false, 1, false, 1, "Ionic reaction routine is by-passed, rates set to zero."},
        {false, false, 0, false, 1, nullptr},
        {false, true, 1, false, 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "useTotalLiquid " << c.useTotalLiquid << " noPhaseWarning "
                                          << c.noPhaseWarning << " answer " << c.answer);
        host.clearLog();
        driverState() = driver::DriverState{};
        set.useTotalLiquid = c.useTotalLiquid;
        set.noPhaseWarning = c.noPhaseWarning;
        layPhases(4);
        call.phases[3].fraction = 0.0;
        host.scriptIrrchk({c.answer});
        bind();

        EXPECT_EQ(driver::selectReactionPhase(args, driverState()), c.goesOn);
        EXPECT_EQ(irrchkCount("QELT", 3, 30), c.asked);
        EXPECT_EQ(static_cast<std::int64_t>(host.irrchkCalls().size()), c.asked);
        if (c.asked > 0) {
            const std::array<std::int64_t, 5> words = {61, 81, 0, 0, 2};
            EXPECT_EQ(host.irrchkCalls()[0].words, words);
        }
        if (c.line2) {
            const std::vector<std::string> lines = {line80(6, "Specified reaction phase (liquid-2) does not exist."),
                                                    line80(6, c.line2)};
            EXPECT_EQ(host.messageLines(), lines);
            EXPECT_EQ(host.errprtCounts(), std::vector<std::int64_t>{2});
        } else {
            EXPECT_TRUE(host.messageLines().empty());
        }
        if (c.goesOn) {
            expectSelected(1);
        } else {
            expectRatesZero();
        }
    }
}

TEST_F(ReactionPhase, FirstLiquidAndTotalLiquidMissingIsABypassEvenWithoutWarnings)
{
    // noPhaseWarning silences only the fall-back question; this report is always asked for.
    set.noPhaseWarning = true;
    set.useTotalLiquid = true;
    layPhases(3);
    call.phases[2].fraction = 0.0;
    call.phases[1].fraction = 0.5e-10;
    bind();
    EXPECT_FALSE(driver::selectReactionPhase(args, driverState()));
    EXPECT_EQ(irrchkCount("QELT", 3, 30), 1);
    const std::vector<std::string> lines = {line80(6, "Specified reaction phase (liquid-1) does not exist."),
                                            line80(6, "Ionic reaction routine is by-passed, rates set to zero.")};
    EXPECT_EQ(host.messageLines(), lines);
    expectRatesZero();
}

TEST_F(ReactionPhase, MissingVaporOrLiquidNamesThePhaseRightJustified)
{
    const std::pair<std::int64_t, const char*> cases[] = {{1, "   vapor"}, {2, "  liquid"}};
    for (const auto& [option, name] : cases) {
        SCOPED_TRACE(option);
        host.clearLog();
        layPhases(option);
        call.phases[option - 1].fraction = 0.0;
        bind();
        EXPECT_FALSE(driver::selectReactionPhase(args, driverState()));
        const std::vector<std::string> lines = {
            line80(6, std::string("Specified reaction phase (") + name + ") does not exist."),
            line80(6, "Ionic reaction routine is by-passed, rates set to zero.")};
        EXPECT_EQ(host.messageLines(), lines);
        expectRatesZero();
    }
}

TEST_F(ReactionPhase, MissingVaporWithTheHostSayingNoIsSilent)
{
    layPhases(1);
    call.phases[0].fraction = 0.0;
    host.scriptIrrchk({0});
    bind();
    EXPECT_FALSE(driver::selectReactionPhase(args, driverState()));
    EXPECT_EQ(irrchkCount("QELT", 3, 30), 1);
    EXPECT_TRUE(host.messageLines().empty());
    expectRatesZero();
}

TEST_F(ReactionPhase, ReactionPhaseMessageNeedsAnAnswerOfExactlyOne)
{
    layPhases(1);
    call.phases[0].fraction = 0.0;
    host.scriptIrrchk({2});
    bind();
    EXPECT_FALSE(driver::selectReactionPhase(args, driverState()));
    EXPECT_TRUE(host.messageLines().empty());
}

TEST_F(ReactionPhase, BypassedBodyZeroesRatesAndGoesNoFurther)
{
    layPhases(1);
    call.phases[0].fraction = 0.0;
    bind();
    modelBody(args);
    expectRatesZero();
    // Nothing after the phase selection ran, the engine included: the species vector still
    // holds the poison the work arrays were filled with.
    EXPECT_EQ(args.ws.speciesComponent(1), kIntPoison);
    EXPECT_TRUE(std::isnan(args.ws.conc(1)));
    EXPECT_EQ(call.polymerIndex, poly);
}

}  // namespace
}  // namespace qelt::testing
