#include "convolution.h"

#include <algorithm>
#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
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

// to[n] += f * from[n] for n < count, two at a time where the processor has SSE2 (the same
// products and sums either way).
void addScaled(double* to, const double* from, double f, std::size_t count)
{
    std::size_t n = 0;
#if defined(__SSE2__)
    const __m128d factor = _mm_set1_pd(f);
    for (; n + 4 <= count; n += 4) {
        const __m128d t0 = _mm_add_pd(_mm_loadu_pd(to + n), _mm_mul_pd(factor, _mm_loadu_pd(from + n)));
        const __m128d t1 = _mm_add_pd(_mm_loadu_pd(to + n + 2), _mm_mul_pd(factor, _mm_loadu_pd(from + n + 2)));
        _mm_storeu_pd(to + n, t0);
        _mm_storeu_pd(to + n + 2, t1);
    }
#endif
    for (; n < count; ++n) to[n] += f * from[n];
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

    // Both arms and their sum exact lengths: chains of lengths i + 1 and j + 1 give one of
    // i + j + 2, the chains of bin i + j + 1. With itself, each unordered pair once, twice over.
    for (std::size_t i = a_.lo; i <= a_.hi && i + 1 < exact; ++i) {
        const double ai = a_.chains[i];
        if (ai == 0) continue;
        const std::size_t jLimit = std::min(same ? i : B.hi + 1, exact - 1 - i);  // j < jLimit
        if (same && 2 * i + 1 < exact) out[2 * i + 1] += ai * ai;
        if (jLimit <= B.lo) continue;
        const double f = same ? 2.0 * ai : ai;
        addScaled(out + i + 1 + B.lo, B.chains.data() + B.lo, f, jLimit - B.lo);
    }

    // Every other pair from its longer arm.
    a_.buildPrefix(x);
    if (same) {
        byLongerArm(grid, a_, a_, 2.0, true);
        for (std::size_t i = a_.lo; i <= a_.hi; ++i) {  // each bin with itself, where not done above
            const double ai = a_.chains[i];
            if (ai == 0 || 2 * i + 1 < exact) continue;
            const auto p = grid.place(2.0 * x[i]);
            out[p.bin] += p.share * ai * ai;
            if (p.share < 1.0) out[p.bin + 1] += (1.0 - p.share) * ai * ai;
        }
    } else {
        b_.buildPrefix(x);
        byLongerArm(grid, a_, b_, 1.0, false);
        byLongerArm(grid, b_, a_, 1.0, true);
    }

    for (std::size_t k = first; k <= last; ++k) ydot[k * slots + c] += coef * out[k];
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
    std::size_t kFirst = 0;  // target of the first partner of the i before (0: none yet)
    for (std::size_t i = longer.lo; i <= longer.hi; ++i) {
        const double li = scale * longer.chains[i];
        if (li == 0 || (strict && i == 0)) continue;
        const std::size_t jEnd = std::min(shorter.hi, strict ? i - 1 : i);
        // Partners whose sum with i is an exact length were joined by the discrete convolution.
        const std::size_t jBegin = i + 1 < exact ? std::max(shorter.lo, exact - 1 - i) : shorter.lo;
        if (jBegin > jEnd) continue;
        const double xi = x[i];
        // The pair (i, j) goes to k with x[k] - xi <= x[j] < x[k + 1] - xi.
        // The first target of successive i never falls (by one unit of i the partners' first
        // length falls by at most the unit that xi rises): a few steps from the one before.
        std::size_t j = jBegin, k = kFirst == 0 ? grid.pivotBelow(xi + x[j]) : std::max(kFirst, i);
        while (k > i && x[k] - xi > x[j]) --k;
        while (k < lastBin && x[k + 1] - xi <= x[j]) ++k;
        kFirst = k;
        std::size_t run = 0;  // partners in the run before: the next one is about as long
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
            const std::size_t next = runEnd(x, j, jEnd, j + run, upper);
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
            run = next - j;
            j = next;
            ++k;
            while (k < lastBin && x[k + 1] - xi <= x[j]) ++k;
        }
        out[carriedBin] += carried;
    }
}

}  // namespace qelt::simulate::distribution
