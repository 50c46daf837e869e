// A stiff integrator for a reactor together with its chain-length distribution, or for the
// distribution alone: CVODE's BDF with Newton iteration. Its linear systems are solved in one of
// two ways:
// - GMRES preconditioned with CVODE's banded difference-quotient preconditioner over the whole
//   state (a population balance couples a bin to its neighbours and to the other populations of
//   the same bin, so with the populations interleaved bin by bin its Jacobian is nearly banded);
// - by the caller's own factorization of I - gamma J (a direct solve, NewtonSystem), as the
//   whole linear solve, with no Krylov iteration at all.
// A dense direct solver would cost the cube of the thousands of bins.
#pragma once

#include "core/vector_width.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace qelt::simulate::distribution {

class StiffIntegrator {
public:
    using Rhs = std::function<void(double t, std::span<const double> y, std::span<double> ydot)>;

    /// The caller's factorization of Newton's matrix I - gamma J: `factor` sets it up at (t, y)
    /// and returns false when it is singular (CVODE then retries with a shorter step), `solve`
    /// solves with it in place; that solve is the whole linear solve (no Krylov iteration), so
    /// a Jacobian that leaves a part out makes Newton's iteration converge more slowly.
    struct Direct {
        std::function<bool(double t, std::span<const double> y, double gamma)> factor;
        std::function<void(std::span<double> x)> solve;
        /// Steps at most between two factorizations (0: CVODE's default, 20). Where factoring
        /// costs about one right-hand side, a fresh Jacobian is cheaper than the Newton
        /// iterations (and failed steps) of one some steps old.
        long setupSteps = 0;
        /// The widest vector registers the integrator's vector arithmetic takes (fast_vector.h);
        /// the same bits at every width.
        simd::VectorWidth vectorWidth = simd::kWidestVectorWidth;
        /// Sums of the state that the error test holds like single values (0 slots: none): per
        /// slot p of `bins` bins of `slots` values, the slot's sum and its sum weighted by
        /// lengths[k], with absolute tolerances absTol[2 p] and absTol[2 p + 1] (their relative
        /// tolerance is the state's). Over thousands of values the weighted RMS norm would let
        /// errors add up in such a sum unseen.
        /// countedValues: the number of values the RMS norm divides by (0: the state's), for a
        /// state integrated without values that stay constant (no error of their own), so that
        /// its error test is that of the whole state.
        struct Guards {
            std::size_t slots = 0, bins = 0, countedValues = 0;
            std::vector<double> lengths, absTol;
        } guards;
    };

    /// Preconditioned by CVODE's band preconditioner of half-width halfBandwidth.
    StiffIntegrator(double t0, const std::vector<double>& y0, Rhs rhs, long halfBandwidth, double relTol = 1e-9,
                    double absTol = 1e-16);
    /// Linear systems solved with the caller's factorization; absTol holds one tolerance per value.
    StiffIntegrator(double t0, const std::vector<double>& y0, Rhs rhs, Direct direct, double relTol,
                    const std::vector<double>& absTol);
    ~StiffIntegrator();
    StiffIntegrator(const StiffIntegrator&) = delete;
    StiffIntegrator& operator=(const StiffIntegrator&) = delete;

    /// Advances to tout exactly. Throws IntegrationError (simulate/cvode.h, its integration()
    /// kDistributionIntegration) with CVODE's flag, and the right-hand side's own message when
    /// it threw.
    void advanceTo(double tout);
    /// Advances towards tout step by step and asks `stop` after every step; returns false at the
    /// first step after which `stop` says true (time() and state() are then that step's), true
    /// at tout. Fails as advanceTo(tout) does; what `stop` throws passes unchanged.
    bool advanceTo(double tout, const std::function<bool(double t, std::span<const double> y)>& stop);
    std::vector<double> state() const;
    double time() const { return t_; }
    long steps() const;
    long rhsEvaluations() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    double t_ = 0;
};

}  // namespace qelt::simulate::distribution
