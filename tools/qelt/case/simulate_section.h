// The case file's "simulate" section: the batch reactor's volume model and temperature profile.
// The case reader keeps the section as data (Case::sections); `qelt simulate` reads it here.
//
//   simulate:
//     volume: 1.5 m^3               # constant reaction volume, or
//     molar-volume: 0.11 m^3/kmol   # constant molar volume; neither: ideal mixing of the
//                                   # components' molar volumes
//     temperature-profile:          # piecewise linear, held before the first and after the
//       - {time: 0 s, temperature: 40 degC}      # last point; none: the stream temperature
//       - {time: 30 min, temperature: 60 degC}
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "case/case.h"

namespace qelt::tool {

/// The reactor model a case asks for.
struct ReactorSettings {
    std::optional<double> volume;                               ///< constant volume [m^3]
    std::optional<double> molarVolume;                          ///< constant molar volume [m^3/kmol]
    std::vector<std::pair<double, double>> temperatureProfile;  ///< (time [s], temperature [K])
};

/// Reads the case's "simulate" section (all of it optional). Throws CaseError at the
/// offending entry.
ReactorSettings readReactorSettings(const Case& c);

}  // namespace qelt::tool
