// Gathering of the dense rate-parameter tables: element offsets of every table shape, member
// components through the species vector, and the nSite = 0 cut-off.
#include "inputs/rate_tables.h"

#include "driver/species_vector.h"
#include "unit/driver_fixture.h"

namespace qelt::testing {
namespace {

using simhost::TableShape;

class RateTables : public BodyFixture {
protected:
    void SetUp() override
    {
        BodyFixture::SetUp();
        host.setEpsilon(1e-10);
        host.setDefaultIrrchkAnswer(0);
    }

    /// Fills the table started by word s with its own offsets plus a base (each element then
    /// tells which table element it came from).
    void fillWithOffsets(int s, TableShape shape, bool integer, double base = 0.0)
    {
        const std::int64_t len = simhost::tableLength(shape, host.componentCount(), host.siteTypeCount());
        if (integer) {
            auto& t = set.intTables[s];
            t.resize(static_cast<std::size_t>(len));
            for (std::int64_t o = 0; o < len; ++o) t[static_cast<std::size_t>(o)] = o + static_cast<std::int64_t>(base);
        } else {
            auto& t = set.realTables[s];
            t.resize(static_cast<std::size_t>(len));
            for (std::int64_t o = 0; o < len; ++o) t[static_cast<std::size_t>(o)] = static_cast<double>(o) + base;
        }
    }

