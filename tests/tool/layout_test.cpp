// The layout of a case: a case built in code and the same case read from YAML give the same
// reaction set, paragraph and stream; table elements land where the table shapes put them;
// attribute values and labels follow the host's storage order.
#include <gtest/gtest.h>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

// After windows.h, whose types it uses (a block of its own, so that sorting keeps the order).
#include <psapi.h>  // GetProcessMemoryInfo
#else
#include <sys/resource.h>  // getrusage
#endif

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "case/case.h"
#include "case/layout_counts.h"
#include "library/layout.h"
#include "qelt/simhost.h"

namespace {

using namespace qelt::tool;
namespace sh = qelt::simhost;

// Components in host order: BULI 1, STY 2, BD 3, STY-SEG 4, BD-SEG 5, WATER 6, MEOH 7, PS 8.
const char* const kTwoSiteCase = R"(
components:
  - {name: BULI, MW: 64.06}
  - {name: STY, MW: 104.15}
  - {name: BD, MW: 54.09}
  - {name: STY-SEG, MW: 104.15}
  - {name: BD-SEG, MW: 54.09}
  - {name: WATER, MW: 18.02}
  - {name: MEOH, MW: 32.04}
  - {name: PS, MW: 80}
polymer: {component: PS, segments: [STY-SEG, BD-SEG], site-types: 2}
roles:
  initiators: [BULI]
  co-initiators: [BULI]
  monomers: [{monomer: STY, segment: STY-SEG}, {monomer: BD, segment: BD-SEG}]
  exchange-agents: [WATER]
  terminating-agents: [MEOH]
reactions:
  - {type: propagation, site: 2, segment: BD-SEG, monomer: STY, k0: 7.5, E: 2 kcal/mol, Tref: 25 degC}
  - {type: termination-agent, site: 1, segment: STY-SEG, agent: MEOH, k0: 3, order: 0.5}
  - {type: coupling, site: 1, partner-site: 2, to-site: 2, k0: 4, reverse: {k0: 0.25, E: 1000 J/mol}}
  - {type: end-exchange, site: 1, segment: BD-SEG, partner-site: 2, partner-segment: STY-SEG, k0: 9, E: 5 kJ/mol}
  - {type: agent-site-conversion, site: 2, segment: STY-SEG, to-site: 1, agent: WATER, k0: 6, forms-p0: true,
     reverse: {k0: 2}}
  - {type: ion-formation, site: 1, initiator: BULI, co-initiator: BULI, k0: 1, uses-co-initiator: false}
reaction-phase: {phase: liquid-1, use-total-liquid: true}
stream:
  temperature: 300
  amounts: {STY: 1, BD: 3, PS: 4}
  phases:
    liquid: {fraction: 1, volume: 2 L, molar-volume: 0.1}
    liquid-1: {fraction: 0.5, volume: 1, molar-volume: 50 cm^3/mol, composition: {STY: 0.2, PS: 0.8}}
  attributes:
    PS:
      LSEFLOW: {BD-SEG: [0.1, 0.2]}
      SZMOM: [0.3, 0.4]
      DYADFLOW: {BD-SEG: {STY-SEG: 0.7}}
    BULI:
      CIONFLOW: [0, 0.9]
)";

