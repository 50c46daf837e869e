// From a case to a batch reactor: the case file's "simulate" section (the reactor's volume
// model and temperature profile) and the adapter from a laid-out case to a BatchSetup.
//
//   simulate:
//     volume: 1.5 m^3               # constant reaction volume, or
//     molar-volume: 0.11 m^3/kmol   # constant molar volume; neither: ideal mixing of the
//                                   # components' molar volumes
//     temperature-profile:          # piecewise linear, held before the first and after the
//       - {time: 0 s, temperature: 40 degC}      # last point; none: the stream temperature
//       - {time: 30 min, temperature: 60 degC}
#pragma once

#include "case.h"
#include "layout.h"
#include "reactor.h"

#include <optional>
#include <utility>
#include <vector>

namespace qelt::simulate {

/// The reactor model a case asks for.
struct ReactorSettings {
    std::optional<double> volume;       ///< constant volume [m^3]
    std::optional<double> molarVolume;  ///< constant molar volume [m^3/kmol]
    std::vector<std::pair<double, double>> temperatureProfile;  ///< (time [s], temperature [K])
};

/// Reads the case's "simulate" section (all of it optional). Throws tool::CaseError at the
/// offending entry.
ReactorSettings readReactorSettings(const tool::Case& c);

/// The reactor for a laid-out case: amounts and attribute values of the case's stream as the
/// initial state, the volume model and temperature profile of the settings. Without a volume
/// setting the volume mixes ideally when every component has a molar volume, or else takes the
/// molar volume given for the reaction phase in the stream. Throws std::invalid_argument
/// when the volume cannot be formed or the case reacts in the vapor.
BatchSetup batchSetupFromCase(const tool::Case& c, tool::LaidCase laid, simhost::Library library,
                            const ReactorSettings& settings);

}  // namespace qelt::simulate
