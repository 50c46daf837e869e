// The host's questions outside a kinetics call: does a component take part (QELT_IOPACK),
// which polymer attributes does the model handle (QELT_IOCAPK), does the polymer carry the
// attributes the model needs (QELT_ZRXNIO); and QELT_IORXWR, which does nothing.
#include <algorithm>
#include <vector>

#include "abi/abi_support.h"

namespace qelt::abitest {
namespace {

// ---- QELT_IOPACK --------------------------------------------------------------------------

class TakesPartTest : public HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        lib.irxnio();
        for (const char* name :
             {"BULI-HEX", "BULI", "TICL4", "STY", "STY-SEG", "EXCH", "TRANS", "TERM", "PS", "SOLVENT", "BOTH"})
            host().addComponent(name, 100.0, std::string(name) == "PS");
    }

    std::int64_t ask(std::int64_t paragraphId, std::int64_t component) const
    {
        const std::int64_t base = host().integerBlockBase(paragraphId);
        std::int64_t takesPart = 0;  // the caller clears the flag; the library only ever sets it
        lib.iopack(&base, nullptr, &component, &takesPart);
        return takesPart;
    }
};

TEST_F(TakesPartTest, SearchesEveryListButTheSegments)
{
    simhost::ReactionSet set;
    set.assocInits = {1};
    set.inits = {2, 11};
    set.coInits = {3};
    set.monomers = {4};
    set.segments = {5};
    set.exchAgents = {6};
    set.transAgents = {7, 11};
    set.termAgents = {8};
    set.polymer = 9;
    const auto id = host().layParagraph(set);
    const struct {
        std::int64_t component;
        std::int64_t expected;
        const char* why;
    } cases[] = {
        {1, 1, "associated initiator (list 1)"},
        {2, 1, "initiator (list 2)"},
        {3, 1, "co-initiator (list 3)"},
        {4, 1, "monomer (list 4, counted by word 18)"},
        {6, 1, "exchange agent (list 6)"},
        {7, 1, "transfer agent (list 7)"},
        {8, 1, "terminating agent (list 8)"},
        {9, 1, "the polymer (word 15)"},
        {11, 1, "in lists 2 and 7: set once, to 1"},
        {5, 0, "only a segment (list 5 is not searched)"},
        {10, 0, "in no list"},
    };
    for (const auto& c : cases) EXPECT_EQ(ask(id, c.component), c.expected) << c.why;
}

TEST_F(TakesPartTest, ThePolymerTakesPartWithEveryListEmpty)
{
    simhost::ReactionSet set;
    set.polymer = 9;
    const auto id = host().layParagraph(set);
    EXPECT_EQ(ask(id, 9), 1);
    EXPECT_EQ(ask(id, 2), 0);
}

TEST_F(TakesPartTest, AListWithANegativeCountIsEmpty)
{
    simhost::ReactionSet set;
    set.inits = {2};
    set.polymer = 9;
    set.wordOverrides = {{5, -1}};  // the initiators' count word
    const auto id = host().layParagraph(set);
    EXPECT_EQ(ask(id, 2), 0);
}

// ---- QELT_IOCAPK --------------------------------------------------------------------------

// The eleven attributes the model handles itself, and some it does not.
const std::vector<std::string> kHandled = {"SFLOW", "LSFLOW", "LEFLOW", "SEQL", "LSEQL", "ZMOM",
                                           "SMOM",  "TMOM",   "LCB",    "SCB",  "LSMOM"};
const std::vector<std::string> kOthers = {"LSEFLOW", "LSSFLOW", "SSFLOW", "SZMOM", "MWN", "SFRAC", "CMSFFRAC"};

class AttributeFlagTest : public HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        mono = host().addComponent("STY", 104.15);
        poly = host().addComponent("PS", 104.15, true);
        // Key triples (a, component, b) as the host numbers its attributes: a = 7, b = list index.
        std::int64_t b = 1;
        for (const auto* names : {&kHandled, &kOthers})
            for (const auto& n : *names) {
                host().defineAttributeKey(7, mono, b, n);
                host().defineAttributeKey(7, poly, b, n);
                keys.emplace_back(n, b++);
            }
    }

    std::int64_t flagFor(std::int64_t component, std::int64_t keyB) const
    {
        const std::int64_t keyA = 7;
        std::int64_t flag = -5;  // whatever was there before: the library sets it first
        lib.iocapk(nullptr, nullptr, &keyA, nullptr, &component, &keyB, &flag);
        return flag;
    }

    bool isHandled(const std::string& n) const
    {
        for (const auto& h : kHandled)
            if (h == n) return true;
        return false;
    }

    std::int64_t mono = 0, poly = 0;
    std::vector<std::pair<std::string, std::int64_t>> keys;
};

TEST_F(AttributeFlagTest, PolymerWithSiteTypesClearsExactlyTheElevenNames)
{
    host().definePolymer({mono}, 2);
    for (const auto& [name, b] : keys) EXPECT_EQ(flagFor(poly, b), isHandled(name) ? 0 : 1) << name;
}

TEST_F(AttributeFlagTest, NonPolymerKeepsTheFlagForEveryName)
{
    host().definePolymer({mono}, 2);
    for (const auto& [name, b] : keys) EXPECT_EQ(flagFor(mono, b), 1) << name;
}

TEST_F(AttributeFlagTest, PolymerWithoutSiteTypesKeepsTheFlagForEveryName)
{
    host().definePolymer({mono}, 0);
    for (const auto& [name, b] : keys) EXPECT_EQ(flagFor(poly, b), 1) << name;
}

