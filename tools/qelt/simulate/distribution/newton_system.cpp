#include "newton_system.h"
#include "vector_loop.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

namespace qelt::simulate::distribution {

namespace {

// Right-hand sides solved side by side at most (the factorization's Woodbury columns): each
// bin's solve waits for the bin below it, and independent right-hand sides fill those waits.
constexpr std::size_t kSideBySide = 4;

// LU factorization with partial pivoting of the n x n row-major matrix a, in place. N is n when
// it is small enough to unroll (a bin's block), 0 otherwise (then n holds it).
template <std::size_t N = 0>
QELT_INLINE_LOOP bool luFactor(double* a, std::size_t n, std::size_t* pivots)
{
    if constexpr (N > 0) n = N;
    for (std::size_t c = 0; c < n; ++c) {
        std::size_t p = c;
        for (std::size_t r = c + 1; r < n; ++r)
            if (std::abs(a[r * n + c]) > std::abs(a[p * n + c])) p = r;
        pivots[c] = p;
        if (!(a[p * n + c] != 0) || !std::isfinite(a[p * n + c])) return false;
        if (p != c)
            for (std::size_t j = 0; j < n; ++j) std::swap(a[c * n + j], a[p * n + j]);
        const double inv = 1.0 / a[c * n + c];
        for (std::size_t r = c + 1; r < n; ++r) {
            const double f = a[r * n + c] * inv;
            a[r * n + c] = f;
            // A bin's block (N > 0) is updated without the test: its entries are never -0 (they
            // start at +0 and change by nonzero terms), so subtracting a zero product changes
            // nothing, and the test only cost mispredicted branches.
            if (N > 0 || f != 0)
                for (std::size_t j = c + 1; j < n; ++j) a[r * n + j] -= f * a[c * n + j];
        }
    }
    return true;
}

template <std::size_t N = 0>
QELT_INLINE_LOOP void luSolve(const double* a, std::size_t n, const std::size_t* pivots, double* x)
{
    if constexpr (N > 0) n = N;
    for (std::size_t c = 0; c < n; ++c) {
        if (pivots[c] != c) std::swap(x[c], x[pivots[c]]);
        const double v = x[c];
        // The columns of a block's inverse (N > 0) start from a unit vector, whose entries are
        // never -0: there a zero v changes nothing, and the test is left out as above.
        if (N > 0 || v != 0)
            for (std::size_t r = c + 1; r < n; ++r) x[r] -= a[r * n + c] * v;
    }
    for (std::size_t c = n; c-- > 0;) {
        double v = x[c];
        for (std::size_t j = c + 1; j < n; ++j) v -= a[c * n + j] * x[j];
        x[c] = v / a[c * n + c];
    }
}

// The inverse of a block from its LU factors (N x N, N > 0), written by columns into inv: each
// column is solved from its unit vector exactly as luSolve<N> solves it, all N side by side (row
// r of every column at once), so that their divisions by a pivot go together.
template <std::size_t N>
QELT_INLINE_LOOP void luInverse(const double* a, const std::size_t* pivots, double* inv)
{
    double x[N * N];  // x[r * N + c]: row r of column c
#pragma GCC unroll 8
    for (std::size_t r = 0; r < N; ++r)
#pragma GCC unroll 8
        for (std::size_t c = 0; c < N; ++c) x[r * N + c] = r == c ? 1.0 : 0.0;
    for (std::size_t c = 0; c < N; ++c) {
        if constexpr (N > 1)  // (one row has nothing to swap with)
            if (pivots[c] != c)
                for (std::size_t col = 0; col < N; ++col) std::swap(x[c * N + col], x[pivots[c] * N + col]);
        for (std::size_t r = c + 1; r < N; ++r)
#pragma GCC unroll 8
            for (std::size_t col = 0; col < N; ++col) x[r * N + col] -= a[r * N + c] * x[c * N + col];
    }
    for (std::size_t c = N; c-- > 0;) {
        double v[N];
#pragma GCC unroll 8
        for (std::size_t col = 0; col < N; ++col) v[col] = x[c * N + col];
        for (std::size_t j = c + 1; j < N; ++j)
#pragma GCC unroll 8
            for (std::size_t col = 0; col < N; ++col) v[col] -= a[c * N + j] * x[j * N + col];
#pragma GCC unroll 8
        for (std::size_t col = 0; col < N; ++col) x[c * N + col] = v[col] / a[c * N + c];
    }
#pragma GCC unroll 8
    for (std::size_t col = 0; col < N; ++col)
#pragma GCC unroll 8
        for (std::size_t r = 0; r < N; ++r) inv[col * N + r] = x[r * N + col];
}

// The inverses (by columns) of the diagonal blocks I - gamma (same-bin terms + growth kept in
// the bin) of the first `bins` bins, one per run of bins with equal growth shares (all of the
// exact lengths share one), over the first s slots of a bin (the others' rows and columns are
// those of the identity: see NewtonSystem::factor). S as for luFactor. False when a block is
// singular.
template <std::size_t S>
QELT_INLINE_LOOP bool blockInverses(const JacobianParts& parts, const ChainLengthGrid& grid, std::size_t s,
                                    std::size_t bins, double gamma, std::vector<double>& inverse,
                                    std::vector<std::size_t>& blockOf)
{
    if constexpr (S > 0) s = S;
    constexpr std::size_t N = S > 0 ? S : 1;
    double fixedBlock[N * N], fixedColumn[N];
    std::size_t fixedPivots[N];
    std::vector<double> dynamicBlock(S > 0 ? 0 : s * s), dynamicColumn(S > 0 ? 0 : s);
    std::vector<std::size_t> dynamicPivots(S > 0 ? 0 : s);
    double* block = S > 0 ? fixedBlock : dynamicBlock.data();
    double* column = S > 0 ? fixedColumn : dynamicColumn.data();
    std::size_t* pivots = S > 0 ? fixedPivots : dynamicPivots.data();
    double lastShare = -1;
    for (std::size_t k = 0; k < bins; ++k) {
        const double share = grid.growthShare(k);
        if (k > 0 && share == lastShare) {
            blockOf[k] = blockOf[k - 1];
            continue;
        }
        lastShare = share;
        for (std::size_t i = 0; i < s * s; ++i) block[i] = 0.0;
        for (std::size_t p = 0; p < s; ++p) block[p * s + p] = 1.0 - gamma * parts.diagonal[p];
        for (const auto& t : parts.transfers) block[t.dst * s + t.src] -= gamma * t.coef;
        for (const auto& g : parts.propagations) {
            block[g.src * s + g.src] += gamma * g.rate;
            block[g.dst * s + g.src] -= gamma * (1.0 - share) * g.rate;
        }
        // The block's inverse, column by column from its LU factors: a bin's solve is then one
        // small matrix-vector product.
        if (!luFactor<S>(block, s, pivots)) return false;
        const std::size_t at = inverse.size();
        inverse.resize(at + s * s);
        if constexpr (S > 0) {
            luInverse<S>(block, pivots, inverse.data() + at);
        } else {
            for (std::size_t c = 0; c < s; ++c) {
                for (std::size_t r = 0; r < s; ++r) column[r] = 0.0;
                column[c] = 1.0;
                luSolve<S>(block, s, pivots, column);
                for (std::size_t r = 0; r < s; ++r) inverse[at + c * s + r] = column[r];  // by columns
            }
        }
        blockOf[k] = at / (s * s);
    }
    return true;
}

}  // namespace

NewtonSystem::NewtonSystem(const ChainLengthGrid& grid, std::size_t slots, std::size_t bins, std::size_t stateSize,
                           simd::VectorWidth width)
    : grid_(grid), slots_(slots), heldBins_(bins), stateSize_(stateSize), pairBase_(bins * slots), width_(width)
{
    if (slots == 0 || bins > grid.size() || stateSize < pairBase_)
        throw std::invalid_argument("the Newton system's state does not hold the grid's bins");
}

bool NewtonSystem::factor(const JacobianParts& parts, std::span<const double> y, double gamma)
{
    return inVectorLoops(width_, [&]() QELT_INLINE_LAMBDA -> bool {
        if (parts.slots != slots_ || parts.bins > heldBins_ || y.size() != stateSize_)
            throw std::invalid_argument("the Jacobian's parts do not match the Newton system");
        parts_ = parts;
        gamma_ = gamma;
        const std::size_t s = slots_, bins = parts.bins;

        // Slots that no term of the Jacobian touches (no rate of their own, no move into or out of
        // them, no growth: a population no reaction moves chains into or out of, such as the dead
        // chains of a living system) have the rows and columns of the identity in every block, and
        // their solution is the right-hand side as it stands. The blocks are formed and solved over
        // the slots before the last slot that has a term (the others stay as they are); the same
        // operations on the others' values as with them included, less products of zeros.
        const auto touched = [&](std::size_t p) {
            if (parts.diagonal[p] != 0) return true;
            for (const auto& t : parts.transfers)
                if (t.dst == p || t.src == p) return true;
            for (const auto& g : parts.propagations)
                if (g.dst == p || g.src == p) return true;
            for (const auto& q : parts.pairs)
                if (q.slot == p) return true;
            return false;
        };
        solved_ = s;
        while (solved_ > 1 && !touched(solved_ - 1)) --solved_;

        // Diagonal blocks: I - gamma (same-bin terms + growth kept in the bin).
        inverse_.clear();
        blockOf_.assign(bins, 0);
        bool regular = true;
        withSlots(solved_, [&](auto size) QELT_INLINE_LAMBDA {
            regular = blockInverses<decltype(size)::value>(parts, grid_, solved_, bins, gamma, inverse_, blockOf_);
        });
        if (!regular) return false;
        // What grows into bin k from bin k - 1, per propagation: gamma share(k - 1) times its rate.
        const std::size_t np = parts.propagations.size();
        growthCoefs_.resize(bins * np);
        for (std::size_t k = 1; k < bins; ++k) {
            const double g = gamma * grid_.growthShare(k - 1);
            for (std::size_t i = 0; i < np; ++i) growthCoefs_[k * np + i] = g * parts.propagations[i].rate;
        }
        // The reach of each slot that grows: per bin k from 1, inv_k times what grows into bin k
        // from that slot of bin k - 1 (the sum over its propagations of growthCoef times the
        // inverse's column of the slot grown into), at (k ns + m) solved_ for source m.
        sources_.clear();
        for (const auto& g : parts.propagations)
            if (std::find(sources_.begin(), sources_.end(), g.src) == sources_.end()) sources_.push_back(g.src);
        const std::size_t ns = sources_.size(), S = solved_;
        reach_.assign(bins * ns * S, 0.0);
        for (std::size_t k = 1; k < bins; ++k) {
            const double* inv = inverse_.data() + blockOf_[k] * S * S;
            for (std::size_t m = 0; m < ns; ++m) {
                double* to = reach_.data() + (k * ns + m) * S;
                for (std::size_t i = 0; i < np; ++i) {
                    const auto& g = parts.propagations[i];
                    if (g.src != sources_[m]) continue;
                    const double c = growthCoefs_[k * np + i];
                    for (std::size_t r = 0; r < S; ++r) to[r] += inv[g.dst * S + r] * c;
                }
            }
        }
        // With one slot that grows: the product of its reaches into itself of bins k and k - 1.
        twice_.assign(bins, 0.0);
        if (ns == 1)
            for (std::size_t k = 2; k < bins; ++k)
                twice_[k] = reach_[k * S + sources_[0]] * reach_[(k - 1) * S + sources_[0]];

        // Pair moments: their own losses and the tank's outflow.
        pairDiagonal_.assign(stateSize_ - pairBase_, 1.0 + gamma * parts.outflow);
        for (const auto& p : parts.pairs)
            for (std::size_t j = 0; j < 3; ++j) pairDiagonal_[p.index - pairBase_ + j] += gamma * p.loss;

        // Woodbury: Z = T^{-1} U and S = I - gamma V^T Z.
        const std::size_t R = parts.sums.size();
        z_.resize(R);
        for (std::size_t r = 0; r < R; ++r) {
            const auto& sum = parts.sums[r];
            std::vector<double>& z = z_[r];
            z.assign(stateSize_, 0.0);
            for (const auto& [slot, f] : sum.spread)
                for (std::size_t k = 0; k < bins; ++k) z[k * s + slot] += f * y[k * s + sum.fromSlot];
            for (const auto& [index, v] : sum.points) z[index] += v;
        }
        for (std::size_t r = 0; r < R; r += kSideBySide) {
            double* columns[kSideBySide];
            const std::size_t nx = std::min(kSideBySide, R - r);
            for (std::size_t v = 0; v < nx; ++v) columns[v] = z_[r + v].data();
            solveBlocks(columns, nx);
        }
        smallLu_.assign(R * R, 0.0);
        smallPivots_.assign(R, 0);
        coefs_.assign(R, 0.0);
        for (std::size_t q = 0; q < R; ++q)
            for (std::size_t r = 0; r < R; ++r) {
                double v = 0;
                const std::size_t of = parts.sums[q].ofSlot;
                for (std::size_t k = 0; k < bins; ++k) v += z_[r][k * s + of];
                smallLu_[q * R + r] = (q == r ? 1.0 : 0.0) - gamma * v;
            }
        return R == 0 || luFactor(smallLu_.data(), R, smallPivots_.data());
    });
}

namespace {

// One solved bin's values into the moments of the pair rows' live slots (at 3 q, the zeroth,
// first and second moment of pair row q), the bin at chain length n.
QELT_INLINE_LOOP void addPairMoments(const std::vector<JacobianParts::PairRows>& pairs, const double* bin, double n,
                                     double* sums)
{
    for (std::size_t q = 0; q < pairs.size(); ++q, sums += 3) {
        const double c = bin[pairs[q].slot];
        sums[0] += c;
        sums[1] += n * c;
        sums[2] += n * n * c;
    }
}

// Forward substitution bin by bin: bin k gains what grows into it from bin k - 1 (already
// solved), then is multiplied by its block's inverse (held by columns); for nx <= kSideBySide
// right-hand sides xs[v], each solved as if alone. Bin k's values start at xs[v] + k * stride;
// the first s of them are solved for (the others' rows are those of the identity, and they stay
// as they are). S is s when it is small enough to unroll, 0 otherwise. pairSums: per right-hand side v and
// pair row q, at 3 (v nPairs + q), the zeroth, first and second moments of the pair row's live
// slot in the solution, summed bin by bin from the shortest chains up as the bins are solved.
template <std::size_t S>
QELT_INLINE_LOOP void forwardSubstitution(double* const* xs, std::size_t nx, std::size_t s, std::size_t stride,
                                          std::size_t bins,
                                          const double* inverses, const std::size_t* blockOf,
                                          const std::vector<JacobianParts::Growth>& growth,
                                          const double* growthCoefs, const std::vector<std::size_t>& sources,
                                          const double* reach, const double* twice, const ChainLengthGrid& grid,
                                          const std::vector<JacobianParts::PairRows>& pairs, double* pairSums)
{
    const std::size_t nPairs = pairs.size();
    for (std::size_t q = 0; q < 3 * nPairs * nx; ++q) pairSums[q] = 0.0;
    const std::size_t np = growth.size();
    if constexpr (S > 0) {
        // Bin k's solution is inv_k row_k plus, from each slot that grows into the next bin,
        // its value in bin k - 1 times that slot's reach (inv_k times what grows from it: see
        // NewtonSystem::factor). The product inv_k row_k does not wait for bin k - 1, so the
        // chain from bin to bin is one product and one sum per growing slot. The bin just
        // solved stays in local values: a value read back from memory right after it was
        // written costs more than the arithmetic.
        (void)growthCoefs;
        const std::size_t ns = sources.size();
        // inv_k row_k into acc (the sums start from their first product, not from zero plus it).
        const auto own = [&](std::size_t k, const double* row, double* acc) QELT_INLINE_LAMBDA {
            const double* inv = inverses + blockOf[k] * S * S;
            const double r0 = row[0];
#pragma GCC unroll 8
            for (std::size_t i = 0; i < S; ++i) acc[i] = inv[i] * r0;
#pragma GCC unroll 8
            for (std::size_t j = 1; j < S; ++j) {
                const double value = row[j];
#pragma GCC unroll 8
                for (std::size_t i = 0; i < S; ++i) acc[i] += inv[j * S + i] * value;
            }
        };
        if (nx == 1 && ns == 1 && bins > 1) {
            // One right-hand side and one slot that grows (a homopolymer's live chains), two bins
            // at a time: the growing slot's value u of bin k + 1 is formed from that of bin
            // k - 1 directly, u(k + 1) = (c(k + 1) + a(k + 1) c(k)) + a(k + 1) a(k) u(k - 1)
            // (c: the bin's own part, a: the slot's reach into itself, `twice` the product), so
            // that the chain from bin to bin is one product and one sum per two bins; bin k's
            // values, and bin k + 1's other slots, from u(k - 1) and u(k) as above.
            double* x = xs[0];
            const std::size_t src = sources[0];
            double acc[S], next[S];
            own(0, x, acc);
#pragma GCC unroll 8
            for (std::size_t i = 0; i < S; ++i) x[i] = acc[i];
            addPairMoments(pairs, acc, grid.pivot(0), pairSums);
            double u = acc[src];
            std::size_t k = 1;
            for (; k + 1 < bins; k += 2) {
                double* row = x + k * stride;
                double* rowNext = row + stride;
                own(k, row, acc);
                own(k + 1, rowNext, next);
                const double *to = reach + k * S, *toNext = reach + (k + 1) * S;
                const double uNext = (next[src] + toNext[src] * acc[src]) + twice[k + 1] * u;
#pragma GCC unroll 8
                for (std::size_t i = 0; i < S; ++i) acc[i] += to[i] * u;
                const double uHere = acc[src];
#pragma GCC unroll 8
                for (std::size_t i = 0; i < S; ++i) next[i] += toNext[i] * uHere;
                next[src] = uNext;
#pragma GCC unroll 8
                for (std::size_t i = 0; i < S; ++i) row[i] = acc[i], rowNext[i] = next[i];
                addPairMoments(pairs, acc, grid.pivot(k), pairSums);
                addPairMoments(pairs, next, grid.pivot(k + 1), pairSums);
                u = uNext;
            }
            if (k < bins) {
                double* row = x + k * stride;
                own(k, row, acc);
                const double* to = reach + k * S;
#pragma GCC unroll 8
                for (std::size_t i = 0; i < S; ++i) row[i] = acc[i] + to[i] * u;
                addPairMoments(pairs, row, grid.pivot(k), pairSums);
            }
            return;
        }
        double below[kSideBySide][S] = {};
        for (std::size_t k = 0; k < bins; ++k) {
            const double* to = reach + k * ns * S;
            for (std::size_t v = 0; v < nx; ++v) {
                double* row = xs[v] + k * stride;
                double acc[S];
                own(k, row, acc);
                if (k > 0)
                    for (std::size_t m = 0; m < ns; ++m) {
                        const double from = below[v][sources[m]];
#pragma GCC unroll 8
                        for (std::size_t i = 0; i < S; ++i) acc[i] += to[m * S + i] * from;
                    }
#pragma GCC unroll 8
                for (std::size_t i = 0; i < S; ++i) row[i] = acc[i], below[v][i] = acc[i];
                addPairMoments(pairs, below[v], grid.pivot(k), pairSums + 3 * v * nPairs);
            }
        }
    } else {
        std::vector<double> acc(s);
        for (std::size_t v = 0; v < nx; ++v)
            for (std::size_t k = 0; k < bins; ++k) {
                double* row = xs[v] + k * stride;
                if (k > 0) {
                    const double* below = row - stride;
                    const double* g = growthCoefs + k * np;
                    for (std::size_t i = 0; i < np; ++i) row[growth[i].dst] += g[i] * below[growth[i].src];
                }
                const double* inv = inverses + blockOf[k] * s * s;
                for (std::size_t i = 0; i < s; ++i) acc[i] = 0.0;
                for (std::size_t j = 0; j < s; ++j) {
                    const double value = row[j];
                    for (std::size_t i = 0; i < s; ++i) acc[i] += inv[j * s + i] * value;
                }
                for (std::size_t i = 0; i < s; ++i) row[i] = acc[i];
                addPairMoments(pairs, row, grid.pivot(k), pairSums + 3 * v * nPairs);
            }
    }
}

}  // namespace

void NewtonSystem::solveBlocks(std::span<double> x) const
{
    double* one = x.data();
    solveBlocks(&one, 1);
}

void NewtonSystem::solveBlocks(double* const* xs, std::size_t nx) const
{
    return inVectorLoops(width_, [&]() QELT_INLINE_LAMBDA -> void {
        const std::size_t s = slots_, bins = parts_.bins, nPairs = parts_.pairs.size();
        pairSums_.resize(3 * nPairs * nx);
        withSlots(solved_, [&](auto size) QELT_INLINE_LAMBDA {
            forwardSubstitution<decltype(size)::value>(xs, nx, solved_, s, bins, inverse_.data(), blockOf_.data(),
                                                       parts_.propagations, growthCoefs_.data(), sources_, reach_.data(),
                                                       twice_.data(), grid_, parts_.pairs, pairSums_.data());
        });
        if (stateSize_ == pairBase_) return;
        // The pair moments from the live chains just solved for.
        for (std::size_t v = 0; v < nx; ++v) {
            double* x = xs[v];
            for (std::size_t q = 0; q < nPairs; ++q) {
                const auto& p = parts_.pairs[q];
                const double* sums = pairSums_.data() + 3 * (v * nPairs + q);
                const double x0 = sums[0], x1 = sums[1], x2 = sums[2];
                const double g = gamma_ * p.formation;
                x[p.index] += g * p.L * x0;
                x[p.index + 1] += g * (p.F * x0 + p.L * x1);
                x[p.index + 2] += g * (p.S * x0 + p.L * x2 + 2.0 * p.F * x1);
            }
            for (std::size_t i = pairBase_; i < stateSize_; ++i) x[i] /= pairDiagonal_[i - pairBase_];
        }
    });
}

void NewtonSystem::solve(std::span<double> b)
{
    return inVectorLoops(width_, [&]() QELT_INLINE_LAMBDA -> void {
        if (b.size() != stateSize_) throw std::invalid_argument("the right-hand side does not match the Newton system");
        solveBlocks(b);
        const std::size_t R = parts_.sums.size();
        if (R == 0) return;
        const std::size_t s = slots_, bins = parts_.bins;
        // The amounts V^T b, two at a time in one pass (each sum bin by bin in its own chain).
        for (std::size_t q = 0; q < R; q += 2) {
            const std::size_t of = parts_.sums[q].ofSlot;
            if (q + 1 == R) {
                double v = 0;
                for (std::size_t k = 0; k < bins; ++k) v += b[k * s + of];
                coefs_[q] = v;
                break;
            }
            const std::size_t of2 = parts_.sums[q + 1].ofSlot;
            double v = 0, v2 = 0;
            for (std::size_t k = 0; k < bins; ++k) v += b[k * s + of], v2 += b[k * s + of2];
            coefs_[q] = v, coefs_[q + 1] = v2;
        }
        luSolve(smallLu_.data(), R, smallPivots_.data(), coefs_.data());
        for (std::size_t r = 0; r < R; ++r) {
            const double c = gamma_ * coefs_[r];
            if (c == 0) continue;
            const std::vector<double>& z = z_[r];
            for (std::size_t i = 0; i < bins * s; ++i) b[i] += c * z[i];
            for (std::size_t i = pairBase_; i < stateSize_; ++i) b[i] += c * z[i];
        }
    });
}

}  // namespace qelt::simulate::distribution
