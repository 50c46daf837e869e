// Arrhenius rate constants about a reference temperature, k = k0 exp(-(E/R)(1/T - 1/Tref)),
// for all 23 arrays of the engine.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "core/work_storage.h"
#include "engine/phases.h"
#include "engine/simd/arrhenius.h"
#include "support/reference_elementary.h"

namespace qelt {
namespace {

constexpr double kR = 8314.39;  // J/(kmol K)

/// One rate-constant array with its three parameter arrays, as raw storage.
struct Family {
    std::string name;
    double* k0;
    double* E;
    double* tref;  // shared by the two constants of a paired reaction
    double* k;
    std::int64_t n;
};

template <int R>
Family family(const char* name, View<double, R> k0, View<double, R> E, View<double, R> tref, View<double, R> k)
{
    return {name, k0.data(), E.data(), tref.data(), k.data(), k.size()};
}

std::vector<Family> allFamilies(const WorkArrays& a)
{
    return {
        family("kInitDiss", a.initDissK0, a.initDissE, a.initDissTref, a.kInitDiss),
        family("kInitAssoc", a.initAssocK0, a.initAssocE, a.initDissTref, a.kInitAssoc),
        family("kIonForm", a.ionFormK0, a.ionFormE, a.ionFormTref, a.kIonForm),
        family("kIonRecomb", a.ionRecombK0, a.ionRecombE, a.ionFormTref, a.kIonRecomb),
        family("kInitP0", a.initP0K0, a.initP0E, a.initP0Tref, a.kInitP0),
        family("kInitDirect", a.initDirectK0, a.initDirectE, a.initDirectTref, a.kInitDirect),
        family("kInitPT0", a.initPT0K0, a.initPT0E, a.initPT0Tref, a.kInitPT0),
        family("kProp", a.propK0, a.propE, a.propTref, a.kProp),
        family("kAssoc", a.assocK0, a.assocE, a.assocTref, a.kAssoc),
        family("kDissoc", a.dissocK0, a.dissocE, a.assocTref, a.kDissoc),
        family("kEndExch", a.endExchK0, a.endExchE, a.endExchTref, a.kEndExch),
        family("kAgentConv", a.agentConvK0, a.agentConvE, a.agentConvTref, a.kAgentConv),
        family("kAgentConvRev", a.agentConvRevK0, a.agentConvRevE, a.agentConvTref, a.kAgentConvRev),
        family("kSiteConv", a.siteConvK0, a.siteConvE, a.siteConvTref, a.kSiteConv),
        family("kSiteConvRev", a.siteConvRevK0, a.siteConvRevE, a.siteConvTref, a.kSiteConvRev),
        family("kSpontTrans", a.spontTransK0, a.spontTransE, a.spontTransTref, a.kSpontTrans),
        family("kTransMon", a.transMonK0, a.transMonE, a.transMonTref, a.kTransMon),
        family("kTransMonSite", a.transMonSiteK0, a.transMonSiteE, a.transMonSiteTref, a.kTransMonSite),
        family("kTransAgent", a.transAgentK0, a.transAgentE, a.transAgentTref, a.kTransAgent),
        family("kTermCion", a.termCionK0, a.termCionE, a.termCionTref, a.kTermCion),
        family("kTermAgent", a.termAgentK0, a.termAgentE, a.termAgentTref, a.kTermAgent),
        family("kCouplA", a.couplK0a, a.couplEa, a.couplTref, a.kCouplA),
        family("kCouplB", a.couplK0b, a.couplEb, a.couplTref, a.kCouplB),
    };
}

/// Every count 2 except nSeg = nMon = 3, so a 4-index array such as kEndExch has 36 elements.
Counts twoOfEach()
{
    Counts n;
    n.ncc = 20;
    n.nSite = 2;
    n.nAssocInit = 2;
    n.nInit = 2;
    n.nCoInit = 2;
    n.nMon = 3;
    n.nSeg = 3;
    n.nExchAgent = 2;
    n.nTransAgent = 2;
    n.nTermAgent = 2;
    return n;
}

TEST(RateConstants, AllTwentyThreeArraysAreEvaluatedWithTheirOwnShapes)
{
    WorkStorage s(twoOfEach());
    const auto fams = allFamilies(s.args);
    ASSERT_EQ(fams.size(), 23u);
    EXPECT_EQ(s.args.kEndExch.size(), 36);
    // Tref = T: y is exactly 0, so every k is its k0 whatever E is. Each element gets its
    // own k0 so a mixed-up index or array shows.
    s.args.temperature = 350.0;
    double v = 1.0;
    for (const auto& f : fams) {
        for (std::int64_t q = 0; q < f.n; ++q) {
            f.k0[q] = (v += 0.25);
            f.E[q] = 4.0e7 * (q % 3 == 0 ? -1.0 : 1.0);
            f.tref[q] = 350.0;
            f.k[q] = -99.0;
        }
    }
    engine::rateConstants(s.args);
    for (const auto& f : fams)
        for (std::int64_t q = 0; q < f.n; ++q) EXPECT_EQ(f.k[q], f.k0[q]) << f.name << " element " << q;
}

struct Element {
    const char* what;
    double T, k0, E, tref;
    double expected;  // derived by hand in `what`
    double relTol;    // 0: bit-exact
};

class RateConstantElement : public ::testing::TestWithParam<Element> {};

TEST_P(RateConstantElement, MatchesTheArrheniusLaw)
{
    const Element c = GetParam();
    WorkStorage s(twoOfEach());
    s.args.temperature = c.T;
    for (const auto& f : allFamilies(s.args)) {
        for (std::int64_t q = 0; q < f.n; ++q) {
            f.k0[q] = c.k0;
            f.E[q] = c.E;
            f.tref[q] = c.tref;
        }
    }
    engine::rateConstants(s.args);
    for (const auto& f : allFamilies(s.args)) {
        for (std::int64_t q = 0; q < f.n; ++q) {
            if (c.relTol == 0.0)
                EXPECT_EQ(f.k[q], c.expected) << f.name;
            else
                EXPECT_NEAR(f.k[q], c.expected, c.relTol * std::fabs(c.expected)) << f.name;
        }
    }
}

constexpr double kHuge = std::numeric_limits<double>::max();
constexpr double kInf = std::numeric_limits<double>::infinity();

INSTANTIATE_TEST_SUITE_P(Cases, RateConstantElement,
                         ::testing::Values(
                             // E = 0: z = 0 * y = 0 and exp(-0) = 1, so k = k0 exactly at any finite Tref.
                             Element{"E = 0", 410.0, 2.5e6, 0.0, 300.0, 2.5e6, 0.0},
                             // E/R = 1200 K, T = 400, Tref = 300: y = 1/400 - 1/300 = -1/1200, z = -1, k = k0 e.
                             Element{"k0 e", 400.0, 3.0, 1200.0 * kR, 300.0, 3.0 * std::exp(1.0), 1e-14},
                             // The same reaction 100 K below Tref: y = 1/200 - 1/300 = +1/600, z = 2, k = k0 e^-2.
                             Element{"k0 e^-2", 200.0, 3.0, 1200.0 * kR, 300.0, 3.0 * std::exp(-2.0), 1e-14},
                             // Huge Tref: 1/Tref is negligible and the law is plain Arrhenius,
                             // k0 exp(-E/(R T)) = 5 exp(-2) for E/R = 600 K at T = 300.
                             Element{"plain Arrhenius", 300.0, 5.0, 600.0 * kR, 1e300, 5.0 * std::exp(-2.0), 1e-14},
                             // An element no reaction names: k0 = 0, E = 0, Tref the largest real: exactly 0.
                             Element{"unnamed sparse element", 300.0, 0.0, 0.0, kHuge, 0.0, 0.0},
                             // k0 = 0 with an unset reference temperature: 1/Tref is infinite, and the bare
                             // formula would give 0 * exp(+inf) or 0 * exp(NaN), a not-a-number. An absent
                             // reaction contributes nothing: exactly 0.
                             Element{"k0 = 0, Tref = 0, E > 0", 300.0, 0.0, 5.0e7, 0.0, 0.0, 0.0},
                             Element{"k0 = 0, Tref = 0, E = 0", 300.0, 0.0, 0.0, 0.0, 0.0, 0.0},
                             // A reaction without activation energy and with an unset reference temperature:
                             // the bare formula gives (0/R) * (-inf), a not-a-number; the constant is k0.
                             Element{"k0 > 0, Tref = 0, E = 0", 300.0, 2.0, 0.0, 0.0, 2.0, 0.0},
                             // A reaction that is present keeps the formula also with Tref = 0: y = -inf and
                             // z = -inf for E > 0, so k is infinite.
                             Element{"k0 > 0, Tref = 0, E > 0", 300.0, 2.0, 5.0e7, 0.0, kInf, 0.0}),
                         [](const ::testing::TestParamInfo<Element>& i) { return "case" + std::to_string(i.index); });

TEST(RateConstants, BitsFollowTheFourStepFormula)
{
    // The operand order is fixed: x = 1/T, y = x - 1/Tref, z = (E/R) y, k = k0 exp(-z), with
    // SLEEF's deterministic exponential (the C runtime's in a build without SLEEF). Checked
    // bit for bit on a spread of elements of one array, on every kernel the processor runs.
    Counts n;
    n.nSite = 3;
    n.nMon = 4;
    n.nSeg = 4;
    WorkStorage s(n);
    s.args.temperature = 333.3;
    auto k0 = s.args.propK0;
    auto E = s.args.propE;
    auto tref = s.args.propTref;
    for (std::int64_t q = 0; q < k0.size(); ++q) {
        k0.data()[q] = 1.0e3 * (1.0 + 0.37 * static_cast<double>(q));
        E.data()[q] = 1.0e7 * (static_cast<double>(q % 7) - 3.0);
        tref.data()[q] = 250.0 + 7.1 * static_cast<double>(q);
    }
    const engine::simd::SimdPath saved = engine::simd::simdPath();
    for (const auto path : {engine::simd::SimdPath::Scalar, engine::simd::SimdPath::Sse2, engine::simd::SimdPath::Avx,
                            engine::simd::SimdPath::Avx512}) {
        if (!engine::simd::setSimdPath(path)) continue;
        s.args.kProp.fill(0.0);
        engine::rateConstants(s.args);
        const double x = 1.0 / 333.3;
        for (std::int64_t q = 0; q < k0.size(); ++q) {
            const double y = x - 1.0 / tref.data()[q];
            const double z = (E.data()[q] / kR) * y;
            const double k = k0.data()[q] * testing::referenceExp(-z);
            EXPECT_EQ(s.args.kProp.data()[q], k) << engine::simd::simdPathName(path) << " element " << q;
        }
    }
    engine::simd::setSimdPath(saved);
}

}  // namespace
}  // namespace qelt
