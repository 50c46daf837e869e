// The subcommands of the qelt command. Each adds itself to the command line and does its work
// in its CLI11 callback; it reports a failure by throwing (a CaseError or any std::exception),
// and main prints the one message and exits with 1.
#pragma once

#include <string>

namespace CLI {
class App;
}

namespace qelt::tool {

/// `qelt rates CASE.yaml [--format table|json|csv] [--library PATH]` (commands/rates.cpp)
void registerRatesCommand(CLI::App& app);
/// `qelt check CASE.yaml [--library PATH]` (commands/check.cpp)
void registerCheckCommand(CLI::App& app);
/// `qelt simulate CASE.yaml --until TIME [--points N] [--out results.csv|.json] [--format csv|json]
/// [--plot results.png] [--final-state FILE] [--rtol R] [--atol A] [--library PATH]`
/// (commands/simulate.cpp)
void registerSimulateCommand(CLI::App& app);

/// The option every subcommand that runs the library has: --library PATH, empty for the
/// libqelt.so built or installed beside qelt (library/library_path.h).
void addLibraryOption(CLI::App& command, std::string& library);

}  // namespace qelt::tool
