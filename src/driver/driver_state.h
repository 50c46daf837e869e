// What the library keeps from one kinetics call to the next: the entry's module variables
// (the last call's counts and options), the reaction phase's values, which a phase option
// outside 1..4 reuses, and the COUPLING flag. Everything else of a call passes between its
// steps as arguments.
#pragma once

#include <cstdint>

namespace qelt::driver {

/// Module variables of the kinetics entry; they keep the values of the last call that set
/// them. Logical words are all bits set (true) or 0.
struct EntryState {
    std::int64_t paragraphLoc = 0;  ///< header word k is DMS_PLEX word paragraphLoc + k
    std::int64_t realBlockLoc = 0;  ///< real-block word 1 is DMS_PLEX word realBlockLoc
    std::int64_t headerWord5 = 0;
    std::int64_t headerWord7 = 0;
    std::int64_t polymerDefId = 0;  ///< polymer definition record; 0 or less: no polymer
    std::int64_t segListId = 0;     ///< the polymer's segment-type list record
    std::int64_t siteListId = 0;    ///< the polymer's site-type list record
    std::int64_t nPolySeg = 0;      ///< segment types of the polymer
    std::int64_t nSite = 0;         ///< site types of the polymer
    std::int64_t nAssocInit = 0;
    std::int64_t nInit = 0;
    std::int64_t nCoInit = 0;
    std::int64_t nExchAgent = 0;
    std::int64_t nTransAgent = 0;
    std::int64_t nTermAgent = 0;
    std::int64_t nMon = 0;
    std::int64_t nSeg = 0;
    std::int64_t nPolymerEntries = 0;  ///< length of the polymer's species group: 1
    std::int64_t phaseOption = 0;      ///< 1 vapor, 2 liquid, 3 liquid-1, 4 liquid-2
    std::int64_t noPhaseWarning = 0;   ///< logical: no warning when liquid-1 or -2 is missing
    std::int64_t useTotalLiquid = 0;   ///< logical: fall back to the total liquid then
};

struct DriverState {
    EntryState entry;
    /// beta: fraction of the reaction phase [-]
    double phaseFraction = 0;
    /// Vm: molar volume of the reaction phase [m^3/kmol]
    double phaseMolarVolume = 0;
    /// V: volume of the reaction phase [m^3]; multiplies every rate
    double phaseVolume = 0;
    /// COUPLING is present in the reaction set; cleared at the start of every call
    bool siteCouplingFlag = false;
};

/// The one instance, zero when the library is loaded.
DriverState& driverState();

}  // namespace qelt::driver
