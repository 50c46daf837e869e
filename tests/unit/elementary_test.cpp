// The shared elementary functions (core/elementary.h): the bits of SLEEF's deterministic
// functions over the ranges their callers use (the C runtime's in a build without SLEEF), the
// special values the callers can meet, and one rate constant (core/arrhenius.h) formed alike by
// the engine and by the qelt command: its case bounds, its checks of the returned rates and its
// chain-length distribution.
#include "core/elementary.h"
#include "core/arrhenius.h"
#include "engine/simd/arrhenius.h"
#include "engine/simd/elementary.h"
#include "simulate/distribution/mechanism.h"
#include "support/reference_elementary.h"

// The command's libraries, where this build has them (tests/CMakeLists.txt).
#if QELT_UNIT_TESTS_WITH_COMMAND
#include "case/case.h"
#include "case/limits.h"
#include "case/rate_parameters.h"
#include "case/section_readers.h"
#include "library/rate_checks.h"
#include "simulate/distribution/mechanism_from_case.h"
#include "tool/base_case.h"
#endif

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

namespace qelt {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

/// Both not-a-number (of any sign or payload), or the same bits (so +0 and -0 differ).
bool sameBits(double a, double b)
{
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

/// A fixed stream of 64-bit values (SplitMix64), so that every run checks the same arguments.
class Stream {
public:
    std::uint64_t next()
    {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    /// Uniform in [lo, hi).
    double uniform(double lo, double hi) { return lo + (hi - lo) * static_cast<double>(next() >> 11) * 0x1p-53; }
    /// Spread evenly over the binary exponents from lo to hi, every mantissa as likely.
    double logUniform(int lo, int hi)
    {
        const double m = 1.0 + static_cast<double>(next() >> 12) * 0x1p-52;
        return std::ldexp(m, lo + static_cast<int>(next() % static_cast<std::uint64_t>(hi - lo + 1)));
    }

private:
    std::uint64_t state_ = 0x51EEF;
};

constexpr int kDrawsPerRange = 20000;

// ------------------------------------------------------------------------------------------
// One-argument functions: the shared one against the reference, argument by argument.

using Unary = double (*)(double);

struct UnaryRange {
    const char* what;
    Unary shared, reference;
    double (*draw)(Stream&);
    /// The function in long double, to check that the reference is the function it is named
    /// for, within a few ulps (null where the value nears a zero and a relative error means
    /// nothing).
    long double (*accurate)(long double);
};

constexpr double kUlpsOfAccuracy = 4.0;

class SharedUnaryFunction : public ::testing::TestWithParam<UnaryRange> {};

TEST_P(SharedUnaryFunction, GivesTheReferenceBitsOverItsCallersRange)
{
    const UnaryRange& r = GetParam();
    Stream s;
    int differ = 0, inaccurate = 0;
    for (int i = 0; i < kDrawsPerRange; ++i) {
        const double x = r.draw(s);
        const double got = r.shared(x), want = r.reference(x);
        if (!sameBits(got, want) && ++differ <= 5)
            ADD_FAILURE() << r.what << "(" << x << ") = " << got << ", the reference gives " << want;
        // The accuracy is SLEEF's to hold; a build without it takes the C runtime's functions,
        // whose accuracy is not this library's (mingw-w64's lgamma is some 20 ulps off near
        // its zeros at 1 and 2, which the shapes' range reaches).
        if (qelt::elementary::kDeterministic && r.accurate && std::isnormal(want)) {
            const double a = static_cast<double>(r.accurate(x));
            if (std::abs(want - a) > kUlpsOfAccuracy * std::numeric_limits<double>::epsilon() * std::abs(a)
                && ++inaccurate <= 5)
                ADD_FAILURE() << r.what << "(" << x << ") = " << want << ", far from " << a;
        }
    }
    EXPECT_EQ(differ, 0) << r.what;
    EXPECT_EQ(inaccurate, 0) << r.what;
}

INSTANTIATE_TEST_SUITE_P(
    Elementary, SharedUnaryFunction,
    ::testing::Values(
        // Rate constants: -z = -(E/R)(1/T - 1/Tref) of any size the exponential does not overflow
        // or underflow in, and the whole range of a double's exponential besides.
        UnaryRange{"exp (rate constants)", elementary::exp, testing::referenceExp,
                   [](Stream& s) { return s.uniform(-120.0, 120.0); }, [](long double x) { return std::exp(x); }},
        UnaryRange{"exp (whole range)", elementary::exp, testing::referenceExp,
                   [](Stream& s) { return s.uniform(-760.0, 720.0); }, [](long double x) { return std::exp(x); }},
        // The gamma density's exponent: large negative values that underflow to zero too.
        UnaryRange{"exp (gamma density)", elementary::exp, testing::referenceExp,
                   [](Stream& s) { return -s.logUniform(-30, 40); }, [](long double x) { return std::exp(x); }},
        // Pivots over their scale, grid ratios just above 1, molar masses of chains.
        UnaryRange{"log (positive)", elementary::log, testing::referenceLog,
                   [](Stream& s) { return s.logUniform(-1074, 1023); }, [](long double x) { return std::log(x); }},
        UnaryRange{"log (ratios near 1)", elementary::log, testing::referenceLog,
                   [](Stream& s) { return 1.0 + s.logUniform(-40, 0); }, [](long double x) { return std::log(x); }},
        UnaryRange{"log10 (molar masses)", elementary::log10, testing::referenceLog10,
                   [](Stream& s) { return s.logUniform(-10, 80); }, [](long double x) { return std::log10(x); }},
        UnaryRange{"log10 (positive)", elementary::log10, testing::referenceLog10,
                   [](Stream& s) { return s.logUniform(-1074, 1023); }, [](long double x) { return std::log10(x); }},
        // Shapes 1/(dispersity - 1) of a gamma density: dispersities from 1 + 1e-9 up.
        UnaryRange{"lgamma (shapes)", elementary::lgamma, testing::referenceLgamma,
                   [](Stream& s) { return s.logUniform(-30, 31); }, [](long double x) { return std::lgamma(x); }},
        UnaryRange{"lgamma (near 1 and 2)", elementary::lgamma, testing::referenceLgamma,
                   [](Stream& s) { return s.uniform(0.5, 2.5); }, nullptr},
        UnaryRange{"lgamma (negative)", elementary::lgamma, testing::referenceLgamma,
                   [](Stream& s) { return s.uniform(-30.0, 0.0); }, nullptr}),
    [](const ::testing::TestParamInfo<UnaryRange>& i) { return "range" + std::to_string(i.index); });

TEST(Elementary, PowerGivesTheReferenceBitsOverItsCallersRange)
{
    // Agents' concentrations [kmol/m^3] raised to their reaction orders: integers, halves and
    // any real order, concentrations from the tiniest positive one up.
    Stream s;
    int differ = 0;
    for (int i = 0; i < 4 * kDrawsPerRange; ++i) {
        const double c = s.logUniform(-1074, 100);
        double a = 0;
        switch (i % 4) {
        case 0: a = static_cast<double>(static_cast<int>(s.next() % 9) - 4); break;
        case 1: a = 0.5 * static_cast<double>(static_cast<int>(s.next() % 9) - 4); break;
        case 2: a = s.uniform(-5.0, 5.0); break;
        default: a = s.uniform(-400.0, 400.0); break;
        }
        const double got = elementary::pow(c, a), want = testing::referencePow(c, a);
        if (!sameBits(got, want) && ++differ <= 5)
            ADD_FAILURE() << "pow(" << c << ", " << a << ") = " << got << ", the reference gives " << want;
    }
    EXPECT_EQ(differ, 0);
}

// ------------------------------------------------------------------------------------------
// Special values: those IEEE 754 and the C standard's annex F fix, which every C runtime and
// SLEEF share, so that no caller sees another value at a pole, a zero or an overflow.

struct Special {
    const char* what;
    double got, want;
};

TEST(Elementary, SpecialValuesAreTheCRuntimes)
{
    const double tiny = std::numeric_limits<double>::denorm_min();
    const Special table[] = {
        {"exp(0)", elementary::exp(0.0), 1.0},
        {"exp(-0)", elementary::exp(-0.0), 1.0},
        {"exp(-inf)", elementary::exp(-kInf), 0.0},
        {"exp(+inf)", elementary::exp(kInf), kInf},
        {"exp(710) overflows", elementary::exp(710.0), kInf},
        {"exp(-746) underflows", elementary::exp(-746.0), 0.0},
        {"exp(nan)", elementary::exp(kNaN), kNaN},
        {"log(1)", elementary::log(1.0), 0.0},
        {"log(0)", elementary::log(0.0), -kInf},
        {"log(-0)", elementary::log(-0.0), -kInf},
        {"log(-1)", elementary::log(-1.0), kNaN},
        {"log(+inf)", elementary::log(kInf), kInf},
        {"log(nan)", elementary::log(kNaN), kNaN},
        {"log of the smallest subnormal is finite", std::isfinite(elementary::log(tiny)) ? 1.0 : 0.0, 1.0},
        {"log10(1)", elementary::log10(1.0), 0.0},
        {"log10(0)", elementary::log10(0.0), -kInf},
        {"log10(-1)", elementary::log10(-1.0), kNaN},
        {"log10(+inf)", elementary::log10(kInf), kInf},
        {"pow(c, 0)", elementary::pow(3.7, 0.0), 1.0},
        {"pow(0, 0)", elementary::pow(0.0, 0.0), 1.0},
        {"pow(nan, 0)", elementary::pow(kNaN, 0.0), 1.0},
        {"pow(1, a)", elementary::pow(1.0, 123.4), 1.0},
        {"pow(1, nan)", elementary::pow(1.0, kNaN), 1.0},
        {"pow(0, 2)", elementary::pow(0.0, 2.0), 0.0},
        {"pow(0, 0.5)", elementary::pow(0.0, 0.5), 0.0},
        {"pow(0, -1)", elementary::pow(0.0, -1.0), kInf},
        {"pow(0, -0.5)", elementary::pow(0.0, -0.5), kInf},
        {"pow(+inf, -1)", elementary::pow(kInf, -1.0), 0.0},
        {"pow(-2, 0.5)", elementary::pow(-2.0, 0.5), kNaN},
        {"lgamma(1)", elementary::lgamma(1.0), 0.0},
        {"lgamma(2)", elementary::lgamma(2.0), 0.0},
        {"lgamma(0)", elementary::lgamma(0.0), kInf},
        {"lgamma(-1)", elementary::lgamma(-1.0), kInf},
        {"lgamma(-7)", elementary::lgamma(-7.0), kInf},
        {"lgamma(+inf)", elementary::lgamma(kInf), kInf},
        {"lgamma(nan)", elementary::lgamma(kNaN), kNaN},
    };
    for (const Special& s : table) EXPECT_TRUE(sameBits(s.got, s.want)) << s.what << " = " << s.got << ", not " << s.want;
}

TEST(Elementary, LgammaOfEveryGammaShapeIsFinite)
{
    // The gamma density of an initial distribution takes lgamma(1 / (dispersity - 1)) for a
    // dispersity above 1 + 1e-9: every such shape has a finite logarithm of Gamma.
    for (const double shape : {1e-12, 1e-3, 0.5, 1.0, 1.5, 10.0, 1e3, 1e6, 1e9, 1e12}) {
        const double v = elementary::lgamma(shape);
        EXPECT_TRUE(std::isfinite(v)) << "lgamma(" << shape << ") = " << v;
        // Stirling's leading terms within a relative 1e-3 for the large shapes.
        if (shape >= 1e3) {
            const double stirling = (shape - 0.5) * std::log(shape) - shape + 0.5 * std::log(2 * std::numbers::pi);
            EXPECT_NEAR(v, stirling, 1e-3 * std::abs(v));
        }
    }
}

// ------------------------------------------------------------------------------------------
// The engine's kernels and the distribution form a rate constant by the one exponential.

/// Every kernel path this build has and the processor runs, with the path in force restored
/// afterwards.
template <class F>
void onEveryKernelPath(F f)
{
    const engine::simd::SimdPath saved = engine::simd::simdPath();
    for (const auto path : {engine::simd::SimdPath::Scalar, engine::simd::SimdPath::Sse2, engine::simd::SimdPath::Avx,
                            engine::simd::SimdPath::Avx512})
        if (engine::simd::setSimdPath(path)) f(path);
    engine::simd::setSimdPath(saved);
}

TEST(Elementary, EngineAndDistributionGiveTheSameRateConstant)
{
    EXPECT_EQ(engine::exponential(-3.25), elementary::exp(-3.25));
    EXPECT_EQ(engine::realPower(0.37, 1.5), elementary::pow(0.37, 1.5));

    struct Constant {
        double k0, E, Tref, T;
    };
    const std::vector<Constant> table = {
        {1.0e3, 3.0e7, 298.15, 323.15},
        {2.5e8, 6.5e7, simulate::distribution::kNoReferenceTemperature, 333.3},
        {7.0e-2, -1.2e7, 273.15, 250.0},
        {1.0, 0.0, 350.0, 400.0},
        {4.2e11, 1.1e8, 400.0, 300.0},
        {3.3e2, 2.0e6, 313.15, 313.15},
    };
    Stream s;
    std::vector<Constant> all = table;
    for (int i = 0; i < 500; ++i)
        all.push_back({s.logUniform(-20, 40), s.uniform(-5e7, 1.5e8), s.uniform(200.0, 600.0), s.uniform(200.0, 600.0)});

    onEveryKernelPath([&](engine::simd::SimdPath path) {
        std::vector<double> tref, k0, E, k(all.size());
        for (const Constant& c : all) tref.push_back(c.Tref), k0.push_back(c.k0), E.push_back(c.E);
        // One array per temperature: the engine takes one temperature per evaluation.
        for (std::size_t q = 0; q < all.size(); ++q) {
            engine::simd::ArrheniusArrays a;
            a.tref = &tref[q], a.k0a = &k0[q], a.Ea = &E[q], a.ka = &k[q], a.n = 1;
            engine::simd::arrheniusKernel()(1.0 / all[q].T, &a, 1);
            const simulate::distribution::RateConstant d{all[q].k0, all[q].E, all[q].Tref};
            EXPECT_TRUE(sameBits(d.at(all[q].T), k[q]))
                << engine::simd::simdPathName(path) << ": k0 " << all[q].k0 << ", E " << all[q].E << ", Tref "
                << all[q].Tref << ", T " << all[q].T << ": distribution " << d.at(all[q].T) << ", engine " << k[q];
        }
    });
}

#if QELT_UNIT_TESTS_WITH_COMMAND
// ------------------------------------------------------------------------------------------
// The qelt command's constants of a reaction as the case gives it: the case bounds (the
// largest constant the host holds), the rate checks' forward constant and the distribution's
// mechanism (through its adapter from the case), each the engine's to the bit, with the
// reference temperature the layout gives the engine.

using namespace qelt::tool;

/// One reaction's parameters and the temperature, over the ranges the case reader accepts:
/// k0 from 0 to 1e35, E from -1e10 to 1e10 J/kmol, Tref (or none: 0 in messages) and T from 1
/// to 1e4 K.
struct Draw {
    double k0, E, reverseK0, reverseE;
    std::optional<double> Tref;
    double T;
};

double drawK0(Stream& s)
{
    const std::uint64_t kind = s.next() % 8;
    if (kind == 0) return 0.0;
    if (kind == 1) return limits::kLargestReal;
    return std::min(s.logUniform(-80, 116), limits::kLargestReal);
}

double drawE(Stream& s)
{
    const std::uint64_t kind = s.next() % 8;
    if (kind == 0) return 0.0;
    if (kind == 1) return (s.next() % 2 ? 1 : -1) * limits::kLargestEnergy;
    const double magnitude = std::min(s.logUniform(0, 33), limits::kLargestEnergy);
    return s.next() % 2 ? magnitude : -magnitude;
}

/// Log-uniform over the accepted temperatures, their ends included.
double drawTemperature(Stream& s)
{
    const std::uint64_t kind = s.next() % 16;
    if (kind == 0) return limits::kLowestTemperature;
    if (kind == 1) return limits::kHighestTemperature;
    return limits::kLowestTemperature
           * std::pow(limits::kHighestTemperature / limits::kLowestTemperature, s.uniform(0.0, 1.0));
}

/// The engine's forward and reverse constant of one reaction at T, on the current path.
std::pair<double, double> engineConstants(double tref, double k0a, double Ea, double k0b, double Eb, double T)
{
    double ka = 0, kb = 0;
    engine::simd::ArrheniusArrays a;
    a.tref = &tref, a.k0a = &k0a, a.Ea = &Ea, a.ka = &ka, a.k0b = &k0b, a.Eb = &Eb, a.kb = &kb, a.n = 1;
    engine::simd::arrheniusKernel()(1.0 / T, &a, 1);
    return {ka, kb};
}

TEST(Elementary, EngineAndCommandGiveTheSameRateConstant)
{
    using arrhenius::kNoReferenceTemperature;
    const double kInfE = limits::kLargestEnergy;
    // Rows at the edges: a zero k0 whose exponential overflows (the constant is 0, not a
    // not-a-number), no activation energy, the plain form, the largest k0 at T = Tref, the
    // constants just inside and past the host's largest value.
    std::vector<Draw> draws = {
        {0.0, -kInfE, 0.0, -kInfE, 1e4, 1.0},
        {0.0, -kInfE, 5.0, 0.0, std::nullopt, 1.0},
        {7.0, 0.0, 0.0, 0.0, 320.0, 1.0},
        {2.5e8, 6.5e7, 1.0, -3e7, std::nullopt, 333.3},
        {1e35, -3e7, 1e35, 3e7, 313.15, 313.15},
        {1e35, -1.0, 1.0, -kInfE, std::nullopt, 1e4},
        {1e30, -1e8, 1e30, -1e5, std::nullopt, 313.15},
        {50.0, 3e7, 0.0, 0.0, std::nullopt, 1.0},
    };
    Stream s;
    for (int i = 0; i < 4000; ++i) {
        Draw d{drawK0(s), drawE(s), drawK0(s), drawE(s), std::nullopt, drawTemperature(s)};
        if (s.next() % 4 != 0) d.Tref = drawTemperature(s);
        draws.push_back(d);
    }

    Case c = loadCaseFromString(kBaseCase, "case.yaml");
    ASSERT_EQ(c.reactions.size(), 1u);
    ASSERT_EQ(c.reactions[0].type, ReactionType::Propagation);
    std::size_t excesses = 0, finite = 0;
    onEveryKernelPath([&](engine::simd::SimdPath path) {
        for (const Draw& d : draws) {
            Reaction& r = c.reactions[0];
            r.forward = {d.k0, d.E}, r.reverse = {d.reverseK0, d.reverseE}, r.Tref = d.Tref;
            char what[256];
            std::snprintf(what, sizeof what, "%s: k0 %.17g, E %.17g, reverse k0 %.17g, E %.17g, Tref %.17g, T %.17g",
                          std::string(engine::simd::simdPathName(path)).c_str(), d.k0, d.E, d.reverseK0, d.reverseE,
                          d.Tref.value_or(0.0), d.T);

            // The engine, with the reference temperature laid out for it.
            const double tref = referenceTemperature(r);
            ASSERT_TRUE(sameBits(tref, d.Tref.value_or(kNoReferenceTemperature))) << what;
            const auto [forward, reverse] = engineConstants(tref, d.k0, d.E, d.reverseK0, d.reverseE, d.T);
            EXPECT_FALSE(std::isnan(forward) || std::isnan(reverse)) << what;
            finite += std::isfinite(forward) && forward > 0;

            // The rate checks.
            EXPECT_TRUE(sameBits(forwardRateConstant(r, d.T), forward)) << what << ": rate checks";
            EXPECT_TRUE(sameBits(rateConstantAt(r, true, d.T), reverse)) << what << ": reverse";

            // The case bounds: the first constant past the host's largest value, with its bits.
            const auto excess = excessiveRateConstant(c, d.T);
            const bool forwardExcess = !(forward <= limits::kLargestReal);
            const bool reverseExcess = !(reverse <= limits::kLargestReal);
            ASSERT_EQ(excess.has_value(), forwardExcess || reverseExcess) << what << ": case bounds";
            if (excess) {
                ++excesses;
                EXPECT_EQ(excess->reverse, !forwardExcess) << what;
                EXPECT_TRUE(sameBits(excess->value, forwardExcess ? forward : reverse)) << what << ": case bounds";
            }

            // The distribution's mechanism, from the case.
            const simulate::distribution::Mechanism m = simulate::distribution::mechanismFromCase(c);
            ASSERT_EQ(m.propagation.size(), 1u) << what;
            EXPECT_TRUE(sameBits(m.propagation[0].k.at(d.T), forward)) << what << ": distribution";
        }
    });
    // The draws reach both sides of the host's largest value.
    EXPECT_GT(excesses, 0u);
    EXPECT_GT(finite, 0u);
}
#endif

}  // namespace
}  // namespace qelt
