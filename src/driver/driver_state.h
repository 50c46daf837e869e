// The model body's module variables: the scalars of the current kinetics call that outlive
// a single step, and the few that carry over from one call to the next.
#pragma once

#include <cstdint>

namespace qelt::driver {

struct DriverState {
    /// temperature of the stream [K], stream vector element NCC+2
    double temperature = 0;
    /// the stream's next state value, element NCC+3; handed on, never interpreted
    double nextStateValue = 0;
    /// beta: fraction of the reaction phase [-]; kept for a phase option outside 1..4
    double phaseFraction = 0;
    /// Vm: molar volume of the reaction phase [m^3/kmol]; kept for a phase option outside 1..4
    double phaseMolarVolume = 0;
    /// V: volume of the reaction phase [m^3]; multiplies every rate; kept likewise
    double phaseVolume = 0;
    /// molecular weight on which the polymer's mass balance is formed [kg/kmol]
    double polymerMolWeight = 0;
    /// COUPLING is present in the reaction set; cleared at the start of every call
    bool siteCouplingFlag = false;
    /// offsets of P0FLOW, PT0FLOW and CIONFLOW of the last initiator examined (0: absent)
    std::int64_t p0FlowOffset = 0;
    std::int64_t pt0FlowOffset = 0;
    std::int64_t cionFlowOffset = 0;
};

/// The one instance, zero when the library is loaded.
DriverState& driverState();

}  // namespace qelt::driver
