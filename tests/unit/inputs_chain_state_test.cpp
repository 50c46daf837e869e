// The polymer chain state in the reaction phase: conversion of attribute values into
// concentrations, the run-time checks of required attributes with their messages, and the
// per-site species from the initiators' attributes.
#include "inputs/chain_state.h"

#include "driver/species_vector.h"
#include "unit/driver_fixture.h"

namespace qelt::testing {
namespace {

using driver::driverState;

const char* const kSegmentAttributes[] = {"LSEFLOW", "ASEFLOW", "DSEFLOW", "LSSFLOW", "ASSFLOW", "DSSFLOW", "SSFLOW"};
const char* const kSiteAttributes[] = {"SZMOM", "LSSMOM", "LSTMOM", "ASSMOM", "ASTMOM", "DSSMOM", "DSTMOM"};

class ChainState : public BodyFixture {
protected:
    std::int64_t i1 = 0, i2 = 0, mono = 0, s1 = 0, s2 = 0, poly = 0;
    inputs::PolymerAttributes attrs;
    inputs::ChainStateInputs in;

    void SetUp() override
    {
        BodyFixture::SetUp();
        host.setEpsilon(1e-10);
        host.setGlobalWord(8, 8);
        host.setGlobalWord(18, 18);
        host.setGlobalWord(45, 45);
        i1 = host.addComponent("I1", 64.0);
        i2 = host.addComponent("I2", 64.0);
        mono = host.addComponent("M", 104.0);
        s1 = host.addComponent("S1", 104.0);
        s2 = host.addComponent("S2", 104.0);
        poly = host.addComponent("P", 1000.0, true);
    }

    /// A polymer of segment types (S1, S2) on nSite site types carrying the named attributes;
    /// the paragraph lists the given segments (one monomer each).
    void definePolymerWith(std::int64_t nSite, const std::vector<std::string>& names,
                           const std::vector<std::int64_t>& segments = {})
    {
        definePolymer({s1, s2}, nSite);
        for (const std::string& n : names) {
            bool bySegment = false;
            for (const char* s : kSegmentAttributes) bySegment = bySegment || n == s;
            host.addAttribute(poly, n, bySegment ? 2 * nSite : nSite);
        }
        set.segments = segments;
        set.monomers.assign(segments.size(), mono);
        set.polymer = poly;
    }

    /// Every segment and site attribute of the polymer.
    static std::vector<std::string> all()
    {
        std::vector<std::string> v;
        for (const char* n : kSegmentAttributes) v.push_back(n);
        for (const char* n : kSiteAttributes) v.push_back(n);
        return v;
    }

    /// Lays out, binds, lays the species vector and points the inputs at the call:
    /// beta 0.5, Vm 0.2, polymer flow 0.01 and mole fraction 0.04, so D = 0.1 and s(poly) = 2.
    void prepare()
    {
        lay();
        bind();
        for (std::int64_t c = 1; c <= host.componentCount(); ++c) args.ws.phaseMoleFrac(c) = 0.0;
        args.ws.phaseMoleFrac(poly) = 0.04;
        call.setFlow(poly, 0.01);
        driver::laySpeciesVector(args.paragraph, args.counts, args.componentCount, 0.2, args.ws);
        attrs = inputs::bindPolymerAttributes(poly, args.componentCount);
        in.streamVector = call.stream.data();
        in.polymer = poly;
        in.attrs = &attrs;
        in.phaseFraction = 0.5;
        in.phaseMolarVolume = 0.2;
    }

