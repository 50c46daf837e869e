/*
 * Uses a width's enum value as the index into the name, width and processor-support tables. The
 * environment sets only a ceiling: widestUpTo walks down from what namedVectorWidth returns until
 * its predicate, such as processorRuns, accepts a width.
 */
#include "core/vector_width.h"

#include <array>
#include <cstdlib>

namespace qelt::simd {
namespace {

// Entry order must match the enum, kNames and ProcessorFeatures::runs, since the enum value
// indexes them.
constexpr std::array<VectorWidth, 4> kWidths = {VectorWidth::Scalar, VectorWidth::Sse2, VectorWidth::Avx,
                                                VectorWidth::Avx512};
constexpr std::array<std::string_view, 4> kNames = {"scalar", "sse2", "avx", "avx512"};

}  // namespace

std::string_view vectorWidthName(VectorWidth width) { return kNames[static_cast<std::size_t>(width)]; }

std::optional<VectorWidth> parseVectorWidth(std::string_view name)
{
    for (std::size_t w = 0; w < kNames.size(); ++w)
        if (kNames[w] == name) return kWidths[w];
    return std::nullopt;
}

namespace {

/// What the processor runs, asked once: AVX2, then each width's instructions.
struct ProcessorFeatures {
    bool avx2 = false;
    std::array<bool, 4> runs{true, false, false, false};
};

const ProcessorFeatures& processorFeatures()
{
    static const ProcessorFeatures features = [] {
        // Without GNU-style x86 builtins these defaults stay, so only scalar is reported as
        // runnable.
        ProcessorFeatures f;
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
        __builtin_cpu_init();
        f.avx2 = __builtin_cpu_supports("avx2");
        f.runs = {true, static_cast<bool>(__builtin_cpu_supports("sse2")),
                  static_cast<bool>(__builtin_cpu_supports("avx")), static_cast<bool>(__builtin_cpu_supports("avx512f"))};
#endif
        return f;
    }();
    return features;
}

}  // namespace

bool processorRuns(VectorWidth width) { return processorFeatures().runs[static_cast<std::size_t>(width)]; }

bool processorHasAvx2() { return processorFeatures().avx2; }

VectorWidth namedVectorWidth()
{
    const char* env = std::getenv("QELT_SIMD");
    // The null check comes first because a string_view cannot be built from a null pointer.
    const std::optional<VectorWidth> named = env != nullptr ? parseVectorWidth(env) : std::nullopt;
    return named.value_or(kWidestVectorWidth);
}

VectorWidth widestUpTo(VectorWidth limit, bool (*runs)(VectorWidth))
{
    // Scalar is never asked about. With limit Avx512 (3) and runs true up to Avx, w=3 fails and
    // w=2 returns Avx.
    for (int w = static_cast<int>(limit); w > 0; --w)
        if (runs(kWidths[static_cast<std::size_t>(w)])) return kWidths[static_cast<std::size_t>(w)];
    return VectorWidth::Scalar;
}

}  // namespace qelt::simd
