// The elementary functions that a test states the engine's and the qelt command's bits with:
// SLEEF's deterministic scalar functions, called by name, in a build with SLEEF; the C
// runtime's in a build without it (src/core/elementary.h). Named here, not taken from the
// shared header, so that a test fails if the header's choice and the build's disagree.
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

/// ln x as this build forms it.
inline double referenceLog(double x)
{
#if QELT_HAVE_SLEEF
    return Sleef_cinz_logd1_u10purec(x);
#else
    return std::log(x);
#endif
}

/// log10 x as this build forms it.
inline double referenceLog10(double x)
{
#if QELT_HAVE_SLEEF
    return Sleef_cinz_log10d1_u10purec(x);
#else
    return std::log10(x);
#endif
}

/// ln |Gamma(x)| as this build forms it.
inline double referenceLgamma(double x)
{
#if QELT_HAVE_SLEEF
    return Sleef_cinz_lgammad1_u10purec(x);
#else
    return std::lgamma(x);
#endif
}

}  // namespace qelt::testing
