#include "simulate/vessel.h"

#include "simulate/output.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace qelt::simulate {

namespace {

/// What the recipe's reader (case/recipe_section.cpp) guarantees: it refuses every recipe that
/// breaks one of these, with the case file's position. A recipe that reaches the vessel broken
/// is a fault of the program that made it, not of the case.
void expectRead(bool holds, const std::string& invariant)
{
    if (!holds) throw std::logic_error("the vessel was given a recipe its reader refuses: " + invariant);
}

}  // namespace

Vessel::Vessel(BatchReactor& reactor, tool::Recipe recipe) : reactor_(reactor), recipe_(std::move(recipe))
{
    const BatchSetup& setup = reactor_.setup();
    ncc_ = static_cast<std::size_t>(reactor_.componentCount());
    reactorSize_ = reactor_.stateSize();
    y0_ = reactor_.initialState();
    monomers_ = setup.monomers;

    for (const tool::Charge& ch : recipe_.charges) {
        const std::int64_t c = componentIndex(ch.component, "charged", true);
        expectRead(ch.amount >= 0 && std::isfinite(ch.amount) && std::isfinite(ch.time) && ch.time >= 0,
                   "a charge has a finite time and amount, neither below 0");
        charges_.push_back({ch.time, c, ch.amount, ch.temperature});
    }
    std::stable_sort(charges_.begin(), charges_.end(),
                     [](const Addition& a, const Addition& b) { return a.time < b.time; });
    for (const tool::Feed& f : recipe_.feeds) {
        const std::int64_t c = componentIndex(f.component, "fed", true);
        expectRead(f.rate >= 0 && std::isfinite(f.rate) && f.start >= 0 && std::isfinite(f.start) && f.end > f.start,
                   "a feed has a finite rate not below 0 and a window from a finite start not below 0 to a later end");
        feeds_.push_back({c, f.rate, f.start, f.end, f.temperature});
    }

    inletRate_.assign(ncc_, 0.0);
    if (recipe_.tank) {
        const tool::Tank& tank = *recipe_.tank;
        expectRead(tank.volume > 0 && std::isfinite(tank.volume), "a tank has a finite volume above 0");
        // The run gives the reactor the tank's volume; the reader refuses another in the
        // simulate section.
        expectRead(setup.volume > 0 && std::abs(setup.volume - tank.volume) <= 1e-12 * tank.volume,
                   "the reactor's volume is the tank's");
        expectRead(tank.inlet.flow > 0 && std::isfinite(tank.inlet.flow),
                   "a tank's inlet has a finite flow above 0");
        tankVolume_ = tank.volume;
        inletFlow_ = tank.inlet.flow;
        inletTemperature_ = tank.inlet.temperature;
        for (const auto& [name, conc] : tank.inlet.concentrations) {
            const std::int64_t c = componentIndex(name, "in the tank's inlet", true);
            expectRead(conc >= 0 && std::isfinite(conc), "an inlet concentration is finite and not below 0");
            inletRate_[static_cast<std::size_t>(c - 1)] += inletFlow_ * conc;
        }
        // Whatever a charge or feed adds to a full tank pushes out its own volume.
        auto needsVolume = [&](std::int64_t c) {
            expectRead(setup.molarVolumes.size() == ncc_ && setup.molarVolumes[static_cast<std::size_t>(c - 1)] > 0,
                       "what is charged or fed to a tank has a molar volume ('"
                           + setup.componentNames[static_cast<std::size_t>(c - 1)] + "' has none)");
        };
        for (const Addition& a : charges_) needsVolume(a.component);
        for (const Inflow& f : feeds_) needsVolume(f.component);
    }

    cp_.assign(ncc_, 0.0);
    dH_.assign(ncc_, 0.0);
    const tool::EnergyBalance& e = recipe_.energy;
    for (const auto& [name, value] : e.heatCapacities) {
        const std::int64_t c = componentIndex(name, "given a heat capacity", false);
        expectRead(value > 0 && std::isfinite(value), "a heat capacity is finite and above 0");
        cp_[static_cast<std::size_t>(c - 1)] = value;
    }
    for (const auto& [name, value] : e.heatsOfPolymerization) {
        const std::int64_t c = componentIndex(name, "given a heat of polymerization", false);
        expectRead(std::find(monomers_.begin(), monomers_.end(), c) != monomers_.end(),
                   "heats of polymerization are given for monomers ('" + name + "' is none)");
        expectRead(std::isfinite(value), "a heat of polymerization is finite");
        dH_[static_cast<std::size_t>(c - 1)] = value;
    }

    // The extended state.
    std::size_t next = reactorSize_;
    if (e.mode != tool::ThermalMode::Held) {
        expectRead(setup.temperatureProfile.empty(), "an energy balance comes without a temperature profile");
        expectRead(e.mode != tool::ThermalMode::Jacket
                       || (e.ua >= 0 && std::isfinite(e.ua) && e.coolant > 0 && std::isfinite(e.coolant)),
                   "a jacket has a finite UA not below 0 and a finite coolant temperature above 0 K");
        // Every component that can hold an amount (all but the segments, also one that only the
        // reactions make) enters the contents' heat capacity.
        for (std::size_t c = 0; c < ncc_; ++c) {
            const auto k = static_cast<std::int64_t>(c + 1);
            const bool segment = k != setup.polymer && isSegmentOrPolymer(k);
            if (!segment)
                expectRead(cp_[c] > 0, "an energy balance has the heat capacity of every component but the "
                                       "segments ('"
                                           + setup.componentNames[c] + "' has none)");
        }
        temperatureIndex_ = next++;
    }
    if (recipe_.tank) withdrawnIndex_ = next++;
    polymerizedIndex_ = next;
    next += monomers_.size();
    if (std::any_of(dH_.begin(), dH_.end(), [](double v) { return v != 0.0; })) heatIndex_ = next++;
    size_ = next;
    rates_.assign(reactorSize_, 0.0);
    // The amounts the library sees as concentrations: all but the segments', which hold none.
    hasConcentration_.assign(reactorSize_, false);
    for (std::size_t c = 0; c < ncc_; ++c) {
        const auto k = static_cast<std::int64_t>(c + 1);
        hasConcentration_[c] = k == setup.polymer || !isSegmentOrPolymer(k);
    }
    stageInflow_.assign(ncc_, 0.0);
    beginStage(0.0);
}

