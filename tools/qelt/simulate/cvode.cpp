/*
 * Drives CVODE through one owned set of SUNDIALS objects and translates between its C callbacks
 * and C++ functions. The constructor builds vector, solver memory, tolerances and linear solver in
 * the order CVODE needs, and advanceTo then runs to a stop time, either in one call or step by
 * step when an observer wants each step's polynomial. Callbacks reach the shared state through a
 * user-data pointer, where they park exceptions and error text. Once CVode has returned, advanceTo
 * turns these and a negative flag into an IntegrationError.
 */
#include "simulate/cvode.h"

#include <cvode/cvode.h>                // CVodeCreate, CVode, the CV_* flags
#include <nvector/nvector_serial.h>     // serial N_Vector
#include <sundials/sundials_context.h>  // SUNContext
#include <sunlinsol/sunlinsol_dense.h>  // SUNLinSol_Dense
#include <sunmatrix/sunmatrix_dense.h>  // SUNDenseMatrix

#include <cmath>
#include <cstdlib>
#include <exception>
#include <sstream>

namespace qelt::simulate {

namespace {

// An empty message is replaced, so the parentheses always hold some text, as in "the integrator
// refused its input (CVODE CV_ILL_INPUT: integration failed) at t = 5 s".
std::string describe(int flag, const std::string& flagName, const std::string& message, double time)
{
    std::ostringstream out;
    out << plainReason(flag) << " (CVODE " << flagName << ": "
        << (message.empty() ? std::string("integration failed") : message) << ") at t = " << time << " s";
    return out.str();
}

/// CVODE's name of a return flag; CVodeGetReturnFlagName hands out a malloc'ed string.
std::string flagName(int flag)
{
    char* name = CVodeGetReturnFlagName(flag);
    std::string result = name ? name : "CV_UNKNOWN";
    std::free(name);
    return result;
}

}  // namespace

std::string plainReason(int flag)
{
    switch (flag) {
    case CV_TOO_MUCH_WORK:
        return "the integrator took its allowed number of steps without reaching the next output time";
    case CV_TOO_MUCH_ACC:
        return "the tolerances ask for more accuracy than double precision can give (raise --rtol or --atol)";
    case CV_ERR_FAILURE:
        return "the integrator could not keep the local error within the tolerances, even with its smallest step "
               "(the rates change abruptly, or the state left its physical range)";
    case CV_CONV_FAILURE:
    case CV_NLS_FAIL:
        return "the integrator's Newton iteration did not converge, even with its smallest step (the rates may jump "
               "or be far too stiff)";
    case CV_LSETUP_FAIL:
    case CV_LSOLVE_FAIL:
        return "the linear solver of the integrator failed (a singular or non-finite Jacobian of the rates)";
    case CV_RHSFUNC_FAIL:
    case CV_UNREC_RHSFUNC_ERR: return "the rate evaluation failed and the integrator could not go on";
    case CV_FIRST_RHSFUNC_ERR: return "the rates of the initial state are not finite (NaN or infinity)";
    case CV_REPTD_RHSFUNC_ERR:
        return "the rates were not finite (NaN or infinity) again and again, even with smaller steps";
    case CV_TOO_CLOSE: return "the end time is too close to the start for the integrator to take a step";
    case CV_ILL_INPUT: return "the integrator refused its input";
    case CV_MEM_FAIL: return "the integrator ran out of memory";
    default: return "the integrator failed";
    }
}

// The base class is initialized before the members, so describe reads name and message before they
// are moved from.
IntegrationError::IntegrationError(int flag, std::string name, std::string message, double time,
                                   std::string integration)
    : std::runtime_error(describe(flag, name, message, time)),
      flag_(flag),
      flagName_(std::move(name)),
      message_(std::move(message)),
      time_(time),
      integration_(std::move(integration))
{}

// The lead goes before the finished text, so the reason and time are not written a second time;
// flag, name, message and time stay those of the first failure.
IntegrationError::IntegrationError(const IntegrationError& failure, const std::string& lead)
    : std::runtime_error(lead + failure.what()),
      flag_(failure.flag_),
      flagName_(failure.flagName_),
      message_(failure.message_),
      time_(failure.time_),
      integration_(failure.integration_)
{}

// Callbacks hold this object's address, so it lives on the heap and must not move while the solver
// memory exists.
struct CvodeIntegrator::Impl {
    SUNContext context = nullptr;
    N_Vector y = nullptr;
    N_Vector absTol = nullptr;
    SUNMatrix jacobian = nullptr;
    SUNLinearSolver solver = nullptr;
    void* cvode = nullptr;

