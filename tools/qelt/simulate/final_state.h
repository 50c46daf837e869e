// The state a run ends in, as a case file that `qelt rates` and `qelt simulate` read again, so
// that a run can be continued. It is the original case's text with three top-level sections
// replaced, everything else (components, reactions, comments and sources) kept as written:
//   - stream: the temperature, every amount and every attribute value at the end, the reaction
//     phase with the contents' volume;
//   - simulate: the volume model, and what remains of a temperature profile, from 0;
//   - recipe: what remains of the recipe, shifted so that the new case starts at 0: charges at
//     or after the end, feeds still running or to come, the tank and the energy balance.
// Values are written in the library's units with the unit stated, at full precision.
#pragma once

#include "case/case.h"
#include "simulate/vessel.h"

#include <span>
#include <string>

namespace qelt::simulate {

/// The text of the continued case. `originalText` is the case file as read; `until` the end
/// time [s] of the run and `y` the vessel's state there. Throws std::invalid_argument when the
/// original is not a map of sections written in block style (whose sections can be replaced).
std::string finalStateCase(const std::string& originalText, const tool::Case& c, const Vessel& vessel, double until,
                           std::span<const double> y);

}  // namespace qelt::simulate
