// The shipped cases through the built libqelt.so: every rate finite, no message from the
// library, mass conserved over all components, segments formed equal to monomer consumed;
// and the input-time check's message for a polymer without a required attribute.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "case/case.h"
#include "library/rates.h"

namespace {

using namespace qelt::tool;

const std::string kCases = QELT_SOURCE_DIR "/cases/";

class ShippedCase : public ::testing::TestWithParam<const char*> {};

TEST_P(ShippedCase, RatesAreFiniteAndConserveMassAndSegments)
{
    const Case c = loadCase(kCases + GetParam());
    const RatesResult r = computeRates(c, QELT_LIBRARY_PATH);
    EXPECT_TRUE(r.messages.empty()) << r.messages.front();

    // Every reaction moves mass between components and the polymer; the polymer's rate is
    // formed on its molecular-weight basis, so sum_c rate_c MW_c vanishes.
    double massSum = 0, massScale = 0, monomerRate = 0;
    for (std::size_t k = 0; k < r.componentRates.size(); ++k) {
        const double rate = r.componentRates[k].second;
        ASSERT_TRUE(std::isfinite(rate)) << r.componentRates[k].first;
        const double mw = c.components[k].molWeight;
        massSum += rate * mw;
        massScale += std::abs(rate * mw);
        for (const auto& m : c.roles.monomers)
            if (m.monomer == r.componentRates[k].first) monomerRate += rate;
    }
    EXPECT_LT(monomerRate, 0.0) << "monomer is consumed";
    EXPECT_LE(std::abs(massSum), 1e-9 * massScale);

    // Each monomer consumed (propagation, initiation, transfer to monomer) becomes one
    // segment: the segment flows of all site types grow by the monomer consumed.
    double segmentRate = 0;
    for (const auto& a : r.attributeRates) {
        ASSERT_TRUE(std::isfinite(a.rate)) << a.label.attribute;
        if (a.label.attribute == "SSFLOW") segmentRate += a.rate;
    }
    EXPECT_NEAR(segmentRate, -monomerRate, 1e-9 * std::abs(monomerRate));
}

INSTANTIATE_TEST_SUITE_P(Cases, ShippedCase,
                         ::testing::Values("anionic_styrene_nbuli.yaml", "anionic_star_coupling.yaml",
                                           "cationic_styrene_two_sites.yaml"));

TEST(InputCheck, ReportsARequiredAttributeThePolymerLacks)
{
    Case c = loadCase(kCases + "anionic_styrene_nbuli.yaml");
    EXPECT_TRUE(runInputCheck(c, QELT_LIBRARY_PATH).empty());

    std::erase(c.polymer.attributes, "ZMOM");
    std::erase_if(c.stream.attributes, [](const AttributeValues& v) { return v.attribute == "ZMOM"; });
    const auto lines = runInputCheck(c, QELT_LIBRARY_PATH);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "      Component attribute \"ZMOM    \" is required by the ionic");
    EXPECT_EQ(lines[1], "      reaction model. Check the list of attributes on the polymer form.");
}

}  // namespace
