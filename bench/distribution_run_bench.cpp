// Whole runs of the shipped cases to 600 s, as `qelt simulate CASE --until 600` runs them
// (simulateCase, the built libqelt.so through its exports), without the chain-length
// distribution (with=0) and with it (with=1: `--distribution` at 60 and 600 s, its curves and
// moment checks included). The goal is a run with the distribution under 10 times the run
// without it: the two lines of a case give the ratio.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "batch_distribution.h"
#include "case/case.h"
#include "simulate/simulation.h"

namespace {

namespace sim = qelt::simulate;
namespace tl = qelt::tool;

const std::vector<std::string>& shippedCases()
{
    static const std::vector<std::string> names = {
        "anionic_styrene_nbuli",   "anionic_star_coupling",   "cationic_styrene_two_sites", "adiabatic_styrene_batch",
        "living_cstr_styrene_thf", "sbs_triblock_sequential", "styrene_semibatch_jacket"};
    return names;
}

void BM_CaseRun(benchmark::State& state)
{
    const std::string name = shippedCases()[static_cast<std::size_t>(state.range(0))];
    const bool withDistribution = state.range(1) != 0;
    state.SetLabel(name + (withDistribution ? " with the distribution" : " without"));
    const tl::Case c = tl::loadCase(QELT_CASES_DIR "/" + name + ".yaml");
    sim::SimulationOptions o;
    o.run.until = 600;
    o.run.points = 101;
    o.run.progress = false;
    o.library = QELT_LIBRARY_PATH;
    long steps = 0;
    for (auto _ : state) {
        std::unique_ptr<sim::distribution::BatchDistribution> dist;
        if (withDistribution) {
            dist = std::make_unique<sim::distribution::BatchDistribution>(c, std::vector<double>{60.0, 600.0});
            o.runner = [&dist](sim::Vessel& v, const sim::RunOptions& r) { return dist->run(v, r); };
        } else {
            o.runner = nullptr;
        }
        const sim::SimulationResult r = sim::simulateCase(c, o);
        steps = r.run.steps;
        benchmark::DoNotOptimize(r.run.table.rows.data());
        if (dist && dist->snapshots().size() != 2) state.SkipWithError("the distribution was not recorded");
    }
    state.counters["steps"] = static_cast<double>(steps);
}
BENCHMARK(BM_CaseRun)
    ->ArgNames({"case", "with"})
    ->ArgsProduct({{0, 1, 2, 3, 4, 5, 6}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5);

}  // namespace
