/*
 * Integrates a stiff system with CVODE, GMRES solving the Newton systems without a stored full
 * Jacobian. One constructor takes CVODE's band preconditioner; the other splits the state into a
 * dense head and a banded tail and supplies its own setup and solve. While advanceTo runs, CVODE
 * calls back into f, setup and solve with the Impl as user data. An exception caught in f or setup
 * is kept as text and thrown again once CVode has returned. The vector y gives CVODE its starting
 * values and later receives the results.
 */
#include "krylov_integrator.h"

#include <cvode/cvode.h>                // CVodeCreate, CVode
#include <cvode/cvode_bandpre.h>        // CVBandPrecInit
#include <nvector/nvector_serial.h>     // serial N_Vector
#include <sundials/sundials_context.h>  // SUNContext
#include <sunlinsol/sunlinsol_band.h>   // SUNLinSol_Band, for the tail block
#include <sunlinsol/sunlinsol_dense.h>  // SUNLinSol_Dense, for the head block
#include <sunlinsol/sunlinsol_spgmr.h>  // SUNLinSol_SPGMR
#include <sunmatrix/sunmatrix_band.h>   // SUNBandMatrix
#include <sunmatrix/sunmatrix_dense.h>  // SUNDenseMatrix

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace qelt::simulate::distribution {

namespace {

void check(int flag, const char* what)
{
    // Positive flags pass: CVode returns one when it stops at the stop time, which is the normal
    // end of an advance.
    if (flag >= 0) return;
    char* name = CVodeGetReturnFlagName(flag);
    const std::string text = std::string(what) + " failed: " + (name ? name : "unknown flag");
    std::free(name);
    throw std::runtime_error(text);
}

}  // namespace

struct KrylovIntegrator::Impl {
    Rhs rhs;
    std::size_t n = 0;
    std::string error;
    SUNContext ctx = nullptr;
    N_Vector y = nullptr;
    void* mem = nullptr;
    SUNLinearSolver gmres = nullptr;

    // Block preconditioner.
    Blocks blocks;
    // Number of values behind the head block: the state is blocks.head values followed by `tail`
    // values. It stays 0 with the band preconditioner.
    std::size_t tail = 0;
    // The J matrices keep the Jacobian blocks unfactored, so that setup can form I - gamma J again
    // for a new gamma; the M matrices are overwritten by their factors.
    SUNMatrix headJ = nullptr, headM = nullptr, tailJ = nullptr, tailM = nullptr;
    SUNLinearSolver headLS = nullptr, tailLS = nullptr;
    // headV and tailV are windows that own no data; solve points them into the vector it is
    // working on.
    N_Vector headV = nullptr, tailV = nullptr, ewt = nullptr;
    std::vector<double> work, fwork, fhead, yhead;

    // Also runs when a constructor of KrylovIntegrator throws halfway, since impl_ is complete by
    // then; hence the null checks. The context goes last because the other objects were created
    // with it.
    ~Impl()
    {
        CVodeFree(&mem);
        if (gmres) SUNLinSolFree(gmres);
        if (headLS) SUNLinSolFree(headLS);
        if (tailLS) SUNLinSolFree(tailLS);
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
        std::copy(y0.begin(), y0.end(), N_VGetArrayPointer(y));
        mem = CVodeCreate(CV_BDF, ctx);
        if (!mem) throw std::runtime_error("CVodeCreate failed");
        check(CVodeInit(mem, &Impl::f, t0, y), "CVodeInit");
        // The callbacks get this pointer back as `self`, so the Impl must keep its address for as
        // long as CVODE's memory exists.
        check(CVodeSetUserData(mem, this), "CVodeSetUserData");
        // The limit counts the internal steps of one CVode call, so each advanceTo starts with the
        // full allowance.
        check(CVodeSetMaxNumSteps(mem, 500000), "CVodeSetMaxNumSteps");
    }

    static int f(sunrealtype t, N_Vector yv, N_Vector ydot, void* self)
    {
        auto* me = static_cast<Impl*>(self);
        try {
            me->rhs(t, std::span<const double>(N_VGetArrayPointer(yv), me->n),
                    std::span<double>(N_VGetArrayPointer(ydot), me->n));
        } catch (const std::exception& e) {
            // An exception must not unwind through CVODE's C code. The message is stored and the
            // negative return, which CVODE treats as unrecoverable, ends the CVode call.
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
            // With jok true CVODE accepts the Jacobian saved earlier and only gamma has changed,
            // so the difference quotients are skipped and the blocks are just scaled and factored
            // again.
            if (!jok) {
                me->jacobians(t, yv, fy);
                *jcur = SUNTRUE;
            } else {
                *jcur = SUNFALSE;
            }
            SUNMatCopy(me->headJ, me->headM);
            SUNMatScaleAddI(-gamma, me->headM);
            SUNMatCopy(me->tailJ, me->tailM);
            SUNMatScaleAddI(-gamma, me->tailM);
            if (SUNLinSolSetup(me->headLS, me->headM) != 0 || SUNLinSolSetup(me->tailLS, me->tailM) != 0)
                return 1;  // singular: CVODE retries with a smaller step
        } catch (const std::exception& e) {
            me->error = e.what();
            return -1;
        }
        return 0;
    }

    static int solve(sunrealtype, N_Vector, N_Vector, N_Vector r, N_Vector z, sunrealtype, sunrealtype, int,
                     void* self)
    {
        auto* me = static_cast<Impl*>(self);
        // Both blocks are solved in place: r is copied to z, and the two windows then cover z's
        // head and tail. Coupling between head and tail is left out here; as this is only the
        // preconditioner, GMRES still iterates on the full system.
        N_VScale(1.0, r, z);
        double* d = N_VGetArrayPointer(z);
        N_VSetArrayPointer(d, me->headV);
        N_VSetArrayPointer(d + me->blocks.head, me->tailV);
        if (SUNLinSolSolve(me->headLS, me->headM, me->headV, me->headV, 0.0) != 0) return 1;
        if (SUNLinSolSolve(me->tailLS, me->tailM, me->tailV, me->tailV, 0.0) != 0) return 1;
        return 0;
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
            // The step follows the size of the value, but not below the value's error tolerance
            // 1/w, so a value at zero still gets a usable step. For y = 1 it is about 1.5e-8.
            double inc = root * std::max(std::abs(y0[j]), 1.0 / w[j]);
            return inc == 0 ? root : inc;
        };
        // Head: the reactor on its own, one column at a time.
        yhead.assign(y0, y0 + h);
        fhead.resize(h);
        std::vector<double> fbase(h);
        // The base must come from headRhs as well, not from fy: the quotient needs two values of
        // the same function, and fy belongs to the full right-hand side.
        blocks.headRhs(t, yhead, fbase);
        for (std::size_t j = 0; j < h; ++j) {
            const double inc = increment(j);
            yhead[j] = y0[j] + inc;
            blocks.headRhs(t, yhead, fhead);
            yhead[j] = y0[j];
            double* col = SUNDenseMatrix_Column(headJ, static_cast<sunindextype>(j));
            for (std::size_t i = 0; i < h; ++i) col[i] = (fhead[i] - fbase[i]) / inc;
        }
        // Needed because the callback below adds to the entries: contributions to one (i, j) sum
        // up, and old ones would otherwise remain.
        SUNMatZero(tailJ);
        const auto bw = static_cast<std::size_t>(blocks.tailBandwidth);
        if (blocks.tailJacobian) {
            blocks.tailJacobian(t, std::span<const double>(y0, n), [&](std::size_t i, std::size_t j, double v) {
                // Indices count from the start of the tail. Entries outside the band have no
                // storage and are dropped, which weakens the preconditioner but leaves the
                // equations solved unchanged.
                if (i >= tail || j >= tail || (i > j ? i - j : j - i) > bw) return;
                double* col = SUNBandMatrix_Column(tailJ, static_cast<sunindextype>(j));
                SM_COLUMN_ELEMENT_B(col, static_cast<sunindextype>(i), static_cast<sunindextype>(j)) += v;
            });
            return;
        }
        // Tail: columns a band's width apart perturbed together.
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
                // Restored before the next group, whose quotients must see only their own columns
                // perturbed.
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

KrylovIntegrator::KrylovIntegrator(double t0, const std::vector<double>& y0, Rhs rhs, long halfBandwidth,
                                   double relTol, double absTol)
    : impl_(std::make_unique<Impl>()), t_(t0)
{
    Impl& m = *impl_;
    m.rhs = std::move(rhs);
    m.create(t0, y0);
    check(CVodeSStolerances(m.mem, relTol, absTol), "CVodeSStolerances");
    m.gmres = SUNLinSol_SPGMR(m.y, SUN_PREC_LEFT, 50, m.ctx);
    // The null matrix makes the solver matrix-free: CVODE approximates Jacobian-vector products by
    // differences of f. The linear solver must be attached before the preconditioner is set.
    check(CVodeSetLinearSolver(m.mem, m.gmres, nullptr), "CVodeSetLinearSolver");
    const auto bw = static_cast<sunindextype>(halfBandwidth);
    check(CVBandPrecInit(m.mem, static_cast<sunindextype>(m.n), bw, bw), "CVBandPrecInit");
}

KrylovIntegrator::KrylovIntegrator(double t0, const std::vector<double>& y0, Rhs rhs, Blocks blocks, double relTol,
                                   const std::vector<double>& absTol)
    : impl_(std::make_unique<Impl>()), t_(t0)
{
    Impl& m = *impl_;
    // The head must leave at least one value for the tail, or the band block below would be empty.
    if (blocks.head < 1 || blocks.head >= y0.size() || !blocks.headRhs || blocks.tailBandwidth < 0)
        throw std::invalid_argument("the preconditioner's blocks do not divide the state");
    if (absTol.size() != y0.size()) throw std::invalid_argument("one absolute tolerance per value is needed");
    m.rhs = std::move(rhs);
    m.blocks = std::move(blocks);
    m.create(t0, y0);
    N_Vector tol = N_VNew_Serial(static_cast<sunindextype>(m.n), m.ctx);
    std::copy(absTol.begin(), absTol.end(), N_VGetArrayPointer(tol));
    const int flag = CVodeSVtolerances(m.mem, relTol, tol);
    // CVODE keeps its own copy of the tolerances, so the vector can go at once; destroying it
    // before the check avoids a leak when that throws.
    N_VDestroy(tol);
    check(flag, "CVodeSVtolerances");
    const auto h = static_cast<sunindextype>(m.blocks.head);
    m.tail = m.n - m.blocks.head;
    const auto nt = static_cast<sunindextype>(m.tail);
    // A band cannot be wider than its matrix: a tail of 5 values with bandwidth 8 gets 4. The
    // clamped value is stored back because jacobians takes its stride and band test from it.
    const auto bw = static_cast<sunindextype>(std::min<long>(m.blocks.tailBandwidth, static_cast<long>(nt) - 1));
    m.blocks.tailBandwidth = bw;
    m.headJ = SUNDenseMatrix(h, h, m.ctx);
    m.headM = SUNDenseMatrix(h, h, m.ctx);
    m.tailJ = SUNBandMatrix(nt, bw, bw, m.ctx);
    m.tailM = SUNBandMatrix(nt, bw, bw, m.ctx);
    // y's data only serves to give the windows a valid address for creating the solvers; solve
    // redirects them before each use.
    m.headV = N_VMake_Serial(h, N_VGetArrayPointer(m.y), m.ctx);
    m.tailV = N_VMake_Serial(nt, N_VGetArrayPointer(m.y) + h, m.ctx);
    m.ewt = N_VNew_Serial(static_cast<sunindextype>(m.n), m.ctx);
    m.headLS = SUNLinSol_Dense(m.headV, m.headM, m.ctx);
    m.tailLS = SUNLinSol_Band(m.tailV, m.tailM, m.ctx);
    check(SUNLinSolInitialize(m.headLS), "SUNLinSolInitialize");
    check(SUNLinSolInitialize(m.tailLS), "SUNLinSolInitialize");
    m.gmres = SUNLinSol_SPGMR(m.y, SUN_PREC_LEFT, 50, m.ctx);
    check(CVodeSetLinearSolver(m.mem, m.gmres, nullptr), "CVodeSetLinearSolver");
    check(CVodeSetPreconditioner(m.mem, &Impl::setup, &Impl::solve), "CVodeSetPreconditioner");
    // Zero or a negative value leaves CVODE's default ratio between linear and nonlinear tolerance
    // in place.
    if (m.blocks.linearTolerance > 0) check(CVodeSetEpsLin(m.mem, m.blocks.linearTolerance), "CVodeSetEpsLin");
}

KrylovIntegrator::~KrylovIntegrator() = default;

void KrylovIntegrator::advanceTo(double tout)
{
    Impl& m = *impl_;
    // Without a stop time CV_NORMAL may step past tout and interpolate back, evaluating the
    // right-hand side beyond tout.
    check(CVodeSetStopTime(m.mem, tout), "CVodeSetStopTime");
    const int flag = CVode(m.mem, tout, m.y, &t_, CV_NORMAL);
    // Tested before the flag, since the callback's own message says more than CVODE's general
    // failure name.
    if (!m.error.empty()) throw std::runtime_error(m.error);
    check(flag, "CVode");
}

std::vector<double> KrylovIntegrator::state() const
{
    const double* d = N_VGetArrayPointer(impl_->y);
    return std::vector<double>(d, d + impl_->n);
}

long KrylovIntegrator::steps() const
{
    long s = 0;
    CVodeGetNumSteps(impl_->mem, &s);
    return s;
}

long KrylovIntegrator::rhsEvaluations() const
{
    // Counts CVODE's own calls of f for the integration; the evaluations made by jacobians and for
    // the difference-quotient products are not in it.
    long s = 0;
    CVodeGetNumRhsEvals(impl_->mem, &s);
    return s;
}

}  // namespace qelt::simulate::distribution
