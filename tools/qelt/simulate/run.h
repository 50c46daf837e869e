// A run: the vessel (a batch reactor with its recipe) integrated with CVODE in stages, and its
// results tabulated at evenly spaced output times. Every charge, every start or end of a feed
// and every point of a temperature profile ends a stage; the integrator stops exactly there,
// the charges are applied, and a fresh integrator starts from the new state, so that no step
// straddles a discontinuity. Below zero, and where the library counts a concentration as none,
// the rates are continued (Vessel::reactionRates), so that a value that decays to zero and
// ends a step a little below it is pulled back; the results report such noise of a zero as
// zero (Vessel::reported). A continuous
// tank's steady state is then solved for directly (steady_state.h).
#pragma once

#include "simulate/cvode.h"
#include "simulate/output.h"
#include "simulate/steady_state.h"
#include "simulate/vessel.h"

#include "core/vector_width.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace qelt::simulate {

// ---- limits of a run, checked before it starts --------------------------------------------

/// Largest end time [s].
inline constexpr double kMaxEndTime = 1e100;
/// Smallest spacing of the output times [s]: the integrator multiplies step sizes with time
/// differences, and below this their products underflow to zero.
inline constexpr double kMinOutputSpacing = 1e-100;
/// Internal integrator steps a run may take in all, unless RunOptions::maxSteps says otherwise.
inline constexpr long kDefaultStepBudget = 500000;
/// Largest results table [bytes]: the run keeps every output row in memory.
inline constexpr std::int64_t kMaxResultTableBytes = std::int64_t{256} << 20;

struct RunOptions {
    double until = 0;      ///< end time [s]
    int points = 101;      ///< output times, evenly spaced from 0 to until, both included
    double relTol = 1e-8;  ///< CVODE's relative tolerance
    double absTol = 0;     ///< absolute tolerance [kmol]; 0: 1e-12 times the initial total amount
    bool progress = true;  ///< draw a progress bar (only when standard error is a terminal)
    /// Step budget: internal integrator steps of the whole run, over all its stages. Every
    /// output time takes at least one step, so points - 1 must not exceed it.
    long maxSteps = kDefaultStepBudget;
    /// The widest vector registers the run's own arithmetic (the chain-length distribution)
    /// takes, by the rule the library's kernels follow too (QELT_SIMD and the processor, read
    /// when the options are made); the code falls back to the widest it has below it. Every
    /// width gives the same results to the last bit.
    simd::VectorWidth vectorWidth = simd::chooseVectorWidth();
};

/// A run whose end time, output points or step budget do not fit together or in memory.
class RunLimitError : public std::invalid_argument {
public:
    enum class Limit { EndTime, Points, StepBudget };
    RunLimitError(Limit limit, const std::string& text) : std::invalid_argument(text), limit_(limit) {}
    /// Which setting the message is about.
    Limit limit() const { return limit_; }

private:
    Limit limit_;
};

/// A run that used up its step budget before the end time: the vessel's integration, or the
/// chain-length distribution's, whose own steps the same budget holds. Never wrapped in another
/// error on its way to the front ends, which say which option sets the budget
/// (stepBudgetMessage).
class StepBudgetError : public std::runtime_error {
public:
    StepBudgetError(long budget, double reached, double until, std::string integration = kVesselIntegration);
    long budget() const { return budget_; }
    double reached() const { return reached_; }  ///< the time the integration got to [s]
    double until() const { return until_; }      ///< the run's end time [s]
    /// Which integration used the budget up: kVesselIntegration or kDistributionIntegration.
    const std::string& integration() const { return integration_; }

private:
    long budget_;
    double reached_, until_;
    std::string integration_;
};

/// What a front end says of a used-up step budget, naming `option`, its option that sets the
/// budget (--max-steps, max_steps): "the integration stopped at its step budget of N steps
/// (OPTION) at t = ... s of ... s, nothing was written: ...; a larger OPTION lets it go on".
std::string stepBudgetMessage(const StepBudgetError& e, const std::string& option);

/// Bytes of a results table of `rows` rows of `columns` values: rows x (8 columns + 40),
/// each row a vector of its own; saturates instead of overflowing.
std::int64_t resultTableBytes(std::int64_t rows, std::size_t columns);

/// Checks a run's settings against each other: the end time finite and at most kMaxEndTime,
/// the output times at least kMinOutputSpacing apart, no more output intervals than the step
/// budget, and (for columns > 0) a results table of the points and `extraRows` (the rows of a
/// recipe's events) of at most kMaxResultTableBytes. Throws RunLimitError saying what does not
/// fit and what would.
void checkRunLimits(const RunOptions& options, std::size_t columns = 0, std::int64_t extraRows = 0);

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

/// Follows a run as it goes, for a model that the vessel's solution drives (the chain-length
/// distribution): `stageStart` at the start of every stage, with its time and the state the
/// stage starts from (charges applied), then `step` after every one of CVODE's steps of that
/// stage. Either may be empty.
struct RunObserver {
    std::function<void(double t, std::span<const double> y)> stageStart;
    CvodeIntegrator::StepObserver step;
};

/// Runs the vessel from t = 0 to options.until. Throws RunLimitError before any step when the
/// settings do not fit (checkRunLimits with the table's columns and the events' rows),
/// StepBudgetError when the budget is used up first, IntegrationError (plain words, CVODE's
/// flag and message) when the integration fails; nothing is returned then. An observer changes
/// nothing in the run.
RunResult runRecipe(Vessel& vessel, const RunOptions& options, const RunObserver& observer = {});

}  // namespace qelt::simulate
