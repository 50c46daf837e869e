// The Arrhenius constants of one parameter array, k = k0 * exp(-(E/R) * (1/T - 1/Tref)), in
// the operand order that fixes their bits (core/arrhenius.h states the four steps and holds R
// and the one-element form, which the qelt command takes too), and the real
// powers of an agent's concentration, computed by one of several kernels that differ only in
// how many elements they take at a time.
//
// Every kernel gives every element the same bits: the divisions, the product and the
// negation are correctly rounded IEEE operations whatever the vector width, and the
// exponential and power are SLEEF's deterministic ones (no fused multiply-add, 1 ulp), which
// return the same value in every width and on every processor. A build without SLEEF has the
// one-element kernel only, with the C runtime's exp and pow (elementary.h). The kernel is
// chosen once per process by the rule of core/vector_width.h (the widest the processor runs up
// to the one QELT_SIMD names), the widest this build has at or below it; setSimdPath changes
// it, so that tests can run every kernel on one machine.
#pragma once

#include "core/arrhenius.h"
#include "core/vector_width.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace qelt::engine {

/// Gas constant [J/(kmol K)]: the one of core/arrhenius.h.
using ::qelt::arrhenius::kGasConstant;

}  // namespace qelt::engine

namespace qelt::engine::simd {

/// The arrays of one evaluation: k = f(k0, E, Tref), n elements each. A paired reaction
/// shares its reference temperature between a first constant (k0a, Ea -> ka) and a second
/// (k0b, Eb -> kb); for a single constant k0b, Eb and kb are null.
struct ArrheniusArrays {
    const double* tref = nullptr;
    const double* k0a = nullptr;
    const double* Ea = nullptr;
    double* ka = nullptr;
    const double* k0b = nullptr;
    const double* Eb = nullptr;
    double* kb = nullptr;
    std::int64_t n = 0;
};

/// A kernel: every element of `count` evaluations at reciprocal temperature x = 1/T [1/K].
/// The evaluations are taken together: the elements after the last full block of one array
/// share a block with those of the next, so that small arrays do not each pay a block.
using ArrheniusKernel = void (*)(double x, const ArrheniusArrays* arrays, std::int64_t count);

/// The kernel of the current path (simdPath).
ArrheniusKernel arrheniusKernel();

/// A kernel of real powers: out[q] = c[q]^a[q] for q < n, SLEEF's deterministic power in
/// every width (the bits of the engine's scalar realPower). out may be c itself.
using PowerKernel = void (*)(const double* c, const double* a, double* out, std::int64_t n);

/// The power kernel of the current path.
PowerKernel powerKernel();

/// The kernels, from one element at a time to eight: one to a vector width.
using SimdPath = ::qelt::simd::VectorWidth;

/// The path the engine uses: the one set by setSimdPath, else the one chooseVectorWidth gives
/// (read once), or the widest this build has below it.
SimdPath simdPath();

/// Whether this build has the kernel and the processor runs it.
bool simdPathAvailable(SimdPath path);

/// Makes the engine use `path` from now on; false, and no change, when it is not available.
bool setSimdPath(SimdPath path);

/// "scalar", "sse2", "avx", "avx512".
std::string_view simdPathName(SimdPath path);

/// The path a name of simdPathName stands for; nothing for any other text.
std::optional<SimdPath> parseSimdPath(std::string_view name);

// The kernels themselves, one translation unit each, compiled for their instruction set.
void arrheniusScalar(double x, const ArrheniusArrays* arrays, std::int64_t count);
void arrheniusSse2(double x, const ArrheniusArrays* arrays, std::int64_t count);
void arrheniusAvx(double x, const ArrheniusArrays* arrays, std::int64_t count);
void arrheniusAvx512(double x, const ArrheniusArrays* arrays, std::int64_t count);
void powersScalar(const double* c, const double* a, double* out, std::int64_t n);
void powersSse2(const double* c, const double* a, double* out, std::int64_t n);
void powersAvx(const double* c, const double* a, double* out, std::int64_t n);
void powersAvx512(const double* c, const double* a, double* out, std::int64_t n);

}  // namespace qelt::engine::simd
