// The engine's arguments taken from the work sub-arrays of the call, and the one call of the
// rate engine.
#pragma once

#include "core/counts.h"
#include "driver/driver_state.h"
#include "engine/engine.h"
#include "paragraph/workspace.h"

namespace qelt::driver {

/// Points every view of the engine's arguments at its work sub-array and sets the scalars
/// (temperature, polymerMolWeight, siteCouplingFlag) and counts from the call.
EngineArgs engineArgsFrom(const Counts& counts, const Workspace& ws, const DriverState& state);

/// Calls the rate engine once with the arguments of this call.
void callRateEngine(const Counts& counts, const Workspace& ws, const DriverState& state);

}  // namespace qelt::driver
