// The elementary functions whose results reach an output: the engine's rate constants and
// agents' powers, and the qelt command's reactor checks, chain-length distribution and curves.
// One home for all of them, so that the library and the command form e^x, ln x, c^a and the
// rest by the same function, and so that neither takes them from the C runtime.
//
// With SLEEF (QELT_HAVE_SLEEF 1, always on Linux): SLEEF's deterministic pure-C scalar
// functions (the cinz "purec" forms, 1 ulp: they are written in plain C arithmetic of doubles
// with no fused multiply-add and no table or branch chosen by the processor's features), so
// they give the same bits on every processor, with every compiler that keeps to IEEE double
// arithmetic, and with every C library: they call none of its mathematics. The C runtime's
// exp, log, pow and lgamma are not like that: glibc picks an implementation by the processor
// (FMA or not), and mingw-w64's runtime rounds some arguments one ulp apart from glibc's.
// The engine's vector kernels use SLEEF's vector forms of the same functions and agree with
// these bit for bit.
//
// Special values are the C runtime's where a caller can meet them (checked by the unit tests):
// exp(-inf) = 0 and exp overflows to +inf; log(0) = log10(0) = -inf, log of a negative number
// is NaN; lgamma(0) and lgamma of a negative integer are +inf; pow(c, 0) = 1, pow(0, a > 0) = 0,
// pow(0, a < 0) = +inf.
//
// The square root needs no entry here: IEEE 754 rounds it correctly, so std::sqrt gives the
// same bits everywhere. So do floor, ceil, round and the arithmetic operators.
//
// Without SLEEF (a Windows build whose dependencies could not include it): the C runtime's
// functions, whose last bit is not the same from one C runtime to another.
#pragma once

#ifndef QELT_HAVE_SLEEF
#error "QELT_HAVE_SLEEF is not defined: link the target with qelt_elementary (or qelt_sleef)"
#endif

#if QELT_HAVE_SLEEF
#include <sleef.h>
#else
#include <cmath>
#endif

namespace qelt::elementary {

/// Whether these functions are SLEEF's deterministic ones (false: the C runtime's).
inline constexpr bool kDeterministic = QELT_HAVE_SLEEF != 0;

#if QELT_HAVE_SLEEF
/// e^x.
inline double exp(double x) { return Sleef_cinz_expd1_u10purec(x); }
/// ln x.
inline double log(double x) { return Sleef_cinz_logd1_u10purec(x); }
/// log10 x.
inline double log10(double x) { return Sleef_cinz_log10d1_u10purec(x); }
/// c^a for a real exponent a.
inline double pow(double c, double a) { return Sleef_cinz_powd1_u10purec(c, a); }
/// ln |Gamma(x)|.
inline double lgamma(double x) { return Sleef_cinz_lgammad1_u10purec(x); }
#else
inline double exp(double x) { return std::exp(x); }
inline double log(double x) { return std::log(x); }
inline double log10(double x) { return std::log10(x); }
inline double pow(double c, double a) { return std::pow(c, a); }
inline double lgamma(double x) { return std::lgamma(x); }
#endif

}  // namespace qelt::elementary
