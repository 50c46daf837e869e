// The stiff integrator's error guards: over thousands of values the weighted RMS norm lets the
// error of the few values that change add up far beyond the tolerance, in them and in their sum;
// a guarded sum is held as if it were one value.
#include "stiff_integrator.h"

#include "simulate/cvode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace qelt::simulate::distribution {
namespace {

// bins x slots values, all constant but the first, which decays at 1/s: y0' = -y0 from 1, its
// Newton system (1 + gamma) x0 = b0 solved directly; guarded or not. Its gamma lives with it.
struct Decay {
    double gamma = 0;
    std::unique_ptr<StiffIntegrator> solver;
    explicit Decay(bool guarded);
};

Decay::Decay(bool guarded)
{

    const std::size_t bins = 2000, slots = 2, n = bins * slots;
    std::vector<double> y0(n, 0.0);
    y0[0] = 1.0;
    StiffIntegrator::Direct direct;
    direct.factor = [this](double, std::span<const double>, double g) {
        gamma = g;
        return true;
    };
    direct.solve = [this](std::span<double> x) { x[0] /= 1.0 + gamma; };
    const double relTol = 1e-6;
    const std::vector<double> absTol(n, 1e-20);
    if (guarded) {
        direct.guards.slots = slots;
        direct.guards.bins = bins;
        for (std::size_t k = 0; k < bins; ++k) direct.guards.lengths.push_back(static_cast<double>(k + 1));
        direct.guards.absTol.assign(2 * slots, 1e-20 * bins);
    }
    solver = std::make_unique<StiffIntegrator>(
        0.0, y0,
        [](double, std::span<const double> y, std::span<double> dy) {
            std::fill(dy.begin(), dy.end(), 0.0);
            dy[0] = -y[0];
        },
        std::move(direct), relTol, absTol);
}

// The relative error of y0 at t.
double errorAt(const StiffIntegrator& solver, double t)
{
    const double exact = std::exp(-t);
    return std::abs(solver.state()[0] - exact) / exact;
}

// The relative error of y0 at t = 10 s.
double decayError(bool guarded)
{
    Decay d(guarded);
    d.solver->advanceTo(10.0);
    return errorAt(*d.solver, 10.0);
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

// Two integrations of the same length, guarded (g) and not (u), each by the same calls as on its
// own: to every second up to 10 s, g one step at a time (`other` run after each of its steps)
// and u by whole seconds. The relative errors of both at 10 s.
std::pair<double, double> turns(bool g, bool u, const std::function<void(Decay*, Decay*)>& order)
{
    std::unique_ptr<Decay> dg = g ? std::make_unique<Decay>(true) : nullptr;
    std::unique_ptr<Decay> du = u ? std::make_unique<Decay>(false) : nullptr;
    order(dg.get(), du.get());
    return {dg ? errorAt(*dg->solver, 10.0) : 0.0, du ? errorAt(*du->solver, 10.0) : 0.0};
}

TEST(StiffIntegratorGuards, BelongToTheirIntegrationAlone)
{
    int uSecond = 0;
    const auto stepU = [&](Decay* u) {
        if (u && uSecond < 10) u->solver->advanceTo(++uSecond);
    };
    // Taking turns on one thread: u's next second after each of g's steps (inside g's advance).
    const auto nested = [&](Decay* g, Decay* u) {
        uSecond = 0;
        if (g)
            for (int t = 1; t <= 10; ++t)
                g->solver->advanceTo(t, [&](double, std::span<const double>) {
                    stepU(u);
                    return false;
                });
        while (u && uSecond < 10) stepU(u);
    };
    const double guarded = turns(true, false, nested).first, unguarded = turns(false, true, nested).second;
    EXPECT_LT(guarded, unguarded / 10);  // (the two differ)
    const auto both = turns(true, true, nested);
    EXPECT_EQ(both.first, guarded);
    EXPECT_EQ(both.second, unguarded);

    // Side by side on two threads.
    double onThread[2] = {0, 0};
    std::thread a([&] { onThread[0] = decayError(true); });
    std::thread b([&] { onThread[1] = decayError(false); });
    a.join();
    b.join();
    EXPECT_EQ(onThread[0], decayError(true));
    EXPECT_EQ(onThread[1], decayError(false));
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