std::int64_t Vessel::componentIndex(const std::string& name, const char* what, bool added) const
{
    const auto& names = reactor_.setup().componentNames;
    const auto it = std::find(names.begin(), names.end(), name);
    expectRead(it != names.end(), "what a recipe names is a component of the case ('" + name + "', " + what
                                      + ", is none)");
    const auto c = static_cast<std::int64_t>(it - names.begin() + 1);
    expectRead(!added || !isSegmentOrPolymer(c), "the polymer and its segments are made by the reactions, not added ('"
                                                     + name + "' is " + what + ")");
    return c;
}

bool Vessel::isSegmentOrPolymer(std::int64_t c) const
{
    const BatchSetup& s = reactor_.setup();
    return c == s.polymer
           || std::find(s.polymerSegments.begin(), s.polymerSegments.end(), c) != s.polymerSegments.end();
}

std::vector<double> Vessel::initialState() const
{
    std::vector<double> y(size_, 0.0);
    std::copy(y0_.begin(), y0_.end(), y.begin());
    if (energyBalance()) y[temperatureIndex_] = reactor_.temperature(0.0);
    return y;
}

// Rebuilds the stage totals from the constant inlet and then adds the feeds in force, so it can be
// called repeatedly and for any time without accumulating.
void Vessel::beginStage(double t)
{
    const BatchSetup& setup = reactor_.setup();
    std::copy(inletRate_.begin(), inletRate_.end(), stageInflow_.begin());
    stageCpFlow_ = 0;
    stageCpTFlow_ = 0;
    stageOutflow_ = inletFlow_;
    // Sums F MW cp and F MW cp T_in separately, because the reactor temperature they are compared
    // with changes during the stage while these two sums do not.
    auto heatFlow = [&](std::size_t c, double rate, const std::optional<double>& temp) {
        if (!temp) return;  // enters at the reactor's temperature: no sensible heat
        const double w = rate * setup.molWeights[c] * cp_[c];
        stageCpFlow_ += w;
        stageCpTFlow_ += w * *temp;
    };
    for (std::size_t c = 0; c < ncc_; ++c) heatFlow(c, inletRate_[c], inletTemperature_);
    for (const Inflow& f : feeds_) {
        // The window is half open: a feed over [0, 100) is off in a stage begun at exactly 100, so
        // two feeds that follow each other never overlap at the shared moment.
        if (!(f.start <= t && t < f.end)) continue;
        const auto c = static_cast<std::size_t>(f.component - 1);
        stageInflow_[c] += f.rate;
        heatFlow(c, f.rate, f.temperature);
        // The volume is constant, so a feed pushes out what it brings in. An inlet of 0.001 m^3/s
        // and a feed of 0.01 kmol/s at 0.1 m^3/kmol give an outflow of 0.002 m^3/s.
        if (isTank()) stageOutflow_ += f.rate * setup.molarVolumes[c];
    }
}

