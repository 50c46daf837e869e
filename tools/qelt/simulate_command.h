// `qelt simulate`: integrate a batch reactor with the library's rates.
//
//   qelt simulate CASE.yaml --until TIME [--points N] [--out results.csv] [--plot results.png]
//                 [--rtol R] [--atol A] [--library PATH]
#pragma once

namespace CLI {
class App;
}

namespace qelt::tool {

/// Adds the simulate subcommand to the qelt command.
void registerSimulateCommand(CLI::App& app);

}  // namespace qelt::tool
