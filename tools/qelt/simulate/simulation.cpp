// One batch simulation of a case, from the case to the results table.
#include "simulate/simulation.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "case/recipe_section.h"
#include "case/simulate_section.h"
#include "library/layout.h"
#include "library/library_messages.h"
#include "library/library_path.h"
#include "library/rate_checks.h"
#include "library/rates.h"
#include "simulate/batch_setup.h"
#include "simulate/cvode.h"
#include "simulate/final_state.h"
#include "simulate/reactor.h"
#include "simulate/vessel.h"
#include "text_path.h"

#include <fstream>
#include <sstream>

namespace qelt::simulate {

namespace {

/// Passes the library's lines from `from` on to the caller; returns how many there are now.
std::size_t passOnMessages(const BatchReactor& reactor, std::size_t from, const SimulationOptions& options)
{
    // The caller keeps the returned count and gives it as `from` next time, which is how each line
    // reaches the callback once. Lines count as passed on even when no callback is set.
    const auto& lines = reactor.libraryMessages();
    if (options.onLibraryMessage)
        for (std::size_t i = from; i < lines.size(); ++i) options.onLibraryMessage(lines[i]);
    return lines.size();
}

}  // namespace

SimulationResult simulateCase(const tool::Case& c, const SimulationOptions& options)
{
    // The settings come first because the recipe is read against them; a tank in the recipe then
    // replaces their volume before the reactor is set up from them.
    tool::ReactorSettings settings = tool::readReactorSettings(c);
    const tool::Recipe recipe = tool::readRecipe(c, settings);
    if (recipe.tank) settings.volume = recipe.tank->volume;  // a full tank holds its volume
    tool::LaidCase laid = tool::layCase(c);
    SimulationResult out;
    out.libraryPath = tool::resolveLibraryPath(options.library);
    // Declared before the reactor, so that it is destroyed after it.
    const simhost::Library library = simhost::Library::open(out.libraryPath);
    // The layout is moved into the setup, so `laid` must not be used below this line.
    BatchReactor reactor(batchSetupFromCase(c, std::move(laid), library, settings));
    // Starts at 0 to include lines the library wrote while the reactor was being formed.
    std::size_t passed = passOnMessages(reactor, 0, options);

    // The reactor takes its volume from its own model (the tank, the simulate section, the
    // components' molar volumes), never from the stream's phase: say so when the two differ.
    {
        const std::vector<double> y0 = reactor.initialState();
        const std::string difference = tool::phaseVolumeDifference(c, reactor.volume(y0), "the reactor's volume");
        if (!difference.empty()) {
            out.warnings.push_back(difference
                                   + ": the reactor's volume comes from the tank, the simulate section or the "
                                     "components' molar volumes, not from the phase");
            if (options.onWarning) options.onWarning(out.warnings.back());
        }
    }
    // One evaluation before the run: a library that ends its calls early (a missing attribute,
    // a missing reaction phase) returns no rates at all, and the run would show nothing.
    {
        const std::vector<double> y0 = reactor.initialState();
        std::vector<double> ydot(y0.size());
        reactor.derivative(0.0, y0, ydot);
        // The test is for exact zeros: one tiny rate, or a NaN, is enough for the library to count
        // as having answered.
        const bool none = std::all_of(ydot.begin(), ydot.end(), [](double v) { return v == 0.0; });
        // Must be taken before the next line moves `passed` on; afterwards the two counts would be
        // equal and no complaint would be seen.
        const bool complained = reactor.libraryMessages().size() > passed;
        passed = passOnMessages(reactor, passed, options);
        // Zeros with a message end the simulation even when failOnLibraryError is off. The pointer
        // to the messages is a separate argument, so reason() leaves it out.
        if (none && complained)
            throw LibraryError("the library returned no rates for the initial state", " (its messages are above)");
        // Zeros without a message can be right, for instance when nothing in the case has to
        // react, so this warns only if the case names a reaction that must give rates.
        if (none && !complained) {
            if (const auto reaction = tool::reactionThatMustGiveRates(c)) {
                out.warnings.push_back(tool::computesNothingWarning(*reaction, out.libraryPath));
                if (options.onWarning) options.onWarning(out.warnings.back());
            }
        }
    }
    // Judges all lines kept so far, not just the new ones, and quotes the first error. With
    // failOnLibraryError off it does not throw, and the verdict goes back to the caller for its
    // notes.
    auto stopOnError = [&](const char* when) {
        const tool::LibraryVerdict v = tool::judgeLibraryMessages(c, reactor.libraryMessages());
        if (options.failOnLibraryError && !v.errors.empty())
            throw LibraryError(std::string("the library reported an error ") + when + ", nothing was written: "
                               + v.errors.front());
        return v;
    };
    // Called before the run so that an error already visible in the first rates does not cost a
    // whole integration.
    stopOnError("for the initial state");

    Vessel vessel(reactor, recipe);
    try {
        out.run = options.runner ? options.runner(vessel, options.run) : runRecipe(vessel, options.run);
    } catch (const IntegrationError& e) {
        // The lines written up to the failure are passed on before the exception leaves, since no
        // result will carry them.
        passOnMessages(reactor, passed, options);
        throw IntegrationError(e, e.integration() + " failed, nothing was written: ");
    }
    passOnMessages(reactor, passed, options);

    const BatchSetup& setup = reactor.setup();
    out.volume = setup.volume;
    out.molarVolume = setup.molarVolume;
    out.temperaturePoints = setup.temperatureProfile.size();
    out.startTemperature = reactor.temperature(0.0);
    out.rateEvaluations = reactor.calls();
    // An error reported during the run throws here, before the final state is formed, so the
    // caller gets no result at all.
    out.notes = stopOnError("during the run").notes;
    out.libraryMessages = reactor.libraryMessages();
    out.recipe = recipe;
    if (options.finalState) {
        // A text given by the caller wins over the file, which lets a case that was not read from
        // a file still write its final state.
        std::string text = options.caseText;
        if (text.empty()) {
            if (c.file.empty())
                throw std::runtime_error(
                    "the final state is written from the case's own text, and this case was "
                    "not read from a file");
            std::ifstream in(tool::pathFromUtf8(c.file), std::ios::binary);
            std::ostringstream all;
            all << in.rdbuf();
            // Tested after the read so that one check covers both a file that did not open and a
            // read that broke off.
            if (!in) throw std::runtime_error("cannot read the case file '" + c.file + "' again for the final state");
            text = all.str();
        }
        // Uses the vessel after the run and the state the run ended with, together with the case
        // text they are written into.
        out.finalStateCase = finalStateCase(text, c, vessel, options.run.until, out.run.finalState);
    }
    return out;
}

}  // namespace qelt::simulate
