#include "stiff_integrator.h"

#include "fast_vector.h"

#include <cvode/cvode.h>                     // CVodeCreate, CVode
#include <cvode/cvode_bandpre.h>             // CVBandPrecInit
#include <nvector/nvector_serial.h>          // serial N_Vector
#include <sundials/sundials_band.h>          // SUNDlsMat_bandGBTRF/GBTRS, for the tail block
#include <sundials/sundials_context.h>       // SUNContext
#include <sundials/sundials_linearsolver.h>  // SUNLinSolNewEmpty, for the direct solve
#include <sunlinsol/sunlinsol_dense.h>       // SUNLinSol_Dense, for the head block
#include <sunlinsol/sunlinsol_spgmr.h>       // SUNLinSol_SPGMR
#include <sunmatrix/sunmatrix_band.h>        // SUNBandMatrix
#include <sunmatrix/sunmatrix_dense.h>       // SUNDenseMatrix

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace qelt::simulate::distribution {

namespace {

void check(int flag, const char* what)
{
    if (flag >= 0) return;
    char* name = CVodeGetReturnFlagName(flag);
    const std::string text = std::string(what) + " failed: " + (name ? name : "unknown flag");
    std::free(name);
    throw std::runtime_error(text);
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

    // Block preconditioner.
    Blocks blocks;
    std::size_t tail = 0;
    SUNMatrix headJ = nullptr, headM = nullptr, tailJ = nullptr, tailM = nullptr;
    SUNLinearSolver headLS = nullptr;
    // The tail's band is factored over its leading `bandEnd` values only: past the longest
    // chains the Jacobian has nothing but its diagonal (the pair moments, bins the chains have
    // not reached), which is solved value by value.
    std::size_t bandEnd = 0;
    std::vector<sunindextype> pivots;
    std::vector<double> diagonal;
    N_Vector headV = nullptr, tailV = nullptr, ewt = nullptr;
    std::vector<double> work, fwork, fhead, yhead;

    ~Impl()
    {
        CVodeFree(&mem);
        if (gmres) SUNLinSolFree(gmres);
        if (headLS) SUNLinSolFree(headLS);
        for (SUNMatrix m : {headJ, headM, tailJ, tailM})
            if (m) SUNMatDestroy(m);
        for (N_Vector v : {y, headV, tailV, ewt})
            if (v) N_VDestroy(v);
        if (ctx) SUNContext_Free(&ctx);
    }

    void create(double t0, const std::vector<double>& y0)
    {
        n = y0.size();
        check(SUNContext_Create(nullptr, &ctx), "SUNContext_Create");
        y = N_VNew_Serial(static_cast<sunindextype>(n), ctx);
        useFastSerialOperations(y);  // CVODE's vectors are clones of this one
        std::copy(y0.begin(), y0.end(), N_VGetArrayPointer(y));
        mem = CVodeCreate(CV_BDF, ctx);
        if (!mem) throw std::runtime_error("CVodeCreate failed");
        check(CVodeInit(mem, &Impl::f, t0, y), "CVodeInit");
        check(CVodeSetUserData(mem, this), "CVodeSetUserData");
        check(CVodeSetMaxNumSteps(mem, 500000), "CVodeSetMaxNumSteps");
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

    // The two Jacobian blocks by difference quotients, then I - gamma J factored block by block.
    static int setup(sunrealtype t, N_Vector yv, N_Vector fy, sunbooleantype jok, sunbooleantype* jcur,
                     sunrealtype gamma, void* self)
    {
        auto* me = static_cast<Impl*>(self);
        try {
            if (me->direct.factor) {
                (void)jok;
                *jcur = SUNTRUE;  // the caller's Jacobian is formed anew at every setup
                return me->direct.factor(t, std::span<const double>(N_VGetArrayPointer(yv), me->n), gamma) ? 0 : 1;
            }
            if (!jok) {
                me->jacobians(t, yv, fy);
                *jcur = SUNTRUE;
            } else {
                *jcur = SUNFALSE;
            }
            if (me->headLS) {
                SUNMatCopy(me->headJ, me->headM);
                SUNMatScaleAddI(-gamma, me->headM);
                if (SUNLinSolSetup(me->headLS, me->headM) != 0) return 1;  // singular: CVODE retries
            }
            SUNMatCopy(me->tailJ, me->tailM);
            SUNMatScaleAddI(-gamma, me->tailM);
            if (!me->factorTail()) return 1;  // singular: CVODE retries with a smaller step
        } catch (const std::exception& e) {
            me->error = e.what();
            return -1;
        }
        return 0;
    }

    static int solve(sunrealtype, N_Vector, N_Vector, N_Vector r, N_Vector z, sunrealtype, sunrealtype, int, void* self)
    {
        auto* me = static_cast<Impl*>(self);
        N_VScale(1.0, r, z);
        double* d = N_VGetArrayPointer(z);
        if (me->direct.solve) {
            try {
                me->direct.solve(std::span<double>(d, me->n));
            } catch (const std::exception& e) {
                me->error = e.what();
                return -1;
            }
            return 0;
        }
        if (me->headLS) {
            N_VSetArrayPointer(d, me->headV);
            if (SUNLinSolSolve(me->headLS, me->headM, me->headV, me->headV, 0.0) != 0) return 1;
        }
        me->solveTail(d + me->blocks.head);
        return 0;
    }

    bool factorTail()
    {
        realtype** cols = SM_COLS_B(tailM);
        const sunindextype mu = SM_UBAND_B(tailM), ml = SM_LBAND_B(tailM), smu = SM_SUBAND_B(tailM);
        if (bandEnd > 0
            && SUNDlsMat_bandGBTRF(cols, static_cast<sunindextype>(bandEnd), mu, ml, smu, pivots.data()) != 0)
            return false;
        for (std::size_t i = bandEnd; i < tail; ++i) {
            const double v = SM_COLUMN_ELEMENT_B(SUNBandMatrix_Column(tailM, static_cast<sunindextype>(i)),
                                                 static_cast<sunindextype>(i), static_cast<sunindextype>(i));
            if (v == 0) return false;
            diagonal[i] = v;
        }
        return true;
    }

    void solveTail(double* z)
    {
        if (bandEnd > 0)
            SUNDlsMat_bandGBTRS(SM_COLS_B(tailM), static_cast<sunindextype>(bandEnd), SM_SUBAND_B(tailM),
                                SM_LBAND_B(tailM), pivots.data(), z);
        for (std::size_t i = bandEnd; i < tail; ++i) z[i] /= diagonal[i];
    }

    void jacobians(double t, N_Vector yv, N_Vector fy)
    {
        const std::size_t h = blocks.head;
        const double* y0 = N_VGetArrayPointer(yv);
        const double* f0 = N_VGetArrayPointer(fy);
        check(CVodeGetErrWeights(mem, ewt), "CVodeGetErrWeights");
        const double* w = N_VGetArrayPointer(ewt);
        const double root = std::sqrt(2.220446049250313e-16);
        const auto increment = [&](std::size_t j) {
            double inc = root * std::max(std::abs(y0[j]), 1.0 / w[j]);
            return inc == 0 ? root : inc;
        };
        // Head: the reactor on its own, one column at a time.
        yhead.assign(y0, y0 + h);
        fhead.resize(h);
        std::vector<double> fbase(h);
        if (h > 0) blocks.headRhs(t, yhead, fbase);
        for (std::size_t j = 0; j < h; ++j) {
            const double inc = increment(j);
            yhead[j] = y0[j] + inc;
            blocks.headRhs(t, yhead, fhead);
            yhead[j] = y0[j];
            double* col = SUNDenseMatrix_Column(headJ, static_cast<sunindextype>(j));
            for (std::size_t i = 0; i < h; ++i) col[i] = (fhead[i] - fbase[i]) / inc;
        }
        SUNMatZero(tailJ);
        const auto bw = static_cast<std::size_t>(blocks.tailBandwidth);
        if (blocks.tailJacobian) {
            bandEnd = 0;
            blocks.tailJacobian(t, std::span<const double>(y0, n), [&](std::size_t i, std::size_t j, double v) {
                if (i >= tail || j >= tail || (i > j ? i - j : j - i) > bw) return;
                if (i != j && v != 0) bandEnd = std::max(bandEnd, std::max(i, j) + 1);
                double* col = SUNBandMatrix_Column(tailJ, static_cast<sunindextype>(j));
                SM_COLUMN_ELEMENT_B(col, static_cast<sunindextype>(i), static_cast<sunindextype>(j)) += v;
            });
            return;
        }
        // Tail: columns a band's width apart perturbed together.
        bandEnd = tail;
        const std::size_t stride = 2 * bw + 1;
        work.assign(y0, y0 + n);
        fwork.resize(n);
        std::vector<double> incs(tail);
        for (std::size_t g = 0; g < std::min(stride, tail); ++g) {
            for (std::size_t j = g; j < tail; j += stride) {
                incs[j] = increment(h + j);
                work[h + j] = y0[h + j] + incs[j];
            }
            rhs(t, work, fwork);
            for (std::size_t j = g; j < tail; j += stride) {
                work[h + j] = y0[h + j];
                double* col = SUNBandMatrix_Column(tailJ, static_cast<sunindextype>(j));
                const std::size_t lo = j > bw ? j - bw : 0, hi = std::min(tail - 1, j + bw);
                for (std::size_t i = lo; i <= hi; ++i)
                    SM_COLUMN_ELEMENT_B(col, static_cast<sunindextype>(i), static_cast<sunindextype>(j)) =
                        (fwork[h + i] - f0[h + i]) / incs[j];
            }
        }
    }
};

StiffIntegrator::StiffIntegrator(double t0, const std::vector<double>& y0, Rhs rhs, long halfBandwidth, double relTol,
                                 double absTol)
    : impl_(std::make_unique<Impl>()), t_(t0)
{
    Impl& m = *impl_;
    m.rhs = std::move(rhs);
    m.create(t0, y0);
    check(CVodeSStolerances(m.mem, relTol, absTol), "CVodeSStolerances");
    m.gmres = SUNLinSol_SPGMR(m.y, SUN_PREC_LEFT, 50, m.ctx);
    check(CVodeSetLinearSolver(m.mem, m.gmres, nullptr), "CVodeSetLinearSolver");
    const auto bw = static_cast<sunindextype>(halfBandwidth);
    check(CVBandPrecInit(m.mem, static_cast<sunindextype>(m.n), bw, bw), "CVBandPrecInit");
}

StiffIntegrator::StiffIntegrator(double t0, const std::vector<double>& y0, Rhs rhs, Blocks blocks, double relTol,
                                 const std::vector<double>& absTol)
    : impl_(std::make_unique<Impl>()), t_(t0)
{
    Impl& m = *impl_;
    if (blocks.head >= y0.size() || (blocks.head > 0 && !blocks.headRhs) || blocks.tailBandwidth < 0)
        throw std::invalid_argument("the preconditioner's blocks do not divide the state");
    m.rhs = std::move(rhs);
    m.blocks = std::move(blocks);
    m.create(t0, y0);
    m.tolerances(relTol, absTol);
    const auto h = static_cast<sunindextype>(m.blocks.head);
    m.tail = m.n - m.blocks.head;
    const auto nt = static_cast<sunindextype>(m.tail);
    const auto bw = static_cast<sunindextype>(std::min<long>(m.blocks.tailBandwidth, static_cast<long>(nt) - 1));
    m.blocks.tailBandwidth = bw;
    if (h > 0) {
        m.headJ = SUNDenseMatrix(h, h, m.ctx);
        m.headM = SUNDenseMatrix(h, h, m.ctx);
        m.headV = N_VMake_Serial(h, N_VGetArrayPointer(m.y), m.ctx);
        m.headLS = SUNLinSol_Dense(m.headV, m.headM, m.ctx);
        check(SUNLinSolInitialize(m.headLS), "SUNLinSolInitialize");
    }
    m.tailJ = SUNBandMatrix(nt, bw, bw, m.ctx);
    m.tailM = SUNBandMatrix(nt, bw, bw, m.ctx);
    m.tailV = N_VMake_Serial(nt, N_VGetArrayPointer(m.y) + h, m.ctx);
    m.ewt = N_VNew_Serial(static_cast<sunindextype>(m.n), m.ctx);
    m.pivots.resize(m.tail);
    m.diagonal.resize(m.tail);
    m.bandEnd = m.tail;
    m.gmres = SUNLinSol_SPGMR(m.y, SUN_PREC_LEFT, 50, m.ctx);
    check(CVodeSetLinearSolver(m.mem, m.gmres, nullptr), "CVodeSetLinearSolver");
    check(CVodeSetPreconditioner(m.mem, &Impl::setup, &Impl::solve), "CVodeSetPreconditioner");
    if (m.blocks.linearTolerance > 0) check(CVodeSetEpsLin(m.mem, m.blocks.linearTolerance), "CVodeSetEpsLin");
}

StiffIntegrator::StiffIntegrator(double t0, const std::vector<double>& y0, Rhs rhs, Direct direct, double relTol,
                                 const std::vector<double>& absTol)
    : impl_(std::make_unique<Impl>()), t_(t0)
{
    Impl& m = *impl_;
    if (!direct.factor || !direct.solve) throw std::invalid_argument("a direct solve needs its factor and solve steps");
    m.rhs = std::move(rhs);
    m.direct = std::move(direct);
    m.create(t0, y0);
    m.tolerances(relTol, absTol);
    m.gmres = passThroughSolver(m.ctx);
    check(CVodeSetLinearSolver(m.mem, m.gmres, nullptr), "CVodeSetLinearSolver");
    check(CVodeSetPreconditioner(m.mem, &Impl::setup, &Impl::solve), "CVodeSetPreconditioner");
    if (m.direct.setupSteps > 0) check(CVodeSetLSetupFrequency(m.mem, m.direct.setupSteps), "CVodeSetLSetupFrequency");
}

StiffIntegrator::~StiffIntegrator() = default;

void StiffIntegrator::advanceTo(double tout)
{
    Impl& m = *impl_;
    if (tout == t_) return;
    check(CVodeSetStopTime(m.mem, tout), "CVodeSetStopTime");
    const int flag = CVode(m.mem, tout, m.y, &t_, CV_NORMAL);
    if (!m.error.empty()) throw std::runtime_error(m.error);
    check(flag, "CVode");
}

bool StiffIntegrator::advanceTo(double tout, const std::function<bool(double, std::span<const double>)>& stop)
{
    Impl& m = *impl_;
    if (tout == t_) return true;
    check(CVodeSetStopTime(m.mem, tout), "CVodeSetStopTime");
    for (;;) {
        const int flag = CVode(m.mem, tout, m.y, &t_, CV_ONE_STEP);
        if (!m.error.empty()) throw std::runtime_error(m.error);
        check(flag, "CVode");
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
