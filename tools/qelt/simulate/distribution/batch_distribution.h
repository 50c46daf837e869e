// The chain-length distribution of a batch run: the vessel integrated as its run goes without
// the distribution (which does not feed back into it), its solution kept step by step, then the
// distribution's population balance integrated on that solution; the vessel's table at the run's
// output times and the distribution's curves at the requested times, with the library's moments
// of the same state beside the distribution's own.
#pragma once

#include "balance.h"
#include "curves.h"
#include "grid.h"
#include "stiff_integrator.h"

#include "case/case.h"
#include "simulate/reactor.h"
#include "simulate/run.h"
#include "simulate/vessel.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace qelt::simulate::distribution {

class NewtonSystem;

/// Moments of one site type as the library's attributes hold them and as the distribution has
/// them [kmol].
struct MomentCheck {
    std::size_t site = 0;                   ///< 0-based
    Moments library, distribution;          ///< site totals (SZMOM, SSFLOW, SSMOM)
    Moments libraryLive, distributionLive;  ///< live chains (LSEFLOW, LSSFLOW, LSSMOM)
};

/// The distribution at one time.
struct Snapshot {
    double time = 0;                       ///< [s]
    std::vector<Curve> curves;             ///< curves() of the state
    std::vector<double> segmentMolWeight;  ///< mean segment molecular weight per site type [kg/kmol]
    double overallSegmentMolWeight = 0;    ///< over all site types [kg/kmol]
    std::vector<MomentCheck> checks;       ///< per site type
    double lastBinShare = 0;               ///< chains in the grid's last bin over all chains [-]
};

/// The most exact chain lengths a grid may hold under COUPLING: the joined chains of every two
/// exact lengths are summed at every right-hand side, some exactLength^2 / 4 products.
inline constexpr std::int64_t kMaxExactLengthUnderCoupling = 8192;

/// A grid the reaction set cannot be run on in reasonable time (its exact lengths under
/// COUPLING); what() says why, without the option that set it.
class GridLimitError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

/// Runs a vessel (a batch reactor with its recipe) with its distribution. Use run() as the run of
/// a simulation.
class BatchDistribution {
public:
    /// `times`: when to record the distribution [s], each in (0, end] (the end time when empty).
    /// Throws std::invalid_argument for a grid that ChainLengthGrid refuses, GridLimitError for
    /// one with more than kMaxExactLengthUnderCoupling exact lengths when the reaction set has
    /// COUPLING.
    BatchDistribution(const tool::Case& c, std::vector<double> times, const GridOptions& grid = {});

    /// Runs the vessel by runRecipe (the same table, stages, charges, output times, tolerances
    /// and steady state as without the distribution), then integrates the distribution stage by
    /// stage on the vessel's interpolated solution and records the snapshots. Throws std::runtime_error when the
    /// integration fails, std::invalid_argument for a requested time outside the run.
    RunResult run(Vessel& vessel, const RunOptions& options);

    const ChainLengthBalance& balance() const { return balance_; }
    const std::vector<Snapshot>& snapshots() const { return snapshots_; }
    /// Steps the distribution's own integration took in the last run.
    long steps() const { return steps_; }
    /// How the initial chains of the case were placed on the grid, or empty when it has none.
    const std::string& initialMethod() const { return initialMethod_; }

private:
    struct RunContext;  // what the steps of one run share (batch_distribution.cpp)

    // The steps of run(), in their order.
    void checkRun(const RunOptions& options);
    void integrateStage(RunContext& run, std::size_t stage);
    bool integrateWindow(RunContext& run, double& t, double end);
    StiffIntegrator::Direct directSolve(RunContext& run, NewtonSystem& newton, const std::vector<double>& tolerances);

    std::vector<double> initialState(const BatchReactor& reactor, std::span<const double> y0);
    Snapshot snapshot(const BatchReactor& reactor, double t, std::span<const double> yr,
                      std::span<const double> yd) const;

    tool::Case case_;
    std::vector<double> times_;
    ChainLengthBalance balance_;
    std::vector<Snapshot> snapshots_;
    std::string initialMethod_;
    long steps_ = 0;
};

/// CSV of the snapshots: one row per time, curve and occupied bin (bins below 1e-30 of the curve's
/// fullest are left out), with units in the header:
/// time [s], site (a number, or "all"), population, chain length [-] (the bin's pivot), the
/// lengths it stands for, from and to [-] (the grid's edges), chains [kmol], number fraction [-] and weight fraction
/// [-] per unit chain length, log10 M [-] with M [kg/kmol] = chain length x mean segment molecular weight, w(log10 M)
/// [-]. Written through a temporary file that is renamed into place.
void writeDistributionCsv(const std::string& path, const std::vector<Snapshot>& snapshots, const ChainLengthGrid& grid);
/// The same as JSON, with each curve's method and moments and the moment checks.
void writeDistributionJson(const std::string& path, const std::vector<Snapshot>& snapshots, const ChainLengthGrid& grid,
                           const std::string& initialMethod);

}  // namespace qelt::simulate::distribution
