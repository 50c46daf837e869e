// The chains that COUPLING forms: every chain of one live population joined with every chain of
// another (or of the same) population, the joined chain of length pivot(i) + pivot(j) shared
// between the two pivots that enclose it so that chains and segments are kept exactly (the
// fixed-pivot lumping of grid.h), at or above the last pivot wholly in the last bin.
//
// Pair by pair this costs the square of the occupied bins. The sum below gives the same result
// up to rounding at a cost of about the occupied bins times the pivots in one factor of 2 of
// length (some 70 on the default grid):
// - while both arms are exact lengths it is the plain discrete convolution, summed by the joined
//   length in vector registers (blocks of lengths, each block's sums held while all its pairs
//   are taken), or, where the arms hold many lengths, by discrete Fourier transforms (FFTW),
//   whose rounding spreads over every length: sums below its bound are taken as zero (see
//   exactByTransform); each length above the exact ones is then shared between its enclosing
//   pivots (the share is linear in the length, so this is the pair-by-pair sum in another order);
// - every pair with an arm above the exact lengths is taken from its longer arm i: its partners
//   j (no longer than i) that land
//   between the same two pivots k and k + 1 form one run of consecutive bins, and as the share
//   of a joined chain is linear in pivot(j) the run gives k and k + 1 their chains from two sums
//   over it, of the partners' chains and of their segments. Short runs are summed as they stand,
//   long ones as differences of prefix sums kept in twice the working precision (a difference
//   of plain prefix sums would lose the digits of a run far out in a distribution's tail).
//   Consecutive long runs of one longer arm reach consecutive pivots: they are taken several at
//   a time, a run to a lane of vector registers, each with the same operations as on its own.
// Where the grid is geometric (each pivot the one below times the ratio, up to rounding), the
// pivot that the pair (i, i - d) reaches lies a fixed number of bins f(d) above i whatever i is:
// the partners of every such i from that part of the grid form the same runs, by d. Those pairs
// are taken for eight longer arms i at a time, side by side in vector registers: each run's sums
// formed as above, and added to the pivots in an order that does not depend on the registers'
// width (every processor gives the same result).
#pragma once

#include "grid.h"

#include "core/vector_width.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace qelt::simulate::distribution {

/// One run of partners j = i - d (d from dLo to dHi, or on without a bound) of every longer arm
/// i in the geometric part of the grid: their joined chains reach pivots i + f and i + f + 1.
struct GeometricRun {
    std::size_t f = 0, dLo = 0, dHi = 0;
    bool unbounded = false, direct = false;  ///< direct: few enough partners to sum as they stand
};

/// The lanes of the registers the convolution's sums take at a vector width: 8 at avx512 on a
/// processor with AVX-512F, 4 at avx or wider on one with AVX2 (neither on Windows, where GCC
/// cannot align the stack for the wide registers), else 2 (1 without GCC's vector types). The
/// sums are the same at every width.
int vectorLanes(simd::VectorWidth width);

