#include "fast_vector.h"
#include "vector_loop.h"

#include <nvector/nvector_serial.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <new>
#include <stdexcept>
#include <type_traits>

namespace qelt::simulate::distribution {

namespace {

std::size_t length(N_Vector v) { return static_cast<std::size_t>(NV_LENGTH_S(v)); }
double* data(N_Vector v) { return NV_DATA_S(v); }

// z = a x + b y. CVODE's predictor adds its history arrays with a = b = 1 (some 15 sums a step
// at order 5) and its corrector forms differences: those cases skip the products by 1, which
// change nothing (1 x is x, and x + (-1) y is x - y, exactly).
template <bool Avx2>
void linearSum(double a, N_Vector x, double b, N_Vector y, N_Vector z)
{
    return inLoops<Avx2>([&]() QELT_INLINE_LAMBDA -> void {
        const double *xd = data(x), *yd = data(y);
        double* zd = data(z);
        const std::size_t n = length(x);
        if (a == 1.0 && b == 1.0) {
            for (std::size_t i = 0; i < n; ++i) zd[i] = xd[i] + yd[i];
        } else if (a == 1.0 && b == -1.0) {
            for (std::size_t i = 0; i < n; ++i) zd[i] = xd[i] - yd[i];
        } else if (a == 1.0) {
            for (std::size_t i = 0; i < n; ++i) zd[i] = xd[i] + b * yd[i];
        } else if (b == 1.0) {
            for (std::size_t i = 0; i < n; ++i) zd[i] = a * xd[i] + yd[i];
        } else {
            for (std::size_t i = 0; i < n; ++i) zd[i] = a * xd[i] + b * yd[i];
        }
    });
}

void constant(double c, N_Vector z)
{
    double* zd = data(z);
    std::fill(zd, zd + length(z), c);
}

template <bool Avx2>
void product(N_Vector x, N_Vector y, N_Vector z)
{
    return inLoops<Avx2>([&]() QELT_INLINE_LAMBDA -> void {
        const double *xd = data(x), *yd = data(y);
        double* zd = data(z);
        const std::size_t n = length(x);
        for (std::size_t i = 0; i < n; ++i) zd[i] = xd[i] * yd[i];
    });
}

template <bool Avx2>
void quotient(N_Vector x, N_Vector y, N_Vector z)
{
    return inLoops<Avx2>([&]() QELT_INLINE_LAMBDA -> void {
        const double *xd = data(x), *yd = data(y);
        double* zd = data(z);
        const std::size_t n = length(x);
        for (std::size_t i = 0; i < n; ++i) zd[i] = xd[i] / yd[i];
    });
}

template <bool Avx2>
void scale(double c, N_Vector x, N_Vector z)
{
    return inLoops<Avx2>([&]() QELT_INLINE_LAMBDA -> void {
        const double* xd = data(x);
        double* zd = data(z);
        const std::size_t n = length(x);
        if (c == 1.0) {  // a copy (the direct solve's first step): 1 x is x exactly
            if (zd != xd) std::copy(xd, xd + n, zd);
            return;
        }
        for (std::size_t i = 0; i < n; ++i) zd[i] = c * xd[i];
    });
}

template <bool Avx2>
void absolute(N_Vector x, N_Vector z)
{
    return inLoops<Avx2>([&]() QELT_INLINE_LAMBDA -> void {
        const double* xd = data(x);
        double* zd = data(z);
        const std::size_t n = length(x);
        for (std::size_t i = 0; i < n; ++i) zd[i] = std::abs(xd[i]);
    });
}

template <bool Avx2>
void inverse(N_Vector x, N_Vector z)
{
    return inLoops<Avx2>([&]() QELT_INLINE_LAMBDA -> void {
        const double* xd = data(x);
        double* zd = data(z);
        const std::size_t n = length(x);
        for (std::size_t i = 0; i < n; ++i) zd[i] = 1.0 / xd[i];
    });
}

template <bool Avx2>
void addConstant(N_Vector x, double b, N_Vector z)
{
    return inLoops<Avx2>([&]() QELT_INLINE_LAMBDA -> void {
        const double* xd = data(x);
        double* zd = data(z);
        const std::size_t n = length(x);
        for (std::size_t i = 0; i < n; ++i) zd[i] = xd[i] + b;
    });
}

// The sum of term(i) over the values, in four partial sums the compiler can keep side by side.
template <class Term>
QELT_INLINE_LOOP double sumOf(std::size_t n, Term term)
{
    return inFourParts(n, term, [](double a, double b) { return a + b; });
}

template <bool Avx2>
double dotProduct(N_Vector x, N_Vector y)
{
    return inLoops<Avx2>([&]() QELT_INLINE_LAMBDA -> double {
        const double *xd = data(x), *yd = data(y);
        return sumOf(length(x), [&](std::size_t i) { return xd[i] * yd[i]; });
    });
}

template <bool Avx2>
double weightedSquares(N_Vector x, N_Vector w)
{
    return inLoops<Avx2>([&]() QELT_INLINE_LAMBDA -> double {
        const double *xd = data(x), *wd = data(w);
        return sumOf(length(x), [&](std::size_t i) {
            const double v = xd[i] * wd[i];
            return v * v;
        });
    });
}

// A vector's content: the serial library's first (its macros and its own operations read that
// part alone), then the guards of the integration whose vector it is.
struct GuardedContent {
    _N_VectorContent_Serial serial;
    const NormGuards* guards;
};
static_assert(std::is_standard_layout_v<GuardedContent>);

const NormGuards* guardsOf(N_Vector v) { return static_cast<const GuardedContent*>(v->content)->guards; }

// A vector of w's length and operations, with w's guards and no values (as the serial library's
// clone without data): the integrator's vectors are all clones of the first one.
N_Vector cloneEmpty(N_Vector w)
{
    if (!w) return nullptr;
    N_Vector v = N_VNewEmpty(w->sunctx);
    if (!v) return nullptr;
    if (N_VCopyOps(w, v) != 0) {
        N_VDestroy(v);
        return nullptr;
    }
    auto* content = static_cast<GuardedContent*>(std::malloc(sizeof(GuardedContent)));
    if (!content) {
        N_VDestroy(v);
        return nullptr;
    }
    content->serial.length = NV_LENGTH_S(w);
    content->serial.own_data = SUNFALSE;
    content->serial.data = nullptr;
    content->guards = guardsOf(w);
    v->content = content;  // freed by the serial library's N_VDestroy_Serial, as its own
    return v;
}

N_Vector clone(N_Vector w)
{
    N_Vector v = cloneEmpty(w);
    if (!v) return nullptr;
    const std::size_t n = length(w);
    if (n > 0) {
        auto* values = static_cast<double*>(std::malloc(n * sizeof(double)));
        if (!values) {
            N_VDestroy(v);
            return nullptr;
        }
        NV_OWN_DATA_S(v) = SUNTRUE;
        NV_DATA_S(v) = values;
    }
    return v;
}

}  // namespace

// The guards' sums of x (NormGuards) from the values of its bins, x[i] with the chain length
// lengthOf[i] of its bin: four bins (4 S values) at a time into S registers of four partial sums
// of chains and S of segments (value 4 m + l of a block in lane l of register m, so of slot
// (4 m + l) mod S), then the partial sums of each slot added. With weights w (Weighted), the
// same pass also sums the squares of x[i] w[i] (into its own S registers) and returns them.
template <std::size_t S, bool Weighted>
QELT_INLINE_LOOP double slotSums(const double* x, const double* w, const double* lengthOf, std::size_t s,
                                 std::size_t n, double* chains, double* segments)
{
    if constexpr (S > 0) s = S;
    for (std::size_t p = 0; p < s; ++p) chains[p] = segments[p] = 0.0;
    double squares = 0;
    std::size_t i = 0;
#if defined(__GNUC__)
    if constexpr (S > 0) {
        typedef double Lanes __attribute__((vector_size(32)));
        Lanes c[S] = {}, g[S] = {}, q[S] = {};
        for (; i + 4 * S <= n; i += 4 * S)
#pragma GCC unroll 8
            for (std::size_t m = 0; m < S; ++m) {
                Lanes v, len;
                __builtin_memcpy(&v, x + i + 4 * m, sizeof v);
                __builtin_memcpy(&len, lengthOf + i + 4 * m, sizeof len);
                c[m] += v;
                g[m] += len * v;
                if constexpr (Weighted) {
                    Lanes weight;
                    __builtin_memcpy(&weight, w + i + 4 * m, sizeof weight);
                    const Lanes e = v * weight;
                    q[m] += e * e;
                }
            }
        for (std::size_t m = 0; m < S; ++m)
            for (std::size_t l = 0; l < 4; ++l) {
                chains[(4 * m + l) % S] += c[m][l], segments[(4 * m + l) % S] += g[m][l];
                if constexpr (Weighted) squares += q[m][l];
            }
    }
#endif
    for (; i < n; ++i) {
        chains[i % s] += x[i], segments[i % s] += lengthOf[i] * x[i];
        if constexpr (Weighted) squares += (x[i] * w[i]) * (x[i] * w[i]);
    }
    return squares;
}

namespace {

template <bool Avx2>
void guardSumsIn(const double* x, const NormGuards& g, double* chains, double* segments)
{
    return inLoops<Avx2>([&]() QELT_INLINE_LAMBDA -> void {
        withSlots(g.slots, [&](auto size) QELT_INLINE_LAMBDA {
            slotSums<decltype(size)::value, false>(x, nullptr, g.lengthOf, g.slots, g.bins * g.slots, chains, segments);
        });
    });
}

// The guards' sums of x and the sum of the squares of x[i] w[i] over all its `length` values, in
// one pass over the bins.
template <bool Avx2>
double guardedSquares(const double* x, const double* w, const NormGuards& g, double* chains,
                                       double* segments)
{
    return inLoops<Avx2>([&]() QELT_INLINE_LAMBDA -> double {
        const std::size_t inBins = g.bins * g.slots;
        double squares = 0;
        withSlots(g.slots, [&](auto size) QELT_INLINE_LAMBDA {
            squares = slotSums<decltype(size)::value, true>(x, w, g.lengthOf, g.slots, inBins, chains, segments);
        });
        for (std::size_t i = inBins; i < g.length; ++i) squares += (x[i] * w[i]) * (x[i] * w[i]);
        return squares;
    });
}

template <bool Avx2>
bool errorWeightsIn(const double* y, const double* absTol, double relTol, std::size_t n, double* w)
{
    return inLoops<Avx2>([&]() QELT_INLINE_LAMBDA -> bool {
        std::uint64_t notPositive = 0;  // (counted in integers, which the compiler may add in any order)
        for (std::size_t i = 0; i < n; ++i) {
            const double tol = relTol * std::abs(y[i]) + absTol[i];
            notPositive += tol > 0 ? 0 : 1;
            w[i] = 1.0 / tol;
        }
        return notPositive == 0;
    });
}

}  // namespace

void guardSums(const double* x, const NormGuards& guards, double* chains, double* segments)
{
    if (avx2Loops(guards.width)) return guardSumsIn<true>(x, guards, chains, segments);
    guardSumsIn<false>(x, guards, chains, segments);
}

bool errorWeights(const double* y, const double* absTol, double relTol, std::size_t n, double* w, simd::VectorWidth width)
{
    if (avx2Loops(width)) return errorWeightsIn<true>(y, absTol, relTol, n, w);
    return errorWeightsIn<false>(y, absTol, relTol, n, w);
}

namespace {

template <bool Avx2>
double weightedRms(N_Vector x, N_Vector w)
{
    const NormGuards* g = guardsOf(x);
    if (!g || g->slots == 0 || length(x) != g->length) return std::sqrt(weightedSquares<Avx2>(x, w) / static_cast<double>(length(x)));
    double chains[kMaxGuardedSlots], segments[kMaxGuardedSlots];
    const double rms = std::sqrt(guardedSquares<Avx2>(data(x), data(w), *g, chains, segments) / static_cast<double>(g->counted));
    double largest = rms;
    for (std::size_t p = 0; p < g->slots; ++p)
        largest = std::max({largest, std::abs(chains[p]) * g->weights[2 * p], std::abs(segments[p]) * g->weights[2 * p + 1]});
    return largest;
}

template <bool Avx2>
double maxNorm(N_Vector x)
{
    return inLoops<Avx2>([&]() QELT_INLINE_LAMBDA -> double {
        const double* xd = data(x);
        const std::size_t n = length(x);
        double m = 0;
        for (std::size_t i = 0; i < n; ++i) m = std::max(m, std::abs(xd[i]));
        return m;
    });
}

template <bool Avx2>
double minimum(N_Vector x)
{
    return inLoops<Avx2>([&]() QELT_INLINE_LAMBDA -> double {
        const double* xd = data(x);
        const std::size_t n = length(x);
        double m = n > 0 ? xd[0] : 0.0;
        for (std::size_t i = 1; i < n; ++i) m = std::min(m, xd[i]);
        return m;
    });
}

template <bool Avx2>
void compare(double c, N_Vector x, N_Vector z)
{
    return inLoops<Avx2>([&]() QELT_INLINE_LAMBDA -> void {
        const double* xd = data(x);
        double* zd = data(z);
        const std::size_t n = length(x);
        for (std::size_t i = 0; i < n; ++i) zd[i] = std::abs(xd[i]) >= c ? 1.0 : 0.0;
    });
}

template <bool Avx2>
int linearCombination(int nv, double* c, N_Vector* x, N_Vector z)
{
    return inLoops<Avx2>([&]() QELT_INLINE_LAMBDA -> int {
        if (nv < 1) return -1;
        double* zd = data(z);
        const std::size_t n = length(z);
        // z may be x[0]: scale it in place first, then add the others.
        const double* x0 = data(x[0]);
        for (std::size_t i = 0; i < n; ++i) zd[i] = c[0] * x0[i];
        for (int k = 1; k < nv; ++k) {
            const double* xd = data(x[k]);
            const double ck = c[k];
            for (std::size_t i = 0; i < n; ++i) zd[i] += ck * xd[i];
        }
        return 0;
    });
}

template <bool Avx2>
int scaleAddMulti(int nv, double* a, N_Vector x, N_Vector* y, N_Vector* z)
{
    return inLoops<Avx2>([&]() QELT_INLINE_LAMBDA -> int {
        const double* xd = data(x);
        const std::size_t n = length(x);
        for (int k = 0; k < nv; ++k) {
            const double *yd = data(y[k]), ak = a[k];
            double* zd = data(z[k]);
            for (std::size_t i = 0; i < n; ++i) zd[i] = ak * xd[i] + yd[i];
        }
        return 0;
    });
}

template <bool Avx2>
int dotProductMulti(int nv, N_Vector x, N_Vector* y, double* d)
{
    for (int k = 0; k < nv; ++k) d[k] = dotProduct<Avx2>(x, y[k]);
    return 0;
}

}  // namespace

const NormGuards* normGuardsOf(N_Vector v) { return guardsOf(v); }

namespace {

template <bool Avx2>
void setOperations(N_Vector_Ops o)
{
    o->nvclone = clone;
    o->nvcloneempty = cloneEmpty;
    o->nvlinearsum = linearSum<Avx2>;
    o->nvconst = constant;
    o->nvprod = product<Avx2>;
    o->nvdiv = quotient<Avx2>;
    o->nvscale = scale<Avx2>;
    o->nvabs = absolute<Avx2>;
    o->nvinv = inverse<Avx2>;
    o->nvaddconst = addConstant<Avx2>;
    o->nvdotprod = dotProduct<Avx2>;
    o->nvdotprodlocal = dotProduct<Avx2>;
    o->nvmaxnorm = maxNorm<Avx2>;
    o->nvmaxnormlocal = maxNorm<Avx2>;
    o->nvwrmsnorm = weightedRms<Avx2>;
    o->nvwsqrsumlocal = weightedSquares<Avx2>;
    o->nvmin = minimum<Avx2>;
    o->nvminlocal = minimum<Avx2>;
    o->nvcompare = compare<Avx2>;
    o->nvlinearcombination = linearCombination<Avx2>;
    o->nvscaleaddmulti = scaleAddMulti<Avx2>;
    o->nvdotprodmulti = dotProductMulti<Avx2>;
}

}  // namespace

void useFastSerialOperations(N_Vector v, simd::VectorWidth width, const NormGuards* guards)
{
    // The serial library's content of v, moved into one that also holds the guards.
    auto* content = static_cast<GuardedContent*>(std::malloc(sizeof(GuardedContent)));
    if (!content) throw std::bad_alloc();
    content->serial = *static_cast<N_VectorContent_Serial>(v->content);
    content->guards = guards;
    std::free(v->content);
    v->content = content;
    if (avx2Loops(width))
        setOperations<true>(v->ops);
    else
        setOperations<false>(v->ops);
}

}  // namespace qelt::simulate::distribution
