// A reactor that runs a recipe: the batch reactor's contents and chemistry (reactor.h) with what
// the recipe adds and takes away: charges at given times, feeds over time windows, the inlet and
// outlet of a continuous stirred tank, and the temperature as an energy balance when the recipe
// asks for one.
//
// The state extends the batch reactor's (amounts, then attribute values) with
//   - the temperature [K], when there is an energy balance;
//   - the mass withdrawn through the outlet [kg], for a tank;
//   - the amount of each monomer polymerized so far [kmol];
//   - the heat released by polymerization so far [J], when heats of polymerization are given.
//
// Balances, with r the library's rates at the reactor's temperature, F the molar inflows of the
// feeds and the inlet, and D = Q_out / V the tank's outflow coefficient (0 without a tank):
//   dn_c/dt = r_c + F_c - D n_c          (amounts, kmol)
//   da/dt   = r_a - D a                  (attribute values, on the amounts' basis)
//   C dT/dt = Q_r + sum_in F_c MW_c cp_c (T_in - T) + UA (T_coolant - T)
// with C = sum_c n_c MW_c cp_c the contents' heat capacity [J/K] and Q_r = sum over monomers of
// (-dH_l) (-r_l) the heat released [W]. The outlet leaves at the tank's temperature and changes
// no temperature. Heats and heat capacities are constant.
#pragma once

#include "case/recipe.h"
#include "simulate/reactor.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace qelt::simulate {

/// The conditions in the reactor at one moment, as a chain-length distribution or any other
/// model that follows the chains needs them.
struct ReactorConditions {
    double time = 0;         ///< [s]
    double temperature = 0;  ///< [K]
    double volume = 0;       ///< liquid volume [m^3]
    double outflow = 0;      ///< outflow coefficient D = Q_out / V of a tank [1/s]; 0 without one
    /// Concentration of every component, n_c / V [kmol/m^3]; element c-1 for component c.
    std::vector<double> concentrations;
};

/// One thing that happens at a moment of the run and ends one stage of the integration.
struct RecipeEvent {
    enum class Kind { Charge, FeedStart, FeedEnd, ProfilePoint };
    Kind kind = Kind::Charge;
    double time = 0;        ///< [s]
    std::string component;  ///< the charged or fed component; empty for a profile point
    double amount = 0;      ///< a charge's amount [kmol], a feed's rate [kmol/s]
};

class Vessel {
public:
    /// Binds the recipe to the reactor's components. The recipe is one its reader
    /// (tool::readRecipe) accepted: that reader checks every input of a recipe, with the case
    /// file's position. The vessel only asserts what the reader guarantees (the components it
    /// names, the heat capacities and molar volumes it needs, the tank's constant volume...)
    /// and throws std::logic_error naming the broken invariant when a recipe made elsewhere
    /// breaks one.
    Vessel(BatchReactor& reactor, tool::Recipe recipe);

    BatchReactor& reactor() { return reactor_; }
    const BatchReactor& reactor() const { return reactor_; }
    const tool::Recipe& recipe() const { return recipe_; }

    std::size_t stateSize() const { return size_; }
    /// The reactor's initial state, extended; charges at time 0 are not yet applied.
    std::vector<double> initialState() const;

    bool energyBalance() const { return temperatureIndex_ != npos; }
    bool isTank() const { return recipe_.tank.has_value(); }
    bool hasHeats() const { return heatIndex_ != npos; }
    /// Whether charges, feeds or an inlet add material.
    bool addsMaterial() const { return !charges_.empty() || !feeds_.empty() || isTank(); }

    /// Starts a stage of the integration at time t: inflows are those in force from t on until
    /// the next event (a feed runs over [start, end)), so that no stage sees a change inside it.
    void beginStage(double t);
    /// The whole right-hand side at time t within the current stage.
    void derivative(double t, std::span<const double> y, std::span<double> ydot);
    /// The library's rates alone (no inflow, no outflow) for the reactor's part of the state.
    /// Where the library has none (a value below zero, an amount whose concentration it counts
    /// as zero), they are continued from the rates above (vessel.cpp): a consumption goes on
    /// pulling a value back to zero, and mass, chains and segments stay conserved.
    void reactionRates(double t, std::span<const double> y, std::span<double> rates);
    /// The state as results report it: a value that never goes negative (nonNegative()) and that
    /// the integration left below zero within its noise of a zero, kZeroNoise sqrt(n) times the
    /// value's absolute tolerance `absTol` (n the state's size), reads zero. A value further
    /// below is left as it is: it would be a fault, and it shows.
    std::vector<double> reported(std::span<const double> y, std::span<const double> absTol) const;

    /// Applies every charge made at exactly time t, in file order: amounts are added, a tank
    /// overflows by the charge's volume, and with an energy balance the temperature mixes.
    /// Returns the number of charges applied.
    int applyCharges(double t, std::span<double> y) const;
    /// Every event inside (0, until), in order of time (charges at 0 are applied before the
    /// first stage and listed first).
    std::vector<RecipeEvent> events(double until) const;

    /// Temperature [K].
    double temperature(double t, std::span<const double> y) const;
    /// Liquid volume [m^3].
    double volume(std::span<const double> y) const;
    /// Outflow coefficient D = Q_out / V [1/s]; 0 without a tank.
    double outflowCoefficient(double t) const;
    ReactorConditions conditions(double t, std::span<const double> y) const;

