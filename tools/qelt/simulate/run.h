// A run: the vessel (a batch reactor with its recipe) integrated with CVODE in stages, and its
// results tabulated at evenly spaced output times. Every charge, every start or end of a feed
// and every point of a temperature profile ends a stage; the integrator stops exactly there,
// the charges are applied, and a fresh integrator starts from the new state, so that no step
// straddles a discontinuity. No amount or attribute value in the results is negative: a value
// that decays to zero may end a step a little below it, by no more than the step's error; the
// library is given it as zero and the results report zero (Vessel::reported). A continuous
// tank's steady state is then solved for directly (steady_state.h).
#pragma once

#include "simulate/output.h"
#include "simulate/steady_state.h"
#include "simulate/vessel.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace qelt::simulate {

struct RunOptions {
    double until = 0;      ///< end time [s]
    int points = 101;      ///< output times, evenly spaced from 0 to until, both included
    double relTol = 1e-8;  ///< CVODE's relative tolerance
    double absTol = 0;     ///< absolute tolerance [kmol]; 0: 1e-12 times the initial total amount
    bool progress = true;  ///< draw a progress bar (only when standard error is a terminal)
};

struct RunResult {
    /// One row per output time (figures.h has the columns); a row at every event besides, and
    /// at a charge two rows with the charge's time, before and after it.
    ResultTable table;
    std::vector<std::size_t> summaryColumns;  ///< time, temperature, conversions, overall averages
    std::vector<RecipeEvent> events;          ///< the events inside the run, in order
    double absTol = 0;                        ///< the absolute tolerance of the amounts [kmol]
    long steps = 0;                           ///< CVODE's internal steps, over all stages
    int stages = 0;                           ///< integrations from one event to the next
    double endTime = 0;                       ///< [s]
    std::vector<double> finalState;           ///< the vessel's state at the end
    std::optional<SteadyState> steadyState;   ///< a tank's steady state
    std::vector<double> steadyRow;            ///< its row, in the columns of the table
};

/// Runs the vessel from t = 0 to options.until. Throws IntegrationError (CVODE's flag and
/// message) when the integration fails; nothing is returned then.
RunResult runRecipe(Vessel& vessel, const RunOptions& options);

}  // namespace qelt::simulate
