// A small C++ front for CVODE (SUNDIALS 6): variable-order BDF with Newton iteration, a dense
// direct linear solver and CVODE's difference-quotient Jacobian. It owns every SUNDIALS object,
// turns CVODE's failures into exceptions that carry CVODE's own flag name and message, and keeps
// exceptions thrown by the right-hand side from crossing CVODE's C frames.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace qelt::simulate {

/// The integration that failed, as the run's messages name it.
inline constexpr const char* kVesselIntegration = "the integration";
inline constexpr const char* kDistributionIntegration = "the integration of the distribution";

/// A failure of the integration: CVODE's return flag, its name (e.g. "CV_TOO_MUCH_WORK") and the
/// text CVODE's error handler produced for it. what() says first in plain words what the
/// failure means for a run, then gives CVODE's own words: "PLAIN (CVODE CV_...: message) at
/// t = ... s". Both integrators of a run throw it: the vessel's (CvodeIntegrator) and the
/// chain-length distribution's (distribution/stiff_integrator.h); integration() says which.
class IntegrationError : public std::runtime_error {
public:
    IntegrationError(int flag, std::string flagName, std::string message, double time,
                     std::string integration = kVesselIntegration);
    /// The same failure with `lead` in front of its text (what the failure means for the run).
    IntegrationError(const IntegrationError& failure, const std::string& lead);
    int flag() const { return flag_; }
    const std::string& flagName() const { return flagName_; }
    /// CVODE's message, or the exception text of a failing right-hand side.
    const std::string& message() const { return message_; }
    /// Time the integrator had reached [s].
    double time() const { return time_; }
    /// Which integration failed: kVesselIntegration or kDistributionIntegration.
    const std::string& integration() const { return integration_; }

private:
    int flag_;
    std::string flagName_, message_;
    double time_;
    std::string integration_;
};

/// Integrator settings.
struct IntegratorOptions {
    double relTol = 1e-8;              ///< relative tolerance
    double absTol = 1e-14;             ///< absolute tolerance, used when absTolVector is empty
    std::vector<double> absTolVector;  ///< per-component absolute tolerances (optional)
    long maxSteps = 200000;            ///< internal steps allowed per advanceTo call
    double maxStep = 0;                ///< largest step [s]; 0: no limit
    double initStep = 0;               ///< first step [s]; 0: CVODE's estimate
};

/// What a CVODE return flag means for a run, in plain words.
std::string plainReason(int flag);

/// CVODE's solution over one internal step: the interpolating polynomial of the step's order
/// that CVODE itself uses for output between steps, held by its Taylor coefficients about the
/// step's end, y(t) = sum_k c_k (t - end)^k with c_k = y^(k)(end) / k!. Valid on [start, end],
/// to the accuracy of the step.
struct StepPolynomial {
    double start = 0, end = 0;         ///< [s]
    int order = 0;                     ///< the step's order q
    std::size_t size = 0;              ///< values of the state
    std::vector<double> coefficients;  ///< (order + 1) x size, coefficient k of value i at k * size + i

    /// The state at t in [start, end]: y of length size.
    void value(double t, std::span<double> y) const;
};

/// Integrates y' = f(t, y) from (t0, y0).
class CvodeIntegrator {
public:
    /// f(t, y, ydot): fills ydot. May throw; the exception is rethrown from advanceTo.
    using Rhs = std::function<void(double t, std::span<const double> y, std::span<double> ydot)>;
    /// g(t, y, gout): the event functions whose zero crossings stop advanceTo.
    using Roots = std::function<void(double t, std::span<const double> y, std::span<double> g)>;

    CvodeIntegrator(double t0, std::vector<double> y0, Rhs rhs, const IntegratorOptions& options = {});
    ~CvodeIntegrator();
    CvodeIntegrator(const CvodeIntegrator&) = delete;
    CvodeIntegrator& operator=(const CvodeIntegrator&) = delete;

    /// Internal steps the next advanceTo calls may take each (at least 1).
    void setMaxSteps(long steps);

    /// Stops advanceTo at the first zero crossing of any of `count` event functions.
    void setRoots(int count, Roots g);

    /// Called after every internal step with the step's polynomial. advanceTo then takes CVODE's
    /// steps one by one; the steps, and so the results, are the same as without an observer.
    using StepObserver = std::function<void(const StepPolynomial&)>;
    void setStepObserver(StepObserver observer);

    /// Advances to tout, never stepping past it. Returns true when tout was reached and false
    /// when an event function crossed zero first (time() is then the crossing). Throws
    /// IntegrationError on failure; the state stays at the last successful step.
    bool advanceTo(double tout);

    double time() const { return t_; }
    std::span<const double> state() const;
    std::size_t size() const { return n_; }
    long steps() const;  ///< internal steps taken so far

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::size_t n_ = 0;
    double t_ = 0;
};

}  // namespace qelt::simulate
