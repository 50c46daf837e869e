// The reaction phase of a kinetics call as the host sees it: the by-pass with its message
// and zero rates, the fall-back to the total liquid, and the previous call's phase values
// for an option outside 1..4.
#include <cmath>
#include <vector>

#include "abi/abi_support.h"

namespace qelt::abitest {
namespace {

constexpr double kPoison = -4.25e17;
constexpr std::int64_t kIntPoison = -777;
constexpr int kPhaseMoleFrac = 30;     // work sub-array: the reaction phase's mole fractions
constexpr int kSpeciesComponent = 63;  // work sub-array: component of each species position
constexpr int kConc = 26;              // work sub-array: species concentrations

class ModelBodyPhase : public HostTest {
protected:
    std::int64_t sty = 0, seg = 0, ps = 0;
    simhost::ReactionSet set;

    void SetUp() override
    {
        HostTest::SetUp();
        lib.irxnio();
        host().setEpsilon(1e-12);
        sty = host().addComponent("STY", 104.15);
        seg = host().addComponent("STY-SEG", 104.15);
        ps = host().addComponent("PS", 1.0e4, true);
        host().definePolymer({seg}, 1);
        for (const char* n : {"LSEFLOW", "LSSFLOW", "SSFLOW", "SZMOM"}) host().addAttribute(ps, n, 1);
        set.monomers = {sty};
        set.segments = {seg};
        set.polymer = ps;
    }

    /// A call with every phase present: phase p (0..3) has styrene mole fraction 0.1 (p + 1).
    simhost::KineticsCall newCall()
    {
        auto call = host().newCall(host().layParagraph(set));
        call.fillWork(kPoison, kIntPoison);
        for (int p = 0; p < 4; ++p) {
            call.phases[p].fraction = 0.5;
            call.phases[p].volume = 1.0;
            call.phases[p].molarVolume = 0.1;
            call.phases[p].moleFractions[static_cast<std::size_t>(sty - 1)] = 0.1 * (p + 1);
        }
        call.setTemperature(320.0);
        return call;
    }
};

TEST_F(ModelBodyPhase, MissingLiquidIsBypassedWithZeroRates)
{
    set.phaseOption = 2;
    auto call = newCall();
    call.phases[1].fraction = 0.0;
    host().clearLog();
    call.invoke(lib);

    const std::vector<std::string> lines = {line80("      Specified reaction phase (  liquid) does not exist."),
                                            line80("      Ionic reaction routine is by-passed, rates set to zero.")};
    EXPECT_EQ(host().messageLines(), lines);
    ASSERT_EQ(host().irrchkCalls().size(), 1u);
    EXPECT_EQ(host().irrchkCalls()[0].routine, "QELT");
    EXPECT_EQ(host().irrchkCalls()[0].codeA, 3);
    EXPECT_EQ(host().irrchkCalls()[0].codeB, 30);
    for (double r : call.componentRates) EXPECT_EQ(r, 0.0);
    for (double r : call.attributeRates) EXPECT_EQ(r, 0.0);
    // The body stopped before the species vector, so nothing further ran.
    EXPECT_EQ(call.intSub(kSpeciesComponent, 1), kIntPoison);
}

TEST_F(ModelBodyPhase, MissingSecondLiquidFallsBackToTheTotalLiquid)
{
    set.phaseOption = 4;
    set.useTotalLiquid = true;
    auto call = newCall();
    call.phases[3].fraction = 0.0;
    host().clearLog();
    call.invoke(lib);

    const std::vector<std::string> lines = {line80("      Specified reaction phase (liquid-2) does not exist."),
                                            line80("      Probable phase collapse; total liquid phase is used.")};
    EXPECT_EQ(host().messageLines(), lines);
    EXPECT_DOUBLE_EQ(call.realSub(kPhaseMoleFrac, sty), 0.2);  // the total liquid's
    EXPECT_EQ(call.intSub(kSpeciesComponent, 1), sty);         // and the call went on
}

TEST_F(ModelBodyPhase, MissingSecondLiquidWithoutWarningAsksNothing)
{
    set.phaseOption = 4;
    set.noPhaseWarning = true;
    auto call = newCall();
    call.phases[3].fraction = 0.0;
    host().clearLog();
    call.invoke(lib);
    EXPECT_TRUE(host().irrchkCalls().empty());
    EXPECT_TRUE(host().messageLines().empty());
    for (double r : call.componentRates) EXPECT_EQ(r, 0.0);
}

TEST_F(ModelBodyPhase, OptionOutsideTheTableReusesThePreviousPhase)
{
    // First call: the first liquid, mole fraction 0.3 over Vm 0.1. Second call: option 9 with
    // other phase values; the previous Vm stands and the mole fractions are not rewritten.
    set.phaseOption = 3;
    auto first = newCall();
    first.invoke(lib);
    ASSERT_DOUBLE_EQ(first.realSub(kPhaseMoleFrac, sty), 0.3);

    set.phaseOption = 9;
    auto second = newCall();
    for (auto& ph : second.phases) ph.molarVolume = 7.0;
    second.realSub(kPhaseMoleFrac, sty) = 0.05;
    host().clearLog();
    second.invoke(lib);
    EXPECT_TRUE(host().irrchkCalls().empty());
    EXPECT_EQ(second.realSub(kPhaseMoleFrac, sty), 0.05);
    EXPECT_DOUBLE_EQ(second.realSub(kConc, 1), 0.05 / 0.1);  // styrene, over the kept Vm
}

}  // namespace
}  // namespace qelt::abitest
