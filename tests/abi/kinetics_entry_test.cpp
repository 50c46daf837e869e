// The kinetics routine's entry as the host sees it: the call without a polymer definition,
// the order of the host services it uses, and where each paragraph segment is found among
// the polymer's segment types (work sub-array 127).
#include <vector>

#include "abi/abi_support.h"

namespace qelt::abitest {
namespace {

constexpr double kPoison = -4.25e17;
constexpr std::int64_t kIntPoison = -777;

class KineticsEntryTest : public HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        lib.irxnio();
        buli = host().addComponent("BULI", 64.06);
        sty = host().addComponent("STY", 104.15);
        bd = host().addComponent("BD", 54.09);
        ip = host().addComponent("IP", 68.12);
        stySeg = host().addComponent("STY-SEG", 104.15);
        bdSeg = host().addComponent("BD-SEG", 54.09);
        ipSeg = host().addComponent("IP-SEG", 68.12);
        ps = host().addComponent("SBR", 5.0e4, true);
        host().definePolymer({stySeg, bdSeg}, 2);
        set.inits = {buli};
        set.polymer = ps;
        // Every phase fraction is 0, so the model body by-passes the call at its phase
        // selection: these tests see the entry's own work only.
    }

    std::int64_t buli = 0, sty = 0, bd = 0, ip = 0, stySeg = 0, bdSeg = 0, ipSeg = 0, ps = 0;
    simhost::ReactionSet set;
};

struct NoPolymerCase {
    std::int64_t fipolmAnswer;
    std::int64_t irrchkAnswer;
};

class NoPolymerTest : public KineticsEntryTest, public ::testing::WithParamInterface<NoPolymerCase> {};

TEST_P(NoPolymerTest, ReportsWhenAllowedAndTouchesNothing)
{
    const NoPolymerCase c = GetParam();
    set.monomers = {sty};
    set.segments = {stySeg};
    const auto id = host().layParagraph(set);
    auto call = host().newCall(id);
    host().removePolymer(c.fipolmAnswer);
    host().setDefaultIrrchkAnswer(c.irrchkAnswer);
    call.fillWork(kPoison, kIntPoison);
    call.polymerIndex = 77;
    const auto before = call;
    host().clearLog();

    call.invoke(lib);

    EXPECT_EQ(call.intWork, before.intWork);
    EXPECT_EQ(call.realWork, before.realWork);
    EXPECT_EQ(call.componentRates, before.componentRates);
    EXPECT_EQ(call.attributeRates, before.attributeRates);
    EXPECT_EQ(call.polymerIndex, 77);

    ASSERT_EQ(host().irrchkCalls().size(), 1u);
    const auto& q = host().irrchkCalls()[0];
    EXPECT_EQ(q.routine, "IONI");
    EXPECT_EQ(q.codeA, 3);
    EXPECT_EQ(q.codeB, 1);
    EXPECT_EQ(q.words, (std::array<std::int64_t, 5>{1006, 1046, 1008, 0, 2}));  // G6, G46, G8, 0, 2

    std::vector<std::string> services;
    for (const auto& s : host().serviceLog()) services.push_back(s.service);
    if (c.irrchkAnswer == 1) {
        EXPECT_EQ(host().messageLines(),
                  (std::vector<std::string>{line80("      POLYMER PARAGRAPH NOT FOUND; "),
                                            line80("      IONIC POLYMERIZATION KINETICS ROUTINE BY-PASSED.")}));
        EXPECT_EQ(host().errprtCounts(), std::vector<std::int64_t>{2});
        EXPECT_EQ(services, (std::vector<std::string>{"DMS_LOCATM", "SHS_FIPOLM", "DMS_IRRCHK", "DMS_ERRPRT"}));
    } else {
        EXPECT_TRUE(host().messageLines().empty());
        EXPECT_EQ(services, (std::vector<std::string>{"DMS_LOCATM", "SHS_FIPOLM", "DMS_IRRCHK"}));
    }
}

INSTANTIATE_TEST_SUITE_P(AnswersOfTheHost, NoPolymerTest,
                         ::testing::Values(NoPolymerCase{0, 1}, NoPolymerCase{0, 0}, NoPolymerCase{-2, 1},
                                           NoPolymerCase{-2, 0}),
                         [](const ::testing::TestParamInfo<NoPolymerCase>& p) {
                             return std::string(p.param.fipolmAnswer == 0 ? "Id0" : "IdNegative")
                                    + (p.param.irrchkAnswer == 1 ? "Reported" : "Silenced");
                         });

// Paragraph segments BD-SEG, IP-SEG, STY-SEG against the polymer's segment types (STY-SEG,
// BD-SEG): positions 2, 0 (the polymer has no IP segment) and 1.
TEST_F(KineticsEntryTest, SegmentsAreFoundAmongThePolymerSegmentTypes)
{
    set.monomers = {bd, ip, sty};
    set.segments = {bdSeg, ipSeg, stySeg};
    const auto id = host().layParagraph(set);
    auto call = host().newCall(id);
    call.fillWork(kPoison, kIntPoison);
    host().clearLog();

    call.invoke(lib);

    EXPECT_EQ(call.intSub(127, 1), 2);
    EXPECT_EQ(call.intSub(127, 2), 0);
    EXPECT_EQ(call.intSub(127, 3), 1);

    // The host services in the entry's order: the paragraph, the polymer definition, its two
    // lists, then one search per paragraph segment; the model body follows.
    const auto& log = host().serviceLog();
    ASSERT_GE(log.size(), 8u);
    const std::vector<std::string> expected = {"DMS_LOCATM", "SHS_FIPOLM", "DMS_LOCATI", "DMS_LOCATI",
                                               "DMS_LOCATI", "SHS_INDX",   "SHS_INDX",   "SHS_INDX"};
    for (std::size_t k = 0; k < expected.size(); ++k) EXPECT_EQ(log[k].service, expected[k]) << "call " << k;
    EXPECT_EQ(log[0].argument, id);
    EXPECT_EQ(log[5].argument, bdSeg);
    EXPECT_EQ(log[6].argument, ipSeg);
    EXPECT_EQ(log[7].argument, stySeg);
    EXPECT_EQ(host().indxCallCount(), 3);
}

TEST_F(KineticsEntryTest, NoSegmentsNoSearch)
{
    const auto id = host().layParagraph(set);  // no monomers, so no segments
    auto call = host().newCall(id);
    call.fillWork(kPoison, kIntPoison);
    host().clearLog();

    call.invoke(lib);

    EXPECT_EQ(host().indxCallCount(), 0);
    EXPECT_EQ(call.intSub(127, 1), kIntPoison);  // sub-array 127 is not written
    ASSERT_GE(host().serviceLog().size(), 5u);
    EXPECT_EQ(host().serviceLog()[4].service, "DMS_LOCATI");
}

}  // namespace
}  // namespace qelt::abitest
