// The width of the vector registers that the arithmetic takes, by one rule for the library's
// rate-constant kernels and for the qelt command's chain-length distribution: the widest the
// processor runs that is not wider than the one QELT_SIMD names (scalar, sse2, avx, avx512; not
// set, or any other text: the widest). Every width gives the same results to the last bit; a
// narrower one is for the tests that show it and for comparing speeds. Each user then takes
// the widest code it has at or below the width (a build without some kernels, a platform
// that leaves the wide registers out, falls back to the widest below).
#pragma once

#include <optional>
#include <string_view>

namespace qelt::simd {

/// The widths, narrowest first: one value at a time, 2 doubles (SSE2), 4 (AVX), 8 (AVX-512).
enum class VectorWidth { Scalar, Sse2, Avx, Avx512 };
inline constexpr VectorWidth kWidestVectorWidth = VectorWidth::Avx512;

/// "scalar", "sse2", "avx", "avx512".
std::string_view vectorWidthName(VectorWidth width);
/// The width a name of vectorWidthName stands for; nothing for any other text.
std::optional<VectorWidth> parseVectorWidth(std::string_view name);

/// Whether the processor runs the instructions of `width` (SSE2, AVX, AVX-512F; scalar always).
/// The processor is asked once per process, on the first question.
bool processorRuns(VectorWidth width);
/// Whether the processor has AVX2 (the 256-bit integer and permute instructions some 4-lane
/// code takes besides AVX's).
bool processorHasAvx2();

/// The width QELT_SIMD names, the widest when it is not set or names none.
VectorWidth namedVectorWidth();
/// The widest width at or below `limit` for which runs(width) holds; scalar when none does.
VectorWidth widestUpTo(VectorWidth limit, bool (*runs)(VectorWidth));
/// The rule: the widest the processor runs up to the one QELT_SIMD names.
inline VectorWidth chooseVectorWidth() { return widestUpTo(namedVectorWidth(), processorRuns); }

}  // namespace qelt::simd
