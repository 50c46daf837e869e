// The choice of kernels (rate constants and powers): once per process, by the rule of
// core/vector_width.h (the processor's features and QELT_SIMD); setSimdPath changes it (tests
// run every kernel that way). The choice changes which instructions run, never a result. A build without SLEEF has the
// one-element kernel only (see elementary.h): every other path is unavailable in it.
#include <array>
#include <cstdlib>

#include "engine/simd/arrhenius.h"

namespace qelt::engine::simd {
namespace {

#if QELT_HAVE_SLEEF
constexpr std::array<ArrheniusKernel, 4> kKernels = {arrheniusScalar, arrheniusSse2, arrheniusAvx, arrheniusAvx512};
constexpr std::array<PowerKernel, 4> kPowerKernels = {powersScalar, powersSse2, powersAvx, powersAvx512};
#else
constexpr std::array<ArrheniusKernel, 4> kKernels = {arrheniusScalar, nullptr, nullptr, nullptr};
constexpr std::array<PowerKernel, 4> kPowerKernels = {powersScalar, nullptr, nullptr, nullptr};
#endif

int index(SimdPath path) { return static_cast<int>(path); }

/// Whether this build has the kernels of `path` and the processor runs them.
bool available(SimdPath path) { return kKernels[index(path)] != nullptr && ::qelt::simd::processorRuns(path); }

SimdPath initialPath() { return ::qelt::simd::widestUpTo(::qelt::simd::chooseVectorWidth(), available); }

SimdPath& currentPath()
{
    static SimdPath path = initialPath();
    return path;
}

}  // namespace

SimdPath simdPath() { return currentPath(); }

bool simdPathAvailable(SimdPath path) { return available(path); }

bool setSimdPath(SimdPath path)
{
    if (!available(path)) return false;
    currentPath() = path;
    return true;
}

std::string_view simdPathName(SimdPath path) { return ::qelt::simd::vectorWidthName(path); }

std::optional<SimdPath> parseSimdPath(std::string_view name) { return ::qelt::simd::parseVectorWidth(name); }

ArrheniusKernel arrheniusKernel() { return kKernels[index(currentPath())]; }

PowerKernel powerKernel() { return kPowerKernels[index(currentPath())]; }

}  // namespace qelt::engine::simd
