#include "convolution.h"

#include "core/elementary.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <stdexcept>
#include <utility>

#if defined(QELT_HAVE_FFTW)
#include <fftw3.h>
#endif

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

// The pivot k that the pair of pivot i with a partner of length xj reaches (x[k] - x[i] <= xj <
// x[k + 1] - x[i], the last pivot at or above it), walked from a guess k >= i.
std::size_t targetOf(const double* x, std::size_t lastBin, std::size_t i, std::size_t k, double xj)
{
    const double xi = x[i];
    while (k > i && x[k] - xi > xj) --k;
    while (k < lastBin && x[k + 1] - xi <= xj) ++k;
    return k;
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
    for (Index n = 0; n < 2 * kMaxBlock; ++n)
        w[static_cast<std::size_t>(n)] = n < kMaxBlock ? 0.0 : n == kMaxBlock ? 0.5 : 1.0;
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

// The same four lanes at a time where the run's width is 4 lanes or more and the processor has
// AVX2, eight where it is 8 and the processor has AVX-512 (on an AVX-512 machine some 8 % off a
// right-hand side with broad arms). Not on Windows, where GCC cannot align the stack for the wide registers it may spill.
// Multiplications and additions stay apart (the build compiles with -ffp-contract=off: no fused
// multiply-adds, which would round otherwise).
#if defined(__GNUC__) && defined(__x86_64__) && !defined(_WIN32)
#define QELT_CONVOLUTION_AVX2 1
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
const bool kHasAvx2 = simd::processorHasAvx2();
const bool kHasAvx512 = simd::processorRuns(simd::VectorWidth::Avx512);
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

// Longer arms taken side by side in the geometric part of the grid: kGroup consecutive bins, in
// registers of W lanes (W = kGroup / 4, kGroup / 2 or kGroup: the same operations per lane, and
// each bin's additions in the same order, at every width).
constexpr std::size_t kGroup = 8;

struct GeometricArgs {
    const double *x, *growthShare, *longer, *partners, *n, *nErr, *s, *sErr;
    double scale;
    std::size_t dMin;                  // 1: a population with itself (j < i)
    std::size_t partnerLo, partnerHi;  // the shorter arm's occupied bins
    const GeometricRun* runs;
    std::size_t runCount;
    const std::size_t* groups;
    std::size_t groupCount;
    double* out;
};

// Unaligned loads and stores of lanes (by reference: a vector passed by value in a function
// without the wide registers' target would change its calling convention).
template <class V>
[[gnu::always_inline]] inline void loadLanes(V& v, const double* p)
{
    std::memcpy(&v, p, sizeof v);
}
template <class V>
[[gnu::always_inline]] inline void addToLanes(double* p, const V& add)
{
    V v;
    std::memcpy(&v, p, sizeof v);
    v = v + add;
    std::memcpy(p, &v, sizeof v);
}

// The group's window of the pivots it adds to, out[i0 + f ..] held in registers while f moves up
// one pivot a run: a run's store there would be loaded again by the next run one pivot higher,
// and a load that overlaps a store still on its way, shifted by one lane, waits for it.
template <class V, std::size_t W>
struct GroupWindow {
    static constexpr std::size_t kSub = kGroup / W;
    V lanes[kSub];
    double* at = nullptr;  // out + i0 + f: lane l of lanes[s] is at[W s + l]

    [[gnu::always_inline]] void load(double* p)
    {
        at = p;
        for (std::size_t s = 0; s < kSub; ++s) loadLanes(lanes[s], p + W * s);
    }
    [[gnu::always_inline]] void store() const
    {
        for (std::size_t s = 0; s < kSub; ++s) std::memcpy(at + W * s, &lanes[s], sizeof lanes[s]);
    }
    // To out + i0 + f (f above the window's): the pivots it leaves are final for this group.
    [[gnu::always_inline]] void moveTo(double* p)
    {
        if (p != at + 1) {
            store();
            return load(p);
        }
        V next{};
        if constexpr (W == 1) {
            *at = lanes[0];
            next = at[kGroup];
        } else {
            *at = lanes[0][0];
            next[0] = at[kGroup];
        }
        for (std::size_t s = 0; s + 1 < kSub; ++s) downOneLane(lanes[s], lanes[s + 1]);
        downOneLane(lanes[kSub - 1], next);
        at = p;
    }
    // v down one lane, its last lane taking lane 0 of `above`.
    [[gnu::always_inline]] static void downOneLane(V& v, const V& above)
    {
        if constexpr (W == 1)
            v = above;
        else
            down(v, above, std::make_index_sequence<W>{});
    }
    // (By reference: as loadLanes, no vector passed or returned by value.)
    template <std::size_t... L>
    [[gnu::always_inline]] static void down(V& v, const V& above, std::index_sequence<L...>)
    {
        v = __builtin_shufflevector(v, above, (L + 1)...);
    }
};

// The pairs of the kGroup longer arms from bin i0 with their partners j = i - d at or above the
// geometric bin (the partners' chains are 0 below it), run by run in the order of the target
// offset f, as byLongerArm takes them: a run's chains and the share of them its lower pivot
// keeps, summed as they stand (short runs, from the shortest partner on) or from the prefix
// sums, and the upper pivot's share carried to the next run's lower pivot.
template <class V, std::size_t W>
[[gnu::always_inline]] inline void geometricGroup(const GeometricArgs& a, std::size_t i0)
{
    constexpr std::size_t kSub = kGroup / W;
    V li[kSub], xi[kSub], carry[kSub];
    for (std::size_t s = 0; s < kSub; ++s) {
        loadLanes(li[s], a.longer + i0 + W * s);
        li[s] = a.scale * li[s];
        loadLanes(xi[s], a.x + i0 + W * s);
        carry[s] = V{};
    }
    // Runs whose partners lie outside the shorter arm's occupied bins for every lane hold none:
    // with d falling from run to run (the first run unbounded above, the last from d = 0), the
    // first runs reach only below the arm's first bin, the last ones only above its last.
    const std::size_t dFirst = i0 > a.partnerHi ? i0 - a.partnerHi : 0, dLast = i0 + kGroup - 1 - a.partnerLo;
    const GeometricRun* const runsEnd = a.runs + a.runCount;
    const GeometricRun* const first = std::partition_point(
        a.runs, runsEnd, [&](const GeometricRun& run) { return std::max(run.dLo, a.dMin) > dLast; });
    const GeometricRun* const last = std::partition_point(first, runsEnd, [&](const GeometricRun& run) {
        return run.unbounded || (std::max(run.dLo, a.dMin) <= run.dHi && run.dHi >= dFirst);
    });
    std::size_t lastF = 0;
    bool any = false;
    GroupWindow<V, W> out;
    for (const GeometricRun* p = first; p != last; ++p) {
        const GeometricRun& run = *p;
        const std::size_t dLo = std::max(run.dLo, a.dMin);
        if (!any) {
            out.load(a.out + i0 + run.f);
        } else if (run.f != lastF + 1) {  // (no run for the offset between: its pivot keeps the carry)
            out.moveTo(a.out + i0 + lastF + 1);
            for (std::size_t s = 0; s < kSub; ++s) {
                out.lanes[s] = out.lanes[s] + carry[s];
                carry[s] = V{};
            }
        }
        if (any) out.moveTo(a.out + i0 + run.f);
        for (std::size_t s = 0; s < kSub; ++s) {
            const std::size_t i = i0 + W * s;
            V upper, chains{}, belowUpper{};
            loadLanes(upper, a.x + i + run.f + 1);
            upper = upper - xi[s];
            if (run.direct) {
                for (std::size_t d = run.dHi + 1; d-- > dLo;) {
                    V v, xj;
                    loadLanes(v, a.partners + i - d);
                    loadLanes(xj, a.x + i - d);
                    chains = chains + v;
                    belowUpper = belowUpper + (upper - xj) * v;
                }
            } else {
                const std::size_t j1 = i - dLo + 1;
                V n0{}, e0{}, s0{}, t0{}, n1, e1, s1, t1;
                if (!run.unbounded) {
                    const std::size_t j0 = i - run.dHi;
                    loadLanes(n0, a.n + j0), loadLanes(e0, a.nErr + j0);
                    loadLanes(s0, a.s + j0), loadLanes(t0, a.sErr + j0);
                }
                loadLanes(n1, a.n + j1), loadLanes(e1, a.nErr + j1);
                loadLanes(s1, a.s + j1), loadLanes(t1, a.sErr + j1);
                chains = (n1 - n0) + (e1 - e0);
                belowUpper = upper * chains - ((s1 - s0) + (t1 - t0));
            }
            V share;
            loadLanes(share, a.growthShare + i + run.f);
            const V toLower = li[s] * belowUpper * share;
            out.lanes[s] = out.lanes[s] + (carry[s] + toLower);
            carry[s] = li[s] * chains - toLower;
        }
        lastF = run.f;
        any = true;
    }
    if (any) {
        out.moveTo(a.out + i0 + lastF + 1);
        for (std::size_t s = 0; s < kSub; ++s) out.lanes[s] = out.lanes[s] + carry[s];
        out.store();
    }
}

#if defined(__GNUC__)
// (A typedef in a class template: GCC drops vector_size on an alias template.)
template <std::size_t W>
struct VectorOf {
    typedef double Type __attribute__((vector_size(8 * W)));
};
template <std::size_t W>
using LanesOf = typename VectorOf<W>::Type;
static_assert(sizeof(LanesOf<4>) == 32);
void geometricGroups(const GeometricArgs& a)
{
    for (std::size_t q = 0; q < a.groupCount; ++q) geometricGroup<LanesOf<2>, 2>(a, a.groups[q]);
}
#else
void geometricGroups(const GeometricArgs& a)
{
    for (std::size_t q = 0; q < a.groupCount; ++q) geometricGroup<double, 1>(a, a.groups[q]);
}
#endif
#if defined(QELT_CONVOLUTION_AVX2)
__attribute__((target("avx2"))) void geometricGroupsAvx2(const GeometricArgs& a)
{
    for (std::size_t q = 0; q < a.groupCount; ++q) geometricGroup<LanesOf<4>, 4>(a, a.groups[q]);
}
__attribute__((target("avx512f"))) void geometricGroupsAvx512(const GeometricArgs& a)
{
    for (std::size_t q = 0; q < a.groupCount; ++q) geometricGroup<LanesOf<8>, 8>(a, a.groups[q]);
}
#endif

// Sums by length from transforms where the direct sums would take longer: a transform of n
// reals costs about 0.1 n log2(n) ns here (FFTW), against some 17 products a nanosecond in the
// widest registers. (Both ways hold the sums to the same accuracy that matters: see
// exactByTransform for what the transforms' rounding does.)
bool byTransforms(std::ptrdiff_t na, std::ptrdiff_t nb, bool same)
{
#if defined(QELT_HAVE_FFTW)
    std::ptrdiff_t m = 64, logM = 6;
    while (m < na + nb - 1) m *= 2, ++logM;
    const std::ptrdiff_t products = same ? na * na / 2 : na * nb;
    const std::ptrdiff_t transforms = same ? 2 : 3;
    return products > 2 * transforms * m * logM + 8192;
#else
    (void)na, (void)nb, (void)same;
    return false;
#endif
}

#if defined(QELT_HAVE_FFTW)
// The bound on a sum's error that the transforms leave, in units of eps times the arms' norms
// (see exactByTransform): measured at most 1.8 on the arms of the convolution test (ragged ones
// the largest), so a sum below this many units is taken for rounding, not chains.
constexpr double kTransformNoise = 16.0;

// FFTW's planner keeps global state and is not thread-safe (its transforms are): plans are made
// and destroyed under this lock.
std::mutex& plannerLock()
{
    static std::mutex lock;
    return lock;
}

#endif

// What armRuns reads and where it adds.
struct ArmRunsArgs {
    const double *x, *growthShare, *longer, *partners;
    const double* prefix;  // prefix[4 j]: sums over the shorter arm's bins below j
    double scale;
    const std::size_t *first, *start;  // the run table, by i - exact
    const std::uint32_t *ends, *longRuns;
    std::size_t exact, lastBin, iFrom, iTo, partnerLo, partnerHi, geometric;
    bool strict;
    const std::size_t* groups;
    std::size_t groupCount;
    double* out;
};

#if defined(__GNUC__)
// The chains and the segments of W consecutive runs of one longer arm from the prefix sums, a
// run to a lane: run l holds the partners from the end of the run before (`from` for the
// first) to below ends[l]. Each lane's sums are the differences of its two rows, (n1 - n0) +
// (nErr1 - nErr0) and (s1 - s0) + (sErr1 - sErr0), as one run at a time takes them.
template <class V, std::size_t W>
[[gnu::always_inline]] inline void longRunSums(const double* prefix, std::size_t from, const std::uint32_t* ends, V& chains,
                                               V& segments)
{
    if constexpr (W == 2) {
        // Rows in halves: (n, nErr) and (s, sErr).
        LanesOf<2> n[3], s[3];
        for (std::size_t l = 0; l < 3; ++l) {
            const double* row = prefix + 4 * (l == 0 ? from : std::size_t{ends[l - 1]});
            loadLanes(n[l], row);
            loadLanes(s[l], row + 2);
        }
        const LanesOf<2> dn0 = n[1] - n[0], dn1 = n[2] - n[1], ds0 = s[1] - s[0], ds1 = s[2] - s[1];
        chains = __builtin_shufflevector(dn0, dn1, 0, 2) + __builtin_shufflevector(dn0, dn1, 1, 3);
        segments = __builtin_shufflevector(ds0, ds1, 0, 2) + __builtin_shufflevector(ds0, ds1, 1, 3);
    } else {
        // Whole rows, four runs at a time: the rows' differences paired up (run a's chains and
        // segments next to run b's), then the pairs' chains and segments put side by side.
        LanesOf<4> c4[W / 4], s4[W / 4];
        LanesOf<4> before;
        loadLanes(before, prefix + 4 * from);
        for (std::size_t q = 0; q < W / 4; ++q) {
            LanesOf<4> d[4];
            for (std::size_t l = 0; l < 4; ++l) {
                LanesOf<4> row;
                loadLanes(row, prefix + 4 * std::size_t{ends[4 * q + l]});
                d[l] = row - before;
                before = row;
            }
            const LanesOf<4> ab = __builtin_shufflevector(d[0], d[1], 0, 4, 2, 6) + __builtin_shufflevector(d[0], d[1], 1, 5, 3, 7);
            const LanesOf<4> cd = __builtin_shufflevector(d[2], d[3], 0, 4, 2, 6) + __builtin_shufflevector(d[2], d[3], 1, 5, 3, 7);
            c4[q] = __builtin_shufflevector(ab, cd, 0, 1, 4, 5);
            s4[q] = __builtin_shufflevector(ab, cd, 2, 3, 6, 7);
        }
        if constexpr (W == 4) {
            chains = c4[0], segments = s4[0];
        } else {
            static_assert(W == 8);
            chains = __builtin_shufflevector(c4[0], c4[1], 0, 1, 2, 3, 4, 5, 6, 7);
            segments = __builtin_shufflevector(s4[0], s4[1], 0, 1, 2, 3, 4, 5, 6, 7);
        }
    }
}

// v moved up one lane into `up`, lane 0 taking the last lane of `below` (by reference, as the
// loads and stores above).
template <class V, std::size_t... L>
[[gnu::always_inline]] inline void upOneLane(V& up, const V& v, const V& below, std::index_sequence<L...>)
{
    up = __builtin_shufflevector(below, v, sizeof...(L), (sizeof...(L) + 1 + L)...);
}

// The runs of one longer arm (chains li, pivot xi) from run m on (its lower pivot k, its first
// partner j), W at a time side by side while the W runs from m on are long and end at or below
// jEnd, then the rest of them that way at half the width: each lane's run as one run at a time
// takes it, lower pivots k..k + W - 1 given the upper share carried from the lane before (the
// run before the first, `carried`) with the lane's lower share.
template <std::size_t W>
[[gnu::always_inline]] inline void longRunsSideBySide(const ArmRunsArgs& a, const std::uint32_t* ends,
                                                      const std::uint32_t* longRuns, std::size_t jEnd, double li,
                                                      double xi, std::size_t& j, std::size_t& k, std::size_t& m,
                                                      double& carried)
{
    using V = LanesOf<W>;
    // (The first run from j, which need not be where the run table starts it.)
    const auto fits = [&] {
        return ends[m] <= jEnd && ends[m] - j > kDirectRun && longRuns[m + 1] >= W - 1 && ends[m + W - 1] <= jEnd;
    };
    if (fits()) {
        V before{};
        before[W - 1] = carried;
        do {
            V chains, segments, upper, share;
            longRunSums<V, W>(a.prefix, j, ends + m, chains, segments);
            loadLanes(upper, a.x + k + 1);
            upper = upper - xi;
            const V belowUpper = upper * chains - segments;
            loadLanes(share, a.growthShare + k);
            const V toLower = li * belowUpper * share;
            const V toUpper = li * chains - toLower;
            V carriedUp;
            upOneLane(carriedUp, toUpper, before, std::make_index_sequence<W - 1>{});
            addToLanes(a.out + k, carriedUp + toLower);
            before = toUpper;
            j = ends[m + W - 1], k += W, m += W;
        } while (fits());
        carried = before[W - 1];
    }
    if constexpr (W > 2) longRunsSideBySide<W / 2>(a, ends, longRuns, jEnd, li, xi, j, k, m, carried);
}
#endif

// The pairs of the longer arms i from iFrom to iTo with their partners j (the shorter arm's
// bins partnerLo..partnerHi, j < i when `strict`; below the geometric bin for the arms of
// groups, taken side by side there), run by run from the run table: a run's chains and the
// share of them its lower pivot keeps, summed as they stand (short runs) or from the prefix
// sums, and the upper pivot's share carried to the next run's lower pivot. Long runs in a row
// are taken W at a time (longRunsSideBySide), the others one by one.
template <std::size_t W>
[[gnu::always_inline]] inline void armRuns(const ArmRunsArgs& a)
{
    const double* x = a.x;
    const double* sj = a.partners;
    const double* prefix = a.prefix;
    double* out = a.out;
    const std::size_t lastBin = a.lastBin;
    std::size_t group = 0;
    for (std::size_t i = a.iFrom; i <= a.iTo; ++i) {
        const double li = a.scale * a.longer[i];
        if (li == 0) continue;
        while (group < a.groupCount && a.groups[group] + kGroup <= i) ++group;
        const bool sideBySide = group < a.groupCount && a.groups[group] <= i;
        const std::size_t jEnd = std::min({a.partnerHi, a.strict ? i - 1 : i, sideBySide ? a.geometric - 1 : i});
        const std::size_t jBegin = a.partnerLo;
        if (jBegin > jEnd) continue;
        const double xi = x[i];
        // The pair (i, j) goes to k with x[k] - xi <= x[j] < x[k + 1] - xi: the partners of
        // target first(i) + m end at ends[start(i) + m] (the run table).
        const std::uint32_t *ends = a.ends + a.start[i - a.exact], *endsEnd = a.ends + a.start[i - a.exact + 1];
        [[maybe_unused]] const std::uint32_t* longRuns = a.longRuns + a.start[i - a.exact];
        std::size_t m = static_cast<std::size_t>(std::upper_bound(ends, endsEnd, jBegin) - ends);
        std::size_t j = jBegin, k = a.first[i - a.exact] + m;
        // The upper pivot's share of the run before, added with this run's lower share at k.
        double carried = 0;
        for (;;) {
#if defined(__GNUC__)
            if constexpr (W > 1) longRunsSideBySide<W>(a, ends, longRuns, jEnd, li, xi, j, k, m, carried);
#endif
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
            const double toLower = li * belowUpper * a.growthShare[k];
            out[k] += carried + toLower;
            carried = li * chains - toLower, ++k;
            if (next > jEnd) break;
            j = next, ++m;
        }
        out[k] += carried;
    }
}

#if defined(__GNUC__)
void armsOneByOne(const ArmRunsArgs& a) { armRuns<2>(a); }
#else
void armsOneByOne(const ArmRunsArgs& a) { armRuns<1>(a); }
#endif
#if defined(QELT_CONVOLUTION_AVX2)
__attribute__((target("avx2"))) void armsOneByOneAvx2(const ArmRunsArgs& a) { armRuns<4>(a); }
__attribute__((target("avx512f"))) void armsOneByOneAvx512(const ArmRunsArgs& a) { armRuns<8>(a); }
#endif

}  // namespace

