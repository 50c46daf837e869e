// qelt: run an ionic reaction set without the simulator.
//
//   qelt rates CASE.yaml [--format table|json|csv] [--library PATH]
//   qelt check CASE.yaml [--library PATH]
//
// Further subcommands register themselves: when simulate_command.h is present, main calls
// registerSimulateCommand(app) before parsing. A registered subcommand does its work in its
// CLI11 callback; it reports a failure by throwing (a CaseError, any std::exception, or
// CLI::RuntimeError(code) for a quiet non-zero exit), and main prints the one message.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <iostream>
#include <stdexcept>
#include <string>

#include "case.h"
#include "library_path.h"
#include "rates.h"

#if __has_include("simulate_command.h")
#include "simulate_command.h"
#define QELT_HAVE_SIMULATE 1
#endif

#ifndef QELT_VERSION
#define QELT_VERSION "unknown"
#endif

namespace {

using namespace qelt::tool;

int runRates(const std::string& casePath, const std::string& format, const std::string& library) {
    const Case c = loadCase(casePath);
    const RatesResult r = computeRates(c, resolveLibraryPath(library));
    if (format == "json") printRatesJson(std::cout, r);
    else if (format == "csv") printRatesCsv(std::cout, r);
    else printRatesTable(std::cout, r);
    return 0;
}

int runCheck(const std::string& casePath, const std::string& library) {
    const Case c = loadCase(casePath);
    const std::string lib = resolveLibraryPath(library);
    const auto lines = runInputCheck(c, lib);
    for (const auto& l : lines) std::cout << l << '\n';
    if (!lines.empty())
        throw std::runtime_error("the library's input-time check reported missing polymer attributes (above)");
    std::cout << c.file << ": valid; " << c.components.size() << " components, " << c.reactions.size()
              << " reactions, " << c.polymer.nSite << " site type" << (c.polymer.nSite == 1 ? "" : "s")
              << "; the polymer carries the attributes the library requires\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"qelt: run an ionic polymerization case (YAML) with the QELT kinetics library: its rates, "
                 "a check of its input, or a batch reactor over time"};
    app.set_version_flag("--version", std::string("qelt ") + QELT_VERSION);
    app.require_subcommand(1);

    int status = 0;
    std::string casePath, format = "table", library;

    CLI::App* rates = app.add_subcommand(
        "rates", "Print the rates [kmol/s] of every component and attribute value of a case, and the library's messages");
    rates->add_option("case", casePath, "case file (YAML, see docs/case-format.md)")->required();
    rates->add_option("--format", format, "output format: table (for reading), json or csv (for scripts)")
        ->check(CLI::IsMember({"table", "json", "csv"}))
        ->capture_default_str();
    rates->add_option("--library", library,
                      "kinetics library to run (default: the libqelt.so built or installed beside qelt)");
    rates->callback([&] { status = runRates(casePath, format, library); });

    CLI::App* check = app.add_subcommand("check", "Validate a case and run the input-time attribute check only");
    check->add_option("case", casePath, "case file (YAML, see docs/case-format.md)")->required();
    check->add_option("--library", library,
                      "kinetics library to run (default: the libqelt.so built or installed beside qelt)");
    check->callback([&] { status = runCheck(casePath, library); });

#ifdef QELT_HAVE_SIMULATE
    registerSimulateCommand(app);
#endif

    // A mistyped subcommand would otherwise read "A subcommand is required".
    if (argc > 1 && argv[1][0] != '-') {
        std::string names;
        bool known = false;
        for (const CLI::App* sub : app.get_subcommands({})) {
            names += (names.empty() ? "" : ", ") + sub->get_name();
            known = known || sub->get_name() == argv[1];
        }
        if (!known) {
            std::cerr << "qelt: error: unknown subcommand '" << argv[1] << "'; expected one of: " << names
                      << " (see qelt --help)\n";
            return 1;
        }
    }

    try {
        app.parse(argc, argv);
    } catch (const CLI::RuntimeError& e) {
        return e.get_exit_code();  // a subcommand's quiet failure: it has said what went wrong
    } catch (const CLI::ParseError& e) {
        // --help and --version end the parse "successfully"; everything else is a usage error:
        // one line and exit status 1, like every other failure.
        if (e.get_exit_code() == 0) return app.exit(e);
        std::cerr << "qelt: error: " << e.what() << " (see qelt --help)\n";
        return 1;
    } catch (const CaseError& e) {
        std::fflush(stdout);
        std::cerr << e.where().file;
        if (e.where().line > 0) std::cerr << ':' << e.where().line << ':' << e.where().column;
        std::cerr << ": error: " << e.text() << '\n';
        return 1;
    } catch (const std::exception& e) {
        std::fflush(stdout);
        std::cerr << "qelt: error: " << e.what() << '\n';
        return 1;
    }
    return status;
}
