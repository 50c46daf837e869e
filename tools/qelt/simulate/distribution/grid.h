// The chain-length grid of the distribution: every length from 1 to a bound, then pivot lengths
// whose spacing grows smoothly (by at most kSpacingGrowth from one to the next) until it is a
// fixed fraction of the length (a geometric grid). Chains are held at the pivots: a chain whose
// length lies between two pivots is shared between them so that the number of chains and the
// number of segments are both kept (the fixed-pivot lumping), and reactions that change a
// chain's length (growth by one unit, joining of two chains) share their product the same way.
// So the chains held at pivot k stand for the lengths between the midpoints to its neighbours
// (edgeBelow(k) to edgeAbove(k), a span of (pivot(k+1) - pivot(k-1))/2), which is what a density
// per unit length divides by. The spacing grows smoothly because growth through the pivots holds
// chains in proportion to the spacing above a pivot, and a density divides by the span around
// it: the two agree where the spacing changes slowly. Below the bound the grid is the chain
// length itself and every balance is the exact discrete one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qelt::simulate::distribution {

/// Shape of the grid.
struct GridOptions {
    std::int64_t exactLength = 1024;  ///< every chain length 1..exactLength is a pivot [-]
    double ratio = 1.01;              ///< ratio of neighbouring pivots far above exactLength [-], > 1
    double maxLength = 1e7;           ///< the last pivot reaches at least this chain length [-]
};

/// Largest growth of the spacing from one pivot to the next [-].
inline constexpr double kSpacingGrowth = 1.05;

/// Pivots of chain length, 0-based.
class ChainLengthGrid {
public:
    /// Throws std::invalid_argument for exactLength < 1, ratio <= 1 or maxLength < exactLength.
    explicit ChainLengthGrid(const GridOptions& options = {});

    std::size_t size() const { return pivot_.size(); }
    /// Chain length at which bin k holds its chains [-]: the length itself up to exactLength.
    double pivot(std::size_t k) const { return pivot_[k]; }
    const std::vector<double>& pivots() const { return pivot_; }
    /// The lengths the chains held at pivot k stand for: from the midpoint to the pivot below
    /// (1/2 below the first) to the midpoint to the pivot above (as far above the last pivot as
    /// the midpoint below it) [-]; span(k) = edgeAbove(k) - edgeBelow(k).
    double edgeBelow(std::size_t k) const { return k == 0 ? pivot_[0] - 0.5 : 0.5 * (pivot_[k - 1] + pivot_[k]); }
    double edgeAbove(std::size_t k) const
    {
        return k + 1 < pivot_.size() ? 0.5 * (pivot_[k] + pivot_[k + 1]) : 2.0 * pivot_[k] - edgeBelow(k);
    }
    double span(std::size_t k) const { return edgeAbove(k) - edgeBelow(k); }
    /// Chains of length n [-] on the grid: bin `bin` receives `share` of them, bin + 1 the rest
    /// (share 1 at a pivot, below the first and above the last one).
    struct Placement {
        std::size_t bin;
        double share;
    };
    Placement place(double n) const;
    /// place(n) with the bin found by walking up from bin `from` (pivot(from) <= n, or from = 0):
    /// for lengths that grow from one call to the next, without a search over the grid (inline:
    /// it is called for every pair of bins of a convolution).
    Placement place(double n, std::size_t from) const
    {
        std::size_t k = from;
        while (k + 1 < pivot_.size() && pivot_[k + 1] <= n) ++k;
        if (k + 1 >= pivot_.size() || pivot_[k] >= n) return {k, 1.0};
        return {k, (pivot_[k + 1] - n) / (pivot_[k + 1] - pivot_[k])};
    }
    /// Share of a chain that grows by one unit from pivot k that the scheme moves to bin k + 1:
    /// 1 / (pivot(k + 1) - pivot(k)); 1 below the bound. 0 for the last bin.
    double growthShare(std::size_t k) const { return growthShare_[k]; }
    const std::vector<double>& growthShares() const { return growthShare_; }
    /// Bin k with pivot(k) <= x < pivot(k + 1); size() - 1 when x is at or above the last pivot.
    std::size_t pivotBelow(double x) const;
    const GridOptions& options() const { return options_; }

private:
    GridOptions options_;
    std::vector<double> pivot_, growthShare_;
};

}  // namespace qelt::simulate::distribution
