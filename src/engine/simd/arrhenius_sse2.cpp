// The two-element kernels of the rate constants and the powers (SSE2, the x86-64 baseline).
#include <emmintrin.h>
#include <sleef.h>

#include "engine/simd/arrhenius_blocks.h"

namespace qelt::engine::simd {
namespace {

struct Sse2 {
    using Vec = __m128d;
    static constexpr int kWidth = 2;
    static Vec broadcast(double v) { return _mm_set1_pd(v); }
    /// The first r (1 or 2) lanes from p, the other zero.
    static Vec load(const double* p, int r) { return r == kWidth ? _mm_loadu_pd(p) : _mm_load_sd(p); }
    /// The first r lanes to p.
    static void store(double* p, Vec v, int r)
    {
        if (r == kWidth)
            _mm_storeu_pd(p, v);
        else
            _mm_store_sd(p, v);
    }
    static Vec sub(Vec a, Vec b) { return _mm_sub_pd(a, b); }
    static Vec mul(Vec a, Vec b) { return _mm_mul_pd(a, b); }
    static Vec div(Vec a, Vec b) { return _mm_div_pd(a, b); }
    static Vec neg(Vec v) { return _mm_xor_pd(v, _mm_set1_pd(-0.0)); }
    static Vec exp(Vec v) { return Sleef_cinz_expd2_u10sse2(v); }
    static Vec pow(Vec c, Vec a) { return Sleef_cinz_powd2_u10sse2(c, a); }
    /// zero where a or b is zero (either sign); otherwise notZero.
    static Vec selectWhereZero(Vec a, Vec b, Vec zero, Vec notZero)
    {
        const Vec m = _mm_or_pd(_mm_cmpeq_pd(a, _mm_setzero_pd()), _mm_cmpeq_pd(b, _mm_setzero_pd()));
        return _mm_or_pd(_mm_and_pd(m, zero), _mm_andnot_pd(m, notZero));
    }
};

}  // namespace

void arrheniusSse2(double x, const ArrheniusArrays* arrays, std::int64_t count)
{
    arrheniusBlocks<Sse2>(x, arrays, count);
}

void powersSse2(const double* c, const double* a, double* out, std::int64_t n) { powerBlocks<Sse2>(c, a, out, n); }

}  // namespace qelt::engine::simd
