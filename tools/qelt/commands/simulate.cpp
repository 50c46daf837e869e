// `qelt simulate`: the reactor of the case, with its recipe (charges, feeds, a continuous tank,
// an energy balance), integrated over time with the library's rates.
#include "case/case.h"
#include "case/units.h"
#include "commands/commands.h"
#include "simulate/distribution/batch_distribution.h"
#include "simulate/output.h"
#include "simulate/output_file.h"
#include "simulate/plot.h"
#include "simulate/results_json.h"
#include "simulate/run.h"
#include "simulate/run_options.h"
#include "simulate/simulation.h"
#include "text_path.h"

#include <fmt/format.h>
#include <unistd.h>
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace qelt::tool {

namespace {

using namespace qelt::simulate;

// Most values stay as typed text, because reading them depends on other options: the distribution
// times can only be judged once `until` is known. runSimulate turns them into numbers. The parser
// writes into these fields by reference, so the struct must stay alive until the subcommand's
// callback has run.
struct SimulateArgs {
    std::string casePath;
    std::string until;
    std::string out;
    std::string format;  ///< csv or json; empty: by the extension of --out
    std::string plot;
    std::string finalState;
    RunOptions run;  ///< points, tolerances and step budget; the end time is read from `until`
    std::string library;
    std::string distribution;    ///< distribution file (CSV, or JSON by its name)
    std::string distributionAt;  ///< comma-separated times of the distribution
    std::string distributionExact, distributionRatio;  ///< the distribution's grid; empty: its default
};

bool endsWith(const std::string& s, const std::string& tail)
{
    // The size test comes first because the subtraction is unsigned and would wrap for a text
    // shorter than the tail. For "a.json" and ".json" it compares 5 characters from position 1.
    // Case counts, so "A.JSON" does not match.
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

/// "10 min, 1 h" -> {600, 3600} [s], each within the run (0, until].
std::vector<double> parseTimes(const std::string& list, double until)
{
    try {
        // The reader knows nothing of the command line, so its error is thrown again with the
        // option's name in front.
        return readDistributionTimes(list, until);
    } catch (const RunOptionError& e) {
        throw std::runtime_error(std::string("--distribution-at: ") + e.what());
    }
}

/// The distribution's moments beside the library's, per requested time and site type.
void printMomentAgreement(std::ostream& out, const distribution::BatchDistribution& d)
{
    // The difference is divided by the larger magnitude, so neither side counts as the reference:
    // 100 against 99 gives 0.01. Two zeros give 0 instead of a division by zero, and values of
    // opposite sign can give up to 2.
    const auto rel = [](double a, double b) {
        const double scale = std::max(std::abs(a), std::abs(b));
        return scale > 0 ? std::abs(a - b) / scale : 0.0;
    };
    out << "\nDistribution against the library's moments (relative differences; site chains, segments and second\n"
           "moment as the site totals count them, live chains alone):\n";
    out << fmt::format("{:>12}  {:>4}  {:>10}  {:>10}  {:>10}  {:>10}  {:>10}  {:>10}\n", "time [s]", "site", "chains",
                       "segments", "2nd moment", "live", "live segm.", "live 2nd");
    // One row per snapshot and site. Sites count from 0 in the checks and from 1 in the printed
    // table, as in the case file.
    for (const auto& s : d.snapshots())
        for (const auto& c : s.checks)
            out << fmt::format("{:>12.6g}  {:>4}  {:>10.2e}  {:>10.2e}  {:>10.2e}  {:>10.2e}  {:>10.2e}  {:>10.2e}\n",
                               s.time, c.site + 1, rel(c.distribution.zeroth, c.library.zeroth),
                               rel(c.distribution.first, c.library.first), rel(c.distribution.second, c.library.second),
                               rel(c.distributionLive.zeroth, c.libraryLive.zeroth),
                               rel(c.distributionLive.first, c.libraryLive.first),
                               rel(c.distributionLive.second, c.libraryLive.second));
    // The ratio is that of neighbouring pivots, so its excess over 1 is printed as a percentage:
    // 1.05 reads as 5 %.
    const auto& g = d.balance().grid();
    out << fmt::format(
        "Grid: every chain length to {}, then pivots whose spacing widens smoothly to {:g} % of the length\n"
        "({} in all); zeroth and first moments are exact, second moments while the chains stay within\n"
        "the exact lengths.\n",
        g.options().exactLength, 100 * (g.options().ratio - 1), g.size());
    out << fmt::format("The distribution's own integration took {} steps (the step budget holds for it too).\n",
                       d.steps());
    // The methods are taken from the first snapshot and its first site alone, so each population
    // is named once and not again for every time and site. The test for an empty list guards
    // front().
    if (!d.snapshots().empty()) {
        out << "Methods:\n";
        for (const auto& c : d.snapshots().front().curves)
            if (c.site && *c.site == 0) out << "  " << c.population << ": " << c.method << "\n";
        if (!d.initialMethod().empty()) out << "  " << d.initialMethod() << "\n";
    }
    // Shares up to 1e-9 are passed over without a message; above that, each affected time gets its
    // own warning.
    for (const auto& s : d.snapshots())
        if (s.lastBinShare > 1e-9)
            out << fmt::format(
                "Warning: at {:g} s a share {:.2e} of the chains has reached the grid's last bin, where "
                "chains no longer grow.\n",
                s.time, s.lastBinShare);
}

// The order decides: a positive volume wins over a positive molar volume, and only when neither is
// positive is the volume described as mixed from the components.
std::string volumeModel(const SimulationResult& r)
{
    if (r.volume > 0) return fmt::format("constant volume {:g} m^3", r.volume);
    if (r.molarVolume > 0) return fmt::format("constant molar volume {:g} m^3/kmol", r.molarVolume);
    return "ideal mixing of the component molar volumes";
}

// The tank is tested before the feeds, so a tank that also has feeds is still called continuous.
// The residence time is volume over inlet flow: 2 m^3 at 0.01 m^3/s gives 200 s.
std::string reactorKind(const SimulationResult& r)
{
    if (r.recipe.tank)
        return fmt::format("continuous stirred tank of {:g} m^3, residence time {:g} s", r.recipe.tank->volume,
                           r.recipe.tank->volume / r.recipe.tank->inlet.flow);
    if (!r.recipe.feeds.empty()) return "semi-batch";
    return "batch";
}

// An energy balance is described first, since the temperature then follows from it and the start
// value is only where it begins. Only the held mode leaves the switch, and is then either a
// profile, if it has points, or isothermal.
std::string thermalModel(const SimulationResult& r)
{
    const tool::EnergyBalance& e = r.recipe.energy;
    const std::string start = fmt::format("from {:.2f} K", r.startTemperature);
    switch (e.mode) {
    case tool::ThermalMode::Adiabatic: return "energy balance, adiabatic, " + start;
    case tool::ThermalMode::Jacket:
        return fmt::format("energy balance with a jacket (UA {:g} W/K, coolant {:.2f} K), {}", e.ua, e.coolant, start);
    case tool::ThermalMode::Held: break;
    }
    if (r.temperaturePoints > 0) return fmt::format("profile of {} points", r.temperaturePoints);
    return fmt::format("isothermal at {:.2f} K", r.startTemperature);
}

// The unit of `amount` depends on the kind of event: kmol for a charge, kmol/s for the start of a
// feed, K for a profile point. The end of a feed does not use it. A kind outside the enumeration
// gives an empty text.
std::string describe(const RecipeEvent& e)
{
    switch (e.kind) {
    case RecipeEvent::Kind::Charge:
        return fmt::format("{:>10g} s  charge {:g} kmol of {}", e.time, e.amount, e.component);
    case RecipeEvent::Kind::FeedStart:
        return fmt::format("{:>10g} s  feed of {} starts, {:g} kmol/s", e.time, e.component, e.amount);
    case RecipeEvent::Kind::FeedEnd: return fmt::format("{:>10g} s  feed of {} ends", e.time, e.component);
    case RecipeEvent::Kind::ProfilePoint:
        return fmt::format("{:>10g} s  temperature profile point, {:.2f} K", e.time, e.amount);
    }
    return {};
}

// The steady state must be present, as it is dereferenced without a test; runSimulate calls this
// only when it is. The fallback branch also covers a run that went on without converging, told
// apart by `converged`.
void printSteadyState(std::ostream& out, const RunResult& r)
{
    const SteadyState& s = *r.steadyState;
    out << '\n';
    if (s.method == SteadyState::Method::Newton)
        out << fmt::format(
            "Steady state found by Newton's method (KINSOL) from the state at {:g} s: {} iteration{}, "
            "largest scaled residual {:.2g}\n",
            s.time, s.iterations, s.iterations == 1 ? "" : "s", s.residual);
    else
        out << fmt::format(
            "Steady state {} by running on to {:g} s (Newton failed: {}); largest scaled residual {:.2g}\n",
            s.converged ? "reached" : "NOT reached", s.time, s.newtonFailure, s.residual);
    // The single steady row is wrapped in a table of its own so that printSummary can be used
    // again. All columns are copied, not just the printed ones, because the summary's column
    // indices refer to the full table.
    ResultTable steady;
    steady.columns = r.table.columns;
    steady.rows = {r.steadyRow};
    std::vector<std::size_t> columns;
    // The time column is left out, as the line above the summary already gives the time of the
    // state.
    for (std::size_t c : r.summaryColumns)
        if (r.table.columns[c].name != "time") columns.push_back(c);
    printSummary(out, steady, columns);
}

/// The message of a run limit, led by the option that sets what does not fit.
std::runtime_error limitMessage(const RunLimitError& e)
{
    // A limit on the points can also come from the step budget. That case is recognised by the
    // words "step budget" in the error's text, so rewording that message would silently drop the
    // hint at --max-steps.
    const std::string text = e.what();
    const bool budget = e.limit() == RunLimitError::Limit::Points && text.find("step budget") != std::string::npos;
    return std::runtime_error("--" + limitOption(e) + ": " + text + (budget ? " (--max-steps)" : ""));
}

// Works in a fixed order: options that can be judged alone, then the case, the simulation, the
// files and last the summary. A bad option thus ends the command before any computing, and the
// summary on standard output appears only once the files are written.
void runSimulate(const SimulateArgs& args)
{
    double until = 0;
    try {
        until = readEndTime(args.until);
    } catch (const RunOptionError& e) {
        throw std::runtime_error(std::string("--until: ") + e.what());
    }
    // The parsed options are const here, so the end time goes into a copy, and it is this copy
    // that is checked, integrated and reported.
    RunOptions run = args.run;
    run.until = until;
    try {
        checkRunLimits(run);  // the table's memory is checked once the case gives its columns
    } catch (const RunLimitError& e) {
        throw limitMessage(e);
    }
    // Output targets, before anything is computed: only a regular file (or a new one) is ever
    // replaced, and never one file by two options.
    checkOutputTargets({{"--out", args.out},
                        {"--plot", args.plot},
                        {"--final-state", args.finalState},
                        {"--distribution", args.distribution}});
    if (!args.format.empty() && args.out.empty())
        throw std::runtime_error("--format: needs --out, the file the results go to (standard output has the summary)");
    // Settled once, before the run, and used both for the text of the results and for the summary
    // line that names their format.
    const bool json = resultsAsJson(args.format, args.out);
    if (!args.distributionAt.empty() && args.distribution.empty())
        throw std::runtime_error("--distribution-at: needs --distribution, the file the distributions go to");
    // Without requested times there is one distribution, at the end of the run.
    const std::vector<double> distributionTimes =
        args.distributionAt.empty() ? std::vector<double>{until} : parseTimes(args.distributionAt, until);
    // The grid starts from its defaults and only the values given replace them. A grid option
    // without --distribution is refused rather than ignored. The option checks have already read
    // both texts once but kept no value, so they are read again here.
    distribution::GridOptions grid;
    for (const auto& [name, text] : {std::pair<std::string, const std::string&>{"--distribution-exact", args.distributionExact},
                                     {"--distribution-ratio", args.distributionRatio}})
        if (!text.empty() && args.distribution.empty())
            throw std::runtime_error(name + ": needs --distribution, the file the distributions go to");
    if (!args.distributionExact.empty()) grid.exactLength = readExactLength(args.distributionExact);
    if (!args.distributionRatio.empty()) grid.ratio = readPivotRatio(args.distributionRatio);

    const Case c = loadCase(args.casePath);
    SimulationOptions options;
    options.run = run;
    options.library = args.library;
    options.onLibraryMessage = [](const std::string& line) { std::cerr << "qelt: library: " << line << '\n'; };
    options.finalState = !args.finalState.empty();
    // Declared outside the block because it is needed long after the simulation: for the plot's
    // copy, the distribution file and the moment table. It stays null without --distribution, and
    // each later use tests for that.
    std::unique_ptr<distribution::BatchDistribution> dist;
    if (!args.distribution.empty()) {
        try {
            dist = std::make_unique<distribution::BatchDistribution>(c, distributionTimes, grid);
        } catch (const distribution::GridLimitError& e) {
            throw std::runtime_error(std::string("--distribution-exact: ") + e.what());
        }
        // With a distribution, the integration is handed to it in place of the default runner. The
        // lambda holds `dist` by reference, so these options must not be used after this function
        // returns.
        options.runner = [&dist](Vessel& vessel, const RunOptions& r) { return dist->run(vessel, r); };
    }
    options.onWarning = [](const std::string& text) { std::cerr << "qelt: warning: " << text << '\n'; };
    SimulationResult sim;
    // Some limits can only be judged once the case is loaded, such as the table's memory, which
    // depends on the number of columns. They get the same option-led message as the early check.
    try {
        sim = simulateCase(c, options);
    } catch (const RunLimitError& e) {
        throw limitMessage(e);
    } catch (const StepBudgetError& e) {
        throw std::runtime_error(stepBudgetMessage(e, "--max-steps"));
    }
    const RunResult& result = sim.run;
    for (const auto& note : sim.notes) std::cerr << "qelt: note: " << note << '\n';

    // The picture, then the results and the final state, each through a new file beside its
    // target; a failure leaves every target as it was, or removes what this run already wrote.
    // The plot script reads the distributions from a private copy beside the picture.
    std::vector<std::pair<std::string, std::string>> files;
    if (!args.out.empty()) files.emplace_back(args.out, resultsText(result, json, c.file, c.name));
    if (!args.finalState.empty()) files.emplace_back(args.finalState, sim.finalStateCase);
    PlotRequest plot;
    std::string distCopy;
    if (!args.plot.empty()) {
        // The title is the case's name or, without one, the file name without its directories. The
        // path conversions keep the name in UTF-8.
        plot = {findPlotScript(), pythonInterpreter(),
                c.name.empty() ? utf8FromPath(pathFromUtf8(c.file).filename()) : c.name,
                plotMarks(sim.run, sim.recipe, until)};
        if (dist) {
            distCopy = newFileBeside(args.plot, "-distribution.csv");
            distribution::writeDistributionCsv(distCopy, dist->snapshots(), dist->balance().grid());
            plot.extra.insert(plot.extra.end(), {"--distribution", distCopy});
        }
    }
    // The private copy has to go whether or not the files could be written. The handler removes it
    // and rethrows the same error; the line after the block does it on success.
    try {
        writeRunFiles(result.table, args.plot, plot, files);
    } catch (...) {
        if (!distCopy.empty()) removeFile(distCopy);
        throw;
    }
    if (!distCopy.empty()) removeFile(distCopy);
    // Written only after writeRunFiles has returned, so a failure there leaves the --distribution
    // target untouched. Any name that does not end in lower-case ".json" gets CSV.
    if (dist) {
        if (endsWith(args.distribution, ".json"))
            distribution::writeDistributionJson(args.distribution, dist->snapshots(), dist->balance().grid(),
                                                dist->initialMethod());
        else
            distribution::writeDistributionCsv(args.distribution, dist->snapshots(), dist->balance().grid());
    }

    std::cout << fmt::format("Case         {}{}\n", c.file, c.name.empty() ? "" : " (" + c.name + ")");
    std::cout << fmt::format("Library      {}\n", sim.libraryPath);
    std::cout << fmt::format("Reactor      {}, one liquid phase, {}\n", reactorKind(sim), volumeModel(sim));
    std::cout << fmt::format("Temperature  {}\n", thermalModel(sim));
    if (!result.events.empty())
        std::cout << fmt::format("Recipe       {} event{}, integrated in {} stages\n", result.events.size(),
                                 result.events.size() == 1 ? "" : "s", result.stages);
    for (const RecipeEvent& e : result.events) std::cout << "             " << describe(e) << '\n';
    // The relative tolerance is the one requested, while the absolute one is taken from the
    // result, which holds the value the run reports.
    std::cout << fmt::format("Integrated   to {:g} s: {} steps, {} rate evaluations (rtol {:g}, atol {:g} kmol)\n",
                             until, result.steps, sim.rateEvaluations, run.relTol, result.absTol);
    if (!args.out.empty()) std::cout << fmt::format("Results      {} ({})\n", args.out, json ? "JSON" : "CSV");
    if (!args.plot.empty()) std::cout << fmt::format("Picture      {}\n", args.plot);
    if (!args.finalState.empty())
        std::cout << fmt::format("Final state  {} (a case file that continues the run)\n", args.finalState);
    if (dist) std::cout << fmt::format("Distribution {}\n", args.distribution);
    std::cout << '\n';
    printSummary(std::cout, result.table, result.summaryColumns);
    if (result.steadyState) printSteadyState(std::cout, result);
    if (dist) printMomentAgreement(std::cout, *dist);
}

/// A check of an option's text by the run options' own reading of it.
CLI::Validator runOptionCheck(std::function<void(const std::string&)> read, const std::string& description)
{
    return CLI::Validator(
        [read](std::string& text) -> std::string {
            try {
                read(text);
            } catch (const RunOptionError& e) {
                return e.what();
            }
            return {};
        },
        description);
}

}  // namespace

// The callback shares ownership of the arguments, because the options write into them and the
// callback reads them after this function has returned.
void registerSimulateCommand(CLI::App& app)
{
    auto args = std::make_shared<SimulateArgs>();
    CLI::App* cmd = app.add_subcommand(
        "simulate",
        "Integrate the case's reactor with its recipe (charges, feeds, a continuous tank, an energy balance) on the "
        "library's rates (CVODE, BDF)");
    cmd->add_option("case", args->casePath, "case file (YAML, see docs/case-format.md and docs/simulate.md)")
        ->required();
    // Takes name, help and default text from the run options' own table, so that the command line
    // cannot drift from it. The option is returned so that a check or `required` can be chained.
    // The default text is for the help only; an omitted option leaves the field's initial value.
    const auto option = [cmd](const std::string& name, auto& into) {
        const RunOptionInfo& o = runOption(name);
        CLI::Option* added = cmd->add_option("--" + o.name, into, o.commandHelp);
        if (!o.defaultText.empty()) added->default_str(o.defaultText);
        return added;
    };
    // No check is attached here or to --distribution-at: runSimulate reads both, and the times
    // need the end time, which may come later on the command line.
    option("until", args->until)->required();
    option("points", args->run.points)->check(runOptionCheck(readOutputTimes, "2..10000000"));
    option("out", args->out);
    option("format", args->format)->check(runOptionCheck(readResultFormat, "{csv,json}"));
    option("final-state", args->finalState);
    option("plot", args->plot);
    option("rtol", args->run.relTol)
        ->check(runOptionCheck([](const std::string& t) { readTolerance(t, "the relative tolerance"); }, "NUMBER > 0"));
    option("atol", args->run.absTol)
        ->check(runOptionCheck([](const std::string& t) { readTolerance(t, "the absolute tolerance [kmol]"); },
                               "NUMBER > 0"));
    option("distribution", args->distribution);
    option("distribution-at", args->distributionAt);
    option("distribution-exact", args->distributionExact)
        ->check(runOptionCheck(readExactLength, fmt::format("1..{}", kMaxExactLength)));
    option("distribution-ratio", args->distributionRatio)
        ->check(runOptionCheck(readPivotRatio, fmt::format("{:g}..{:g}", kMinPivotRatio, kMaxPivotRatio)));
    option("max-steps", args->run.maxSteps)->check(CLI::Range(kMinStepBudget, kMaxStepBudget));
    addLibraryOption(*cmd, args->library);
    cmd->callback([args] { runSimulate(*args); });
}

}  // namespace qelt::tool