#if defined(QELT_HAVE_FFTW)
// FFTW_ESTIMATE: a plan chosen by FFTW's operation counts, without timing, so the same on every
// run (a timed plan could round differently from one run to the next). It is not the same on
// every processor: FFTW offers its SSE2, AVX, AVX2 and AVX-512 codelets by what the processor
// runs. FFTW_NO_SIMD would leave them out, but the sums would still differ between processors
// and C runtimes in their last bits, because FFTW forms its twiddle factors with the C runtime's
// sin, cos and sincos (glibc picks those by the processor too); and its plain-C codelets cost the
// star-coupling run about 7 % of its time. So the transforms keep FFTW's fastest plan.
constexpr unsigned kPlannerFlags = FFTW_ESTIMATE;

// One transform length's arrays (FFTW's, aligned) and plans: the forward
// transforms of the two arms (reals to the half spectrum) and the backward one of their product.
struct CouplingConvolution::Transforms {
    std::size_t length = 0;
    double* values = nullptr;
    fftw_complex *spectrum = nullptr, *other = nullptr;
    fftw_plan forward = nullptr, forwardOther = nullptr, backward = nullptr;

    void prepare(std::size_t n)
    {
        if (n == length) return;
        release();
        values = fftw_alloc_real(n);
        spectrum = fftw_alloc_complex(n / 2 + 1);
        other = fftw_alloc_complex(n / 2 + 1);
        if (!values || !spectrum || !other) throw std::bad_alloc();
        const int size = static_cast<int>(n);
        const std::lock_guard<std::mutex> lock(plannerLock());
        forward = fftw_plan_dft_r2c_1d(size, values, spectrum, kPlannerFlags);
        forwardOther = fftw_plan_dft_r2c_1d(size, values, other, kPlannerFlags);
        backward = fftw_plan_dft_c2r_1d(size, spectrum, values, kPlannerFlags);
        if (!forward || !forwardOther || !backward) throw std::runtime_error("FFTW made no plan for the transforms");
        length = n;
    }
    void release()
    {
        if (forward || forwardOther || backward) {
            const std::lock_guard<std::mutex> lock(plannerLock());
            for (fftw_plan* p : {&forward, &forwardOther, &backward})
                if (*p) fftw_destroy_plan(*p), *p = nullptr;
        }
        fftw_free(values), fftw_free(spectrum), fftw_free(other);
        values = nullptr, spectrum = other = nullptr;
        length = 0;
    }
};

