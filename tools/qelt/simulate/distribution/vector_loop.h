// Loops over the thousands of values of a distribution's state, compiled twice on GCC for x86-64
// Linux: for the processor's 256-bit vector unit where it has one (chosen once, when the program
// is loaded) and for the baseline. Each value's arithmetic is the same operations in the same
// order in both (no fused multiply-add: the avx2 target does not include it), so that the
// results are the same to the last bit. The loops a cloned function calls are inlined into it
// (QELT_INLINE_LOOP, QELT_INLINE_LAMBDA), so that they are compiled for its target.
#pragma once

#include <cstddef>
#include <type_traits>

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__linux__)
#define QELT_VECTOR_LOOP __attribute__((target_clones("avx2", "default")))
#define QELT_INLINE_LOOP [[gnu::always_inline]] inline
#define QELT_INLINE_LAMBDA __attribute__((always_inline))
#else
#define QELT_VECTOR_LOOP
#define QELT_INLINE_LOOP inline
#define QELT_INLINE_LAMBDA
#endif

namespace qelt::simulate::distribution {

/// Calls f with std::integral_constant<std::size_t, S> for the numbers s of populations per bin
/// that the loops unroll (1 to 8), with 0 for the others.
template <class F>
QELT_INLINE_LOOP void withSlots(std::size_t s, F&& f)
{
    switch (s) {
    case 1: f(std::integral_constant<std::size_t, 1>{}); break;
    case 2: f(std::integral_constant<std::size_t, 2>{}); break;
    case 3: f(std::integral_constant<std::size_t, 3>{}); break;
    case 4: f(std::integral_constant<std::size_t, 4>{}); break;
    case 5: f(std::integral_constant<std::size_t, 5>{}); break;
    case 6: f(std::integral_constant<std::size_t, 6>{}); break;
    case 7: f(std::integral_constant<std::size_t, 7>{}); break;
    case 8: f(std::integral_constant<std::size_t, 8>{}); break;
    default: f(std::integral_constant<std::size_t, 0>{}); break;
    }
}

}  // namespace qelt::simulate::distribution
