#include "fast_vector.h"
#include "vector_loop.h"

#include <nvector/nvector_serial.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <utility>

namespace qelt::simulate::distribution {

namespace {

std::size_t length(N_Vector v) { return static_cast<std::size_t>(NV_LENGTH_S(v)); }
double* data(N_Vector v) { return NV_DATA_S(v); }

// z = a x + b y. CVODE's predictor adds its history arrays with a = b = 1 (some 15 sums a step
// at order 5) and its corrector forms differences: those cases skip the products by 1, which
// change nothing (1 x is x, and x + (-1) y is x - y, exactly).
QELT_VECTOR_LOOP void linearSum(double a, N_Vector x, double b, N_Vector y, N_Vector z)
{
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
}

void constant(double c, N_Vector z)
{
    double* zd = data(z);
    std::fill(zd, zd + length(z), c);
}

QELT_VECTOR_LOOP void product(N_Vector x, N_Vector y, N_Vector z)
{
    const double *xd = data(x), *yd = data(y);
    double* zd = data(z);
    const std::size_t n = length(x);
    for (std::size_t i = 0; i < n; ++i) zd[i] = xd[i] * yd[i];
}

QELT_VECTOR_LOOP void quotient(N_Vector x, N_Vector y, N_Vector z)
{
    const double *xd = data(x), *yd = data(y);
    double* zd = data(z);
    const std::size_t n = length(x);
    for (std::size_t i = 0; i < n; ++i) zd[i] = xd[i] / yd[i];
}

QELT_VECTOR_LOOP void scale(double c, N_Vector x, N_Vector z)
{
    const double* xd = data(x);
    double* zd = data(z);
    const std::size_t n = length(x);
    if (c == 1.0) {  // a copy (the direct solve's first step): 1 x is x exactly
        if (zd != xd) std::copy(xd, xd + n, zd);
        return;
    }
    for (std::size_t i = 0; i < n; ++i) zd[i] = c * xd[i];
}

QELT_VECTOR_LOOP void absolute(N_Vector x, N_Vector z)
{
    const double* xd = data(x);
    double* zd = data(z);
    const std::size_t n = length(x);
    for (std::size_t i = 0; i < n; ++i) zd[i] = std::abs(xd[i]);
}

QELT_VECTOR_LOOP void inverse(N_Vector x, N_Vector z)
{
    const double* xd = data(x);
    double* zd = data(z);
    const std::size_t n = length(x);
    for (std::size_t i = 0; i < n; ++i) zd[i] = 1.0 / xd[i];
}

QELT_VECTOR_LOOP void addConstant(N_Vector x, double b, N_Vector z)
{
    const double* xd = data(x);
    double* zd = data(z);
    const std::size_t n = length(x);
    for (std::size_t i = 0; i < n; ++i) zd[i] = xd[i] + b;
}

// The sum of term(i) over the values, in four partial sums the compiler can keep side by side.
template <class Term>
QELT_INLINE_LOOP double sumOf(std::size_t n, Term term)
{
    return inFourParts(n, term, [](double a, double b) { return a + b; });
}

QELT_VECTOR_LOOP double dotProduct(N_Vector x, N_Vector y)
{
    const double *xd = data(x), *yd = data(y);
    return sumOf(length(x), [&](std::size_t i) { return xd[i] * yd[i]; });
}

QELT_VECTOR_LOOP double weightedSquares(N_Vector x, N_Vector w)
{
    const double *xd = data(x), *wd = data(w);
    return sumOf(length(x), [&](std::size_t i) {
        const double v = xd[i] * wd[i];
        return v * v;
    });
}

double weightedRms(N_Vector x, N_Vector w) { return std::sqrt(weightedSquares(x, w) / static_cast<double>(length(x))); }

QELT_VECTOR_LOOP double maxNorm(N_Vector x)
{
    const double* xd = data(x);
    const std::size_t n = length(x);
    double m = 0;
    for (std::size_t i = 0; i < n; ++i) m = std::max(m, std::abs(xd[i]));
    return m;
}

QELT_VECTOR_LOOP double minimum(N_Vector x)
{
    const double* xd = data(x);
    const std::size_t n = length(x);
    double m = n > 0 ? xd[0] : 0.0;
    for (std::size_t i = 1; i < n; ++i) m = std::min(m, xd[i]);
    return m;
}

QELT_VECTOR_LOOP void compare(double c, N_Vector x, N_Vector z)
{
    const double* xd = data(x);
    double* zd = data(z);
    const std::size_t n = length(x);
    for (std::size_t i = 0; i < n; ++i) zd[i] = std::abs(xd[i]) >= c ? 1.0 : 0.0;
}

QELT_VECTOR_LOOP int linearCombination(int nv, double* c, N_Vector* x, N_Vector z)
{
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
}

QELT_VECTOR_LOOP int scaleAddMulti(int nv, double* a, N_Vector x, N_Vector* y, N_Vector* z)
{
    const double* xd = data(x);
    const std::size_t n = length(x);
    for (int k = 0; k < nv; ++k) {
        const double *yd = data(y[k]), ak = a[k];
        double* zd = data(z[k]);
        for (std::size_t i = 0; i < n; ++i) zd[i] = ak * xd[i] + yd[i];
    }
    return 0;
}

int dotProductMulti(int nv, N_Vector x, N_Vector* y, double* d)
{
    for (int k = 0; k < nv; ++k) d[k] = dotProduct(x, y[k]);
    return 0;
}

// Vectors standing for a whole state (newVectorInState), shared by a vector and its clones (the
// last one destroyed frees it): its length, and the order in which its sum of squares
// (inFourParts over the whole state) takes the values' squares. Part j of that sum gains the
// squares of values rounds[4 r + j] round by round, then those of rest[j], each in the order of
// their places; the constant values' squares are zeros (no error) and change no part.
// The first rounds repeat a pattern of `period` rounds (1 to 8) `repeats` times, each time
// `shift` values further (the populations of a few bins), so that their indices need not be read.
struct WholeState {
    std::size_t length = 0;
    std::vector<std::uint32_t> rounds;
    std::array<std::vector<std::uint32_t>, 4> rest;
    std::size_t period = 0, repeats = 0;
    std::uint32_t shift = 0;
    long vectors = 0;
};

// A serial vector's content with the whole state beside it. The serial library's accessors (and
// data() and length() here) read the first member as their own content.
struct ContentInState {
    _N_VectorContent_Serial serial;
    WholeState* whole;
};

WholeState& wholeOf(N_Vector v) { return *static_cast<ContentInState*>(v->content)->whole; }

// The weighted squares of the whole state: the same sum to the bit as over a vector of the
// whole state with zeros at the constant values, for adding a zero to a sum of squares changes
// nothing. The four parts' chains of additions run side by side, round by round.
QELT_VECTOR_LOOP double weightedSquaresInState(N_Vector x, N_Vector w)
{
    const WholeState& whole = wholeOf(x);
    const double *xd = data(x), *wd = data(w);
    const auto square = [&](std::uint32_t i) QELT_INLINE_LAMBDA {
        const double v = xd[i] * wd[i];
        return v * v;
    };
    double part[4] = {0, 0, 0, 0};
    const std::uint32_t* at = whole.rounds.data();
    withSlots(whole.period, [&](auto size) QELT_INLINE_LAMBDA {
        constexpr std::size_t R = decltype(size)::value;
        if constexpr (R > 0) {
            std::uint32_t pattern[4 * R];
            for (std::size_t i = 0; i < 4 * R; ++i) pattern[i] = at[i];
            std::uint32_t base = 0;
            for (std::size_t q = 0; q < whole.repeats; ++q, base += whole.shift)
#pragma GCC unroll 8
                for (std::size_t r = 0; r < R; ++r)
#pragma GCC unroll 4
                    for (std::size_t j = 0; j < 4; ++j) part[j] += square(base + pattern[4 * r + j]);
        }
    });
    const std::size_t n = whole.rounds.size();
    for (std::size_t r = 4 * whole.period * whole.repeats; r < n; r += 4)
        for (std::size_t j = 0; j < 4; ++j) part[j] += square(at[r + j]);
    for (std::size_t j = 0; j < 4; ++j)
        for (const std::uint32_t i : whole.rest[j]) part[j] += square(i);
    return (part[0] + part[1]) + (part[2] + part[3]);
}

double weightedRmsInState(N_Vector x, N_Vector w)
{
    return std::sqrt(weightedSquaresInState(x, w) / static_cast<double>(wholeOf(x).length));
}

N_Vector cloneEmptyInState(N_Vector w)
{
    N_Vector v = N_VNewEmpty(w->sunctx);
    if (!v) return nullptr;
    if (N_VCopyOps(w, v) != 0) {
        N_VFreeEmpty(v);
        return nullptr;
    }
    WholeState& whole = wholeOf(w);
    v->content = new ContentInState{{static_cast<sunindextype>(length(w)), SUNFALSE, nullptr}, &whole};
    ++whole.vectors;
    return v;
}

N_Vector cloneInState(N_Vector w)
{
    N_Vector v = cloneEmptyInState(w);
    if (!v) return nullptr;
    auto* c = static_cast<ContentInState*>(v->content);
    c->serial.data = new double[length(w)];
    c->serial.own_data = SUNTRUE;
    return v;
}

void destroyInState(N_Vector v)
{
    if (!v) return;
    if (auto* c = static_cast<ContentInState*>(v->content)) {
        if (c->serial.own_data) delete[] c->serial.data;
        if (--c->whole->vectors == 0) delete c->whole;
        delete c;
        v->content = nullptr;
    }
    N_VFreeEmpty(v);
}

}  // namespace

N_Vector newVectorInState(SUNContext ctx, std::size_t wholeLength, std::vector<std::size_t> places)
{
    if (places.size() > UINT32_MAX) throw std::invalid_argument("too many values for a vector in a whole state");
    for (std::size_t i = 0; i < places.size(); ++i)
        if (places[i] >= wholeLength || (i > 0 && places[i] <= places[i - 1]))
            throw std::invalid_argument("the values' places must increase within the whole state");
    // The serial vector's own operations (its data and length accessors among them), the
    // arithmetic replaced, and clones that keep the whole state.
    N_Vector serial = N_VNewEmpty_Serial(0, ctx);
    N_Vector v = serial ? N_VNewEmpty(ctx) : nullptr;
    if (!v || N_VCopyOps(serial, v) != 0) {
        if (v) N_VFreeEmpty(v);
        if (serial) N_VDestroy(serial);
        throw std::runtime_error("a vector of the integrator could not be created");
    }
    N_VDestroy(serial);
    const std::size_t n = places.size();
    auto* whole = new WholeState;
    whole->length = wholeLength;
    whole->vectors = 1;
    std::array<std::vector<std::uint32_t>, 4> parts;
    for (std::size_t i = 0; i < n; ++i) parts[partOf(places[i], wholeLength)].push_back(static_cast<std::uint32_t>(i));
    std::size_t rounds = n;
    for (const auto& p : parts) rounds = std::min(rounds, p.size());
    for (std::size_t r = 0; r < rounds; ++r)
        for (std::size_t j = 0; j < 4; ++j) whole->rounds.push_back(parts[j][r]);
    for (std::size_t j = 0; j < 4; ++j)
        whole->rest[j].assign(parts[j].begin() + static_cast<std::ptrdiff_t>(rounds), parts[j].end());
    // The pattern of rounds that repeats, shifted, over the most rounds from the first one.
    const auto& at = whole->rounds;
    for (std::size_t period = 1; period <= 8 && 2 * period <= rounds; ++period) {
        const std::uint32_t shift = at[4 * period] - at[0];
        std::size_t r = period;
        while (r < rounds && [&] {
            for (std::size_t j = 0; j < 4; ++j)
                if (at[4 * r + j] != at[4 * (r - period) + j] + shift) return false;
            return true;
        }())
            ++r;
        if (r / period >= 2 && r / period * period > whole->repeats * whole->period)
            whole->period = period, whole->repeats = r / period, whole->shift = shift;
    }
    v->content = new ContentInState{{static_cast<sunindextype>(n), SUNTRUE, new double[n]}, whole};
    useFastSerialOperations(v);
    v->ops->nvclone = cloneInState;
    v->ops->nvcloneempty = cloneEmptyInState;
    v->ops->nvdestroy = destroyInState;
    v->ops->nvwrmsnorm = weightedRmsInState;
    v->ops->nvwsqrsumlocal = weightedSquaresInState;
    return v;
}

void useFastSerialOperations(N_Vector v)
{
    N_Vector_Ops o = v->ops;
    o->nvlinearsum = linearSum;
    o->nvconst = constant;
    o->nvprod = product;
    o->nvdiv = quotient;
    o->nvscale = scale;
    o->nvabs = absolute;
    o->nvinv = inverse;
    o->nvaddconst = addConstant;
    o->nvdotprod = dotProduct;
    o->nvdotprodlocal = dotProduct;
    o->nvmaxnorm = maxNorm;
    o->nvmaxnormlocal = maxNorm;
    o->nvwrmsnorm = weightedRms;
    o->nvwsqrsumlocal = weightedSquares;
    o->nvmin = minimum;
    o->nvminlocal = minimum;
    o->nvcompare = compare;
    o->nvlinearcombination = linearCombination;
    o->nvscaleaddmulti = scaleAddMulti;
    o->nvdotprodmulti = dotProductMulti;
}

}  // namespace qelt::simulate::distribution
