/*
 * Finds the state of a continuous tank at which its balances no longer change. solveSteadyState
 * first gives the vessel's derivative to KINSOL, as a Newton iteration with line search at a fixed
 * time; if that misses the tolerance, a CVODE run starts from the same guess and goes on until the
 * residual is small or its time is used up. Both ways are judged by steadyResidual, which measures
 * each rate against the outflow and the sizes from scales. The Kinsol struct owns the solver's
 * objects and carries exceptions and error texts out of its callbacks.
 */
#include "simulate/steady_state.h"

#include "simulate/cvode.h"

#include <kinsol/kinsol.h>              // KINCreate, KINSol, the KIN_* flags
#include <nvector/nvector_serial.h>     // serial N_Vector
#include <sundials/sundials_context.h>  // SUNContext
#include <sunlinsol/sunlinsol_dense.h>  // SUNLinSol_Dense
#include <sunmatrix/sunmatrix_dense.h>  // SUNDenseMatrix

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <stdexcept>

namespace qelt::simulate {

namespace {

// KINSOL allocates the name with malloc and leaves it to the caller, so it is copied into the
// string and then freed.
std::string kinFlagName(int flag)
{
    char* name = KINGetReturnFlagName(flag);
    std::string result = name ? name : "KIN_UNKNOWN";
    std::free(name);
    return result;
}

/// Owns KINSOL's objects for one solve.
struct Kinsol {
    // The handles start as null so that the destructor can clean up after a setup that stopped
    // halfway.
    SUNContext context = nullptr;
    N_Vector u = nullptr, uscale = nullptr, fscale = nullptr, constraints = nullptr;
    SUNMatrix jacobian = nullptr;
    SUNLinearSolver solver = nullptr;
    void* mem = nullptr;

    Vessel* vessel = nullptr;
    double time = 0;
    // Only the first n entries are unknowns of the solve; the entries of `full` after them keep
    // the values of the guess.
    std::vector<double> full, ydot;  ///< the whole vessel state and its derivative
    std::size_t n = 0;
    // Holds an exception thrown inside the residual, because it must not unwind through KINSOL's C
    // code.
    std::exception_ptr pending;
    std::string lastError;

    ~Kinsol()
    {
        if (mem) KINFree(&mem);
        if (solver) SUNLinSolFree(solver);
        if (jacobian) SUNMatDestroy(jacobian);
        for (N_Vector v : {u, uscale, fscale, constraints})
            if (v) N_VDestroy(v);
        // The context goes last, since the vectors, the matrix and the solvers were all created
        // with it.
        if (context) SUNContext_Free(&context);
    }

    N_Vector vector()
    {
        // Needs `context` and `n` to be set already.
        N_Vector v = N_VNew_Serial(static_cast<sunindextype>(n), context);
        if (!v) throw std::runtime_error("N_VNew_Serial failed");
        return v;
    }

    static int residual(N_Vector uv, N_Vector fv, void* data)
    {
        auto* self = static_cast<Kinsol*>(data);
        const double* up = N_VGetArrayPointer(uv);
        double* fp = N_VGetArrayPointer(fv);
        try {
            std::copy(up, up + self->n, self->full.begin());
            self->vessel->derivative(self->time, self->full, self->ydot);
        } catch (...) {
            self->pending = std::current_exception();
            // A negative return tells KINSOL to give up at once; solveSteadyState then rethrows
            // the stored exception.
            return -1;
        }
        for (std::size_t i = 0; i < self->n; ++i) {
            fp[i] = self->ydot[i];
            if (!std::isfinite(fp[i])) return 1;  // recoverable: the line search steps back
        }
        return 0;
    }

