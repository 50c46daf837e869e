// Checks of the returned rates: finite, and not all zero where the case must give some.
#include "library/rate_checks.h"

#include "case/rate_parameters.h"

#include <fmt/format.h>

#include <cmath>
#include <stdexcept>
#include <vector>

namespace qelt::tool {

namespace {

std::string position(const SourceLocation& where)
{
    // A line of 0 or below means that no position within the text is known; the file alone is
    // named then, and nothing at all when it is empty too.
    if (where.line <= 0) return where.file.empty() ? std::string() : " in " + where.file;
    return fmt::format(" at {}:{}:{}", where.file, where.line, where.column);
}

// A value that is not finite, as a word (the sign of a NaN means nothing).
const char* nonFinite(double v) { return std::isnan(v) ? "nan" : v > 0 ? "inf" : "-inf"; }

// The limit itself passes: 1e100 is not suspect, a larger magnitude of either sign is. NaN
// compares false with everything, so isfinite has to catch it.
bool suspect(double v) { return !std::isfinite(v) || std::fabs(v) > kSuspectMagnitude; }

// Joins just the parts that the label has. A dyad of A and B without a site reads "(segments
// A/B)", and a label with neither site nor segment gets no parentheses.
std::string describeLabel(const AttributeLabel& l)
{
    std::vector<std::string> parts;
    if (l.site) parts.push_back("site " + std::to_string(l.site));
    if (!l.segment.empty())
        parts.push_back(l.partnerSegment.empty() ? "segment " + l.segment
                                                 : "segments " + l.segment + "/" + l.partnerSegment);
    std::string where;
    // The first part opens the parenthesis and the later ones add a comma, so an empty text
    // afterwards means there is nothing to close.
    for (const auto& p : parts) where += (where.empty() ? " (" : ", ") + p;
    if (!where.empty()) where += ")";
    return "attribute " + l.attribute + where + " of '" + l.component + "'";
}

// Adds up each entry that carries the name. A name the stream does not list gives 0, which
// present() takes as absent.
double amountOf(const Case& c, const std::string& name)
{
    double total = 0;
    for (const auto& [component, amount] : c.stream.amounts)
        if (component == name) total += amount;
    return total;
}

// Present in the stream and, when the reaction phase has a composition of its own, in it.
bool present(const Case& c, const PhaseState& phase, const std::string& name)
{
    // Negating the comparison makes a NaN amount count as absent; "amount <= 1e-100" would let it
    // through.
    if (!(amountOf(c, name) > 1e-100)) return false;
    if (!phase.composition) return true;
    const auto it = phase.composition->find(name);
    return it != phase.composition->end() && it->second > 1e-100;
}

// The reactants of the families whose rate needs no chain state: components only.
std::vector<std::string> componentReactants(const Reaction& r)
{
    // An empty list tells reactionThatMustGiveRates that the reaction proves nothing about the
    // rates, so a family added to the switch must list every reactant its rate depends on.
    switch (r.type) {
    case ReactionType::InitDissoc: return {r.associatedInitiator};
    case ReactionType::IonFormation:
        return r.usesCoInitiator ? std::vector<std::string>{r.initiator, r.coInitiator}
                                 : std::vector<std::string>{r.initiator};
    case ReactionType::DirectInitiation: return {r.initiator, r.monomer};
    default: return {};
    }
}

}  // namespace

double forwardRateConstant(const Reaction& r, double temperature) { return rateConstantAt(r, false, temperature); }

// Looks through the component rates before the attribute rates and stops at the first bad one, so
// the message names one rate even when many are bad.
std::optional<std::string> firstNonFiniteRate(const RatesResult& result)
{
    for (const auto& [name, rate] : result.componentRates)
        if (!std::isfinite(rate)) return fmt::format("the rate of component '{}' is {}", name, nonFinite(rate));
    for (const auto& a : result.attributeRates)
        if (!std::isfinite(a.rate))
            return fmt::format("the rate of {} is {}", describeLabel(a.label), nonFinite(a.rate));
    return std::nullopt;
}

// Returns at the first hit, so the order of the blocks decides which input gets the blame when
// several are suspect. The text is a clause without a full stop, because requireFiniteRates puts
// it in the middle of its own sentence.
std::string likelyCauseOfNonFiniteRates(const Case& c)
{
    const double T = c.stream.temperature;
    // The temperature has to be ruled out first: the rate constants below are evaluated at it, and
    // a bad one would put the blame on a reaction whose own parameters are fine.
    if (!std::isfinite(T) || !(T > 0)) return fmt::format("the stream's temperature is {} K", T);
    for (const Reaction& r : c.reactions) {
        const double k = forwardRateConstant(r, T);
        // The forward direction is judged by its constant at T, the reverse one by its k0 alone.
        // When both are suspect, the forward value is the one shown.
        if (suspect(k) || suspect(r.reverse.k0))
            return fmt::format("the {} reaction{} has a rate constant of {:g} at {:g} K (k0 {:g}, E {:g} J/kmol)",
                               reactionTypeName(r.type), position(r.where), suspect(k) ? k : r.reverse.k0, T,
                               r.forward.k0, r.forward.E);
    }
    for (const Component& comp : c.components) {
        if (suspect(comp.molWeight))
            return fmt::format("component '{}'{} has a molecular weight of {:g} kg/kmol", comp.name,
                               position(comp.where), comp.molWeight);
        // The molar volume is optional; a component without one is passed over here, not reported.
        if (comp.molarVolume && suspect(*comp.molarVolume))
            return fmt::format("component '{}'{} has a molar volume of {:g} m^3/kmol", comp.name, position(comp.where),
                               *comp.molarVolume);
    }
    for (const auto& [name, amount] : c.stream.amounts)
        if (suspect(amount)) return fmt::format("the stream's amount of '{}' is {:g} kmol", name, amount);
    // PhaseKind counts from 1 and the phases array from 0, hence p + 1 for the name.
    for (int p = 0; p < 4; ++p) {
        const PhaseState& ph = c.stream.phases[p];
        const char* name = phaseName(static_cast<PhaseKind>(p + 1));
        if (suspect(ph.fraction) || suspect(ph.volume))
            return fmt::format("the {} phase has a fraction of {:g} and a volume of {:g} m^3", name, ph.fraction,
                               ph.volume);
        // A tiny molar volume is as harmful as a huge one, since concentrations divide by it:
        // 1e-120 m^3/kmol gives 1e120 kmol/m^3. Zero is caught as well. The lower limit is applied
        // just to a phase with a fraction above 0.
        if (ph.molarVolume
            && (suspect(*ph.molarVolume) || (ph.fraction > 0 && std::fabs(*ph.molarVolume) < 1.0 / kSuspectMagnitude)))
            return fmt::format("the {} phase has a molar volume of {:g} m^3/kmol", name, *ph.molarVolume);
        if (ph.composition)
            for (const auto& [component, x] : *ph.composition)
                if (suspect(x)) return fmt::format("the {} phase's mole fraction of '{}' is {:g}", name, component, x);
    }
    // The message counts values from 1, so values[0] is reported as value 1.
    for (const AttributeValues& a : c.stream.attributes)
        for (std::size_t k = 0; k < a.values.size(); ++k)
            if (suspect(a.values[k]))
                return fmt::format("value {} of attribute {} of '{}' is {:g}", k + 1, a.attribute, a.component,
                                   a.values[k]);
    return "no single input stands out";
}

// The message says that no rates were printed, which holds only if the caller runs this check
// before it writes any output.
void requireFiniteRates(const Case& c, const RatesResult& result)
{
    if (const auto bad = firstNonFiniteRate(result))
        throw std::runtime_error(*bad + "; the likely cause: " + likelyCauseOfNonFiniteRates(c)
                                 + " (no rates were printed)");
}

// Returns the first reaction that passes every test. The tests lean towards finding none, because
// a reaction wrongly named here would turn a legitimate all-zero result into a warning.
std::optional<std::string> reactionThatMustGiveRates(const Case& c)
{
    const PhaseState& phase = c.stream.phases[static_cast<int>(c.phase.phase) - 1];
    if (!(phase.fraction > 0)) return std::nullopt;
    const double T = c.stream.temperature;
    for (const Reaction& r : c.reactions) {
        const std::vector<std::string> reactants = componentReactants(r);
        // Without this skip an empty list would pass the loop below with "all" still true, and a
        // reaction that depends on chain state would be named.
        if (reactants.empty()) continue;
        const double k = forwardRateConstant(r, T);
        // The range keeps out constants so small that a product with them may underflow to zero,
        // and the negated form rejects NaN too.
        if (!(k > 1e-100 && k < 1e100)) continue;
        bool all = true;
        for (const auto& name : reactants) all = all && present(c, phase, name);
        if (all)
            return fmt::format("the {} reaction{} (k = {:g} at {:g} K, its reactants present)",
                               reactionTypeName(r.type), position(r.where), k, T);
    }
    return std::nullopt;
}

// Any message or any rate other than zero ends the search for a warning. NaN differs from 0.0 and
// so counts as a rate, while -0.0 counts as zero. The case itself is examined last, once the
// result is known to hold nothing but zeros.
std::optional<std::string> zeroRatesWarning(const Case& c, const RatesResult& result)
{
    if (!result.messages.empty()) return std::nullopt;  // the library said why
    for (const auto& [name, rate] : result.componentRates)
        if (rate != 0.0) return std::nullopt;
    for (const auto& a : result.attributeRates)
        if (a.rate != 0.0) return std::nullopt;
    const auto reaction = reactionThatMustGiveRates(c);
    if (!reaction) return std::nullopt;
    return computesNothingWarning(*reaction, result.library);
}

// The reaction text has to be a noun phrase such as "the init-dissoc reaction at a.yaml:12:3
// (...)", since it is set into the middle of the sentence.
std::string computesNothingWarning(const std::string& reaction, const std::string& library)
{
    return "the library returned zero for every rate and wrote no message, although " + reaction
           + " must give one: is '" + library + "' a kinetics library that computes nothing?";
}

}  // namespace qelt::tool