/// The joining convolution and its work space (kept between calls so that a warm right-hand side
/// allocates nothing).
class CouplingConvolution {
public:
    /// Adds coef * y(a, i) * y(b, j) for every ordered pair of bins i, j <= top to population c
    /// of ydot at pivot(i) + pivot(j), as above. The state is interleaved: bin k of population
    /// slot p at k * slots + p, in y and in ydot alike. Bins with |y| <= negligible take no part
    /// (as if they held no chains). a == b joins a population with itself: every ordered pair
    /// counts, (i, j) and (j, i) alike. `width`: the widest vector registers the sums take
    /// (vectorLanes); the same bits at every width.
    void add(const ChainLengthGrid& grid, std::span<const double> y, std::size_t slots, std::size_t a, std::size_t b,
             std::size_t c, double coef, std::size_t top, double negligible, std::span<double> ydot,
             simd::VectorWidth width = simd::kWidestVectorWidth);

private:
    // One arm's chains on its occupied bins lo..hi (chains[k] for every bin up to hi), and the
    // prefix sums over bins lo..j-1 of its chains and of its segments, each as a rounded sum and
    // the rounding error it has left (prefix[4 (j - lo) + 0..3]).
    struct Arm {
        std::vector<double> chains, prefix;
        std::size_t lo = 0, hi = 0;
        bool empty = true;
        void load(std::span<const double> y, std::size_t slots, std::size_t p, std::size_t bins, double negligible);
        void buildPrefix(const std::vector<double>& pivots);
    };
    // Pairs of two exact lengths (both arms' bins below exactLength): the discrete convolution
    // by length, each length then placed on the grid; b is `B` (a_ itself when `same`).
    void exactPart(const ChainLengthGrid& grid, const Arm& B, bool same);
    // exactPart's sums by length s = i + j of the arms a_ on bins aLo..aHi and B on bLo..bHi,
    // into byLength_[s - aLo - bLo]: pair by pair in vector registers, or by transforms.
    void directSums(const Arm& B, bool same, std::ptrdiff_t exact, std::ptrdiff_t aLo, std::ptrdiff_t aHi,
                    std::ptrdiff_t bLo, std::ptrdiff_t bHi);
    void exactByTransform(const Arm& B, bool same, std::ptrdiff_t aLo, std::ptrdiff_t aHi, std::ptrdiff_t bLo,
                          std::ptrdiff_t bHi);
    // Each length's sum to its bin (shared between the enclosing pivots above the exact lengths).
    void placeByLength(const ChainLengthGrid& grid, std::ptrdiff_t sLo, std::ptrdiff_t sHi);
    // Pairs whose longer arm i lies above the exact lengths, by that arm (chains scaled by
    // `scale`) and its partners j <= i (j < i when `strict`).
    void byLongerArm(const ChainLengthGrid& grid, const Arm& longer, const Arm& shorter, double scale, bool strict);
    // The pairs of byLongerArm whose longer arm starts one of groups_ (kGroup bins each) and
    // whose partner lies in the geometric part of the grid, eight longer arms at a time.
    void geometricPairs(const ChainLengthGrid& grid, const Arm& longer, const Arm& shorter, double scale, bool strict);

    // The runs of partners of every longer arm i above the exact lengths, which depend on the
    // grid alone: the partners j of i that land between pivots first(i) + m and the next one
    // end at ends[start(i) + m] (bins below it, from the end of the run before), to the run
    // that holds j = i; at the last pivot all the rest. Built as far as the arms reach.
    // longRuns[start(i) + m]: how many runs of i from m on, in a row, are too long to be summed
    // as they stand (taken from the prefix sums).
    //
    // The geometric part from bin `geometric` on (0: none that the runs by d fit): its runs by
    // d, by target offset f ascending (partners i - dHi..i - dLo; the first, at f = 0, without a
    // bound on d), and whether every run of a longer arm i holds its partners there (`regular`,
    // by i - exactLength: a rounding of the pivots could move a pair's target).
    struct RunTable {
        std::int64_t exactLength = 0;
        double ratio = 0, maxLength = 0;
        std::vector<std::size_t> first, start;  // by i - exactLength (start: one more, the end)
        std::vector<std::uint32_t> ends, longRuns;
        std::size_t geometric = 0, firstArm = 0;  // firstArm: the first longer arm the runs fit
        std::vector<GeometricRun> geometricRuns;
        std::vector<char> regular;
        void extend(const ChainLengthGrid& grid, std::size_t upTo);
        void findGeometricRuns(const ChainLengthGrid& grid);
    };
    // The shorter arm's chains in the geometric part of the grid (0 below it), and their prefix
    // sums in twice the working precision, from bin `geometric` on: chains and their rounding
    // errors, segments and theirs, each over bins below j (j up to the arm's bins).
    struct GeometricArm {
        std::vector<double> chains, n, nErr, s, sErr;
        std::size_t from = 0;  // the first bin written
    };
    GeometricArm geometricArm_;
    std::vector<std::size_t> groups_;  // first bins of the longer arms' groups of this byLongerArm

    Arm a_, b_;
    RunTable runs_;
    int lanes_ = 2;  // the registers' lanes of the call of add() under way (vectorLanes)
    std::vector<double> joined_;            // chains formed per bin, before coef
    std::vector<double> padded_, byLength_;  // exactPart's work space
    // exactByTransform's plans and arrays, for one transform length at a time.
    struct Transforms;
    struct TransformsDeleter {
        void operator()(Transforms* t) const;
    };
    std::unique_ptr<Transforms, TransformsDeleter> transforms_;
};

}  // namespace qelt::simulate::distribution
