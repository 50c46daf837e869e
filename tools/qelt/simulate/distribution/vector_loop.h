// Loops over the thousands of values of a distribution's state, compiled twice on GCC for x86-64
// Linux: for the processor's 256-bit vector unit (AVX2) and for the baseline, the run's vector
// width choosing between them (RunOptions::vectorWidth: the AVX2 form at a width of 4 lanes or
// more on a processor with AVX2, else the baseline). Each value's arithmetic is the same
// operations in the same order in both (no fused multiply-add: the avx2 target does not include
// it), so that the results are the same to the last bit. A loop's body is a lambda
// (QELT_INLINE_LAMBDA) run by inLoops or inVectorLoops, and the loops it calls are inlined into
// it (QELT_INLINE_LOOP, QELT_INLINE_LAMBDA), so that they are compiled for the target of the
// function it is inlined into.
#pragma once

#include "core/vector_width.h"

#include <algorithm>
#include <cstddef>
#include <type_traits>

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__linux__)
#define QELT_VECTOR_LOOPS_AVX2 1
#define QELT_INLINE_LOOP [[gnu::always_inline]] inline
#define QELT_INLINE_LAMBDA __attribute__((always_inline))
#else
#define QELT_INLINE_LOOP inline
#define QELT_INLINE_LAMBDA
#endif

namespace qelt::simulate::distribution {

/// Whether the loops take their AVX2 form at `width`: 4 lanes or more, on a processor with
/// AVX2, in a build that has that form.
inline bool avx2Loops(simd::VectorWidth width)
{
#if defined(QELT_VECTOR_LOOPS_AVX2)
    return width >= simd::VectorWidth::Avx && simd::processorHasAvx2();
#else
    (void)width;
    return false;
#endif
}

#if defined(QELT_VECTOR_LOOPS_AVX2)
/// body() compiled for AVX2 (a function of its own: the body is inlined into it).
template <class Body>
[[gnu::noinline]] __attribute__((target("avx2"))) decltype(auto) inAvx2Loops(Body& body)
{
    return body();
}
#endif

/// body() in the AVX2 form (Avx2, where the build has it) or the baseline one.
template <bool Avx2, class Body>
QELT_INLINE_LOOP decltype(auto) inLoops(Body&& body)
{
#if defined(QELT_VECTOR_LOOPS_AVX2)
    if constexpr (Avx2)
        return inAvx2Loops(body);
    else
        return body();
#else
    return body();
#endif
}

/// body() in the form avx2Loops(width) says.
template <class Body>
QELT_INLINE_LOOP decltype(auto) inVectorLoops(simd::VectorWidth width, Body&& body)
{
    if (avx2Loops(width)) return inLoops<true>(body);
    return inLoops<false>(body);
}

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

/// The largest of term(i) (at least 0) over i < n, in four partial maxima that the compiler can
/// keep side by side: the same value as one maximum taken in order (a NaN is passed over either way).
template <class Term>
QELT_INLINE_LOOP double largestOf(std::size_t n, Term term)
{
    return inFourParts(n, term, [](double a, double b) { return std::max(a, b); });
}

}  // namespace qelt::simulate::distribution
