// The steady state of a continuous stirred tank, solved for directly: SUNDIALS KINSOL's Newton
// iteration with a line search on the very right-hand side the dynamic run integrates (the
// library's rates, inlet, outlet and energy balance), started from the end of the dynamic run.
// When Newton fails, the dynamic run goes on from there until the state stops changing; the
// result says which of the two found it.
//
// The balances solved are those of the reactor's part of the state and of the temperature; the
// running totals (heat released, mass withdrawn, monomer polymerized) have no steady state and
// keep the values of the initial guess. Residuals are measured relative to the outflow: the
// scaled residual of value i is |dy_i/dt| / (D s_i), the fraction of s_i that changes in one
// residence time 1/D, with s_i the larger of |y_i|, its absolute tolerance and, for an amount,
// what the inflow alone would hold in the tank (inflow / D).
#pragma once

#include "simulate/vessel.h"

#include <span>
#include <string>
#include <vector>

namespace qelt::simulate {

struct SteadyStateOptions {
    double tolerance = 1e-10;  ///< largest scaled residual accepted [-]
    long maxIterations = 200;  ///< Newton iterations
    /// Further dynamic run when Newton fails, in residence times.
    double fallbackResidenceTimes = 2000;
    std::vector<double> absTol;  ///< per state value, as for the integration
};

struct SteadyState {
    enum class Method { Newton, DynamicRun };
    Method method = Method::Newton;
    bool converged = false;
    std::vector<double> state;  ///< the whole vessel state (running totals from the guess)
    double residual = 0;        ///< the largest scaled residual at `state`
    long iterations = 0;        ///< Newton iterations (method Newton)
    long rhsEvaluations = 0;
    double time = 0;            ///< the time the configuration is taken at [s]; for a dynamic
                                ///< fall-back the time it reached
    std::string newtonFailure;  ///< KINSOL's flag name and message when Newton failed
};

/// The largest scaled residual of a state at time t (see above).
double steadyResidual(Vessel& vessel, double t, std::span<const double> y, std::span<const double> absTol);

/// Solves for the steady state of the vessel's configuration at time t (the stage in force
/// then), from `guess`. Throws std::invalid_argument for a vessel that is not a tank.
SteadyState solveSteadyState(Vessel& vessel, double t, std::span<const double> guess,
                             const SteadyStateOptions& options);

}  // namespace qelt::simulate
