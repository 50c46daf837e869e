// The polymer chain state of a kinetics call as the host sees it: the conversion of an
// attribute into a reaction-phase concentration, and a missing required attribute that ends
// the call with its message and without rates.
#include <cmath>
#include <vector>

#include "abi/abi_support.h"

namespace qelt::abitest {
namespace {

constexpr double kPoison = -4.25e17;
constexpr int kLiveEnd = 0;  // work sub-array of the live chain ends (nSite, nSeg)

class ModelBodyChain : public HostTest {
protected:
    std::int64_t sty = 0, seg = 0, ps = 0;
    simhost::ReactionSet set;

    void SetUp() override
    {
        HostTest::SetUp();
        lib.irxnio();
        host().setEpsilon(1e-12);
        host().setGlobalWord(18, 5);
        host().setGlobalWord(45, 6);
        host().setGlobalWord(8, 7);
        sty = host().addComponent("STY", 104.15);
        seg = host().addComponent("STY-SEG", 104.15);
        ps = host().addComponent("PS", 1.0e4, true);
        host().definePolymer({seg}, 1);
        set.monomers = {sty};
        set.segments = {seg};
        set.polymer = ps;
        set.phaseOption = 2;
    }

    simhost::KineticsCall newCall()
    {
        auto call = host().newCall(host().layParagraph(set));
        call.fillWork(kPoison, -777);
        call.phases[1] = {0.5, 3.0, 0.2, {0.0, 0.0, 0.04}};
        call.setFlow(ps, 0.01);
        call.setTemperature(320.0);
        return call;
    }
};

TEST_F(ModelBodyChain, LiveEndsFromTheAttribute)
{
    // beta 0.5, Vm 0.2: D = 0.1; x(PS) 0.04 over the flow 0.01: s = 2. LSEFLOW 3.0e-5 gives
    // 2 x 3.0e-5 / 0.1 = 6.0e-4.
    for (const char* n : {"LSEFLOW", "LSSFLOW", "SSFLOW", "SZMOM"}) host().addAttribute(ps, n, 1);
    auto call = newCall();
    call.setAttribute(ps, "LSEFLOW", 1, 3.0e-5);
    host().clearLog();
    call.invoke(lib);
    EXPECT_DOUBLE_EQ(call.realSub(kLiveEnd, 1), 6.0e-4);
    EXPECT_TRUE(host().irrchkCalls().empty());
    for (double r : call.componentRates) EXPECT_TRUE(std::isfinite(r));
}

TEST_F(ModelBodyChain, MissingLiveSegmentFlowEndsTheCall)
{
    for (const char* n : {"LSEFLOW", "SSFLOW", "SZMOM"}) host().addAttribute(ps, n, 1);
    auto call = newCall();
    host().clearLog();
    call.invoke(lib);
    const std::vector<std::string> lines = {
        line80("      **ERROR - THE LSSFLOW ATTRIBUTE MUST BE DEFINED FOR THE POLYMER "),
        line80("                  COMPONENT. PLEASE UPDATE THE INPUT FILE AND TRY AGAIN.")};
    EXPECT_EQ(host().messageLines(), lines);
    ASSERT_EQ(host().irrchkCalls().size(), 1u);
    const auto& q = host().irrchkCalls()[0];
    EXPECT_EQ(q.codeA, 1);
    EXPECT_EQ(q.codeB, 4);
    EXPECT_EQ(q.words, (std::array<std::int64_t, 5>{5, 6, 7, 0, 2}));
    for (double r : call.componentRates) EXPECT_EQ(r, kPoison);  // no rates written
    for (double r : call.attributeRates) EXPECT_EQ(r, kPoison);
}

}  // namespace
}  // namespace qelt::abitest
