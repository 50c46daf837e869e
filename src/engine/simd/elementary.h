// The exponential and the real power of the engine's kernels: the shared elementary functions
// (core/elementary.h), which the qelt command's distribution takes too.
//
// With SLEEF (QELT_HAVE_SLEEF 1, always on Linux): SLEEF's deterministic scalar functions (1 ulp,
// no fused multiply-add), which give the same bits on every processor and with every C
// library. The vector kernels use the same functions in their widths and agree with these
// bit for bit.
//
// Without SLEEF (a Windows build whose dependencies could not include it): the C runtime's
// exp and pow, and the dispatch offers the one-element kernel only. Their results are not
// SLEEF's bits in every argument (an ulp apart in some), nor the same from one C runtime to
// another.
#pragma once

#include "core/elementary.h"

namespace qelt::engine {

/// e^v.
inline double exponential(double v) { return elementary::exp(v); }

/// c^a for a real exponent a.
inline double realPower(double c, double a) { return elementary::pow(c, a); }

}  // namespace qelt::engine
