// The kinetics entry with a stand-in model body that keeps what it was handed: module state
// after calls with different paragraphs, negative list counts, and the carved work arrays.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "driver/kinetics_entry.h"
#include "paragraph/slot_table.h"
#include "qelt/host_abi.h"
#include "qelt/simhost.h"

// A declaration only, with C linkage, so name and length must match the definition it links to.
// `SetUp` fills it through `fillSlotTable` before any test enters the routine.
extern "C" std::int64_t QELT_CRXNIO[156];

namespace qelt {
namespace {

// A copy of the latest arguments, but its views still point into the arrays of the `KineticsCall`,
// so that call must outlive the checks. `SetUp` does not clear it; tests assert `bodyCalls` first
// so they don't read what an earlier test left.
BodyArgs seen;
int bodyCalls = 0;

// Passed to `kineticsEntry` in place of the model. It computes nothing, so whatever the tests see
// was prepared by the entry.
void keepingBody(BodyArgs& b)
{
    seen = b;
    ++bodyCalls;
}

// Each test lays a paragraph, makes a call for it and passes it to `enter()`. Results are then
// read in two places: `entryState()` for the module state and `seen` for what the body received.
class EntryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The host is one shared instance, so components and definitions of the previous test have
        // to go first.
        host.reset();
        fillSlotTable(QELT_CRXNIO);
        bodyCalls = 0;
        // The order fixes the component numbers that the tests write as literals: 4 is STY, 5
        // STY-SEG, 9 BD and 10 BD-SEG. Inserting a name earlier would shift them. With the polymer
        // there are 12 components, the `ncc` checked later.
        for (const char* name :
             {"BULI-HEX", "BULI", "TICL4", "STY", "STY-SEG", "EXCH", "TRANS", "TERM", "BD", "BD-SEG", "IP-SEG"})
            host.addComponent(name, 60.0);
        polymer = host.addComponent("SBR", 5.0e4, true);
    }

    /// Runs the entry on a kinetics call of the paragraph, as the exported routine does.
    void enter(simhost::KineticsCall& call)
    {
        // Passed by address like the other scalars. They are locals, which suffices because the
        // entry returns before they go out of scope.
        std::int64_t noPacking = 0, packingCount = 0;
        IoniArgs a;
        // The arguments are pointers into `call`, not copies, which is what lets a test compare
        // addresses in `seen` with the call's own arrays.
        a.streamVector = call.stream.data();
        a.componentCount = &call.componentCount;
        a.componentRates = call.componentRates.data();
        a.paragraphId = &call.paragraphId;
        a.attributeRateCount = &call.attributeRateCount;
        a.attributeRates = call.attributeRates.data();
        a.intWork = call.intWork.data();
        a.realWork = call.realWork.data();
        a.polymerIndex = &call.polymerIndex;
        a.packing1 = &noPacking;
        a.packing2 = &packingCount;
        for (int p = 0; p < 4; ++p) {
            a.volume[p] = &call.phases[p].volume;
            a.fraction[p] = &call.phases[p].fraction;
            a.composition[p] = call.phases[p].moleFractions.data();
            a.molarVolume[p] = &call.phases[p].molarVolume;
        }
        kineticsEntry(a, keepingBody);
    }

    simhost::Host& host = simhost::Host::instance();
    std::int64_t polymer = 0;
};