    Rhs rhs;
    Roots roots;
    StepObserver observer;
    StepPolynomial step;
    long maxSteps = 0;  ///< steps allowed per advanceTo call, counted here when stepping one by one
    std::size_t n = 0;
    int rootCount = 0;

    std::exception_ptr pending;  ///< exception thrown by rhs or roots, rethrown after CVode returns
    std::string lastError;       ///< text of CVODE's last error message

    // Frees in reverse order of creation: the solver memory refers to the linear solver and
    // matrix, and all of them belong to the context, which goes last. The null checks let a
    // constructor that threw halfway clean up through the same path.
    ~Impl()
    {
        if (cvode) CVodeFree(&cvode);
        if (solver) SUNLinSolFree(solver);
        if (jacobian) SUNMatDestroy(jacobian);
        if (absTol) N_VDestroy(absTol);
        if (y) N_VDestroy(y);
        if (context) SUNContext_Free(&context);
    }

    // An exception must not unwind through CVODE's C frames, so it is kept in pending and reported
    // by return code: negative ends the integration, positive asks for another try, 0 is success.
    static int rhsCallback(realtype t, N_Vector yv, N_Vector ydotv, void* data)
    {
        auto* self = static_cast<Impl*>(data);
        const double* yp = N_VGetArrayPointer(yv);
        double* dp = N_VGetArrayPointer(ydotv);
        try {
            self->rhs(t, std::span<const double>(yp, self->n), std::span<double>(dp, self->n));
        } catch (...) {
            self->pending = std::current_exception();
            return -1;  // unrecoverable
        }
        for (std::size_t i = 0; i < self->n; ++i)
            if (!std::isfinite(dp[i])) return 1;  // recoverable: CVODE retries with a smaller step
        return 0;
    }

    // Same exception handling as rhsCallback, but values that are not finite are not checked here.
    static int rootCallback(realtype t, N_Vector yv, realtype* g, void* data)
    {
        auto* self = static_cast<Impl*>(data);
        try {
            self->roots(t, std::span<const double>(N_VGetArrayPointer(yv), self->n),
                        std::span<double>(g, static_cast<std::size_t>(self->rootCount)));
        } catch (...) {
            self->pending = std::current_exception();
            return -1;
        }
        return 0;
    }

    // Keeps the latest error text only; check and advanceTo put it into the exception they throw.
    static void errorCallback(int code, const char* module, const char* function, char* msg, void* data)
    {
        auto* self = static_cast<Impl*>(data);
        if (code == CV_WARNING) return;  // warnings do not fail the run
        self->lastError = msg ? msg : "";
        (void)module;
        (void)function;
    }

