// The exponential and the real power of the engine's kernels.
//
// With SLEEF (QELT_HAVE_SLEEF 1, always on Linux): SLEEF's deterministic scalar functions (1 ulp,
// no fused multiply-add), which give the same bits on every processor and with every C
// library, where the C library's own exp and pow pick an implementation by the processor's
// features. The vector kernels use the same functions in their widths and agree with these
// bit for bit.
//
// Without SLEEF (a Windows build whose dependencies could not include it): the C runtime's
// std::exp and std::pow, and the dispatch offers the one-element kernel only. Their results
// are not SLEEF's bits in every argument (an ulp apart in some), nor the same from one C
// runtime to another.
#pragma once

#if QELT_HAVE_SLEEF
#include <sleef.h>
#else
#include <cmath>
#endif

namespace qelt::engine {

#if QELT_HAVE_SLEEF
/// e^v.
inline double exponential(double v) { return Sleef_cinz_expd1_u10purec(v); }

/// c^a for a real exponent a.
inline double realPower(double c, double a) { return Sleef_cinz_powd1_u10purec(c, a); }
#else
/// e^v.
inline double exponential(double v) { return std::exp(v); }

/// c^a for a real exponent a.
inline double realPower(double c, double a) { return std::pow(c, a); }
#endif

}  // namespace qelt::engine
