// The exponential and the real power of the engine: SLEEF's deterministic scalar functions
// (1 ulp, no fused multiply-add), which give the same bits on every processor and with every
// C library, where the C library's own exp and pow pick an implementation by the processor's
// features. The vector kernels of the rate constants use the same functions in their widths
// and agree with these bit for bit.
#pragma once

#include <sleef.h>

namespace qelt::engine {

/// e^v.
inline double exponential(double v) { return Sleef_cinz_expd1_u10purec(v); }

/// c^a for a real exponent a.
inline double realPower(double c, double a) { return Sleef_cinz_powd1_u10purec(c, a); }

}  // namespace qelt::engine
