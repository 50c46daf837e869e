// The chain-length grid, the curves drawn from a state and the adapter from a case, on small
// fixtures whose values follow by hand.
#include "curves.h"
#include "mechanism_from_case.h"
#include "reference_balance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace qelt::simulate::distribution::testing {
namespace {

TEST(ChainLengthGrid, PivotsAreEveryLengthThenASmoothlyWideningSpacing)
{
    for (const GridOptions o : {GridOptions{}, GridOptions{8, 1.05, 1e5}, GridOptions{1, 1.5, 1e3}}) {
        const ChainLengthGrid g(o);
        for (std::int64_t n = 1; n <= o.exactLength; ++n) {
            const auto k = static_cast<std::size_t>(n - 1);
            EXPECT_EQ(g.pivot(k), static_cast<double>(n));
            if (n < o.exactLength) {
                EXPECT_EQ(g.growthShare(k), 1.0) << "length " << n;
            }
        }
        for (std::size_t k = 1; k < g.size(); ++k) {
            ASSERT_GT(g.pivot(k), g.pivot(k - 1));
            ASSERT_EQ(g.edgeBelow(k), g.edgeAbove(k - 1));
            EXPECT_DOUBLE_EQ(g.growthShare(k - 1), 1.0 / (g.pivot(k) - g.pivot(k - 1)));
            if (k >= 2) {  // the spacing never shrinks and grows by at most kSpacingGrowth
                const double s0 = g.pivot(k - 1) - g.pivot(k - 2), s1 = g.pivot(k) - g.pivot(k - 1);
                EXPECT_GE(s1, s0 * (1 - 1e-12));
                EXPECT_LE(s1, s0 * kSpacingGrowth * (1 + 1e-12));
            }
        }
        EXPECT_GE(g.pivot(g.size() - 1), o.maxLength);
        // The spacing never exceeds one unit or (ratio - 1) times the length, whichever is larger;
        // far above the exact range (where the widening spacing has caught up with the length)
        // neighbouring pivots stand in the given ratio.
        const std::size_t last = g.size() - 1;
        for (std::size_t k = 1; k < g.size(); ++k)
            EXPECT_LE(g.pivot(k) - g.pivot(k - 1), std::max(1.0, g.pivot(k - 1) * (o.ratio - 1)) * (1 + 1e-12));
        if (o.maxLength / static_cast<double>(o.exactLength) > 1e3) {
            EXPECT_NEAR(g.pivot(last) / g.pivot(last - 1), o.ratio, 1e-9);
        }
        for (double n : {1.0, static_cast<double>(o.exactLength), o.exactLength + 1.0, 777.0, 0.5 * o.maxLength}) {
            // Placing chains of length n between pivots keeps their number and their segments.
            const auto [b, share] = g.place(n);
            const double above = b + 1 < g.size() ? g.pivot(b + 1) : 0.0;
            EXPECT_NEAR(share * g.pivot(b) + (1 - share) * above, n, 1e-9 * n);
            EXPECT_GE(share, 0.0);
            EXPECT_LE(share, 1.0);
            // Found by walking up from any bin at or below it (or from the first): the same.
            for (std::size_t from : {std::size_t{0}, b / 2, b}) {
                const auto [b2, share2] = g.place(n, from);
                EXPECT_EQ(b2, b) << "length " << n << " from bin " << from;
                EXPECT_EQ(share2, share) << "length " << n << " from bin " << from;
            }
        }
    }
}

TEST(ChainLengthGrid, RejectsAShapeWithoutMeaning)
{
    struct Bad {
        GridOptions o;
        const char* text;
    };
    for (const Bad& b : {Bad{{0, 1.01, 1e6}, "the exact chain-length range must reach at least 1"},
                         Bad{{10, 1.0, 1e6}, "the grid's pivot ratio must be a number above 1"},
                         Bad{{10, NAN, 1e6}, "the grid's pivot ratio must be a number above 1"},
                         Bad{{10, 1.01, 5}, "the grid's longest chain length must not be below the exact range"}}) {
        try {
            ChainLengthGrid g(b.o);
            ADD_FAILURE() << "accepted " << b.text;
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), b.text);
        }
    }
}

