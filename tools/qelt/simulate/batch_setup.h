// From a case to a batch reactor: the adapter from a laid-out case and its simulate section
// (case/simulate_section.h) to a BatchSetup.
#pragma once

#include "case/case.h"
#include "case/simulate_section.h"
#include "library/layout.h"
#include "simulate/reactor.h"

namespace qelt::simulate {

/// The reactor for a laid-out case: amounts and attribute values of the case's stream as the
/// initial state, the volume model and temperature profile of the settings. Without a volume
/// setting the volume mixes ideally when every component has a molar volume, or else takes the
/// molar volume given for the reaction phase in the stream. Throws std::invalid_argument
/// when the volume cannot be formed or the case reacts in the vapor.
BatchSetup batchSetupFromCase(const tool::Case& c, tool::LaidCase laid, simhost::Library library,
                              const tool::ReactorSettings& settings);

}  // namespace qelt::simulate
