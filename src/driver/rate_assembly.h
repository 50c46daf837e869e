// Assembly of the engine's rates (per unit volume of the reaction phase) into the host's
// component-rate and attribute-rate arrays: times the phase volume, at the host's indices.
#pragma once

#include "driver/attributes.h"
#include "driver/driver_state.h"
#include "driver/model_body.h"

namespace qelt::driver {

/// Writes component_rates and attribute_rates from compRate and the engine's rate arrays.
/// Attribute value k of an attribute at offset a gets attribute_rates(a - NCC - 9 + k); a
/// segment-and-site value sits at k = p + nPolySeg (m - 1) for polymer segment type p.
void assembleRates(const BodyArgs& args, const PolymerAttributes& attrs, const DriverState& state);

}  // namespace qelt::driver