    static void errorHandler(int code, const char*, const char*, char* msg, void* data)
    {
        // Warnings are skipped so that they do not overwrite the text of a real error, which ends
        // up in newtonFailure.
        if (code == KIN_WARNING) return;
        static_cast<Kinsol*>(data)->lastError = msg ? msg : "";
    }
};

/// The size against which value i is measured: its own size, the amount the inflow alone would
/// hold in the tank (inflow / D, for the amounts), and never less than its absolute tolerance.
std::vector<double> scales(const Vessel& vessel, double t, std::span<const double> y, std::span<const double> absTol)
{
    const std::size_t n = vessel.balanceSize();
    const double D = vessel.outflowCoefficient(t);
    std::vector<double> s(n);
    for (std::size_t i = 0; i < n; ++i) {
        // With y = 2 kmol, an inflow of 0.01 kmol/s and D = 0.002 1/s, the inflow alone would hold
        // 5 kmol, so the scale is 5. A component that is absent from the guess but fed to the tank
        // thus still gets a sensible size.
        s[i] = std::max(std::abs(y[i]), absTol.empty() ? 0.0 : absTol[i]);
        // Only the leading entries are component amounts with an inflow; inflow() counts
        // components from 1, hence i + 1.
        if (i < static_cast<std::size_t>(vessel.reactor().componentCount()))
            s[i] = std::max(s[i], vessel.inflow(static_cast<std::int64_t>(i + 1)) / D);
        // An entry with no size, inflow or tolerance would otherwise lead to a division by zero.
        if (!(s[i] > 0)) s[i] = 1e-300;
    }
    return s;
}

}  // namespace

// Returns the largest relative change per residence time 1/D. With D = 0.001 1/s, a scale of 5
// kmol and a rate of 5e-9 kmol/s the entry counts 5e-9 / 0.005 = 1e-6. D must be above 0, which
// solveSteadyState checks before it calls this.
double steadyResidual(Vessel& vessel, double t, std::span<const double> y, std::span<const double> absTol)
{
    const std::size_t n = vessel.balanceSize();
    std::vector<double> ydot(vessel.stateSize());
    vessel.derivative(t, y, ydot);
    const double D = vessel.outflowCoefficient(t);
    const std::vector<double> s = scales(vessel, t, y, absTol);
    double worst = 0;
    for (std::size_t i = 0; i < n; ++i) worst = std::max(worst, std::abs(ydot[i]) / (D * s[i]));
    return worst;
}

SteadyState solveSteadyState(Vessel& vessel, double t, std::span<const double> guess, const SteadyStateOptions& options)
{
    if (!vessel.isTank()) throw std::invalid_argument("only a continuous tank has a steady state");
    if (guess.size() != vessel.stateSize()) throw std::invalid_argument("the initial guess has the wrong size");
    const double D = vessel.outflowCoefficient(t);
    if (!(D > 0)) throw std::invalid_argument("the tank has no outflow");

    SteadyState result;
    result.time = t;
    // The reactor's counter runs on across solves, so the evaluations of this one are a
    // difference.
    const long callsBefore = vessel.reactor().calls();
    Kinsol k;
    k.vessel = &vessel;
    k.time = t;
    k.n = vessel.balanceSize();
    // The whole guess is copied, because the residual overwrites just the first n entries before
    // each evaluation.
    k.full.assign(guess.begin(), guess.end());
    k.ydot.assign(guess.size(), 0.0);

    int flag = KIN_MEM_FAIL;
    if (SUNContext_Create(nullptr, &k.context) != 0) throw std::runtime_error("SUNContext_Create failed");
    k.u = k.vector();
    k.uscale = k.vector();
    k.fscale = k.vector();
    k.constraints = k.vector();
    // KINSOL multiplies by its scale vectors, so they hold reciprocals. The factor for the
    // function includes D, which makes KINSOL's norm the same measure as steadyResidual, except
    // that its scales stay those of the guess.
    const std::vector<double> s = scales(vessel, t, guess, options.absTol);
    const std::vector<bool> nonNegative = vessel.nonNegative();
    for (std::size_t i = 0; i < k.n; ++i) {
        N_VGetArrayPointer(k.u)[i] = guess[i];
        N_VGetArrayPointer(k.uscale)[i] = 1.0 / s[i];
        N_VGetArrayPointer(k.fscale)[i] = 1.0 / (D * s[i]);
        N_VGetArrayPointer(k.constraints)[i] = nonNegative[i] ? 1.0 : 0.0;  // KINSOL: 1 means >= 0
    }
    k.mem = KINCreate(k.context);
    k.jacobian = SUNDenseMatrix(static_cast<sunindextype>(k.n), static_cast<sunindextype>(k.n), k.context);
    k.solver = SUNLinSol_Dense(k.u, k.jacobian, k.context);
    if (!k.mem || !k.jacobian || !k.solver) throw std::runtime_error("KINSOL: allocation failed");
    // Set before KINInit so that errors in the setup calls leave their text in lastError too.
    KINSetErrHandlerFn(k.mem, &Kinsol::errorHandler, &k);
    // Each call runs only if the one before succeeded, so the first failing code survives to be
    // named in newtonFailure.
    flag = KINInit(k.mem, &Kinsol::residual, k.u);
    if (flag >= 0) flag = KINSetUserData(k.mem, &k);
    if (flag >= 0) flag = KINSetLinearSolver(k.mem, k.solver, k.jacobian);
    if (flag >= 0) flag = KINSetFuncNormTol(k.mem, options.tolerance);
    if (flag >= 0) flag = KINSetScaledStepTol(k.mem, 1e-15);
    if (flag >= 0) flag = KINSetNumMaxIters(k.mem, options.maxIterations);
    if (flag >= 0) flag = KINSetMaxSetupCalls(k.mem, 1);  // a fresh Jacobian every iteration: plain Newton
    if (flag >= 0) flag = KINSetConstraints(k.mem, k.constraints);
    // k.u goes in as the guess and comes back as the last iterate.
    if (flag >= 0) flag = KINSol(k.mem, k.u, KIN_LINESEARCH, k.uscale, k.fscale);

    // Begins as the guess so that the entries after the first n are carried over unchanged.
    std::vector<double> y(guess.begin(), guess.end());
    for (std::size_t i = 0; i < k.n; ++i) y[i] = N_VGetArrayPointer(k.u)[i];
    long iterations = 0;
    KINGetNumNonlinSolvIters(k.mem, &iterations);
    result.iterations = iterations;
    // Comes before the fall-back: an exception from the vessel goes to the caller and is not
    // treated as a Newton iteration that failed to converge.
    if (k.pending) std::rethrow_exception(k.pending);

    // A flag of 0 or more is not proof enough, as KINSOL also returns a positive one when it stops
    // on a very small step. The residual is therefore computed again, with scales taken from the
    // solution instead of the guess.
    const double newtonResidual = flag >= 0 ? steadyResidual(vessel, t, y, options.absTol) : INFINITY;
    if (flag >= 0 && newtonResidual <= options.tolerance) {
        result.method = SteadyState::Method::Newton;
        result.converged = true;
        result.state = std::move(y);
        result.residual = newtonResidual;
        result.rhsEvaluations = vessel.reactor().calls() - callsBefore;
        return result;
    }
    result.newtonFailure = flag >= 0 ? "Newton stopped at a scaled residual of " + std::to_string(newtonResidual)
                                     : kinFlagName(flag) + (k.lastError.empty() ? "" : ": " + k.lastError);

    // The fall-back: the dynamic run goes on from the guess until nothing changes any more.
    IntegratorOptions io;
    io.relTol = 1e-10;
    io.absTolVector = options.absTol.empty() ? std::vector<double>(guess.size(), 1e-14) : options.absTol;
    // Starts at t from the guess again, not from the point where Newton stopped.
    CvodeIntegrator solver(
        t, std::vector<double>(guess.begin(), guess.end()),
        [&vessel](double tt, std::span<const double> yy, std::span<double> dd) { vessel.derivative(tt, yy, dd); }, io);
    // 1/D is the residence time: with D = 0.001 1/s, the residual is checked every 10000 s of
    // simulated time.
    const double chunk = 10.0 / D, end = t + options.fallbackResidenceTimes / D;
    // The dynamic run is held to 1e-7 at the strictest: a tolerance of 1e-10 becomes 1e-7 here,
    // while 1e-6 stays as it is.
    const double fallbackTolerance = std::max(options.tolerance, 1e-7);
    // Stays infinite if the loop does not run, as with fallbackResidenceTimes of 0, so the result
    // is then not converged.
    double residual = INFINITY;
    while (solver.time() < end) {
        solver.advanceTo(std::min(end, solver.time() + chunk));
        residual = steadyResidual(vessel, solver.time(), solver.state(), options.absTol);
        if (residual <= fallbackTolerance) break;
    }
    result.method = SteadyState::Method::DynamicRun;
    // Running out of time does not throw: the last state is still returned, and the caller has to
    // look at `converged`.
    result.converged = residual <= fallbackTolerance;
    result.state = vessel.reported(solver.state(), io.absTolVector);
    result.residual = residual;
    // The time the run reached, later than the t that was asked for once it has advanced.
    result.time = solver.time();
    // Includes the evaluations of the Newton attempt that came before.
    result.rhsEvaluations = vessel.reactor().calls() - callsBefore;
    return result;
}

}  // namespace qelt::simulate
