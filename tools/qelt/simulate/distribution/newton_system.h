// The linear system of the stiff integrator's Newton iteration for the population balance,
// I - gamma J, factored directly in time proportional to the occupied bins.
//
// With the populations interleaved bin by bin, the same-bin terms and growth by one unit make
// I - gamma J block lower bidiagonal: the block of a bin holds its populations' own rates and
// moves, the block below it what grows into the next bin. Such a matrix is solved bin by bin
// from the shortest chains up (forward substitution with one small LU per bin; bins with equal
// growth shares, all of the exact lengths, share one). The pair moments of ASSOCIATION depend on
// the sums of the live chains but feed nothing back, so they follow the bins. What couples every
// bin with every other one, through the amount of a population (new chains from transfer to
// monomer, association and end-exchange rates, coupling losses), is a sum of rank-one terms,
// taken into the solve exactly by the Sherman-Morrison-Woodbury formula.
#pragma once

#include "balance.h"
#include "grid.h"

#include "core/vector_width.h"

#include <cstddef>
#include <span>
#include <vector>

namespace qelt::simulate::distribution {

class NewtonSystem {
public:
    /// For states of `stateSize` values on `grid` with `slots` populations per bin: the first
    /// `bins` bins of the grid (the chains do not reach the others), then the pair moments.
    /// `width`: the widest vector registers its loops take (vector_loop.h; the same bits at
    /// every width).
    NewtonSystem(const ChainLengthGrid& grid, std::size_t slots, std::size_t bins, std::size_t stateSize,
                 simd::VectorWidth width = simd::kWidestVectorWidth);

    /// Factors I - gamma J with the Jacobian's parts at the chain state y. False when a block is
    /// singular (the integrator then retries with a shorter step).
    bool factor(const JacobianParts& parts, std::span<const double> y, double gamma);
    /// Solves (I - gamma J) x = b in place (b.size() == stateSize). Needs a successful factor().
    void solve(std::span<double> b);

private:
    void solveBlocks(std::span<double> x) const;  // the block-triangular part with the pair rows
    void solveBlocks(double* const* xs, std::size_t nx) const;  // the same for at most four side by side

    const ChainLengthGrid& grid_;
    std::size_t slots_, heldBins_, stateSize_, pairBase_;
    simd::VectorWidth width_;
    std::size_t solved_ = 0;  // slots of a bin solved for: up to the last that the Jacobian touches
    double gamma_ = 0;
    JacobianParts parts_;
    // Inverses (by columns) of the diagonal blocks; bin k uses block blockOf_[k].
    std::vector<double> inverse_;
    std::vector<std::size_t> blockOf_;
    // Per bin k from 1 and propagation i, at k * propagations + i: gamma growthShare(k - 1) rate.
    std::vector<double> growthCoefs_;
    // The slots that grow into the next bin, and per bin k from 1 the reach of each: the block's
    // inverse times what grows from it into bin k (at (k sources + m) solved_), for the solve.
    std::vector<std::size_t> sources_;
    std::vector<double> reach_;
    std::vector<double> twice_;  // with one source: its reach into itself, bin k's times bin k - 1's
    // Work space of solveBlocks: the moments of the pair rows' live slots (3 per pair row and
    // right-hand side).
    mutable std::vector<double> pairSums_;
    std::vector<double> pairDiagonal_;  // per pair-moment value from pairBase_
    // Woodbury: Z = T^{-1} U column by column (rows of the occupied bins and the pair moments),
    // the small matrix S = I - gamma V^T Z factored.
    std::vector<std::vector<double>> z_;
    std::vector<double> smallLu_;
    std::vector<std::size_t> smallPivots_;
    std::vector<double> coefs_;
};

}  // namespace qelt::simulate::distribution
