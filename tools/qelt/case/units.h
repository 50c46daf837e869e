// Quantities with units, as case files write them: a number, optionally followed by a unit,
// "26.3 kJ/mol", "40 degC", "0.5". A number without a unit is in the library's unit.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace qelt::tool {

/// The kinds of quantity a case file gives with units, each with its library unit.
enum class Quantity {
    ActivationEnergy,      ///< J/kmol
    Temperature,           ///< K
    Amount,                ///< kmol (or kmol/s for a flowing stream)
    Volume,                ///< m^3
    MolarVolume,           ///< m^3/kmol
    MolWeight,             ///< kg/kmol
    Time,                  ///< s
    Mass,                  ///< kg
    MolarFlow,             ///< kmol/s
    MassFlow,              ///< kg/s
    VolumeFlow,            ///< m^3/s
    Concentration,         ///< kmol/m^3
    HeatOfPolymerization,  ///< J/kmol of monomer
    HeatCapacity,          ///< J/(kg K)
    HeatTransfer,          ///< heat-transfer coefficient times area, W/K
};

/// A text that is not a number with a unit of the expected kind. what() says what was
/// expected and what was found, without a location.
class UnitError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// What the quantity is called in messages ("an activation energy").
const char* quantityDescription(Quantity kind);
/// The units accepted for a kind; the first is the library's.
std::vector<std::string> acceptedUnits(Quantity kind);
/// The value of `text` in the library's unit. Throws UnitError.
double parseQuantity(const std::string& text, Quantity kind);

}  // namespace qelt::tool
