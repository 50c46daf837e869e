// The coupling convolution's pairs by their longer arm above the exact lengths: the runs of
// partners from the run table, one by one or several side by side in vector registers.
#include "convolution.h"
#include "convolution_internal.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace qelt::simulate::distribution {

using detail::addToLanes;
using detail::kDirectRun;
using detail::kGroup;
using detail::loadLanes;
#if defined(__GNUC__)
using detail::LanesOf;
#endif

namespace {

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

// v moved up one lane into `up`, lane 0 taking the last lane of `below` (by reference, as
// loadLanes and addToLanes).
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

}  // namespace qelt::simulate::distribution
