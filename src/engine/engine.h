// The rate engine: it reads and writes only the work arrays of the call (core/work_arrays.h),
// whose comments give each array's shape, direction and unit.
//
// The model body fills the work sub-arrays and the scalars of the call and calls rateEngine
// once. The engine reads nothing else and writes only through those views, never into an
// "in" array; it validates nothing and writes no messages. Units: temperature in K,
// activation energies in J/kmol, concentrations in kmol/m^3 (the reaction phase's mole
// fractions over its molar volume), rates in kmol/(m^3 s) of the quantity concerned;
// molecular weights in kg/kmol.
#pragma once

#include "core/work_arrays.h"

namespace qelt {

/// Computes every rate of one kinetics evaluation, in the engine's fixed phase order:
/// rate constants, per-site totals and clearing, species rates with the polymer mass
/// balance, per-site species, live-end terms, then the polymer balances.
void rateEngine(const WorkArrays& e);

}  // namespace qelt
