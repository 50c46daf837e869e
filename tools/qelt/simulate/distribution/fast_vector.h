// Vector arithmetic for the integration of a distribution. A distribution's state holds thousands
// of values, and the integrator's own vector operations (linear sums, weighted norms) make most of
// its work per step; the serial vector library of the system's SUNDIALS is built without
// optimization, at some ten times the cost of a plain compiled loop. The operations here replace
// those of one serial vector (and of every vector cloned from it). Each is the plain loop over
// the values, sums accumulated in four independent partial sums so that the compiler can use the
// processor's vector unit; results differ from the library's only by rounding.
#pragma once

#include <sundials/sundials_nvector.h>

namespace qelt::simulate::distribution {

/// Replaces the arithmetic operations of the serial vector v (before the integrator clones it).
void useFastSerialOperations(N_Vector v);

}  // namespace qelt::simulate::distribution
