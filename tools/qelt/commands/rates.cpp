// `qelt rates`: one kinetics call of a case, its rates printed by name.
#include <CLI/CLI.hpp>

#include <iostream>
#include <memory>
#include <string>

#include "case/case.h"
#include "commands/commands.h"
#include "library/library_path.h"
#include "library/rate_checks.h"
#include "library/rates.h"

namespace qelt::tool {

namespace {

struct RatesArgs {
    std::string casePath;
    std::string format = "table";
    std::string library;
};

void runRates(const RatesArgs& args)
{
    const Case c = loadCase(args.casePath);
    const RatesResult r = computeRates(c, resolveLibraryPath(args.library));
    // Nothing is printed unless every rate is finite; a library that returns only zeros where
    // the case must give rates is named, though what it returned is printed.
    requireFiniteRates(c, r);
    if (const std::string w = phaseVolumeWarning(c); !w.empty()) std::cerr << "qelt: warning: " << w << '\n';
    if (const auto warning = zeroRatesWarning(c, r)) std::cerr << "qelt: warning: " << *warning << '\n';
    if (args.format == "json")
        printRatesJson(std::cout, r);
    else if (args.format == "csv")
        printRatesCsv(std::cout, r);
    else
        printRatesTable(std::cout, r);
}

}  // namespace

void addLibraryOption(CLI::App& command, std::string& library)
{
#if defined(_WIN32)
    command.add_option("--library", library,
                       "kinetics library to run (default: the qelt.dll built or installed beside qelt)");
#else
    command.add_option("--library", library,
                       "kinetics library to run (default: the libqelt.so built or installed beside qelt)");
#endif
}

void registerRatesCommand(CLI::App& app)
{
    auto args = std::make_shared<RatesArgs>();
    CLI::App* cmd = app.add_subcommand(
        "rates",
        "Print the rates [kmol/s] of every component and attribute value of a case, and the library's messages");
    cmd->add_option("case", args->casePath, "case file (YAML, see docs/case-format.md)")->required();
    cmd->add_option("--format", args->format, "output format: table (for reading), json or csv (for scripts)")
        ->check(CLI::IsMember({"table", "json", "csv"}))
        ->capture_default_str();
    addLibraryOption(*cmd, args->library);
    cmd->callback([args] { runRates(*args); });
}

}  // namespace qelt::tool
