// The CVODE front on small problems with known solutions.
#include "simulate/cvode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

namespace qelt::simulate {
namespace {

// A -> B -> C with k1 = 1/s and k2 = 1000/s: stiff (ratio 1000). With A(0) = 1, B(0) = 0,
//   A = exp(-k1 t),  B = k1/(k2 - k1) (exp(-k1 t) - exp(-k2 t)).
TEST(CvodeIntegrator, StiffChainMatchesTheClosedForm)
{
    const double k1 = 1.0, k2 = 1000.0;
    IntegratorOptions opt;
    opt.relTol = 1e-10;
    opt.absTol = 1e-16;
    CvodeIntegrator solver(
        0.0, {1.0, 0.0, 0.0},
        [&](double, std::span<const double> y, std::span<double> d) {
            d[0] = -k1 * y[0];
            d[1] = k1 * y[0] - k2 * y[1];
            d[2] = k2 * y[1];
        },
        opt);
    for (double t : {0.5, 2.0, 6.0}) {
        ASSERT_TRUE(solver.advanceTo(t));
        EXPECT_DOUBLE_EQ(solver.time(), t);
        const double a = std::exp(-k1 * t);
        const double b = k1 / (k2 - k1) * (std::exp(-k1 * t) - std::exp(-k2 * t));
        EXPECT_NEAR(solver.state()[0], a, 1e-8 * a) << t;
        EXPECT_NEAR(solver.state()[1], b, 1e-7 * b) << t;
        EXPECT_NEAR(solver.state()[0] + solver.state()[1] + solver.state()[2], 1.0, 1e-13);  // linear invariant
    }
    // An explicit method would need t*k2/2 = 3000 steps for stability alone; BDF with a
    // Newton iteration on the dense Jacobian does not.
    EXPECT_LT(solver.steps(), 1500);
}

// The step observer: the same stiff chain with and without one gives the same steps and the same
// bits at the output times; the steps tile the run without gaps; each step's polynomial is the
// solution at its end and, inside the step, agrees with the closed form to the tolerance.
TEST(CvodeIntegrator, StepObserverChangesNothingAndItsPolynomialsFollowTheSolution)
{
    const double k1 = 1.0, k2 = 1000.0;
    IntegratorOptions opt;
    opt.relTol = 1e-9;
    opt.absTol = 1e-15;
    const auto rhs = [&](double, std::span<const double> y, std::span<double> d) {
        d[0] = -k1 * y[0];
        d[1] = k1 * y[0] - k2 * y[1];
        d[2] = k2 * y[1];
    };
    CvodeIntegrator plain(0.0, {1.0, 0.0, 0.0}, rhs, opt), watched(0.0, {1.0, 0.0, 0.0}, rhs, opt);
    std::vector<StepPolynomial> steps;
    watched.setStepObserver([&](const StepPolynomial& p) { steps.push_back(p); });
    for (double t : {0.01, 0.5, 2.0, 6.0}) {
        ASSERT_TRUE(plain.advanceTo(t));
        ASSERT_TRUE(watched.advanceTo(t));
        for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(plain.state()[i], watched.state()[i]) << t;
        ASSERT_FALSE(steps.empty());
        std::vector<double> y(3);
        steps.back().value(t, y);
        for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(y[i], watched.state()[i], 1e-14) << t;
    }
    EXPECT_EQ(static_cast<long>(steps.size()), watched.steps());
    EXPECT_EQ(plain.steps(), watched.steps());
    EXPECT_EQ(steps.front().start, 0.0);
    for (std::size_t n = 1; n < steps.size(); ++n) {
        EXPECT_NEAR(steps[n].start, steps[n - 1].end, 1e-12 * steps[n].end) << n;
        ASSERT_GT(steps[n].order, 0);
        ASSERT_EQ(steps[n].coefficients.size(), static_cast<std::size_t>(steps[n].order + 1) * 3);
        const double t = 0.5 * (steps[n].start + steps[n].end);
        std::vector<double> y(3);
        steps[n].value(t, y);
        const double a = std::exp(-k1 * t), b = k1 / (k2 - k1) * (std::exp(-k1 * t) - std::exp(-k2 * t));
        EXPECT_NEAR(y[0], a, 1e-7 * a + 1e-13) << t;
        EXPECT_NEAR(y[1], b, 1e-6 * b + 1e-13) << t;
    }
}

// y' = -y, y(0) = 1 reaches 1/2 at t = ln 2; the event stops the integration there.
TEST(CvodeIntegrator, StopsAtAnEvent)
{
    IntegratorOptions opt;
    opt.relTol = 1e-10;
    opt.absTol = 1e-14;
    CvodeIntegrator solver(
        0.0, {1.0}, [](double, std::span<const double> y, std::span<double> d) { d[0] = -y[0]; }, opt);
    solver.setRoots(1, [](double, std::span<const double> y, std::span<double> g) { g[0] = y[0] - 0.5; });
    EXPECT_FALSE(solver.advanceTo(10.0));
    EXPECT_NEAR(solver.time(), std::log(2.0), 1e-8);
    EXPECT_NEAR(solver.state()[0], 0.5, 1e-8);
}

TEST(CvodeIntegrator, ReportsCvodesOwnFlagAndMessage)
{
    IntegratorOptions opt;
    opt.maxSteps = 5;
    CvodeIntegrator solver(
        0.0, {1.0}, [](double, std::span<const double> y, std::span<double> d) { d[0] = -1e4 * (y[0] - 2.0); }, opt);
    try {
        solver.advanceTo(1e3);
        FAIL() << "no error";
    } catch (const IntegrationError& e) {
        EXPECT_EQ(e.flagName(), "CV_TOO_MUCH_WORK");
        EXPECT_NE(e.message().find("mxstep"), std::string::npos) << e.message();
        EXPECT_NE(std::string(e.what()).find("CV_TOO_MUCH_WORK: "), std::string::npos) << e.what();
        EXPECT_GT(e.time(), 0.0);
        EXPECT_LT(e.time(), 1e3);
    }
}

TEST(CvodeIntegrator, RightHandSideExceptionsComeBackAsFailures)
{
    CvodeIntegrator solver(0.0, {1.0}, [](double t, std::span<const double>, std::span<double> d) {
        if (t > 0.5) throw std::runtime_error("the library reported no rates");
        d[0] = 1.0;
    });
    try {
        solver.advanceTo(1.0);
        FAIL() << "no error";
    } catch (const IntegrationError& e) {
        EXPECT_EQ(e.flagName(), "CV_RHSFUNC_FAIL");
        EXPECT_NE(e.message().find("the library reported no rates"), std::string::npos) << e.message();
    }
}

}  // namespace
}  // namespace qelt::simulate