// The same case, written in code.
Case twoSiteCaseInCode()
{
    Case c;
    for (auto [name, mw] : std::vector<std::pair<const char*, double>>{{"BULI", 64.06},
                                                                       {"STY", 104.15},
                                                                       {"BD", 54.09},
                                                                       {"STY-SEG", 104.15},
                                                                       {"BD-SEG", 54.09},
                                                                       {"WATER", 18.02},
                                                                       {"MEOH", 32.04},
                                                                       {"PS", 80}})
        c.components.push_back({name, mw, std::nullopt, {}});
    c.polymer = {"PS", {"STY-SEG", "BD-SEG"}, 2, defaultPolymerAttributes()};
    c.roles.initiators = {"BULI"};
    c.roles.coInitiators = {"BULI"};
    c.roles.monomers = {{"STY", "STY-SEG"}, {"BD", "BD-SEG"}};
    c.roles.exchangeAgents = {"WATER"};
    c.roles.terminatingAgents = {"MEOH"};

    Reaction p = makeReaction(ReactionType::Propagation);
    p.site = 2, p.segment = "BD-SEG", p.monomer = "STY", p.forward = {7.5, 2 * 4.184e6},
    p.Tref = 25 + 273.15;  // 2 kcal/mol, 25 degC
    Reaction t = makeReaction(ReactionType::TerminationAgent);
    t.site = 1, t.segment = "STY-SEG", t.agent = "MEOH", t.forward = {3, 0}, t.agentOrder = 0.5;
    Reaction k = makeReaction(ReactionType::Coupling);
    k.site = 1, k.partnerSite = 2, k.toSite = 2, k.forward = {4, 0}, k.reverse = {0.25, 1e6};
    Reaction x = makeReaction(ReactionType::EndExchange);
    x.site = 1, x.segment = "BD-SEG", x.partnerSite = 2, x.partnerSegment = "STY-SEG", x.forward = {9, 5e6};
    Reaction a = makeReaction(ReactionType::AgentSiteConversion);
    a.site = 2, a.segment = "STY-SEG", a.toSite = 1, a.agent = "WATER", a.forward = {6, 0}, a.formsP0 = true;
    a.reverse = {2, 0};
    Reaction i = makeReaction(ReactionType::IonFormation);
    i.site = 1, i.initiator = "BULI", i.coInitiator = "BULI", i.forward = {1, 0}, i.usesCoInitiator = false;
    c.reactions = {p, t, k, x, a, i};

    c.phase = {PhaseKind::Liquid1, false, true};
    c.stream.temperature = 300;
    c.stream.amounts = {{"STY", 1}, {"BD", 3}, {"PS", 4}};
    c.stream.phases[1] = {1, 0.002, 0.1, std::nullopt};
    c.stream.phases[2] = {0.5, 1, 50 * 1e-3, std::map<std::string, double>{{"STY", 0.2}, {"PS", 0.8}}};
    c.stream.attributes = {{"PS", "LSEFLOW", {0, 0.1, 0, 0.2}},
                           {"PS", "SZMOM", {0.3, 0.4}},
                           {"PS", "DYADFLOW", {0, 0.7, 0}},
                           {"BULI", "CIONFLOW", {0, 0.9}}};
    return c;
}

void expectSameSet(const sh::ReactionSet& a, const sh::ReactionSet& b)
{
    EXPECT_EQ(a.assocInits, b.assocInits);
    EXPECT_EQ(a.inits, b.inits);
    EXPECT_EQ(a.coInits, b.coInits);
    EXPECT_EQ(a.monomers, b.monomers);
    EXPECT_EQ(a.segments, b.segments);
    EXPECT_EQ(a.exchAgents, b.exchAgents);
    EXPECT_EQ(a.transAgents, b.transAgents);
    EXPECT_EQ(a.termAgents, b.termAgents);
    EXPECT_EQ(a.polymer, b.polymer);
    EXPECT_EQ(a.realTables, b.realTables);
    EXPECT_EQ(a.intTables, b.intTables);
    ASSERT_EQ(a.endExchange.size(), b.endExchange.size());
    for (std::size_t k = 0; k < a.endExchange.size(); ++k) {
        const auto &x = a.endExchange[k], &y = b.endExchange[k];
        EXPECT_EQ(std::tie(x.siteA, x.segmentA, x.siteB, x.segmentB, x.k0, x.E, x.Tref),
                  std::tie(y.siteA, y.segmentA, y.siteB, y.segmentB, y.k0, y.E, y.Tref));
    }
    ASSERT_EQ(a.agentConversion.size(), b.agentConversion.size());
    for (std::size_t k = 0; k < a.agentConversion.size(); ++k) {
        const auto &x = a.agentConversion[k], &y = b.agentConversion[k];
        EXPECT_EQ(std::tie(x.siteA, x.segment, x.siteB, x.agent, x.k0, x.E, x.k0Rev, x.ERev, x.p0Flag, x.Tref),
                  std::tie(y.siteA, y.segment, y.siteB, y.agent, y.k0, y.E, y.k0Rev, y.ERev, y.p0Flag, y.Tref));
    }
    EXPECT_EQ(a.transferMonomerSite.size(), b.transferMonomerSite.size());
    EXPECT_EQ(a.phaseOption, b.phaseOption);
    EXPECT_EQ(a.noPhaseWarning, b.noPhaseWarning);
    EXPECT_EQ(a.useTotalLiquid, b.useTotalLiquid);
}

