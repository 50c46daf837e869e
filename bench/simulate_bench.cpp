// Whole runs of `qelt simulate` without the command line (simulateCase), on shipped cases with
// the built libqelt.so through its exports:
//   - BM_StyreneBatch: the shipped styrene batch (cases/anionic_styrene_nbuli.yaml) to 1 h,
//     1000 output points; the goal is below 0.1 s;
//   - BM_CstrRun: the living CSTR (cases/living_cstr_styrene_thf.yaml) over ten residence
//     times with its steady state by Newton at the end;
//   - BM_CstrSteadyState: that Newton solve alone, from the tank after one residence time (a
//     guess far from the steady state); the goal is below 1 s.
#include <benchmark/benchmark.h>

#include <string>
#include <utility>

#include "case/case.h"
#include "case/recipe_section.h"
#include "case/simulate_section.h"
#include "library/layout.h"
#include "simulate/batch_setup.h"
#include "simulate/run.h"
#include "simulate/simulation.h"
#include "simulate/steady_state.h"
#include "simulate/vessel.h"

namespace {

namespace sim = qelt::simulate;
namespace tl = qelt::tool;

sim::SimulationOptions options(double until, int points)
{
    sim::SimulationOptions o;
    o.run.until = until;
    o.run.points = points;
    o.run.progress = false;
    o.library = QELT_LIBRARY_PATH;
    return o;
}

void BM_StyreneBatch(benchmark::State& state)
{
    const tl::Case c = tl::loadCase(QELT_CASES_DIR "/anionic_styrene_nbuli.yaml");
    const sim::SimulationOptions o = options(3600, 1000);
    long steps = 0;
    for (auto _ : state) {
        const sim::SimulationResult r = sim::simulateCase(c, o);
        steps = r.run.steps;
        benchmark::DoNotOptimize(r.run.table.rows.data());
    }
    state.counters["steps"] = static_cast<double>(steps);
}
BENCHMARK(BM_StyreneBatch)->Unit(benchmark::kMillisecond);

void BM_CstrRun(benchmark::State& state)
{
    const tl::Case c = tl::loadCase(QELT_CASES_DIR "/living_cstr_styrene_thf.yaml");
    const sim::SimulationOptions o = options(5 * 3600, 101);
    for (auto _ : state) {
        const sim::SimulationResult r = sim::simulateCase(c, o);
        if (!r.run.steadyState || !r.run.steadyState->converged) state.SkipWithError("no steady state");
        benchmark::DoNotOptimize(r.run.steadyRow.data());
    }
}
BENCHMARK(BM_CstrRun)->Unit(benchmark::kMillisecond);

void BM_CstrSteadyState(benchmark::State& state)
{
    const tl::Case c = tl::loadCase(QELT_CASES_DIR "/living_cstr_styrene_thf.yaml");
    tl::ReactorSettings settings = tl::readReactorSettings(c);
    const tl::Recipe recipe = tl::readRecipe(c, settings);
    settings.volume = recipe.tank->volume;
    const qelt::simhost::Library library = qelt::simhost::Library::open(QELT_LIBRARY_PATH);
    sim::BatchReactor reactor(sim::batchSetupFromCase(c, tl::layCase(c), library, settings));
    sim::Vessel vessel(reactor, recipe);
    sim::RunOptions run;
    run.until = 1800;  // one residence time
    run.points = 2;
    run.progress = false;
    const sim::RunResult start = sim::runRecipe(vessel, run);
    sim::SteadyStateOptions so;
    so.absTol = vessel.absoluteTolerances(start.absTol);
    long iterations = 0;
    for (auto _ : state) {
        const sim::SteadyState s = sim::solveSteadyState(vessel, 1800, start.finalState, so);
        if (!s.converged || s.method != sim::SteadyState::Method::Newton) {
            state.SkipWithError(("Newton did not converge: " + s.newtonFailure).c_str());
            break;
        }
        iterations = s.iterations;
        benchmark::DoNotOptimize(s.state.data());
    }
    state.counters["iterations"] = static_cast<double>(iterations);
}
BENCHMARK(BM_CstrSteadyState)->Unit(benchmark::kMillisecond);

}  // namespace