double Vessel::inflow(std::int64_t component) const { return stageInflow_[static_cast<std::size_t>(component - 1)]; }

// The time is not used: the coefficient is constant within a stage and belongs to the one last
// begun.
double Vessel::outflowCoefficient(double) const { return isTank() ? stageOutflow_ / tankVolume_ : 0.0; }

double Vessel::temperature(double t, std::span<const double> y) const
{
    return energyBalance() ? y[temperatureIndex_] : reactor_.temperature(t);
}

double Vessel::volume(std::span<const double> y) const { return reactor_.volume(y.first(reactorSize_)); }

ReactorConditions Vessel::conditions(double t, std::span<const double> y) const
{
    ReactorConditions c;
    c.time = t;
    c.temperature = temperature(t, y);
    c.volume = volume(y);
    c.outflow = outflowCoefficient(t);
    c.concentrations.resize(ncc_);
    for (std::size_t k = 0; k < ncc_; ++k) c.concentrations[k] = y[k] / c.volume;
    return c;
}

void Vessel::reactionRates(double t, std::span<const double> y, std::span<double> rates)
{
    // Where the library has no rates of its own for a value, they are continued. It has none
    // below zero (it counts a negative concentration as none), and rates frozen there would
    // leave a value where the integrator took it: no consumption pulls it back, and the
    // corrector's error estimate does not see it. Nor does it count a component's concentration
    // below 1e-15 kmol/m^3, so that its rates jump there. Every such value y_i (an amount below
    // d_min, an attribute value below zero) is taken as zero in the state y^, and the rates are
    //   r(y) = r(y^) + sum_i (r(y^ + d_i e_i) - r(y^)) (y_i / d_i),  d_i = max(-y_i, d_min):
    // the chord from zero to d_min within the band, the reflection of the rates above zero below
    // it, so that a consumption of first order continues as itself (one of lower order by its
    // chord) and returns a negative value to zero at the rate it left it. Every column is the
    // difference of two sets of rates that conserve mass, chains and segments; so is the sum.
    const std::span<const double> own = y.first(reactorSize_);
    const std::span<double> out = rates.first(reactorSize_);
    const double T = temperature(t, y);
    const double dMin = kContinuationConcentration * reactor_.volume(own);
    auto continued = [&](std::size_t i) {
        return own[i] < 0.0 || (hasConcentration_[i] && own[i] > 0.0 && own[i] < dMin);
    };
    std::size_t first = 0;
    while (first < reactorSize_ && !continued(first)) ++first;
    if (first == reactorSize_) {
        reactor_.rates(T, own, out);
        return;
    }
    clipped_.assign(own.begin(), own.end());
    for (std::size_t i = first; i < reactorSize_; ++i)
        if (continued(i)) clipped_[i] = 0.0;
    reactor_.rates(T, clipped_, out);
    base_.assign(out.begin(), out.end());
    column_.resize(reactorSize_);
    for (std::size_t i = first; i < reactorSize_; ++i) {
        if (!continued(i)) continue;
        const double d = std::max(-own[i], dMin);
        clipped_[i] = d;
        reactor_.rates(T, clipped_, column_);
        clipped_[i] = 0.0;
        const double weight = own[i] / d;
        for (std::size_t k = 0; k < reactorSize_; ++k) out[k] += (column_[k] - base_[k]) * weight;
    }
}

std::vector<double> Vessel::reported(std::span<const double> y, std::span<const double> absTol) const
{
    std::vector<double> out(y.begin(), y.end());
    const std::vector<bool> keep = nonNegative();
    const double noise = kZeroNoise * std::sqrt(static_cast<double>(out.size()));
    for (std::size_t i = 0; i < out.size(); ++i)
        if (keep[i] && out[i] < 0.0 && out[i] >= -noise * absTol[i]) out[i] = 0.0;
    return out;
}

