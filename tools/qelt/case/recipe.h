// A reactor recipe, as the case file's "recipe" section gives it: what is added to the reactor
// and when (charges and feeds), whether it is a continuous stirred tank with an inlet stream,
// and how its temperature is set (held, or an energy balance with its heats and heat
// capacities). Plain C++ values only, in the library's units, converted while reading:
// amounts in kmol, molar flows in kmol/s, times in s, temperatures in K, volumes in m^3,
// volumetric flows in m^3/s, concentrations in kmol/m^3, heats of polymerization in J/kmol,
// heat capacities in J/(kg K), heat-transfer coefficients times area in W/K.
//
//   recipe:
//     charges:                          # added at once, in the order of their times
//       - {time: 30 min, component: BD, amount: 2.0 kmol, temperature: 25 degC}
//     feeds:                            # fed at a constant rate over a window
//       - {component: STY, mass-rate: 0.5 kg/min, from: 0 s, to: 2 h, temperature: 20 degC}
//     tank:                             # a continuous stirred tank (overflow)
//       volume: 2 m^3
//       inlet: {residence-time: 30 min, temperature: 40 degC,
//               concentrations: {STY: 1.0 kmol/m^3, NBULI: 2 mol/m^3, CYCLOHEXANE: 7.5 kmol/m^3}}
//     energy-balance:                   # none: the temperature is held (or profiled)
//       mode: jacket                    # adiabatic or jacket
//       UA: 5 kW/K
//       coolant: 20 degC
//       heats-of-polymerization: {STY: -73 kJ/mol}
//       heat-capacities: {STY: 1.74 kJ/(kg K), CYCLOHEXANE: 1.85 kJ/(kg K), PS: 1.2 kJ/(kg K)}
#pragma once

#include "case/case.h"

#include <limits>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qelt::tool {

/// An amount of one component added at once.
struct Charge {
    double time = 0;  ///< [s]
    std::string component;
    double amount = 0;                  ///< [kmol]; a mass is converted with the component's MW
    std::optional<double> temperature;  ///< of the charge [K]; none: the reactor's temperature
    SourceLocation where;
};

/// One component fed at a constant molar rate over the window [start, end).
struct Feed {
    std::string component;
    double rate = 0;   ///< [kmol/s]; a mass rate is converted with the component's MW
    double start = 0;  ///< [s]
    double end = std::numeric_limits<double>::infinity();  ///< [s]; infinity: to the end of the run
    std::optional<double> temperature;                     ///< of the feed [K]; none: the reactor's temperature
    SourceLocation where;
};

/// The inlet stream of a continuous tank. The outlet leaves at the tank's composition and
/// temperature, with the volumetric flow that keeps the tank's volume: the inlet's flow plus
/// the volume of whatever the feeds add.
struct TankInlet {
    double flow = 0;  ///< volumetric flow [m^3/s] (from the residence time: volume / time)
    /// Concentrations by component name [kmol/m^3]; the molar inflow of c is flow * C_c.
    std::vector<std::pair<std::string, double>> concentrations;
    std::optional<double> temperature;  ///< [K]; none: the reactor's temperature
    SourceLocation where;
};

/// A continuous stirred tank of constant liquid volume.
struct Tank {
    double volume = 0;  ///< [m^3]
    TankInlet inlet;
    SourceLocation where;
};

/// How the reactor's temperature is found.
enum class ThermalMode {
    Held,       ///< the stream's temperature, or the simulate section's profile
    Adiabatic,  ///< energy balance, no heat exchanged with the surroundings
    Jacket,     ///< energy balance with a jacket: heat flow UA (T_coolant - T) into the contents
};

/// The energy balance's data. Its heats and heat capacities are constant.
struct EnergyBalance {
    ThermalMode mode = ThermalMode::Held;
    double ua = 0;       ///< heat-transfer coefficient times area [W/K] (jacket)
    double coolant = 0;  ///< coolant temperature [K] (jacket)
    /// Heat of polymerization dH of each monomer by name [J/kmol], negative when heat is
    /// released; monomer that turns into polymer releases -dH per kmol.
    std::map<std::string, double> heatsOfPolymerization;
    /// Heat capacity per unit mass of each component by name [J/(kg K)]; the contents' heat
    /// capacity is the mass-weighted sum.
    std::map<std::string, double> heatCapacities;
    SourceLocation where;
};

struct Recipe {
    std::vector<Charge> charges;  ///< in order of time (the order of the file among equal times)
    std::vector<Feed> feeds;
    std::optional<Tank> tank;
    EnergyBalance energy;
    SourceLocation where;

    bool empty() const { return charges.empty() && feeds.empty() && !tank && energy.mode == ThermalMode::Held; }
};

}  // namespace qelt::tool
