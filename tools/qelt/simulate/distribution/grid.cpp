/*
 * Builds the pivot lengths once, in the constructor, and answers later lookups from them: a binary
 * search finds the bin, and the placement from that bin splits a chain between two pivots.
 */
#include "grid.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace qelt::simulate::distribution {

ChainLengthGrid::ChainLengthGrid(const GridOptions& options) : options_(options)
{
    if (options.exactLength < 1) throw std::invalid_argument("the exact chain-length range must reach at least 1");
    // Written as a negated comparison so that a NaN ratio, for which `>` is false, is refused too.
    if (!(options.ratio > 1.0) || !std::isfinite(options.ratio))
        throw std::invalid_argument("the grid's pivot ratio must be a number above 1");
    if (!(options.maxLength >= static_cast<double>(options.exactLength)) || !std::isfinite(options.maxLength))
        throw std::invalid_argument("the grid's longest chain length must not be below the exact range");

    for (std::int64_t n = 1; n <= options.exactLength; ++n) pivot_.push_back(static_cast<double>(n));
    // Above the bound: the spacing starts at one unit and grows by at most kSpacingGrowth per
    // pivot towards (ratio - 1) times the length, never shrinking.
    double spacing = 1.0;
    while (pivot_.back() < options.maxLength) {
        const double x = pivot_.back();
        // With the default options the first step past 1024 is min(1.05, 10.24) = 1.05, to
        // 1025.05; where the target is below one unit, as 0.5 at length 50, the spacing stays at
        // 1.
        spacing = std::max(spacing, std::min(spacing * kSpacingGrowth, x * (options.ratio - 1.0)));
        pivot_.push_back(x + spacing);
    }
    growthShare_.assign(pivot_.size(), 0.0);
    for (std::size_t k = 0; k + 1 < pivot_.size(); ++k) growthShare_[k] = 1.0 / (pivot_[k + 1] - pivot_[k]);
}

ChainLengthGrid::Placement ChainLengthGrid::place(double n) const { return place(n, pivotBelow(n)); }

std::size_t ChainLengthGrid::pivotBelow(double x) const
{
    const auto it = std::upper_bound(pivot_.begin(), pivot_.end(), x);
    if (it == pivot_.begin()) return 0;
    return static_cast<std::size_t>(it - pivot_.begin()) - 1;
}

}  // namespace qelt::simulate::distribution
