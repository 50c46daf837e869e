#include "convolution.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace qelt::simulate::distribution {

namespace {

// Runs of partners up to this many bins are summed as they stand: in such a run the partners'
// lengths are far above the spacing of the target pivots, and the share taken from two sums
// (target length times chains less segments) would lose the digits that this sum keeps.
constexpr std::size_t kDirectRun = 8;

// s + v, the rounding error added to e (the error-free sum of two numbers).
inline double accumulate(double s, double v, double& e)
{
    const double t = s + v, w = t - s;
    e += (s - (t - w)) + (v - w);
    return t;
}

// The first n in j + 1..jEnd + 1 with x[n] >= upper (jEnd + 1 if none), x ascending and
// x[j] < upper: from a guess (the run before is about as long as this one), a few steps either
// way, else by galloping and bisection.
std::size_t runEnd(const double* x, std::size_t j, std::size_t jEnd, std::size_t guess, double upper)
{
    std::size_t n = std::clamp(guess, j + 1, jEnd + 1);
    if (x[n - 1] >= upper) {  // too far (so n - 1 > j)
        for (int step = 0; step < 4; ++step) {
            --n;
            if (x[n - 1] < upper) return n;
        }
        return static_cast<std::size_t>(std::lower_bound(x + j + 1, x + n, upper) - x);
    }
    for (int step = 0; step < 4; ++step) {
        if (n > jEnd || x[n] >= upper) return n;
        ++n;
    }
    std::size_t below = n - 1, stride = 1, bound = jEnd + 1;  // x[below] < upper
    while (below + stride <= jEnd) {
        if (x[below + stride] >= upper) {
            bound = below + stride;
            break;
        }
        below += stride;
        stride *= 2;
    }
    return static_cast<std::size_t>(std::lower_bound(x + below + 1, x + bound, upper) - x);
}

// Joined chains of exact lengths are summed by length in blocks of lengths, one sum per length
// held in registers while every pair of the block is taken: 16 lengths a block in registers of
// two or four lanes, 32 in registers of eight (the widest there are). A length's sum is the same
// in every block size and width: the same products, added in the order of i.
constexpr std::ptrdiff_t kBlock = 16;
constexpr std::ptrdiff_t kMaxBlock = 32;

// The sums of one block of lengths s0 + l (l < Block): sums[l] = the sum over i = iFrom..iTo
// of a[i] b[s0 + l - i] (bs0 = b + s0), each in its own lane of vector registers as wide as the
// processor's, taken in the order of i: the same products and sums at every width. Weighted:
// added to sums as they stand, the product of a bin with itself (2 i = s0 + l) by half and those
// with 2 i > s0 + l not at all (a population with itself, each unordered pair once), for
// s0 <= 2 i < s0 + Block.
using Index = std::ptrdiff_t;

// Weights of the lanes l: kLaneWeights[kMaxBlock + l - (2 i - s0)] (0 below the lane where the
// bin meets itself, 1/2 there, 1 above it), for every block size.
constexpr auto kLaneWeights = [] {
    std::array<double, 2 * kMaxBlock> w{};
    for (Index n = 0; n < 2 * kMaxBlock; ++n) w[static_cast<std::size_t>(n)] = n < kMaxBlock ? 0.0 : n == kMaxBlock ? 0.5 : 1.0;
    return w;
}();

#if defined(__GNUC__)
// Width lanes a vector (GCC's vector types: SSE2 registers in the default build, wider ones
// where the caller's target has them).
template <int Width, int Block, bool Weighted>
[[gnu::always_inline]] inline void blockSumsOf(const double* a, const double* bs0, Index iFrom, Index iTo, Index s0,
                                               double* sums)
{
    typedef double Lanes __attribute__((vector_size(8 * Width)));
    constexpr int kCount = Block / Width;
    Lanes q[kCount];  // (unrolled: the block's sums stay in registers)
#pragma GCC unroll 8
    for (int n = 0; n < kCount; ++n) {
        q[n] = Lanes{};
        if constexpr (Weighted) __builtin_memcpy(&q[n], sums + Width * n, sizeof q[n]);
    }
    for (Index i = iFrom; i <= iTo; ++i) {
        const double f = a[i];
        const double *v = bs0 - i, *w = kLaneWeights.data() + kMaxBlock - (2 * i - s0);
#pragma GCC unroll 8
        for (int n = 0; n < kCount; ++n) {
            Lanes p;  // (loaded by copy: unaligned, and no aliasing of the doubles)
            __builtin_memcpy(&p, v + Width * n, sizeof p);
            p = f * p;
            if constexpr (Weighted) {
                Lanes weights;
                __builtin_memcpy(&weights, w + Width * n, sizeof weights);
                p = p * weights;
            }
            q[n] = q[n] + p;
        }
    }
#pragma GCC unroll 8
    for (int n = 0; n < kCount; ++n) __builtin_memcpy(sums + Width * n, &q[n], sizeof q[n]);
}

template <bool Weighted>
void blockSums(const double* a, const double* bs0, Index iFrom, Index iTo, Index s0, double* sums)
{
    blockSumsOf<2, kBlock, Weighted>(a, bs0, iFrom, iTo, s0, sums);
}
#else
template <bool Weighted>
void blockSums(const double* a, const double* bs0, Index iFrom, Index iTo, Index s0, double* sums)
{
    if (!Weighted) std::fill(sums, sums + kBlock, 0.0);
    for (Index i = iFrom; i <= iTo; ++i) {
        const double* w = kLaneWeights.data() + kMaxBlock - (2 * i - s0);
        for (Index l = 0; l < kBlock; ++l) sums[l] += Weighted ? (a[i] * bs0[l - i]) * w[l] : a[i] * bs0[l - i];
    }
}
#endif

// The same four lanes at a time where the processor has AVX2, eight where it has AVX-512
// (chosen at run time: on an AVX-512 machine some 8 % off a right-hand side with broad arms).
// Not on Windows, where GCC cannot align the stack for the wide registers it may spill.
// Multiplications and additions stay apart (the build compiles with -ffp-contract=off: no fused
// multiply-adds, which would round otherwise).
#if defined(__GNUC__) && defined(__x86_64__) && !defined(_WIN32)
#define QELT_CONVOLUTION_AVX2 1
template <bool Weighted>
__attribute__((target("avx2"))) void blockSumsAvx2(const double* a, const double* bs0, Index iFrom, Index iTo,
                                                   Index s0, double* sums)
{
    blockSumsOf<4, kBlock, Weighted>(a, bs0, iFrom, iTo, s0, sums);
}
template <bool Weighted>
__attribute__((target("avx512f"))) void blockSumsAvx512(const double* a, const double* bs0, Index iFrom, Index iTo,
                                                   Index s0, double* sums)
{
    blockSumsOf<8, kMaxBlock, Weighted>(a, bs0, iFrom, iTo, s0, sums);
}
const bool kHasAvx2 = __builtin_cpu_supports("avx2");
const bool kHasAvx512 = __builtin_cpu_supports("avx512f");
#endif

// The lengths of a block at the width sumsOfBlock takes.
Index blockLengths()
{
#if defined(QELT_CONVOLUTION_AVX2)
    if (kHasAvx512) return kMaxBlock;
#endif
    return kBlock;
}

template <bool Weighted>
void sumsOfBlock(const double* a, const double* bs0, Index iFrom, Index iTo, Index s0, double* sums)
{
#if defined(QELT_CONVOLUTION_AVX2)
    if (kHasAvx512) return blockSumsAvx512<Weighted>(a, bs0, iFrom, iTo, s0, sums);
    if (kHasAvx2) return blockSumsAvx2<Weighted>(a, bs0, iFrom, iTo, s0, sums);
#endif
    blockSums<Weighted>(a, bs0, iFrom, iTo, s0, sums);
}

}  // namespace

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
                              std::span<double> ydot)
{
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

void CouplingConvolution::exactPart(const ChainLengthGrid& grid, const Arm& B, bool same)
{
    const Arm& A = a_;
    const auto exact = static_cast<Index>(grid.options().exactLength);
    const auto aLo = static_cast<Index>(A.lo), bLo = static_cast<Index>(B.lo);
    if (aLo >= exact || bLo >= exact) return;
    const Index aHi = std::min(static_cast<Index>(A.hi), exact - 1), bHi = std::min(static_cast<Index>(B.hi), exact - 1);
    // The chains of bin j of b at bz[j], and a block of zeros either side of the exact bins, so
    // that every length of a block reads its partners without a test.
    const Index block = blockLengths();
    padded_.assign(static_cast<std::size_t>(exact + 2 * kMaxBlock), 0.0);
    std::copy(B.chains.begin() + bLo, B.chains.begin() + bHi + 1, padded_.begin() + kMaxBlock + bLo);
    const double* bz = padded_.data() + kMaxBlock;
    const double* ac = A.chains.data();

    // The chains formed from bins i and j by s = i + j (of length s + 2): with itself, each
    // unordered pair once (a bin with itself half), twice over.
    const Index sLo = aLo + bLo, sHi = aHi + bHi;
    byLength_.resize(static_cast<std::size_t>(sHi - sLo + 1));
    for (Index s0 = sLo; s0 <= sHi; s0 += block) {
        // Partners j = s0 + l - i of the block's lengths l that can hold chains: bLo - block < j < bHi + block.
        const Index iFrom = std::max(aLo, s0 - bHi), iTo = std::min(aHi, s0 + block - 1 - bLo);
        // With itself: i < j for every length of the block while 2 i < s0; the next i's only for
        // some of them.
        const Index iAll = same ? std::min(iTo, s0 / 2 - (s0 % 2 == 0 ? 1 : 0)) : iTo;
        double sum[kMaxBlock];
        sumsOfBlock<false>(ac, bz + s0, iFrom, iAll, s0, sum);
        if (same) sumsOfBlock<true>(ac, bz + s0, std::max(iFrom, iAll + 1), std::min(iTo, (s0 + block - 1) / 2), s0, sum);
        for (Index l = 0; l < block && s0 + l <= sHi; ++l)
            byLength_[static_cast<std::size_t>(s0 + l - sLo)] = same ? 2.0 * sum[l] : sum[l];
    }

    // Each length to its bin, above the exact lengths shared between the two enclosing pivots
    // (the share is linear in the length, so summing by length first gives the same as pair by
    // pair), at or above the last pivot wholly in the last bin.
    const double* x = grid.pivots().data();
    const std::size_t lastBin = grid.size() - 1;
    double* out = joined_.data();
    auto k = static_cast<std::size_t>(exact - 1);
    for (Index s = sLo; s <= sHi; ++s) {
        const double v = byLength_[static_cast<std::size_t>(s - sLo)];
        if (v == 0) continue;
        const Index length = s + 2;
        if (length <= exact) {
            out[s + 1] += v;
            continue;
        }
        const auto n = static_cast<double>(length);
        while (k < lastBin && x[k + 1] <= n) ++k;
        if (k == lastBin || x[k] == n) {
            out[k] += v;
            continue;
        }
        const double toLower = v * ((x[k + 1] - n) * grid.growthShare(k));
        out[k] += toLower;
        out[k + 1] += v - toLower;
    }
}

void CouplingConvolution::RunTable::extend(const ChainLengthGrid& grid, std::size_t upTo)
{
    const GridOptions& o = grid.options();
    if (!(exactLength == o.exactLength && ratio == o.ratio && maxLength == o.maxLength)) {
        exactLength = o.exactLength, ratio = o.ratio, maxLength = o.maxLength;
        first.clear(), ends.clear();
        start.assign(1, 0);
    }
    const double* x = grid.pivots().data();
    const std::size_t exact = static_cast<std::size_t>(exactLength), lastBin = grid.size() - 1;
    for (std::size_t i = exact + first.size(); i <= upTo; ++i) {
        const double xi = x[i];
        // The target of the shortest partner, and from it the end of every target's partners.
        std::size_t k = grid.pivotBelow(xi + x[0]);
        while (k > i && x[k] - xi > x[0]) --k;
        while (k < lastBin && x[k + 1] - xi <= x[0]) ++k;
        first.push_back(k);
        std::size_t end = 0, run = 0;
        for (;; ++k) {
            if (k == lastBin) {  // every partner left
                ends.push_back(static_cast<std::uint32_t>(i + 1));
                break;
            }
            const double upper = x[k + 1] - xi;
            const std::size_t next = x[end] >= upper ? end : runEnd(x, end, i, end + run, upper);
            ends.push_back(static_cast<std::uint32_t>(next));
            if (next > i) break;
            run = next - end;
            end = next;
        }
        start.push_back(ends.size());
    }
}

void CouplingConvolution::byLongerArm(const ChainLengthGrid& grid, const Arm& longer, const Arm& shorter, double scale,
                                      bool strict)
{
    const double* x = grid.pivots().data();
    const std::size_t bins = grid.size(), lastBin = bins - 1;
    const auto exact = static_cast<std::size_t>(grid.options().exactLength);
    double* out = joined_.data();
    const double* sj = shorter.chains.data();
    const double* prefix = shorter.prefix.data() - 4 * shorter.lo;  // prefix[4 j]: sums over bins below j
    runs_.extend(grid, longer.hi);
    // Pairs of two exact lengths were joined by exactPart.
    for (std::size_t i = std::max(longer.lo, exact); i <= longer.hi; ++i) {
        const double li = scale * longer.chains[i];
        if (li == 0) continue;
        const std::size_t jEnd = std::min(shorter.hi, strict ? i - 1 : i);
        const std::size_t jBegin = shorter.lo;
        if (jBegin > jEnd) continue;
        const double xi = x[i];
        // The pair (i, j) goes to k with x[k] - xi <= x[j] < x[k + 1] - xi: the partners of
        // target first(i) + m end at ends[start(i) + m] (the run table).
        const std::uint32_t *ends = runs_.ends.data() + runs_.start[i - exact],
                            *endsEnd = runs_.ends.data() + runs_.start[i - exact + 1];
        std::size_t m = static_cast<std::size_t>(std::upper_bound(ends, endsEnd, jBegin) - ends);
        std::size_t j = jBegin, k = runs_.first[i - exact] + m;
        // The upper pivot's share of a run, added with the next run's lower share where that
        // lands on the same pivot (most runs): one store per run.
        std::size_t carriedBin = k;
        double carried = 0;
        for (;;) {
            if (k == lastBin) {  // the rest reach the last pivot: they stay there whole
                const double *p0 = prefix + 4 * j, *p1 = prefix + 4 * (jEnd + 1);
                out[lastBin] += li * ((p1[0] - p0[0]) + (p1[1] - p0[1]));
                break;
            }
            const double upper = x[k + 1] - xi;  // partners below it land at k
            const std::size_t next = std::min<std::size_t>(ends[m], jEnd + 1);
            double chains = 0, belowUpper = 0;  // partners' chains, and sum of (upper - x[j]) chains
            if (next - j <= kDirectRun) {
                for (std::size_t n = j; n < next; ++n) {
                    chains += sj[n];
                    belowUpper += (upper - x[n]) * sj[n];
                }
            } else {
                const double *p0 = prefix + 4 * j, *p1 = prefix + 4 * next;
                chains = (p1[0] - p0[0]) + (p1[1] - p0[1]);
                belowUpper = upper * chains - ((p1[2] - p0[2]) + (p1[3] - p0[3]));
            }
            const double toLower = li * belowUpper * grid.growthShare(k);
            if (carriedBin == k) {
                out[k] += carried + toLower;
            } else {
                out[carriedBin] += carried;
                out[k] += toLower;
            }
            carried = li * chains - toLower, carriedBin = k + 1;
            if (next > jEnd) break;
            j = next;
            ++k, ++m;
        }
        out[carriedBin] += carried;
    }
}

}  // namespace qelt::simulate::distribution
