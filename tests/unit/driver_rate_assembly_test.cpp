// Assembly of the engine's rates into the host's component and attribute rates: the phase
// volume, the host's indices, the polymer's molecular-weight basis and the dyad folding.
#include "driver/rate_assembly.h"

#include "driver/species_vector.h"
#include "unit/driver_fixture.h"

namespace qelt::testing {
namespace {

using driver::driverState;

const char* const kSegmentAttributes[] = {"LSEFLOW", "LSSFLOW", "SSFLOW", "ASEFLOW", "DSEFLOW", "ASSFLOW", "DSSFLOW"};
const char* const kSiteAttributes[] = {"SZMOM",  "SSMOM",  "STMOM",  "LSSMOM", "LSTMOM",
                                       "ASSMOM", "DSSMOM", "ASTMOM", "DSTMOM"};

class RateAssembly : public BodyFixture {
protected:
    std::int64_t in = 0, m1 = 0, m2 = 0, s1 = 0, s2 = 0, poly = 0;
    inputs::PolymerAttributes attrs;

    /// Initiator I (also the exchange agent), monomers M1, M2, their segments S1, S2 (the
    /// polymer's segment types, in that order) and the polymer P; every rate attribute.
    void build(std::int64_t nSite, const std::vector<std::int64_t>& segmentsAsIndices, double polymerMw = 1000.0)
    {
        host.reset();
        driverState() = driver::DriverState{};
        set = simhost::ReactionSet{};
        in = host.addComponent("I", 64.0);
        m1 = host.addComponent("M1", 104.0);
        m2 = host.addComponent("M2", 54.0);
        s1 = host.addComponent("S1", 104.0);
        s2 = host.addComponent("S2", 54.0);
        poly = host.addComponent("P", polymerMw, true);
        definePolymer({s1, s2}, nSite);
        host.addAttribute(poly, "MWN", 1);
        for (const char* n : kSegmentAttributes) host.addAttribute(poly, n, 2 * nSite);
        for (const char* n : kSiteAttributes) host.addAttribute(poly, n, nSite);
        host.addAttribute(poly, "DYADFLOW", 3);
        for (const char* n : {"P0FLOW", "PT0FLOW", "CIONFLOW"}) host.addAttribute(in, n, nSite);

        set.inits = {in};
        set.exchAgents = {in};
        // Segment entries by index: 1 is S1, 2 is S2, 0 the monomer M1 (no segment type).
        for (std::int64_t k : segmentsAsIndices) set.segments.push_back(k == 1 ? s1 : k == 2 ? s2 : m1);
        set.monomers.assign(set.segments.size(), m1);
        if (!set.monomers.empty()) set.monomers.back() = m2;
        set.polymer = poly;
        lay();
        bind();
        for (std::int64_t c = 1; c <= host.componentCount(); ++c) args.ws.phaseMoleFrac(c) = 0.0;
        driver::laySpeciesVector(args.paragraph, args.counts, args.componentCount, 1.0, args.ws);
        attrs = inputs::bindPolymerAttributes(poly, args.componentCount);

        // The engine's results: source arrays numbered in table order get 100 q + 10 m + t
        // (segment-resolved) or 100 q + m (site-resolved); dyadRate(a, b) = 1, 2, 3, 4 in
        // storage order.
        const WorkArrays& ws = args.ws;
        const View<double, 2>* seg[] = {&ws.liveEndRate, &ws.liveSegRate, &ws.segRate, &ws.aEndRate,
                                        &ws.dEndRate,    &ws.aSegRate,    &ws.dSegRate};
        const View<double, 1>* site[] = {&ws.siteMom0Rate, &ws.siteMom2Rate, &ws.siteMom3Rate,
                                         &ws.liveMom2Rate, &ws.liveMom3Rate, &ws.aMom2Rate,
                                         &ws.dMom2Rate,    &ws.aMom3Rate,    &ws.dMom3Rate};
        for (int q = 0; q < 7; ++q)
            for (std::int64_t m = 1; m <= nSite; ++m)
                for (std::int64_t t = 1; t <= args.counts.nSeg; ++t) (*seg[q])(m, t) = 100.0 * q + 10.0 * m + t;
        for (int q = 0; q < 9; ++q)
            for (std::int64_t m = 1; m <= nSite; ++m) (*site[q])(m) = 100.0 * q + m;
        for (std::int64_t m = 1; m <= nSite; ++m) {
            ws.p0Rate(m) = 0.5 * m;
            ws.pt0Rate(m) = 0.25 * m;
            ws.cionRate(m) = 0.125 * m;
        }
        for (std::int64_t k = 0; k < ws.dyadRate.size(); ++k) ws.dyadRate.data()[k] = k + 1.0;
        for (std::int64_t p = 1; p <= args.counts.speciesLength(); ++p) ws.compRate(p) = 0.0;

        driverState().phaseVolume = 2.0;
        polymerMolWeight = 2000.0;
        initiator.p0Flow = host.attributeOffset(in, "P0FLOW");
        initiator.pt0Flow = host.attributeOffset(in, "PT0FLOW");
        initiator.cionFlow = host.attributeOffset(in, "CIONFLOW");
    }