void Vessel::derivative(double t, std::span<const double> y, std::span<double> ydot)
{
    double total = 0;
    for (std::size_t c = 0; c < ncc_; ++c) total += y[c];
    // The negated comparisons also catch a NaN in the amounts or the temperature, before the
    // library is called with it.
    if (!(total > 0) || (energyBalance() && !(y[temperatureIndex_] > 0))) {
        // A trial state of the corrector outside the physical range: no rates there. The
        // integrator takes a non-finite derivative as a recoverable failure and steps shorter.
        std::fill(ydot.begin(), ydot.end(), std::numeric_limits<double>::quiet_NaN());
        return;
    }
    reactionRates(t, y, rates_);
    const double D = outflowCoefficient(t);
    for (std::size_t c = 0; c < ncc_; ++c) ydot[c] = rates_[c] + stageInflow_[c] - D * y[c];
    // Attribute values leave with the outflow in proportion, like amounts, but have no inflow
    // term, because the polymer and its segments cannot be fed.
    for (std::size_t i = ncc_; i < reactorSize_; ++i) ydot[i] = rates_[i] - D * y[i];

    // Uses the reaction rates and not the net change, so material fed in or washed out does not
    // count as polymerized. The value falls while a reaction gives monomer back.
    for (std::size_t l = 0; l < monomers_.size(); ++l)
        ydot[polymerizedIndex_ + l] = -rates_[static_cast<std::size_t>(monomers_[l] - 1)];
    const double release = heatRelease(rates_);
    if (heatIndex_ != npos) ydot[heatIndex_] = release;
    if (withdrawnIndex_ != npos) ydot[withdrawnIndex_] = D * contentsMass(y);
    if (energyBalance()) {
        const double T = y[temperatureIndex_];
        // The bracket equals the sum of F MW cp (T_in - T). With 100 W/K entering at 300 K into
        // contents at 350 K it is 30000 - 35000 = -5000 W, a cooling effect. Inflows without their
        // own temperature are in neither sum.
        double q = release + (stageCpTFlow_ - stageCpFlow_ * T);
        if (recipe_.energy.mode == tool::ThermalMode::Jacket) q += recipe_.energy.ua * (recipe_.energy.coolant - T);
        ydot[temperatureIndex_] = q / heatCapacity(y);
    }
}

int Vessel::applyCharges(double t, std::span<double> y) const
{
    const BatchSetup& setup = reactor_.setup();
    int applied = 0;
    for (const Addition& a : charges_) {
        // Times are compared for exact equality, so the caller must pass the charge's own time, as
        // events returns it, and not a value the integrator only came close to.
        if (a.time != t) continue;
        const auto c = static_cast<std::size_t>(a.component - 1);
        double heatBefore = 0, cpAdded = 0;
        if (energyBalance()) {
            // Has to be taken before the amount is added, while heat capacity and temperature
            // still describe the old contents.
            heatBefore = heatCapacity(y) * y[temperatureIndex_];
            cpAdded = a.amount * setup.molWeights[c] * cp_[c];
        }
        // Without its own temperature a charge enters at that of the vessel, and the mixing below
        // then leaves the temperature unchanged.
        const double Tcharge = a.temperature ? *a.temperature : temperature(t, y);
        y[c] += a.amount;
        if (isTank()) {
            // Mixed, then the overflow takes the charge's volume out at the new composition.
            const double dv = a.amount * setup.molarVolumes[c];
            // The fraction that stays: a charge of 0.25 m^3 into a tank of 1 m^3 keeps 1 / 1.25 =
            // 0.8 of the mixture, and 20 % of its mass goes to the withdrawn total.
            const double keep = tankVolume_ / (tankVolume_ + dv);
            // Must stand between the addition and the scaling, since the overflow has the mixed
            // composition and its mass is a share of the contents before they shrink.
            y[withdrawnIndex_] += contentsMass(y) * (1.0 - keep);
            for (std::size_t i = 0; i < reactorSize_; ++i) y[i] *= keep;
            // Both heat terms shrink with the contents, so they match the heat capacity computed
            // below from the scaled amounts. The overflow itself changes no temperature.
            if (energyBalance()) heatBefore *= keep, cpAdded *= keep;
        }
        if (energyBalance()) {
            // Constant heat capacities: the mixture's enthalpy is the sum of both.
            const double C = heatCapacity(y);
            y[temperatureIndex_] = (heatBefore + cpAdded * Tcharge) / C;
        }
        ++applied;
    }
    return applied;
}

