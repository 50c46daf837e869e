// The coupling convolution's pairs in the geometric part of the grid, eight longer arms at a
// time side by side in vector registers, by the runs of partners that every such arm shares.
#include "convolution.h"
#include "convolution_internal.h"

#include <algorithm>
#include <utility>

namespace qelt::simulate::distribution {

using detail::accumulate;
using detail::kGroup;
using detail::loadLanes;
#if defined(__GNUC__)
using detail::LanesOf;
#endif

namespace {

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

}  // namespace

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
