// The reactions section: one reader per reaction family, from an explicit registry that maps
// the family's case-file name to what it reads (index fields, reverse constant, options).
#include <fmt/format.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <sstream>

#include "case/limits.h"
#include "case/rate_parameters.h"
#include "case/section_readers.h"

namespace qelt::tool {

namespace {

// ---- reaction families: an explicit registry of builders -----------------------------------

enum class Field {
    // Each enumerator stands for a place in Reaction and the list its name is looked up in, not
    // just for a key. The three agent fields share the key "agent" and the member r.agent, but
    // each is checked against its own role list in readFamily.
    Site,
    PartnerSite,
    ToSite,
    AssociatedInitiator,
    Initiator,
    CoInitiator,
    Monomer,
    Segment,
    PartnerSegment,
    ExchangeAgent,
    TransferAgent,
    TerminatingAgent,
};
// InitiatorYield and AgentOrder share the key "order" but are read differently: the first is an
// integer from 1 up, the second a non-negative number. A family may therefore list only one of the
// two.
enum class Option { InitiatorYield, AgentOrder, UsesCoInitiator, CionYield, WithCion, FormsP0, AssociationOption };

const char* fieldKey(Field f)
{
    switch (f) {
    case Field::Site: return "site";
    case Field::PartnerSite: return "partner-site";
    case Field::ToSite: return "to-site";
    case Field::AssociatedInitiator: return "associated-initiator";
    case Field::Initiator: return "initiator";
    case Field::CoInitiator: return "co-initiator";
    case Field::Monomer: return "monomer";
    case Field::Segment: return "segment";
    case Field::PartnerSegment: return "partner-segment";
    case Field::ExchangeAgent:
    case Field::TransferAgent:
    case Field::TerminatingAgent: return "agent";
    }
    return "?";
}

const char* optionKey(Option o)
{
    switch (o) {
    case Option::InitiatorYield:
    case Option::AgentOrder: return "order";
    case Option::UsesCoInitiator: return "uses-co-initiator";
    case Option::CionYield: return "cion-number";
    case Option::WithCion: return "with-cion";
    case Option::FormsP0: return "forms-p0";
    case Option::AssociationOption: return "option";
    }
    return "?";
}

/// What a reaction family reads: its index fields, whether it has a reverse constant, its
/// options. InitDissoc's order has no default and is required.
struct FamilyDescriptor {
    ReactionType type;
    std::vector<Field> fields;
    bool reversible;
    std::vector<Option> options;
};

// One row per family; readFamily follows the row for the keys it accepts, the fields it requires
// and the options it reads. The order of the fields is the order in which they are read, so it
// decides which of several missing fields is reported first. The vector is static because the
// builders made in standardReactions keep references to its rows.
const std::vector<FamilyDescriptor>& familyDescriptors()
{
    using F = Field;
    using O = Option;
    using T = ReactionType;
    static const std::vector<FamilyDescriptor> d{
        {T::InitDissoc, {F::AssociatedInitiator, F::Initiator}, true, {O::InitiatorYield}},
        {T::IonFormation, {F::Site, F::Initiator, F::CoInitiator}, true, {O::UsesCoInitiator, O::CionYield}},
        {T::DirectInitiation, {F::Site, F::Initiator, F::Monomer}, false, {O::CionYield}},
        {T::InitiationP0, {F::Site, F::Monomer}, false, {}},
        {T::InitiationPT0, {F::Site, F::Monomer}, false, {}},
        {T::Propagation, {F::Site, F::Segment, F::Monomer}, false, {}},
        {T::Association, {F::Site, F::Segment}, true, {O::AssociationOption}},
        {T::EndExchange, {F::Site, F::Segment, F::PartnerSite, F::PartnerSegment}, false, {}},
        {T::AgentSiteConversion, {F::Site, F::Segment, F::ToSite, F::ExchangeAgent}, true, {O::FormsP0}},
        {T::SiteConversion, {F::Site, F::Segment, F::ToSite}, true, {O::WithCion}},
        {T::SpontaneousTransfer, {F::Site, F::Segment}, false, {}},
        {T::TransferToMonomer, {F::Site, F::Segment, F::Monomer}, false, {}},
        {T::TransferToMonomerSite, {F::Site, F::Segment, F::ToSite, F::Monomer}, false, {}},
        {T::TransferToAgent, {F::Site, F::Segment, F::TransferAgent}, false, {O::AgentOrder}},
        {T::TerminationCion, {F::Site, F::Segment}, false, {O::WithCion}},
        {T::TerminationAgent, {F::Site, F::Segment, F::TerminatingAgent}, false, {O::AgentOrder}},
        {T::Coupling, {F::Site, F::PartnerSite, F::ToSite}, true, {}},
    };
    return d;
}

/// Reads one reaction of a family from its map node.
using ReactionBuilder = std::function<Reaction(const Node&, const Scope&)>;

/// Reaction families by case-file name. An object, built where it is used.
class ReactionRegistry {
public:
    // Adding a name a second time replaces the earlier builder.
    void add(const std::string& name, ReactionBuilder builder) { builders_[name] = std::move(builder); }
    // The pointer leads into the map, so it is valid only while the registry lives. Null means an
    // unknown family, which readReactions turns into a message listing names().
    const ReactionBuilder* find(const std::string& name) const
    {
        auto it = builders_.find(name);
        return it == builders_.end() ? nullptr : &it->second;
    }
    std::vector<std::string> names() const
    {
        std::vector<std::string> v;
        // Walks the library's list of types rather than the map, so the message lists families in
        // that order instead of alphabetically. A builder added under a name that is not a
        // reaction type's would be found by find() but left out here.
        for (ReactionType t : allReactionTypes())
            if (builders_.count(reactionTypeName(t))) v.emplace_back(reactionTypeName(t));
        return v;
    }

private:
    std::map<std::string, ReactionBuilder> builders_;
};

/// A rate parameter's value, by the rules every changed value keeps too (rate_parameters.h).
double rateParameter(const Reader& in, const Node& n, RateParameter p)
{
    // A map or list has no single text to parse, so it is refused before n.text is used. Whether
    // the message mentions a unit follows rateParameterHasUnit.
    if (!n.isScalar())
        in.fail(n, std::string("expected ") + rateParameterName(p)
                       + (rateParameterHasUnit(p) ? " (a number with an optional unit)" : " (a number)") + ", found "
                       + Reader::found(n));
    try {
        return readRateParameter(p, n.text);
    } catch (const RateParameterError& e) {
        // RateParameterError carries no position; failing at the node adds it. No value is
        // returned after this call, so fail must not come back.
        in.fail(n, e.what());
    }
}

// Reads one reaction in a fixed order: keys, name, index fields, rate constants, options. Unknown
// keys are refused first, so a misspelt field is reported as such and not as a missing one. What
// the map leaves out keeps the value makeReaction gave it.
Reaction readFamily(const FamilyDescriptor& fam, const Node& n, const Scope& s)
{
    const Reader& in = s.in;
    const std::string what = article(std::string(reactionTypeName(fam.type)) + " reaction");
    // The accepted keys are built from the family's row. For Propagation they come to type, site,
    // segment, monomer, k0, E, Tref and name; "reverse" is added only for a reversible family, so
    // giving it elsewhere is refused as an unknown key.
    std::vector<std::string> keys{"type"};
    for (Field f : fam.fields) keys.emplace_back(fieldKey(f));
    keys.insert(keys.end(), {"k0", "E", "Tref"});
    if (fam.reversible) keys.emplace_back("reverse");
    for (Option o : fam.options) keys.emplace_back(optionKey(o));
    keys.emplace_back("name");
    in.checkKeys(n, keys, what);

    Reaction r = makeReaction(fam.type);
    r.where = n.where;
    if (const Node* v = n.find("name")) r.name = in.text(*v, "the reaction's name");
    const Roles& roles = s.c.roles;
    // Index fields are all required, whatever the family. Sites go through s.site, and the named
    // species through s.member with the list the name must come from, so a known component in the
    // wrong role is refused too.
    for (Field f : fam.fields) {
        const std::string key = fieldKey(f);
        const Node& v = in.require(n, key, what);
        switch (f) {
        case Field::Site: r.site = s.site(v, "the site type"); break;
        case Field::PartnerSite: r.partnerSite = s.site(v, "the partner's site type"); break;
        case Field::ToSite: r.toSite = s.site(v, "the new site type"); break;
        case Field::AssociatedInitiator:
            r.associatedInitiator =
                s.member(v, roles.associatedInitiators, "associated initiator", "the associated initiators are");
            break;
        case Field::Initiator: r.initiator = s.member(v, roles.initiators, "initiator", "the initiators are"); break;
        case Field::CoInitiator:
            r.coInitiator = s.member(v, roles.coInitiators, "co-initiator", "the co-initiators are");
            break;
        case Field::Monomer: r.monomer = s.member(v, s.monomers(), "monomer", "the monomers are"); break;
        case Field::Segment: r.segment = s.member(v, s.segments(), "segment", "the monomers' segments are"); break;
        case Field::PartnerSegment:
            r.partnerSegment = s.member(v, s.segments(), "segment", "the monomers' segments are");
            break;
        case Field::ExchangeAgent:
            r.agent = s.member(v, roles.exchangeAgents, "exchange agent", "the exchange agents are");
            break;
        case Field::TransferAgent:
            r.agent = s.member(v, roles.transferAgents, "transfer agent", "the transfer agents are");
            break;
        case Field::TerminatingAgent:
            r.agent = s.member(v, roles.terminatingAgents, "terminating agent", "the terminating agents are");
            break;
        }
    }

    // Both names were required by the loop above, since InitDissoc lists both fields, so the
    // "initiator" node looked up for the message exists.
    if (fam.type == ReactionType::InitDissoc && r.associatedInitiator == r.initiator)
        in.fail(*n.find("initiator"), "the initiator of an init-dissoc reaction cannot be its associated initiator " +
                                          quoted(r.initiator) + ": the aggregate and the species it breaks into are "
                                          "two components");

    // Only k0 is required. Without E the member keeps its default, and without Tref the optional
    // stays empty, which referenceTemperature turns into the library's marker for none.
    r.forward.k0 = rateParameter(in, in.require(n, "k0", what), RateParameter::K0);
    if (const Node* v = n.find("E")) r.forward.E = rateParameter(in, *v, RateParameter::E);
    if (const Node* v = n.find("Tref")) r.Tref = rateParameter(in, *v, RateParameter::Tref);
    // For a family that is not reversible the pointer is null without a lookup, and the block is
    // skipped.
    if (const Node* reverse = fam.reversible ? n.find("reverse") : nullptr) {
        const Node& rev = *reverse;
        const std::string rwhat = "the reverse constant of " + what;
        in.expectMap(rev, rwhat);
        // Tref is not accepted inside "reverse", because the reaction's one Tref applies to both
        // directions (see rateConstantAt).
        in.checkKeys(rev, {"k0", "E"}, rwhat);
        r.reverse.k0 = rateParameter(in, in.require(rev, "k0", rwhat), RateParameter::ReverseK0);
        if (const Node* v = rev.find("E")) r.reverse.E = rateParameter(in, *v, RateParameter::ReverseE);
    }

    for (Option o : fam.options) {
        const Node* found = n.find(optionKey(o));
        if (!found) {
            // The order is already known to be absent here, so this call serves only to raise the
            // usual missing-field error. Other options may be left out and keep their defaults.
            if (o == Option::InitiatorYield) in.require(n, "order", what);
            continue;
        }
        const Node& v = *found;
        switch (o) {
        case Option::InitiatorYield:
            r.initiatorYield =
                in.integer(v, "the number of initiators formed per associated initiator", 1, limits::kInitiatorYield);
            break;
        case Option::AgentOrder:
            r.agentOrder = in.nonNegative(v, "the order in the agent");
            // nonNegative covers the lower end and this test the upper. The range is written out
            // in the message, so it has to be changed together with limits::kAgentOrder.
            if (r.agentOrder > limits::kAgentOrder)
                in.fail(v, "expected the order in the agent (a number, 0..100), found " + quoted(v.text));
            break;
        case Option::UsesCoInitiator: r.usesCoInitiator = in.boolean(v, "uses-co-initiator"); break;
        case Option::CionYield:
            r.cionYield = in.integer(v, "the number of counter-ions formed", 0, limits::kCionYield);
            break;
        case Option::WithCion: r.withCion = in.boolean(v, "with-cion"); break;
        case Option::FormsP0: r.formsP0 = in.boolean(v, "forms-p0"); break;
        case Option::AssociationOption:
            // The upper bound is the largest signed 64-bit integer, so in effect only negative
            // numbers and non-integers are refused at this point.
            r.associationOption = in.integer(v, "the association option", 0, INT64_MAX);
            break;
        }
    }
    return r;
}

ReactionRegistry standardReactions()
{
    ReactionRegistry reg;
    // The lambda captures a reference to the table row, not a copy. That holds after the loop
    // because the rows live in a static vector that is not changed once built; a local table would
    // leave the builders with dangling references.
    for (const FamilyDescriptor& fam : familyDescriptors())
        reg.add(reactionTypeName(fam.type), [&fam](const Node& n, const Scope& s) { return readFamily(fam, n, s); });
    return reg;
}

/// The table element or list entry a reaction addresses, for finding repeats.
std::string reactionKey(const Reaction& r)
{
    // Rate constants, options and the reaction's name are left out on purpose: two reactions that
    // differ only in k0 or in their order still count as repeats. Members a family does not use
    // hold their defaults and so compare equal. The '|' keeps neighbouring names apart: "AB" then
    // "C" would otherwise give the same key as "A" then "BC".
    std::ostringstream k;
    k << reactionTypeName(r.type) << '|' << r.site << '|' << r.partnerSite << '|' << r.toSite << '|'
      << r.associatedInitiator << '|' << r.initiator << '|' << r.coInitiator << '|' << r.monomer << '|' << r.segment
      << '|' << r.partnerSegment << '|' << r.agent;
    return k.str();
}
}  // namespace

namespace {

/// The library checks that an associated initiator weighs its order times the initiator (to
/// 0.01 kg/kmol) for every pair; for the pairs a reaction joins the reader says so at the
/// reaction.
void checkInitDissocWeights(const Reaction& r, const Node& n, const Scope& s)
{
    const Component* a = s.c.findComponent(r.associatedInitiator);
    const Component* i = s.c.findComponent(r.initiator);
    // Without both components there are no weights to compare, so nothing is reported from here.
    if (!a || !i) return;
    // With an order of 2, an initiator of 64.06 kg/kmol calls for an aggregate of 128.12. An
    // aggregate given as 128.14 leaves a difference of 0.02 and is refused; the sign of the
    // difference does not matter.
    const double d = a->molWeight - static_cast<double>(r.initiatorYield) * i->molWeight;
    if (std::abs(d) > 0.01)
        s.in.fail(n, "the molecular weights do not fit this init-dissoc reaction: " + r.associatedInitiator + " has "
                         + fmt::format("{:g}", a->molWeight) + " kg/kmol, but " + std::to_string(r.initiatorYield)
                         + " x " + r.initiator + " make " + fmt::format("{:g}", r.initiatorYield * i->molWeight)
                         + " kg/kmol (they may differ by 0.01 kg/kmol at most)");
}

}  // namespace

void readReactions(const Node& list, const Scope& s)
{
    const Reader& in = s.in;
    in.expectList(list, "the reactions");
    // Built once for the whole list and kept in scope through the loop, since find() returns
    // pointers into it.
    const ReactionRegistry registry = standardReactions();
    // Both maps hold the line of the first occurrence, so that an error at the second can point
    // back to it.
    std::map<std::string, int> seen;   // reaction key -> line
    std::map<std::string, int> names;  // reaction name -> line
    for (const Node& n : list.items) {
        in.expectMap(n, "a reaction");
        const Node& typeNode = in.require(n, "type", "a reaction");
        const std::string type = in.text(typeNode, "the reaction type");
        const ReactionBuilder* build = registry.find(type);
        if (!build)
            in.fail(typeNode,
                    "unknown reaction type " + quoted(type) + "; expected one of: " + joined(registry.names()));
        Reaction r = (*build)(n, s);
        // Runs after the builder because it needs the order and both component names from the
        // finished reaction.
        if (r.type == ReactionType::InitDissoc) checkInitDissocWeights(r, n, s);
        // emplace leaves an existing entry alone, so on a repeat `it` still refers to the first
        // reaction and its line goes into the message.
        const auto [it, fresh] = seen.emplace(reactionKey(r), r.where.line);
        if (!fresh)
            in.fail(n, std::string("this ") + type + " reaction names the same sites and components as the one at line "
                           + std::to_string(it->second));
        // Names are optional, so unnamed reactions are not compared with each other. Named ones
        // must differ across the whole list, whatever their families.
        if (!r.name.empty()) {
            const auto [named, first] = names.emplace(r.name, n.find("name")->where.line);
            if (!first)
                in.fail(*n.find("name"), "reaction name " + quoted(r.name) + " given twice; the first is at line "
                                             + std::to_string(named->second));
        }
        // Added only after the checks above have passed, and in the order of the file.
        s.c.reactions.push_back(r);
    }
}

}  // namespace qelt::tool
