// Selection of the reaction phase: its fraction, molar volume and volume, and its mole
// fractions unpacked by component; the fall-back to the total liquid and the by-pass.
#pragma once

#include "driver/driver_state.h"
#include "driver/model_body.h"

namespace qelt::driver {

/// The phase options of the reaction paragraph, by their host codes.
enum class PhaseOption : std::int64_t { Vapor = 1, Liquid = 2, Liquid1 = 3, Liquid2 = 4 };

/// Selects the reaction phase of args.phaseOption into the state and phaseMoleFrac. Returns
/// false when the call stops here: the phase is missing and no fall-back applies; the host's
/// rate arrays are then zero and the by-pass report has been given (when allowed). A phase
/// option outside 1..4 keeps the previous call's phase values and goes on.
bool selectReactionPhase(const BodyArgs& args, DriverState& state);

/// Sets every element of component_rates and attribute_rates to zero.
void zeroHostRates(const BodyArgs& args);

}  // namespace qelt::driver