std::vector<RecipeEvent> Vessel::events(double until) const
{
    const auto& names = reactor_.setup().componentNames;
    std::vector<RecipeEvent> list;
    for (const Addition& a : charges_)
        if (a.time < until)
            list.push_back(
                {RecipeEvent::Kind::Charge, a.time, names[static_cast<std::size_t>(a.component - 1)], a.amount});
    for (const Inflow& f : feeds_) {
        const std::string& name = names[static_cast<std::size_t>(f.component - 1)];
        // A feed that starts at 0 gives no event, because the first stage already includes it.
        if (f.start > 0 && f.start < until) list.push_back({RecipeEvent::Kind::FeedStart, f.start, name, f.rate});
        if (f.end < until) list.push_back({RecipeEvent::Kind::FeedEnd, f.end, name, f.rate});
    }
    for (const auto& [time, kelvin] : reactor_.setup().temperatureProfile)
        if (time > 0 && time < until) list.push_back({RecipeEvent::Kind::ProfilePoint, time, {}, kelvin});
    // Events at the same time stay in the order they were collected: charges, then each feed's
    // start and end, then profile points.
    std::stable_sort(list.begin(), list.end(),
                     [](const RecipeEvent& a, const RecipeEvent& b) { return a.time < b.time; });
    return list;
}

double Vessel::heatCapacity(std::span<const double> y) const
{
    const auto& mw = reactor_.setup().molWeights;
    double C = 0;
    for (std::size_t c = 0; c < ncc_; ++c) C += y[c] * mw[c] * cp_[c];
    return C;
}

double Vessel::heatRelease(std::span<const double> rates) const
{
    double q = 0;
    for (std::int64_t mon : monomers_) {
        const auto c = static_cast<std::size_t>(mon - 1);
        // Both signs are turned: with a heat of polymerization of -9e7 J/kmol and a monomer rate
        // of -0.001 kmol/s, the release is 9e7 * 0.001 = 90000 W, positive for an exothermic
        // reaction.
        q += -dH_[c] * -rates[c];
    }
    return q;
}

double Vessel::jacketDuty(double t, std::span<const double> y) const
{
    if (recipe_.energy.mode != tool::ThermalMode::Jacket) return 0.0;
    return recipe_.energy.ua * (temperature(t, y) - recipe_.energy.coolant);
}

double Vessel::heatReleased(std::span<const double> y) const { return heatIndex_ != npos ? y[heatIndex_] : 0.0; }

double Vessel::contentsMass(std::span<const double> y) const { return reactor_.totalMass(y.first(reactorSize_)); }

// Seconds a feed has run by time t. For a window from 100 to 400 it gives 150 at t = 250, and at t
// = 50 the negative difference is cut to 0.
double Vessel::overlap(const Inflow& f, double t) const { return std::max(0.0, std::min(t, f.end) - f.start); }

// Computed in closed form from the recipe, independently of the integrated state. The initial
// contents are not included, so a mass balance has to add them.
double Vessel::addedMass(double t, bool withChargesAtT) const
{
    const auto& mw = reactor_.setup().molWeights;
    double m = 0;
    for (const Addition& a : charges_)
        if (a.time < t || (withChargesAtT && a.time == t))
            m += a.amount * mw[static_cast<std::size_t>(a.component - 1)];
    for (const Inflow& f : feeds_) m += f.rate * overlap(f, t) * mw[static_cast<std::size_t>(f.component - 1)];
    for (std::size_t c = 0; c < ncc_; ++c) m += inletRate_[c] * t * mw[c];
    return m;
}

double Vessel::withdrawnMass(std::span<const double> y) const
{
    return withdrawnIndex_ != npos ? y[withdrawnIndex_] : 0.0;
}

double Vessel::supplied(double t, std::int64_t monomer, bool withChargesAtT) const
{
    const auto c = static_cast<std::size_t>(monomer - 1);
    double n = y0_[c] + inletRate_[c] * t;
    for (const Addition& a : charges_)
        if (a.component == monomer && (a.time < t || (withChargesAtT && a.time == t))) n += a.amount;
    for (const Inflow& f : feeds_)
        if (f.component == monomer) n += f.rate * overlap(f, t);
    return n;
}

double Vessel::polymerized(std::span<const double> y, std::int64_t monomer) const
{
    const auto it = std::find(monomers_.begin(), monomers_.end(), monomer);
    if (it == monomers_.end()) return 0.0;
    return y[polymerizedIndex_ + static_cast<std::size_t>(it - monomers_.begin())];
}

