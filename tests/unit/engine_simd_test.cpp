// The kernels of the rate constants: every width the processor runs gives the bits of the
// one-element kernel, element for element and through every output of the whole engine; the
// choice of kernel by name.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/work_storage.h"
#include "engine/engine.h"
#include "engine/simd/arrhenius.h"
#include "support/random_engine_case.h"

namespace qelt {
namespace {

using engine::simd::SimdPath;

constexpr SimdPath kAllPaths[] = {SimdPath::Scalar, SimdPath::Sse2, SimdPath::Avx, SimdPath::Avx512};

/// Puts back the path the engine used before a test.
class PathGuard {
public:
    PathGuard() : saved_(engine::simd::simdPath()) {}
    ~PathGuard() { engine::simd::setSimdPath(saved_); }

private:
    SimdPath saved_;
};

std::uint64_t bits(double v) { return std::bit_cast<std::uint64_t>(v); }

class SimdPathTest : public ::testing::TestWithParam<SimdPath> {
protected:
    void SetUp() override
    {
        if (!engine::simd::simdPathAvailable(GetParam()))
            GTEST_SKIP() << "this build or this processor has no " << engine::simd::simdPathName(GetParam())
                         << " kernel";
    }
    PathGuard guard_;
};

/// Arrays of n elements whose arguments span the exponential's whole range: activation
/// energies from -5e9 to 5e9 J/kmol, reference temperatures from 0 (1/Tref infinite) to huge,
/// zero k0 or E (either sign), subnormal and infinite results.
struct KernelArrays {
    std::vector<double> tref, k0a, Ea, k0b, Eb;
    explicit KernelArrays(std::int64_t n, std::uint64_t seed)
    {
        std::mt19937_64 rng(seed);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        std::uniform_int_distribution<int> exponent(-34, 33);  // k0 from about 1e-10 to 1e10
        for (std::int64_t q = 0; q < n; ++q) {
            const double r = unit(rng);
            tref.push_back(r < 0.03   ? 0.0
                           : r < 0.06 ? 1.0e300
                           : r < 0.2  ? 1.0 + 20.0 * unit(rng)
                                      : 200.0 + 300.0 * unit(rng));
            for (auto* v : {&k0a, &k0b}) {
                const double s = unit(rng);
                v->push_back(s < 0.05 ? 0.0 : s < 0.08 ? -0.0 : std::ldexp(1.0 + unit(rng), exponent(rng)));
            }
            for (auto* v : {&Ea, &Eb}) {
                const double s = unit(rng);
                v->push_back(s < 0.05 ? 0.0 : s < 0.08 ? -0.0 : -5.0e9 + 1.0e10 * unit(rng));
            }
        }
    }
};

TEST_P(SimdPathTest, KernelGivesTheBitsOfTheOneElementKernel)
{
    // Every length up to 40 (each remainder of every width), single constants and pairs, in
    // one call so that the elements after each array's last full block share blocks across
    // arrays; then one long array alone. Temperatures from cold to hot.
    ASSERT_TRUE(engine::simd::setSimdPath(GetParam()));
    const engine::simd::ArrheniusKernel kernel = engine::simd::arrheniusKernel();
    struct Evaluation {
        KernelArrays in;
        bool pair;
        std::vector<double> ka, kb, refA, refB;
    };
    std::int64_t compared = 0;
    for (const double T : {150.0, 333.3, 1000.0}) {
        for (const bool longOne : {false, true}) {
            std::vector<Evaluation> evaluations;
            const auto add = [&](std::int64_t n, bool pair) {
                evaluations.push_back({KernelArrays(n, static_cast<std::uint64_t>(n) * 7919 + (pair ? 1 : 0)), pair,
                                       std::vector<double>(n, -1.0), std::vector<double>(n, -1.0),
                                       std::vector<double>(n, -2.0), std::vector<double>(n, -2.0)});
            };
            if (longOne) {
                add(20011, true);
            } else {
                for (std::int64_t n = 0; n <= 40; ++n) add(n, n % 3 == 1);
            }
            std::vector<engine::simd::ArrheniusArrays> arrays, reference;
            for (Evaluation& v : evaluations) {
                const auto n = static_cast<std::int64_t>(v.ka.size());
                engine::simd::ArrheniusArrays a{v.in.tref.data(),
                                                v.in.k0a.data(),
                                                v.in.Ea.data(),
                                                v.ka.data(),
                                                v.pair ? v.in.k0b.data() : nullptr,
                                                v.pair ? v.in.Eb.data() : nullptr,
                                                v.pair ? v.kb.data() : nullptr,
                                                n};
                arrays.push_back(a);
                a.ka = v.refA.data();
                a.kb = v.pair ? v.refB.data() : nullptr;
                reference.push_back(a);
            }
            const double x = 1.0 / T;
            kernel(x, arrays.data(), static_cast<std::int64_t>(arrays.size()));
            engine::simd::arrheniusScalar(x, reference.data(), static_cast<std::int64_t>(reference.size()));
            for (std::size_t v = 0; v < evaluations.size(); ++v) {
                const Evaluation& ev = evaluations[v];
                for (std::size_t q = 0; q < ev.ka.size(); ++q) {
                    ASSERT_EQ(bits(ev.ka[q]), bits(ev.refA[q])) << "T " << T << " array " << v << " element " << q
                                                                << ": " << ev.ka[q] << " against " << ev.refA[q];
                    // A single constant leaves the second array alone.
                    ASSERT_EQ(bits(ev.kb[q]), bits(ev.pair ? ev.refB[q] : -1.0)) << "T " << T << " array " << v;
                    ++compared;
                }
            }
        }
    }
    EXPECT_GT(compared, 60000);
}

TEST_P(SimdPathTest, PowersAreTheBitsOfTheScalarPower)
{
    // Bases from 1e-12 to 1e3 (concentrations), orders from -3 to 5, every length up to 40
    // and one long array.
    ASSERT_TRUE(engine::simd::setSimdPath(GetParam()));
    const engine::simd::PowerKernel kernel = engine::simd::powerKernel();
    std::mt19937_64 rng(31337);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::uniform_int_distribution<int> exponent(-40, 10);
    std::int64_t compared = 0;
    for (std::int64_t n = 0; n <= 41; ++n) {
        const std::int64_t len = n == 41 ? 20011 : n;
        std::vector<double> base(len), order(len), got(len, -1.0), want(len, -2.0);
        for (double& c : base) c = std::ldexp(1.0 + unit(rng), exponent(rng));
        for (double& a : order) a = unit(rng) < 0.1 ? 1.0 : -3.0 + 8.0 * unit(rng);
        kernel(base.data(), order.data(), got.data(), len);
        engine::simd::powersScalar(base.data(), order.data(), want.data(), len);
        for (std::int64_t q = 0; q < len; ++q) {
            ASSERT_EQ(bits(got[q]), bits(want[q]))
                << base[q] << "^" << order[q] << " (length " << len << ", element " << q << ")";
            ++compared;
        }
        // In place, as the engine's table uses it: the bases overwritten by their powers.
        kernel(base.data(), order.data(), base.data(), len);
        for (std::int64_t q = 0; q < len; ++q) ASSERT_EQ(bits(base[q]), bits(want[q])) << "in place, element " << q;
    }
    EXPECT_GT(compared, 20000);
}

TEST_P(SimdPathTest, EngineOutputsAreTheBitsOfTheScalarPath)
{
    // Whole random cases through the engine, once on the scalar path and once on this one:
    // every word of the real work array, bit for bit.
    std::mt19937_64 rng(20261218);
    for (int c = 0; c < 200; ++c) {
        const std::uint64_t seed = rng();
        std::mt19937_64 draw(seed);
        const Counts n = testing::randomCounts(draw);
        WorkStorage scalar(n), path(n);
        std::mt19937_64 drawScalar = draw;
        testing::fillRandomCase(scalar, drawScalar);
        testing::fillRandomCase(path, draw);
        ASSERT_TRUE(engine::simd::setSimdPath(SimdPath::Scalar));
        rateEngine(scalar.args);
        ASSERT_TRUE(engine::simd::setSimdPath(GetParam()));
        rateEngine(path.args);
        // The whole real work array: every output, and the inputs left as they were.
        const std::vector<double>& expected = scalar.realWork();
        const std::vector<double>& got = path.realWork();
        ASSERT_EQ(got.size(), expected.size());
        for (std::size_t q = 0; q < got.size(); ++q)
            ASSERT_EQ(bits(got[q]), bits(expected[q])) << "case " << c << " (seed " << seed << "), real word " << q;
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, SimdPathTest, ::testing::ValuesIn(kAllPaths),
                         [](const ::testing::TestParamInfo<SimdPath>& i) {
                             return std::string(engine::simd::simdPathName(i.param));
                         });

TEST(SimdPath, NamesReadBackAndUnknownNamesAreRefused)
{
    for (const SimdPath p : kAllPaths) {
        const auto parsed = engine::simd::parseSimdPath(engine::simd::simdPathName(p));
        ASSERT_TRUE(parsed.has_value());
        EXPECT_EQ(*parsed, p);
    }
    for (const char* bad : {"", "AVX", "avx2", "sse", "scalar "}) EXPECT_FALSE(engine::simd::parseSimdPath(bad)) << bad;
}

TEST(SimdPath, ScalarAndSse2AlwaysRunAndAnUnavailablePathIsNotTaken)
{
    PathGuard guard;
    EXPECT_TRUE(engine::simd::simdPathAvailable(SimdPath::Scalar));
#if QELT_HAVE_SLEEF
    EXPECT_TRUE(engine::simd::simdPathAvailable(SimdPath::Sse2));  // the x86-64 baseline
#else
    // Without SLEEF the build has the one-element kernel alone, whatever the processor runs.
    for (const SimdPath p : {SimdPath::Sse2, SimdPath::Avx, SimdPath::Avx512})
        EXPECT_FALSE(engine::simd::simdPathAvailable(p)) << engine::simd::simdPathName(p);
#endif
    for (const SimdPath p : kAllPaths) {
        const SimdPath before = engine::simd::simdPath();
        const bool taken = engine::simd::setSimdPath(p);
        EXPECT_EQ(taken, engine::simd::simdPathAvailable(p));
        EXPECT_EQ(engine::simd::simdPath(), taken ? p : before);
    }
}

}  // namespace
}  // namespace qelt