    void assemble() { driver::assembleRates(args, attrs, initiator, driverState().phaseVolume, polymerMolWeight); }
    double polymerMolWeight = 0;
    inputs::InitiatorOffsets initiator;
    double rate(std::int64_t c, const char* name, std::int64_t k) const { return call.attributeRate(c, name, k); }
};

TEST_F(RateAssembly, ComponentRatesCollectEveryGroupButTheSegments)
{
    // Species: I (group 2) at 1, M1 M2 at 2 3, S1 S2 at 4 5, I (group 6) at 6, P at 7. V = 2.
    build(1, {1, 2});
    const double compRate[8] = {0, 1.5, 0.1, 0.2, 3.0, 4.0, 2.5, 0.3};
    for (int p = 1; p <= 7; ++p) args.ws.compRate(p) = compRate[p];
    assemble();
    EXPECT_DOUBLE_EQ(call.componentRates[static_cast<std::size_t>(in - 1)], 1.5 * 2 + 2.5 * 2);
    EXPECT_DOUBLE_EQ(call.componentRates[static_cast<std::size_t>(m1 - 1)], 0.2);
    EXPECT_DOUBLE_EQ(call.componentRates[static_cast<std::size_t>(m2 - 1)], 0.4);
    EXPECT_EQ(call.componentRates[static_cast<std::size_t>(s1 - 1)], 0.0);
    EXPECT_EQ(call.componentRates[static_cast<std::size_t>(s2 - 1)], 0.0);
    // Polymer: on the basis of polymerMolWeight 2000, the host's is 1000: (0.3 x 2000 / 1000) x 2.
    EXPECT_DOUBLE_EQ(call.componentRates[static_cast<std::size_t>(poly - 1)], 1.2);
}

TEST_F(RateAssembly, PolymerWithoutHostMolecularWeightAddsNothing)
{
    build(1, {1, 2}, 0.0);
    args.ws.compRate(7) = 0.3;
    args.ws.compRate(2) = 0.1;
    assemble();
    EXPECT_EQ(call.componentRates[static_cast<std::size_t>(poly - 1)], 0.0);
    EXPECT_DOUBLE_EQ(call.componentRates[static_cast<std::size_t>(m1 - 1)], 0.2);
}

TEST_F(RateAssembly, AttributeRatesAtTheHostsIndices)
{
    // Paragraph segments (S2, S1): segment types (2, 1); value k = p + 2 (m - 1). So k = 1 is
    // (m 1, t 2), k = 2 (1, 1), k = 3 (2, 2), k = 4 (2, 1); each V = 2 times its source.
    build(2, {2, 1});
    assemble();
    const int mOf[5] = {0, 1, 1, 2, 2}, tOf[5] = {0, 2, 1, 2, 1};
    for (int q = 0; q < 7; ++q)
        for (int k = 1; k <= 4; ++k)
            EXPECT_DOUBLE_EQ(rate(poly, kSegmentAttributes[q], k), 2.0 * (100.0 * q + 10.0 * mOf[k] + tOf[k]))
                << kSegmentAttributes[q] << " " << k;
    for (int q = 0; q < 9; ++q)
        for (int m = 1; m <= 2; ++m) EXPECT_DOUBLE_EQ(rate(poly, kSiteAttributes[q], m), 2.0 * (100.0 * q + m));
    for (int m = 1; m <= 2; ++m) {
        EXPECT_DOUBLE_EQ(rate(in, "P0FLOW", m), 1.0 * m);
        EXPECT_DOUBLE_EQ(rate(in, "PT0FLOW", m), 0.5 * m);
        EXPECT_DOUBLE_EQ(rate(in, "CIONFLOW", m), 0.25 * m);
    }
    EXPECT_EQ(rate(poly, "MWN", 1), 0.0);  // no rate of its own, but cleared
}

TEST_F(RateAssembly, TwoSegmentsOfOneTypeKeepTheLaterOneAndSumTheirDyads)
{
    build(1, {1, 1});
    assemble();
    // Both are segment type 1 (k = 1): t = 2 overwrites; type 2 (k = 2) gets nothing.
    EXPECT_DOUBLE_EQ(rate(poly, "LSEFLOW", 1), 2.0 * (10.0 + 2.0));
    EXPECT_EQ(rate(poly, "LSEFLOW", 2), 0.0);
    // Every pair is (1, 1): 2 x (1 + 2 + 3 + 4) in entry 1.
    EXPECT_DOUBLE_EQ(rate(poly, "DYADFLOW", 1), 20.0);
    EXPECT_EQ(rate(poly, "DYADFLOW", 2), 0.0);
    EXPECT_EQ(rate(poly, "DYADFLOW", 3), 0.0);
}

TEST_F(RateAssembly, DyadFlowsFoldBothOrdersOfAPair)
{
    // nPolySeg = 2: entries (1,1), (1,2), (2,2). dyadRate(1,1) = 1, (2,1) = 2, (1,2) = 3,
    // (2,2) = 4 in storage order; V = 2.
    struct Case {
        std::vector<std::int64_t> segments;
        double expected[3];
    };
    const Case cases[] = {
        {{1, 2}, {2 * 1.0, 2 * (3.0 + 2.0), 2 * 4.0}},  // segPolyPos (1, 2)
        {{2, 1}, {2 * 4.0, 2 * (3.0 + 2.0), 2 * 1.0}},  // (2, 1): the first segment is type 2
        {{1, 0}, {2 * 1.0, 0.0, 0.0}},                  // second segment not carried: left out
        {{}, {0.0, 0.0, 0.0}},                          // no segments: zeros
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.segments.size());
        build(1, c.segments);
        assemble();
        for (int k = 1; k <= 3; ++k) EXPECT_DOUBLE_EQ(rate(poly, "DYADFLOW", k), c.expected[k - 1]) << k;
    }
}

TEST_F(RateAssembly, SegmentWithoutSegmentTypeWritesNothing)
{
    // Second paragraph segment is no segment type of the polymer: only type 1 is written, and
    // nothing spills into the attribute before LSEFLOW or into type 2.
    build(2, {1, 0});
    assemble();
    EXPECT_DOUBLE_EQ(rate(poly, "LSEFLOW", 1), 2.0 * 11.0);
    EXPECT_EQ(rate(poly, "LSEFLOW", 2), 0.0);
    EXPECT_DOUBLE_EQ(rate(poly, "LSEFLOW", 3), 2.0 * 21.0);
    EXPECT_EQ(rate(poly, "LSEFLOW", 4), 0.0);
    EXPECT_EQ(rate(poly, "MWN", 1), 0.0);
}

TEST_F(RateAssembly, NoSiteTypesStillGivesDyadFlows)
{
    build(0, {1, 2});
    assemble();
    EXPECT_DOUBLE_EQ(rate(poly, "DYADFLOW", 1), 2.0);
    EXPECT_DOUBLE_EQ(rate(poly, "DYADFLOW", 2), 10.0);
    EXPECT_DOUBLE_EQ(rate(poly, "DYADFLOW", 3), 8.0);
    EXPECT_EQ(call.attributeRates.size(), 4u);  // MWN and DYADFLOW hold every value
    EXPECT_EQ(rate(poly, "MWN", 1), 0.0);
}

TEST_F(RateAssembly, ZeroVolumeGivesZeroRates)
{
    build(2, {1, 2});
    for (int p = 1; p <= 7; ++p) args.ws.compRate(p) = 1.0;
    driverState().phaseVolume = 0.0;
    assemble();
    for (double r : call.componentRates) EXPECT_EQ(r, 0.0);
    for (double r : call.attributeRates) EXPECT_EQ(r, 0.0);
}

}  // namespace
}  // namespace qelt::testing
