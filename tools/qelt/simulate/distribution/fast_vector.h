// Vector arithmetic for the integration of a distribution. A distribution's state holds thousands
// of values, and the integrator's own vector operations (linear sums, weighted norms) make most of
// its work per step; the serial vector library of the system's SUNDIALS is built without
// optimization, at some ten times the cost of a plain compiled loop. The operations here replace
// those of one serial vector (and of every vector cloned from it). Each is the plain loop over
// the values, sums accumulated in four independent partial sums so that the compiler can use the
// processor's vector unit; results differ from the library's only by rounding.
#pragma once

#include "core/vector_width.h"

#include <sundials/sundials_nvector.h>

#include <cstddef>

namespace qelt::simulate::distribution {


/// Sums of a state of `bins` bins of `slots` values each (bin k's values at k * slots), whose
/// errors the weighted RMS norm also holds, each as one value: the norm of a vector of `length`
/// values (the state) is the largest of its RMS norm over `counted` values and, for every slot p, of |sum over k of
/// x[k slots + p]| weights[2 p] and |sum over k of length(k) x[k slots + p]| weights[2 p + 1].
/// Over thousands of values the RMS norm lets an error common to many of them (or held in a few)
/// add up in their sums far beyond the tolerance; these sums (a population's chains and
/// segments) are what the integration must keep.
struct NormGuards {
    std::size_t length = 0;
    std::size_t counted = 0;  // the values the RMS norm divides by (those held constant count too)
    std::size_t slots = 0, bins = 0;
    const double* lengthOf = nullptr;  // per value of the bins: its bin's length
    const double* weights = nullptr;   // 2 slots, set with the error weights
    simd::VectorWidth width = simd::kWidestVectorWidth;  // the form of the sums' loops
};

/// The most slots NormGuards may have (the sums' work space is on the stack).
inline constexpr std::size_t kMaxGuardedSlots = 64;

/// The sums of NormGuards over x: per slot, chains[p] and segments[p] (at most kMaxGuardedSlots).
void guardSums(const double* x, const NormGuards& guards, double* chains, double* segments);
/// The error weights w[i] = 1 / (relTol |y[i]| + absTol[i]) of n values (as CVODE forms them
/// from vector tolerances); false where one of those tolerances is not positive.
bool errorWeights(const double* y, const double* absTol, double relTol, std::size_t n, double* w,
                  simd::VectorWidth width);

/// Replaces the arithmetic operations of the serial vector v (before the integrator clones it),
/// their loops in the form of the vector width (vector_loop.h): the same bits in every form. v
/// and every vector cloned from it hold `guards` (nullptr: none), read at every weighted RMS
/// norm: the guards of the integration that owns the vectors, none while they have no slots.
/// They must outlive the vectors; each integration's vectors hold its own, so that integrations
/// on one thread or on several share nothing.
void useFastSerialOperations(N_Vector v, simd::VectorWidth width, const NormGuards* guards = nullptr);

/// The guards a vector given the operations above holds.
const NormGuards* normGuardsOf(N_Vector v);

}  // namespace qelt::simulate::distribution
