// The joining convolution of COUPLING (convolution.h) against the sum pair of bins by pair of
// bins that it replaces, on the default grid and on a small one, for narrow and broad arms in the
// exact lengths, above them, across the bound and up to the last pivot; and the physics: the
// joined chains number coef times the product of the arms' chains, and their segments are the
// sum of both arms' segments (less what lies beyond the last pivot, held there).
#include "convolution.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace qelt::simulate::distribution {
namespace {

// The pair-by-pair sum: every ordered pair of bins, each joined chain shared between the pivots
// that enclose its length, at or above the last pivot wholly in the last bin. Worked in long
// double: in double its own rounding reaches 1e-13 of the largest bin (the share of a joined
// chain, (pivot(k + 1) - v) / (pivot(k + 1) - pivot(k)), loses the digits of v's length above
// the spacing), more than the convolution under test loses.
void referenceConvolution(const ChainLengthGrid& grid, const std::vector<double>& y, std::size_t slots, std::size_t a,
                          std::size_t b, double coef, std::size_t top, double negligible,
                          std::vector<long double>& joined)
{
    using Real = long double;
    const std::size_t bins = grid.size();
    for (std::size_t i = 0; i <= top; ++i) {
        const Real yi = y[i * slots + a];
        if (std::abs(yi) <= negligible) continue;
        const Real xi = grid.pivot(i);
        std::size_t k = i;
        for (std::size_t j = 0; j <= top; ++j) {
            const Real yj = y[j * slots + b];
            if (std::abs(yj) <= negligible) continue;
            const Real v = xi + grid.pivot(j);
            while (k + 1 < bins && grid.pivot(k + 1) <= v) ++k;
            const Real f = coef * yi * yj;
            if (k + 1 >= bins || grid.pivot(k) == v) {
                joined[k] += f;
                continue;
            }
            const Real lo = grid.pivot(k), hi = grid.pivot(k + 1);
            const Real share = (hi - v) / (hi - lo);
            joined[k] += share * f;
            joined[k + 1] += (1 - share) * f;
        }
    }
}

// Chains per bin of an arm at chain length x (bin k), 0 outside [from, to].
struct Arm {
    std::function<double(double x, std::size_t k)> chains;
    double from = 1, to = 1e300;
};

// Chains per bin of a density in chain length: density times the span of the bin.
Arm gaussian(double mean, double sd, const ChainLengthGrid& g, double from = 1, double to = 1e300)
{
    return {[=, &g](double x, std::size_t k) {
                return 1e-3 * g.span(k) * std::exp(-0.5 * (x - mean) * (x - mean) / (sd * sd)) / sd;
            },
            from, to};
}
Arm mostProbable(double dpn, const ChainLengthGrid& g, double from = 1, double to = 1e300)
{
    return {[=, &g](double x, std::size_t k) { return 2e-3 * g.span(k) * std::exp(-x / dpn) / dpn; }, from, to};
}
// A ragged arm: deterministic pseudo-random chains, every third bin empty and a few slightly
// negative (as an integrator leaves them), on [from, to].
Arm ragged(double from, double to)
{
    return {[](double, std::size_t k) {
                std::uint64_t s = (k + 1) * 6364136223846793005ULL + 1442695040888963407ULL;
                s ^= s >> 29;
                const double u = static_cast<double>(s % 1000003) / 1000003.0;
                if (k % 3 == 1) return 0.0;
                return k % 17 == 5 ? -1e-9 * u : 1e-4 * u;
            },
            from, to};
}

struct ConvolutionCase {
    std::string name;
    GridOptions grid;
    std::function<Arm(const ChainLengthGrid&)> armA, armB;  // armB empty: a joins with itself
};

std::vector<ConvolutionCase> convolutionCases()
{
    const GridOptions standard{}, small{16, 1.1, 1e7}, shortSmall{16, 1.1, 2000};
    const GridOptions doubling{1, 2.0, 1e7}, coarse{256, 1.02, 1e7}, fine{64, 1.001, 1e7};
    const auto g = [](double m, double s, double from = 1, double to = 1e300) {
        return [=](const ChainLengthGrid& grid) { return gaussian(m, s, grid, from, to); };
    };
    const auto mp = [](double dpn, double from = 1, double to = 1e300) {
        return [=](const ChainLengthGrid& grid) { return mostProbable(dpn, grid, from, to); };
    };
    const auto rg = [](double from, double to) { return [=](const ChainLengthGrid&) { return ragged(from, to); }; };
    return {
        // Sums of exact lengths only (all below the bound), and arms exact whose sums are not.
        {"NarrowExactOnly", standard, g(200, 10), g(300, 15)},
        {"NarrowExactOnlyWithItself", standard, g(300, 15), {}},
        {"BroadExactOnly", standard, mp(100, 1, 500), mp(60, 1, 400)},
        {"BroadExactOnlyWithItself", standard, mp(100, 1, 500), {}},
        {"ExactArmsSumsAbove", standard, g(800, 30, 1, 1024), mp(300, 1, 1024)},
        // Above the bound only.
        {"NarrowAbove", standard, g(1e5, 3e3), g(2e5, 1e3)},
        {"NarrowAboveWithItself", standard, g(1e5, 3e3), {}},
        {"BroadAbove", standard, mp(1e4, 2000), mp(3e4, 1100)},
        {"BroadAboveWithItself", standard, mp(1e4, 2000), {}},
        // Straddling the bound: a Poisson-like arm about it and a broad one far across it.
        {"NarrowAcrossTheBound", standard, g(1000, 32), g(1100, 40)},
        {"NarrowAcrossTheBoundWithItself", standard, g(1000, 32), {}},
        {"BroadAcrossTheBound", standard, mp(1000), mp(300)},
        {"BroadAcrossTheBoundWithItself", standard, mp(1000), {}},
        {"NarrowWithBroad", standard, g(1000, 32), mp(2e4)},
        {"RaggedWithItself", standard, rg(1, 3e4), {}},
        {"RaggedWithBroad", standard, rg(500, 2e5), mp(800)},
        // Sums reaching the last pivot.
        {"BroadToTheLastBin", standard, mp(1e6), mp(2e6)},
        {"BroadToTheLastBinWithItself", standard, mp(1e6), {}},
        {"NarrowAtTheLastBinWithItself", standard, g(6e6, 2e5), {}},
        // The small grid: few exact lengths, pivots 10 % apart.
        {"SmallGridExactOnly", small, g(5, 1.5, 1, 7), g(4, 2, 1, 8)},
        {"SmallGridNarrowAcross", small, g(16, 3), g(20, 4)},
        {"SmallGridNarrowAcrossWithItself", small, g(16, 3), {}},
        {"SmallGridBroad", small, mp(200), mp(50)},
        {"SmallGridBroadWithItself", small, mp(200), {}},
        {"SmallGridRagged", small, rg(1, 1e5), rg(3, 1e4)},
        {"SmallGridToTheLastBin", shortSmall, mp(300), mp(100)},
        {"SmallGridToTheLastBinWithItself", shortSmall, mp(300), {}},
        // Grids the command's options can ask for: pivots twice apart from the first length on,
        // half as far apart as the default's, and a tenth (a short grid of many bins).
        {"RatioTwoBroad", doubling, mp(3000), mp(200)},
        {"RatioTwoWithItself", doubling, mp(3000), {}},
        {"CoarseRaggedWithItself", coarse, rg(1, 3e5), {}},
        {"FineBroadWithItself", fine, mp(2000, 1, 2e5), {}},
        {"FineNarrowAndBroad", fine, g(1e6, 1e4), mp(3e4, 2e4, 4e6)},
    };
}

class CouplingConvolutionTest : public ::testing::TestWithParam<ConvolutionCase> {};

TEST_P(CouplingConvolutionTest, MatchesThePairByPairSumAndKeepsChainsAndSegments)
{
    const ConvolutionCase& t = GetParam();
    const ChainLengthGrid grid(t.grid);
    const std::size_t bins = grid.size(), slots = 3, a = 0;
    const bool same = !t.armB;
    const std::size_t b = same ? a : 1, c = same ? a : 2;  // with itself: the star case's layout
    std::vector<double> y(bins * slots, 0.0);
    const auto fill = [&](const Arm& arm, std::size_t p) {
        for (std::size_t k = 0; k < bins; ++k) {
            const double x = grid.pivot(k);
            if (x >= arm.from && x <= arm.to) y[k * slots + p] = arm.chains(x, k);
        }
    };
    fill(t.armA(grid), a);
    if (!same) fill(t.armB(grid), b);
    // As the balance calls it: bins below 1e-30 of the largest take no part, up to the last
    // bin above that.
    double largest = 0;
    for (double v : y) largest = std::max(largest, std::abs(v));
    const double negligible = 1e-30 * largest;
    std::size_t top = 0;
    for (std::size_t k = 0; k < bins; ++k)
        for (std::size_t p = 0; p < slots; ++p)
            if (std::abs(y[k * slots + p]) > negligible) top = k;
    const double coef = 0.37;

    // Other populations' derivatives are left as they are.
    std::vector<double> start(y.size());
    for (std::size_t i = 0; i < start.size(); ++i) start[i] = i % slots == c ? 0.0 : 1.0 + static_cast<double>(i);
    std::vector<long double> reference(bins, 0.0L);
    referenceConvolution(grid, y, slots, a, b, coef, top, negligible, reference);
    std::vector<double> fast = start;
    CouplingConvolution convolution;
    convolution.add(grid, y, slots, a, b, c, coef, top, negligible, fast);
    // Twice with one work space: nothing is carried over from the call before. And with a work
    // space warm from every case before this one (other arms and grids): the same to the bit.
    std::vector<double> again = start, warm = start;
    convolution.add(grid, y, slots, a, b, c, coef, top, negligible, again);
    static CouplingConvolution shared;
    shared.add(grid, y, slots, a, b, c, coef, top, negligible, warm);

    double largestOut = 0;
    for (long double v : reference) largestOut = std::max(largestOut, static_cast<double>(std::abs(v)));
    ASSERT_GT(largestOut, 0);
    // Where the arms hold many exact lengths their sums by length come from transforms, whose
    // rounding is some eps |a|_1 |b|_2 in every sum, and sums below 16 times that are cut to
    // zero: a bin may be off by that bound for each length whose sum it receives (one in the
    // exact lengths; the pivots either side apart above them).
    double l1a = 0, l2a = 0, l1b = 0, l2b = 0;
    const auto exactLength = static_cast<std::size_t>(t.grid.exactLength);
    for (std::size_t k = 0; k < std::min(exactLength, bins); ++k) {
        const double va = std::abs(y[k * slots + a]) <= negligible ? 0.0 : y[k * slots + a];
        const double vb = std::abs(y[k * slots + b]) <= negligible ? 0.0 : y[k * slots + b];
        l1a += std::abs(va), l2a += va * va, l1b += std::abs(vb), l2b += vb * vb;
    }
    const double perSum = 20 * std::numeric_limits<double>::epsilon() * coef *
                          std::min(l1a * std::sqrt(l2b), std::sqrt(l2a) * l1b);
    const auto allowed = [&](std::size_t k) {
        const double lengths = k == 0 || k + 1 >= bins ? 1.0 : std::max(1.0, grid.pivot(k + 1) - grid.pivot(k - 1));
        return 2e-14 * largestOut + perSum * lengths;
    };
    bool nonNegativeArms = true;
    for (std::size_t k = 0; k < bins; ++k) nonNegativeArms = nonNegativeArms && y[k * slots + a] >= 0 && y[k * slots + b] >= 0;
    double worst = 0;
    std::size_t worstBin = 0;
    for (std::size_t k = 0; k < bins; ++k) {
        for (std::size_t p = 0; p < slots; ++p) {
            const std::size_t i = k * slots + p;
            if (p != c) {
                ASSERT_EQ(fast[i], start[i]) << "population " << p << " bin " << k;
                continue;
            }
            ASSERT_EQ(fast[i], again[i]) << "bin " << k;
            ASSERT_EQ(fast[i], warm[i]) << "bin " << k;
            const double off = static_cast<double>(std::abs(fast[i] - reference[k]));
            if (off / allowed(k) > worst) worst = off / allowed(k), worstBin = k;
            // Joined chains of arms that hold none below zero are never below zero (the rounding
            // of the transforms is cut, not left in the sums).
            if (nonNegativeArms) {
                ASSERT_GE(fast[i], 0.0) << "bin " << k;
            }
        }
    }
    // The same to the bit at every narrower vector width (8, 4 and 2 lanes where the processor
    // has them: the exact part's sums by length and the geometric part's arms side by side), as
    // on a machine that has only the narrower ones (Windows takes two lanes).
    for (const simd::VectorWidth width : {simd::VectorWidth::Avx, simd::VectorWidth::Sse2, simd::VectorWidth::Scalar}) {
        if (vectorLanes(width) == vectorLanes(simd::kWidestVectorWidth)) continue;  // the run above
        std::vector<double> narrower = start;
        CouplingConvolution other;
        other.add(grid, y, slots, a, b, c, coef, top, negligible, narrower, width);
        for (std::size_t i = 0; i < y.size(); ++i)
            ASSERT_EQ(narrower[i], fast[i]) << vectorLanes(width) << " lanes (" << simd::vectorWidthName(width)
                                            << "), value " << i;
    }

    // Measured: at most 6e-15 of the largest bin from the direct sums, on the grid's default
    // across the bound.
    EXPECT_LE(worst, 1.0) << "worst at bin " << worstBin << " (pivot " << grid.pivot(worstBin) << ")";

    // The chains formed: coef times the product of the arms' chains; their segments: the sum of
    // the two arms' lengths of every pair, the last pivot's where the sum reaches beyond it.
    const double xLast = grid.pivot(bins - 1);
    long double chainsA = 0, chainsB = 0, segments = 0, scale = 0;
    for (std::size_t i = 0; i <= top; ++i) {
        const double yi = std::abs(y[i * slots + a]) <= negligible ? 0.0 : y[i * slots + a];
        chainsA += yi;
        for (std::size_t j = 0; j <= top; ++j) {
            const double yj = std::abs(y[j * slots + b]) <= negligible ? 0.0 : y[j * slots + b];
            if (i == 0) chainsB += yj;
            const double v = std::min(grid.pivot(i) + grid.pivot(j), xLast);
            segments += static_cast<long double>(yi) * yj * v;
            scale += std::abs(static_cast<long double>(yi) * yj) * v;
        }
    }
    double chains = 0, formedSegments = 0;
    for (std::size_t k = 0; k < bins; ++k) {
        chains += fast[k * slots + c];
        formedSegments += grid.pivot(k) * fast[k * slots + c];
    }
    const double expectedChains = coef * static_cast<double>(chainsA * chainsB);
    EXPECT_NEAR(chains, expectedChains, 1e-14 * std::abs(expectedChains));
    EXPECT_NEAR(formedSegments, coef * static_cast<double>(segments), 1e-14 * coef * static_cast<double>(scale));
}

INSTANTIATE_TEST_SUITE_P(Arms, CouplingConvolutionTest, ::testing::ValuesIn(convolutionCases()),
                         [](const auto& p) { return p.param.name; });

}  // namespace
}  // namespace qelt::simulate::distribution
