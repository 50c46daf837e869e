// `qelt check`: a case read and checked, and the library's input-time attribute check run on it.
#include <CLI/CLI.hpp>

#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>

#include "case/case.h"
#include "commands/commands.h"
#include "library/library_path.h"
#include "library/rates.h"

namespace qelt::tool {

namespace {

struct CheckArgs {
    std::string casePath;
    std::string library;
};

void runCheck(const CheckArgs& args) {
    const Case c = loadCase(args.casePath);
    const std::string lib = resolveLibraryPath(args.library);
    const auto lines = runInputCheck(c, lib);
    for (const auto& l : lines) std::cout << l << '\n';
    if (!lines.empty())
        throw std::runtime_error("the library's input-time check reported missing polymer attributes (above)");
    std::cout << c.file << ": valid; " << c.components.size() << " components, " << c.reactions.size()
              << " reactions, " << c.polymer.nSite << " site type" << (c.polymer.nSite == 1 ? "" : "s")
              << "; the polymer carries the attributes the library requires\n";
}

}  // namespace

void registerCheckCommand(CLI::App& app) {
    auto args = std::make_shared<CheckArgs>();
    CLI::App* cmd = app.add_subcommand("check", "Validate a case and run the input-time attribute check only");
    cmd->add_option("case", args->casePath, "case file (YAML, see docs/case-format.md)")->required();
    addLibraryOption(*cmd, args->library);
    cmd->callback([args] { runCheck(*args); });
}

}  // namespace qelt::tool