    inputs::ReactionSetFlags gather()
    {
        lay();
        bind();
        driver::laySpeciesVector(args.paragraph, args.counts, args.componentCount, 1.0, args.ws);
        return inputs::gatherRateTables(args.paragraph, args.counts, args.ws);
    }
};

TEST_F(RateTables, InitDissocTakesRowOfTheAssociatedInitiatorAndColumnOfTheInitiator)
{
    // NCC = 5; associated initiator = component 2, initiator = component 4: the element at
    // offset (2 - 1) + (4 - 1) 5 = 16 of each NCC x NCC table. Table of word s holds 100 s + o.
    host.addComponent("SOLV", 50.0);
    const std::int64_t ai = host.addComponent("BULI6", 384.0);
    const std::int64_t seg = host.addComponent("SEG", 104.0);
    const std::int64_t in = host.addComponent("BULI", 64.0);
    const std::int64_t poly = host.addComponent("PS", 1000.0, true);
    definePolymer({seg}, 0);
    set.assocInits = {ai};
    set.inits = {in};
    set.polymer = poly;
    for (int s : {21, 22, 23, 24, 26}) fillWithOffsets(s, TableShape::CompComp, false, 100.0 * s);
    fillWithOffsets(25, TableShape::CompComp, true, 6 - 16);  // order 6 at offset 16: 384 = 6 x 64
    const inputs::ReactionSetFlags flags = gather();

    const WorkArrays& ws = args.ws;
    EXPECT_EQ(ws.initDissK0(1, 1), 2116.0);
    EXPECT_EQ(ws.initDissE(1, 1), 2216.0);
    EXPECT_EQ(ws.initAssocK0(1, 1), 2316.0);
    EXPECT_EQ(ws.initAssocE(1, 1), 2416.0);
    EXPECT_EQ(ws.initDissOrder(1, 1), 6);
    EXPECT_EQ(ws.initDissTref(1, 1), 2616.0);
    // nSite = 0: nothing else is gathered and neither family can be present.
    EXPECT_FALSE(flags.assocFlag);
    EXPECT_FALSE(flags.siteCouplingFlag);
    EXPECT_TRUE(host.irrchkCalls().empty());  // the stoichiometry agrees
}

TEST_F(RateTables, OneTableOfEachShape)
{
    // nSite = 2, NCC = 8. Monomers listed as components (4, 3), segments as (6, 5), so member
    // x of a group is not component x. Each table holds its own offsets.
    const std::int64_t in = host.addComponent("I", 64.0);
    const std::int64_t co = host.addComponent("CO", 30.0);
    const std::int64_t m1 = host.addComponent("M1", 104.0);
    const std::int64_t m2 = host.addComponent("M2", 54.0);
    const std::int64_t s1 = host.addComponent("S1", 104.0);
    const std::int64_t s2 = host.addComponent("S2", 54.0);
    const std::int64_t tr = host.addComponent("T", 92.0);
    const std::int64_t poly = host.addComponent("P", 1000.0, true);
    definePolymer({s1, s2}, 2);
    set.inits = {in};
    set.coInits = {co};
    set.monomers = {m2, m1};
    set.segments = {s2, s1};
    set.transAgents = {tr};
    set.polymer = poly;
    fillWithOffsets(43, TableShape::SiteComp, false);       // initP0K0 (m, c(l))
    fillWithOffsets(67, TableShape::SiteCompComp, false);   // propK0 (m, c(t), c(l))
    fillWithOffsets(36, TableShape::SiteCompComp, true);    // ionFormUsesCoInit (m, c(j), c(k))
    fillWithOffsets(146, TableShape::SiteCompComp, false);  // transAgentOrder (m, c(t), c(g))
    fillWithOffsets(108, TableShape::SiteCompSite, false);  // siteConvK0 (a, c(t), b)
    fillWithOffsets(112, TableShape::SiteCompSite, true);   // siteConvCionFlag (a, c(t), b)
    fillWithOffsets(170, TableShape::SiteSiteSite, false);  // couplK0a (a, b, q)
    const inputs::ReactionSetFlags flags = gather();
    const WorkArrays& ws = args.ws;

    // Monomer 1 is component 4, monomer 2 component 3; segment 1 is 6, segment 2 is 5.
    // SiteComp (m - 1) + (c - 1) 2:
    EXPECT_EQ(ws.initP0K0(2, 1), 1.0 + 3 * 2);  // m 2, c 4
    EXPECT_EQ(ws.initP0K0(1, 2), 0.0 + 2 * 2);  // m 1, c 3
    // SiteCompComp (m - 1) + (c1 - 1) 2 + (c2 - 1) 16:
    EXPECT_EQ(ws.propK0(2, 1, 2), 1.0 + 5 * 2 + 2 * 16);           // c(t) 6, c(l) 3
    EXPECT_EQ(ws.propK0(1, 2, 1), 0.0 + 4 * 2 + 3 * 16);           // c(t) 5, c(l) 4
    EXPECT_EQ(ws.ionFormUsesCoInit(2, 1, 1), 1 + 0 * 2 + 1 * 16);  // c(j) 1, c(k) 2
    EXPECT_EQ(ws.transAgentOrder(1, 1, 1), 0.0 + 5 * 2 + 6 * 16);  // c(t) 6, c(g) 7
    // SiteCompSite (a - 1) + (c - 1) 2 + (b - 1) 16:
    EXPECT_EQ(ws.siteConvK0(2, 1, 2), 1.0 + 5 * 2 + 1 * 16);
    EXPECT_EQ(ws.siteConvK0(1, 2, 1), 0.0 + 4 * 2 + 0 * 16);
    EXPECT_EQ(ws.siteConvCionFlag(2, 2, 1), 1 + 4 * 2 + 0 * 16);
    // SiteSiteSite (a - 1) + (b - 1) 2 + (q - 1) 4:
    EXPECT_EQ(ws.couplK0a(2, 1, 2), 1.0 + 0 * 2 + 1 * 4);
    EXPECT_EQ(ws.couplK0a(1, 2, 2), 0.0 + 1 * 2 + 1 * 4);
    // A table the set does not give is all zeros.
    EXPECT_EQ(ws.propE(2, 2, 2), 0.0);
    // Positive COUPLING factors (offsets 1..7), none for ASSOCIATION.
    EXPECT_TRUE(flags.siteCouplingFlag);
    EXPECT_FALSE(flags.assocFlag);
}

TEST_F(RateTables, TablesAreLaidOutOverTheHostsComponentCount)
{
    // The host has NCC = 6 components (DMS_NCOMP); the kinetics routine is handed a count of
    // 8. The tables run over the host's 6: associated initiator 2 with initiator 4 is offset
    // (2 - 1) + (4 - 1) 6 = 19 (not 1 + 3 x 8 = 25); propagation on site 1 of segment 3 by
    // monomer 5 is offset 0 + (3 - 1) 1 + (5 - 1) 1 x 6 = 26 (not 2 + 4 x 8 = 34). Each table
    // holds its own offsets.
    host.addComponent("SOLV", 50.0);
    const std::int64_t ai = host.addComponent("AI", 128.0);
    const std::int64_t seg = host.addComponent("SEG", 104.0);
    const std::int64_t in = host.addComponent("I", 64.0);
    const std::int64_t mon = host.addComponent("MON", 104.0);
    const std::int64_t poly = host.addComponent("P", 1000.0, true);
    definePolymer({seg}, 1);
    set.assocInits = {ai};
    set.inits = {in};
    set.monomers = {mon};
    set.segments = {seg};
    set.polymer = poly;
    fillWithOffsets(21, TableShape::CompComp, false);
    fillWithOffsets(67, TableShape::SiteCompComp, false);
    lay();
    bind();
    driver::laySpeciesVector(args.paragraph, args.counts, args.componentCount, 1.0, args.ws);
    Counts handed = args.counts;
    handed.ncc = 8;
    inputs::gatherRateTables(args.paragraph, handed, args.ws);
    EXPECT_EQ(args.ws.initDissK0(1, 1), 19.0);
    EXPECT_EQ(args.ws.propK0(1, 1, 1), 26.0);
}

TEST_F(RateTables, EmptyGroupLeavesOnlyItsFamiliesEmpty)
{
    // No initiators: direct initiation has nothing to copy, propagation is gathered as usual.
    const std::int64_t m = host.addComponent("M", 104.0);
    const std::int64_t s = host.addComponent("S", 104.0);
    const std::int64_t poly = host.addComponent("P", 1000.0, true);
    definePolymer({s}, 1);
    set.monomers = {m};
    set.segments = {s};
    set.polymer = poly;
    host.setTableElement(set, "propagation", "k0", 1, s, m, 3.5e4);
    host.setTableElement(set, "direct-initiation", "k0", 1, m, m, 9.0);
    gather();
    EXPECT_EQ(args.ws.initDirectK0.size(), 0);
    EXPECT_EQ(args.ws.propK0(1, 1, 1), 3.5e4);
}

}  // namespace
}  // namespace qelt::testing
