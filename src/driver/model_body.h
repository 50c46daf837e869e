// The model body: every step of one kinetics call after the entry has located the paragraph
// and carved the work arrays. It binds the polymer attributes, selects the reaction phase and
// lays out the species vector, gathers the rate parameters and checks the reaction set,
// converts the chain state, calls the rate engine once and assembles the host's rates.
#pragma once

#include <cstdint>

#include "core/counts.h"
#include "core/view.h"
#include "core/work_arrays.h"
#include "paragraph/paragraph.h"

namespace qelt {

/// What the kinetics entry hands to the model body: the host's arguments that the body reads,
/// the paragraph, the counts and options of the call and the carved work arrays.
struct BodyArgs {
    // ---- host arguments (the kinetics routine's own, by their meaning) ----
    /// stream vector, 1-based: flows [kmol/s] 1..NCC, temperature [K] at NCC+2, next state
    /// value at NCC+3, attribute values behind NCC+9 at SHS_LCATT offsets
    double* streamVector = nullptr;
    std::int64_t componentCount = 0;  ///< NCC as the host passed it
    View<double, 1> componentRates;   ///< out: (componentCount) [kmol/s]
    std::int64_t attributeRateCount = 0;
    View<double, 1> attributeRates;          ///< out: (attributeRateCount)
    std::int64_t* polymerIndex = nullptr;    ///< out: receives the polymer component
    const std::int64_t* packing1 = nullptr;  ///< handed to SHS_UNPACK
    const std::int64_t* packing2 = nullptr;  ///< handed to SHS_UNPACK

    /// Per phase, in the order vapor, liquid, liquid-1, liquid-2.
    struct Phase {
        const double* volume = nullptr;       ///< [m^3]
        const double* fraction = nullptr;     ///< phase fraction [-]
        const double* composition = nullptr;  ///< packed mole fractions
        const double* molarVolume = nullptr;  ///< [m^3/kmol]
    };
    Phase phases[4];

    // ---- paragraph ----
    ParagraphBlocks paragraph;
    std::int64_t headerWord5 = 0;  ///< handed on, not interpreted
    std::int64_t headerWord7 = 0;  ///< handed on, not interpreted

    // ---- counts and options of the call (module state of the entry) ----
    Counts counts;                 ///< negative list counts already taken as 0
    std::int64_t phaseOption = 0;  ///< 1 vapor, 2 liquid, 3 liquid-1, 4 liquid-2
    bool noPhaseWarning = false;   ///< no warning when liquid-1 or liquid-2 is missing
    bool useTotalLiquid = false;   ///< fall back to the total liquid then

    // ---- work arrays ----
    WorkArrays ws;

    /// stream vector element k (1-based).
    double& stream(std::int64_t k) const { return streamVector[k - 1]; }
};

void modelBody(BodyArgs& args);

}  // namespace qelt
