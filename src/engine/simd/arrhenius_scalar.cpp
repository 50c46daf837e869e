// The one-element kernels of the rate constants and of the agents' powers: the formulas as
// the phases state them (the rate constant's in core/arrhenius.h, shared with the qelt
// command), and the reference every wider kernel is compared with.
#include "core/arrhenius.h"
#include "engine/simd/arrhenius.h"
#include "engine/simd/elementary.h"

namespace qelt::engine::simd {

void arrheniusScalar(double x, const ArrheniusArrays* arrays, std::int64_t count)
{
    for (std::int64_t e = 0; e < count; ++e) {
        const ArrheniusArrays& a = arrays[e];
        for (std::int64_t q = 0; q < a.n; ++q) {
            const double y = x - 1.0 / a.tref[q];
            a.ka[q] = arrhenius::fromReciprocalDifference(a.k0a[q], a.Ea[q], y);
            if (a.kb != nullptr) a.kb[q] = arrhenius::fromReciprocalDifference(a.k0b[q], a.Eb[q], y);
        }
    }
}

void powersScalar(const double* c, const double* a, double* out, std::int64_t n)
{
    for (std::int64_t q = 0; q < n; ++q) out[q] = realPower(c[q], a[q]);
}

}  // namespace qelt::engine::simd