TEST(Layout, CaseInCodeAndFromYamlGiveTheSameReactionSetParagraphAndStream)
{
    const Case fromYaml = loadCaseFromString(kTwoSiteCase, "two_site.yaml");
    const Case inCode = twoSiteCaseInCode();
    expectSameSet(buildReactionSet(fromYaml), buildReactionSet(inCode));

    // The paragraph words and the stream of the two layouts.
    const std::size_t blockWords = 200;
    LaidCase a = layCase(fromYaml);
    const std::int64_t* blockA = sh::Host::instance().integerBlock(a.paragraphId);
    const std::vector<std::int64_t> wordsA(blockA, blockA + blockWords);
    LaidCase b = layCase(inCode);
    const std::int64_t* blockB = sh::Host::instance().integerBlock(b.paragraphId);
    const std::vector<std::int64_t> wordsB(blockB, blockB + blockWords);
    EXPECT_EQ(wordsA, wordsB);
    EXPECT_EQ(a.call.stream, b.call.stream);
    for (int p = 0; p < 4; ++p) {
        EXPECT_EQ(a.call.phases[p].fraction, b.call.phases[p].fraction);
        EXPECT_EQ(a.call.phases[p].volume, b.call.phases[p].volume);
        EXPECT_EQ(a.call.phases[p].molarVolume, b.call.phases[p].molarVolume);
        EXPECT_EQ(a.call.phases[p].moleFractions, b.call.phases[p].moleFractions);
    }
}

TEST(Layout, DenseElementsLandAtTheirShapesOffsets)
{
    const sh::ReactionSet set = buildReactionSet(loadCaseFromString(kTwoSiteCase, "two_site.yaml"));
    // NCC = 8, nSite = 2.
    // propagation (site 2, segment BD-SEG = 5, monomer STY = 2), nSite x NCC x NCC:
    //   (2-1) + (5-1)*2 + (2-1)*2*8 = 1 + 8 + 16 = 25
    const auto& k0 = set.realTables.at(67);
    ASSERT_EQ(k0.size(), 2u * 8 * 8);
    for (std::size_t o = 0; o < k0.size(); ++o) EXPECT_EQ(k0[o], o == 25 ? 7.5 : 0.0) << o;
    EXPECT_DOUBLE_EQ(set.realTables.at(68)[25], 2 * 4.184e6);  // 2 kcal/mol in J/kmol
    EXPECT_DOUBLE_EQ(set.realTables.at(69)[25], 298.15);       // 25 degC
    EXPECT_EQ(set.realTables.at(69)[24], kNoReferenceTemperature);

    // termination-agent (site 1, segment STY-SEG = 4, agent MEOH = 7): 0 + 3*2 + 6*16 = 102
    EXPECT_EQ(set.realTables.at(161)[102], 3.0);
    EXPECT_EQ(set.realTables.at(163)[102], 0.5);                      // the order, a real table
    EXPECT_EQ(set.realTables.at(164)[102], kNoReferenceTemperature);  // no Tref given

    // coupling (1, 2, 2), nSite^3: 0 + 1*2 + 1*4 = 6; reverse constant in the second pair
    EXPECT_EQ(set.realTables.at(170)[6], 4.0);
    EXPECT_EQ(set.realTables.at(172)[6], 0.25);
    EXPECT_DOUBLE_EQ(set.realTables.at(173)[6], 1e6);  // 1000 J/mol

    // ion-formation (site 1, initiator BULI = 1, co-initiator BULI = 1): offset 0;
    // uses-co-initiator false, cion-number 1 by default
    EXPECT_EQ(set.intTables.at(36)[0], 0);
    EXPECT_EQ(set.intTables.at(37)[0], 1);

    // sparse lists keep host component indices
    ASSERT_EQ(set.endExchange.size(), 1u);
    EXPECT_EQ(set.endExchange[0].siteA, 1);
    EXPECT_EQ(set.endExchange[0].segmentA, 5);
    EXPECT_EQ(set.endExchange[0].siteB, 2);
    EXPECT_EQ(set.endExchange[0].segmentB, 4);
    EXPECT_DOUBLE_EQ(set.endExchange[0].E, 5e6);
    ASSERT_EQ(set.agentConversion.size(), 1u);
    EXPECT_EQ(set.agentConversion[0].agent, 6);
    EXPECT_EQ(set.agentConversion[0].p0Flag, 1);
    EXPECT_EQ(set.agentConversion[0].k0Rev, 2.0);

    EXPECT_EQ(set.phaseOption, 3);
    EXPECT_TRUE(set.useTotalLiquid);
    EXPECT_FALSE(set.noPhaseWarning);
}

