// The kinetics entry: what the kinetics routine does before any chemistry. It locates the
// reaction paragraph, finds the polymer definition and its site and segment types, reads the
// list counts and options into module variables, carves the host's work arrays into the 158
// sub-arrays, maps each paragraph segment onto the polymer's segment types and hands all of
// it to the model body.
#pragma once

#include <cstdint>

#include "driver/driver_state.h"
#include "driver/model_body.h"

namespace qelt {

/// The kinetics routine's arguments that the entry and the model body use, as the host
/// passed them (the others are not read). Phases in the order vapor, liquid, liquid-1,
/// liquid-2.
struct IoniArgs {
    double* streamVector = nullptr;                ///< flows, temperature, attribute values
    const std::int64_t* componentCount = nullptr;  ///< NCC
    double* componentRates = nullptr;              ///< out: (NCC) [kmol/s]
    const std::int64_t* paragraphId = nullptr;     ///< the model's reaction paragraph
    const std::int64_t* attributeRateCount = nullptr;
    double* attributeRates = nullptr;        ///< out: (attributeRateCount)
    std::int64_t* intWork = nullptr;         ///< integer work array
    double* realWork = nullptr;              ///< real work array
    std::int64_t* polymerIndex = nullptr;    ///< out: the polymer component
    const std::int64_t* packing1 = nullptr;  ///< the host's packing of the compositions
    const std::int64_t* packing2 = nullptr;
    const double* volume[4] = {};       ///< [m^3]
    const double* fraction[4] = {};     ///< phase fractions [-]
    const double* composition[4] = {};  ///< packed mole fractions
    const double* molarVolume[4] = {};  ///< [m^3/kmol]
};

/// The entry's module variables.
const driver::EntryState& entryState();

using ModelBodyFn = void (*)(BodyArgs&);

/// One kinetics call up to the model body, which it then calls (the library's own unless a
/// test passes another). Without a polymer definition it reports and returns having written
/// nothing the host passed. Allocates nothing.
void kineticsEntry(const IoniArgs& args, ModelBodyFn body = modelBody);

}  // namespace qelt
