// The choice of kernels (rate constants and powers): once per process, from the processor's
// features and QELT_SIMD; setSimdPath changes it (tests run every kernel that way). The
// choice changes which instructions run, never a result. A build without SLEEF has the
// one-element kernel only (see elementary.h): every other path is unavailable in it.
#include <array>
#include <cstdlib>

#include "engine/simd/arrhenius.h"

namespace qelt::engine::simd {
namespace {

constexpr std::array<SimdPath, 4> kPaths = {SimdPath::Scalar, SimdPath::Sse2, SimdPath::Avx, SimdPath::Avx512};
constexpr std::array<std::string_view, 4> kNames = {"scalar", "sse2", "avx", "avx512"};
#if QELT_HAVE_SLEEF
constexpr std::array<ArrheniusKernel, 4> kKernels = {arrheniusScalar, arrheniusSse2, arrheniusAvx, arrheniusAvx512};
constexpr std::array<PowerKernel, 4> kPowerKernels = {powersScalar, powersSse2, powersAvx, powersAvx512};
#else
constexpr std::array<ArrheniusKernel, 4> kKernels = {arrheniusScalar, nullptr, nullptr, nullptr};
constexpr std::array<PowerKernel, 4> kPowerKernels = {powersScalar, nullptr, nullptr, nullptr};
#endif

int index(SimdPath path) { return static_cast<int>(path); }

/// Whether this build has the kernels of `path` and the processor runs them.
bool processorRuns(SimdPath path)
{
    if (kKernels[index(path)] == nullptr) return false;
    __builtin_cpu_init();
    switch (path) {
    case SimdPath::Scalar: return true;
    case SimdPath::Sse2: return __builtin_cpu_supports("sse2");
    case SimdPath::Avx: return __builtin_cpu_supports("avx");
    case SimdPath::Avx512: return __builtin_cpu_supports("avx512f");
    }
    return false;
}

/// The widest available path that is not wider than `limit`.
SimdPath widestUpTo(SimdPath limit)
{
    for (int p = index(limit); p > 0; --p)
        if (processorRuns(kPaths[p])) return kPaths[p];
    return SimdPath::Scalar;
}

SimdPath initialPath()
{
    const char* env = std::getenv("QELT_SIMD");
    const std::optional<SimdPath> named = env != nullptr ? parseSimdPath(env) : std::nullopt;
    return widestUpTo(named.value_or(SimdPath::Avx512));
}

SimdPath& currentPath()
{
    static SimdPath path = initialPath();
    return path;
}

}  // namespace

SimdPath simdPath() { return currentPath(); }

bool simdPathAvailable(SimdPath path) { return processorRuns(path); }

bool setSimdPath(SimdPath path)
{
    if (!processorRuns(path)) return false;
    currentPath() = path;
    return true;
}

std::string_view simdPathName(SimdPath path) { return kNames[index(path)]; }

std::optional<SimdPath> parseSimdPath(std::string_view name)
{
    for (std::size_t p = 0; p < kNames.size(); ++p)
        if (kNames[p] == name) return kPaths[p];
    return std::nullopt;
}

ArrheniusKernel arrheniusKernel() { return kKernels[index(currentPath())]; }

PowerKernel powerKernel() { return kPowerKernels[index(currentPath())]; }

}  // namespace qelt::engine::simd
