// Physics of the polymer balances through the exported kinetics routine and the host
// stand-in: conservation of monomer units and chains in one call, and the chain-length
// distributions of a living and a transfer-dominated batch integrated in time from the
// rates the library returns.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "physics/exports_batch.h"
#include "support/rk4.h"

namespace qelt::physics {
namespace {

using State = std::array<double, ExportsBatch::count>;
using Q = ExportsBatch::Quantity;

TEST(ExportsConservation, MonomerBecomesSegmentsAndStartedChainsAreCounted)
{
    // Initiation from p0, propagation and transfer to monomer together, in one call.
    const double ki = 3.0, kp = 50.0, ktr = 0.4;
    ExportsBatch batch({ki, kp, ktr});
    State y{};
    y[Q::monomer] = 2.0;
    y[Q::p0] = 0.01;
    y[Q::liveEnds] = 0.005;
    y[Q::liveSegments] = 0.5;
    y[Q::liveMom2] = 80.0;
    y[Q::liveMom3] = 2.0e4;
    const State r = batch.rates(y);

    // Monomer consumed: initiation ki·p0·M, propagation and transfer (kp + ktr)·M·L.
    const double consumed = (ki * y[Q::p0] + (kp + ktr) * y[Q::liveEnds]) * y[Q::monomer];
    EXPECT_NEAR(-r[Q::monomer], consumed, 1e-14 * consumed);
    // Each unit consumed becomes a segment of the site's chains.
    EXPECT_NEAR(r[Q::siteSegments], consumed, 1e-14 * consumed);
    // Chains are started by initiation and by transfer; none are destroyed.
    const double started = (ki * y[Q::p0] + ktr * y[Q::liveEnds]) * y[Q::monomer];
    EXPECT_NEAR(r[Q::siteChains], started, 1e-14 * started);
    // The live population keeps its number of ends: transfer ends one chain and starts one.
    EXPECT_NEAR(r[Q::liveEnds], ki * y[Q::p0] * y[Q::monomer], 1e-14 * started);
    EXPECT_NEAR(r[Q::p0], -ki * y[Q::p0] * y[Q::monomer], 1e-14 * started);
}

TEST(ExportsLivingPolymerization, PoissonDistribution)
{
    // Fast initiation (ki/kp = 1e8) and propagation only: at time T each chain has added
    // ν = (M0 - I0)·(1 - exp(-kp·I0·T))/I0 units, Poisson distributed, so the number-average
    // length is 1 + ν and the dispersity 1 + ν/(1 + ν)² (within O(kp/ki) of chains not all
    // starting at once).
    const double kp = 1.0, ki = 1e8, M0 = 1.0, I0 = 0.02, T = 27.0;
    ExportsBatch batch({ki, kp, 0.0});
    auto rate = [&](const State& y) { return batch.rates(y); };
    State y{};
    y[Q::monomer] = M0;
    y[Q::p0] = I0;
    // Initiation at half its time scale per step until p0 no longer matters, then
    // propagation at its own pace.
    const double hInit = 0.5 / (ki * M0);
    testing::rk4(y, hInit, 100, rate);
    ASSERT_LT(y[Q::p0], 1e-19 * I0);
    y[Q::p0] = 0.0;
    testing::rk4(y, (T - 100 * hInit) / 540, 540, rate);

    const double nu = (M0 - I0) * (1.0 - std::exp(-kp * I0 * T)) / I0;
    const double mu0 = y[Q::siteChains], mu1 = y[Q::siteSegments], mu2 = y[Q::siteMom2];
    EXPECT_NEAR(mu0, I0, 1e-12 * I0);
    EXPECT_NEAR(mu1 / mu0, 1.0 + nu, 1e-8 * (1.0 + nu));
    const double poisson = 1.0 + nu / ((1.0 + nu) * (1.0 + nu));
    EXPECT_NEAR(mu2 * mu0 / (mu1 * mu1), poisson, 1e-10 * poisson) << "nu = " << nu;
    EXPECT_NEAR(y[Q::siteMom3] / mu0, 1.0 + 7.0 * nu + 6.0 * nu * nu + nu * nu * nu, 1e-8 * nu * nu * nu);
}

TEST(ExportsTransferDominated, DispersityTendsToTwo)
{
    // kp/ktr = A = 1000, a fixed number L0 of live chains of one unit at the start, monomer
    // nearly constant. In the monomer time θ = (M0 - M)/((kp + ktr)·L0), with B = ktr·θ
    // transfers per live chain, the site's chains have exactly
    //     μ0 = L0·(1 + B),  μ1 = L0·(1 + (A + 1)·B),
    //     μ2 = L0·(1 + (A + 1)·B + 2·A·(A + 1)·B - 2·A²·(1 - exp(-B))),
    // whose dispersity tends to 1 + A/(A + 1) → 2 (the most probable distribution).
    const double A = 1000.0, ktr = 0.1, kp = A * ktr, M0 = 10.0, L0 = 1e-9, transfers = 500.0;
    ExportsBatch batch({0.0, kp, ktr});
    // The monomer consumed is integrated instead of the monomer, to keep its precision.
    auto rate = [&](const State& y) {
        State x = y;
        x[Q::monomer] = M0 - y[Q::monomer];
        State r = batch.rates(x);
        r[Q::monomer] = -r[Q::monomer];
        return r;
    };
    State y{};
    y[Q::liveEnds] = y[Q::liveSegments] = y[Q::liveMom2] = y[Q::liveMom3] = L0;
    y[Q::siteChains] = y[Q::siteSegments] = y[Q::siteMom2] = y[Q::siteMom3] = L0;
    const long steps = 2500;
    testing::rk4(y, transfers / (ktr * M0) / steps, steps, rate);

    ASSERT_LT(y[Q::monomer], 1e-3 * M0) << "monomer nearly constant";
    const double B = ktr * y[Q::monomer] / ((kp + ktr) * L0);
    const double mu0 = L0 * (1.0 + B), mu1 = L0 * (1.0 + (A + 1.0) * B);
    const double mu2 = L0 * (1.0 + (A + 1.0) * B + 2.0 * A * (A + 1.0) * B - 2.0 * A * A * (1.0 - std::exp(-B)));
    EXPECT_NEAR(y[Q::siteChains], mu0, 1e-9 * mu0);
    EXPECT_NEAR(y[Q::siteSegments], mu1, 1e-9 * mu1);
    EXPECT_NEAR(y[Q::siteMom2], mu2, 1e-8 * mu2);
    const double dispersity = y[Q::siteMom2] * y[Q::siteChains] / (y[Q::siteSegments] * y[Q::siteSegments]);
    EXPECT_NEAR(dispersity, mu2 * mu0 / (mu1 * mu1), 1e-8);
    // 1.997 at B = 500: within 1/B + 1/(A + 1) of 2.
    EXPECT_NEAR(dispersity, 2.0, 1.0 / B + 1.0 / (A + 1.0));
}

}  // namespace
}  // namespace qelt::physics
