// Quantities with units: conversion to the library's units, and the messages for bad ones.
#include <gtest/gtest.h>

#include "case/units.h"

namespace {

using qelt::tool::parseQuantity;
using qelt::tool::Quantity;
using qelt::tool::UnitError;

// Two tables drive parseQuantity(), which turns a text and a kind of quantity into a number in the
// library's unit. Rows of the first give the converted value and run as parameterized tests. Rows
// of the second give the exact error message, or an empty one where the text must be accepted, and
// are walked in a single loop.
struct Conversion {
    const char* text;
    // The kind decides which units are known and what a bare number means: "300" as a temperature
    // is 300 K, "5e6" as an activation energy is in J/kmol.
    Quantity kind;
    double expected;  // in the library's unit
};

const Conversion kConversions[] = {
    {"26.3 kJ/mol", Quantity::ActivationEnergy, 2.63e7},  // 26.3e3 J/mol x 1e3 mol/kmol
    {"1000 J/mol", Quantity::ActivationEnergy, 1e6},
    {"5e6", Quantity::ActivationEnergy, 5e6},  // J/kmol, the default
    {"5e6 J/kmol", Quantity::ActivationEnergy, 5e6},
    {"2 cal/mol", Quantity::ActivationEnergy, 8368},  // 2 x 4.184 x 1e3
    {"1.5 kcal/mol", Quantity::ActivationEnergy, 6.276e6},
    {"-3 kJ/mol", Quantity::ActivationEnergy, -3e6},
    {"25 degC", Quantity::Temperature, 298.15},
    {"-80 degC", Quantity::Temperature, 193.15},
    {"300", Quantity::Temperature, 300},
    {"300 K", Quantity::Temperature, 300},
    {"2 L", Quantity::Volume, 0.002},
    {"5 mol", Quantity::Amount, 0.005},
    {"0.2 kmol/s", Quantity::Amount, 0.2},
    {"50 cm^3/mol", Quantity::MolarVolume, 0.05},
    {"0.1 L/mol", Quantity::MolarVolume, 0.1},
    {"104.15 g/mol", Quantity::MolWeight, 104.15},
    {"2 min", Quantity::Time, 120},
    {"  7 h ", Quantity::Time, 25200},
};

class UnitConversion : public ::testing::TestWithParam<Conversion> {};

TEST_P(UnitConversion, ToTheLibrarysUnit)
{
    const Conversion& c = GetParam();
    // The tolerance is relative, about 3e-10 for 298.15, since the kinds differ by many powers of
    // ten. A row expecting 0 would have to match exactly.
    EXPECT_NEAR(parseQuantity(c.text, c.kind), c.expected, 1e-12 * std::abs(c.expected)) << c.text;
}

// Makes each row a test of its own, so a failing conversion does not stop the others.
INSTANTIATE_TEST_SUITE_P(Table, UnitConversion, ::testing::ValuesIn(kConversions));

struct BadQuantity {
    const char* text;
    Quantity kind;
    const char* message;
};

// Conversion may overflow: 1e308 kJ/mol times 1e6 is past the largest double, so the message
// reports inf as out of range and not as a malformed number.
const BadQuantity kBadQuantities[] = {
    {"26.3 kJ", Quantity::ActivationEnergy,
     "unknown unit 'kJ' for an activation energy; expected one of J/kmol, J/mol, kJ/mol, cal/mol, kcal/mol"},
    {"40 F", Quantity::Temperature, "unknown unit 'F' for a temperature; expected one of K, degC"},
    {"kJ/mol", Quantity::ActivationEnergy,
     "expected an activation energy (a number, optionally followed by J/kmol, J/mol, kJ/mol, cal/mol, kcal/mol), "
     "found 'kJ/mol'"},
    {"nan K", Quantity::Temperature,
     "expected a temperature (a number, optionally followed by K, degC), found 'nan K'"},
    {"", Quantity::Volume, "expected a volume (a number, optionally followed by m^3, m3, L), found ''"},
    // ranges, checked after conversion: the converted value is shown when a unit was given
    {"1e308 kJ/mol", Quantity::ActivationEnergy,
     "expected an activation energy from -1e10 to 1e10 J/kmol, found '1e308 kJ/mol' (inf in J/kmol)"},
    {"-2e4 kJ/mol", Quantity::ActivationEnergy,
     "expected an activation energy from -1e10 to 1e10 J/kmol, found '-2e4 kJ/mol' (-2e+10 in J/kmol)"},
    {"-273 degC", Quantity::Temperature, "expected a temperature from 1 to 10000 K, found '-273 degC' (0.15 in K)"},
    {"1e5", Quantity::Temperature, "expected a temperature from 1 to 10000 K, found '1e5'"},
    {"1e-40 g/mol", Quantity::MolWeight,
     "expected a molecular weight from 1e-35 to 1e35 kg/kmol, found '1e-40 g/mol' (1e-40 in kg/kmol)"},
    {"1e-36", Quantity::MolarVolume, "expected a molar volume from 1e-35 to 1e35 m^3/kmol, found '1e-36'"},
    {"1e34 kmol", Quantity::Amount, ""},
    {"2e35 kmol", Quantity::Amount, "expected an amount of at most 1e35 kmol, found '2e35 kmol' (2e+35 in kmol)"},
    {"1e308 h", Quantity::Time, "expected a time of at most 1e35 s, found '1e308 h' (inf in s)"},
};

TEST(UnitErrors, SayWhatWasExpectedAndFound)
{
    for (const auto& b : kBadQuantities) {
        if (b.message[0] == '\0') {  // at the edge of the range: accepted
            EXPECT_NO_THROW(parseQuantity(b.text, b.kind)) << b.text;
            continue;
        }
        // The exception is caught by hand because its text is compared, not just its type.
        try {
            parseQuantity(b.text, b.kind);
            // Does not leave the function, as FAIL() would, so the rows after this one are still
            // checked.
            ADD_FAILURE() << "no error for '" << b.text << "'";
        } catch (const UnitError& e) {
            // The whole text must match, so adding a unit or changing the order in which units are
            // listed means editing these rows too.
            EXPECT_STREQ(e.what(), b.message);
        }
    }
}

}  // namespace
