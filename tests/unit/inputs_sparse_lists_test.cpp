// The sparse lists of the families that connect two site types: defaults, the element an
// entry addresses, replacement by a later entry, and entries that address no element.
#include "inputs/sparse_lists.h"

#include <limits>

#include "driver/species_vector.h"
#include "paragraph/words.h"
#include "unit/driver_fixture.h"

namespace qelt::testing {
namespace {

constexpr double kLargest = 1e30;

class SparseLists : public BodyFixture {
protected:
    std::int64_t m1 = 0, m2 = 0, s1 = 0, s2 = 0, agent = 0, poly = 0;

    void SetUp() override
    {
        BodyFixture::SetUp();
        host.setEpsilon(1e-10);
        host.setLargestReal(kLargest);
        m1 = host.addComponent("M1", 104.0);
        m2 = host.addComponent("M2", 54.0);
        s1 = host.addComponent("S1", 104.0);
        s2 = host.addComponent("S2", 54.0);
        agent = host.addComponent("X", 80.0);
        poly = host.addComponent("P", 1000.0, true);
        definePolymer({s1, s2}, 2);
        set.monomers = {m1, m2};
        set.segments = {s1, s2};
        set.exchAgents = {agent};
        set.polymer = poly;
    }

    void gather()
    {
        lay();
        bind();
        driver::laySpeciesVector(args.paragraph, args.counts, args.componentCount, 1.0, args.ws);
        inputs::gatherSparseLists(args.paragraph, args.counts, args.ws);
    }

    /// Element k (0-based, storage order) of a four-index array.
    template <class T>
    static T at(const View<T, 4>& v, std::int64_t k)
    {
        return v.data()[k];
    }