TEST(Layout, EveryDenseFamilyOfTheStandInIsAReactionType)
{
    for (const sh::DenseFamily& fam : sh::denseFamilies())
        EXPECT_TRUE(reactionTypeFromName(fam.name).has_value()) << fam.name;
    EXPECT_EQ(sh::denseFamilies().size() + 3, allReactionTypes().size());  // + the three sparse lists
}

TEST(Layout, AttributeValuesAndLabelsFollowTheStorageOrder)
{
    const Case c = loadCaseFromString(kTwoSiteCase, "two_site.yaml");
    LaidCase laid = layCase(c);
    const std::int64_t ps = laid.componentIndex.at("PS");
    const std::int64_t buli = laid.componentIndex.at("BULI");
    // segment-and-site values: k = p + nPolySeg (m - 1); BD-SEG is p = 2
    EXPECT_EQ(laid.call.attribute(ps, "LSEFLOW", 1), 0.0);
    EXPECT_EQ(laid.call.attribute(ps, "LSEFLOW", 2), 0.1);
    EXPECT_EQ(laid.call.attribute(ps, "LSEFLOW", 3), 0.0);
    EXPECT_EQ(laid.call.attribute(ps, "LSEFLOW", 4), 0.2);
    EXPECT_EQ(laid.call.attribute(ps, "SZMOM", 2), 0.4);
    // dyads (1,1), (1,2), (2,2): the pair BD-SEG/STY-SEG is (1,2)
    EXPECT_EQ(laid.call.attribute(ps, "DYADFLOW", 2), 0.7);
    EXPECT_EQ(laid.call.attribute(buli, "CIONFLOW", 2), 0.9);

    const std::int64_t ncc = 8;
    const auto labelOf = [&](std::int64_t comp, const char* name, std::int64_t k) {
        const std::int64_t a = sh::Host::instance().attributeOffset(comp, name);
        return laid.attributeLabels.at(static_cast<std::size_t>(a - ncc - 10 + k));
    };
    const AttributeLabel l3 = labelOf(ps, "LSEFLOW", 3);
    EXPECT_EQ(l3.attribute, "LSEFLOW");
    EXPECT_EQ(l3.segment, "STY-SEG");
    EXPECT_EQ(l3.site, 2);
    const AttributeLabel d2 = labelOf(ps, "DYADFLOW", 2);
    EXPECT_EQ(d2.segment, "STY-SEG");
    EXPECT_EQ(d2.partnerSegment, "BD-SEG");
    EXPECT_EQ(d2.site, 0);
    const AttributeLabel d3 = labelOf(ps, "DYADFLOW", 3);
    EXPECT_EQ(d3.segment, "BD-SEG");
    EXPECT_EQ(d3.partnerSegment, "BD-SEG");
    const AttributeLabel c2 = labelOf(buli, "CIONFLOW", 2);
    EXPECT_EQ(c2.component, "BULI");
    EXPECT_EQ(c2.site, 2);
    // every value of the attribute section is labelled
    for (const auto& l : laid.attributeLabels) EXPECT_FALSE(l.attribute.empty());
}

