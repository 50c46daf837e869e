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
#include "simulate/simulation.h"

#include <fmt/format.h>
#include <unistd.h>
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace qelt::tool {

namespace {

using namespace qelt::simulate;

// The values the parser fills and runSimulate reads. An empty string means the option was not
// given, and runSimulate tests the optional strings that way, so a new text option should keep
// empty as its "absent" value.
struct SimulateArgs {
    std::string casePath;
    // Kept as text because it may carry a unit; parseEndTime turns it into seconds once parsing is
    // over.
    std::string until;
    // Both ends count, so 101 points over 1000 s give 100 intervals of 10 s.
    int points = 101;
    std::string out;
    std::string format;  ///< csv or json; empty: by the extension of --out
    std::string plot;
    std::string finalState;
    double relTol = 1e-8;
    // 0 stands for "not given": the option's validator refuses 0, so a user can't enter it, and
    // the tolerance really used comes back in the run result.
    double absTol = 0;
    long maxSteps = kDefaultStepBudget;
    std::string library;
    std::string distribution;    ///< distribution file (CSV, or JSON by its name)
    std::string distributionAt;  ///< comma-separated times of the distribution
};

// The size test comes first because the subtraction is unsigned and would wrap for a string
// shorter than the tail. The comparison is case-sensitive: "d.json" matches ".json", "d.JSON" does
// not.
bool endsWith(const std::string& s, const std::string& tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

/// "10 min, 1 h" -> {600, 3600} [s].
std::vector<double> parseTimes(const std::string& list)
{
    std::vector<double> times;
    std::size_t from = 0;
    // The bound is <= so that a trailing comma still gives one more, empty item: in "10," the
    // comma is at 2, from becomes 3, which equals the size, and substr returns an empty string
    // that goes to parseQuantity like any other item.
    while (from <= list.size()) {
        const std::size_t comma = list.find(',', from);
        // In "10 min, 1 h" the comma is at 6, so the first item is "10 min" and the second, from
        // position 7, is " 1 h" with its leading space. Without a further comma the item runs to
        // the end of the list.
        const std::string item = list.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        double t = 0;
        try {
            t = parseQuantity(item, Quantity::Time);
        } catch (const UnitError& e) {
            // The error is thrown again with the option's name in front, since the parser of
            // quantities doesn't know which option the text came from.
            throw std::runtime_error(std::string("--distribution-at: ") + e.what());
        }
        // Written as a negated comparison so that NaN is refused together with zero and negative
        // times. The upper bound is left to runSimulate, which knows the end time.
        if (!(t > 0)) throw std::runtime_error("--distribution-at: expected times above 0, found '" + item + "'");
        times.push_back(t);
        if (comma == std::string::npos) break;
        from = comma + 1;
    }
    return times;
}

/// The distribution's moments beside the library's, per requested time and site type.
void printMomentAgreement(std::ostream& out, const distribution::BatchDistribution& d)
{
    // Relative to the larger magnitude, so the result doesn't depend on the order of the
    // arguments: 2 against 1.5 gives 0.5 / 2 = 0.25. Two zeros give 0 instead of a division by
    // zero, which covers a site without chains.
    const auto rel = [](double a, double b) {
        const double scale = std::max(std::abs(a), std::abs(b));
        return scale > 0 ? std::abs(a - b) / scale : 0.0;
    };
    out << "\nDistribution against the library's moments (relative differences; site chains, segments and second\n"
           "moment as the site totals count them, live chains alone):\n";
    out << fmt::format("{:>12}  {:>4}  {:>10}  {:>10}  {:>10}  {:>10}  {:>10}  {:>10}\n", "time [s]", "site", "chains",
                       "segments", "2nd moment", "live", "live segm.", "live 2nd");
    // One line for each pair of snapshot and site. Sites are counted from 0 in the data and from 1
    // in the table.
    for (const auto& s : d.snapshots())
        for (const auto& c : s.checks)
            out << fmt::format("{:>12.6g}  {:>4}  {:>10.2e}  {:>10.2e}  {:>10.2e}  {:>10.2e}  {:>10.2e}  {:>10.2e}\n",
                               s.time, c.site + 1, rel(c.distribution.zeroth, c.library.zeroth),
                               rel(c.distribution.first, c.library.first), rel(c.distribution.second, c.library.second),
                               rel(c.distributionLive.zeroth, c.libraryLive.zeroth),
                               rel(c.distributionLive.first, c.libraryLive.first),
                               rel(c.distributionLive.second, c.libraryLive.second));
    // The ratio is that of neighbouring pivots, printed as a widening in percent: a ratio of 1.05
    // appears as 5 %.
    const auto& g = d.balance().grid();
    out << fmt::format(
        "Grid: every chain length to {}, then pivots whose spacing widens smoothly to {:g} % of the length\n"
        "({} in all); zeroth and first moments are exact, second moments while the chains stay within\n"
        "the exact lengths.\n",
        g.options().exactLength, 100 * (g.options().ratio - 1), g.size());
    // front() needs at least one snapshot. The methods are taken from the first snapshot and from
    // site 0 alone, so that each is not repeated for every time and site; curves without a site
    // are passed over by the test of the optional.
    if (!d.snapshots().empty()) {
        out << "Methods:\n";
        for (const auto& c : d.snapshots().front().curves)
            if (c.site && *c.site == 0) out << "  " << c.population << ": " << c.method << "\n";
        if (!d.initialMethod().empty()) out << "  " << d.initialMethod() << "\n";
    }
    // A share up to 1e-9 is passed over without a message. Above it the warning is given per
    // snapshot, because chains gather in the last bin as the run goes on and an early snapshot may
    // be unaffected.
    for (const auto& s : d.snapshots())
        if (s.lastBinShare > 1e-9)
            out << fmt::format(
                "Warning: at {:g} s a share {:.2e} of the chains has reached the grid's last bin, where "
                "chains no longer grow.\n",
                s.time, s.lastBinShare);
}

// A volume above 0 takes precedence over a molar volume above 0; when neither is set the text
// names ideal mixing. The order of the tests decides what is printed if both are positive.
std::string volumeModel(const SimulationResult& r)
{
    if (r.volume > 0) return fmt::format("constant volume {:g} m^3", r.volume);
    if (r.molarVolume > 0) return fmt::format("constant molar volume {:g} m^3/kmol", r.molarVolume);
    return "ideal mixing of the component molar volumes";
}

// The tank is tested first, so a tank that also has feeds is still called continuous. The
// residence time is volume over inlet flow: 2 m^3 at 0.01 m^3/s gives 200 s.
std::string reactorKind(const SimulationResult& r)
{
    if (r.recipe.tank)
        return fmt::format("continuous stirred tank of {:g} m^3, residence time {:g} s", r.recipe.tank->volume,
                           r.recipe.tank->volume / r.recipe.tank->inlet.flow);
    if (!r.recipe.feeds.empty()) return "semi-batch";
    return "batch";
}

// The two modes that solve an energy balance return from the switch with the start temperature.
// Held leaves it and is described by its profile if it has points, else as isothermal at the start
// temperature.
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

// The unit of the event's amount depends on its kind: kmol for a charge, kmol/s for the start of a
// feed, K for a profile point. The end of a feed prints no amount.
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
    // Reached only by a kind outside the listed ones; the switch has no default, so a compiler can
    // warn when a new kind is added without a text here.
    return {};
}

// The optional steady state is dereferenced without a test, so the caller must check it first, as
// runSimulate does. Only a search that ended by running on can be reported as not reached; its
// line also carries the reason Newton's method failed.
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
    // The steady row goes into a table of its own with one row, so that printSummary can serve it
    // too. The full column list is copied because the summary columns are indices into it and
    // would no longer fit a shortened list.
    ResultTable steady;
    steady.columns = r.table.columns;
    steady.rows = {r.steadyRow};
    std::vector<std::size_t> columns;
    // The time column is dropped, as the sentence above already gives the time that belongs to
    // this state.
    for (std::size_t c : r.summaryColumns)
        if (r.table.columns[c].name != "time") columns.push_back(c);
    printSummary(out, steady, columns);
}

/// The end time, with the settings it must fit: a time above 0, finite after its unit, at most
/// the largest end time.
double parseEndTime(const SimulateArgs& args)
{
    double until = 0;
    try {
        until = parseQuantity(args.until, Quantity::Time);
    } catch (const UnitError& e) {
        throw std::runtime_error(std::string("--until: ") + e.what());
    }
    // The message quotes the text as typed, not the converted number, so the user recognises the
    // input with its unit.
    if (std::isnan(until) || !(until > 0))
        throw std::runtime_error("--until: expected a time above 0, found '" + args.until + "'");
    // The negated form refuses infinity as well, for example a number that overflows when its unit
    // is applied.
    if (!(until <= kMaxEndTime))
        throw std::runtime_error(
            fmt::format("--until: '{}' is more than the largest end time, {:g} s", args.until, kMaxEndTime));
    return until;
}

/// The message of a run limit, led by the option that sets what does not fit.
std::runtime_error limitMessage(const RunLimitError& e)
{
    // The error is returned, not thrown, so that both places in runSimulate that catch a
    // RunLimitError can throw it themselves. Points leaves the switch because its message may
    // involve a second option.
    switch (e.limit()) {
    case RunLimitError::Limit::EndTime: return std::runtime_error(std::string("--until: ") + e.what());
    case RunLimitError::Limit::StepBudget: return std::runtime_error(std::string("--max-steps: ") + e.what());
    case RunLimitError::Limit::Points: break;
    }
    const std::string text = e.what();
    // Too many points for the step budget can be cured by either option, so --max-steps is named
    // too. This depends on the words "step budget" in the text of the error: rewording that text
    // would drop the hint.
    const bool budget = text.find("step budget") != std::string::npos;
    return std::runtime_error("--points: " + text + (budget ? " (--max-steps)" : ""));
}

// The steps run from cheap to costly: options and targets are checked before the case is read, the
// run is finished before a result file is written, and the summary is printed only after the files
// are in place. A throw at any step skips all later ones.
void runSimulate(const SimulateArgs& args)
{
    const double until = parseEndTime(args);
    RunOptions run;
    run.until = until;
    run.points = args.points;
    run.relTol = args.relTol;
    run.absTol = args.absTol;
    run.maxSteps = args.maxSteps;
    try {
        // Called here so that a limit that can be judged from the options alone fails before the
        // case is loaded. The same error type can come out of simulateCase, which is why it is
        // caught there again.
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
    const bool json = resultsAsJson(args.format, args.out);
    // Tested before the times are parsed, so a missing --distribution is reported even when the
    // list itself is malformed.
    if (!args.distributionAt.empty() && args.distribution.empty())
        throw std::runtime_error("--distribution-at: needs --distribution, the file the distributions go to");
    // Without a list there is one distribution, at the end time. The end itself passes the check
    // below: with an end of 3600 s, 3600 is accepted and 3601 refused.
    const std::vector<double> distributionTimes =
        args.distributionAt.empty() ? std::vector<double>{until} : parseTimes(args.distributionAt);
    for (double t : distributionTimes)
        if (t > until)
            throw std::runtime_error(
                fmt::format("--distribution-at: {:g} s lies after the end of the run ({:g} s)", t, until));

    const Case c = loadCase(args.casePath);
    SimulationOptions options;
    options.run = run;
    options.library = args.library;
    // Messages, warnings and notes go to standard error, so standard output carries the summary
    // alone and can be redirected by itself.
    options.onLibraryMessage = [](const std::string& line) { std::cerr << "qelt: library: " << line << '\n'; };
    options.finalState = !args.finalState.empty();
    std::unique_ptr<distribution::BatchDistribution> dist;
    if (!args.distribution.empty()) {
        dist = std::make_unique<distribution::BatchDistribution>(c, distributionTimes);
        // With a distribution the integration goes through its run function, so that the chain
        // balance follows the same run; otherwise the runner is left as it is by default. The
        // lambda holds a reference to the local pointer, which is valid because simulateCase is
        // called within this function.
        options.runner = [&dist](Vessel& vessel, const RunOptions& r) { return dist->run(vessel, r); };
    }
    options.onWarning = [](const std::string& text) { std::cerr << "qelt: warning: " << text << '\n'; };
    SimulationResult sim;
    try {
        sim = simulateCase(c, options);
    } catch (const RunLimitError& e) {
        throw limitMessage(e);
    } catch (const StepBudgetError& e) {
        // Nothing has been written at this point because every output comes after simulateCase
        // returns. The message gives the time reached beside the end time, from which the user can
        // judge how much larger a budget to try.
        throw std::runtime_error(
            fmt::format("the integration stopped at its step budget of {} steps (--max-steps) at "
                        "t = {:g} s of {:g} s, nothing was written: the rates keep the integrator "
                        "at small steps; a larger --max-steps lets it go on",
                        e.budget(), e.reached(), until));
    }
    // A reference into sim, not a copy of the table, so sim must stay alive and unmoved until the
    // last line of the summary.
    const RunResult& result = sim.run;
    for (const auto& note : sim.notes) std::cerr << "qelt: note: " << note << '\n';

    // The picture, then the results and the final state, each through a new file beside its
    // target; a failure leaves every target as it was, or removes what this run already wrote.
    // The plot script reads the distributions from a private copy beside the picture.
    std::vector<std::pair<std::string, std::string>> files;
    // The contents are built in memory first, so an error while forming the text occurs before a
    // target is touched.
    if (!args.out.empty()) files.emplace_back(args.out, resultsText(result, json, c.file, c.name));
    if (!args.finalState.empty()) files.emplace_back(args.finalState, sim.finalStateCase);
    PlotRequest plot;
    std::string distCopy;
    if (!args.plot.empty()) {
        // The title is the case's name, or the bare file name when it has none: "cases/a.yaml"
        // gives "a.yaml".
        plot = {findPlotScript(), pythonInterpreter(),
                c.name.empty() ? std::filesystem::path(c.file).filename().string() : c.name,
                plotMarks(sim.run, sim.recipe, until)};
        if (dist) {
            // The copy is CSV whatever the format of the --distribution file, so the script has
            // one format to read. It is made only when both a picture and a distribution are asked
            // for; an empty distCopy therefore means there is nothing to remove.
            distCopy = newFileBeside(args.plot, "-distribution.csv");
            distribution::writeDistributionCsv(distCopy, dist->snapshots(), dist->balance().grid());
            plot.extra.insert(plot.extra.end(), {"--distribution", distCopy});
        }
    }
    try {
        writeRunFiles(result.table, args.plot, plot, files);
    } catch (...) {
        // The private copy is removed on this path and on the normal one below. The bare throw
        // passes on the original exception with its type and message.
        if (!distCopy.empty()) std::remove(distCopy.c_str());
        throw;
    }
    if (!distCopy.empty()) std::remove(distCopy.c_str());
    if (dist) {
        // The name alone decides the format here; --format applies to the results table and has no
        // effect on this file.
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
    // The relative tolerance is printed as given, but the absolute one is taken from the result,
    // because when --atol is absent its value is derived during the run from the initial total
    // amount.
    std::cout << fmt::format("Integrated   to {:g} s: {} steps, {} rate evaluations (rtol {:g}, atol {:g} kmol)\n",
                             until, result.steps, sim.rateEvaluations, args.relTol, result.absTol);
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

/// A number above 0 (a tolerance); the message says what was found.
CLI::Validator positiveNumber(const std::string& what)
{
    // CLI11 takes an empty string as acceptance and any other as the error message. The
    // description is captured by value because the validator is used during parsing, long after
    // the argument of this call is gone.
    return CLI::Validator(
        [what](std::string& text) -> std::string {
            char* end = nullptr;
            const double v = std::strtod(text.c_str(), &end);
            // The empty text needs its own test, since strtod then leaves end on the terminating
            // zero and would look successful. A remainder such as the x in "1e-8x" is refused by
            // the test of *end, and "inf" and "nan", which strtod accepts, by isfinite.
            if (text.empty() || *end != '\0' || !std::isfinite(v) || !(v > 0))
                return "expected " + what + " (a number above 0), found '" + text + "'";
            return {};
        },
        "NUMBER > 0");
}

/// A whole number of output times, 2 to 10 000 000.
CLI::Validator outputTimes()
{
    // Two is the least number because the start and the end are both output times.
    return CLI::Validator(
        [](std::string& text) -> std::string {
            char* end = nullptr;
            // strtoll sets errno on overflow but doesn't clear it on success, so an ERANGE left by
            // an earlier call would make a good number fail.
            errno = 0;
            const long long v = std::strtoll(text.c_str(), &end, 10);
            // Parsing stops at the first character that is not a digit, so "2.5" and "1e3" leave a
            // remainder and are refused instead of being read as 2 and 1.
            if (text.empty() || *end != '\0' || errno == ERANGE || v < 2 || v > 10000000)
                return "expected the number of output times (a whole number, 2..10000000), found '" + text + "'";
            return {};
        },
        "2..10000000");
}

}  // namespace

void registerSimulateCommand(CLI::App& app)
{
    // The options are bound to the fields by reference and filled only when the command line is
    // parsed, after this function has returned. The callback's copy of the shared pointer keeps
    // the struct alive until then.
    auto args = std::make_shared<SimulateArgs>();
    CLI::App* cmd = app.add_subcommand(
        "simulate",
        "Integrate the case's reactor with its recipe (charges, feeds, a continuous tank, an energy balance) on the "
        "library's rates (CVODE, BDF)");
    cmd->add_option("case", args->casePath, "case file (YAML, see docs/case-format.md and docs/simulate.md)")
        ->required();
    cmd->add_option("--until", args->until, "end time [s], or a number with a unit s, min or h: 3600, '2 h', 90min")
        ->required();
    cmd->add_option("--points", args->points, "output times, evenly spaced from 0 to the end, both included")
        ->check(outputTimes())
        ->capture_default_str();
    cmd->add_option("--out", args->out,
                    "results table with units: CSV, or JSON when the name ends in .json (written only when the run "
                    "succeeds)");
    cmd->add_option("--format", args->format, "format of --out: csv or json (default: by its extension, else csv)")
        ->check(CLI::IsMember({"csv", "json"}));
    cmd->add_option(
        "--final-state", args->finalState,
        "the state at the end as a case file (YAML) that rates and simulate read again, to continue the run");
    cmd->add_option("--plot", args->plot,
                    "picture of conversion, temperature and averages over time and conversion (PNG, needs matplotlib)");
    cmd->add_option("--rtol", args->relTol, "relative tolerance of the integration [-]")
        ->check(positiveNumber("the relative tolerance"))
        ->capture_default_str();
    // The default is described in words and not captured from the field, whose initial 0 would
    // otherwise appear in the help as the tolerance.
    cmd->add_option("--atol", args->absTol,
                    "absolute tolerance [kmol] for amounts and attribute values (default: 1e-12 times the "
                    "initial total amount)")
        ->check(positiveNumber("the absolute tolerance [kmol]"));
    cmd->add_option("--distribution", args->distribution,
                    "chain-length distributions from the mechanism and size-exclusion traces, per site type and "
                    "overall (CSV with units in its header, or JSON when the name ends in .json; see "
                    "docs/distribution.md); adds a panel to the picture");
    cmd->add_option("--distribution-at", args->distributionAt,
                    "times of the distributions, comma-separated, each [s] or with a unit s, min or h "
                    "(default: the end time)");
    cmd->add_option("--max-steps", args->maxSteps,
                    "step budget: internal integrator steps of the whole run; the run stops with a message when "
                    "it is used up")
        ->check(CLI::Range(1L, 1000000000L))
        ->capture_default_str();
    addLibraryOption(*cmd, args->library);
    // The callback runs after the options of the subcommand are parsed and validated, so
    // runSimulate can rely on their ranges. Its exceptions pass through the parser to the caller.
    cmd->callback([args] { runSimulate(*args); });
}

}  // namespace qelt::tool
