// The coupling convolution's pairs of two exact lengths: the choice between the direct sums
// (convolution_direct_sums.cpp) and FFTW's transforms, the transforms with their plans under the
// planner's lock, and each length's sum placed on the grid.
#include "convolution.h"
#include "convolution_internal.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <new>
#include <stdexcept>

#if defined(QELT_HAVE_FFTW)
#include <fftw3.h>
#endif

namespace qelt::simulate::distribution {

using detail::Index;

namespace {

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

}  // namespace qelt::simulate::distribution
