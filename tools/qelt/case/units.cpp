// Unit conversion for case files.
#include "case/units.h"

#include "case/limits.h"
#include "case/message_text.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace qelt::tool {

namespace {

// One accepted spelling of a unit and its linear conversion. The offset is added after scaling and
// is 0 except for degC.
struct Unit {
    const char* name;
    double factor;  // library value = factor * value + offset
    double offset;
};

// The first entry of each table must be the library unit with factor 1 and offset 0: messages
// print it as the unit of the converted value, and acceptedUnits promises it first. The tables are
// static, so the returned reference stays valid.
const std::vector<Unit>& unitsOf(Quantity kind)
{
    // Factors combine the energy unit with 1000 mol per kmol: 26.3 kJ/mol is 26.3 * 1e6 = 2.63e7
    // J/kmol.
    static const std::vector<Unit> energy{
        {"J/kmol", 1.0, 0}, {"J/mol", 1e3, 0}, {"kJ/mol", 1e6, 0}, {"cal/mol", 4184.0, 0}, {"kcal/mol", 4.184e6, 0}};
    // 40 degC becomes 1 * 40 + 273.15 = 313.15 K.
    static const std::vector<Unit> temperature{{"K", 1.0, 0}, {"degC", 1.0, 273.15}};
    // Flow units share the table with plain amounts, and the parsed value does not tell which was
    // written.
    static const std::vector<Unit> amount{{"kmol", 1.0, 0}, {"mol", 1e-3, 0}, {"kmol/s", 1.0, 0}, {"mol/s", 1e-3, 0}};
    static const std::vector<Unit> volume{{"m^3", 1.0, 0}, {"m3", 1.0, 0}, {"L", 1e-3, 0}};
    // L/mol needs no scaling, as both litre to m^3 and mol to kmol are a factor of 1e-3. For
    // cm^3/mol the ratio is 1e-6 / 1e-3 = 1e-3.
    static const std::vector<Unit> molarVolume{
        {"m^3/kmol", 1.0, 0}, {"m3/kmol", 1.0, 0}, {"L/mol", 1.0, 0}, {"cm^3/mol", 1e-3, 0}, {"cm3/mol", 1e-3, 0}};
    static const std::vector<Unit> molWeight{{"kg/kmol", 1.0, 0}, {"g/mol", 1.0, 0}};
    static const std::vector<Unit> time{{"s", 1.0, 0}, {"min", 60.0, 0}, {"h", 3600.0, 0}};
    static const std::vector<Unit> mass{{"kg", 1.0, 0}, {"g", 1e-3, 0}, {"t", 1e3, 0}};
    static const std::vector<Unit> molarFlow{{"kmol/s", 1.0, 0},        {"mol/s", 1e-3, 0},
                                             {"kmol/min", 1.0 / 60, 0}, {"kmol/h", 1.0 / 3600, 0},
                                             {"mol/min", 1e-3 / 60, 0}, {"mol/h", 1e-3 / 3600, 0}};
    static const std::vector<Unit> massFlow{
        {"kg/s", 1.0, 0}, {"kg/min", 1.0 / 60, 0}, {"kg/h", 1.0 / 3600, 0}, {"g/s", 1e-3, 0}, {"t/h", 1e3 / 3600, 0}};
    static const std::vector<Unit> volumeFlow{{"m^3/s", 1.0, 0},       {"m3/s", 1.0, 0}, {"m^3/h", 1.0 / 3600, 0},
                                              {"m3/h", 1.0 / 3600, 0}, {"L/s", 1e-3, 0}, {"L/min", 1e-3 / 60, 0},
                                              {"L/h", 1e-3 / 3600, 0}};
    static const std::vector<Unit> concentration{{"kmol/m^3", 1.0, 0}, {"kmol/m3", 1.0, 0}, {"mol/L", 1.0, 0},
                                                 {"mol/m^3", 1e-3, 0}, {"mol/m3", 1e-3, 0}, {"mmol/L", 1e-3, 0}};
    // The blank inside these names is part of the spelling, because only the ends of a unit are
    // trimmed before it is compared.
    static const std::vector<Unit> heatCapacity{{"J/(kg K)", 1.0, 0}, {"kJ/(kg K)", 1e3, 0}, {"J/(g K)", 1e3, 0}};
    static const std::vector<Unit> heatTransfer{{"W/K", 1.0, 0}, {"kW/K", 1e3, 0}};
    switch (kind) {
    case Quantity::ActivationEnergy: return energy;
    case Quantity::Temperature: return temperature;
    case Quantity::Amount: return amount;
    case Quantity::Volume: return volume;
    case Quantity::MolarVolume: return molarVolume;
    case Quantity::MolWeight: return molWeight;
    case Quantity::Time: return time;
    case Quantity::Mass: return mass;
    case Quantity::MolarFlow: return molarFlow;
    case Quantity::MassFlow: return massFlow;
    case Quantity::VolumeFlow: return volumeFlow;
    case Quantity::Concentration: return concentration;
    // Shares the energy table, since both kinds are in J/kmol; they differ in their description.
    case Quantity::HeatOfPolymerization: return energy;
    case Quantity::HeatCapacity: return heatCapacity;
    case Quantity::HeatTransfer: return heatTransfer;
    }
    // Reached only for a value that is none of the enumerators. A new kind needs its own case
    // here, in rangeOf and in quantityDescription, or it falls through to the generic answers.
    return time;
}

// Strips blanks and tabs only; a line end inside the text stays.
std::string trim(const std::string& s)
{
    const auto b = s.find_first_not_of(" \t");
    // A text of blanks alone has no first character to keep, and substr would throw on npos.
    if (b == std::string::npos) return "";
    const auto e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

/// The values a quantity may take in the library's unit: a magnitude up to `largest`, and, when
/// it is not 0, at least `smallest` (the divisors); temperatures from `lowest`.
struct Range {
    double lowest;     ///< the lowest value
    double largest;    ///< the largest magnitude
    double smallest;   ///< the smallest magnitude of a value that is not 0
    const char* text;  ///< the range in words
};

// The words are written by hand next to the limits, so a changed limit needs its text changed too.
// Most kinds allow negative values here; callers that need a sign, such as the simulate section
// and the stream's amounts, check it themselves.
Range rangeOf(Quantity kind)
{
    using namespace limits;
    switch (kind) {
    case Quantity::ActivationEnergy: return {-kLargestEnergy, kLargestEnergy, 0, "from -1e10 to 1e10 J/kmol"};
    // Checked in kelvin after conversion, so -300 degC is refused as -26.85 K.
    case Quantity::Temperature: return {kLowestTemperature, kHighestTemperature, 0, "from 1 to 10000 K"};
    case Quantity::MolarVolume: return {-kLargestReal, kLargestReal, kSmallestPositive, "from 1e-35 to 1e35 m^3/kmol"};
    case Quantity::MolWeight: return {-kLargestReal, kLargestReal, kSmallestPositive, "from 1e-35 to 1e35 kg/kmol"};
    case Quantity::Amount: return {-kLargestReal, kLargestReal, 0, "of at most 1e35 kmol"};
    case Quantity::Volume: return {-kLargestReal, kLargestReal, 0, "of at most 1e35 m^3"};
    case Quantity::Time: return {-kLargestReal, kLargestReal, 0, "of at most 1e35 s"};
    case Quantity::Mass: return {-kLargestReal, kLargestReal, 0, "of at most 1e35 kg"};
    case Quantity::MolarFlow: return {-kLargestReal, kLargestReal, 0, "of at most 1e35 kmol/s"};
    case Quantity::MassFlow: return {-kLargestReal, kLargestReal, 0, "of at most 1e35 kg/s"};
    case Quantity::VolumeFlow: return {-kLargestReal, kLargestReal, 0, "of at most 1e35 m^3/s"};
    case Quantity::Concentration: return {-kLargestReal, kLargestReal, 0, "of at most 1e35 kmol/m^3"};
    case Quantity::HeatOfPolymerization: return {-kLargestEnergy, kLargestEnergy, 0, "from -1e10 to 1e10 J/kmol"};
    case Quantity::HeatCapacity: return {-kLargestReal, kLargestReal, 0, "of at most 1e35 J/(kg K)"};
    case Quantity::HeatTransfer: return {-kLargestReal, kLargestReal, 0, "of at most 1e35 W/K"};
    }
    return {-kLargestReal, kLargestReal, 0, "of at most 1e35"};
}

/// The value, checked against the range of its kind after conversion.
double inRange(double v, Quantity kind, const std::string& text, bool converted)
{
    const Range r = rangeOf(kind);
    const double magnitude = std::fabs(v);
    // The finite test comes after conversion because scaling can overflow: 1e308 kcal/mol times
    // 4.184e6 is infinite. Zero is exempt from the smallest magnitude, so a zero molar volume
    // passes here and is left to the caller.
    if (std::isfinite(v) && v >= r.lowest && magnitude <= r.largest && (v == 0 || magnitude >= r.smallest)) return v;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    // The converted value is added only when a unit was written, as in "(-26.85 in K)"; without
    // one it would merely repeat the number.
    throw UnitError(std::string("expected ") + quantityDescription(kind) + " " + r.text + ", found " + quoted(text)
                    + (converted ? std::string(" (") + buf + " in " + unitsOf(kind).front().name + ")" : ""));
}

}  // namespace

// The texts carry their article because messages put them straight after "expected" or "for".
const char* quantityDescription(Quantity kind)
{
    switch (kind) {
    case Quantity::ActivationEnergy: return "an activation energy";
    case Quantity::Temperature: return "a temperature";
    case Quantity::Amount: return "an amount";
    case Quantity::Volume: return "a volume";
    case Quantity::MolarVolume: return "a molar volume";
    case Quantity::MolWeight: return "a molecular weight";
    case Quantity::Time: return "a time";
    case Quantity::Mass: return "a mass";
    case Quantity::MolarFlow: return "a molar flow";
    case Quantity::MassFlow: return "a mass flow";
    case Quantity::VolumeFlow: return "a volumetric flow";
    case Quantity::Concentration: return "a concentration";
    case Quantity::HeatOfPolymerization: return "a heat of polymerization";
    case Quantity::HeatCapacity: return "a heat capacity per unit mass";
    case Quantity::HeatTransfer: return "a heat-transfer coefficient times area";
    }
    return "a quantity";
}

std::vector<std::string> acceptedUnits(Quantity kind)
{
    std::vector<std::string> names;
    for (const auto& u : unitsOf(kind)) names.emplace_back(u.name);
    return names;
}

// Splits the text into a number and the rest, takes the rest as the unit, converts and then checks
// the range. Every failure is a UnitError, which callers turn into an error with a location.
double parseQuantity(const std::string& text, Quantity kind)
{
    const std::string t = trim(text);
    // The end pointer set by strtod points into this trimmed copy, which must therefore stay
    // unchanged until the unit has been taken from it.
    const char* begin = t.c_str();
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so an old ERANGE would
    // otherwise make a good number fail.
    errno = 0;
    const double value = std::strtod(begin, &end);
    // No digits, a number out of the range of double, and the "inf" and "nan" that strtod accepts
    // all end in the same message.
    if (end == begin || errno == ERANGE || !std::isfinite(value))
        throw UnitError(std::string("expected ") + quantityDescription(kind) + " (a number, optionally followed by "
                        + joined(acceptedUnits(kind)) + "), found " + quoted(t));
    // Trimming again makes the blank before the unit optional: "40degC" and "40 degC" read alike.
    const std::string unit = trim(std::string(end));
    if (unit.empty()) return inRange(value, kind, t, false);
    // Names must match exactly, case included, so "KJ/mol" is unknown. The scaled value, not the
    // written one, goes to the range check.
    for (const auto& u : unitsOf(kind))
        if (unit == u.name) return inRange(u.factor * value + u.offset, kind, t, true);
    throw UnitError("unknown unit " + quoted(unit) + " for " + quantityDescription(kind) + "; expected one of "
                    + joined(acceptedUnits(kind)));
}

}  // namespace qelt::tool
