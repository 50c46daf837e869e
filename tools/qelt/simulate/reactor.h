// A well-mixed batch reactor with one liquid phase, driven by the kinetics library's rates.
//
// The state is the amount of every component [kmol] and the values of the attributes for which
// the library returns rates (the polymer's chain attributes and the initiators' per-site
// attributes). Every right-hand side lays the state into the stream vector of a kinetics call
// the way a host lays out a stream, calls QELT_IONI through the library's exports, and returns
// the component and attribute rates as the time derivatives of the state.
#pragma once

#include "simulate/stats.h"

#include "qelt/simhost.h"

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace qelt::simulate {

/// Everything the reactor needs about a case once the host has laid it out. Component indices
/// are the host's (1-based); vectors indexed by component hold component c at element c-1.
struct BatchSetup {
    simhost::Library library;  ///< the kinetics library's exports
    /// The laid-out kinetics call. Its stream holds the initial state: the component flows are
    /// read as the initial amounts [kmol], the attribute values as initial attribute values.
    simhost::KineticsCall call;

    std::vector<std::string> componentNames;
    std::vector<double> molWeights;    ///< [kg/kmol]
    std::vector<double> molarVolumes;  ///< pure-component molar volumes [m^3/kmol]; used when volume is 0
    double volume = 0;                 ///< constant reaction volume [m^3]; 0: see molarVolume
    double molarVolume = 0;            ///< constant molar volume [m^3/kmol]; 0 (and volume 0): ideal mixing
    std::int64_t paragraphId = 0;      ///< the reaction paragraph, for the input-time check; 0: no check

    std::int64_t polymer = 0;                   ///< the polymer component
    std::int64_t nSite = 0;                     ///< site types of the polymer
    std::vector<std::int64_t> polymerSegments;  ///< component of each polymer segment type, in the polymer's order
    std::vector<std::int64_t> monomers;         ///< monomers whose conversion is reported
    std::vector<std::int64_t> monomerSegments;  ///< the segment component each monomer becomes, by monomer
    std::vector<std::int64_t> initiators;       ///< initiators whose per-site attributes are integrated
    /// The reaction set has ASSOCIATION: the D chains are live chains held in associated pairs
    /// (with COUPLING they are coupled arms and not live).
    bool association = false;
    /// The reaction set has COUPLING: the D chains count the coupled chains, which stay live and
    /// stay in the site totals as one chain each.
    bool coupling = false;

    /// Temperature profile: (time [s], temperature [K]) points with increasing times,
    /// interpolated linearly and held constant outside. Empty: the temperature of the stream.
    std::vector<std::pair<double, double>> temperatureProfile;
};

/// One block of attribute values carried in the state.
struct StateBlock {
    std::int64_t component = 0;
    std::string attribute;
    std::size_t streamIndex = 0;  ///< 0-based stream position of value 1
    std::size_t length = 0;
    std::size_t stateIndex = 0;  ///< 0-based state position of value 1
};

class BatchReactor {
public:
    /// Checks the setup, binds the attributes and prepares the library as a host does: fills its
    /// slot table (QELT_IRXNIO) and runs its input-time attribute check (QELT_ZRXNIO), whose
    /// messages land in libraryMessages(). Throws std::invalid_argument with the reason.
    explicit BatchReactor(BatchSetup setup);

    /// Values in the state: the amounts, then the integrated attribute values.
    std::size_t stateSize() const { return initial_.size(); }
    /// The initial state taken from the laid-out call.
    std::vector<double> initialState() const { return initial_; }
    /// Time derivative of the state at time t [s]: component rates [kmol/s] and attribute rates.
    void derivative(double t, std::span<const double> y, std::span<double> ydot);
    /// The library's rates for a state at a given temperature [K]: component rates [kmol/s]
    /// and attribute rates, in the order of the state.
    void rates(double temperature, std::span<const double> y, std::span<double> ydot);

    /// Temperature [K] at time t [s].
    double temperature(double t) const;
    /// Volume of the liquid [m^3] for a state.
    double volume(std::span<const double> y) const;

    std::int64_t componentCount() const { return ncc_; }
    const BatchSetup& setup() const { return setup_; }
    const std::vector<StateBlock>& blocks() const { return blocks_; }

    /// Amount of a component [kmol].
    double amount(std::span<const double> y, std::int64_t component) const;
    /// Conversion of a monomer, (n0 - n)/n0 [-].
    double conversion(std::span<const double> y, std::int64_t monomer) const;
    /// Total mass of all components [kg].
    double totalMass(std::span<const double> y) const;
    /// Value k (1-based) of a component's attribute in the state; attributes the reactor does not
    /// integrate keep their laid-out value. 0 when the component does not carry the attribute.
    double attribute(std::span<const double> y, std::int64_t component, const std::string& name, std::int64_t k) const;
    bool hasAttribute(std::int64_t component, const std::string& name) const;

    /// Chain moments of the polymer's site type m (1-based): the site totals SZMOM, SSFLOW and
    /// SSMOM as the library balances them (an associated pair counts as one chain), live
    /// chains from LSEFLOW, plus DSEFLOW (the ends held in pairs) under ASSOCIATION.
    ChainMoments siteMoments(std::span<const double> y, std::int64_t m) const;
    /// The same summed over all site types.
    ChainMoments overallMoments(std::span<const double> y) const;

    /// Distinct message lines the library emitted so far, trailing blanks removed.
    const std::vector<std::string>& libraryMessages() const { return messages_; }
    /// Number of kinetics calls made.
    long calls() const { return calls_; }

private:
    std::int64_t offset(std::int64_t component, const std::string& name) const;
    const StateBlock* block(std::int64_t component, const std::string& name) const;
    double value(std::span<const double> y, std::int64_t component, const std::string& name, std::int64_t k) const;
    void collectMessages();

    BatchSetup setup_;
    std::int64_t ncc_ = 0;
    std::int64_t nPolySeg_ = 0;
    std::vector<StateBlock> blocks_;
    std::vector<double> initial_;
    std::int64_t mwnOffset_ = 0;
    double initialTemperature_ = 0;
    std::vector<std::string> messages_;
    std::size_t messagesSeen_ = 0;
    long calls_ = 0;
};

}  // namespace qelt::simulate
