// The case file's "recipe" section (case/recipe.h shows its form), read with the case reader's
// helpers: every error names the file, line and column, and units are converted while reading.
#pragma once

#include "case/case.h"
#include "case/recipe.h"
#include "case/simulate_section.h"

namespace qelt::tool {

/// Reads the case's "recipe" section; a case without one has an empty recipe. `settings` (the
/// simulate section) is checked against it: a tank's volume is the reactor's volume, and a
/// temperature profile excludes an energy balance. Throws CaseError at the offending entry.
Recipe readRecipe(const Case& c, const ReactorSettings& settings);

}  // namespace qelt::tool
