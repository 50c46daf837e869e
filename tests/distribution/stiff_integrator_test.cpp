// The stiff integrator's error guards: over thousands of values the weighted RMS norm lets the
// error of the few values that change add up far beyond the tolerance, in them and in their sum;
// a guarded sum is held as if it were one value.
#include "stiff_integrator.h"

#include "simulate/cvode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace qelt::simulate::distribution {
namespace {

// bins x slots values, all constant but the first, which decays at 1/s: y0' = -y0 from 1, its
// Newton system (1 + gamma) x0 = b0 solved directly. The relative error of y0 at t = 10 s.
double decayError(bool guarded)
{
    const std::size_t bins = 2000, slots = 2, n = bins * slots;
    std::vector<double> y0(n, 0.0);
    y0[0] = 1.0;
    double gamma = 0;
    StiffIntegrator::Direct direct;
    direct.factor = [&](double, std::span<const double>, double g) {
        gamma = g;
        return true;
    };
    direct.solve = [&](std::span<double> x) { x[0] /= 1.0 + gamma; };
    const double relTol = 1e-6;
    const std::vector<double> absTol(n, 1e-20);
    if (guarded) {
        direct.guards.slots = slots;
        direct.guards.bins = bins;
        for (std::size_t k = 0; k < bins; ++k) direct.guards.lengths.push_back(static_cast<double>(k + 1));
        direct.guards.absTol.assign(2 * slots, 1e-20 * bins);
    }
    StiffIntegrator solver(
        0.0, y0,
        [](double, std::span<const double> y, std::span<double> dy) {
            std::fill(dy.begin(), dy.end(), 0.0);
            dy[0] = -y[0];
        },
        std::move(direct), relTol, absTol);
    solver.advanceTo(10.0);
    const double exact = std::exp(-10.0);
    return std::abs(solver.state()[0] - exact) / exact;
}

TEST(StiffIntegratorGuards, HoldTheSumOfAFewChangingValuesToTheTolerance)
{
    const double unguarded = decayError(false), guarded = decayError(true);
    // Without guards the one changing value's error is held to sqrt(4000) times the tolerance.
    // Without guards the one changing value is held to some sqrt(4000) times the tolerance
    // at every step (measured 1e-3 at the end, 4e-5 with them, at a relative tolerance of 1e-6:
    // the relative error of a value that falls 2e4-fold grows over the run).
    EXPECT_GT(unguarded, 3e-4);
    EXPECT_LT(guarded, 1e-4);
    EXPECT_LT(guarded, unguarded / 10);
}

TEST(StiffIntegratorGuards, RefuseGuardsThatDoNotFitTheState)
{
    StiffIntegrator::Direct direct;
    direct.factor = [](double, std::span<const double>, double) { return true; };
    direct.solve = [](std::span<double>) {};
    direct.guards.slots = 2;
    direct.guards.bins = 3;  // 6 values, the state has 4
    direct.guards.lengths = {1, 2, 3};
    direct.guards.absTol = {1, 1, 1, 1};
    const auto rhs = [](double, std::span<const double>, std::span<double> dy) { std::fill(dy.begin(), dy.end(), 0.0); };
    EXPECT_THROW(StiffIntegrator(0.0, std::vector<double>(4, 1.0), rhs, direct, 1e-6, std::vector<double>(4, 1e-9)),
                 std::invalid_argument);
}

}  // namespace
}  // namespace qelt::simulate::distribution

namespace qelt::simulate::distribution {
namespace {

// The distribution's integrator fails as the vessel's does (IntegrationError with CVODE's flag),
// naming the distribution, whether the right-hand side throws or CVODE runs out of steps.
TEST(StiffIntegratorFailures, AreIntegrationErrorsOfTheDistribution)
{
    struct Failure {
        const char* what;
        StiffIntegrator::Rhs rhs;
        std::string flag, message;
    };
    const std::vector<Failure> failures{
        {"a right-hand side that throws",
         [](double t, std::span<const double>, std::span<double> dy) {
             if (t > 0.5) throw std::runtime_error("the balance has no rates here");
             std::fill(dy.begin(), dy.end(), 1.0);
         },
         "CV_RHSFUNC_FAIL", "the balance has no rates here"},
        {"rates that are not finite",
         [](double, std::span<const double>, std::span<double> dy) {
             std::fill(dy.begin(), dy.end(), std::numeric_limits<double>::quiet_NaN());
         },
         "", "CVode failed"},
    };
    for (const Failure& f : failures) {
        StiffIntegrator::Direct direct;
        direct.factor = [](double, std::span<const double>, double) { return true; };
        direct.solve = [](std::span<double>) {};
        StiffIntegrator solver(0.0, std::vector<double>(4, 1.0), f.rhs, std::move(direct), 1e-6,
                               std::vector<double>(4, 1e-9));
        try {
            solver.advanceTo(1.0);
            ADD_FAILURE() << f.what << ": no failure";
        } catch (const IntegrationError& e) {
            EXPECT_EQ(e.integration(), kDistributionIntegration) << f.what;
            if (!std::string(f.flag).empty()) {
                EXPECT_EQ(e.flagName(), f.flag) << f.what;
            }
            EXPECT_LT(e.flag(), 0) << f.what;
            EXPECT_NE(e.message().find(f.message), std::string::npos) << f.what << ": " << e.message();
            EXPECT_NE(std::string(e.what()).find("(CVODE " + e.flagName() + ": "), std::string::npos) << e.what();
        }
    }
}

}  // namespace
}  // namespace qelt::simulate::distribution
