// The eight-element kernels of the rate constants and the powers (AVX-512 foundation).
#include <immintrin.h>
#include <sleef.h>

#include "engine/simd/arrhenius_blocks.h"

namespace qelt::engine::simd {
namespace {

struct Avx512 {
    using Vec = __m512d;
    static constexpr int kWidth = 8;
    static Vec broadcast(double v) { return _mm512_set1_pd(v); }
    static __mmask8 lanes(int r) { return static_cast<__mmask8>((1u << r) - 1u); }
    /// The first r (1 to 8) lanes from p, the other zero; nothing past them is read.
    static Vec load(const double* p, int r)
    {
        return r == kWidth ? _mm512_loadu_pd(p) : _mm512_maskz_loadu_pd(lanes(r), p);
    }
    /// The first r lanes to p.
    static void store(double* p, Vec v, int r)
    {
        if (r == kWidth)
            _mm512_storeu_pd(p, v);
        else
            _mm512_mask_storeu_pd(p, lanes(r), v);
    }
    static Vec sub(Vec a, Vec b) { return _mm512_sub_pd(a, b); }
    static Vec mul(Vec a, Vec b) { return _mm512_mul_pd(a, b); }
    static Vec div(Vec a, Vec b) { return _mm512_div_pd(a, b); }
    static Vec neg(Vec v)
    {
        return _mm512_castsi512_pd(
            _mm512_xor_si512(_mm512_castpd_si512(v), _mm512_set1_epi64(static_cast<long long>(0x8000000000000000ULL))));
    }
    static Vec exp(Vec v) { return Sleef_cinz_expd8_u10avx512fnofma(v); }
    static Vec pow(Vec c, Vec a) { return Sleef_cinz_powd8_u10avx512fnofma(c, a); }
    /// zero where a or b is zero (either sign); otherwise notZero.
    static Vec selectWhereZero(Vec a, Vec b, Vec zero, Vec notZero)
    {
        const Vec z = _mm512_setzero_pd();
        const __mmask8 m =
            static_cast<__mmask8>(_mm512_cmp_pd_mask(a, z, _CMP_EQ_OQ) | _mm512_cmp_pd_mask(b, z, _CMP_EQ_OQ));
        return _mm512_mask_blend_pd(m, notZero, zero);
    }
};

}  // namespace

void arrheniusAvx512(double x, const ArrheniusArrays* arrays, std::int64_t count)
{
    arrheniusBlocks<Avx512>(x, arrays, count);
}

void powersAvx512(const double* c, const double* a, double* out, std::int64_t n) { powerBlocks<Avx512>(c, a, out, n); }

}  // namespace qelt::engine::simd
