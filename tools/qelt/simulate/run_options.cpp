// The run options of both front ends: their table, and the checks and conversions of their texts.
#include "simulate/run_options.h"

#include "case/units.h"
#include "simulate/distribution/grid.h"

#include <fmt/format.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <algorithm>
#include <sstream>

namespace qelt::simulate {

namespace {

/// A default as the command's help shows it (CLI11 writes a bound value through a stream).
template <typename T>
std::string defaultText(const T& value)
{
    // Streams with the default six significant digits, so a default of 1e-8 would appear as 1e-08.
    std::ostringstream text;
    text << value;
    return text.str();
}

/// A whole number from lowest to highest, or nothing.
bool wholeNumber(const std::string& text, long long lowest, long long highest, long long& value)
{
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an ERANGE left by an
    // earlier call would make a good number look out of range.
    errno = 0;
    value = std::strtoll(text.c_str(), &end, 10);
    // The end pointer must stand on the terminator, so '12x' and '1e6' are refused at their first
    // letter. An empty text also ends there and needs its own test. strtoll skips leading blanks,
    // so ' 12' passes and '12 ' does not. The caller's value is written even when the result is
    // false.
    return !text.empty() && *end == '\0' && errno != ERANGE && value >= lowest && value <= highest;
}

/// A finite number, the whole text, or nothing.
bool finiteNumber(const std::string& text, double& value)
{
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    // strtod also accepts 'inf' and 'nan' and turns an overflow such as 1e999 into infinity;
    // isfinite refuses all three, which is why errno is not needed here. A text too small for a
    // double may still arrive as 0, so callers that need a positive number test for it themselves.
    return !text.empty() && *end == '\0' && std::isfinite(value);
}

}  // namespace

// The table is built on the first call and lives until the program ends, so references into it,
// such as those runOption returns, stay valid.
const std::vector<RunOptionInfo>& runOptionTable()
{
    // The defaults are read from a default-constructed RunOptions, so the help shows a changed
    // default without an edit to the table.
    static const RunOptions defaults;
    // Each row follows the field order of RunOptionInfo: name, command help, keyword help,
    // default. The ranges in the help lines are plain text; when a limit such as kMaxExactLength
    // or the bounds in readOutputTimes changes, they must be changed by hand.
    static const std::vector<RunOptionInfo> table{
        {"until", "end time [s], or a number with a unit s, min or h: 3600, '2 h', 90min",
         "end time [s]; a number, or a text with a unit s, min or h: '2 h', '90 min'", ""},
        {"points", "output times, evenly spaced from 0 to the end, both included",
         "output times, evenly spaced from 0 to the end, both included (2..10000000)", defaultText(defaults.points)},
        {"rtol", "relative tolerance of the integration [-]", "relative tolerance of the integration [-]",
         defaultText(defaults.relTol)},
        {"atol",
         "absolute tolerance [kmol] for amounts and attribute values (default: 1e-12 times the initial total "
         "amount)",
         "absolute tolerance for amounts and attribute values [kmol]; default 1e-12 times the initial total "
         "amount",
         ""},
        {"max-steps",
         "step budget: internal integrator steps of the whole run; the run stops with a message when it is used up",
         "step budget: internal integrator steps of the whole run; the run stops with a message when it is used up",
         defaultText(defaults.maxSteps)},
        {"out",
         "results table with units: CSV, or JSON when the name ends in .json (written only when the run "
         "succeeds)",
         "results table to write with units: CSV, or JSON when the name ends in .json; written only when the run "
         "succeeds",
         ""},
        {"format", "format of --out: csv or json (default: by its extension, else csv)",
         "format of out: csv or json (default: by its extension, else csv)", ""},
        {"final-state",
         "the state at the end as a case file (YAML) that rates and simulate read again, to continue the run",
         "the state at the end as a case file (YAML) that rates and simulate read again", ""},
        {"plot", "picture of conversion, temperature and averages over time and conversion (PNG, needs matplotlib)",
         "picture of conversion and averages over time to write (PNG, needs matplotlib)", ""},
        {"library", "", "kinetics library to run (default: the libqelt.so installed with the package)", ""},
        {"distribution",
         "chain-length distributions from the mechanism and size-exclusion traces, per site type and overall (CSV "
         "with units in its header, or JSON when the name ends in .json; see docs/distribution.md); adds a panel "
         "to the picture",
         "chain-length distributions and size-exclusion traces to write (CSV, or JSON when the name ends in "
         ".json); adds a panel to the picture",
         ""},
        {"distribution-at",
         "times of the distributions, comma-separated, each [s] or with a unit s, min or h (default: the end time)",
         "times of the distributions, comma-separated, each [s] or with a unit (default: the end)", ""},
        {"distribution-exact",
         "chain lengths the distribution holds exactly, every one from 1 to this [-] (1..200000; raise it to "
         "resolve a narrow distribution at a long chain length, see docs/distribution.md)",
         "chain lengths the distribution holds exactly, every one from 1 to this [-] (1..200000)",
         defaultText(distribution::GridOptions{}.exactLength)},
        {"distribution-ratio",
         "ratio of neighbouring pivots of the distribution's grid far above its exact lengths [-] (1.001..2)",
         "ratio of neighbouring pivots of the distribution's grid far above its exact lengths [-] (1.001..2)",
         defaultText(distribution::GridOptions{}.ratio)},
    };
    return table;
}

const RunOptionInfo& runOption(const std::string& name)
{
    for (const RunOptionInfo& o : runOptionTable())
        if (o.name == name) return o;
    // An unknown name is a mistake in the calling code, not in the user's text. RunOptionError
    // derives from std::logic_error through std::invalid_argument, so a handler for RunOptionError
    // does not catch this one.
    throw std::logic_error("no run option '" + name + "'");
}

double readEndTime(const std::string& text)
{
    double until = 0;
    try {
        // Unit errors are turned into RunOptionError, keeping their text, so that a front end has
        // one type to catch for a refused text.
        until = tool::parseQuantity(text, tool::Quantity::Time);
    } catch (const tool::UnitError& e) {
        throw RunOptionError(e.what());
    }
    // Zero, negative times and NaN stop here. Infinity is above 0 and goes on to the next check,
    // which refuses it.
    if (std::isnan(until) || !(until > 0)) throw RunOptionError("expected a time above 0, found '" + text + "'");
    // A time equal to kMaxEndTime is still accepted. The message quotes the user's own text and
    // gives the limit in seconds, since the text may carry another unit.
    if (!(until <= kMaxEndTime))
        throw RunOptionError(fmt::format("'{}' is more than the largest end time, {:g} s", text, kMaxEndTime));
    return until;
}

double readTolerance(const std::string& text, const std::string& what)
{
    double v = 0;
    // The test for a value above 0 also catches a text so small that strtod rounds it to zero,
    // such as 1e-999.
    if (!finiteNumber(text, v) || !(v > 0))
        throw RunOptionError("expected " + what + " (a number above 0), found '" + text + "'");
    return v;
}

int readOutputTimes(const std::string& text)
{
    long long v = 0;
    // At least two times are needed because the start and the end are both output times. The
    // number must be written out: '1e6' is refused, since wholeNumber stops at the 'e'.
    if (!wholeNumber(text, 2, 10000000, v))
        throw RunOptionError("expected the number of output times (a whole number, 2..10000000), found '" + text + "'");
    // The upper bound of 10000000 fits a 32-bit int, so the cast loses nothing.
    return static_cast<int>(v);
}

long readStepBudget(const std::string& text)
{
    long long v = 0;
    if (!wholeNumber(text, kMinStepBudget, kMaxStepBudget, v))
        throw RunOptionError(fmt::format("expected the step budget (a whole number, {}..{}), found '{}'",
                                         kMinStepBudget, kMaxStepBudget, text));
    // kMaxStepBudget is 1000000000, which also fits where long has only 32 bits; a larger limit
    // would have to be checked against that.
    return static_cast<long>(v);
}

long long readExactLength(const std::string& text)
{
    long long v = 0;
    // Both ends are allowed: 1 and kMaxExactLength pass, 0 and kMaxExactLength + 1 do not.
    if (!wholeNumber(text, 1, kMaxExactLength, v))
        throw RunOptionError(fmt::format(
            "expected the longest chain length held exactly (a whole number, 1..{}), found '{}'", kMaxExactLength, text));
    return v;
}

double readPivotRatio(const std::string& text)
{
    double v = 0;
    // Both limits belong to the range, so 1.001 and 2 are accepted, while a ratio of 1, with which
    // the pivots would not grow, is refused.
    if (!finiteNumber(text, v) || !(v >= kMinPivotRatio && v <= kMaxPivotRatio))
        throw RunOptionError(fmt::format("expected the ratio of neighbouring pivots (a number, {:g}..{:g}), found '{}'",
                                         kMinPivotRatio, kMaxPivotRatio, text));
    return v;
}

const std::vector<std::string>& resultFormats()
{
    static const std::vector<std::string> formats{"csv", "json"};
    return formats;
}

std::string readResultFormat(const std::string& text)
{
    // The comparison is exact, so 'CSV' is refused. The message below spells out the two formats
    // itself and must follow when resultFormats gains one.
    const auto& formats = resultFormats();
    if (std::find(formats.begin(), formats.end(), text) == formats.end())
        throw RunOptionError("expected csv or json, found '" + text + "'");
    return text;
}

std::vector<double> readTimes(const std::string& list,
                              const std::function<void(double time, const std::string& item)>& check)
{
    std::vector<double> times;
    std::size_t from = 0;
    // The comparison is <= so that an empty last item is not lost: in '1,' the next start is 2,
    // equal to the size, and the item '' still goes to parseQuantity. An empty list likewise gives
    // one empty item instead of no times.
    while (from <= list.size()) {
        const std::size_t comma = list.find(',', from);
        // For '600,2 h' the comma is at 3, so the first item is '600'; the second starts at 4 and
        // runs to the end, '2 h'. Blanks around an item are left for parseQuantity to deal with.
        const std::string item = list.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        double t = 0;
        try {
            t = tool::parseQuantity(item, tool::Quantity::Time);
        } catch (const tool::UnitError& e) {
            throw RunOptionError(e.what());
        }
        // The check runs before the time is stored and before the next item is read, so the first
        // bad item in the list decides the reason. It must hold a function, as calling an empty
        // std::function throws.
        check(t, item);
        times.push_back(t);
        // Without this exit, npos + 1 would wrap to 0 and the loop would read the list again from
        // its start.
        if (comma == std::string::npos) break;
        from = comma + 1;
    }
    return times;
}

std::vector<double> readDistributionTimes(const std::string& list, double until)
{
    // A time equal to the end of the run is accepted. Order and duplicates are kept as the list
    // gives them: nothing here sorts or merges.
    return readTimes(list, [until](double t, const std::string& item) {
        if (!(t > 0)) throw RunOptionError("expected times above 0, found '" + item + "'");
        if (t > until)
            throw RunOptionError(fmt::format("{:g} s lies after the end of the run ({:g} s)", t, until));
    });
}

std::string limitOption(const RunLimitError& e)
{
    switch (e.limit()) {
    case RunLimitError::Limit::EndTime: return "until";
    case RunLimitError::Limit::StepBudget: return "max-steps";
    // Points leaves the switch and takes the return below it, as would a limit added to the
    // enumeration without a case here.
    case RunLimitError::Limit::Points: break;
    }
    return "points";
}

}  // namespace qelt::simulate
