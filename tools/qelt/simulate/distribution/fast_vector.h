// Vector arithmetic for the integration of a distribution. A distribution's state holds thousands
// of values, and the integrator's own vector operations (linear sums, weighted norms) make most of
// its work per step; the serial vector library of the system's SUNDIALS is built without
// optimization, at some ten times the cost of a plain compiled loop. The operations here replace
// those of one serial vector (and of every vector cloned from it). Each is the plain loop over
// the values, sums accumulated in four independent partial sums so that the compiler can use the
// processor's vector unit; results differ from the library's only by rounding.
//
// A state may also be integrated without values that stay constant (populations no reaction
// touches): its vectors then stand for the whole state, whose other values have no error. Their
// weighted norms are those of the whole state, the same squares summed in the same order and
// divided by its length, so that the integrator's error test and Newton's convergence test, and
// with them every step, are those of the whole state's integration.
#pragma once

#include <sundials/sundials_nvector.h>

#include <cstddef>
#include <vector>

namespace qelt::simulate::distribution {

/// Replaces the arithmetic operations of the serial vector v (before the integrator clones it).
void useFastSerialOperations(N_Vector v);

/// A serial vector of places.size() values with those operations, standing for a whole state of
/// `wholeLength` values: value i at places[i] (increasing), the others constant. Its weighted
/// norms and those of its clones are taken over the whole state. Throws std::invalid_argument for
/// places outside the state or out of order.
N_Vector newVectorInState(SUNContext ctx, std::size_t wholeLength, std::vector<std::size_t> places);

}  // namespace qelt::simulate::distribution