#else
struct CouplingConvolution::Transforms {
    void release() {}
};
#endif

void CouplingConvolution::TransformsDeleter::operator()(Transforms* t) const
{
    t->release();
    delete t;
}

int vectorLanes(simd::VectorWidth width)
{
#if defined(QELT_CONVOLUTION_AVX2)
    if (width >= simd::VectorWidth::Avx512 && kHasAvx512) return 8;
    if (width >= simd::VectorWidth::Avx && kHasAvx2) return 4;
#else
    (void)width;
#endif
#if defined(__GNUC__)
    return 2;
#else
    return 1;
#endif
}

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
                              std::span<double> ydot, simd::VectorWidth width)
{
    lanes_ = vectorLanes(width);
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
    // The chains formed from bins i and j by s = i + j (of length s + 2), by s.
    const Index sLo = aLo + bLo, sHi = aHi + bHi;
    byLength_.resize(static_cast<std::size_t>(sHi - sLo + 1));
    if (byTransforms(aHi - aLo + 1, bHi - bLo + 1, same))
        exactByTransform(B, same, aLo, aHi, bLo, bHi);
    else
        directSums(B, same, exact, aLo, aHi, bLo, bHi);
    placeByLength(grid, sLo, sHi);
}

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

// The sums by length as the circular convolution of the two arms, padded with zeros to a power
// of two at least as long as the sums (so that none wraps round): forward transforms, their
// product, the backward transform. Each sum then carries a rounding error of at most a few
// units of the last place of the transforms' values, which spreads evenly over all lengths:
// about eps |a|_1 |b|_2 (the largest value of the product spectrum times the norm the inverse
// transform keeps), whatever the sum's own size. A sum at or below kTransformNoise times that
// bound is taken as zero: lengths whose chains lie below about 1e-14 of the largest sum,
// which no trace resolves, keep none of this rounding (a sum that is its own rounding could be
// negative). The chains and segments of every larger sum are as exact as the direct sums'.
#if defined(QELT_HAVE_FFTW)
void CouplingConvolution::exactByTransform(const Arm& B, bool same, Index aLo, Index aHi, Index bLo, Index bHi)
{
    const Index na = aHi - aLo + 1, nb = bHi - bLo + 1;
    std::size_t n = 64;
    while (n < static_cast<std::size_t>(na + nb - 1)) n *= 2;
    if (!transforms_) transforms_.reset(new Transforms);
    Transforms& t = *transforms_;
    t.prepare(n);
    const std::size_t half = n / 2 + 1;
    // An arm into the transform's input, zeros after it; its 1- and 2-norms.
    const auto load = [&](const double* chains, Index lo, Index count, double& l1, double& l2) {
        l1 = 0, l2 = 0;
        for (Index i = 0; i < count; ++i) {
            const double v = chains[lo + i];
            t.values[i] = v;
            l1 += std::abs(v), l2 += v * v;
        }
        std::fill(t.values + count, t.values + n, 0.0);
        l2 = std::sqrt(l2);
    };
    double l1a = 0, l2a = 0, l1b = 0, l2b = 0;
    load(a_.chains.data(), aLo, na, l1a, l2a);
    fftw_execute(t.forward);
    fftw_complex* p = t.spectrum;
    if (same) {
        l1b = l1a, l2b = l2a;
        for (std::size_t k = 0; k < half; ++k) {
            const double re = p[k][0], im = p[k][1];
            p[k][0] = re * re - im * im;
            p[k][1] = 2.0 * re * im;
        }
    } else {
        load(B.chains.data(), bLo, nb, l1b, l2b);
        fftw_execute(t.forwardOther);
        const fftw_complex* q = t.other;
        for (std::size_t k = 0; k < half; ++k) {
            const double re = p[k][0] * q[k][0] - p[k][1] * q[k][1];
            const double im = p[k][0] * q[k][1] + p[k][1] * q[k][0];
            p[k][0] = re, p[k][1] = im;
        }
    }
    fftw_execute(t.backward);  // (FFTW's backward transform is not normalized: n times the sums)
    const double scale = 1.0 / static_cast<double>(n);
    const double floor = kTransformNoise * std::numeric_limits<double>::epsilon() * std::min(l1a * l2b, l2a * l1b);
    for (Index s = 0; s < na + nb - 1; ++s) {
        const double v = t.values[s] * scale;
        byLength_[static_cast<std::size_t>(s)] = std::abs(v) > floor ? v : 0.0;
    }
}
#else
void CouplingConvolution::exactByTransform(const Arm& B, bool same, Index aLo, Index aHi, Index bLo, Index bHi)
{
    directSums(B, same, static_cast<Index>(a_.chains.size()), aLo, aHi, bLo, bHi);  // (byTransforms says no)
}
#endif