    /// Every element of the array equals `value` except those listed.
    template <class T>
    static void expectAllBut(const View<T, 4>& v, T value, const std::vector<std::pair<std::int64_t, T>>& except)
    {
        for (std::int64_t k = 0; k < v.size(); ++k) {
            T expected = value;
            for (const auto& [idx, x] : except)
                if (idx == k) expected = x;
            EXPECT_EQ(at(v, k), expected) << "element " << k;
        }
    }
};

TEST_F(SparseLists, EndExchangeEntryFillsOneElementOfSixteen)
{
    // a = 1, first segment S2 (position 2), b = 2, second segment S1 (position 1): element
    // (1, 2, 2, 1) of (2, 2, 2, 2), zero-based 0 + 2 x 1 + 4 x 1 + 8 x 0 = 6.
    set.endExchange = {{1, s2, 2, s1, 5.0e3, 2.0e7, 320.0}};
    gather();
    const WorkArrays& ws = args.ws;
    ASSERT_EQ(ws.endExchK0.size(), 16);
    expectAllBut<double>(ws.endExchK0, 0.0, {{6, 5.0e3}});
    expectAllBut<double>(ws.endExchE, 0.0, {{6, 2.0e7}});
    expectAllBut<double>(ws.endExchTref, kLargest, {{6, 320.0}});
    expectAllBut<double>(ws.kEndExch, 0.0, {});
    // The other lists are empty: their arrays hold the defaults only.
    expectAllBut<double>(ws.agentConvK0, 0.0, {});
    expectAllBut<double>(ws.agentConvTref, kLargest, {});
    expectAllBut<std::int64_t>(ws.agentConvP0Flag, 0, {});
    expectAllBut<double>(ws.kAgentConvRev, 0.0, {});
    expectAllBut<double>(ws.transMonSiteK0, 0.0, {});
    expectAllBut<double>(ws.transMonSiteTref, kLargest, {});
    expectAllBut<double>(ws.kTransMonSite, 0.0, {});
}

TEST_F(SparseLists, LaterEntryForTheSameElementReplacesTheEarlier)
{
    set.endExchange = {{2, s1, 1, s2, 1.0, 10.0, 300.0}, {2, s1, 1, s2, 2.0, 20.0, 310.0}};
    gather();
    // (2, 1, 1, 2): 1 + 0 + 0 + 8 = 9.
    expectAllBut<double>(args.ws.endExchK0, 0.0, {{9, 2.0}});
    expectAllBut<double>(args.ws.endExchE, 0.0, {{9, 20.0}});
    expectAllBut<double>(args.ws.endExchTref, kLargest, {{9, 310.0}});
}

TEST_F(SparseLists, AgentConversionCarriesItsP0FlagZeroIncluded)
{
    // (1, 1, 2, 1) = 0 + 0 + 4 + 0 = 4 gets flag 5, then 0 from a later entry; (2, 2, 1, 1) =
    // 1 + 2 + 0 + 0 = 3 gets flag 3. All six value columns go to the element.
    set.agentConversion = {{1, s1, 2, agent, 1.0, 2.0, 3.0, 4.0, 5, 300.0},
                           {1, s1, 2, agent, 6.0, 7.0, 8.0, 9.0, 0, 301.0},
                           {2, s2, 1, agent, 0.5, 0.6, 0.7, 0.8, 3, 302.0}};
    gather();
    const WorkArrays& ws = args.ws;
    expectAllBut<std::int64_t>(ws.agentConvP0Flag, 0, {{4, 0}, {3, 3}});
    expectAllBut<double>(ws.agentConvK0, 0.0, {{4, 6.0}, {3, 0.5}});
    expectAllBut<double>(ws.agentConvE, 0.0, {{4, 7.0}, {3, 0.6}});
    expectAllBut<double>(ws.agentConvRevK0, 0.0, {{4, 8.0}, {3, 0.7}});
    expectAllBut<double>(ws.agentConvRevE, 0.0, {{4, 9.0}, {3, 0.8}});
    expectAllBut<double>(ws.agentConvTref, kLargest, {{4, 301.0}, {3, 302.0}});
}

TEST_F(SparseLists, TransferToMonomerWithSiteChangeIndexesByMonomer)
{
    // (1, 2, 2, 2): monomer M2 at position 2: 0 + 2 + 4 + 8 = 14.
    set.transferMonomerSite = {{1, s2, 2, m2, 7.0, 8.0, 350.0}};
    gather();
    expectAllBut<double>(args.ws.transMonSiteK0, 0.0, {{14, 7.0}});
    expectAllBut<double>(args.ws.transMonSiteE, 0.0, {{14, 8.0}});
    expectAllBut<double>(args.ws.transMonSiteTref, kLargest, {{14, 350.0}});
}

TEST_F(SparseLists, EntriesThatAddressNoElementAreSkipped)
{
    // Site types outside 1..2, a monomer named as segment, a segment named as monomer, a
    // component the group lacks and one the host does not have: none has an element.
    set.endExchange = {{3, s1, 1, s2, 1.0, 1.0, 1.0},
                       {1, s1, 0, s2, 1.0, 1.0, 1.0},
                       {1, m1, 1, s2, 1.0, 1.0, 1.0},
                       {1, s1, -1, s2, 1.0, 1.0, 1.0}};
    set.agentConversion = {{1, s1, 2, m1, 1.0, 1.0, 1.0, 1.0, 1, 1.0},
                           {1, s1, 2, 99, 1.0, 1.0, 1.0, 1.0, 1, 1.0},
                           {1, s1, 2, -4, 1.0, 1.0, 1.0, 1.0, 1, 1.0}};
    set.transferMonomerSite = {{1, s1, 2, s1, 1.0, 1.0, 1.0}, {1, 0, 2, m1, 1.0, 1.0, 1.0}};
    gather();
    const WorkArrays& ws = args.ws;
    expectAllBut<double>(ws.endExchK0, 0.0, {});
    expectAllBut<double>(ws.endExchTref, kLargest, {});
    expectAllBut<double>(ws.agentConvK0, 0.0, {});
    expectAllBut<std::int64_t>(ws.agentConvP0Flag, 0, {});
    expectAllBut<double>(ws.transMonSiteK0, 0.0, {});
    expectAllBut<double>(ws.transMonSiteTref, kLargest, {});
}

// A list far longer than the element count, with entries for one element thousands of
// entries apart and skipped entries in between: every array keeps, for each element, the
// values of the last entry that addresses it, and the arrays of the other lists keep their
// defaults. A second gathering over the same work arrays resets them again first.
TEST_F(SparseLists, LongListsKeepTheLastEntryOfEachElement)
{
    const std::int64_t segs[2] = {s1, s2};
    const std::int64_t mons[2] = {m1, m2};
    constexpr std::int64_t kEntries = 9001;
    std::vector<std::int64_t> last(16, -1);  // entry (0-based) that wrote each element last
    for (std::int64_t e = 0; e < kEntries; ++e) {
        // Element k = (e * 7) mod 16, (a, t, b, u) = digits of k, first index fastest; every
        // thirteenth entry names site type 3 and addresses nothing, and so does every entry
        // for element 15 after the first hundred (its values come from early in the list).
        const std::int64_t k = (e * 7) % 16;
        const std::int64_t a = 1 + k % 2, t = (k / 2) % 2, b = 1 + (k / 4) % 2, u = (k / 8) % 2;
        const bool skipped = e % 13 == 5 || (k == 15 && e >= 100);
        const double v = static_cast<double>(e);
        set.endExchange.push_back({skipped ? 3 : a, segs[t], b, segs[u], v, v + 0.25, v + 0.5});
        set.transferMonomerSite.push_back({a, segs[t], skipped ? 3 : b, mons[u], -v, -v - 0.25, -v - 0.5});
        if (!skipped) last[static_cast<std::size_t>(k)] = e;
    }
    gather();
    for (int pass = 0; pass < 2; ++pass) {
        const WorkArrays& ws = args.ws;
        for (std::int64_t k = 0; k < 16; ++k) {
            const double v = static_cast<double>(last[static_cast<std::size_t>(k)]);
            ASSERT_GE(v, 0.0);
            EXPECT_EQ(at(ws.endExchK0, k), v) << "element " << k;
            EXPECT_EQ(at(ws.endExchE, k), v + 0.25) << "element " << k;
            EXPECT_EQ(at(ws.endExchTref, k), v + 0.5) << "element " << k;
            EXPECT_EQ(at(ws.transMonSiteK0, k), -v) << "element " << k;
            EXPECT_EQ(at(ws.transMonSiteE, k), -v - 0.25) << "element " << k;
            EXPECT_EQ(at(ws.transMonSiteTref, k), -v - 0.5) << "element " << k;
        }
        expectAllBut<double>(ws.kEndExch, 0.0, {});
        expectAllBut<double>(ws.kTransMonSite, 0.0, {});
        expectAllBut<double>(ws.agentConvK0, 0.0, {});
        expectAllBut<double>(ws.agentConvTref, kLargest, {});
        expectAllBut<std::int64_t>(ws.agentConvP0Flag, 0, {});
        // Values the reset must clear before the second gathering.
        for (const auto& v : {ws.kEndExch, ws.agentConvK0, ws.agentConvTref}) v.fill(-7.0);
        ws.agentConvP0Flag.fill(9);
        inputs::gatherSparseLists(args.paragraph, args.counts, args.ws);
    }
}

// A count word far below zero is an empty list like any negative count: the arrays keep their
// reset values, and no arithmetic on the count overflows (the sanitizer build checks that).
TEST_F(SparseLists, CountsFarBelowZeroAreEmptyLists)
{
    set.endExchange.push_back({1, s1, 2, s2, 5.0, 1.0, 300.0});
    for (const words::ParagraphWord& w : {words::kEndExchCount, words::kAgentConvCount, words::kTransMonSiteCount})
        set.wordOverrides[static_cast<int>(w.word)] = std::numeric_limits<std::int64_t>::min();
    gather();
    const WorkArrays& ws = args.ws;
    expectAllBut<double>(ws.endExchK0, 0.0, {});
    expectAllBut<double>(ws.kEndExch, 0.0, {});
    expectAllBut<double>(ws.agentConvTref, kLargest, {});
    expectAllBut<std::int64_t>(ws.agentConvP0Flag, 0, {});
    expectAllBut<double>(ws.kTransMonSite, 0.0, {});
}

}  // namespace
}  // namespace qelt::testing
