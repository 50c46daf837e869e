// The four-element kernels of the rate constants and the powers (AVX).
#include <immintrin.h>
#include <sleef.h>

#include "engine/simd/arrhenius_blocks.h"

namespace qelt::engine::simd {
namespace {

struct Avx {
    using Vec = __m256d;
    static constexpr int kWidth = 4;
    static Vec broadcast(double v) { return _mm256_set1_pd(v); }
    /// Lanes 0..r-1 selected: the sign bit of each of four 64-bit words.
    static __m256i lanes(int r)
    {
        static constexpr long long kMask[8] = {-1, -1, -1, -1, 0, 0, 0, 0};
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kMask + kWidth - r));
    }
    /// The first r (1 to 4) lanes from p, the other zero; nothing past them is read.
    static Vec load(const double* p, int r)
    {
        return r == kWidth ? _mm256_loadu_pd(p) : _mm256_maskload_pd(p, lanes(r));
    }
    /// The first r lanes to p.
    static void store(double* p, Vec v, int r)
    {
        if (r == kWidth)
            _mm256_storeu_pd(p, v);
        else
            _mm256_maskstore_pd(p, lanes(r), v);
    }
    static Vec sub(Vec a, Vec b) { return _mm256_sub_pd(a, b); }
    static Vec mul(Vec a, Vec b) { return _mm256_mul_pd(a, b); }
    static Vec div(Vec a, Vec b) { return _mm256_div_pd(a, b); }
    static Vec neg(Vec v) { return _mm256_xor_pd(v, _mm256_set1_pd(-0.0)); }
    static Vec exp(Vec v) { return Sleef_cinz_expd4_u10avx(v); }
    static Vec pow(Vec c, Vec a) { return Sleef_cinz_powd4_u10avx(c, a); }
    /// zero where a or b is zero (either sign); otherwise notZero.
    static Vec selectWhereZero(Vec a, Vec b, Vec zero, Vec notZero)
    {
        const Vec z = _mm256_setzero_pd();
        const Vec m = _mm256_or_pd(_mm256_cmp_pd(a, z, _CMP_EQ_OQ), _mm256_cmp_pd(b, z, _CMP_EQ_OQ));
        return _mm256_blendv_pd(notZero, zero, m);
    }
};

}  // namespace

void arrheniusAvx(double x, const ArrheniusArrays* arrays, std::int64_t count)
{
    arrheniusBlocks<Avx>(x, arrays, count);
}

void powersAvx(const double* c, const double* a, double* out, std::int64_t n) { powerBlocks<Avx>(c, a, out, n); }

}  // namespace qelt::engine::simd