// Three live chains of lengths 2, 2 and 4 on an exact grid: number fractions 2/3 and 1/3, weight
// fractions 1/2 and 1/2; moments 3, 8, 24. The trace integrates to one over log10 M.
TEST(Curves, NumberWeightAndTraceOfASmallPopulation)
{
    ReferenceMechanism r;
    r.site[0].kp = 1;
    ChainLengthBalance b(mechanismFromCase(referenceCase(r)), GridOptions{16, 1.1, 100});
    auto y = b.emptyState();
    y[b.index(Population::Live, 0, 0, 1)] = 2.0;
    y[b.index(Population::Live, 0, 0, 3)] = 1.0;
    const auto all = curves(b, y);
    const Curve* live = nullptr;
    for (const Curve& c : all)
        if (c.population == "live" && c.site == 0u) live = &c;
    ASSERT_NE(live, nullptr);
    EXPECT_DOUBLE_EQ(live->moments.zeroth, 3.0);
    EXPECT_DOUBLE_EQ(live->moments.first, 8.0);
    EXPECT_DOUBLE_EQ(live->moments.second, 24.0);
    EXPECT_DOUBLE_EQ(live->numberFraction[1], 2.0 / 3.0);
    EXPECT_DOUBLE_EQ(live->weightFraction[3], 0.5);
    // Then the site totals and the quenched sample over all site types: without association,
    // both hold the same chains.
    ASSERT_GE(all.size(), 2u);
    const Curve& total = all[all.size() - 2];
    const Curve& sample = all.back();
    ASSERT_EQ(total.population, "total");
    ASSERT_EQ(sample.population, "sample");
    EXPECT_FALSE(total.site.has_value());
    EXPECT_FALSE(sample.site.has_value());
    EXPECT_DOUBLE_EQ(total.moments.first, 8.0);
    EXPECT_DOUBLE_EQ(sample.moments.second, 24.0);

    const SecTrace t = secTrace(*live, b.grid(), 100.0);
    double area = 0;
    for (std::size_t k = 0; k < t.w.size(); ++k)
        area += t.w[k] * std::log10(b.grid().edgeAbove(k) / b.grid().edgeBelow(k));
    EXPECT_NEAR(area, 1.0, 1e-12);
    EXPECT_DOUBLE_EQ(t.log10M[3], std::log10(400.0));
    const SecTrace both = combinedSecTrace({live, live}, b.grid(), {100.0, 200.0}, 0.01);
    double area2 = 0;
    for (double w : both.w) area2 += 0.01 * w;
    EXPECT_NEAR(area2, 1.0, 1e-9);
}

TEST(MechanismFromCase, ALaterReactionForOneTableElementReplacesTheEarlier)
{
    ReferenceMechanism r;
    r.site[0].kp = 1;
    tool::Case c = referenceCase(r);
    tool::Reaction again = c.reactions.front();
    again.forward.k0 = 7.0;
    again.Tref = 320.0;
    c.reactions.push_back(again);
    const Mechanism m = mechanismFromCase(c);
    ASSERT_EQ(m.propagation.size(), 1u);
    EXPECT_EQ(m.propagation[0].k.k0, 7.0);
    EXPECT_EQ(m.propagation[0].k.Tref, 320.0);
    EXPECT_EQ(m.propagation[0].k.at(320.0), 7.0);  // at T = Tref, k = k0 exactly

    tool::Reaction stray = tool::makeReaction(tool::ReactionType::Propagation);
    stray.site = 1;
    stray.segment = "SEG";
    stray.monomer = "S";
    c.reactions.push_back(stray);
    try {
        (void)mechanismFromCase(c);
        ADD_FAILURE() << "a monomer outside the role list was accepted";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "in a propagation reaction: 'S' is not a monomer of the reaction set");
    }
}

}  // namespace
}  // namespace qelt::simulate::distribution::testing

namespace qelt::simulate::distribution::testing {
namespace {

// An initiator a step of the integrator has taken slightly below zero starts no (negative)
// chains: below the host's threshold the library counts a concentration as zero, and so does the
// balance. With ki = 2, C_I = 0.5 and C_M = 3 kmol/m^3 in 2 m^3, chains start at 6 kmol/s.
TEST(ChainLengthBalance, ConcentrationsBelowTheHostThresholdCountAsZero)
{
    ReferenceMechanism r;
    r.site[0].ki = 2;
    ChainLengthBalance b(mechanismFromCase(referenceCase(r)));
    const auto y = b.emptyState();
    std::vector<double> dy(y.size());
    const double zero[] = {0.0}, M[] = {3.0};
    for (const auto& [initiator, started] :
         std::vector<std::pair<double, double>>{{0.5, 6.0}, {-1e-9, 0.0}, {5e-16, 0.0}, {2e-15, 2 * 2e-15 * 3 * 2}}) {
        const double I[] = {initiator};
        ReactorState s;
        s.temperature = 300, s.volume = 2.0, s.concentrationFloor = 1e-15;
        s.initiators = I, s.monomers = M, s.transferAgents = zero, s.terminatingAgents = zero;
        s.p0 = zero, s.pt0 = zero, s.cion = zero;
        b.derivative(s, y, dy);
        EXPECT_DOUBLE_EQ(dy[b.index(Population::Live, 0, 0, 0)], started) << "C_I = " << initiator;
    }
}

}  // namespace
}  // namespace qelt::simulate::distribution::testing