TEST_F(EntryTest, ModuleStateFollowsTheLatestParagraph)
{
    simhost::ReactionSet a;
    a.assocInits = {1};
    a.inits = {2, 3};
    a.monomers = {4};
    a.segments = {5};
    a.exchAgents = {6};
    a.transAgents = {7, 8};
    a.termAgents = {9};
    a.polymer = polymer;
    a.headerWord5 = 55;
    a.headerWord7 = 77;
    a.phaseOption = 3;
    a.noPhaseWarning = true;
    host.definePolymer({5}, 2);
    auto callA = host.newCall(host.layParagraph(a));
    enter(callA);

    // A reference, so after the second `enter()` the same name shows the new values.
    const driver::EntryState& st = entryState();
    EXPECT_EQ(st.nAssocInit, 1);
    EXPECT_EQ(st.nInit, 2);
    EXPECT_EQ(st.nCoInit, 0);
    EXPECT_EQ(st.nMon, 1);
    EXPECT_EQ(st.nSeg, 1);
    EXPECT_EQ(st.nExchAgent, 1);
    EXPECT_EQ(st.nTransAgent, 2);
    EXPECT_EQ(st.nTermAgent, 1);
    EXPECT_EQ(st.nSite, 2);
    EXPECT_EQ(st.nPolySeg, 1);
    EXPECT_EQ(st.phaseOption, 3);
    // The state holds a true switch as -1 and a false one as 0, while the body receives plain
    // booleans.
    EXPECT_EQ(st.noPhaseWarning, -1);
    EXPECT_EQ(st.useTotalLiquid, 0);
    EXPECT_EQ(st.headerWord5, 55);
    EXPECT_EQ(st.headerWord7, 77);

    // Chosen to differ from the first paragraph: associated initiators and exchange agents fall
    // from 1 to 0, and co-initiators rise from 0 to 1. A count left over from the first call would
    // show.
    simhost::ReactionSet b;
    b.inits = {2};
    b.coInits = {3};
    b.monomers = {4, 9};
    b.segments = {5, 10};
    b.transAgents = {7};
    b.termAgents = {8, 9, 1};
    b.polymer = polymer;
    b.headerWord5 = 505;
    b.headerWord7 = 707;
    b.phaseOption = 4;
    b.useTotalLiquid = true;
    b.wordOverrides = {{178, -1}};  // all bits set is not the word 1 that silences the warning
    // Three segment types in the polymer against two in the reaction set, so `nPolySeg` (3) and
    // `nSeg` (2) cannot be confused.
    host.definePolymer({5, 10, 11}, 3);
    const std::int64_t idB = host.layParagraph(b);
    auto callB = host.newCall(idB);
    enter(callB);

    EXPECT_EQ(st.nAssocInit, 0);
    EXPECT_EQ(st.nInit, 1);
    EXPECT_EQ(st.nCoInit, 1);
    EXPECT_EQ(st.nMon, 2);
    EXPECT_EQ(st.nSeg, 2);
    EXPECT_EQ(st.nExchAgent, 0);
    EXPECT_EQ(st.nTransAgent, 1);
    EXPECT_EQ(st.nTermAgent, 3);
    EXPECT_EQ(st.nSite, 3);
    EXPECT_EQ(st.nPolySeg, 3);
    EXPECT_EQ(st.nPolymerEntries, 1);
    EXPECT_EQ(st.phaseOption, 4);
    EXPECT_EQ(st.noPhaseWarning, 0);
    EXPECT_EQ(st.useTotalLiquid, -1);
    EXPECT_EQ(st.headerWord5, 505);
    EXPECT_EQ(st.headerWord7, 707);
    // The integer block begins H(6) words behind the paragraph's location.
    EXPECT_EQ(st.paragraphLoc + DMS_PLEX[st.paragraphLoc + 6 - 1] - 1, host.integerBlockBase(idB));

    ASSERT_EQ(bodyCalls, 2);
    EXPECT_FALSE(seen.noPhaseWarning);
    EXPECT_TRUE(seen.useTotalLiquid);
    EXPECT_EQ(seen.counts.nTermAgent, 3);
    EXPECT_EQ(seen.counts.ncc, 12);
    // segments 5 and 10 are the polymer's segment types 1 and 2
    EXPECT_EQ(seen.ws.segPolyPos(1), 1);
    EXPECT_EQ(seen.ws.segPolyPos(2), 2);
}

