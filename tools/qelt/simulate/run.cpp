/*
 * Checks a run's settings, integrates the vessel stage by stage and collects the rows of its
 * results. The limit checks are plain arithmetic and come first, so settings that do not fit fail
 * before any step is taken. In runRecipe the vector y links the stages: each stage's solver starts
 * from it, its result is copied back, and charges change it before the next solver is built. The
 * steps of finished stages add up in result.steps, against which the one step budget is measured.
 */
#include "simulate/run.h"

#include "simulate/cvode.h"
#include "simulate/figures.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <stdexcept>
#include <utility>

namespace qelt::simulate {

// The base class is initialised before the members, so the text is formatted from the
// integration's name before that string is moved away.
StepBudgetError::StepBudgetError(long budget, double reached, double until, std::string integration)
    : std::runtime_error(fmt::format("{} stopped at its step budget of {} steps at t = {:g} s of {:g} s",
                                     integration, budget, reached, until)),
      budget_(budget),
      reached_(reached),
      until_(until),
      integration_(std::move(integration))
{}

// Builds the text from the error's fields instead of what(), because the option's name is known
// only to the caller.
std::string stepBudgetMessage(const StepBudgetError& e, const std::string& option)
{
    return fmt::format("{} stopped at its step budget of {} steps ({}) at t = {:g} s of {:g} s, nothing was "
                       "written: the rates keep the integrator at small steps; a larger {} lets it go on",
                       e.integration(), e.budget(), option, e.reached(), e.until(), option);
}

std::int64_t resultTableBytes(std::int64_t rows, std::size_t columns)
{
    // With 20 columns a row takes 8 x 20 + 40 = 200 bytes.
    const std::int64_t row = 8 * static_cast<std::int64_t>(columns) + 40;
    std::int64_t bytes = 0;
    // The builtin returns true on overflow; the largest value then still compares as above any
    // bound.
    return __builtin_mul_overflow(rows, row, &bytes) ? std::numeric_limits<std::int64_t>::max() : bytes;
}

void checkRunLimits(const RunOptions& options, std::size_t columns, std::int64_t extraRows)
{
    using Limit = RunLimitError::Limit;
    // The negated comparisons also refuse NaN, for which every ordering test is false; infinity
    // fails the next one.
    if (!(options.until > 0)) throw RunLimitError(Limit::EndTime, "the end time must be above 0 s");
    if (!(options.until <= kMaxEndTime))
        throw RunLimitError(Limit::EndTime, fmt::format("the end time {:g} s is more than the largest, {:g} s",
                                                        options.until, kMaxEndTime));
    if (options.points < 2) throw RunLimitError(Limit::Points, "at least 2 output times are needed");
    if (options.maxSteps < 1) throw RunLimitError(Limit::StepBudget, "the step budget must be at least 1 step");
    // At least 2 points were required above, so there is at least one interval to divide by.
    const long intervals = options.points - 1;
    const double spacing = options.until / static_cast<double>(intervals);
    if (!(spacing >= kMinOutputSpacing))
        throw RunLimitError(Limit::EndTime,
                            fmt::format("{:g} s over {} output intervals spaces the output times {:g} s apart; the "
                                        "integrator cannot step across less than {:g} s (its products of step and "
                                        "time underflow): give a longer end time or fewer output times",
                                        options.until, intervals, spacing, kMinOutputSpacing));
    // Each interval costs at least one step: 101 points pass with a budget of 100 steps and fail
    // with 99.
    if (intervals > options.maxSteps)
        throw RunLimitError(Limit::Points,
                            fmt::format("{} output times need at least {} integrator steps, more than the step budget "
                                        "of {}",
                                        options.points, intervals, options.maxSteps));
    // Widened before adding, so a large point count cannot overflow int.
    const std::int64_t rows = std::int64_t{options.points} + extraRows;
    if (columns > 0 && resultTableBytes(rows, columns) > kMaxResultTableBytes) {
        // The rows that fit, less those the events need: at 200 bytes a row the 256 MiB hold
        // 1342177 rows, so with 4 extra rows 1342173 output times fit.
        const std::int64_t fit = kMaxResultTableBytes / resultTableBytes(1, columns) - extraRows;
        throw RunLimitError(Limit::Points,
                            fmt::format("{} output times of {} columns need {} MiB for the results table, more than "
                                        "its bound of {} MiB; at most {} output times fit",
                                        options.points, columns, resultTableBytes(rows, columns) >> 20,
                                        kMaxResultTableBytes >> 20, fit));
    }
}

RunResult runRecipe(Vessel& vessel, const RunOptions& options, const RunObserver& observer)
{
    // An event adds at most two rows (before and after a charge) and a stage of its own.
    const std::vector<RecipeEvent> events = vessel.events(options.until);
    checkRunLimits(options, recipeColumns(vessel).columns.size(), 2 * static_cast<std::int64_t>(events.size()));
    if (!(options.relTol > 0) || options.absTol < 0) throw std::invalid_argument("tolerances must be positive");

    RunResult result;
    std::vector<double> y = vessel.initialState();
    double total0 = 0;
    for (std::int64_t c = 1; c <= vessel.reactor().componentCount(); ++c) total0 += y[static_cast<std::size_t>(c - 1)];
    // The total is taken before the charges at time 0 are applied, so they do not enter the
    // default: 5 kmol laid out at the start give 5e-12 kmol.
    result.absTol = options.absTol > 0 ? options.absTol : 1e-12 * total0;

    IntegratorOptions io;
    io.relTol = options.relTol;
    io.absTolVector = vessel.absoluteTolerances(result.absTol);

    result.table = recipeColumns(vessel);
    result.summaryColumns = summaryColumns(result.table);
    result.events = events;
    const double tol = result.absTol;
    // Captures y by reference, so y must be brought up to date before each call. The row shows the
    // reported values, while y itself stays as integrated for the next stage.
    auto record = [&](double t, bool chargesMade = true) {
        result.table.rows.push_back(recipeRow(vessel, t, vessel.reported(y, io.absTolVector), tol, true, chargesMade));
    };

    // Charges at time 0 belong to the start: the first row shows the reactor with them.
    vessel.applyCharges(0.0, y);
    vessel.beginStage(0.0);
    record(0.0);

    // The stage boundaries: every event time inside the run, then the end.
    std::vector<double> boundaries;
    for (const RecipeEvent& e : result.events)
        if (e.time > 0 && (boundaries.empty() || boundaries.back() != e.time)) boundaries.push_back(e.time);
    boundaries.push_back(options.until);

    ProgressBar bar(0.0, options.until, options.progress);
    // Output 0 is the row just recorded.
    int nextOutput = 1;
    auto outputTime = [&](int i) {
        // The last output returns the end time itself, since a rounded quotient could miss it and
        // the comparisons with the boundaries below are exact.
        return i + 1 == options.points
                   ? options.until
                   : options.until * static_cast<double>(i) / static_cast<double>(options.points - 1);
    };
    double t = 0;
    for (double boundary : boundaries) {
        CvodeIntegrator solver(
            t, y,
            [&vessel, &bar](double tt, std::span<const double> yy, std::span<double> dd) {
                vessel.derivative(tt, yy, dd);
                bar.update(tt);
            },
            io);
        if (observer.stageStart) observer.stageStart(t, y);
        if (observer.step) solver.setStepObserver(observer.step);
        ++result.stages;
        // Every call may take what is left of the step budget over all stages; a call that runs
        // out of steps with the budget used up ends the run.
        auto advance = [&](double to) {
            // The solver counts its own stage only. With a budget of 500, 300 steps in earlier
            // stages and 120 in this one, the next call may take 80. Stopping here at zero left
            // also matters because CVODE reads a step limit of 0 as its default.
            const long used = result.steps + solver.steps();
            if (used >= options.maxSteps) throw StepBudgetError(options.maxSteps, solver.time(), options.until);
            solver.setMaxSteps(options.maxSteps - used);
            try {
                solver.advanceTo(to);
            } catch (const IntegrationError& e) {
                // Only running out of steps with the whole budget spent becomes a budget error;
                // other failures pass on unchanged.
                if (e.flagName() == "CV_TOO_MUCH_WORK" && result.steps + solver.steps() >= options.maxSteps)
                    throw StepBudgetError(options.maxSteps, solver.time(), options.until);
                throw;
            }
        };
        // Strictly before the boundary: with outputs every 36 s and a boundary at 100 s, 36 and 72
        // are recorded here and 108 waits for the next stage. An output exactly on the boundary is
        // left to the boundary's own row.
        while (nextOutput < options.points && outputTime(nextOutput) < boundary) {
            advance(outputTime(nextOutput));
            y.assign(solver.state().begin(), solver.state().end());
            record(solver.time());
            ++nextOutput;
        }
        advance(boundary);
        y.assign(solver.state().begin(), solver.state().end());
        // Added once, after the stage's last advance; advance adds solver.steps() itself, so doing
        // this earlier would count the stage twice.
        result.steps += solver.steps();
        t = boundary;
        // The row recorded below serves as this output, so it is passed over here and not written
        // again in the next stage.
        if (nextOutput < options.points && outputTime(nextOutput) == boundary) ++nextOutput;
        if (boundary == options.until) {
            record(t, false);  // a charge at the end time is not made: the run ends there
            break;
        }
        // The row before the event, then the event, then the row after it when it changed the state.
        record(t, false);
        // A boundary without a charge, such as a feed start, keeps its single row.
        if (vessel.applyCharges(t, y) > 0) record(t);
        vessel.beginStage(t);
    }
    bar.finish();
    result.endTime = options.until;
    result.finalState = vessel.reported(y, io.absTolVector);

    if (vessel.isTank()) {
        SteadyStateOptions so;
        so.absTol = io.absTolVector;
        // The solve is given the state the run ended with and the same tolerances per value. The
        // row is made from the solution before it is moved into the result.
        SteadyState ss = solveSteadyState(vessel, options.until, result.finalState, so);
        result.steadyRow = recipeRow(vessel, ss.time, ss.state, tol, false);
        result.steadyState = std::move(ss);
    }
    return result;
}

}  // namespace qelt::simulate
