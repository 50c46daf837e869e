// The exponential and the real power that a test states the engine's bits with: SLEEF's
// deterministic scalar functions, called by name, in a build with SLEEF; the C runtime's exp
// and pow in a build without it (src/engine/simd/elementary.h). Named here, not taken from
// the engine, so that a test fails if the engine's choice and the build's disagree.
#pragma once

#if QELT_HAVE_SLEEF
#include <sleef.h>
#else
#include <cmath>
#endif

namespace qelt::testing {

/// e^v as the engine of this build forms it.
inline double referenceExp(double v)
{
#if QELT_HAVE_SLEEF
    return Sleef_cinz_expd1_u10purec(v);
#else
    return std::exp(v);
#endif
}

/// c^a as the engine of this build forms it.
inline double referencePow(double c, double a)
{
#if QELT_HAVE_SLEEF
    return Sleef_cinz_powd1_u10purec(c, a);
#else
    return std::pow(c, a);
#endif
}

}  // namespace qelt::testing
