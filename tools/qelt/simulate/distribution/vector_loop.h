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

/// term(i) over i < n combined by op in four partial results that the compiler can keep side by
/// side (term(4 q + j) into part j, the terms past the last four into part 0, each part from 0),
/// then (part 0 op part 1) op (part 2 op part 3).
template <class Term, class Op>
QELT_INLINE_LOOP double inFourParts(std::size_t n, Term term, Op op)
{
    double part[4] = {0, 0, 0, 0};
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4)
        for (std::size_t j = 0; j < 4; ++j) part[j] = op(part[j], term(i + j));
    for (; i < n; ++i) part[0] = op(part[0], term(i));
    return op(op(part[0], part[1]), op(part[2], part[3]));
}

}  // namespace qelt::simulate::distribution
