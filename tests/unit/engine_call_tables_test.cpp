// The tables one engine call forms for its phases (the agents' powers): the bits of the
// scalar power, entries only for agents present, and storage that needs the free store only
// when a case larger than any before arrives.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>

#include "engine/call_tables.h"
#include "engine/engine.h"
#include "engine/species_layout.h"
#include "support/heap_watch.h"  // the program's allocation counter
#include "support/random_engine_case.h"
#include "support/reference_elementary.h"

namespace qelt {
namespace {

std::uint64_t bits(double v) { return std::bit_cast<std::uint64_t>(v); }

/// Counts with agents: 2 sites, 3 segments, and the agent counts given.
Counts agentCounts(std::int64_t nTrans, std::int64_t nTerm)
{
    Counts n;
    n.nSite = 2;
    n.nMon = 3;
    n.nSeg = 3;
    n.nTransAgent = nTrans;
    n.nTermAgent = nTerm;
    n.ncc = n.polymerPos();
    return n;
}

TEST(CallTables, AgentPowersAreTheScalarPowerOfAgentsPresent)
{
    // Small tables (on the stack) and tables past the stack's room (2 x 3 x 200 words).
    for (const std::int64_t agents : {std::int64_t{2}, std::int64_t{200}}) {
        WorkStorage s(agentCounts(agents, agents));
        std::mt19937_64 rng(7);
        testing::fillRandomCase(s, rng);
        const engine::SpeciesOffsets o = engine::speciesOffsets(s.args);
        const engine::CallTables t(s.args);
        std::int64_t present = 0;
        for (std::int64_t g = 1; g <= agents; ++g) {
            const double Ct = s.args.conc(o.transAgent + g), Ck = s.args.conc(o.termAgent + g);
            for (std::int64_t m = 1; m <= 2; ++m)
                for (std::int64_t u = 1; u <= 3; ++u) {
                    if (Ct > 0.0) {
                        ++present;
                        EXPECT_EQ(bits(t.transAgentPower(m, u, g)),
                                  bits(testing::referencePow(Ct, s.args.transAgentOrder(m, u, g))));
                    }
                    if (Ck > 0.0) {
                        ++present;
                        EXPECT_EQ(bits(t.termAgentPower(m, u, g)),
                                  bits(testing::referencePow(Ck, s.args.termAgentOrder(m, u, g))));
                    }
                }
        }
        EXPECT_GT(present, 0);
    }
}

TEST(CallTables, OnlyALargerCaseThanAnyBeforeAllocates)
{
    // A case whose tables fit on the stack allocates nothing; one whose tables do not grows
    // the spill buffer at most once, and a second call at that size, or any smaller one,
    // allocates nothing.
    WorkStorage small(agentCounts(2, 2)), large(agentCounts(300, 300)), larger(agentCounts(400, 400));
    std::mt19937_64 rng(11);
    for (WorkStorage* s : {&small, &large, &larger}) testing::fillRandomCase(*s, rng);
    const auto callAllocations = [](WorkStorage& s) {
        s.args.compRate.fill(0.0);
        return testing::heap::allocationsDuring([&] { rateEngine(s.args); });
    };
    EXPECT_EQ(callAllocations(small), 0);
    EXPECT_LE(callAllocations(larger), 1);
    EXPECT_EQ(callAllocations(larger), 0);
    EXPECT_EQ(callAllocations(large), 0);
    EXPECT_EQ(callAllocations(small), 0);
}

}  // namespace
}  // namespace qelt