TEST(Layout, PhasesFromAmountsAndMixedMolarVolume)
{
    Case c = loadCaseFromString(kTwoSiteCase, "two_site.yaml");
    // liquid: composition from the amounts STY 1, BD 3, PS 4 (total 8)
    const auto x = phaseMoleFractions(c, c.stream, c.stream.phases[1]);
    EXPECT_EQ(x, (std::vector<double>{0, 0.125, 0.375, 0, 0, 0, 0, 0.5}));
    // given composition
    const auto x1 = phaseMoleFractions(c, c.stream, c.stream.phases[2]);
    EXPECT_EQ(x1[1], 0.2);
    EXPECT_EQ(x1[7], 0.8);
    // mixed molar volume: 0.125 * 0.1 + 0.375 * 0.08 + 0.5 * 0.2 = 0.1425
    c.components[1].molarVolume = 0.1;
    c.components[2].molarVolume = 0.08;
    c.components[7].molarVolume = 0.2;
    PhaseState unmixed;
    unmixed.fraction = 1;
    EXPECT_DOUBLE_EQ(phaseMolarVolume(c, unmixed, x), 0.1425);
    c.components[2].molarVolume.reset();
    EXPECT_THROW(phaseMolarVolume(c, unmixed, x), std::invalid_argument);
}

}  // namespace

namespace {

// The counts of a case predict what its layout takes: the same sizes the stand-in then gives
// the work arrays, the stream and the rates.
TEST(LayoutSize, CountsOfTheCasePredictTheLaidOutCall)
{
    const Case c = loadCaseFromString(kTwoSiteCase, "two_site.yaml");
    const sh::LayoutSize size = sh::layoutSize(layoutCountsOf(c));
    const LaidCase laid = layCase(c);
    EXPECT_EQ(size.intWorkWords, static_cast<std::int64_t>(laid.call.intWork.size()));
    EXPECT_EQ(size.realWorkWords, static_cast<std::int64_t>(laid.call.realWork.size()));
    EXPECT_EQ(size.streamWords, static_cast<std::int64_t>(laid.call.stream.size()));
    EXPECT_EQ(size.rateWords,
              static_cast<std::int64_t>(laid.call.componentRates.size() + laid.call.attributeRates.size()));
}

// Cases too large for the stand-in are refused by their counts before anything is laid out or
// allocated (the cases are changed in code, past any limit the reader may set). The peak memory
// of the whole test stays far below what the layouts would need.
TEST(LayoutSize, ACaseTooLargeIsRefusedBeforeItIsLaidOut)
{
    const struct {
        const char* name;
        std::int64_t siteTypes;
        int extraComponents;
        const char* message;
    } rows[] = {
        // 5 S^3 = 4e7 words of coupling tables, 6 S^2 N = 1.92e6 of site-conversion tables,
        // 25 S N^2 = 3.2e5 and the rest: 42271384 words, ten times the store.
        {"200 site types", 200, 0,
         "the layout of 8 components and 200 site types needs 42271384 words of the host stand-in's word store, "
         "which holds 4189951"},
        {"1000 site types: the coupling tables grow with their cube", 1000, 0,
         "the layout of 8 components and 1000 site types needs"},
        {"site types beyond any store", std::int64_t{1} << 40, 0,
         "words of the host stand-in's word store, which holds"},
        {"more components than the stand-in registers", 1, 5000,
         "the case has 5008 components; the host stand-in "
         "registers at most 4096"},
        {"components whose tables fill the store", 1, 600, "the layout of 608 components and 1 site type needs"},
    };
    for (const auto& row : rows) {
        Case c = loadCaseFromString(kTwoSiteCase, "two_site.yaml");
        c.polymer.nSite = row.siteTypes;
        for (int k = 0; k < row.extraComponents; ++k) {
            std::string name = "X";  // appended: g++ 12 warns falsely about "X" + string at -O3
            name += std::to_string(k);
            c.components.push_back({name, 1.0, {}, {}});
        }
        try {
            layCase(c);
            ADD_FAILURE() << row.name << ": laid out";
        } catch (const std::length_error& e) {
            EXPECT_NE(std::string(e.what()).find(row.message), std::string::npos) << row.name << ": " << e.what();
            EXPECT_EQ(std::string(e.what()).find("is full"), std::string::npos) << row.name;
        }
    }
#if defined(_WIN32)
    PROCESS_MEMORY_COUNTERS memory{};
    memory.cb = sizeof memory;
    ASSERT_TRUE(GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof memory));
    EXPECT_LT(static_cast<long>(memory.PeakWorkingSetSize / 1024), 2L * 1024 * 1024) << "peak KiB";
#else
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    EXPECT_LT(usage.ru_maxrss, 2L * 1024 * 1024) << "peak KiB";
#endif
}

}  // namespace
