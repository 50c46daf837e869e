// The kinetics entry: what the kinetics routine does before any chemistry. It locates the
// reaction paragraph, finds the polymer definition and its site and segment types, reads the
// list counts and options into module variables, carves the host's work arrays into the 158
// sub-arrays, maps each paragraph segment onto the polymer's segment types and hands all of
// it to the model body.
#pragma once

#include <cstdint>

#include "driver/model_body.h"

namespace qelt {

/// The kinetics routine's arguments that the entry and the model body use, as the host
/// passed them (the others are not read). Phases in the order vapor, liquid, liquid-1,
/// liquid-2.
struct IoniArgs {
    double* streamVector = nullptr;                 ///< flows, temperature, attribute values
    const std::int64_t* componentCount = nullptr;   ///< NCC
    double* componentRates = nullptr;               ///< out: (NCC) [kmol/s]
    const std::int64_t* paragraphId = nullptr;      ///< the model's reaction paragraph
    const std::int64_t* attributeRateCount = nullptr;
    double* attributeRates = nullptr;               ///< out: (attributeRateCount)
    std::int64_t* intWork = nullptr;                ///< integer work array
    double* realWork = nullptr;                     ///< real work array
    std::int64_t* polymerIndex = nullptr;           ///< out: the polymer component
    const std::int64_t* packing1 = nullptr;         ///< the host's packing of the compositions
    const std::int64_t* packing2 = nullptr;
    const double* volume[4] = {};                   ///< [m^3]
    const double* fraction[4] = {};                 ///< phase fractions [-]
    const double* composition[4] = {};              ///< packed mole fractions
    const double* molarVolume[4] = {};              ///< [m^3/kmol]
};

/// Module variables of the entry; they keep the values of the last call that set them.
/// Logical words are all bits set (true) or 0.
struct EntryState {
    std::int64_t paragraphLoc = 0;    ///< header word k is DMS_PLEX word paragraphLoc + k
    std::int64_t realBlockLoc = 0;    ///< real-block word 1 is DMS_PLEX word realBlockLoc
    std::int64_t locateExtra = 0;     ///< third answer of the paragraph location, never read
    std::int64_t headerWord5 = 0;
    std::int64_t headerWord7 = 0;
    std::int64_t polymerDefId = 0;    ///< polymer definition record; 0 or less: no polymer
    std::int64_t segListId = 0;       ///< the polymer's segment-type list record
    std::int64_t siteListId = 0;      ///< the polymer's site-type list record
    std::int64_t nPolySeg = 0;        ///< segment types of the polymer
    std::int64_t nSite = 0;           ///< site types of the polymer
    std::int64_t nAssocInit = 0;
    std::int64_t nInit = 0;
    std::int64_t nCoInit = 0;
    std::int64_t nExchAgent = 0;
    std::int64_t nTransAgent = 0;
    std::int64_t nTermAgent = 0;
    std::int64_t nMon = 0;
    std::int64_t nSeg = 0;
    std::int64_t nPolymerEntries = 0; ///< length of the polymer's species group: 1
    std::int64_t phaseOption = 0;     ///< 1 vapor, 2 liquid, 3 liquid-1, 4 liquid-2
    std::int64_t noPhaseWarning = 0;  ///< logical: no warning when liquid-1 or -2 is missing
    std::int64_t useTotalLiquid = 0;  ///< logical: fall back to the total liquid then
};

/// The entry's module variables.
const EntryState& entryState();

using ModelBodyFn = void (*)(const BodyArgs&);

/// One kinetics call up to the model body, which it then calls (the library's own unless a
/// test passes another). Without a polymer definition it reports and returns having written
/// nothing the host passed. Allocates nothing.
void kineticsEntry(const IoniArgs& args, ModelBodyFn body = modelBody);

}  // namespace qelt
