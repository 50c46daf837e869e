// Per-site totals, end-segment fractions and the clearing of the accumulators.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "core/work_storage.h"
#include "engine/phases.h"

namespace qelt {
namespace {

Counts sitesAndSegments(std::int64_t nSite, std::int64_t nSeg)
{
    Counts n;
    n.nSite = nSite;
    n.nMon = nSeg;
    n.nSeg = nSeg;
    n.ncc = 2 * nSeg + 1;
    return n;
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Three end segments of one site; each population (live, D, A) gets its own entries so the
// three fractions are seen to come from their own totals.
struct FracCase {
    const char* name;
    double L[3], D[3], A[3];
    double fL[3], fD[3], fA[3];
};

class EndFractions : public ::testing::TestWithParam<FracCase> {};

TEST_P(EndFractions, AreEntryOverTotalOrZero)
{
    const FracCase c = GetParam();
    WorkStorage s(sitesAndSegments(1, 3));
    auto& a = s.args;
    for (int t = 1; t <= 3; ++t) {
        a.liveEnd(1, t) = c.L[t - 1];
        a.dEnd(1, t) = c.D[t - 1];
        a.aEnd(1, t) = c.A[t - 1];
    }
    engine::siteTotals(a);
    for (int t = 1; t <= 3; ++t) {
        EXPECT_EQ(a.liveEndFrac(1, t), c.fL[t - 1]) << "t = " << t;
        EXPECT_EQ(a.dEndFrac(1, t), c.fD[t - 1]) << "t = " << t;
        EXPECT_EQ(a.aEndFrac(1, t), c.fA[t - 1]) << "t = " << t;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Totals, EndFractions,
    ::testing::Values(
        // Totals 4, 8, 2: 1/4, 1/2, 1/4; 6/8, 0, 2/8; 0, 2/2, 0 (divisions exact in binary).
        FracCase{"Positive", {1, 2, 1}, {6, 0, 2}, {0, 2, 0}, {0.25, 0.5, 0.25}, {0.75, 0, 0.25}, {0, 1, 0}},
        // No live ends: live fractions zero while D and A keep theirs.
        FracCase{"NoLiveEnds", {0, 0, 0}, {1, 1, 2}, {4, 0, 0}, {0, 0, 0}, {0.25, 0.25, 0.5}, {1, 0, 0}},
        // Negative entries with a positive total (2) still give fractions, some negative.
        FracCase{"NegativeEntries", {-1, 3, 0}, {-2, 4, 0}, {1, 1, 0}, {-0.5, 1.5, 0}, {-1, 2, 0}, {0.5, 0.5, 0}},
        // Totals of zero (cancelling entries), negative, not a number: all fractions zero.
        FracCase{"ZeroNegativeNaNTotals", {1, -1, 0}, {-1, -2, 0}, {kNaN, 1, 1}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}),
    [](const ::testing::TestParamInfo<FracCase>& i) { return std::string(i.param.name); });

TEST(SiteTotals, MomentsAndClearing)
{
    // Two sites, two segments: liveMom0 = sum_t L, liveMom1 = sum_t liveSeg; every
    // accumulator the later phases add to is cleared, whatever it held.
    WorkStorage s(sitesAndSegments(2, 2));
    auto& a = s.args;
    auto L = a.liveEnd;
    auto seg = a.liveSeg;
    L(1, 1) = 0.5;
    L(1, 2) = 0.25;
    L(2, 1) = 1.0;
    seg(1, 1) = 3.0;
    seg(1, 2) = 4.0;
    seg(2, 2) = 8.0;
    for (auto v : {a.dMom2Rate, a.aMom2Rate, a.dMom3Rate, a.aMom3Rate}) v.fill(9.0);
    for (auto v : {a.dSegRate, a.aEndRate, a.aSegRate, a.dEndRate}) v.fill(9.0);
    engine::siteTotals(a);
    EXPECT_EQ(a.liveMom0(1), 0.75);
    EXPECT_EQ(a.liveMom0(2), 1.0);
    EXPECT_EQ(a.liveMom1(1), 7.0);
    EXPECT_EQ(a.liveMom1(2), 8.0);
    for (auto v : {a.dMom2Rate, a.aMom2Rate, a.dMom3Rate, a.aMom3Rate})
        for (std::int64_t m = 1; m <= 2; ++m) EXPECT_EQ(v(m), 0.0);
    for (auto v : {a.dSegRate, a.aEndRate, a.aSegRate, a.dEndRate})
        for (std::int64_t q = 0; q < 4; ++q) EXPECT_EQ(v.data()[q], 0.0);
}

TEST(SiteTotals, NoSegmentsGiveZeroMoments)
{
    // nSeg = 0: per site only the moment rates are cleared and the live moments set to 0.
    WorkStorage s(sitesAndSegments(2, 0));
    auto& a = s.args;
    a.liveMom0.fill(5.0);
    a.liveMom1.fill(5.0);
    a.dMom3Rate.fill(5.0);
    engine::siteTotals(a);
    for (std::int64_t m = 1; m <= 2; ++m) {
        EXPECT_EQ(a.liveMom0(m), 0.0);
        EXPECT_EQ(a.liveMom1(m), 0.0);
        EXPECT_EQ(a.dMom3Rate(m), 0.0);
    }
}

}  // namespace
}  // namespace qelt