TEST_F(EntryTest, NegativeListCountsAreEmptyLists)
{
    simhost::ReactionSet set;
    set.inits = {2};
    set.monomers = {4};
    set.segments = {5};
    set.polymer = polymer;
    // The lists above hold one entry each, so the zeros expected for them come from the negative
    // words and not from empty lists.
    set.wordOverrides = {{3, -4}, {5, -1}, {13, -2}, {18, -3}};
    host.definePolymer({5}, 1);
    auto call = host.newCall(host.layParagraph(set));
    // Clears the log after the paragraph is laid, so the count of zero below concerns the entry
    // alone.
    host.clearLog();
    enter(call);

    const driver::EntryState& st = entryState();
    EXPECT_EQ(st.nAssocInit, 0);
    EXPECT_EQ(st.nInit, 0);
    EXPECT_EQ(st.nTermAgent, 0);
    EXPECT_EQ(st.nMon, 0);
    EXPECT_EQ(st.nSeg, 0);
    EXPECT_EQ(host.indxCallCount(), 0);
    // With every list empty the polymer is the first species.
    ASSERT_EQ(bodyCalls, 1);
    EXPECT_EQ(seen.counts.polymerPos(), 1);
    EXPECT_EQ(seen.ws.segPolyPos.size(), 0);
}

TEST_F(EntryTest, WorkArraysAreCarvedAtThePointerWords)
{
    simhost::ReactionSet set;
    set.inits = {2};
    set.monomers = {4, 9};
    set.segments = {5, 10};
    set.exchAgents = {6};
    set.polymer = polymer;
    host.definePolymer({5, 10}, 2);
    // Must come before `layParagraph`, which lays the table with this value in it.
    host.setTableElement(set, "propagation", "k0", 2, 10, 4, 3.5e3);
    const std::int64_t id = host.layParagraph(set);
    auto call = host.newCall(id);
    enter(call);
    ASSERT_EQ(bodyCalls, 1);

    // Starts are one-based, hence the -1: a start of 1 is the first element. Real and integer
    // sub-arrays share one list of starts and differ only in the base array.
    auto realAt = [&](int s) { return call.realWork.data() + (call.subArrayStart[static_cast<std::size_t>(s)] - 1); };
    auto intAt = [&](int s) { return call.intWork.data() + (call.subArrayStart[static_cast<std::size_t>(s)] - 1); };
    EXPECT_EQ(seen.ws.liveEnd.data(), realAt(0));
    EXPECT_EQ(seen.ws.liveEnd.extents(), (std::array<std::int64_t, 2>{2, 2}));
    EXPECT_EQ(seen.ws.conc.data(), realAt(26));
    EXPECT_EQ(seen.ws.conc.size(), 12 + 10);  // NCC + 10
    EXPECT_EQ(seen.ws.agentConvP0Flag.data(), intAt(45));
    // The last extent, 1, is the single exchange agent; the sites and segments number two each.
    EXPECT_EQ(seen.ws.agentConvP0Flag.extents(), (std::array<std::int64_t, 4>{2, 2, 2, 1}));
    EXPECT_EQ(seen.ws.speciesComponent.data(), intAt(63));
    EXPECT_EQ(seen.ws.segPolyPos.data(), intAt(127));
    EXPECT_EQ(seen.ws.dyadRate.data(), realAt(157));
    EXPECT_EQ(seen.ws.dyadRate.extents(), (std::array<std::int64_t, 2>{2, 2}));

    // The paragraph as the body reads it: word 15 the polymer, and the propagation k0 for
    // site 2, segment component 10, monomer component 4 at offset
    // (2-1) + (10-1)*nSite + (4-1)*nSite*NCC = 1 + 18 + 72 = 91 of the table that word 67 starts.
    EXPECT_EQ(seen.paragraph.w(15), polymer);
    EXPECT_EQ(seen.paragraph.realTable(67, 91), 3.5e3);
    // Equal addresses show that the body writes its rates straight into the caller's array.
    EXPECT_EQ(seen.componentRates.data(), call.componentRates.data());
    EXPECT_EQ(seen.componentRates.size(), 12);
    EXPECT_EQ(seen.streamVector, call.stream.data());
}

}  // namespace
}  // namespace qelt
