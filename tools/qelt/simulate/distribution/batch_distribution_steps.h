// The steps of a distribution's run (batch_distribution.cpp): the vessel's solution as its run
// recorded it, the reactor's conditions at a time as the balance reads them, and the window of
// the grid's bins and populations the integrator holds.
#pragma once

#include "balance.h"

#include "case/case.h"
#include "simulate/reactor.h"
#include "simulate/run.h"
#include "simulate/vessel.h"

#include <cstdint>
#include <span>
#include <vector>

namespace qelt::simulate::distribution {

/// The vessel's solution as its run went, stage by stage: CVODE's own interpolating polynomials.
class RecordedSolution {
public:
    explicit RecordedSolution(std::size_t vesselStateSize) : state_(vesselStateSize) {}
    RecordedSolution(const RecordedSolution&) = delete;
    RecordedSolution& operator=(const RecordedSolution&) = delete;

    /// What a run of the vessel reports to record itself here (this solution outlives the run).
    RunObserver recorder();

    std::size_t stages() const { return stages_.size(); }
    double stageStart(std::size_t stage) const { return stages_[stage].start; }
    bool stageHasSteps(std::size_t stage) const { return !stages_[stage].steps.empty(); }
    /// Reads stage `stage` from now on, looking for its times from its first step.
    void beginReading(std::size_t stage);
    /// The vessel's state at t within the stage being read, from the step that holds t (the
    /// first or last step for a time a rounding error outside the stage); valid to the next call.
    std::span<const double> at(double t);

private:
    struct Stage {
        double start = 0;
        std::vector<StepPolynomial> steps;
    };
    std::vector<Stage> stages_;
    std::vector<double> state_;
    std::size_t reading_ = 0, lastStep_ = 0;
};

/// The reactor's conditions at a time as the balance reads them: temperature, volume, outflow,
/// the concentrations of the case's initiators, monomers and agents, and the per-site species.
class ReactorConditionsReader {
public:
    /// Throws std::invalid_argument for a component of the case's roles that the reactor lacks.
    ReactorConditionsReader(const Vessel& vessel, const tool::Case& c, std::size_t nSite);

    /// The conditions at time t of the vessel's state y; the concentrations it points to are
    /// this reader's, valid to the next call.
    ReactorState at(double t, std::span<const double> y);

private:
    // Each site type's p0, pt0 and counter-ion concentrations [kmol/m^3]: the last initiator's
    // attributes over the volume, as the library reads them (0 without an initiator).
    void perSiteSpecies(std::span<const double> reactorState, double volume);

    const Vessel& vessel_;
    const BatchReactor& reactor_;
    std::size_t reactorStateSize_;
    // 1-based component numbers in the order of the case's role lists.
    std::vector<std::int64_t> initiatorIds_, monomerIds_, transferAgentIds_, terminatingAgentIds_, exchangeAgentIds_;
    // Their concentrations at the last time read [kmol/m^3].
    std::vector<double> initiators_, monomers_, transferAgents_, terminatingAgents_, exchangeAgents_;
    std::vector<double> p0_, pt0_, cion_;
};

/// The part of the distribution's state the integrator holds: the bins the chains have reached
/// and a margin above them (the bins above take no part in the balance, and the integrator's
/// own work per step is proportional to the values it holds), of the populations that do not
/// stay constant through the stage (no reaction names them: the dead chains of a living system),
/// then the pair moments. In the integrator's state the window's bins come first, each with the
/// held populations in their order, then the pair moments.
class IntegrationWindow {
public:
    explicit IntegrationWindow(const ChainLengthBalance& balance);

    /// The populations held through a stage: those not `constant`.
    void holdAllBut(const std::vector<bool>& constant);
    /// The window for chains up to `occupied` bins: a margin above them of kWindowMargin bins or
    /// half the occupied ones, whichever is more; under COUPLING (two arms join into a chain as
    /// long as both, and the convolution reads the whole grid) the whole grid.
    void fitTo(std::size_t occupiedBins);
    /// Whether chains up to `occupied` bins come within a quarter of the margin of the window's end.
    bool outgrownBy(std::size_t occupiedBins) const;
    bool wholeGrid() const { return bins_ >= gridBins_; }

    std::size_t bins() const { return bins_; }
    std::size_t heldSlots() const { return held_.size(); }
    /// Values the integrator holds: the window's held chains and the pair moments.
    std::size_t heldValues() const { return bins_ * held_.size() + pairCount_; }
    /// Values of the window in the whole state (the constant populations' among them).
    std::size_t countedValues() const { return bins_ * slots_ + pairCount_; }

    /// The constant chains as the integrator would keep them: the sum of a value and a zero
    /// change, which takes a subnormal value as zero.
    void flushConstantSubnormals(std::vector<double>& state, const std::vector<bool>& constant) const;
    /// The held values of a whole state.
    std::vector<double> held(std::span<const double> state) const;
    /// And back: the bins above the window are empty, the constant populations' chains within
    /// it stay as they are.
    void whole(std::span<const double> held, std::vector<double>& state) const;
    /// Absolute tolerances of the held values at the amounts' tolerance `absTol`.
    std::vector<double> tolerances(double absTol) const;

private:
    std::size_t place(std::size_t bin, std::size_t heldSlot) const { return bin * slots_ + held_[heldSlot]; }

    const ChainLengthBalance& balance_;
    std::size_t slots_, gridBins_, pairBase_, pairCount_;
    std::size_t bins_ = 0;
    std::vector<std::size_t> held_;  // the slots the integrator holds, in their order
};

}  // namespace qelt::simulate::distribution
