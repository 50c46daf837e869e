// Checks of the rates a kinetics library returned, made before the tool prints them: every
// rate finite, or an error that names the first one that is not and the input most likely to
// have caused it; and a warning when a library returns zero for every rate although the case
// holds a reaction that must give one.
#pragma once

#include <optional>
#include <string>

#include "case/case.h"
#include "library/rates.h"

namespace qelt::tool {

/// Rate constant k = k0 exp(-(E/R)(1/T - 1/Tref)) of a reaction's forward direction at the
/// temperature T [K], the library's own (rateConstantAt, core/arrhenius.h); without Tref the
/// plain Arrhenius form. Not finite when the exponential overflows and k0 is not zero.
double forwardRateConstant(const Reaction& r, double temperature);

/// The first rate of the result that is not finite, described with its value, e.g.
/// "the rate of component 'STY' is nan" or "the rate of attribute LSEFLOW (site 1, segment
/// STY-SEG) of 'PS' is inf"; nullopt when every rate is finite.
std::optional<std::string> firstNonFiniteRate(const RatesResult& result);

/// The input of the case most likely to make a rate not finite: the first, in this order, of
/// a temperature that is not finite or not above 0; a reaction whose rate constant at the
/// stream's temperature is not finite or above kSuspectMagnitude (named with its position);
/// a molecular weight, molar volume, amount, phase value or attribute value that is not finite
/// or whose magnitude is above kSuspectMagnitude (the product of two such values overflows);
/// a molar volume of a present phase below 1 / kSuspectMagnitude (concentrations overflow).
/// "no single input stands out" when there is none.
std::string likelyCauseOfNonFiniteRates(const Case& c);

/// Magnitude above which an input is suspect when a rate is not finite.
inline constexpr double kSuspectMagnitude = 1e100;

/// Throws std::runtime_error when a rate of the result is not finite, naming that rate, its
/// value and the likely cause in the case; nothing is printed then.
void requireFiniteRates(const Case& c, const RatesResult& result);

/// A reaction of the case that must give a non-zero rate whatever the chain state: one of the
/// initiation families whose reactants are all components (init-dissoc, ion-formation,
/// direct-initiation), with a rate constant between 1e-100 and 1e100 at the stream's
/// temperature and every reactant present in the stream (amount above 1e-100, and in the
/// reaction phase's composition when the case gives one), the reaction phase present
/// (fraction above 0, molar volume given or mixable). Described with its position; nullopt
/// when the case has none.
std::optional<std::string> reactionThatMustGiveRates(const Case& c);

/// The warning's text, for a reaction as reactionThatMustGiveRates describes it and the
/// library file that ran.
std::string computesNothingWarning(const std::string& reaction, const std::string& library);

/// The warning for a result of nothing but zero rates and no message from the library, when
/// reactionThatMustGiveRates finds one; nullopt otherwise.
std::optional<std::string> zeroRatesWarning(const Case& c, const RatesResult& result);

}  // namespace qelt::tool
