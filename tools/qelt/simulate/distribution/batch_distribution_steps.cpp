/*
 * Replays a recorded vessel run as input for the distribution's balance, and packs the
 * distribution's state into the smaller vector the integrator works on. RecordedSolution collects
 * step polynomials through the observer it hands out, then evaluates them at a requested time in
 * the stage chosen by beginReading(). ReactorConditionsReader turns such a vessel state into
 * concentrations and per-site species. IntegrationWindow needs holdAllBut() and fitTo() before
 * held(), whole() or tolerances(), because those two set the layout the others share; a vector
 * packed under one layout cannot be unpacked under another.
 */
#include "batch_distribution_steps.h"

#include "qelt/simhost.h"  // kDefaultEpsilon: the host's zero threshold

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace qelt::simulate::distribution {

namespace {

// The chains of one bin are a small part of the chains of a population: their tolerance is that
// of the amounts times kBinTolerance.
constexpr double kBinTolerance = 1e-2;
// The host's threshold below which the library counts a concentration as zero: the stand-in's
// word 2 of DMS_RGLOB, which the tool leaves at its default.
constexpr double kHostEpsilon = simhost::kDefaultEpsilon;
// Bins held above the longest chains, at least (half the occupied bins when that is more).
constexpr std::size_t kWindowMargin = 64;

// Returns the position plus one, so the first component is 1; concentrationsOf() takes the one off
// again. A missing name throws, which stops a reader from being built with a role it cannot
// resolve.
std::int64_t componentIndex(const BatchReactor& r, const std::string& name)
{
    const auto& names = r.setup().componentNames;
    for (std::size_t k = 0; k < names.size(); ++k)
        if (names[k] == name) return static_cast<std::int64_t>(k + 1);
    throw std::invalid_argument("component '" + name + "' is not in the reactor");
}

std::vector<std::int64_t> indices(const BatchReactor& r, const std::vector<std::string>& names)
{
    std::vector<std::int64_t> v;
    for (const auto& n : names) v.push_back(componentIndex(r, n));
    return v;
}

// The concentrations of components `ids` (1-based) among the reactor's.
void concentrationsOf(const ReactorConditions& conditions, const std::vector<std::int64_t>& ids,
                      std::vector<double>& out)
{
    out.resize(ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i)
        out[i] = conditions.concentrations[static_cast<std::size_t>(ids[i] - 1)];
}

}  // namespace

// The callbacks capture this object's address, so it must stay in place while the run reports.
// Stages are appended and nothing is cleared: a second run recorded here would add its stages
// after the first's.
RunObserver RecordedSolution::recorder()
{
    RunObserver observer;
    observer.stageStart = [this](double t, std::span<const double>) { stages_.push_back({t, {}}); };
    // Appends to the newest stage, so a stageStart must have come before the first step.
    observer.step = [this](const StepPolynomial& p) { stages_.back().steps.push_back(p); };
    return observer;
}

void RecordedSolution::beginReading(std::size_t stage)
{
    reading_ = stage;
    lastStep_ = 0;
}

// The stage must hold at least one step. Times that stay within the last step found skip the
// search, which suits an integrator asking for many nearby times.
std::span<const double> RecordedSolution::at(double t)
{
    const auto& steps = stages_[reading_].steps;
    if (lastStep_ >= steps.size() || !(steps[lastStep_].start <= t && t <= steps[lastStep_].end)) {
        // Finds the first step whose end is not before t, which relies on the steps lying in time
        // order. With steps ending at 1, 3 and 7, t = 2 gives the second; a t beyond 7 finds none
        // and falls back to the last.
        const auto it = std::lower_bound(steps.begin(), steps.end(), t,
                                         [](const StepPolynomial& p, double v) { return p.end < v; });
        lastStep_ = it == steps.end() ? steps.size() - 1 : static_cast<std::size_t>(it - steps.begin());
    }
    steps[lastStep_].value(t, state_);
    return state_;
}

ReactorConditionsReader::ReactorConditionsReader(const Vessel& vessel, const tool::Case& c, std::size_t nSite)
    : vessel_(vessel),
      reactor_(vessel.reactor()),
      reactorStateSize_(reactor_.initialState().size()),
      initiatorIds_(indices(reactor_, c.roles.initiators)),
      transferAgentIds_(indices(reactor_, c.roles.transferAgents)),
      terminatingAgentIds_(indices(reactor_, c.roles.terminatingAgents)),
      exchangeAgentIds_(indices(reactor_, c.roles.exchangeAgents)),
      p0_(nSite),
      pt0_(nSite),
      cion_(nSite)
{
    for (const auto& m : c.roles.monomers) monomerIds_.push_back(componentIndex(reactor_, m.monomer));
}

// Site numbers passed to the reactor start at 1, while the vectors start at 0. The volume must not
// be zero.
void ReactorConditionsReader::perSiteSpecies(std::span<const double> reactorState, double volume)
{
    for (std::size_t m = 0; m < p0_.size(); ++m) {
        const auto site = static_cast<std::int64_t>(m + 1);
        if (initiatorIds_.empty()) {
            p0_[m] = pt0_[m] = cion_[m] = 0.0;
            continue;
        }
        const std::int64_t initiator = initiatorIds_.back();
        p0_[m] = reactor_.attribute(reactorState, initiator, "P0FLOW", site) / volume;
        pt0_[m] = reactor_.attribute(reactorState, initiator, "PT0FLOW", site) / volume;
        cion_[m] = reactor_.attribute(reactorState, initiator, "CIONFLOW", site) / volume;
    }
}

ReactorState ReactorConditionsReader::at(double t, std::span<const double> y)
{
    const ReactorConditions conditions = vessel_.conditions(t, y);
    concentrationsOf(conditions, initiatorIds_, initiators_);
    concentrationsOf(conditions, monomerIds_, monomers_);
    concentrationsOf(conditions, transferAgentIds_, transferAgents_);
    concentrationsOf(conditions, terminatingAgentIds_, terminatingAgents_);
    concentrationsOf(conditions, exchangeAgentIds_, exchangeAgents_);
    // The reactor's own values lead the vessel's state, so y must hold at least that many; the
    // attributes are read from that part alone.
    perSiteSpecies(y.first(reactorStateSize_), conditions.volume);
    ReactorState s;
    s.temperature = conditions.temperature;
    s.volume = conditions.volume;
    s.outflow = conditions.outflow;
    s.initiators = initiators_, s.monomers = monomers_, s.exchangeAgents = exchangeAgents_;
    s.transferAgents = transferAgents_, s.terminatingAgents = terminatingAgents_;
    s.p0 = p0_, s.pt0 = pt0_, s.cion = cion_;
    s.concentrationFloor = kHostEpsilon;
    return s;
}

// The whole state is every grid bin with all its slots, then the pair moments: 1000 bins of 4
// slots put the pair moments at 4000, and a state of 4006 values has 6 of them.
IntegrationWindow::IntegrationWindow(const ChainLengthBalance& balance)
    : balance_(balance),
      slots_(balance.slots()),
      gridBins_(balance.grid().size()),
      pairBase_(gridBins_ * slots_),
      pairCount_(balance.stateSize() - pairBase_)
{}

void IntegrationWindow::holdAllBut(const std::vector<bool>& constant)
{
    held_.clear();
    for (std::size_t p = 0; p < slots_; ++p)
        if (!constant[p]) held_.push_back(p);
}

void IntegrationWindow::fitTo(std::size_t occupied)
{
    // With 100 occupied bins the margin is max(64, 50), giving 164 bins; with 200 it is 100,
    // giving 300, the grid's size permitting.
    bins_ = balance_.coupling() ? gridBins_ : std::min(gridBins_, occupied + std::max(kWindowMargin, occupied / 2));
}

bool IntegrationWindow::outgrownBy(std::size_t occupied) const
{
    // A window of 164 bins is outgrown from 147 occupied bins on, as 147 + max(16, 18) = 165. One
    // that already spans the grid never is, since it has nowhere to grow.
    return bins_ < gridBins_ && occupied + std::max(kWindowMargin / 4, occupied / 8) > bins_;
}

void IntegrationWindow::flushConstantSubnormals(std::vector<double>& state, const std::vector<bool>& constant) const
{
    for (std::size_t k = 0; k < bins_; ++k)
        for (std::size_t p = 0; p < slots_; ++p)
            if (constant[p] && std::fpclassify(state[k * slots_ + p]) == FP_SUBNORMAL) state[k * slots_ + p] = 0.0;
}

// Packs without gaps: with 4 slots of which 0 and 2 are held, bin 3's second held value moves from
// state[14] to v[7].
std::vector<double> IntegrationWindow::held(std::span<const double> state) const
{
    const std::size_t kept = held_.size();
    std::vector<double> v(bins_ * kept + pairCount_);
    for (std::size_t k = 0; k < bins_; ++k)
        for (std::size_t j = 0; j < kept; ++j) v[k * kept + j] = state[place(k, j)];
    std::copy(state.begin() + static_cast<std::ptrdiff_t>(pairBase_), state.end(),
              v.begin() + static_cast<std::ptrdiff_t>(bins_ * kept));
    return v;
}

void IntegrationWindow::whole(std::span<const double> v, std::vector<double>& state) const
{
    const std::size_t kept = held_.size();
    // This fill runs to the end of the state and so clears the pair moments too; they must be
    // copied back after it, not before.
    std::fill(state.begin() + static_cast<std::ptrdiff_t>(bins_ * slots_), state.end(), 0.0);
    for (std::size_t k = 0; k < bins_; ++k)
        for (std::size_t j = 0; j < kept; ++j) state[place(k, j)] = v[k * kept + j];
    std::copy(v.begin() + static_cast<std::ptrdiff_t>(bins_ * kept), v.end(),
              state.begin() + static_cast<std::ptrdiff_t>(pairBase_));
}

// Chains of a bin are held to the amounts' tolerance times kBinTolerance over the bin's length:
// an error in the chains of a bin is that error times the length in segments, and the segments
// are what the amounts' tolerance speaks of (the pair moments: as the chains).
std::vector<double> IntegrationWindow::tolerances(double absTol) const
{
    const std::size_t kept = held_.size();
    // Every value starts with the pair moments' tolerance, and the loop then replaces those of the
    // chains. For absTol 1e-8 the pair moments get 1e-10, and a bin with pivot 1000 gets 1e-13.
    std::vector<double> tol(bins_ * kept + pairCount_, kBinTolerance * absTol);
    for (std::size_t k = 0; k < bins_; ++k)
        for (std::size_t j = 0; j < kept; ++j) tol[k * kept + j] = kBinTolerance * absTol / balance_.grid().pivot(k);
    return tol;
}

}  // namespace qelt::simulate::distribution
