#include "simulate/run.h"

#include "simulate/cvode.h"
#include "simulate/figures.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace qelt::simulate {

RunResult runRecipe(Vessel& vessel, const RunOptions& options)
{
    if (!(options.until > 0)) throw std::invalid_argument("the end time must be positive");
    if (options.points < 2) throw std::invalid_argument("at least 2 output points are needed");
    if (!(options.relTol > 0) || options.absTol < 0) throw std::invalid_argument("tolerances must be positive");

    RunResult result;
    std::vector<double> y = vessel.initialState();
    double total0 = 0;
    for (std::int64_t c = 1; c <= vessel.reactor().componentCount(); ++c) total0 += y[static_cast<std::size_t>(c - 1)];
    result.absTol = options.absTol > 0 ? options.absTol : 1e-12 * total0;

    IntegratorOptions io;
    io.relTol = options.relTol;
    io.absTolVector = vessel.absoluteTolerances(result.absTol);

    result.table = recipeColumns(vessel);
    result.summaryColumns = summaryColumns(result.table);
    result.events = vessel.events(options.until);
    const double tol = result.absTol;
    auto record = [&](double t, bool chargesMade = true) {
        result.table.rows.push_back(recipeRow(vessel, t, vessel.reported(y), tol, true, chargesMade));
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
    int nextOutput = 1;
    auto outputTime = [&](int i) {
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
        ++result.stages;
        while (nextOutput < options.points && outputTime(nextOutput) < boundary) {
            solver.advanceTo(outputTime(nextOutput));
            y.assign(solver.state().begin(), solver.state().end());
            record(solver.time());
            ++nextOutput;
        }
        solver.advanceTo(boundary);
        y.assign(solver.state().begin(), solver.state().end());
        result.steps += solver.steps();
        t = boundary;
        if (nextOutput < options.points && outputTime(nextOutput) == boundary) ++nextOutput;
        if (boundary == options.until) {
            record(t, false);  // a charge at the end time is not made: the run ends there
            break;
        }
        // The row before the event, then the event, then the row after it when it changed the state.
        record(t, false);
        if (vessel.applyCharges(t, y) > 0) record(t);
        vessel.beginStage(t);
    }
    bar.finish();
    result.endTime = options.until;
    result.finalState = vessel.reported(y);

    if (vessel.isTank()) {
        SteadyStateOptions so;
        so.absTol = io.absTolVector;
        SteadyState ss = solveSteadyState(vessel, options.until, result.finalState, so);
        result.steadyRow = recipeRow(vessel, ss.time, ss.state, tol, false);
        result.steadyState = std::move(ss);
    }
    return result;
}

}  // namespace qelt::simulate
