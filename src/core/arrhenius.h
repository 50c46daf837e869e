// The Arrhenius law of every rate constant, written about a reference temperature,
//
//     k = k0 * exp(-(E/R) * (1/T - 1/Tref)),   R = 8314.39 J/(kmol K),
//
// in one place for the library's engine and the qelt command alike (the case's bounds, the
// checks of the returned rates, the chain-length distribution), so that both hold the same
// constant to the last bit. The operand order fixes the bits:
//     x = 1.0 / T
//     y = x - 1.0 / Tref   (a reaction's forward and reverse constant share it)
//     z = (E / R) * y      (E divided by R first)
//     k = k0 * exp(-z)     (the exponential of core/elementary.h)
// where k0 is zero k is zero, and where E is zero k is k0: the formula would give a
// not-a-number there when the exponential overflows (0 * inf) or 1/Tref is infinite
// ((0/R) * -inf), and gives exactly k0's bits wherever it is finite.
//
// The engine's vector kernels (engine/simd/) follow the same four steps lane by lane with
// vector operations of their own; the scalar form here is their one-element kernel.
#pragma once

#include "core/elementary.h"

namespace qelt::arrhenius {

/// Gas constant [J/(kmol K)].
inline constexpr double kGasConstant = 8314.39;

/// The reference temperature of a reaction that gives none [K]: so large that 1/Tref vanishes
/// next to 1/T at every temperature a case may hold, so that the law takes its plain form
/// k0 exp(-E/(R T)). It is the host's largest valid real (word 1 of DMS_RGLOB), which the
/// library itself puts where a listed reaction leaves its Tref out.
inline constexpr double kNoReferenceTemperature = 1e35;

/// Step 3, negated: the exponent -z = -((E / R) * y) for y = 1/T - 1/Tref; above 0 where the
/// exponential makes k larger than k0.
inline double exponent(double E, double y) { return -((E / kGasConstant) * y); }

/// Steps 3 and 4: k from k0, E and y = 1/T - 1/Tref.
inline double fromReciprocalDifference(double k0, double E, double y)
{
    if (k0 == 0.0 || E == 0.0) return k0;
    return k0 * elementary::exp(exponent(E, y));
}

/// k at temperature T [K], all four steps.
inline double rateConstant(double k0, double E, double Tref, double T)
{
    const double x = 1.0 / T;
    const double y = x - 1.0 / Tref;
    return fromReciprocalDifference(k0, E, y);
}

}  // namespace qelt::arrhenius
