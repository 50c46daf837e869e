// The rate parameters of a reaction, k = k0 exp(-(E/R)(1/T - 1/Tref)), and the values each may
// take: one set of rules for a case file's reactions (the reader) and for a value changed in a
// case already read (the Python package's set_reaction), so that both refuse the same values
// with the same words.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>

#include "case/case.h"

namespace qelt::tool {

enum class RateParameter { K0, E, Tref, ReverseK0, ReverseE };

/// The parameter as the reader's messages name it: "the pre-exponential factor k0", ...
const char* rateParameterName(RateParameter p);
/// Its key in a reaction's map: k0, E, Tref, and reverse.k0, reverse.E.
const char* rateParameterKey(RateParameter p);
/// Whether its value is a number with an optional unit (E, Tref), not a plain number (k0).
bool rateParameterHasUnit(RateParameter p);

/// A value a rate parameter does not take; what() is the reader's message, without a position.
class RateParameterError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

/// The value of `text`, the parameter's value as a case file writes it, in the library's units:
/// k0 a finite number from 0 to 1e35 (the host's largest value); E a number with an optional
/// unit from -1e10 to 1e10 J/kmol; Tref a number with an optional unit, a temperature from 1 to
/// 10000 K. Throws RateParameterError.
double readRateParameter(RateParameter p, const std::string& text);

/// The reference temperature the library takes for the reaction [K]: its Tref, or
/// arrhenius::kNoReferenceTemperature (core/arrhenius.h) where it gives none, as it is laid out.
double referenceTemperature(const Reaction& r);

/// The reaction's forward (reverse) rate constant at `temperature` [K], by the library's law
/// (core/arrhenius.h): the bits the engine gives it. Not finite where the exponential
/// overflows and k0 is not zero.
double rateConstantAt(const Reaction& r, bool reverse, double temperature);

/// Why the rate constants of the case cannot be held at the stream temperature, in the
/// reader's words ("at the stream temperature (T K), the rate constant of ... : check k0 and
/// E"), with the reaction, the constant and whether E (not k0) makes it large; nothing when
/// every constant is at most the host's largest value.
struct RateConstantProblem {
    std::size_t reaction;
    bool reverse;
    bool largeExponent;
    std::string text;
};
std::optional<RateConstantProblem> rateConstantProblem(const Case& c);

}  // namespace qelt::tool
