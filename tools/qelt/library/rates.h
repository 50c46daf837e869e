// The rates and check commands' work: lay a case out, call the library through its exported
// names, and print the results by name.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "case/case.h"
#include "library/layout.h"

namespace qelt::tool {

/// One attribute value's rate.
struct AttributeRate {
    AttributeLabel label;
    double rate = 0;  ///< [kmol/s] on the basis of the stream amounts
};

/// The result of one kinetics call of a case.
struct RatesResult {
    std::string caseFile;
    std::string caseName;
    std::string library;                                         ///< the library file that ran
    double temperature = 0;                                      ///< [K]
    PhaseKind phase = PhaseKind::Liquid;                         ///< the reaction phase asked for
    std::vector<std::pair<std::string, double>> componentRates;  ///< by component [kmol/s]
    std::vector<AttributeRate> attributeRates;
    std::vector<std::string> messages;  ///< every line the library wrote
};

/// Lays the case out, loads the library, calls QELT_IRXNIO, QELT_ZRXNIO and QELT_IONI.
RatesResult computeRates(const Case& c, const std::string& libraryPath);

/// Lays the case out and runs only the input-time attribute check (QELT_IRXNIO, QELT_ZRXNIO).
/// Returns the lines the library wrote (none when the polymer carries what is required).
std::vector<std::string> runInputCheck(const Case& c, const std::string& libraryPath);

/// The volume the stream's amounts occupy in the reaction phase [m^3]: the phase fraction times
/// sum n_c v_c of the components' molar volumes, or times N Vm with the phase's molar volume;
/// nullopt when it cannot be formed (a component without a molar volume, a composition given
/// apart from the amounts, a phase that is missing).
std::optional<double> amountsVolume(const Case& c);
/// The words of a warning when the reaction phase's volume differs from `volume` by more than
/// 1 %: "the P phase's volume, X m^3, differs from WHAT, Y m^3, by Z %". Empty when they agree
/// within 1 % or `volume` is not above 0.
std::string phaseVolumeDifference(const Case& c, double volume, const std::string& what);
/// A warning when the reaction phase's volume differs from the amounts' volume by more than
/// 1 %: the library takes its concentrations from the mole fractions and the molar volume, and
/// multiplies its rates per volume by the phase volume, so the rates are those of the phase
/// volume of this mixture, not of the amounts. Empty when they agree.
std::string phaseVolumeWarning(const Case& c);

/// Output formats of the rates command.
void printRatesTable(std::ostream& out, const RatesResult& r);
void printRatesJson(std::ostream& out, const RatesResult& r);
void printRatesCsv(std::ostream& out, const RatesResult& r);

/// A JSON string literal (quoted and escaped).
std::string jsonString(const std::string& s);

}  // namespace qelt::tool
