// The chain-length grid of the distribution: every length from 1 to a bound, then bins whose
// widths grow geometrically. Each bin holds the chains whose lengths lie in its integer range
// and represents them at one pivot length; reactions that change a chain's length (growth by
// one unit, joining of two chains) share each product between the two pivots that enclose its
// length so that the number of chains and the number of segments are both kept exactly (the
// fixed-pivot lumping). Below the bound the grid is the chain length itself and every balance
// is the exact discrete one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qelt::simulate::distribution {

/// Shape of the grid.
struct GridOptions {
    std::int64_t exactLength = 1024;  ///< every chain length 1..exactLength has its own bin [-]
    double ratio = 1.01;              ///< width growth of the bins above exactLength [-], > 1
    double maxLength = 1e7;           ///< the last bin reaches at least this chain length [-]
};

/// Bins of chain length, 0-based. Bin k holds the lengths lower(k)..upper(k) (integers).
class ChainLengthGrid {
public:
    /// Throws std::invalid_argument for exactLength < 1, ratio <= 1 or maxLength < exactLength.
    explicit ChainLengthGrid(const GridOptions& options = {});

    std::size_t size() const { return pivot_.size(); }
    /// Representative chain length of bin k [-]: the length itself below the bound, the middle of
    /// the bin's integer range above it.
    double pivot(std::size_t k) const { return pivot_[k]; }
    const std::vector<double>& pivots() const { return pivot_; }
    /// Shortest and longest chain length of bin k [-].
    std::int64_t lower(std::size_t k) const { return lower_[k]; }
    std::int64_t upper(std::size_t k) const { return upper_[k]; }
    /// Number of chain lengths in bin k [-].
    double width(std::size_t k) const { return static_cast<double>(upper_[k] - lower_[k] + 1); }
    /// Share of a chain that grows by one unit from pivot k that the scheme moves to bin k + 1:
    /// 1 / (pivot(k + 1) - pivot(k)); 1 below the bound. 0 for the last bin.
    double growthShare(std::size_t k) const { return growthShare_[k]; }
    /// Bin holding chain length n; the last bin for lengths above the grid.
    std::size_t binOf(std::int64_t n) const;
    /// Bin k with pivot(k) <= x < pivot(k + 1); size() - 1 when x is at or above the last pivot.
    std::size_t pivotBelow(double x) const;
    const GridOptions& options() const { return options_; }

private:
    GridOptions options_;
    std::vector<double> pivot_, growthShare_;
    std::vector<std::int64_t> lower_, upper_;
};

}  // namespace qelt::simulate::distribution
