// A case held by the Python package: the case as the reader made it, its layout in the host
// stand-in kept between rate calls, parameter changes, and batch runs. Plain C++ (no Python
// types), so the extension module only converts values at the border.
//
// The stand-in is one per process and the library keeps module state, so everything that
// touches either runs under hostLock(). Callers release the GIL before taking that lock and
// take the GIL again only after releasing it.
#pragma once

#include <cstdint>
#include <exception>
#include <stdexcept>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "case/case.h"
#include "library/layout.h"
#include "simulate/output.h"

namespace qelt::python {

/// The one lock around every call into the stand-in and the library.
std::mutex& hostLock();

/// A run that failed, with the lines the library wrote before it failed: cause() is the
/// failure as the run threw it (CaseError, LibraryError, IntegrationError, StepBudgetError,
/// ...), which the extension module maps to the package's exception by its type.
class RunFailure : public std::exception {
public:
    RunFailure(std::exception_ptr cause, std::vector<std::string> messages)
        : cause_(std::move(cause)), messages_(std::move(messages))
    {}
    const char* what() const noexcept override { return "the run failed"; }
    const std::exception_ptr& cause() const { return cause_; }
    const std::vector<std::string>& messages() const { return messages_; }

private:
    std::exception_ptr cause_;
    std::vector<std::string> messages_;
};

/// A refused value of a case's entry, with the key path of the entry ("reactions[1].k0") and
/// the reader's message for it, as the case's dict would be refused.
class ParameterError : public std::invalid_argument {
public:
    ParameterError(std::string path, const std::string& text)
        : std::invalid_argument(path + ": " + text), path_(std::move(path)), text_(text)
    {}
    const std::string& path() const { return path_; }
    const std::string& text() const { return text_; }

private:
    std::string path_, text_;
};

/// A problem with a run option: its name (as a keyword, "rtol") and the reason.
class OptionError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

/// The labels of one rate call, fixed for a layout: what each element of the rate arrays is.
struct RatesLayout {
    std::vector<std::string> componentNames;  ///< component k at element k (host order)
    std::vector<tool::AttributeLabel> attributeLabels;
    std::vector<std::string> attributeUnits;  ///< "kmol/s", or "kg/(kmol s)" for MWN
};

/// The values of one rate call.
struct RatesValues {
    std::vector<double> componentRates;  ///< [kmol/s] by component, host order
    std::vector<double> attributeRates;  ///< [kmol/s] (MWN: kg/(kmol s)) by attribute value
    std::vector<std::string> messages;   ///< every line the library wrote, trailing blanks removed
    double temperature = 0;              ///< [K]
    std::string library;                 ///< the library file that ran
};

/// The result of a batch run: the command's results table plus what it reports about the run.
struct SimulationData {
    simulate::ResultTable table;
    std::vector<std::string> messages;  ///< distinct library lines, in order
    std::string library;
    long steps = 0;           ///< CVODE's internal steps
    long rhsEvaluations = 0;  ///< kinetics calls made by the integrator
    double relTol = 0;        ///< relative tolerance used [-]
    double absTol = 0;        ///< absolute tolerance used [kmol]
    double until = 0;         ///< end time [s]
};

/// One reaction's rate parameters, as the layout uses them.
struct ReactionParameters {
    std::string type;            ///< "propagation", ...
    std::string name;            ///< the case's name for it, empty when it has none
    double k0 = 0;               ///< forward pre-exponential factor [m^3, kmol, s units of its rate law]
    double E = 0;                ///< forward activation energy [J/kmol]
    std::optional<double> Tref;  ///< reference temperature [K]; none: plain Arrhenius form
    bool reversible = false;     ///< the family has a reverse constant
    double reverseK0 = 0;        ///< reverse pre-exponential factor
    double reverseE = 0;         ///< reverse activation energy [J/kmol]
};

class CaseSession {
public:
    explicit CaseSession(tool::Case c);
    CaseSession(const CaseSession& other);
    CaseSession& operator=(const CaseSession&) = delete;

    const tool::Case& value() const { return case_; }

    std::vector<ReactionParameters> reactions() const;
    /// Changes the rate parameters of reaction `index` (0-based), each given as a case file
    /// writes it (k0 a number, E and Tref with an optional unit); an empty optional keeps a
    /// value. A value the case reader would refuse is refused with its words (ParameterError,
    /// at the key path the case's dict has it, reactions[1].k0), and so is a change that puts a
    /// rate constant at the stream temperature above the host's largest value; an unknown
    /// position is std::out_of_range, a reverse constant of an irreversible family
    /// std::invalid_argument. A refused change leaves the case as it was.
    void setReaction(std::size_t index, const std::optional<std::string>& k0, const std::optional<std::string>& E,
                     const std::optional<std::string>& Tref, const std::optional<std::string>& reverseK0,
                     const std::optional<std::string>& reverseE);
    /// Stream temperature [K], above 0.
    void setTemperature(double kelvin);
    /// Amount of a component in the stream [kmol] (or [kmol/s]), not below 0.
    void setAmount(const std::string& component, double amount);

    /// The labels of rates(); lays the case out when it is not laid out yet. Lock held.
    const RatesLayout& ratesLayout(const std::string& library);
    /// One kinetics call at the case's state, as `qelt rates` makes it. The layout is kept
    /// between calls while the reaction set stays the same; a changed stream is rewritten into
    /// it. Lock held.
    RatesValues rates(const std::string& library);
    /// The library's input-time attribute check alone, as `qelt check`. Lock held.
    std::vector<std::string> check(const std::string& library);
    /// A batch run as `qelt simulate` makes it, with its options as texts by keyword (numbers
    /// written out, times optionally with a unit); `plotScript` and `python` draw the picture
    /// of the plot option. Lock held.
    SimulationData simulate(const std::map<std::string, std::string>& options, const std::string& defaultLibrary,
                            const std::string& plotScript, const std::string& python);

private:
    void layOut(const std::string& library);

    tool::Case case_;
    std::uint64_t id_;
    std::optional<tool::LaidCase> laid_;
    std::string laidLibrary_;
    bool reactionsChanged_ = false;
    bool streamChanged_ = false;       ///< amounts changed: flows, compositions and volumes again
    bool temperatureChanged_ = false;  ///< only the temperature changed: one stream word
    RatesLayout layout_;
    std::vector<std::string> layoutMessages_;  ///< the input-time check's lines of this layout
};

/// The library file a run uses: `requested` made absolute when given (it must exist), else
/// the default. Throws std::runtime_error.
std::string resolveLibrary(const std::string& requested, const std::string& defaultLibrary);

}  // namespace qelt::python
