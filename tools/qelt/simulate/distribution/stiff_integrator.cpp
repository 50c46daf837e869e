#include "stiff_integrator.h"

#include "fast_vector.h"

#include "simulate/cvode.h"

#include <cvode/cvode.h>                     // CVodeCreate, CVode
#include <cvode/cvode_bandpre.h>             // CVBandPrecInit
#include <nvector/nvector_serial.h>          // serial N_Vector
#include <sundials/sundials_context.h>       // SUNContext
#include <sundials/sundials_linearsolver.h>  // SUNLinSolNewEmpty, for the direct solve
#include <sunlinsol/sunlinsol_spgmr.h>       // SUNLinSol_SPGMR

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace qelt::simulate::distribution {

namespace {

/// CVODE's name of a return flag; CVodeGetReturnFlagName hands out a malloc'ed string.
std::string flagName(int flag)
{
    char* name = CVodeGetReturnFlagName(flag);
    std::string result = name ? name : "CV_UNKNOWN";
    std::free(name);
    return result;
}

/// A failure of the distribution's integration at time t, as the vessel's integrator reports
/// its own (IntegrationError, with CVODE's flag): `message` is the text of a failing right-hand
/// side or factorization, or else which CVODE call failed.
[[noreturn]] void fail(int flag, const std::string& message, double t)
{
    throw IntegrationError(flag, flagName(flag), message, t, kDistributionIntegration);
}

void check(int flag, const char* what, double t = 0)
{
    if (flag >= 0) return;
    fail(flag, std::string(what) + " failed", t);
}

// A linear solver that is nothing but the caller's direct solve: CVODE's iterative-solver
// interface hands it the preconditioner's setup and solve, and it applies the solve once. CVODE
// decides, as for any preconditioner, when the factors are set up again (a large change of
// gamma, every 20 steps, a failed Newton iteration).
struct PassThrough {
    void* data = nullptr;
    SUNPSetupFn setup = nullptr;
    SUNPSolveFn solve = nullptr;
    int lastFlag = 0;
};

PassThrough* content(SUNLinearSolver S) { return static_cast<PassThrough*>(S->content); }

SUNLinearSolver_Type passType(SUNLinearSolver) { return SUNLINEARSOLVER_ITERATIVE; }
int passATimes(SUNLinearSolver, void*, SUNATimesFn) { return SUNLS_SUCCESS; }
int passPreconditioner(SUNLinearSolver S, void* data, SUNPSetupFn setup, SUNPSolveFn solve)
{
    content(S)->data = data;
    content(S)->setup = setup;
    content(S)->solve = solve;
    return SUNLS_SUCCESS;
}
int passInitialize(SUNLinearSolver) { return SUNLS_SUCCESS; }
int passScaling(SUNLinearSolver, N_Vector, N_Vector) { return SUNLS_SUCCESS; }  // a direct solve needs none
int passSetup(SUNLinearSolver S, SUNMatrix)
{
    PassThrough* c = content(S);
    const int flag = c->setup ? c->setup(c->data) : 0;
    c->lastFlag = flag;
    return flag == 0 ? SUNLS_SUCCESS : (flag > 0 ? SUNLS_PSET_FAIL_REC : SUNLS_PSET_FAIL_UNREC);
}
int passSolve(SUNLinearSolver S, SUNMatrix, N_Vector x, N_Vector b, realtype tol)
{
    PassThrough* c = content(S);
    const int flag = c->solve(c->data, b, x, tol, SUN_PREC_LEFT);
    c->lastFlag = flag;
    return flag == 0 ? SUNLS_SUCCESS : (flag > 0 ? SUNLS_PSOLVE_FAIL_REC : SUNLS_PSOLVE_FAIL_UNREC);
}
int passIterations(SUNLinearSolver) { return 1; }
sunindextype passLastFlag(SUNLinearSolver S) { return content(S)->lastFlag; }
int passFree(SUNLinearSolver S)
{
    if (!S) return SUNLS_SUCCESS;
    delete content(S);
    S->content = nullptr;
    SUNLinSolFreeEmpty(S);
    return SUNLS_SUCCESS;
}

SUNLinearSolver passThroughSolver(SUNContext ctx)
{
    SUNLinearSolver S = SUNLinSolNewEmpty(ctx);
    if (!S) throw std::runtime_error("SUNLinSolNewEmpty failed");
    S->content = new PassThrough;
    S->ops->gettype = passType;
    S->ops->setatimes = passATimes;
    S->ops->setpreconditioner = passPreconditioner;
    S->ops->initialize = passInitialize;
    S->ops->setscalingvectors = passScaling;
    S->ops->setup = passSetup;
    S->ops->solve = passSolve;
    S->ops->numiters = passIterations;
    S->ops->lastflag = passLastFlag;
    S->ops->free = passFree;
    return S;
}

}  // namespace

struct StiffIntegrator::Impl {
    Rhs rhs;
    std::size_t n = 0;
    std::string error;
    SUNContext ctx = nullptr;
    N_Vector y = nullptr;
    void* mem = nullptr;
    SUNLinearSolver gmres = nullptr;  // or the direct solve's pass-through

    // The caller's direct solve, when it has one.
    Direct direct;

    ~Impl()
    {
        CVodeFree(&mem);
        if (gmres) SUNLinSolFree(gmres);
        if (y) N_VDestroy(y);
        if (ctx) SUNContext_Free(&ctx);
    }

    void create(double t0, const std::vector<double>& y0, simd::VectorWidth width)
    {
        n = y0.size();
        check(SUNContext_Create(nullptr, &ctx), "SUNContext_Create");
        y = N_VNew_Serial(static_cast<sunindextype>(n), ctx);
        // CVODE's vectors are clones of this one: each holds this integration's guards (none
        // until guard() gives them slots).
        useFastSerialOperations(y, width, &norm);
        std::copy(y0.begin(), y0.end(), N_VGetArrayPointer(y));
        mem = CVodeCreate(CV_BDF, ctx);
        if (!mem) throw std::runtime_error("CVodeCreate failed");
        check(CVodeInit(mem, &Impl::f, t0, y), "CVodeInit");
        check(CVodeSetUserData(mem, this), "CVodeSetUserData");
        check(CVodeSetMaxNumSteps(mem, 500000), "CVodeSetMaxNumSteps");
    }

    // Guards of the norm (Direct::guards), and their weights at the last error weights. The
    // integrator's vectors read them (useFastSerialOperations): they live as long as the vectors.
    NormGuards norm;
    std::vector<double> guardWeights, lengthOf;
    double valueRelTol = 0;
    std::vector<double> valueAbsTol;

    // The error weights 1 / (relTol |y| + absTol) of every value (as CVODE forms them from
    // vector tolerances), and those of the guards' sums of y.
    static int weights(N_Vector yv, N_Vector ewt, void* self)
    {
        auto* me = static_cast<Impl*>(self);
        const double* y = N_VGetArrayPointer(yv);
        if (!errorWeights(y, me->valueAbsTol.data(), me->valueRelTol, me->n, N_VGetArrayPointer(ewt),
                          me->direct.vectorWidth))
            return -1;
        const Direct::Guards& g = me->direct.guards;
        double chains[kMaxGuardedSlots], segments[kMaxGuardedSlots];
        guardSums(y, me->norm, chains, segments);
        for (std::size_t p = 0; p < g.slots; ++p) {
            me->guardWeights[2 * p] = 1.0 / (me->valueRelTol * std::abs(chains[p]) + g.absTol[2 * p]);
            me->guardWeights[2 * p + 1] = 1.0 / (me->valueRelTol * std::abs(segments[p]) + g.absTol[2 * p + 1]);
        }
        return 0;
    }

    // The guards' norm, from the caller's description (none without slots).
    void guard(double rel, const std::vector<double>& abs)
    {
        const Direct::Guards& g = direct.guards;
        if (g.slots == 0) return;
        if (g.slots > kMaxGuardedSlots || g.bins * g.slots > n || g.lengths.size() != g.bins || g.absTol.size() != 2 * g.slots)
            throw std::invalid_argument("the error test's guards do not fit the state");
        for (const double t : g.absTol)
            if (!(t > 0)) throw std::invalid_argument("the guards' absolute tolerances must be positive");
        valueRelTol = rel, valueAbsTol = abs;
        guardWeights.assign(2 * g.slots, 0.0);
        lengthOf.resize(g.bins * g.slots);
        for (std::size_t k = 0; k < g.bins; ++k)
            std::fill(lengthOf.begin() + static_cast<std::ptrdiff_t>(k * g.slots),
                      lengthOf.begin() + static_cast<std::ptrdiff_t>((k + 1) * g.slots), g.lengths[k]);
        if (g.countedValues != 0 && g.countedValues < n)
            throw std::invalid_argument("the norm cannot count fewer values than the state holds");
        norm = NormGuards{n, g.countedValues != 0 ? g.countedValues : n, g.slots, g.bins, lengthOf.data(),
                          guardWeights.data(), direct.vectorWidth};
        check(CVodeWFtolerances(mem, &Impl::weights), "CVodeWFtolerances");
    }

    // One absolute tolerance per value.
    void tolerances(double relTol, const std::vector<double>& absTol)
    {
        if (absTol.size() != n) throw std::invalid_argument("one absolute tolerance per value is needed");
        N_Vector tol = N_VNew_Serial(static_cast<sunindextype>(n), ctx);
        std::copy(absTol.begin(), absTol.end(), N_VGetArrayPointer(tol));
        const int flag = CVodeSVtolerances(mem, relTol, tol);
        N_VDestroy(tol);
        check(flag, "CVodeSVtolerances");
    }

    static int f(sunrealtype t, N_Vector yv, N_Vector ydot, void* self)
    {
        auto* me = static_cast<Impl*>(self);
        try {
            me->rhs(t, std::span<const double>(N_VGetArrayPointer(yv), me->n),
                    std::span<double>(N_VGetArrayPointer(ydot), me->n));
        } catch (const std::exception& e) {
            me->error = e.what();
            return -1;
        }
        return 0;
    }

    // The caller's factorization of I - gamma J, formed anew at every setup CVODE asks for.
    static int setup(sunrealtype t, N_Vector yv, N_Vector, sunbooleantype, sunbooleantype* jcur, sunrealtype gamma,
                     void* self)
    {
        auto* me = static_cast<Impl*>(self);
        try {
            *jcur = SUNTRUE;
            return me->direct.factor(t, std::span<const double>(N_VGetArrayPointer(yv), me->n), gamma) ? 0 : 1;
        } catch (const std::exception& e) {
            me->error = e.what();
            return -1;
        }
    }

    static int solve(sunrealtype, N_Vector, N_Vector, N_Vector r, N_Vector z, sunrealtype, sunrealtype, int, void* self)
    {
        auto* me = static_cast<Impl*>(self);
        N_VScale(1.0, r, z);
        try {
            me->direct.solve(std::span<double>(N_VGetArrayPointer(z), me->n));
        } catch (const std::exception& e) {
            me->error = e.what();
            return -1;
        }
        return 0;
    }
};

StiffIntegrator::StiffIntegrator(double t0, const std::vector<double>& y0, Rhs rhs, long halfBandwidth, double relTol,
                                 double absTol)
    : impl_(std::make_unique<Impl>()), t_(t0)
{
    Impl& m = *impl_;
    m.rhs = std::move(rhs);
    m.create(t0, y0, simd::kWidestVectorWidth);
    check(CVodeSStolerances(m.mem, relTol, absTol), "CVodeSStolerances");
    m.gmres = SUNLinSol_SPGMR(m.y, SUN_PREC_LEFT, 50, m.ctx);
    check(CVodeSetLinearSolver(m.mem, m.gmres, nullptr), "CVodeSetLinearSolver");
    const auto bw = static_cast<sunindextype>(halfBandwidth);
    check(CVBandPrecInit(m.mem, static_cast<sunindextype>(m.n), bw, bw), "CVBandPrecInit");
}

StiffIntegrator::StiffIntegrator(double t0, const std::vector<double>& y0, Rhs rhs, Direct direct, double relTol,
                                 const std::vector<double>& absTol)
    : impl_(std::make_unique<Impl>()), t_(t0)
{
    Impl& m = *impl_;
    if (!direct.factor || !direct.solve) throw std::invalid_argument("a direct solve needs its factor and solve steps");
    m.rhs = std::move(rhs);
    m.direct = std::move(direct);
    m.create(t0, y0, m.direct.vectorWidth);
    m.tolerances(relTol, absTol);
    m.guard(relTol, absTol);
    m.gmres = passThroughSolver(m.ctx);
    check(CVodeSetLinearSolver(m.mem, m.gmres, nullptr), "CVodeSetLinearSolver");
    check(CVodeSetPreconditioner(m.mem, &Impl::setup, &Impl::solve), "CVodeSetPreconditioner");
    // Growth by one unit is a transport along the chain lengths: its Jacobian is far from
    // normal, and at orders 3 to 5, with gamma times the propagation rates near 1 and more, BDF
    // is stable for its eigenvalues but not for its transients (a front of new chains running up
    // the lengths). CVODE then shortens the steps again and again at order 5; its stability limit
    // detection lowers the order instead (on the two-site cationic case some 25 % fewer steps;
    // on the shipped cases where no such limit shows, it changes nothing).
    check(CVodeSetStabLimDet(m.mem, SUNTRUE), "CVodeSetStabLimDet");
    if (m.direct.setupSteps > 0) check(CVodeSetLSetupFrequency(m.mem, m.direct.setupSteps), "CVodeSetLSetupFrequency");
}

StiffIntegrator::~StiffIntegrator() = default;

void StiffIntegrator::advanceTo(double tout)
{
    Impl& m = *impl_;
    if (tout == t_) return;
    check(CVodeSetStopTime(m.mem, tout), "CVodeSetStopTime");
    const int flag = CVode(m.mem, tout, m.y, &t_, CV_NORMAL);
    if (!m.error.empty()) fail(flag < 0 ? flag : CV_RHSFUNC_FAIL, m.error, t_);
    check(flag, "CVode", t_);
}

bool StiffIntegrator::advanceTo(double tout, const std::function<bool(double, std::span<const double>)>& stop)
{
    Impl& m = *impl_;
    if (tout == t_) return true;
    check(CVodeSetStopTime(m.mem, tout), "CVodeSetStopTime");
    for (;;) {
        const int flag = CVode(m.mem, tout, m.y, &t_, CV_ONE_STEP);
        if (!m.error.empty()) fail(flag < 0 ? flag : CV_RHSFUNC_FAIL, m.error, t_);
        check(flag, "CVode", t_);
        if (flag == CV_TSTOP_RETURN || t_ == tout) return true;
        if (stop(t_, std::span<const double>(N_VGetArrayPointer(m.y), m.n))) return false;
    }
}

std::vector<double> StiffIntegrator::state() const
{
    const double* d = N_VGetArrayPointer(impl_->y);
    return std::vector<double>(d, d + impl_->n);
}

long StiffIntegrator::steps() const
{
    long s = 0;
    CVodeGetNumSteps(impl_->mem, &s);
    return s;
}

long StiffIntegrator::rhsEvaluations() const
{
    long s = 0;
    CVodeGetNumRhsEvals(impl_->mem, &s);
    return s;
}

}  // namespace qelt::simulate::distribution
