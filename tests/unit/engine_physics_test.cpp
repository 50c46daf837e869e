// Physics of the whole rate engine: monomer units and chains are conserved between the
// species rates and the polymer balances, and integrating the engine's own rates in time
// reproduces the chain-length distributions of a living polymerization (Poisson) and of a
// transfer-dominated one (most probable).
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <string>

#include "engine_balances_fixture.h"
#include "support/rk4.h"

namespace qelt {
namespace {

using balances_test::atReferenceTemperature;
using balances_test::runEngine;
using balances_test::smallCounts;

/// Distinct positive values base·(1 + 0.29 q) over the storage positions q.
template <class T, int R>
void distinct(const View<T, R>& v, double base)
{
    auto w = v;
    for (std::int64_t q = 0; q < w.size(); ++q) w.data()[q] = base * (1.0 + 0.29 * static_cast<double>(q));
}

// ---------------------------------------------------------------------------------------
// Conservation with initiation, propagation and transfer to monomer.

struct ConservationCase {
    const char* name;
    bool siteChange;  // also transfer to monomer with a change of site type
};

void PrintTo(const ConservationCase& c, std::ostream* os) { *os << c.name; }

class Conservation : public ::testing::TestWithParam<ConservationCase> {};

TEST_P(Conservation, MonomerGoesIntoSegmentsAndEveryStartedChainIsCounted)
{
    // Two sites, two monomers, one initiator: initiation from p0, pt0 and the initiator,
    // propagation, transfer to monomer; all constants and concentrations distinct.
    WorkStorage s(smallCounts(2, 2, 1));
    atReferenceTemperature(s);
    auto& a = s.args;
    distinct(a.initP0K0, 0.3);
    distinct(a.initPT0K0, 0.2);
    distinct(a.initDirectK0, 0.4);
    distinct(a.propK0, 2.0);
    distinct(a.transMonK0, 0.05);
    if (GetParam().siteChange) distinct(a.transMonSiteK0, 0.03);
    distinct(a.p0, 0.01);
    distinct(a.pt0, 0.02);
    a.conc(s.initPos(1)) = 0.05;
    a.conc(s.monomerPos(1)) = 1.5;
    a.conc(s.monomerPos(2)) = 0.7;
    distinct(a.liveEnd, 0.01);
    distinct(a.liveSeg, 0.4);
    distinct(a.liveMom2, 30.0);
    distinct(a.liveMom3, 900.0);
    runEngine(s);

    // Every monomer unit consumed becomes a segment of its own type at some site.
    for (std::int64_t l = 1; l <= 2; ++l) {
        const double consumed = -a.compRate(s.monomerPos(l));
        const double segments = a.segRate(1, l) + a.segRate(2, l);
        EXPECT_GT(consumed, 0.0);
        EXPECT_NEAR(segments, consumed, 1e-14 * consumed) << "monomer " << l;
    }

    // Chains started at site m: initiation of either monomer from p0, pt0 and the initiator,
    // and one new chain for every transfer to monomer from an end of m. A transfer with a
    // site change (a,t) -> (b,t) also starts a chain at a, while its old chain moves to b.
    const double Cj = a.conc(s.initPos(1));
    double allStarts = 0, allCounted = 0;
    for (std::int64_t m = 1; m <= 2; ++m) {
        double starts = 0, moved = 0;
        for (std::int64_t l = 1; l <= 2; ++l) {
            const double Cl = a.conc(s.monomerPos(l));
            starts += (a.kInitP0(m, l) * a.p0(m) + a.kInitPT0(m, l) * a.pt0(m) + a.kInitDirect(m, 1, l) * Cj) * Cl;
            for (std::int64_t t = 1; t <= 2; ++t) {
                starts += a.kTransMon(m, t, l) * Cl * a.liveEnd(m, t);
                for (std::int64_t b = 1; b <= 2; ++b) {
                    starts += a.kTransMonSite(m, t, b, l) * Cl * a.liveEnd(m, t);
                    moved += a.kTransMonSite(b, t, m, l) * Cl * a.liveEnd(b, t)
                             - a.kTransMonSite(m, t, b, l) * Cl * a.liveEnd(m, t);
                }
            }
        }
        EXPECT_NEAR(a.siteMom0Rate(m), starts + moved, 1e-14 * (starts + std::fabs(moved))) << "site " << m;
        allStarts += starts;
        allCounted += a.siteMom0Rate(m);
    }
    EXPECT_NEAR(allCounted, allStarts, 1e-14 * allStarts);
}

const ConservationCase kConservationCases[] = {{"SameSite", false}, {"WithSiteChange", true}};
INSTANTIATE_TEST_SUITE_P(Transfer, Conservation, ::testing::ValuesIn(kConservationCases),
                         [](const auto& c) { return std::string(c.param.name); });

// ---------------------------------------------------------------------------------------
// Living polymerization: one site, one monomer, fast initiation from p0, propagation only.

TEST(LivingPolymerization, IntegratedMomentsFollowThePoissonDistribution)
{
    // kp = 1, ki = 1e8 (initiation is over after about 5e-7 time units), M0 = 1, I0 = 0.02.
    // Chains then start within about 1/(ki·M0) of one another, which shifts the moments by a
    // relative O(kp/ki) from those below (1e-9 to 1e-11 here, in proportion to 1/ki; the
    // integration error is far smaller). After initiation every chain adds monomer at kp·M
    // with dM/dt = -kp·I0·M, so at time T each chain has added
    //     ν = (M0 - I0)·(1 - exp(-kp·I0·T)) / I0
    // units, Poisson distributed: lengths n = 1 + K, K ~ Poisson(ν), with
    //     E[n] = 1 + ν,  E[n²] = 1 + 3ν + ν²,  E[n³] = 1 + 7ν + 6ν² + ν³,
    // and dispersity E[n²]/E[n]² = 1 + ν/(1 + ν)².
    const double kp = 1.0, ki = 1e8, M0 = 1.0, I0 = 0.02, T = 27.0;
    WorkStorage s(smallCounts(1, 1));
    atReferenceTemperature(s);
    auto& a = s.args;
    a.initP0K0(1, 1) = ki;
    a.propK0(1, 1, 1) = kp;
    const std::int64_t mon = s.monomerPos(1);

    // State: monomer, p0, live ends, live segments, live second and third moments, and the
    // site totals: chains, segments, second and third moments.
    using State = std::array<double, 10>;
    auto rate = [&](const State& y) {
        a.conc(mon) = y[0];
        a.p0(1) = y[1];
        a.liveEnd(1, 1) = y[2];
        a.liveSeg(1, 1) = y[3];
        a.liveMom2(1) = y[4];
        a.liveMom3(1) = y[5];
        runEngine(s);
        return State{a.compRate(mon),   a.p0Rate(1),       a.liveEndRate(1, 1), a.liveSegRate(1, 1), a.liveMom2Rate(1),
                     a.liveMom3Rate(1), a.siteMom0Rate(1), a.segRate(1, 1),     a.siteMom2Rate(1),   a.siteMom3Rate(1)};
    };
    State y{M0, I0, 0, 0, 0, 0, 0, 0, 0, 0};
    // Initiation, with steps of a tenth of its time scale, until p0 is below 1e-19 of I0; it
    // then no longer changes any result at double precision and is cleared, which lets the
    // step follow the propagation time scale.
    const double hInit = 0.1 / (ki * M0);
    const long initSteps = 450;
    testing::rk4(y, hInit, initSteps, rate);
    ASSERT_LT(y[1], 1e-19 * I0);
    y[1] = 0.0;
    const long steps = 2700;
    testing::rk4(y, (T - hInit * initSteps) / steps, steps, rate);

    const double nu = (M0 - I0) * (1.0 - std::exp(-kp * I0 * T)) / I0;
    const double mu0 = y[6], mu1 = y[7], mu2 = y[8], mu3 = y[9];
    EXPECT_NEAR(mu0, I0, 1e-12 * I0);
    EXPECT_NEAR(mu1 / mu0, 1.0 + nu, 1e-8 * (1.0 + nu));
    EXPECT_NEAR(mu2 / mu0, 1.0 + 3.0 * nu + nu * nu, 1e-8 * (1.0 + 3.0 * nu + nu * nu));
    EXPECT_NEAR(mu3 / mu0, 1.0 + 7.0 * nu + 6.0 * nu * nu + nu * nu * nu, 1e-8 * nu * nu * nu);
    const double dispersity = mu2 * mu0 / (mu1 * mu1);
    const double poisson = 1.0 + nu / ((1.0 + nu) * (1.0 + nu));
    EXPECT_NEAR(dispersity, poisson, 1e-10 * poisson) << "nu = " << nu;
    // Nothing terminates: the live chains are all the site's chains.
    EXPECT_DOUBLE_EQ(y[2], mu0);
    EXPECT_DOUBLE_EQ(y[3], mu1);
    EXPECT_DOUBLE_EQ(y[4], mu2);
    EXPECT_DOUBLE_EQ(y[5], mu3);
}

// ---------------------------------------------------------------------------------------
// Transfer to monomer dominant: the site's chains approach the most probable distribution.

struct TransferCase {
    double ratio;         // A = kp/ktr
    double transfers;     // B = ktr·∫M dt, transfers per live chain over the run
    double toleranceOf2;  // how close the dispersity must be to 2
};

void PrintTo(const TransferCase& c, std::ostream* os)
{
    *os << "kp/ktr = " << c.ratio << ", " << c.transfers << " transfers";
}

class TransferDominated : public ::testing::TestWithParam<TransferCase> {};

TEST_P(TransferDominated, DispersityOfTheSiteTotalsTendsToTwo)
{
    // One site, one monomer, a fixed number L0 of live chains (each transfer ends one and
    // starts one), no initiator. All rates are proportional to M, so in the monomer time
    // θ = ∫M dt = (M0 - M)/((kp + ktr)·L0) the moments of the site's chains, started from
    // L0 chains of one unit, solve exactly (a = kp·θ-rate, b = ktr·θ-rate, A = a/b, B = b·θ):
    //     μ0 = L0·(1 + B)
    //     μ1 = L0·(1 + (A + 1)·B)
    //     μ2 = L0·(1 + (A + 1)·B + 2·A·(A + 1)·B - 2·A²·(1 - exp(-B)))
    // For B → ∞ the dispersity μ2·μ0/μ1² → 1 + A/(A + 1), the most probable distribution
    // with p = kp/(kp + ktr), and → 2 as transfer becomes rare against propagation.
    const TransferCase c = GetParam();
    const double ktr = 0.1, kp = c.ratio * ktr, M0 = 10.0, L0 = 1e-9;
    WorkStorage s(smallCounts(1, 1));
    atReferenceTemperature(s);
    auto& a = s.args;
    a.propK0(1, 1, 1) = kp;
    a.transMonK0(1, 1, 1) = ktr;
    const std::int64_t mon = s.monomerPos(1);

    // The monomer consumed is integrated rather than the monomer itself, so that it keeps
    // its full precision while the monomer hardly changes.
    using State = std::array<double, 7>;  // M0 - M, L, S, λ2 (live), μ0, μ1, μ2 (site)
    auto rate = [&](const State& y) {
        a.conc(mon) = M0 - y[0];
        a.liveEnd(1, 1) = y[1];
        a.liveSeg(1, 1) = y[2];
        a.liveMom2(1) = y[3];
        runEngine(s);
        return State{-a.compRate(mon),  a.liveEndRate(1, 1), a.liveSegRate(1, 1), a.liveMom2Rate(1),
                     a.siteMom0Rate(1), a.segRate(1, 1),     a.siteMom2Rate(1)};
    };
    State y{0.0, L0, L0, L0, L0, L0, L0};
    // B = ktr·M·T with M within a per cent of M0; ten steps per transfer time 1/(ktr·M0).
    const double T = c.transfers / (ktr * M0);
    const long steps = static_cast<long>(10.0 * c.transfers);
    testing::rk4(y, T / static_cast<double>(steps), steps, rate);

    ASSERT_LT(y[0], 0.01 * M0) << "monomer nearly constant";
    const double theta = y[0] / ((kp + ktr) * L0);
    const double A = c.ratio, B = ktr * theta;
    const double mu0 = L0 * (1.0 + B);
    const double mu1 = L0 * (1.0 + (A + 1.0) * B);
    const double mu2 = L0 * (1.0 + (A + 1.0) * B + 2.0 * A * (A + 1.0) * B - 2.0 * A * A * (1.0 - std::exp(-B)));
    EXPECT_NEAR(y[1], L0, 1e-12 * L0) << "transfer keeps the number of live chains";
    EXPECT_NEAR(y[4], mu0, 1e-9 * mu0);
    EXPECT_NEAR(y[5], mu1, 1e-9 * mu1);
    EXPECT_NEAR(y[6], mu2, 1e-8 * mu2);
    const double dispersity = y[6] * y[4] / (y[5] * y[5]);
    EXPECT_NEAR(dispersity, mu2 * mu0 / (mu1 * mu1), 1e-8);
    EXPECT_NEAR(dispersity, 2.0, c.toleranceOf2);
}

// At B = 1000 the dispersity is 1.909 for A = 10, 1.990 for A = 100 and 1.999 for A = 1000.
const TransferCase kTransferCases[] = {{10.0, 1000.0, 0.1}, {100.0, 1000.0, 0.011}, {1000.0, 1000.0, 0.003}};
INSTANTIATE_TEST_SUITE_P(Ratios, TransferDominated, ::testing::ValuesIn(kTransferCases));

}  // namespace
}  // namespace qelt
