#include "grid.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace qelt::simulate::distribution {

ChainLengthGrid::ChainLengthGrid(const GridOptions& options) : options_(options)
{
    if (options.exactLength < 1) throw std::invalid_argument("the exact chain-length range must reach at least 1");
    if (!(options.ratio > 1.0) || !std::isfinite(options.ratio))
        throw std::invalid_argument("the grid's bin-width ratio must be a number above 1");
    if (!(options.maxLength >= static_cast<double>(options.exactLength)) || !std::isfinite(options.maxLength))
        throw std::invalid_argument("the grid's longest chain length must not be below the exact range");

    for (std::int64_t n = 1; n <= options.exactLength; ++n) {
        lower_.push_back(n);
        upper_.push_back(n);
    }
    // Above the bound: bin k + 1 starts right after bin k and is about `ratio - 1` times its
    // first length wide, never narrower than the bin before it.
    std::int64_t width = 1;
    while (static_cast<double>(upper_.back()) < options.maxLength) {
        const std::int64_t lo = upper_.back() + 1;
        width = std::max(width, static_cast<std::int64_t>(std::llround(static_cast<double>(lo) * (options.ratio - 1.0))));
        lower_.push_back(lo);
        upper_.push_back(lo + width - 1);
    }
    pivot_.resize(lower_.size());
    for (std::size_t k = 0; k < lower_.size(); ++k)
        pivot_[k] = 0.5 * static_cast<double>(lower_[k] + upper_[k]);
    growthShare_.assign(pivot_.size(), 0.0);
    for (std::size_t k = 0; k + 1 < pivot_.size(); ++k) growthShare_[k] = 1.0 / (pivot_[k + 1] - pivot_[k]);
}

std::size_t ChainLengthGrid::binOf(std::int64_t n) const
{
    if (n <= 1) return 0;
    const auto it = std::lower_bound(upper_.begin(), upper_.end(), n);
    if (it == upper_.end()) return size() - 1;
    return static_cast<std::size_t>(it - upper_.begin());
}

std::size_t ChainLengthGrid::pivotBelow(double x) const
{
    const auto it = std::upper_bound(pivot_.begin(), pivot_.end(), x);
    if (it == pivot_.begin()) return 0;
    return static_cast<std::size_t>(it - pivot_.begin()) - 1;
}

}  // namespace qelt::simulate::distribution