    bool convert() { return inputs::convertChainState(in, args.counts, args.ws, initiator); }
    inputs::InitiatorOffsets initiator;
};

TEST_F(ChainState, WorkedExample)
{
    // D = 0.2 x 0.5 = 0.1, s(poly) = 0.5 x 0.04 / 0.01 = 2: an LSEFLOW value of 3.0e-5 gives
    // 2 x 3.0e-5 / 0.1 = 6.0e-4.
    definePolymerWith(1, all(), {s1});
    prepare();
    call.setAttribute(poly, "LSEFLOW", 1, 3.0e-5);
    EXPECT_TRUE(convert());
    EXPECT_DOUBLE_EQ(args.ws.liveEnd(1, 1), 6.0e-4);
}

TEST_F(ChainState, ValuesAreTakenAtTheSegmentTypeOfEachParagraphSegment)
{
    // Paragraph segments (S2, S1) are polymer segment types (2, 1); value k of an attribute
    // is (segment type p, site m) at k = p + 2 (m - 1). With value k set to k x 1e-5 each
    // concentration is 2 x k x 1e-5 / 0.1 = 2e-4 k; a moment value m x 1e-4 gives 2e-3 m.
    definePolymerWith(2, all(), {s2, s1});
    prepare();
    for (const char* n : kSegmentAttributes)
        for (int k = 1; k <= 4; ++k) call.setAttribute(poly, n, k, k * 1e-5);
    for (const char* n : kSiteAttributes)
        for (int m = 1; m <= 2; ++m) call.setAttribute(poly, n, m, m * 1e-4);
    ASSERT_TRUE(convert());
    const WorkArrays& ws = args.ws;
    const std::int64_t kOf[3][3] = {{0, 0, 0}, {0, 2, 1}, {0, 4, 3}};  // [m][t]
    for (const View<double, 2>* a : {&ws.liveEnd, &ws.aEnd, &ws.dEnd, &ws.liveSeg, &ws.aSeg, &ws.dSeg})
        for (int m = 1; m <= 2; ++m)
            for (int t = 1; t <= 2; ++t) EXPECT_NEAR((*a)(m, t), 2e-4 * static_cast<double>(kOf[m][t]), 1e-18);
    for (const View<double, 1>* a : {&ws.liveMom2, &ws.liveMom3, &ws.aMom2, &ws.aMom3, &ws.dMom2, &ws.dMom3})
        for (int m = 1; m <= 2; ++m) EXPECT_NEAR((*a)(m), 2e-3 * m, 1e-17);
}

TEST_F(ChainState, MissingOptionalAttributesGiveZeros)
{
    // Only the required ones: the A and D arrays and the optional moments are 0, not the
    // poison the work space held.
    definePolymerWith(1, {"LSEFLOW", "LSSFLOW", "SSFLOW", "SZMOM"}, {s1});
    prepare();
    call.setAttribute(poly, "LSEFLOW", 1, 1e-5);
    ASSERT_TRUE(convert());
    const WorkArrays& ws = args.ws;
    for (const View<double, 2>* a : {&ws.aEnd, &ws.dEnd, &ws.aSeg, &ws.dSeg}) EXPECT_EQ((*a)(1, 1), 0.0);
    for (const View<double, 1>* a : {&ws.liveMom2, &ws.liveMom3, &ws.aMom2, &ws.aMom3, &ws.dMom2, &ws.dMom3})
        EXPECT_EQ((*a)(1), 0.0);
    EXPECT_DOUBLE_EQ(ws.liveEnd(1, 1), 2e-4);
    EXPECT_TRUE(host.irrchkCalls().empty());
}

TEST_F(ChainState, SegmentThePolymerDoesNotCarryGetsZeros)
{
    // The paragraph's second segment is the monomer component itself, not a segment type of
    // the polymer: segPolyPos 0, no attribute value belongs to it.
    definePolymerWith(1, all(), {s1, mono});
    prepare();
    ASSERT_EQ(args.ws.segPolyPos(2), 0);
    for (const char* n : kSegmentAttributes)
        for (int k = 1; k <= 2; ++k) call.setAttribute(poly, n, k, 1e-5);
    ASSERT_TRUE(convert());
    const WorkArrays& ws = args.ws;
    for (const View<double, 2>* a : {&ws.liveEnd, &ws.aEnd, &ws.dEnd, &ws.liveSeg, &ws.aSeg, &ws.dSeg}) {
        EXPECT_DOUBLE_EQ((*a)(1, 1), 2e-4);
        EXPECT_EQ((*a)(1, 2), 0.0);
    }
}

TEST_F(ChainState, DivisorNotAboveEpsilonGivesZerosAndPerSiteSpeciesArePlainDivisions)
{
    // beta 1, Vm 5e-11: D = 5e-11 <= epsilon. The polymer arrays are 0; the initiator's
    // s = 1 x 0.01 / 1 = 0.01, so a P0FLOW value of 1e-12 gives 0.01 x 1e-12 / 5e-11 = 2e-4.
    definePolymerWith(1, all(), {s1});
    host.addAttribute(i1, "P0FLOW", 1);
    set.inits = {i1};
    prepare();
    call.setAttribute(poly, "LSEFLOW", 1, 1.0);
    call.setAttribute(poly, "LSSMOM", 1, 1.0);
    call.setFlow(i1, 1.0);
    args.ws.phaseMoleFrac(i1) = 0.01;
    call.setAttribute(i1, "P0FLOW", 1, 1e-12);
    in.phaseFraction = 1.0;
    in.phaseMolarVolume = 5e-11;
    ASSERT_TRUE(convert());
    EXPECT_EQ(args.ws.liveEnd(1, 1), 0.0);
    EXPECT_EQ(args.ws.liveMom2(1), 0.0);
    EXPECT_DOUBLE_EQ(args.ws.p0(1), 2e-4);
}

TEST_F(ChainState, ZeroDivisorGivesZeroPerSiteSpeciesNotNotANumber)
{
    // No molar volume (or a first call with an unknown phase option): D = 0.
    definePolymerWith(2, all(), {s1});
    for (const char* n : {"P0FLOW", "PT0FLOW", "CIONFLOW"}) host.addAttribute(i1, n, 2);
    set.inits = {i1};
    prepare();
    call.setFlow(i1, 1.0);
    args.ws.phaseMoleFrac(i1) = 0.01;
    for (const char* n : {"P0FLOW", "PT0FLOW", "CIONFLOW"}) call.setAttribute(i1, n, 1, 1e-3);
    in.phaseMolarVolume = 0.0;
    ASSERT_TRUE(convert());
    for (const View<double, 1>* a : {&args.ws.p0, &args.ws.pt0, &args.ws.cion})
        for (int m = 1; m <= 2; ++m) EXPECT_EQ((*a)(m), 0.0);
}

TEST_F(ChainState, WithoutInitiatorsThePerSiteSpeciesAreZero)
{
    definePolymerWith(2, all(), {s1});
    prepare();
    ASSERT_TRUE(convert());
    for (const View<double, 1>* a : {&args.ws.p0, &args.ws.pt0, &args.ws.cion})
        for (int m = 1; m <= 2; ++m) EXPECT_EQ((*a)(m), 0.0);
}

TEST_F(ChainState, LastInitiatorWinsEvenWhereItLacksAnAttribute)
{
    // I1 carries all three; I2 lacks CIONFLOW. Flows 0.02, mole fractions 0.01: s = 0.5 x
    // 0.01 / 0.02 = 0.25, so a value v gives 0.25 v / 0.1 = 2.5 v.
    definePolymerWith(2, all(), {s1});
    for (const char* n : {"P0FLOW", "PT0FLOW", "CIONFLOW"}) host.addAttribute(i1, n, 2);
    for (const char* n : {"P0FLOW", "PT0FLOW"}) host.addAttribute(i2, n, 2);
    set.inits = {i1, i2};
    prepare();
    for (std::int64_t c : {i1, i2}) {
        call.setFlow(c, 0.02);
        args.ws.phaseMoleFrac(c) = 0.01;
    }
    for (int m = 1; m <= 2; ++m) {
        call.setAttribute(i1, "P0FLOW", m, 1.0);
        call.setAttribute(i1, "PT0FLOW", m, 1.0);
        call.setAttribute(i1, "CIONFLOW", m, 1.0);
        call.setAttribute(i2, "P0FLOW", m, 0.1 * m);
        call.setAttribute(i2, "PT0FLOW", m, 0.2 * m);
    }
    ASSERT_TRUE(convert());
    for (int m = 1; m <= 2; ++m) {
        EXPECT_DOUBLE_EQ(args.ws.p0(m), 0.25 * m);
        EXPECT_DOUBLE_EQ(args.ws.pt0(m), 0.5 * m);
        EXPECT_EQ(args.ws.cion(m), 0.0);
    }
    EXPECT_EQ(initiator.p0Flow, host.attributeOffset(i2, "P0FLOW"));
    EXPECT_EQ(initiator.pt0Flow, host.attributeOffset(i2, "PT0FLOW"));
    EXPECT_EQ(initiator.cionFlow, 0);
}

TEST_F(ChainState, NoSiteTypesNeedNoAttributesButStillLookUpTheInitiators)
{
    definePolymerWith(0, {}, {s1});
    set.inits = {i1, i2};
    prepare();
    host.clearLog();
    EXPECT_TRUE(convert());
    EXPECT_TRUE(host.irrchkCalls().empty());
    std::int64_t lookups[3] = {0, 0, 0};  // by component i1, i2, other
    for (const auto& s : host.serviceLog())
        if (s.service == "SHS_LCATT") ++lookups[s.argument == i1 ? 0 : s.argument == i2 ? 1 : 2];
    EXPECT_EQ(lookups[0], 3);
    EXPECT_EQ(lookups[1], 3);
    EXPECT_EQ(lookups[2], 0);
}

TEST_F(ChainState, NoSegmentsNeedOnlyTheZerothMoment)
{
    definePolymerWith(1, {"SZMOM", "LSSMOM"});
    prepare();
    call.setAttribute(poly, "LSSMOM", 1, 1e-4);
    EXPECT_TRUE(convert());
    EXPECT_DOUBLE_EQ(args.ws.liveMom2(1), 2e-3);
    EXPECT_TRUE(host.irrchkCalls().empty());
}

// A missing attribute that the reaction set needs: the codes and lines of its message.
struct MissingCase {
    std::vector<std::string> absent;
    bool assocFlag, siteCouplingFlag;
    std::int64_t codeB;
    std::vector<std::string> lines;
};

const std::string kUpdate = " COMPONENT. PLEASE UPDATE THE INPUT FILE AND TRY AGAIN.";
const std::string kWhenAssoc = " COMPONENT WHEN USING POLYMER ASSOCIATION REACTION.";

std::vector<MissingCase> missingCases()
{
    auto mustBeDefined = [](const std::string& n) {
        return line80(6, "**ERROR - THE " + n + " ATTRIBUTE MUST BE DEFINED FOR THE POLYMER ");
    };
    const std::vector<std::string> dLines2 = {line80(15, " COMPONENT WHEN USING POLYMER ASSOCIATION OR COUPLING"),
                                              line80(15, " REACTION.")};
    return {
        {{"LSEFLOW"}, false, false, 5, {mustBeDefined("LSEFLOW"), line80(17, kUpdate)}},
        {{"ASEFLOW"}, true, false, 5, {mustBeDefined("ASEFLOW"), line80(17, kWhenAssoc)}},
        {{"DSEFLOW"}, false, true, 5, {mustBeDefined("DSEFLOW"), dLines2[0], dLines2[1]}},
        {{"LSSFLOW"}, false, false, 4, {mustBeDefined("LSSFLOW"), line80(17, kUpdate)}},
        {{"ASSFLOW"}, true, false, 4, {mustBeDefined("ASSFLOW"), line80(17, kWhenAssoc)}},
        {{"DSSFLOW"}, true, false, 4, {mustBeDefined("DSSFLOW"), dLines2[0], dLines2[1]}},
        {{"SSFLOW"}, false, false, 3, {mustBeDefined("SSFLOW"), line80(17, kUpdate)}},
        {{"SZMOM"},
         false,
         false,
         1,
         {line80(6, "**ERROR - THE ZEROTH MOMENT ATTRIBUTE MUST BE DEFINED FOR THE POLYMER "), line80(17, kUpdate)}},
        // Only the first one met is reported.
        {{"LSEFLOW", "SZMOM"}, false, false, 5, {mustBeDefined("LSEFLOW"), line80(17, kUpdate)}},
        {{"ASSFLOW", "SSFLOW"}, true, true, 4, {mustBeDefined("ASSFLOW"), line80(17, kWhenAssoc)}},
    };
}

TEST_F(ChainState, MissingRequiredAttributeIsReportedAndEndsTheCall)
{
    for (const MissingCase& c : missingCases()) {
        SCOPED_TRACE(c.absent[0]);
        host.reset();
        SetUp();
        set = simhost::ReactionSet{};
        std::vector<std::string> names;
        for (const std::string& n : all()) {
            bool absent = false;
            for (const std::string& a : c.absent) absent = absent || a == n;
            if (!absent) names.push_back(n);
        }
        definePolymerWith(2, names, {s1, s2});
        prepare();
        in.assocFlag = c.assocFlag;
        in.siteCouplingFlag = c.siteCouplingFlag;
        EXPECT_FALSE(convert());
        ASSERT_EQ(host.irrchkCalls().size(), 1u);
        const auto& q = host.irrchkCalls()[0];
        EXPECT_EQ(q.routine, "QELT");
        EXPECT_EQ(q.codeA, 1);
        EXPECT_EQ(q.codeB, c.codeB);
        EXPECT_EQ(q.words, (std::array<std::int64_t, 5>{18, 45, 8, 0, 2}));
        EXPECT_EQ(host.messageLines(), c.lines);
        EXPECT_EQ(host.errprtCounts(), std::vector<std::int64_t>{static_cast<std::int64_t>(c.lines.size())});
    }
}

TEST_F(ChainState, OptionalAttributesAreNotRequiredWhileTheirFlagIsClear)
{
    definePolymerWith(1, {"LSEFLOW", "LSSFLOW", "SSFLOW", "SZMOM", "DSEFLOW", "DSSFLOW"}, {s1});
    prepare();
    in.siteCouplingFlag = true;  // needs the D attributes only
    EXPECT_TRUE(convert());
    EXPECT_TRUE(host.irrchkCalls().empty());
}

TEST_F(ChainState, HostSayingNoSilencesTheMessageButStillEndsTheCall)
{
    definePolymerWith(1, {"LSSFLOW", "SSFLOW", "SZMOM"}, {s1});
    prepare();
    host.scriptIrrchk({0});
    EXPECT_FALSE(convert());
    EXPECT_EQ(irrchkCount("QELT", 1, 5), 1);
    EXPECT_TRUE(host.messageLines().empty());
}

TEST_F(ChainState, MissingAttributeEndsTheBodyWithoutRates)
{
    // LSEFLOW is missing. Whether the host lets the message through (1) or not (0), the body
    // ends there: both rate arrays keep the poison they were filled with, and only the
    // allowed message is written.
    const std::pair<std::int64_t, std::size_t> answers[] = {{1, 2}, {0, 0}};
    for (const auto& [answer, lines] : answers) {
        SCOPED_TRACE(answer);
        host.reset();
        SetUp();
        set = simhost::ReactionSet{};
        definePolymerWith(1, {"LSSFLOW", "SSFLOW", "SZMOM"}, {s1});
        set.phaseOption = 2;
        lay();
        call.phases[1].fraction = 1.0;
        call.phases[1].volume = 1.0;
        call.phases[1].molarVolume = 1.0;
        bind();
        host.scriptIrrchk({answer});
        modelBody(args);
        EXPECT_EQ(irrchkCount("QELT", 1, 5), 1);
        EXPECT_EQ(host.messageLines().size(), lines);
        ASSERT_FALSE(call.componentRates.empty());
        ASSERT_FALSE(call.attributeRates.empty());
        for (double r : call.componentRates) EXPECT_TRUE(std::isnan(r));  // not written
        for (double r : call.attributeRates) EXPECT_TRUE(std::isnan(r));
    }
}

}  // namespace
}  // namespace qelt::testing
