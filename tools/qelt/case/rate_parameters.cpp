/*
 * Turns the text of a single rate parameter into a number in the library's units, and evaluates
 * the rate constants those numbers give. readRateParameter chooses the rule by parameter and turns
 * the unit and text errors into RateParameterError, so a caller has one type to catch and can add
 * its own position. rateConstantProblem works on a case already read, since it needs the reactions
 * together with the stream temperature.
 */
#include "case/rate_parameters.h"

#include <cstdio>

#include "case/node_reader.h"
#include "case/section_readers.h"
#include "case/units.h"
#include "core/arrhenius.h"

namespace qelt::tool {

const char* rateParameterName(RateParameter p)
{
    switch (p) {
    case RateParameter::K0: return "the pre-exponential factor k0";
    case RateParameter::E: return "the activation energy E";
    case RateParameter::Tref: return "the reference temperature Tref";
    case RateParameter::ReverseK0: return "the reverse pre-exponential factor k0";
    case RateParameter::ReverseE: return "the reverse activation energy E";
    }
    return "?";
}

const char* rateParameterKey(RateParameter p)
{
    switch (p) {
    case RateParameter::K0: return "k0";
    case RateParameter::E: return "E";
    case RateParameter::Tref: return "Tref";
    case RateParameter::ReverseK0: return "reverse.k0";
    case RateParameter::ReverseE: return "reverse.E";
    }
    return "?";
}

// The test excludes the two k0 parameters, so a new enumerator counts as having a unit until it is
// named here.
bool rateParameterHasUnit(RateParameter p) { return p != RateParameter::K0 && p != RateParameter::ReverseK0; }

double readRateParameter(RateParameter p, const std::string& text)
{
    const std::string what = rateParameterName(p);
    try {
        switch (p) {
        case RateParameter::K0:
        case RateParameter::ReverseK0: {
            const double v = numberFromText(text, what);
            // Zero passes, so a reaction can be switched off by its k0; a value such as -0.5 is
            // refused.
            if (v < 0) throw ValueTextError("expected " + what + " (a number not below 0), found " + quoted(text));
            return v;
        }
        case RateParameter::E:
        case RateParameter::ReverseE: return parseQuantity(text, Quantity::ActivationEnergy);
        case RateParameter::Tref: {
            const double v = parseQuantity(text, Quantity::Temperature);
            // Written as a negated comparison so that a NaN is refused along with zero and
            // negative values.
            if (!(v > 0)) throw ValueTextError("expected " + what + " above 0, found " + quoted(text));
            return v;
        }
        }
    } catch (const UnitError& e) {
        // The text of a UnitError gets the parameter's name put before it; the ValueTextErrors
        // thrown above already name it, so theirs passes on unchanged below.
        throw RateParameterError(what + ": " + e.what());
    } catch (const ValueTextError& e) {
        throw RateParameterError(e.what());
    }
    // Reached only by a value outside the enumerators, since each case above returns or throws.
    throw RateParameterError("unknown rate parameter");
}

double referenceTemperature(const Reaction& r) { return r.Tref ? *r.Tref : arrhenius::kNoReferenceTemperature; }

double rateConstantAt(const Reaction& r, bool reverse, double temperature)
{
    const RateConstant& k = reverse ? r.reverse : r.forward;
    // Both directions use the reaction's one Tref: a reverse constant has its own k0 and E but no
    // reference temperature of its own.
    return arrhenius::rateConstant(k.k0, k.E, referenceTemperature(r), temperature);
}

std::optional<RateConstantProblem> rateConstantProblem(const Case& c)
{
    // Only the stream temperature is tested; a rate constant at another temperature is not judged
    // here.
    const auto excess = excessiveRateConstant(c, c.stream.temperature);
    if (!excess) return std::nullopt;
    char temperature[32];
    std::snprintf(temperature, sizeof temperature, "%g", c.stream.temperature);
    return RateConstantProblem{excess->reaction, excess->reverse, excess->largeExponent,
                               "at the stream temperature (" + std::string(temperature) + " K), "
                                   + describe(*excess, c) + ": check k0 and E"};
}

}  // namespace qelt::tool
