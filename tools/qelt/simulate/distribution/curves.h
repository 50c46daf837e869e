// What the distribution shows at one time: number and weight chain-length distributions of each
// chain population per site type and overall, their moments, and the trace a size-exclusion
// instrument records, w(log10 M) against log10 M.
#pragma once

#include "balance.h"

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qelt::simulate::distribution {

/// One chain-length distribution on the balance's grid.
struct Curve {
    /// "live", "held" (arms in associated pairs, or the coupled record), "dead", "pairs"
    /// (associated pairs as one chain each), "total" (the site's chains as the library counts
    /// them in its site totals: live, dead and pairs), "sample" (the chains of a quenched sample,
    /// as a size-exclusion instrument sees them: live, dead and the held arms of associated
    /// pairs one by one; the coupled record is no part of it).
    std::string population;
    std::optional<std::size_t> site;     ///< site type (0-based); none: all site types
    std::string method;                  ///< how the curve was formed, in words
    std::vector<double> length;          ///< pivot chain length of each bin [-]
    std::vector<double> chains;          ///< chains in each bin [kmol]
    std::vector<double> numberFraction;  ///< number fraction per unit chain length [-]: chains / (span * zeroth)
    std::vector<double>
        weightFraction;  ///< weight fraction per unit chain length [-]: length * chains / (span * first)
    /// Moments [kmol]: of the bins, except for "pairs" and "total" under ASSOCIATION, whose pairs
    /// carry the moments the balance forms exactly (the pair curve's shape is reconstructed).
    Moments moments;
};

/// Every curve of a state: per site type live, held (when the mechanism has it), pairs (under
/// ASSOCIATION), dead, total and sample; then total and sample over all site types (site unset).
std::vector<Curve> curves(const ChainLengthBalance& balance, std::span<const double> y);

/// A size-exclusion trace: w(log10 M), the weight fraction per decade of molecular weight [-],
/// at the pivots (or grid points) log10 M, M in kg/kmol; it integrates to one over log10 M.
struct SecTrace {
    std::optional<std::size_t> site;
    std::vector<double> log10M;
    std::vector<double> w;
};

/// The trace of one curve, M = chain length x the mean segment molecular weight of the site's
/// chains [kg/kmol]; the chains at a pivot span log10 M from its edgeBelow to its edgeAbove.
SecTrace secTrace(const Curve& curve, const ChainLengthGrid& grid, double meanSegmentMolWeight);

/// The trace of several site types together on a uniform log10 M grid of `step` decades, each
/// site's curve with its own mean segment molecular weight and weighted by its mass.
SecTrace combinedSecTrace(const std::vector<const Curve*>& siteCurves, const ChainLengthGrid& grid,
                          const std::vector<double>& meanSegmentMolWeights, double step = 0.005);

/// The L1 distance sum_k |a_k/sum(a) - b_k/sum(b)| of two number distributions given as chains
/// per bin on one grid [-]; 2 when one of them holds no chains.
double numberL1Distance(std::span<const double> a, std::span<const double> b);

}  // namespace qelt::simulate::distribution
