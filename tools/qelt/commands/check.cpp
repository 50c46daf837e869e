// `qelt check`: a case read and checked, the library's input-time attribute check run on it, and
// one full kinetics call made so that every message the library gives for the case appears.
#include <CLI/CLI.hpp>

#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>

#include "case/case.h"
#include "case/recipe_section.h"
#include "case/simulate_section.h"
#include "commands/commands.h"
#include "library/library_messages.h"
#include "library/library_path.h"
#include "library/rates.h"

namespace qelt::tool {

namespace {

struct CheckArgs {
    std::string casePath;
    std::string library;
};

void runCheck(const CheckArgs& args)
{
    const Case c = loadCase(args.casePath);
    readRecipe(c, readReactorSettings(c));  // the sections only simulate runs are checked too
    const std::string lib = resolveLibraryPath(args.library);
    const bool attributesMissing = !runInputCheck(c, lib).empty();
    // The input-time check, then one full kinetics call: every message the library can give
    // for this case appears.
    const RatesResult r = computeRates(c, lib);
    for (const auto& l : r.messages) std::cout << l << '\n';
    const LibraryVerdict verdict = judgeLibraryMessages(c, r.messages);
    for (const auto& note : verdict.notes) std::cerr << "qelt: note: " << note << '\n';
    if (attributesMissing)
        throw std::runtime_error("the library's input-time check reported missing polymer attributes (above)");
    if (!verdict.errors.empty())
        throw std::runtime_error("the library reported " + std::to_string(verdict.errors.size()) + " error"
                                 + (verdict.errors.size() == 1 ? "" : "s")
                                 + " (above), the first: " + verdict.errors.front());
    std::cout << c.file << ": valid; " << c.components.size() << " components, " << c.reactions.size() << " reactions, "
              << c.polymer.nSite << " site type" << (c.polymer.nSite == 1 ? "" : "s")
              << "; the polymer carries the attributes the library requires, and a kinetics call gives no error\n";
}

}  // namespace

void registerCheckCommand(CLI::App& app)
{
    auto args = std::make_shared<CheckArgs>();
    CLI::App* cmd = app.add_subcommand(
        "check",
        "Validate a case: every section, the input-time attribute check and one kinetics call, no integration");
    cmd->add_option("case", args->casePath, "case file (YAML, see docs/case-format.md)")->required();
    addLibraryOption(*cmd, args->library);
    cmd->callback([args] { runCheck(*args); });
}

}  // namespace qelt::tool