// A polymer component in a simulation without a polymer definition: the flag stays 1 and no
// record is asked for (there is no valid one to ask for).
TEST_F(AttributeFlagTest, WithoutPolymerDefinitionNoRecordIsLocated)
{
    for (std::int64_t answer : {0, -3}) {
        host().removePolymer(answer);
        host().clearLog();
        for (const auto& [name, b] : keys) EXPECT_EQ(flagFor(poly, b), 1) << name;
        for (const auto& call : host().serviceLog()) EXPECT_NE(call.service, "DMS_LOCATI");
    }
}

// ---- QELT_ZRXNIO --------------------------------------------------------------------------

class RequiredAttributesTest : public HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        lib.irxnio();
        mono = host().addComponent("STY", 104.15);
        poly = host().addComponent("PS", 104.15, true);
        host().definePolymer({mono}, 1);
        // The monomer carries all six: only the polymer's own attributes count.
        for (const char* n : {"SFLOW", "ZMOM", "LSEFLOW", "LSSFLOW", "SZMOM", "SSFLOW"})
            host().addAttribute(mono, n, 1);
        set.monomers = {mono};
        set.segments = {mono};
        set.polymer = poly;
    }

    void check()
    {
        const auto id = host().layParagraph(set);
        host().clearLog();
        lib.zrxnio(host().integerBlock(id));
    }

    // The two lines of the message for one attribute, its name in eight characters.
    static std::vector<std::string> message(const std::string& name8)
    {
        return {line80("      Component attribute \"" + name8 + "\" is required by the ionic"),
                line80("      reaction model. Check the list of attributes on the polymer form.")};
    }

    std::int64_t mono = 0, poly = 0;
    simhost::ReactionSet set;
};

TEST_F(RequiredAttributesTest, AllSixMissingGiveSixMessagesInOrder)
{
    check();
    std::vector<std::string> expected;
    for (const char* n : {"SFLOW   ", "ZMOM    ", "LSEFLOW ", "LSSFLOW ", "SZMOM   ", "SSFLOW  "})
        for (auto& l : message(n)) expected.push_back(l);
    EXPECT_EQ(host().messageLines(), expected);
    EXPECT_EQ(host().errprtCounts(), std::vector<std::int64_t>(6, 2));
    ASSERT_EQ(host().irrchkCalls().size(), 6u);
    for (const auto& c : host().irrchkCalls()) {
        EXPECT_EQ(c.routine, "ZRXNIO");
        EXPECT_EQ(c.codeA, 1);
        EXPECT_EQ(c.codeB, 1);
        // global words 6 and 8 of the stand-in (1000 + k), then 0, 0, 2
        EXPECT_EQ(c.words, (std::array<std::int64_t, 5>{1006, 1008, 0, 0, 2}));
    }
}

TEST_F(RequiredAttributesTest, ZmomIsPaddedToEightCharactersByteForByte)
{
    for (const char* n : {"SFLOW", "LSEFLOW", "LSSFLOW", "SZMOM", "SSFLOW"}) host().addAttribute(poly, n, 1);
    check();
    ASSERT_EQ(host().messageLines().size(), 2u);
    const std::string expected = "      Component attribute \"ZMOM    \" is required by the ionic                   ";
    ASSERT_EQ(expected.size(), 80u);
    EXPECT_EQ(host().messageLines()[0], expected);
}

TEST_F(RequiredAttributesTest, OnlyTheMissingOnesAreAskedAbout)
{
    for (const char* n : {"SFLOW", "LSSFLOW", "SSFLOW"}) host().addAttribute(poly, n, 1);
    check();
    std::vector<std::string> expected;
    for (const char* n : {"ZMOM    ", "LSEFLOW ", "SZMOM   "})
        for (auto& l : message(n)) expected.push_back(l);
    EXPECT_EQ(host().messageLines(), expected);
    EXPECT_EQ(host().irrchkCalls().size(), 3u);
}

TEST_F(RequiredAttributesTest, MessageServiceAnsweringZeroSilencesEachMessage)
{
    host().setDefaultIrrchkAnswer(0);
    check();
    EXPECT_EQ(host().irrchkCalls().size(), 6u);  // still asked once per missing attribute
    EXPECT_TRUE(host().messageLines().empty());
    EXPECT_TRUE(host().errprtCounts().empty());

    // Answers are taken one by one: 1 for the second question only lets ZMOM through; an
    // answer other than 1 (here 2) counts as "write nothing".
    host().setDefaultIrrchkAnswer(1);
    host().scriptIrrchk({0, 1, 2, 0, 0, 0});
    check();
    EXPECT_EQ(host().messageLines(), message("ZMOM    "));
}

TEST_F(RequiredAttributesTest, NoPolymerDefinitionChecksNothing)
{
    host().removePolymer();
    check();
    EXPECT_TRUE(host().irrchkCalls().empty());
    EXPECT_TRUE(host().messageLines().empty());
}

// ---- QELT_IORXWR --------------------------------------------------------------------------

TEST_F(HostTest, WriteRoutineTouchesNothing)
{
    lib.irxnio();
    std::int64_t before[156];
    std::copy(lib.crxnio, lib.crxnio + 156, before);
    lib.iorxwr();
    EXPECT_TRUE(std::equal(before, before + 156, lib.crxnio));
    EXPECT_TRUE(host().serviceLog().empty());
}

}  // namespace
}  // namespace qelt::abitest
