// The integer power of INIT-DISSOC: the documented bits (multiplications from the left) for
// every order up to the limit, and for any larger 64-bit order a result in a bounded number
// of steps with no undefined operation.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "core/work_storage.h"
#include "engine/phases.h"
#include "engine/powers.h"

namespace qelt {
namespace {

using engine::integerPower;
using engine::kLeftToRightOrderLimit;

std::uint64_t bits(double v) { return std::bit_cast<std::uint64_t>(v); }

TEST(IntegerPower, OrdersUpToTheLimitAreMultipliedFromTheLeft)
{
    // c * c * ... * c, |n| - 1 products, the reciprocal for a negative order: bit for bit,
    // for bases whose products round (so that another grouping would show).
    const std::int64_t limit = static_cast<std::int64_t>(kLeftToRightOrderLimit);
    for (const double c : {0.1, 0.7, 1.1, 1.0 / 3.0, 2.5e-3, 17.3}) {
        double p = 1.0;
        for (std::int64_t n = 0; n <= limit; ++n) {
            if (n == 1) p = c;
            if (n >= 2) p = p * c;
            EXPECT_EQ(bits(integerPower(c, n)), bits(p)) << c << "^" << n;
            EXPECT_EQ(bits(integerPower(c, -n)), bits(1.0 / p)) << c << "^-" << n;
        }
    }
}

struct LargeOrder {
    const char* what;
    double c;
    std::int64_t n;
    double expected;
    double relTol;
};

class IntegerPowerLargeOrder : public ::testing::TestWithParam<LargeOrder> {};

TEST_P(IntegerPowerLargeOrder, IsFormedBySquaring)
{
    const LargeOrder& o = GetParam();
    const double p = integerPower(o.c, o.n);
    if (o.relTol == 0.0)
        EXPECT_EQ(bits(p), bits(o.expected)) << o.what << ": " << p;
    else
        EXPECT_NEAR(p, o.expected, o.relTol * std::fabs(o.expected)) << o.what;
}

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr double kInf = std::numeric_limits<double>::infinity();

INSTANTIATE_TEST_SUITE_P(Orders, IntegerPowerLargeOrder,
                         ::testing::Values(
                             // Just past the limit, where squaring takes over: 2^65 and 2^-65 are exact.
                             LargeOrder{"2^65", 2.0, 65, 0x1p65, 0.0}, LargeOrder{"2^-65", 2.0, -65, 0x1p-65, 0.0},
                             // (1 + 2^-30)^(2^30) approaches e to about 1e-9; squaring keeps the error small.
                             LargeOrder{"(1+2^-30)^2^30", 1.0 + 0x1p-30, std::int64_t{1} << 30, std::exp(1.0), 1e-8},
                             // The largest and smallest 64-bit orders: no negation of -2^63, no 2^63 iterations.
                             LargeOrder{"1^max", 1.0, kMax, 1.0, 0.0}, LargeOrder{"1^min", 1.0, kMin, 1.0, 0.0},
                             LargeOrder{"(-1)^max", -1.0, kMax, -1.0, 0.0},
                             LargeOrder{"(-1)^min", -1.0, kMin, 1.0, 0.0}, LargeOrder{"2^max", 2.0, kMax, kInf, 0.0},
                             LargeOrder{"2^min", 2.0, kMin, 0.0, 0.0}, LargeOrder{"0.5^max", 0.5, kMax, 0.0, 0.0},
                             LargeOrder{"0.5^min", 0.5, kMin, kInf, 0.0},
                             // An order of 10^12, which a loop of multiplications would take minutes over.
                             LargeOrder{"0.999999^1e12", 0.999999, 1000000000000, 0.0, 0.0},
                             // 1.0000000001 is stored to about 1e-16, which moves e^100 by up to about 1e-4.
                             LargeOrder{"1.0000000001^1e12", 1.0000000001, 1000000000000, std::exp(100.0), 1e-3}),
                         [](const ::testing::TestParamInfo<LargeOrder>& i) {
                             return "order" + std::to_string(i.index);
                         });

TEST(IntegerPower, SpeciesRatesTakeAnyOrderAParagraphHolds)
{
    // One associated initiator (C_i = 0.2) dissociating into an initiator (C_j = 0.5) with
    // kInitDiss = 3, kInitAssoc = 2, at the largest order: C_j^nu underflows to 0, so the
    // associated initiator only loses, -C_i kInitDiss = -0.6, and the initiator gains
    // kInitDiss nu C_i. At the smallest order C_j^nu is infinite and so is the gain of the
    // associated initiator. Either way the phase ends at once.
    for (const std::int64_t order : {kMax, kMin}) {
        Counts n;
        n.nAssocInit = 1;
        n.nInit = 1;
        n.ncc = 3;
        WorkStorage s(n);
        auto C = s.args.conc;
        C(s.assocInitPos(1)) = 0.2;
        C(s.initPos(1)) = 0.5;
        s.args.molWeight.fill(60.0);
        s.args.kInitDiss.fill(3.0);
        s.args.kInitAssoc.fill(2.0);
        s.args.initDissOrder.fill(order);
        engine::speciesRates(s.args);
        const double nu = static_cast<double>(order);
        if (order == kMax) {
            EXPECT_EQ(s.args.compRate(s.assocInitPos(1)), -(0.2 * 3.0));
            EXPECT_EQ(s.args.compRate(s.initPos(1)), 0.0 + 3.0 * nu * 0.2);
        } else {
            EXPECT_EQ(s.args.compRate(s.assocInitPos(1)), kInf);
        }
    }
}

}  // namespace
}  // namespace qelt
