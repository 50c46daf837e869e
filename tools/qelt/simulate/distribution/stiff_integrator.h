// A stiff integrator for a reactor together with its chain-length distribution, or for the
// distribution alone: CVODE's BDF with Newton iteration. Its linear systems are solved in one of
// three ways:
// - GMRES preconditioned with CVODE's banded difference-quotient preconditioner over the whole
//   state;
// - GMRES preconditioned block by block: a dense block for the reactor's own state (the head) and
//   a banded block for the distribution (the tail). A population balance couples a bin to its
//   neighbours (growth) and to the other populations of the same bin, so with the populations
//   interleaved bin by bin its Jacobian is banded, apart from the columns of the small species
//   that feed it, which GMRES takes care of; the reactor's state does not depend on the
//   distribution at all;
// - by the caller's own factorization of I - gamma J (a direct solve, NewtonSystem), as the
//   whole linear solve, with no Krylov iteration at all.
// A dense direct solver would cost the cube of the thousands of bins.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace qelt::simulate::distribution {

class StiffIntegrator {
public:
    using Rhs = std::function<void(double t, std::span<const double> y, std::span<double> ydot)>;

    /// The block preconditioner: the first `head` values form a dense block whose derivatives
    /// `headRhs` gives on its own (y and ydot of length head); the rest a band of half-width
    /// `tailBandwidth`. With no head (0) the band is the whole preconditioner: a distribution
    /// driven by a reactor solved beforehand.
    struct Blocks {
        std::size_t head = 0;
        Rhs headRhs;
        long tailBandwidth = 1;
        /// GMRES's tolerance as a share of the Newton iteration's (CVODE's epslin); 0: CVODE's
        /// default 0.05. A Jacobian far from banded (the coupling convolution) needs a smaller one.
        double linearTolerance = 0;
        /// The tail block's Jacobian, if known: called with the state, it reports entries as
        /// add(row, column, value), both counted from the tail's start and within the band.
        /// Empty: difference quotients, columns a band's width apart perturbed together.
        std::function<void(double t, std::span<const double> y,
                           const std::function<void(std::size_t, std::size_t, double)>& add)>
            tailJacobian;
    };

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
    };

    /// Preconditioned by CVODE's band preconditioner of half-width halfBandwidth.
    StiffIntegrator(double t0, const std::vector<double>& y0, Rhs rhs, long halfBandwidth, double relTol = 1e-9,
                    double absTol = 1e-16);
    /// Preconditioned block by block; absTol holds one tolerance per value.
    StiffIntegrator(double t0, const std::vector<double>& y0, Rhs rhs, Blocks blocks, double relTol,
                    const std::vector<double>& absTol);
    /// Linear systems solved with the caller's factorization; absTol holds one tolerance per value.
    StiffIntegrator(double t0, const std::vector<double>& y0, Rhs rhs, Direct direct, double relTol,
                    const std::vector<double>& absTol);
    ~StiffIntegrator();
    StiffIntegrator(const StiffIntegrator&) = delete;
    StiffIntegrator& operator=(const StiffIntegrator&) = delete;

    /// Advances to tout exactly. Throws std::runtime_error with CVODE's flag name, or with the
    /// right-hand side's own message when it threw.
    void advanceTo(double tout);
    /// Advances towards tout step by step and asks `stop` after every step; returns false at the
    /// first step after which `stop` says true (time() and state() are then that step's), true
    /// at tout.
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
