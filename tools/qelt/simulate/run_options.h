// The options of a batch run, as both front ends take them: the command's `qelt simulate
// --rtol 1e-7` and the Python package's `Case.simulate(rtol=1e-7)`. One table holds their
// names, help lines and defaults; the checks and conversions of their texts are here too, so
// that both front ends accept the same texts and refuse the others for the same reasons. A
// reason never names its option: each front end puts the option in front in its own spelling
// (--rtol, rtol).
#pragma once

#include "simulate/run.h"

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace qelt::simulate {

/// One run option.
struct RunOptionInfo {
    std::string name;         ///< the package's keyword; the command's option is --name
    std::string commandHelp;  ///< the command's help line; empty for --library, which every
                              ///< subcommand that runs the library registers alike
    std::string keywordHelp;  ///< the package's help line: names keywords, not options
    std::string defaultText;  ///< the default as the command's help shows it, "" when none
};

/// Every run option, in the order the package lists its keywords.
const std::vector<RunOptionInfo>& runOptionTable();
/// The entry of one option; throws std::logic_error for a name the table does not hold.
const RunOptionInfo& runOption(const std::string& name);

/// A text that an option does not take; what() is the reason, without the option's name.
class RunOptionError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

/// The step budgets an option may give (--max-steps).
inline constexpr long kMinStepBudget = 1;
inline constexpr long kMaxStepBudget = 1000000000;

/// The chain-length grid of the distribution an option may give (distribution-exact,
/// distribution-ratio): every length held exactly up to kMaxExactLength, and pivots above it at
/// most kMaxPivotRatio and at least kMinPivotRatio times the one below.
inline constexpr long long kMaxExactLength = 200000;
inline constexpr double kMinPivotRatio = 1.001;
inline constexpr double kMaxPivotRatio = 2.0;

/// The end time [s] (until): a number [s], or a number with a unit s, min or h; above 0 and at
/// most kMaxEndTime.
double readEndTime(const std::string& text);
/// A tolerance (rtol, atol): a number above 0. `what` names the quantity in the reason.
double readTolerance(const std::string& text, const std::string& what);
/// The number of output times (points): a whole number, 2 to 10 000 000.
int readOutputTimes(const std::string& text);
/// The step budget (max-steps): a whole number, kMinStepBudget to kMaxStepBudget.
long readStepBudget(const std::string& text);
/// The exact chain lengths of the distribution's grid (distribution-exact): a whole number, 1
/// to kMaxExactLength [-].
long long readExactLength(const std::string& text);
/// The ratio of neighbouring pivots above them (distribution-ratio): a number from
/// kMinPivotRatio to kMaxPivotRatio [-].
double readPivotRatio(const std::string& text);
/// The formats of the results table (format).
const std::vector<std::string>& resultFormats();
/// The format of the results table (format): one of resultFormats().
std::string readResultFormat(const std::string& text);
/// The times of a comma-separated list (distribution-at), each a number [s] or with a unit s,
/// min or h, in the list's order. `check` sees every time with its item's text as soon as it
/// is read, and throws to refuse it; an item that is no time throws RunOptionError.
std::vector<double> readTimes(const std::string& list,
                              const std::function<void(double time, const std::string& item)>& check);

/// The times of the chain-length distribution (distribution-at) of a run that ends at
/// `until` [s]: readTimes, each time above 0 and not after the end of the run.
std::vector<double> readDistributionTimes(const std::string& list, double until);

/// The option whose setting a run limit is about: until, points or max-steps.
std::string limitOption(const RunLimitError& e);

}  // namespace qelt::simulate