    // Positive flags, such as the stop-time and root returns, are not failures in CVODE, so only
    // negative ones throw.
    void check(int flag, const char* what)
    {
        if (flag >= 0) return;
        throw IntegrationError(flag, flagName(flag), std::string(what) + ": " + lastError, 0.0);
    }
};

CvodeIntegrator::CvodeIntegrator(double t0, std::vector<double> y0, Rhs rhs, const IntegratorOptions& options)
    : impl_(std::make_unique<Impl>()), n_(y0.size()), t_(t0)
{
    Impl& s = *impl_;
    s.rhs = std::move(rhs);
    s.n = n_;
    if (n_ == 0) throw std::invalid_argument("CvodeIntegrator: empty state");
    if (!options.absTolVector.empty() && options.absTolVector.size() != n_)
        throw std::invalid_argument("CvodeIntegrator: absolute tolerance vector has the wrong length");

    if (SUNContext_Create(nullptr, &s.context) != 0) throw std::runtime_error("SUNContext_Create failed");
    const auto len = static_cast<sunindextype>(n_);
    s.y = N_VNew_Serial(len, s.context);
    if (!s.y) throw std::runtime_error("N_VNew_Serial failed");
    double* yp = N_VGetArrayPointer(s.y);
    // The initial values are copied into the same vector CVode later writes to, so state() is
    // valid before the first advanceTo.
    for (std::size_t i = 0; i < n_; ++i) yp[i] = y0[i];

    s.cvode = CVodeCreate(CV_BDF, s.context);
    if (!s.cvode) throw std::runtime_error("CVodeCreate failed");
    // Installed before CVodeInit so that a failure of any later setup call already has its text in
    // lastError. The handler gets its own data pointer, separate from the user data set below.
    CVodeSetErrHandlerFn(s.cvode, &Impl::errorCallback, &s);
    s.check(CVodeInit(s.cvode, &Impl::rhsCallback, t0, s.y), "CVodeInit");
    s.check(CVodeSetUserData(s.cvode, &s), "CVodeSetUserData");
    if (options.absTolVector.empty()) {
        s.check(CVodeSStolerances(s.cvode, options.relTol, options.absTol), "CVodeSStolerances");
    } else {
        s.absTol = N_VNew_Serial(len, s.context);
        double* ap = N_VGetArrayPointer(s.absTol);
        // The tolerances follow the order of the state, one per value; the length was checked
        // above.
        for (std::size_t i = 0; i < n_; ++i) ap[i] = options.absTolVector[i];
        s.check(CVodeSVtolerances(s.cvode, options.relTol, s.absTol), "CVodeSVtolerances");
    }
    s.jacobian = SUNDenseMatrix(len, len, s.context);
    s.solver = SUNLinSol_Dense(s.y, s.jacobian, s.context);
    if (!s.jacobian || !s.solver) throw std::runtime_error("dense linear solver: allocation failed");
    // No Jacobian routine is given: CVODE forms it by difference quotients.
    s.check(CVodeSetLinearSolver(s.cvode, s.solver, s.jacobian), "CVodeSetLinearSolver");
    s.check(CVodeSetMaxNumSteps(s.cvode, options.maxSteps), "CVodeSetMaxNumSteps");
    s.maxSteps = options.maxSteps;
    // At 0 neither call is made, and CVODE keeps its defaults: no upper limit and its own estimate
    // of the first step.
    if (options.maxStep > 0) s.check(CVodeSetMaxStep(s.cvode, options.maxStep), "CVodeSetMaxStep");
    if (options.initStep > 0) s.check(CVodeSetInitStep(s.cvode, options.initStep), "CVodeSetInitStep");
}

CvodeIntegrator::~CvodeIntegrator() = default;

void CvodeIntegrator::setMaxSteps(long steps)
{
    // The limit is kept twice: CVODE applies its copy within one CVode call, while the loop in
    // advanceTo counts against this one. Both get the same clamped value, so 0 becomes 1.
    impl_->maxSteps = steps < 1 ? 1 : steps;
    impl_->check(CVodeSetMaxNumSteps(impl_->cvode, steps < 1 ? 1 : steps), "CVodeSetMaxNumSteps");
}

void CvodeIntegrator::setRoots(int count, Roots g)
{
    impl_->roots = std::move(g);
    impl_->rootCount = count;
    // A count of 0 turns event detection off.
    impl_->check(CVodeRootInit(impl_->cvode, count, count > 0 ? &Impl::rootCallback : nullptr), "CVodeRootInit");
}

// Horner's scheme from the highest coefficient down, with dt zero or negative inside the step. For
// one value with order 2, coefficients 5, 3, 2 and dt = -1, v goes 2, then 2 * -1 + 3 = 1, then 1
// * -1 + 5 = 4.
void StepPolynomial::value(double t, std::span<double> y) const
{
    const double dt = t - end;
    for (std::size_t i = 0; i < size; ++i) {
        double v = coefficients[static_cast<std::size_t>(order) * size + i];
        for (int k = order - 1; k >= 0; --k) v = v * dt + coefficients[static_cast<std::size_t>(k) * size + i];
        y[i] = v;
    }
}

void CvodeIntegrator::setStepObserver(StepObserver observer) { impl_->observer = std::move(observer); }

bool CvodeIntegrator::advanceTo(double tout)
{
    Impl& s = *impl_;
    // CVODE refuses a first call whose end time equals its start, so a request for the present
    // time returns without calling it.
    if (tout == t_) return true;
    s.lastError.clear();
    // CVODE drops a stop time once it has been reached, so every advance sets its own. Without it,
    // internal steps could run past tout and the result would be interpolated.
    s.check(CVodeSetStopTime(s.cvode, tout), "CVodeSetStopTime");
    realtype reached = t_;
    int flag = 0;
    if (!s.observer) {
        flag = CVode(s.cvode, tout, s.y, &reached, CV_NORMAL);
    } else {
        // One step at a time: CVODE's normal mode takes the same steps in the same loop, with
        // the same stop time, and the same limit on the steps of one call.
        long taken = 0;
        do {
            // In one-step mode CVODE's own limit starts afresh with each call, so the steps are
            // counted here. With maxSteps = 2, two steps are taken and the third pass fails.
            if (taken++ >= s.maxSteps) {
                s.lastError = "at t = " + std::to_string(reached) + ", mxstep steps taken before reaching tout.";
                // Set by hand because the last CVode call succeeded; the failure then takes the
                // same path as CVODE's own below.
                flag = CV_TOO_MUCH_WORK;
                break;
            }
            flag = CVode(s.cvode, tout, s.y, &reached, CV_ONE_STEP);
            if (flag < 0) break;
            StepPolynomial& p = s.step;
            int order = 0;
            realtype last = 0, current = 0;
            CVodeGetLastOrder(s.cvode, &order);
            CVodeGetLastStep(s.cvode, &last);
            // This is the end of the internal step, which can lie beyond reached when an event was
            // found inside the step. The polynomial covers the whole step, so an observer may see
            // times past the event.
            CVodeGetCurrentTime(s.cvode, &current);
            p.end = current;
            p.start = current - last;
            p.order = order;
            p.size = s.n;
            p.coefficients.resize(static_cast<std::size_t>(order + 1) * s.n);
            // The vector only wraps the coefficient storage and does not own it. It is made after
            // the resize, which may move that storage.
            N_Vector dky = N_VMake_Serial(static_cast<sunindextype>(s.n), p.coefficients.data(), s.context);
            double factorial = 1;
            for (int k = 0; k <= order; ++k) {
                if (k > 0) factorial *= k;
                // Points the wrapper at row k, so CVODE writes each derivative straight into
                // place: with 3 state values, the second derivative starts at index 6.
                N_VSetArrayPointer(p.coefficients.data() + static_cast<std::size_t>(k) * s.n, dky);
                const int got = CVodeGetDky(s.cvode, current, k, dky);
                if (got < 0) {
                    // Destroyed before check, which throws and would otherwise leak it.
                    N_VDestroy(dky);
                    s.check(got, "CVodeGetDky");
                }
                // Turns the k-th derivative into a Taylor coefficient; for k = 3 the running
                // factorial is 6.
                N_VScale(1.0 / factorial, dky, dky);
            }
            N_VDestroy(dky);
            // Runs before the flag ends the loop, so the step that reaches tout or contains an
            // event is observed too.
            s.observer(p);
        } while (flag == CV_SUCCESS);  // CV_TSTOP_RETURN at tout, CV_ROOT_RETURN at an event
    }
    if (flag < 0) {
        std::string message = s.lastError;
        // Tested whatever the flag is, since the right-hand side is also called while the Jacobian
        // is formed and its exception can surface as a linear solver failure. The exception is
        // rethrown here to read its text, which goes first, with CVODE's message following in
        // brackets.
        if (s.pending) {
            std::string inner;
            try {
                std::rethrow_exception(s.pending);
            } catch (const std::exception& e) {
                inner = e.what();
            } catch (...) {
                inner = "unknown exception";
            }
            // Cleared so that a later failure does not report this exception again.
            s.pending = nullptr;
            message = inner + (message.empty() ? "" : " [" + message + "]");
        }
        // On failure CVode returns the solution at the last successful step, and its time.
        t_ = reached;
        throw IntegrationError(flag, flagName(flag), message, t_);
    }
    t_ = reached;
    // With a stop time set, a successful return other than a root means tout was reached.
    return flag != CV_ROOT_RETURN;
}

// A view into the solver's vector, not a copy: the next advanceTo overwrites the values, and it
// must not outlive the integrator.
std::span<const double> CvodeIntegrator::state() const { return {N_VGetArrayPointer(impl_->y), n_}; }

long CvodeIntegrator::steps() const
{
    long count = 0;
    CVodeGetNumSteps(impl_->cvode, &count);
    return count;
}

}  // namespace qelt::simulate