void CouplingConvolution::placeByLength(const ChainLengthGrid& grid, Index sLo, Index sHi)
{
    const auto exact = static_cast<Index>(grid.options().exactLength);
    // Each length to its bin, above the exact lengths shared between the two enclosing pivots
    // (the share is linear in the length, so summing by length first gives the same as pair by
    // pair), at or above the last pivot wholly in the last bin.
    const double* x = grid.pivots().data();
    const std::size_t lastBin = grid.size() - 1;
    double* out = joined_.data();
    auto k = static_cast<std::size_t>(exact - 1);
    // Lengths up to the exact bound to their own bins (adding a length's zero sum changes
    // nothing: the bins hold no -0).
    const Index sExact = std::min(sHi, exact - 2);
    const double* sums = byLength_.data() - sLo;
    for (Index s = sLo; s <= sExact; ++s) out[s + 1] += sums[s];
    for (Index s = std::max(sLo, sExact + 1); s <= sHi; ++s) {
        const double v = byLength_[static_cast<std::size_t>(s - sLo)];
        if (v == 0) continue;
        const Index length = s + 2;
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

void CouplingConvolution::RunTable::findGeometricRuns(const ChainLengthGrid& grid)
{
    geometric = 0;
    geometricRuns.clear();
    const double* x = grid.pivots().data();
    const std::size_t bins = grid.size(), exact = static_cast<std::size_t>(exactLength);
    if (bins < exact + 8) return;
    const std::size_t lastBin = bins - 1;
    // From bin g on every spacing is (ratio - 1) times the pivot below it (to rounding).
    const auto spacedGeometrically = [&](std::size_t k) {
        return std::abs((x[k + 1] - x[k]) - x[k] * (ratio - 1.0)) <= 1e-12 * x[k + 1];
    };
    std::size_t g = lastBin;
    while (g > exact && spacedGeometrically(g - 1)) --g;
    // The runs by d of one longer arm high in that part (its partners reach twice its length,
    // some log(2) / log(ratio) bins above it), down to the partners that stay at its own pivot.
    const auto offsetOfTwice = static_cast<std::size_t>(std::ceil(elementary::log(2.0) / elementary::log(ratio)));
    if (lastBin < g + offsetOfTwice + 4) return;
    const std::size_t i = lastBin - offsetOfTwice - 2;
    std::size_t k = i;
    std::vector<GeometricRun> byD;
    for (std::size_t d = 0;; ++d) {
        if (d > i - g) return;  // the part is too short for the runs to end in it
        k = targetOf(x, lastBin, i, k, x[i - d]);
        if (k + 1 > lastBin) return;
        const std::size_t f = k - i;
        if (byD.empty() || byD.back().f != f) byD.push_back({f, d, d, false, false});
        byD.back().dHi = d;
        if (f == 0) break;
    }
    byD.back().unbounded = true;
    firstArm = g;
    for (GeometricRun& r : byD) {
        if (!r.unbounded) firstArm = std::max(firstArm, r.dHi);  // (every partner index i - d at 0 or above)
        r.direct = !r.unbounded && r.dHi - r.dLo + 1 <= kDirectRun;
    }
    geometricRuns.assign(byD.rbegin(), byD.rend());
    geometric = g;
}

void CouplingConvolution::RunTable::extend(const ChainLengthGrid& grid, std::size_t upTo)
{
    const GridOptions& o = grid.options();
    if (!(exactLength == o.exactLength && ratio == o.ratio && maxLength == o.maxLength)) {
        exactLength = o.exactLength, ratio = o.ratio, maxLength = o.maxLength;
        first.clear(), ends.clear(), longRuns.clear(), regular.clear();
        start.assign(1, 0);
        findGeometricRuns(grid);
    }
    const double* x = grid.pivots().data();
    const std::size_t exact = static_cast<std::size_t>(exactLength), lastBin = grid.size() - 1;
    for (std::size_t i = exact + first.size(); i <= upTo; ++i) {
        const double xi = x[i];
        // The target of the shortest partner, and from it the end of every target's partners.
        std::size_t k = targetOf(x, lastBin, i, grid.pivotBelow(xi + x[0]), x[0]);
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
        // From each run on, how many in a row hold more partners than a direct sum takes.
        longRuns.resize(ends.size());
        for (std::size_t r = ends.size(), count = 0; r-- > start.back();) {
            const std::size_t from = r > start.back() ? ends[r - 1] : 0;
            count = ends[r] - from > kDirectRun ? count + 1 : 0;
            longRuns[r] = static_cast<std::uint32_t>(count);
        }
        start.push_back(ends.size());
        // Whether the geometric runs hold i's partners in that part: the first and the last
        // partner of every run land where the run says (the targets fall with d).
        bool ok = geometric > 0 && i >= firstArm && i + geometricRuns.back().f + 1 <= lastBin;
        for (std::size_t r = 0; ok && r < geometricRuns.size(); ++r) {
            const GeometricRun& byD = geometricRuns[r];
            const std::size_t dTop = i - geometric;
            if (byD.dLo > dTop) continue;
            const std::size_t dHi = byD.unbounded ? dTop : std::min(byD.dHi, dTop);
            for (const std::size_t d : {byD.dLo, dHi})
                ok = ok && targetOf(x, lastBin, i, i + byD.f, x[i - d]) == i + byD.f;
        }
        regular.push_back(ok ? 1 : 0);
    }
}

void CouplingConvolution::byLongerArm(const ChainLengthGrid& grid, const Arm& longer, const Arm& shorter, double scale,
                                      bool strict)
{
    const double* x = grid.pivots().data();
    const std::size_t bins = grid.size(), lastBin = bins - 1;
    const auto exact = static_cast<std::size_t>(grid.options().exactLength);
    runs_.extend(grid, longer.hi);
    // Groups of kGroup longer arms, every one regular, whose partners in the geometric part are
    // taken side by side (geometricPairs); here only their partners below it.
    const std::size_t g = runs_.geometric;
    groups_.clear();
    if (g > 0) {
        const std::size_t iMin = std::max({longer.lo, exact, g});
        for (std::size_t i0 = g + (iMin - g + kGroup - 1) / kGroup * kGroup; i0 + kGroup - 1 <= longer.hi;
             i0 += kGroup) {
            bool regular = true;
            for (std::size_t i = i0; i < i0 + kGroup; ++i) regular = regular && runs_.regular[i - exact] != 0;
            if (regular) groups_.push_back(i0);
        }
    }
    // Pairs of two exact lengths were joined by exactPart.
    const ArmRunsArgs args{x,
                           grid.growthShares().data(),
                           longer.chains.data(),
                           shorter.chains.data(),
                           shorter.prefix.data() - 4 * shorter.lo,
                           scale,
                           runs_.first.data(),
                           runs_.start.data(),
                           runs_.ends.data(),
                           runs_.longRuns.data(),
                           exact,
                           lastBin,
                           std::max(longer.lo, exact),
                           longer.hi,
                           shorter.lo,
                           shorter.hi,
                           g,
                           strict,
                           groups_.data(),
                           groups_.size(),
                           joined_.data()};
#if defined(QELT_CONVOLUTION_AVX2)
    if (lanes_ == 8)
        armsOneByOneAvx512(args);
    else if (lanes_ == 4)
        armsOneByOneAvx2(args);
    else
#endif
        armsOneByOne(args);
    if (!groups_.empty()) geometricPairs(grid, longer, shorter, scale, strict);
}

void CouplingConvolution::geometricPairs(const ChainLengthGrid& grid, const Arm& longer, const Arm& shorter,
                                         double scale, bool strict)
{
    // The shorter arm from the geometric bin g on, and its prefix sums from there.
    const std::size_t g = runs_.geometric, bins = shorter.chains.size();
    const std::vector<double>& x = grid.pivots();
    // Kept between calls at the grid's size: written from the shorter arm's first bin (or g) to
    // the last bin a pair reads (the longer arm's, one more for the prefix sums); below the
    // first bin they are 0 (what a call before wrote there is cleared).
    GeometricArm& p = geometricArm_;
    const std::size_t size = grid.size() + 1;
    for (std::vector<double>* v : {&p.chains, &p.n, &p.nErr, &p.s, &p.sErr})
        if (v->size() != size) v->assign(size, 0.0), p.from = size;
    const std::size_t from = std::max(g, shorter.lo), to = std::min(std::max(longer.hi, shorter.hi) + 1, bins);
    for (std::size_t j = p.from; j < from; ++j) p.chains[j] = p.n[j + 1] = p.nErr[j + 1] = p.s[j + 1] = p.sErr[j + 1] = 0;
    p.from = from;
    double n = 0, nErr = 0, sum = 0, sErr = 0;
    for (std::size_t j = from; j < to; ++j) {
        const double v = shorter.chains[j];
        p.chains[j] = v;
        n = accumulate(n, v, nErr);
        sum = accumulate(sum, x[j] * v, sErr);
        p.n[j + 1] = n, p.nErr[j + 1] = nErr, p.s[j + 1] = sum, p.sErr[j + 1] = sErr;
    }
    const GeometricArgs args{x.data(),
                             grid.growthShares().data(),
                             longer.chains.data(),
                             p.chains.data(),
                             p.n.data(),
                             p.nErr.data(),
                             p.s.data(),
                             p.sErr.data(),
                             scale,
                             strict ? std::size_t{1} : std::size_t{0},
                             std::max(shorter.lo, g),
                             shorter.hi,
                             runs_.geometricRuns.data(),
                             runs_.geometricRuns.size(),
                             groups_.data(),
                             groups_.size(),
                             joined_.data()};
#if defined(QELT_CONVOLUTION_AVX2)
    if (lanes_ == 8) return geometricGroupsAvx512(args);
    if (lanes_ == 4) return geometricGroupsAvx2(args);
#endif
    geometricGroups(args);
}

}  // namespace qelt::simulate::distribution