std::pair<double, double> Vessel::heldInTank(std::span<const double> y, std::span<const std::int64_t> monomers) const
{
    // Every monomer the reactions consume becomes a segment, and the outlet takes monomer and
    // polymer alike at the tank's composition, so the monomer that entered and is still in the
    // tank is its amount plus that of its segments. A segment that several monomers become
    // counts once, with all of them.
    const BatchSetup& setup = reactor_.setup();
    std::vector<std::int64_t> segments;
    for (std::int64_t mon : monomers) {
        const auto l = static_cast<std::size_t>(std::find(monomers_.begin(), monomers_.end(), mon) - monomers_.begin());
        const std::int64_t seg = setup.monomerSegments.at(l);
        if (std::find(segments.begin(), segments.end(), seg) == segments.end()) segments.push_back(seg);
    }
    double polymerized = 0, held = 0;
    const auto n = static_cast<std::int64_t>(setup.polymerSegments.size());
    for (std::int64_t seg : segments) {
        const auto p = std::find(setup.polymerSegments.begin(), setup.polymerSegments.end(), seg)
                       - setup.polymerSegments.begin() + 1;
        for (std::int64_t site = 1; site <= setup.nSite; ++site)
            polymerized += reactor_.attribute(y, setup.polymer, "SSFLOW", p + n * (site - 1));
        for (std::size_t l = 0; l < monomers_.size(); ++l)
            if (setup.monomerSegments[l] == seg) held += y[static_cast<std::size_t>(monomers_[l] - 1)];
    }
    return {polymerized, held + polymerized};
}

namespace {

/// A fraction made / basis, with no value for a basis of none. Made is an integrated amount: a
/// value below zero by no more than the amounts' absolute tolerance is its noise of a zero and
/// reads zero; one further below is a fault and shows.
double fraction(double made, double basis, double amountTol)
{
    if (!(basis > 0)) return noValue();
    return made < 0 && made >= -amountTol ? 0.0 : made / basis;
}

}  // namespace

double Vessel::conversion(double t, std::span<const double> y, std::int64_t monomer, bool withChargesAtT,
                          double amountTol) const
{
    const auto c = static_cast<std::size_t>(monomer - 1);
    if (isTank() && inletRate_[c] > 0) {
        const std::int64_t one[] = {monomer};
        const auto [polymerized, held] = heldInTank(y, one);
        return fraction(polymerized, held, amountTol);  // no value before any has entered
    }
    return fraction(polymerized(y, monomer), supplied(t, monomer, withChargesAtT), amountTol);
}

double Vessel::overallConversion(double t, std::span<const double> y, bool withChargesAtT, double amountTol) const
{
    double inflow = 0, supply = 0, made = 0;
    for (std::int64_t mon : monomers_) {
        inflow += stageInflow_[static_cast<std::size_t>(mon - 1)];
        supply += supplied(t, mon, withChargesAtT);
        made += polymerized(y, mon);
    }
    if (isTank() && inflow > 0) {
        const auto [polymerized, held] = heldInTank(y, monomers_);
        return fraction(polymerized, held, amountTol);
    }
    return fraction(made, supply, amountTol);
}

std::vector<double> Vessel::absoluteTolerances(double amountTol) const
{
    std::vector<double> atol(size_, amountTol);
    const auto& mw = reactor_.setup().molWeights;
    double largestMw = 0;
    for (double w : mw) largestMw = std::max(largestMw, w);
    if (temperatureIndex_ != npos) atol[temperatureIndex_] = 1e-9;
    // Converts the amount tolerance to kilograms with the heaviest component: 1e-9 kmol at 100
    // kg/kmol becomes 1e-7 kg. The heat below is scaled likewise, by the largest heat of
    // polymerization.
    if (withdrawnIndex_ != npos) atol[withdrawnIndex_] = amountTol * largestMw;
    if (heatIndex_ != npos) {
        double h = 0;
        for (double v : dH_) h = std::max(h, std::abs(v));
        atol[heatIndex_] = amountTol * h;
    }
    return atol;
}

std::vector<bool> Vessel::nonNegative() const
{
    std::vector<bool> c(size_, true);
    // These totals integrate net rates that can change sign, so clipping them at zero in reported
    // would hide a real negative value.
    for (std::size_t l = 0; l < monomers_.size(); ++l) c[polymerizedIndex_ + l] = false;
    if (heatIndex_ != npos) c[heatIndex_] = false;
    return c;
}

}  // namespace qelt::simulate