    /// Heat capacity of the contents [J/K] (0 when the recipe gives no heat capacities).
    double heatCapacity(std::span<const double> y) const;
    /// Heat released by polymerization [W] for the given reaction rates of the reactor's part.
    double heatRelease(std::span<const double> rates) const;
    /// Heat taken out by the jacket, UA (T - T_coolant) [W]; 0 without a jacket.
    double jacketDuty(double t, std::span<const double> y) const;
    /// Heat released so far [J] (0 when no heats are given).
    double heatReleased(std::span<const double> y) const;

    /// Mass of the contents [kg].
    double contentsMass(std::span<const double> y) const;
    /// Mass added up to time t by charges, feeds and the inlet [kg]; the charges made at t itself
    /// count when `withChargesAtT`.
    double addedMass(double t, bool withChargesAtT = true) const;
    /// Mass that left through the outlet so far [kg].
    double withdrawnMass(std::span<const double> y) const;
    /// Amount of a monomer supplied up to time t: initial, charged, fed and from the inlet [kmol];
    /// the charges made at t itself count when `withChargesAtT`.
    double supplied(double t, std::int64_t monomer, bool withChargesAtT = true) const;
    /// Amount of a monomer polymerized so far [kmol].
    double polymerized(std::span<const double> y, std::int64_t monomer) const;
    /// Conversion of a monomer [-]: for a tank whose inlet carries it, the fraction of the monomer
    /// held in the tank (as monomer and as its segments) that has polymerized, which at steady
    /// state is 1 - outflow / inflow of the monomer (no value while the tank holds none);
    /// otherwise the fraction of the monomer supplied so far that has polymerized (no value
    /// while none has been supplied). A charge made at t counts when `withChargesAtT`: the
    /// row before a charge is the state without it. An amount polymerized below zero by no more
    /// than `amountTol` [kmol] (the integrator's noise of a zero) gives 0.
    double conversion(double t, std::span<const double> y, std::int64_t monomer, bool withChargesAtT = true,
                      double amountTol = 0) const;
    /// The same for all monomers together, on the basis of their amounts [-].
    double overallConversion(double t, std::span<const double> y, bool withChargesAtT = true,
                             double amountTol = 0) const;
    /// Molar inflow of a component at time t within the current stage [kmol/s].
    double inflow(std::int64_t component) const;

    /// CVODE's absolute tolerances for the extended state, from the tolerance of the amounts.
    std::vector<double> absoluteTolerances(double amountTol) const;
    /// The state values that are never negative: amounts, attribute values, the temperature and
    /// the mass withdrawn (not the polymerized amounts or the heat, which may fall).
    std::vector<bool> nonNegative() const;
    /// The positions of the state the steady state solves for: the reactor's part and the
    /// temperature (the running totals have no steady state).
    std::size_t balanceSize() const { return reactorSize_ + (energyBalance() ? 1 : 0); }

    static constexpr std::size_t npos = static_cast<std::size_t>(-1);
    /// Where the continuation of the rates ends (reactionRates), as a concentration [kmol/m^3]:
    /// a thousand times the concentration below which the library counts an amount as none.
    static constexpr double kContinuationConcentration = 1e-12;
    /// The integrator's noise of a value that has decayed to zero, in units of sqrt(n) times its
    /// absolute tolerance: CVODE's error norm is a root mean square over the n values of the
    /// state, so that one value alone may be off by sqrt(n) times its tolerance, and a value
    /// used up within microseconds (a fast initiation, a fast kill) shows about ten times that.
    static constexpr double kZeroNoise = 100;

private:
    struct Inflow {
        std::int64_t component = 0;
        double rate = 0;  ///< [kmol/s]
        double start = 0, end = 0;
        std::optional<double> temperature;
    };
    struct Addition {
        double time = 0;
        std::int64_t component = 0;
        double amount = 0;
        std::optional<double> temperature;
    };

    /// The host index of a named component; `added`: one the recipe adds, which may not be the
    /// polymer or a segment.
    std::int64_t componentIndex(const std::string& name, const char* what, bool added) const;
    bool isSegmentOrPolymer(std::int64_t c) const;
    double overlap(const Inflow& f, double t) const;
    /// For a tank: the amount of the given monomers polymerized and still in the tank (their
    /// segments), and that plus their own amounts [kmol].
    std::pair<double, double> heldInTank(std::span<const double> y, std::span<const std::int64_t> monomers) const;

    BatchReactor& reactor_;
    tool::Recipe recipe_;
    std::size_t ncc_ = 0;
    std::size_t reactorSize_ = 0, size_ = 0;
    std::size_t temperatureIndex_ = npos, withdrawnIndex_ = npos, polymerizedIndex_ = npos, heatIndex_ = npos;
    std::vector<std::int64_t> monomers_;
    std::vector<Addition> charges_;
    std::vector<Inflow> feeds_;
    std::vector<double> inletRate_;  ///< molar inflow from the tank's inlet, by component [kmol/s]
    std::optional<double> inletTemperature_;
    double tankVolume_ = 0, inletFlow_ = 0;
    std::vector<double> cp_;  ///< heat capacity by component [J/(kg K)]
    std::vector<double> dH_;  ///< heat of polymerization by component [J/kmol] (0 but for monomers)
    std::vector<double> y0_;  ///< the reactor's initial state
    // Inflows in force in the current stage, by component [kmol/s], with their heat capacity
    // flows at their own temperature: sum F MW cp [W/K] and sum F MW cp T_in [W].
    std::vector<double> stageInflow_;
    double stageCpFlow_ = 0, stageCpTFlow_ = 0, stageOutflow_ = 0;
    bool stageInletTemperatureOwn_ = false;
    std::vector<double> rates_;
    std::vector<bool> hasConcentration_;           ///< by state value: an amount the library sees
    std::vector<double> clipped_, base_, column_;  ///< work arrays of the continuation of the rates
};

}  // namespace qelt::simulate
