// Binding of the polymer attributes and the choice of the polymer molecular weight.
#include "inputs/attributes.h"

#include <set>

#include "unit/driver_fixture.h"

namespace qelt::testing {
namespace {

using inputs::Attr;

TEST(AttributeNames, TheBoundNamesAndTheInitiatorsAreDistinct)
{
    // A name is keyed by its two words as a pair, so names that share only a first half still
    // count as two entries.
    std::set<std::pair<std::int64_t, std::int64_t>> seen;
    for (const auto& n : inputs::kBoundAttributeNames) seen.insert({n.words()[0], n.words()[1]});
    for (const auto& n : {inputs::kP0Flow, inputs::kPt0Flow, inputs::kCionFlow})
        seen.insert({n.words()[0], n.words()[1]});
    // A set drops duplicates, so a name bound twice, or an initiator name equal to a bound one,
    // leaves the size short of the sum.
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(inputs::kBoundAttributeCount) + 3);
    // An eight-character name such as CMSFFRAC is stored as its two halves CMSF and FRAC.
    EXPECT_EQ(host::HollerithName::fromText("CMSFFRAC").text8(), "CMSFFRAC");
    EXPECT_NE(host::HollerithName::fromText("CMSFFRAC"), host::HollerithName::fromText("CMSF"));
}

// Two components, M then P, so NCC is 2; the literal 2 passed to bindPolymerAttributes below is
// that count.
class AttributeBinding : public BodyFixture {
protected:
    std::int64_t poly = 0;
    void SetUp() override
    {
        BodyFixture::SetUp();
        host.setEpsilon(1e-10);
        host.setLargestReal(1e30);
        host.addComponent("M", 100.0);
        poly = host.addComponent("P", 1000.0, true);
    }
};

TEST_F(AttributeBinding, EveryBoundNameFindsItsAttribute)
{
    // Lengths 1..18 in binding order, so each offset is distinct.
    const char* names[] = {"MWN",    "SZMOM",   "SSMOM",   "STMOM",   "SSFLOW",  "LSSMOM",
                           "LSTMOM", "LSSFLOW", "LSEFLOW", "ASEFLOW", "ASSFLOW", "ASSMOM",
                           "ASTMOM", "DSEFLOW", "DSSFLOW", "DSSMOM",  "DSTMOM",  "DYADFLOW"};
    for (int k = 0; k < 18; ++k) host.addAttribute(poly, names[k], k + 1);
    const inputs::PolymerAttributes at = inputs::bindPolymerAttributes(poly, 2);
    // The offsets are indexed by k, so names must follow the binding order. The loop stops before
    // DYADFLOW, the last name, because its offset is kept on another base.
    for (int k = 0; k < 17; ++k)
        EXPECT_EQ(at.offsets[static_cast<std::size_t>(k)], host.attributeOffset(poly, names[k]));
    // DYADFLOW is kept as its place in attribute_rates: the offset less NCC + 9.
    EXPECT_TRUE(at.dyadPresent);
    EXPECT_EQ(at.offset(Attr::DYADFLOW), host.attributeOffset(poly, "DYADFLOW") - 2 - 9);
}

TEST_F(AttributeBinding, AbsentAttributesAreZero)
{
    host.addAttribute(poly, "SZMOM", 1);
    const inputs::PolymerAttributes at = inputs::bindPolymerAttributes(poly, 2);
    // Presence of DYADFLOW is checked through its own flag as well as its offset, since its offset
    // is kept relative to NCC + 9.
    EXPECT_FALSE(at.dyadPresent);
    EXPECT_EQ(at.offset(Attr::DYADFLOW), 0);
    EXPECT_FALSE(at.present(Attr::LSEFLOW));
    EXPECT_TRUE(at.present(Attr::SZMOM));
}

TEST_F(AttributeBinding, PolymerMolecularWeight)
{
    // epsilon 1e-10, largest real 1e30, host molecular weight of the polymer 1000.
    struct Case {
        const char* what;
        bool withMwn;
        double flow, mwn, expected;
    };
    // MWN replaces the host value only if it is bound, the polymer flow is at least epsilon, and
    // epsilon <= v < largest real. The lower bounds are inclusive and the upper one exclusive: v =
    // 1e-10 is kept, v = 1e30 falls back to 1000.
    const Case cases[] = {
        {"MWN taken", true, 1.0, 5000.0, 5000.0},
        {"MWN absent", false, 1.0, 0.0, 1000.0},
        {"v exactly epsilon", true, 1.0, 1e-10, 1e-10},
        {"v below epsilon", true, 1.0, 0.5e-10, 1000.0},
        {"v equal to the largest real", true, 1.0, 1e30, 1000.0},
        {"v above the largest real", true, 1.0, 2e30, 1000.0},
        {"flow exactly epsilon", true, 1e-10, 5000.0, 5000.0},
        {"polymer not in the stream", true, 0.5e-10, 5000.0, 1000.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs a polymer with or without MWN, so the host is rebuilt and the settings
        // from SetUp are repeated.
        host.reset();
        host.setEpsilon(1e-10);
        host.setLargestReal(1e30);
        host.addComponent("M", 100.0);
        poly = host.addComponent("P", 1000.0, true);
        if (c.withMwn) host.addAttribute(poly, "MWN", 1);
        // Sized after the attribute is added, since the attribute count enters the length: 2 + 9 +
        // 1 = 12 with MWN, 11 without.
        std::vector<double> stream(static_cast<std::size_t>(2 + 9 + host.attributeRateCount()), 0.0);
        // Component numbers start at 1, hence the - 1; the attribute offset below is used as an
        // index unchanged.
        stream[static_cast<std::size_t>(poly - 1)] = c.flow;
        if (c.withMwn) stream[static_cast<std::size_t>(host.attributeOffset(poly, "MWN"))] = c.mwn;
        const inputs::PolymerAttributes at = inputs::bindPolymerAttributes(poly, 2);
        EXPECT_EQ(inputs::choosePolymerMolWeight(stream.data(), poly, at), c.expected);
    }
}

}  // namespace
}  // namespace qelt::testing
