// The coupling convolution's driver: the registers' lanes, the arms and their prefix sums, and
// the order of the sums (the pairs of exact lengths, then every other pair from its longer arm).
#include "convolution.h"
#include "convolution_internal.h"

#include <algorithm>
#include <cmath>

namespace qelt::simulate::distribution {

using detail::accumulate;

int vectorLanes(simd::VectorWidth width)
{
#if defined(QELT_CONVOLUTION_AVX2)
    if (width >= simd::VectorWidth::Avx512 && simd::processorRuns(simd::VectorWidth::Avx512)) return 8;
    if (width >= simd::VectorWidth::Avx && simd::processorHasAvx2()) return 4;
#else
    (void)width;
#endif
#if defined(__GNUC__)
    return 2;
#else
    return 1;
#endif
}

void CouplingConvolution::Arm::load(std::span<const double> y, std::size_t slots, std::size_t p, std::size_t bins,
                                    double negligible)
{
    chains.resize(bins);
    empty = true;
    lo = hi = 0;
    for (std::size_t k = 0; k < bins; ++k) {
        const double v = y[k * slots + p];
        chains[k] = std::abs(v) <= negligible ? 0.0 : v;
        if (chains[k] != 0) {
            if (empty) lo = k;
            hi = k;
            empty = false;
        }
    }
}

void CouplingConvolution::Arm::buildPrefix(const std::vector<double>& pivots)
{
    prefix.resize(4 * (hi - lo + 2));
    double n = 0, nErr = 0, s = 0, sErr = 0;
    std::fill(prefix.begin(), prefix.begin() + 4, 0.0);
    for (std::size_t j = lo; j <= hi; ++j) {
        n = accumulate(n, chains[j], nErr);
        s = accumulate(s, pivots[j] * chains[j], sErr);
        double* p = prefix.data() + 4 * (j - lo + 1);
        p[0] = n, p[1] = nErr, p[2] = s, p[3] = sErr;
    }
}

void CouplingConvolution::add(const ChainLengthGrid& grid, std::span<const double> y, std::size_t slots, std::size_t a,
                              std::size_t b, std::size_t c, double coef, std::size_t top, double negligible,
                              std::span<double> ydot, simd::VectorWidth width)
{
    lanes_ = vectorLanes(width);
    const std::size_t bins = grid.size(), used = std::min(top + 1, bins);
    const auto exact = static_cast<std::size_t>(grid.options().exactLength);  // pivot(k) = k + 1 below it
    const bool same = a == b;
    a_.load(y, slots, a, used, negligible);
    if (!same) b_.load(y, slots, b, used, negligible);
    const Arm& B = same ? a_ : b_;
    if (a_.empty || B.empty) return;
    const std::vector<double>& x = grid.pivots();

    // The bins the joined chains can reach (one more either side for the rounding of a sum).
    const std::size_t first = std::max<std::size_t>(grid.pivotBelow(x[a_.lo] + x[B.lo]), 1) - 1;
    const std::size_t last = std::min(grid.pivotBelow(x[a_.hi] + x[B.hi]) + 2, bins - 1);
    joined_.assign(bins, 0.0);
    double* out = joined_.data();

    // Both arms exact lengths: the discrete convolution by length, then each length placed.
    exactPart(grid, B, same);

    // Every other pair from its longer arm.
    a_.buildPrefix(x);
    if (same) {
        byLongerArm(grid, a_, a_, 2.0, true);
        // Each bin with itself, where not done above (the pivot below 2 pivot(i) found on from
        // the last one: it grows with i).
        std::size_t k = 0;
        for (std::size_t i = std::max(a_.lo, exact); i <= a_.hi; ++i) {
            const double ai = a_.chains[i];
            if (ai == 0) continue;
            const double n = 2.0 * x[i];
            const auto p = k == 0 ? grid.place(n) : grid.place(n, k);
            k = p.bin;
            out[k] += p.share * ai * ai;
            if (p.share < 1.0) out[k + 1] += (1.0 - p.share) * ai * ai;
        }
    } else {
        b_.buildPrefix(x);
        byLongerArm(grid, a_, b_, 1.0, false);
        byLongerArm(grid, b_, a_, 1.0, true);
    }

    for (std::size_t k = first; k <= last; ++k) ydot[k * slots + c] += coef * out[k];
}

}  // namespace qelt::simulate::distribution
