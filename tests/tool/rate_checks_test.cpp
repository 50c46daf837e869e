// The checks made on the rates before the command prints them: the first rate that is not
// finite and the input that most likely caused it, and the warning for a library that
// returns nothing but zeros where the case must give rates.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "base_case.h"
#include "case/case.h"
#include "library/rate_checks.h"

namespace qelt::tool {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The base case with an init-dissoc reaction whose reactant is present: BULI6 (six BULI)
// dissociates with k = 1e-2 1/s at any temperature (no activation energy).
std::string caseWithDissociation(const std::string& amountOfHexamer)
{
    std::string text = kBaseCase;
    auto put = [&](const std::string& after, const std::string& what) {
        const auto at = text.find(after);
        EXPECT_NE(at, std::string::npos) << after;
        text.insert(at + after.size(), what);
    };
    put("components:\n", "  - {name: BULI6, MW: 384.36, molar-volume: 0.565}\n");
    put("roles:\n", "  associated-initiators: [BULI6]\n");
    put("reactions:\n",
        "  - {type: init-dissoc, associated-initiator: BULI6, initiator: BULI, order: 6, k0: 1.0e-2}\n");
    put("amounts: {", "BULI6: " + amountOfHexamer + ", ");
    return text;
}

RatesResult zeroRates(const Case& c)
{
    RatesResult r;
    r.library = "/lib/nothing.so";
    for (const auto& comp : c.components) r.componentRates.emplace_back(comp.name, 0.0);
    r.attributeRates.push_back({AttributeLabel{"PS", "SZMOM", 1, "", ""}, 0.0});
    return r;
}

TEST(RateChecks, TheFirstRateThatIsNotFiniteIsNamed)
{
    const struct {
        const char* name;
        double componentRate, attributeRate;
        const char* expected;  // "" when every rate is finite
    } rows[] = {
        {"all finite", -1.5, 2e300, ""},
        {"component first", kNaN, kInf, "the rate of component 'STY' is nan"},
        {"a NaN has no sign", -kNaN, 0.0, "the rate of component 'STY' is nan"},
        {"attribute with its label", 0.0, -kInf,
         "the rate of attribute LSEFLOW (site 2, segment STY-SEG) of 'PS' is -inf"},
    };
    for (const auto& row : rows) {
        RatesResult r;
        r.componentRates = {{"BULI", 0.0}, {"STY", row.componentRate}};
        r.attributeRates = {{AttributeLabel{"PS", "SZMOM", 1, "", ""}, 1.0},
                            {AttributeLabel{"PS", "LSEFLOW", 2, "STY-SEG", ""}, row.attributeRate}};
        const auto found = firstNonFiniteRate(r);
        EXPECT_EQ(found.value_or(""), row.expected) << row.name;
    }
}

// The values are set in code, past the ranges the reader allows, as a case built by a program
// may hold them.
TEST(RateChecks, TheLikelyCauseIsTheFirstInputThatStandsOut)
{
    const struct {
        const char* name;
        std::function<void(Case&)> change;
        const char* expected;
    } rows[] = {
        {"nothing stands out", [](Case&) {}, "no single input stands out"},
        {"a rate constant that overflows at the stream's temperature",
         [](Case& c) {
             c.reactions[0].forward.k0 = 1e250;
             c.reactions[0].forward.E = -3e11;
         },
         "the propagation reaction at case.yaml:17:5 has a rate constant of inf at 313.15 K (k0 1e+250, E -3e+11 "
         "J/kmol)"},
        {"a zero k0 whose exponential overflows gives a zero rate constant",
         [](Case& c) {
             c.reactions[0].forward.k0 = 0;
             c.reactions[0].forward.E = -3e11;
         },
         "no single input stands out"},
        {"an attribute value near the largest real", [](Case& c) { c.stream.attributes[0].values[1] = 1e300; },
         "value 2 of attribute SZMOM of 'PS' is 1e+300"},
        {"an amount", [](Case& c) { c.stream.amounts[1].second = 1e200; },
         "the stream's amount of 'PS' is 1e+200 kmol"},
        {"a molecular weight", [](Case& c) { c.components[4].molWeight = 1e150; },
         "component 'PS' at case.yaml:6:5 has a molecular weight of 1e+150 kg/kmol"},
        {"a temperature at zero", [](Case& c) { c.stream.temperature = 0; }, "the stream's temperature is 0 K"},
    };
    for (const auto& row : rows) {
        Case c = loadCaseFromString(kBaseCase, "case.yaml");
        row.change(c);
        const std::string cause = likelyCauseOfNonFiniteRates(c);
        EXPECT_NE(cause.find(row.expected), std::string::npos) << row.name << ": " << cause;
    }
}

TEST(RateChecks, NonFiniteRatesAreAnErrorNamingRateAndCause)
{
    const Case c = loadCaseFromString(kBaseCase, "case.yaml");
    RatesResult r = zeroRates(c);
    EXPECT_NO_THROW(requireFiniteRates(c, r));
    r.attributeRates[0].rate = kNaN;
    try {
        requireFiniteRates(c, r);
        FAIL() << "a NaN rate passed";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(),
                     "the rate of attribute SZMOM (site 1) of 'PS' is nan; the likely cause: no single input "
                     "stands out (no rates were printed)");
    }
}

// Zero rates and no message from the library: a warning exactly when a reaction of the case
// must give a rate whatever the chain state.
TEST(RateChecks, AllZeroRatesWarnOnlyWhereTheCaseMustGiveRates)
{
    const Case must = loadCaseFromString(caseWithDissociation("1.0e-4"), "case.yaml");
    const auto warning = zeroRatesWarning(must, zeroRates(must));
    ASSERT_TRUE(warning.has_value());
    EXPECT_EQ(*warning,
              "the library returned zero for every rate and wrote no message, although the init-dissoc "
              "reaction at case.yaml:19:5 (k = 0.01 at 313.15 K, its reactants present) must give one: is "
              "'/lib/nothing.so' a kinetics library that computes nothing?");

    RatesResult spoke = zeroRates(must);
    spoke.messages = {"Specified reaction phase (  liquid) does not exist."};
    EXPECT_FALSE(zeroRatesWarning(must, spoke)) << "the library said why";
    RatesResult some = zeroRates(must);
    some.componentRates[1].second = -1e-9;
    EXPECT_FALSE(zeroRatesWarning(must, some)) << "a rate that is not zero";

    const Case absent = loadCaseFromString(caseWithDissociation("0"), "case.yaml");
    EXPECT_FALSE(zeroRatesWarning(absent, zeroRates(absent))) << "no hexamer, no dissociation";
    // The base case's only reaction needs live ends, which it does not have.
    const Case propagationOnly = loadCaseFromString(kBaseCase, "case.yaml");
    EXPECT_FALSE(zeroRatesWarning(propagationOnly, zeroRates(propagationOnly)));
}

}  // namespace
}  // namespace qelt::tool
