// A stiff integrator for a reactor together with its chain-length distribution: CVODE's BDF with
// Newton iteration, GMRES as the linear solver and CVODE's banded difference-quotient
// preconditioner. A population balance couples a bin to its neighbours (growth) and to the other
// populations of the same bin, so with the populations interleaved bin by bin its Jacobian is
// banded, apart from the columns of the small species that feed it, which GMRES takes care of.
// A dense direct solver would cost the cube of the thousands of bins.
#pragma once

#include <cvode/cvode.h>                // CVodeCreate, CVode
#include <cvode/cvode_bandpre.h>        // CVBandPrecInit
#include <nvector/nvector_serial.h>     // serial N_Vector
#include <sundials/sundials_context.h>  // SUNContext
#include <sunlinsol/sunlinsol_spgmr.h>  // SUNLinSol_SPGMR

#include <cstdlib>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace qelt::simulate::distribution {

class KrylovIntegrator {
public:
    using Rhs = std::function<void(double t, std::span<const double> y, std::span<double> ydot)>;

    KrylovIntegrator(double t0, const std::vector<double>& y0, Rhs rhs, long halfBandwidth, double relTol = 1e-9,
                    double absTol = 1e-16)
        : rhs_(std::move(rhs)), n_(y0.size()), t_(t0)
    {
        check(SUNContext_Create(nullptr, &ctx_), "SUNContext_Create");
        y_ = N_VNew_Serial(static_cast<sunindextype>(n_), ctx_);
        for (std::size_t i = 0; i < n_; ++i) NV_Ith_S(y_, static_cast<sunindextype>(i)) = y0[i];
        mem_ = CVodeCreate(CV_BDF, ctx_);
        if (!mem_) throw std::runtime_error("CVodeCreate failed");
        check(CVodeInit(mem_, &KrylovIntegrator::f, t0, y_), "CVodeInit");
        check(CVodeSetUserData(mem_, this), "CVodeSetUserData");
        check(CVodeSStolerances(mem_, relTol, absTol), "CVodeSStolerances");
        check(CVodeSetMaxNumSteps(mem_, 500000), "CVodeSetMaxNumSteps");
        ls_ = SUNLinSol_SPGMR(y_, SUN_PREC_LEFT, 50, ctx_);
        check(CVodeSetLinearSolver(mem_, ls_, nullptr), "CVodeSetLinearSolver");
        const auto bw = static_cast<sunindextype>(halfBandwidth);
        check(CVBandPrecInit(mem_, static_cast<sunindextype>(n_), bw, bw), "CVBandPrecInit");
    }
    ~KrylovIntegrator()
    {
        CVodeFree(&mem_);
        SUNLinSolFree(ls_);
        N_VDestroy(y_);
        SUNContext_Free(&ctx_);
    }
    KrylovIntegrator(const KrylovIntegrator&) = delete;
    KrylovIntegrator& operator=(const KrylovIntegrator&) = delete;

    long steps() const
    {
        long n = 0;
        CVodeGetNumSteps(mem_, &n);
        return n;
    }
    /// Advances to tout exactly. Throws std::runtime_error with CVODE's flag, or with the
    /// right-hand side's own message when it threw.
    void advanceTo(double tout)
    {
        check(CVodeSetStopTime(mem_, tout), "CVodeSetStopTime");
        const int flag = CVode(mem_, tout, y_, &t_, CV_NORMAL);
        if (!error_.empty()) throw std::runtime_error(error_);
        check(flag, "CVode");
    }
    std::vector<double> state() const
    {
        const double* d = N_VGetArrayPointer(y_);
        return std::vector<double>(d, d + n_);
    }
    double time() const { return t_; }

private:
    static int f(sunrealtype t, N_Vector y, N_Vector ydot, void* self)
    {
        auto* me = static_cast<KrylovIntegrator*>(self);
        try {
            me->rhs_(t, std::span<const double>(N_VGetArrayPointer(y), me->n_),
                     std::span<double>(N_VGetArrayPointer(ydot), me->n_));
        } catch (const std::exception& e) {
            me->error_ = e.what();
            return -1;
        }
        return 0;
    }
    static void check(int flag, const char* what)
    {
        if (flag < 0) {
            char* name = CVodeGetReturnFlagName(flag);
            const std::string text = std::string(what) + " failed: " + (name ? name : "unknown flag");
            std::free(name);
            throw std::runtime_error(text);
        }
    }

    Rhs rhs_;
    std::size_t n_;
    double t_;
    std::string error_;
    SUNContext ctx_ = nullptr;
    N_Vector y_ = nullptr;
    void* mem_ = nullptr;
    SUNLinearSolver ls_ = nullptr;
};

}  // namespace qelt::simulate::distribution
