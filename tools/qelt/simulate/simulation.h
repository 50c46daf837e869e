// A whole simulation of a case, callable without the command line: the case's simulate and
// recipe sections, its layout in the host stand-in, the library, the reactor with its recipe
// and the run. `qelt simulate` prints what it returns; another front end takes the results as
// data.
#pragma once

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "case/case.h"
#include "case/recipe.h"
#include "simulate/run.h"

namespace qelt::simulate {

/// The library gave no usable result: no rates at all for the initial state, or a message of
/// error severity. what() is the command's message; reason() says the same without pointing at
/// the library's lines on standard error (a front end that shows them itself takes it).
class LibraryError : public std::runtime_error {
public:
    LibraryError(const std::string& reason, const std::string& pointer = "")
        : std::runtime_error(reason + pointer), reason_(reason)
    {}
    const std::string& reason() const { return reason_; }

private:
    std::string reason_;
};

struct SimulationOptions {
    RunOptions run;
    /// The kinetics library to run; empty: the libqelt.so built or installed beside the
    /// running executable (library/library_path.h).
    std::string library;
    /// Called for each line the library writes, once, as soon as it is seen (also before a
    /// failure is thrown). Empty: the lines are only kept in the result.
    std::function<void(const std::string&)> onLibraryMessage;
    /// Also write the state at the end as a case file that continues the run
    /// (SimulationResult::finalStateCase), from the case's own text: `caseText`, or when that
    /// is empty the file the case was read from.
    bool finalState = false;
    std::string caseText;
    /// A library message of error severity (library/library_messages.h) stops the simulation
    /// with LibraryError, before the run when the first rates show it.
    bool failOnLibraryError = true;
    /// The run itself; empty: runRecipe. A run that integrates more than the vessel (the chain-
    /// length distribution) takes its place and returns the same results.
    std::function<RunResult(Vessel&, const RunOptions&)> runner;
    /// Called with a warning that does not stop the run: the library returned zero for every
    /// rate of the initial state without a message, though the case must give rates (a library
    /// that computes nothing). Empty: the warnings are only kept in the result.
    std::function<void(const std::string&)> onWarning;
};

struct SimulationResult {
    std::string libraryPath;                   ///< the library file that ran
    RunResult run;                             ///< the results table, tolerances and steps
    double volume = 0;                         ///< constant reaction volume [m^3]; 0: not this model
    double molarVolume = 0;                    ///< constant molar volume [m^3/kmol]; 0: not this model
    std::size_t temperaturePoints = 0;         ///< points of the temperature profile; 0: isothermal
    double startTemperature = 0;               ///< temperature at time 0 [K]
    tool::Recipe recipe;                       ///< the recipe that ran (empty: a plain batch)
    std::string finalStateCase;                ///< the continued case (SimulationOptions::finalState)
    long rateEvaluations = 0;                  ///< kinetics calls made, the one before the run included
    std::vector<std::string> libraryMessages;  ///< every distinct line the library wrote
    std::vector<std::string> notes;            ///< what the tool explains about those messages
    std::vector<std::string> warnings;         ///< what onWarning was called with
};

/// Reads the case's simulate and recipe sections, lays the case out, loads the library and
/// runs the reactor from 0 to options.run.until. Throws CaseError for those sections,
/// RunLimitError when the end time, points and step budget do not fit (before any step),
/// StepBudgetError when the budget is used up (by the vessel's or the distribution's
/// integration), LibraryError when the library returns no rates for the initial state or
/// reports an error, IntegrationError (its text led by "... failed, nothing was written: ")
/// when an integration fails, std::invalid_argument when the reactor cannot be formed.
SimulationResult simulateCase(const tool::Case& c, const SimulationOptions& options);

}  // namespace qelt::simulate
