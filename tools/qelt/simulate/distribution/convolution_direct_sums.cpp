// The coupling convolution's sums by length of two arms of exact lengths, pair by pair: the
// block-sum kernels for every lane count (GCC's vector types at two lanes, AVX2's four and
// AVX-512's eight) and the direct sums that take them.
#include "convolution.h"
#include "convolution_internal.h"

#include <algorithm>
#include <array>

namespace qelt::simulate::distribution {

using detail::Index;

namespace {

// Joined chains of exact lengths are summed by length in blocks of lengths, one sum per length
// held in registers while every pair of the block is taken: 16 lengths a block in registers of
// two or four lanes, 32 in registers of eight (the widest there are). A length's sum is the same
// in every block size and width: the same products, added in the order of i.
constexpr std::ptrdiff_t kBlock = 16;
constexpr std::ptrdiff_t kMaxBlock = 32;

// Weights of the lanes l: kLaneWeights[kMaxBlock + l - (2 i - s0)] (0 below the lane where the
// bin meets itself, 1/2 there, 1 above it), for every block size.
constexpr auto kLaneWeights = [] {
    std::array<double, 2 * kMaxBlock> w{};
    for (Index n = 0; n < 2 * kMaxBlock; ++n)
        w[static_cast<std::size_t>(n)] = n < kMaxBlock ? 0.0 : n == kMaxBlock ? 0.5 : 1.0;
    return w;
}();

// The sums of one block of lengths s0 + l (l < Block): sums[l] = the sum over i = iFrom..iTo
// of a[i] b[s0 + l - i] (bs0 = b + s0), each in its own lane of vector registers as wide as the
// processor's, taken in the order of i: the same products and sums at every width. Weighted:
// added to sums as they stand, the product of a bin with itself (2 i = s0 + l) by half and those
// with 2 i > s0 + l not at all (a population with itself, each unordered pair once), for
// s0 <= 2 i < s0 + Block.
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

// The same four lanes at a time where the run's width is 4 lanes or more and the processor has
// AVX2, eight where it is 8 and the processor has AVX-512 (on an AVX-512 machine some 8 % off a
// right-hand side with broad arms); not on Windows (QELT_CONVOLUTION_AVX2).
#if defined(QELT_CONVOLUTION_AVX2)
template <bool Weighted>
__attribute__((target("avx2"))) void blockSumsAvx2(const double* a, const double* bs0, Index iFrom, Index iTo, Index s0,
                                                   double* sums)
{
    blockSumsOf<4, kBlock, Weighted>(a, bs0, iFrom, iTo, s0, sums);
}
template <bool Weighted>
__attribute__((target("avx512f"))) void blockSumsAvx512(const double* a, const double* bs0, Index iFrom, Index iTo,
                                                        Index s0, double* sums)
{
    blockSumsOf<8, kMaxBlock, Weighted>(a, bs0, iFrom, iTo, s0, sums);
}
#endif

// The lengths of a block in registers of `lanes` (vectorLanes).
Index blockLengths(int lanes) { return lanes == 8 ? kMaxBlock : kBlock; }

template <bool Weighted>
void sumsOfBlock(int lanes, const double* a, const double* bs0, Index iFrom, Index iTo, Index s0, double* sums)
{
#if defined(QELT_CONVOLUTION_AVX2)
    if (lanes == 8) return blockSumsAvx512<Weighted>(a, bs0, iFrom, iTo, s0, sums);
    if (lanes == 4) return blockSumsAvx2<Weighted>(a, bs0, iFrom, iTo, s0, sums);
#else
    (void)lanes;
#endif
    blockSums<Weighted>(a, bs0, iFrom, iTo, s0, sums);
}

}  // namespace

void CouplingConvolution::directSums(const Arm& B, bool same, Index exact, Index aLo, Index aHi, Index bLo, Index bHi)
{
    const Arm& A = a_;
    // The chains of bin j of b at bz[j], and a block of zeros either side of the exact bins, so
    // that every length of a block reads its partners without a test.
    const Index block = blockLengths(lanes_);
    padded_.assign(static_cast<std::size_t>(exact + 2 * kMaxBlock), 0.0);
    std::copy(B.chains.begin() + bLo, B.chains.begin() + bHi + 1, padded_.begin() + kMaxBlock + bLo);
    const double* bz = padded_.data() + kMaxBlock;
    const double* ac = A.chains.data();
    // With itself, each unordered pair once (a bin with itself half), twice over.
    const Index sLo = aLo + bLo, sHi = aHi + bHi;
    for (Index s0 = sLo; s0 <= sHi; s0 += block) {
        // Partners j = s0 + l - i of the block's lengths l that can hold chains: bLo - block < j < bHi + block.
        const Index iFrom = std::max(aLo, s0 - bHi), iTo = std::min(aHi, s0 + block - 1 - bLo);
        // With itself: i < j for every length of the block while 2 i < s0; the next i's only for
        // some of them.
        const Index iAll = same ? std::min(iTo, s0 / 2 - (s0 % 2 == 0 ? 1 : 0)) : iTo;
        double sum[kMaxBlock];
        sumsOfBlock<false>(lanes_, ac, bz + s0, iFrom, iAll, s0, sum);
        if (same) sumsOfBlock<true>(lanes_, ac, bz + s0, std::max(iFrom, iAll + 1), std::min(iTo, (s0 + block - 1) / 2), s0, sum);
        for (Index l = 0; l < block && s0 + l <= sHi; ++l)
            byLength_[static_cast<std::size_t>(s0 + l - sLo)] = same ? 2.0 * sum[l] : sum[l];
    }
}

}  // namespace qelt::simulate::distribution
