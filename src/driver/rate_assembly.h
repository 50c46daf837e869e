// Assembly of the engine's rates (per unit volume of the reaction phase) into the host's
// component-rate and attribute-rate arrays: times the phase volume, at the host's indices.
#pragma once

#include "driver/model_body.h"
#include "inputs/attributes.h"
#include "inputs/chain_state.h"

namespace qelt::driver {

/// Writes component_rates and attribute_rates from compRate and the engine's rate arrays.
/// Attribute value k of an attribute at offset a gets attribute_rates(a - NCC - 9 + k); a
/// segment-and-site value sits at k = p + nPolySeg (m - 1) for polymer segment type p. The
/// rates are per unit volume times phaseVolume [m^3]; the polymer's rate is formed on
/// polymerMolWeight [kg/kmol].
void assembleRates(const BodyArgs& args, const inputs::PolymerAttributes& attrs,
                   const inputs::InitiatorOffsets& initiator, double phaseVolume, double polymerMolWeight);

}  // namespace qelt::driver
