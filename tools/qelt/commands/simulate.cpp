// `qelt simulate`: a batch reactor of the case integrated over time with the library's rates.
#include "case/case.h"
#include "case/units.h"
#include "commands/commands.h"
#include "simulate/output.h"
#include "simulate/plot.h"
#include "simulate/simulation.h"

#include <CLI/CLI.hpp>
#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>

namespace qelt::tool {

namespace {

using namespace qelt::simulate;

struct SimulateArgs {
    std::string casePath;
    std::string until;
    int points = 101;
    std::string out;
    std::string plot;
    double relTol = 1e-8;
    double absTol = 0;
    std::string library;
};

std::string volumeModel(const SimulationResult& r)
{
    if (r.volume > 0) return fmt::format("constant volume {:g} m^3", r.volume);
    if (r.molarVolume > 0) return fmt::format("constant molar volume {:g} m^3/kmol", r.molarVolume);
    return "ideal mixing of the component molar volumes";
}

/// A results file in the temporary directory that is removed again when this goes.
struct TemporaryFile {
    std::string path;
    ~TemporaryFile()
    {
        if (!path.empty()) std::remove(path.c_str());
    }
};

/// Fails before any work when a results file could not be written: the target is a directory,
/// or its directory is missing or not writable. The files are written only after the run.
void checkTarget(const std::string& option, const std::string& path)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    if (fs::is_directory(path, ec)) throw std::runtime_error(option + ": '" + path + "' is a directory");
    const fs::path parent = fs::path(path).parent_path();
    const std::string dir = parent.empty() ? std::string(".") : parent.string();
    if (!fs::is_directory(dir, ec))
        throw std::runtime_error(option + ": cannot write '" + path + "': the directory '" + dir + "' does not exist");
    if (::access(dir.c_str(), W_OK | X_OK) != 0)
        throw std::runtime_error(option + ": cannot write '" + path + "' into the directory '" + dir +
                                 "': " + std::strerror(errno));
}

void runSimulate(const SimulateArgs& args)
{
    double until = 0;
    try {
        until = parseQuantity(args.until, Quantity::Time);
    } catch (const UnitError& e) {
        throw std::runtime_error(std::string("--until: ") + e.what());
    }
    if (!(until > 0)) throw std::runtime_error("--until: expected a time above 0, found '" + args.until + "'");
    if (!args.out.empty()) checkTarget("--out", args.out);
    if (!args.plot.empty()) checkTarget("--plot", args.plot);
    std::error_code same;
    if (!args.out.empty() && !args.plot.empty() &&
        (args.out == args.plot || std::filesystem::equivalent(args.out, args.plot, same)))
        throw std::runtime_error("--out and --plot name the same file '" + args.out + "'");

    const Case c = loadCase(args.casePath);
    SimulationOptions options;
    options.run.until = until;
    options.run.points = args.points;
    options.run.relTol = args.relTol;
    options.run.absTol = args.absTol;
    options.library = args.library;
    options.onLibraryMessage = [](const std::string& line) { std::cerr << "qelt: library: " << line << '\n'; };
    const SimulationResult sim = simulateCase(c, options);
    const RunResult& result = sim.run;

    // The picture first, from a private copy of the results, then the results file: a plot that
    // fails leaves both targets as they were.
    if (!args.plot.empty()) {
        TemporaryFile tmp;
        tmp.path = (std::filesystem::temp_directory_path() /
                    ("qelt-simulate-" + std::to_string(::getpid()) + ".csv"))
                       .string();
        writeCsvFile(tmp.path, result.table);
        const std::string title = c.name.empty() ? std::filesystem::path(c.file).filename().string() : c.name;
        runPlotScript(findPlotScript(), tmp.path, args.plot, pythonInterpreter(), title);
    }
    if (!args.out.empty()) {
        try {
            writeCsvFile(args.out, result.table);
        } catch (const std::exception& e) {
            if (!args.plot.empty()) std::remove(args.plot.c_str());
            throw std::runtime_error(std::string(e.what()) + (args.plot.empty() ? "" : "; the picture was removed"));
        }
    }

    std::cout << fmt::format("Case         {}{}\n", c.file, c.name.empty() ? "" : " (" + c.name + ")");
    std::cout << fmt::format("Library      {}\n", sim.libraryPath);
    std::cout << fmt::format("Reactor      batch, one liquid phase, {}; {}\n", volumeModel(sim),
                             sim.temperaturePoints == 0
                                 ? fmt::format("isothermal at {:.2f} K", sim.startTemperature)
                                 : fmt::format("temperature profile of {} points", sim.temperaturePoints));
    std::cout << fmt::format("Integrated   to {:g} s: {} steps, {} rate evaluations (rtol {:g}, atol {:g} kmol)\n",
                             until, result.steps, sim.rateEvaluations, args.relTol, result.absTol);
    if (!args.out.empty()) std::cout << fmt::format("Results      {}\n", args.out);
    if (!args.plot.empty()) std::cout << fmt::format("Picture      {}\n", args.plot);
    std::cout << '\n';
    printSummary(std::cout, result.table, result.summaryColumns);
}

/// A number above 0 (a tolerance); the message says what was found.
CLI::Validator positiveNumber(const std::string& what)
{
    return CLI::Validator(
        [what](std::string& text) -> std::string {
            char* end = nullptr;
            const double v = std::strtod(text.c_str(), &end);
            if (text.empty() || *end != '\0' || !std::isfinite(v) || !(v > 0))
                return "expected " + what + " (a number above 0), found '" + text + "'";
            return {};
        },
        "NUMBER > 0");
}

/// A whole number of output times, 2 to 10 000 000.
CLI::Validator outputTimes()
{
    return CLI::Validator(
        [](std::string& text) -> std::string {
            char* end = nullptr;
            errno = 0;
            const long long v = std::strtoll(text.c_str(), &end, 10);
            if (text.empty() || *end != '\0' || errno == ERANGE || v < 2 || v > 10000000)
                return "expected the number of output times (a whole number, 2..10000000), found '" + text + "'";
            return {};
        },
        "2..10000000");
}

}  // namespace

void registerSimulateCommand(CLI::App& app)
{
    auto args = std::make_shared<SimulateArgs>();
    CLI::App* cmd = app.add_subcommand(
        "simulate", "Integrate a well-mixed batch reactor of the case with the library's rates (CVODE, BDF)");
    cmd->add_option("case", args->casePath, "case file (YAML, see docs/case-format.md and docs/simulate.md)")
        ->required();
    cmd->add_option("--until", args->until,
                    "end time [s], or a number with a unit s, min or h: 3600, '2 h', 90min")
        ->required();
    cmd->add_option("--points", args->points, "output times, evenly spaced from 0 to the end, both included")
        ->check(outputTimes())
        ->capture_default_str();
    cmd->add_option("--out", args->out, "results table (CSV with units in its header, written only when the run succeeds)");
    cmd->add_option("--plot", args->plot, "picture of conversion and averages over time (PNG, needs matplotlib)");
    cmd->add_option("--rtol", args->relTol, "relative tolerance of the integration [-]")
        ->check(positiveNumber("the relative tolerance"))
        ->capture_default_str();
    cmd->add_option("--atol", args->absTol,
                    "absolute tolerance [kmol] for amounts and attribute values (default: 1e-12 times the "
                    "initial total amount)")
        ->check(positiveNumber("the absolute tolerance [kmol]"));
    addLibraryOption(*cmd, args->library);
    cmd->callback([args] { runSimulate(*args); });
}

}  // namespace qelt::tool
