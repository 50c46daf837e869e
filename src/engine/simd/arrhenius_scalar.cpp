// The one-element kernels of the rate constants and of the agents' powers: the formulas as
// the phases state them, and the reference every wider kernel is compared with.
#include "engine/simd/arrhenius.h"
#include "engine/simd/elementary.h"

namespace qelt::engine::simd {
namespace {

/// k = k0 * exp(-z) with z = (E / R) * y; k0 itself when k0 or E is zero.
inline double arrhenius(double k0, double E, double y)
{
    if (k0 == 0.0 || E == 0.0) return k0;
    const double z = (E / kGasConstant) * y;
    return k0 * exponential(-z);
}

}  // namespace

void arrheniusScalar(double x, const ArrheniusArrays* arrays, std::int64_t count)
{
    for (std::int64_t e = 0; e < count; ++e) {
        const ArrheniusArrays& a = arrays[e];
        for (std::int64_t q = 0; q < a.n; ++q) {
            const double y = x - 1.0 / a.tref[q];
            a.ka[q] = arrhenius(a.k0a[q], a.Ea[q], y);
            if (a.kb != nullptr) a.kb[q] = arrhenius(a.k0b[q], a.Eb[q], y);
        }
    }
}

void powersScalar(const double* c, const double* a, double* out, std::int64_t n)
{
    for (std::int64_t q = 0; q < n; ++q) out[q] = realPower(c[q], a[q]);
}

}  // namespace qelt::engine::simd
