// Layout of a case in the host stand-in: the reaction paragraph's tables and lists from the
// named reactions, then components, attributes, stream and phases of the kinetics call.
#include "library/layout.h"

#include "case/layout_counts.h"
#include "case/rate_parameters.h"

#include <array>
#include <stdexcept>

namespace qelt::tool {

namespace sh = qelt::simhost;

namespace {

// The dense family of a reaction type (the stand-in's layout knowledge: table start words,
// fields and shape), or nullptr for the three families kept as sparse lists.
const sh::DenseFamily* denseFamily(ReactionType type) { return sh::findDenseFamily(reactionTypeName(type)); }

// Turns component names into the 1-based numbers the tables use, in the order of the case:
// components A, B, C become 1, 2, 3. It keeps a reference to the case, which must outlive it. Of
// two components with one name, the later number stays.
class Indexer {
public:
    explicit Indexer(const Case& c) : case_(c)
    {
        for (std::size_t k = 0; k < c.components.size(); ++k)
            index_[c.components[k].name] = static_cast<std::int64_t>(k + 1);
    }
    // The reaction only serves the error message. Without it, as for role lists and streams, the
    // message names the component alone.
    std::int64_t component(const std::string& name, const Reaction* r = nullptr) const
    {
        auto it = index_.find(name);
        if (it == index_.end()) {
            std::string what = r ? std::string(" in a ") + reactionTypeName(r->type) + " reaction" : "";
            throw std::invalid_argument("unknown component '" + name + "'" + what);
        }
        return it->second;
    }
    // A site type is already a number, so it is returned unchanged. The check matters because it
    // goes straight into a table offset: with 2 site types, 0 or 3 would address another element
    // or leave the table.
    std::int64_t site(std::int64_t m, const Reaction& r) const
    {
        if (m < 1 || m > case_.polymer.nSite)
            throw std::invalid_argument(std::string("site type ") + std::to_string(m) + " of a "
                                        + reactionTypeName(r.type) + " reaction is outside 1.."
                                        + std::to_string(case_.polymer.nSite));
        return m;
    }
    // The order of the names is kept, and one unknown name stops the whole list.
    std::vector<std::int64_t> components(const std::vector<std::string>& names) const
    {
        std::vector<std::int64_t> v;
        for (const auto& n : names) v.push_back(component(n));
        return v;
    }

private:
    const Case& case_;
    std::map<std::string, std::int64_t> index_;
};

// The table element (first, second, third index) a dense-family reaction addresses.
std::array<std::int64_t, 3> denseElement(const Reaction& r, const Indexer& ix)
{
    // The order of the three indices must fit the shape of the family's table, since
    // buildReactionSet passes them to tableOffset as they stand. Families with fewer than three
    // indices fill the rest with 1, the first position.
    switch (r.type) {
    case ReactionType::InitDissoc: return {ix.component(r.associatedInitiator, &r), ix.component(r.initiator, &r), 1};
    case ReactionType::IonFormation:
        return {ix.site(r.site, r), ix.component(r.initiator, &r), ix.component(r.coInitiator, &r)};
    case ReactionType::DirectInitiation:
        return {ix.site(r.site, r), ix.component(r.initiator, &r), ix.component(r.monomer, &r)};
    case ReactionType::InitiationP0:
    case ReactionType::InitiationPT0: return {ix.site(r.site, r), ix.component(r.monomer, &r), 1};
    case ReactionType::Propagation:
    case ReactionType::TransferToMonomer:
        return {ix.site(r.site, r), ix.component(r.segment, &r), ix.component(r.monomer, &r)};
    case ReactionType::Association:
    case ReactionType::SpontaneousTransfer:
    case ReactionType::TerminationCion: return {ix.site(r.site, r), ix.component(r.segment, &r), 1};
    case ReactionType::SiteConversion: return {ix.site(r.site, r), ix.component(r.segment, &r), ix.site(r.toSite, r)};
    case ReactionType::TransferToAgent:
    case ReactionType::TerminationAgent:
        return {ix.site(r.site, r), ix.component(r.segment, &r), ix.component(r.agent, &r)};
    case ReactionType::Coupling: return {ix.site(r.site, r), ix.site(r.partnerSite, r), ix.site(r.toSite, r)};
    default: break;
    }
    // Reached only for a type that has no dense element here. That is an error in the program and
    // not in the case, hence logic_error.
    throw std::logic_error("not a dense reaction family");
}

// The value a reaction gives a table field of its family.
double tableValue(const Reaction& r, const std::string& field)
{
    // The fields are matched by name, and all come back as double so that one function serves real
    // and integer tables; the caller converts for the latter. Flags become 1 or 0.
    if (field == "k0") return r.forward.k0;
    if (field == "E") return r.forward.E;
    if (field == "k0Rev") return r.reverse.k0;
    if (field == "ERev") return r.reverse.E;
    if (field == "Tref") return referenceTemperature(r);
    if (field == "initDissOrder") return static_cast<double>(r.initiatorYield);
    if (field == "ionFormUsesCoInit") return r.usesCoInitiator ? 1.0 : 0.0;
    if (field == "ionFormCionNum" || field == "initDirectCionNum") return static_cast<double>(r.cionYield);
    if (field == "assocOption") return static_cast<double>(r.associationOption);
    if (field == "siteConvCionFlag" || field == "termCionFlag") return r.withCion ? 1.0 : 0.0;
    if (field == "transAgentOrder" || field == "termAgentOrder") return r.agentOrder;
    // A field without a match is an error, so a table added to a family cannot keep its fill value
    // unnoticed.
    throw std::logic_error("table field " + field + " has no reaction value");
}

}  // namespace

// Fills the set in three steps: the role lists, then every dense table at full size with neutral
// values, then the reactions. The tables must be sized before the reactions are entered, because
// those write to single elements by offset.
sh::ReactionSet buildReactionSet(const Case& c)
{
    const Indexer ix(c);
    sh::ReactionSet set;
    const Roles& roles = c.roles;
    set.assocInits = ix.components(roles.associatedInitiators);
    set.inits = ix.components(roles.initiators);
    set.coInits = ix.components(roles.coInitiators);
    // Monomer and segment are appended together, so that the same position in both lists belongs
    // to one pair.
    for (const auto& m : roles.monomers) {
        set.monomers.push_back(ix.component(m.monomer));
        set.segments.push_back(ix.component(m.segment));
    }
    set.exchAgents = ix.components(roles.exchangeAgents);
    set.transAgents = ix.components(roles.transferAgents);
    set.termAgents = ix.components(roles.terminatingAgents);
    set.polymer = ix.component(c.polymer.component);

    const auto ncc = static_cast<std::int64_t>(c.components.size());
    const std::int64_t nSite = c.polymer.nSite;

    // Every table of every dense family, complete for its shape: no rate where no reaction
    // is given, and a reference temperature that leaves the plain Arrhenius form.
    for (const sh::DenseFamily& fam : sh::denseFamilies()) {
        const auto n = static_cast<std::size_t>(sh::tableLength(fam.shape, ncc, nSite));
        for (const sh::TableSlot& t : fam.tables) {
            if (t.integer)
                set.intTables[t.word].assign(n, 0);
            else
                set.realTables[t.word].assign(n, std::string(t.field) == "Tref" ? kNoReferenceTemperature : 0.0);
        }
    }

    // A dense reaction writes one element in each table of its family; the others are appended to
    // a list. Two dense reactions on the same element therefore leave the values of the later one,
    // while two listed reactions are both kept.
    for (const Reaction& r : c.reactions) {
        if (const sh::DenseFamily* fam = denseFamily(r.type)) {
            const auto e = denseElement(r, ix);
            const auto o = static_cast<std::size_t>(sh::tableOffset(fam->shape, ncc, nSite, e[0], e[1], e[2]));
            // All tables of the family share one shape, so a single offset serves each of them.
            for (const sh::TableSlot& t : fam->tables) {
                const double v = tableValue(r, t.field);
                if (t.integer)
                    set.intTables[t.word][o] = static_cast<std::int64_t>(v);
                else
                    set.realTables[t.word][o] = v;
            }
            continue;
        }
        const double tref = referenceTemperature(r);
        // Only the families kept as lists get here. Their entries carry the component and site
        // numbers themselves, where a dense table implies them by position.
        switch (r.type) {
        case ReactionType::EndExchange: {
            sh::ReactionSet::EndExchange x;
            x.siteA = ix.site(r.site, r);
            x.segmentA = ix.component(r.segment, &r);
            x.siteB = ix.site(r.partnerSite, r);
            x.segmentB = ix.component(r.partnerSegment, &r);
            x.k0 = r.forward.k0;
            x.E = r.forward.E;
            x.Tref = tref;
            set.endExchange.push_back(x);
            break;
        }
        case ReactionType::AgentSiteConversion: {
            sh::ReactionSet::AgentConversion x;
            x.siteA = ix.site(r.site, r);
            x.segment = ix.component(r.segment, &r);
            x.siteB = ix.site(r.toSite, r);
            x.agent = ix.component(r.agent, &r);
            x.k0 = r.forward.k0;
            x.E = r.forward.E;
            x.k0Rev = r.reverse.k0;
            x.ERev = r.reverse.E;
            x.p0Flag = r.formsP0 ? 1 : 0;
            x.Tref = tref;
            set.agentConversion.push_back(x);
            break;
        }
        case ReactionType::TransferToMonomerSite: {
            sh::ReactionSet::TransferMonomerSite x;
            x.siteA = ix.site(r.site, r);
            x.segment = ix.component(r.segment, &r);
            x.siteB = ix.site(r.toSite, r);
            x.monomer = ix.component(r.monomer, &r);
            x.k0 = r.forward.k0;
            x.E = r.forward.E;
            x.Tref = tref;
            set.transferMonomerSite.push_back(x);
            break;
        }
        // A new reaction type with neither a dense family nor a case above stops here instead of
        // being left out of the kinetics without a word.
        default: throw std::logic_error("reaction family without a layout");
        }
    }

    // The enumerator's number is passed on as it stands, so changing the values of the enumeration
    // changes what the library is told.
    set.phaseOption = static_cast<std::int64_t>(c.phase.phase);
    set.noPhaseWarning = c.phase.noPhaseWarning;
    set.useTotalLiquid = c.phase.useTotalLiquid;
    return set;
}

// Works from counts alone, so an oversized case is refused before the host is reset or a table
// allocated. The three bounds are tested in turn, components, words of the store, then bytes, and
// the first one exceeded gives the message.
void checkLayoutSize(const Case& c)
{
    const sh::LayoutCounts n = layoutCountsOf(c);
    const sh::LayoutSize size = sh::layoutSize(n);
    const std::string counts = std::to_string(n.components) + " components and " + std::to_string(n.siteTypes)
                               + " site type" + (n.siteTypes == 1 ? "" : "s");
    if (n.components > sh::maxComponents())
        throw std::length_error("the case has " + std::to_string(n.components)
                                + " components; the host stand-in registers at most "
                                + std::to_string(sh::maxComponents()));
    if (size.storeWords() > sh::storeCapacity())
        throw std::length_error("the layout of " + counts + " needs " + std::to_string(size.storeWords()) +
                                " words of the host stand-in's word store, which holds " +
                                std::to_string(sh::storeCapacity()) +
                                " (the parameter tables grow with the components squared times the site types, "
                                "coupling with the site types cubed)");
    // The shift by 20 bits turns bytes into whole MiB, rounded down: 1572864 bytes read as 1 MiB.
    if (size.bytes() > kMaxLayoutBytes)
        throw std::length_error("the layout of " + counts + " needs " + std::to_string(size.bytes() >> 20)
                                + " MiB (work arrays, stream and parameter tables), more than the bound of "
                                + std::to_string(kMaxLayoutBytes >> 20) + " MiB");
}

// Builds the host's state step by step, each resting on the one before: components, polymer,
// attributes, paragraph, call, labels, stream. The host is one shared instance and is reset here,
// so laying a second case discards the state that applyStream would need for the first.
LaidCase layCase(const Case& c)
{
    checkLayoutSize(c);
    sh::Host& host = sh::Host::instance();
    host.reset();
    // The library puts the host's largest real where a listed reaction leaves its Tref out, and
    // the dense tables here take kNoReferenceTemperature: one value for both.
    static_assert(kNoReferenceTemperature == sh::kDefaultLargestReal);
    host.setLargestReal(sh::kDefaultLargestReal);

    LaidCase laid;
    // Components are registered in the order of the case. The Indexer counts them the same way on
    // its own, so both numberings agree only as long as this order is kept.
    for (const auto& comp : c.components) {
        const bool isPolymer = comp.name == c.polymer.component;
        const std::int64_t k = host.addComponent(comp.name, comp.molWeight, isPolymer);
        laid.componentIndex[comp.name] = k;
        laid.componentNames.push_back(comp.name);
    }
    laid.reactionSet = buildReactionSet(c);
    laid.polymerIndex = laid.reactionSet.polymer;

    // The position of a segment in this list is also its position in the attribute values, which
    // the labels below rely on.
    std::vector<std::int64_t> segments;
    for (const auto& s : c.polymer.segments) segments.push_back(laid.componentIndex.at(s));
    host.definePolymer(segments, c.polymer.nSite);

    const auto nPolySeg = static_cast<std::int64_t>(c.polymer.segments.size());
    const std::int64_t nSite = c.polymer.nSite;
    // An attribute whose shape is not known is refused here, since its length, and with it the
    // place of everything behind it, could not be worked out.
    const auto lengthOf = [&](const std::string& name) {
        const auto shape = attributeShape(name);
        if (!shape) throw std::invalid_argument("attribute '" + name + "' has no known layout");
        return attributeLength(*shape, nPolySeg, nSite);
    };
    for (const auto& a : c.polymer.attributes) host.addAttribute(laid.polymerIndex, a, lengthOf(a));
    for (const auto& init : c.roles.initiators)
        for (const auto& a : initiatorAttributes()) host.addAttribute(laid.componentIndex.at(init), a, nSite);

    // Laid only now, when components and attributes are complete; the call is then made for this
    // paragraph.
    laid.paragraphId = host.layParagraph(laid.reactionSet);
    laid.call = host.newCall(laid.paragraphId);

    // Labels of the attribute section: value k of an attribute at offset a is stream element
    // a + k, whose rate is attributeRates element a - NCC - 9 + k (both 1-based).
    const std::int64_t ncc = host.componentCount();
    // Sized by the host's own count, so there is one label for each attribute rate, in the same
    // order.
    laid.attributeLabels.assign(static_cast<std::size_t>(host.attributeRateCount()), AttributeLabel{});
    for (std::int64_t comp = 1; comp <= ncc; ++comp) {
        for (const auto& [name, length] : host.attributes(comp)) {
            const std::int64_t a = host.attributeOffset(comp, name);
            // A name without a known shape is labelled with component and attribute only, without
            // segment or site.
            const auto shape = attributeShape(name).value_or(AttributeShape::Scalar);
            std::int64_t lo = 1, hi = 1;  // DYADFLOW: upper triangle, row by row
            for (std::int64_t k = 1; k <= length; ++k) {
                AttributeLabel label{laid.componentNames[static_cast<std::size_t>(comp - 1)], name, 0, "", ""};
                switch (shape) {
                case AttributeShape::Scalar: break;
                case AttributeShape::Segment:
                    label.segment = c.polymer.segments[static_cast<std::size_t>(k - 1)];
                    break;
                case AttributeShape::Site: label.site = k; break;
                case AttributeShape::SegmentSite:
                    // Segments run fastest, then sites. With 2 segments, k = 3 gives segment (3 -
                    // 1) % 2 + 1 = 1 at site (3 - 1) / 2 + 1 = 2, and k = 4 gives segment 2 at the
                    // same site.
                    label.segment = c.polymer.segments[static_cast<std::size_t>((k - 1) % nPolySeg)];
                    label.site = (k - 1) / nPolySeg + 1;
                    break;
                case AttributeShape::SegmentPair:
                    label.segment = c.polymer.segments[static_cast<std::size_t>(lo - 1)];
                    label.partnerSegment = c.polymer.segments[static_cast<std::size_t>(hi - 1)];
                    // At the end of a row the next one starts on the diagonal. With 3 segments the
                    // pairs are 1-1, 1-2, 1-3, 2-2, 2-3, 3-3, so each unordered pair appears once.
                    if (++hi > nPolySeg) hi = ++lo;
                    break;
                }
                // One less than the 1-based rate element, for the vector's index. With 5
                // components and an attribute at offset 14, k = 1 gives 14 - 5 - 10 + 1 = 0, the
                // first label.
                laid.attributeLabels[static_cast<std::size_t>(a - ncc - 10 + k)] = label;
            }
        }
    }

    // Comes last because it uses the labels for the number of values to clear and asks the host
    // for the length of each attribute.
    applyStream(c, c.stream, laid);
    return laid;
}

// A composition given for the phase is taken as it is, without scaling to a sum of 1, and
// components it does not name stay at 0. Otherwise the stream's amounts are divided by their
// total: 3 and 1 kmol give 0.75 and 0.25. An empty stream leaves zeros rather than dividing by
// zero.
std::vector<double> phaseMoleFractions(const Case& c, const Stream& stream, const PhaseState& phase)
{
    const Indexer ix(c);
    std::vector<double> x(c.components.size(), 0.0);
    if (phase.composition) {
        for (const auto& [name, value] : *phase.composition)
            x[static_cast<std::size_t>(ix.component(name) - 1)] = value;
        return x;
    }
    double total = 0;
    for (const auto& [name, amount] : stream.amounts) {
        x[static_cast<std::size_t>(ix.component(name) - 1)] += amount;
        total += amount;
    }
    if (total > 0)
        for (double& v : x) v /= total;
    return x;
}

// The phase's own value wins. Otherwise the components' molar volumes are weighted by mole
// fraction: 0.75 of 0.1 and 0.25 of 0.2 m^3/kmol give 0.125. The fractions must hold one entry per
// component, in the order of the case.
double phaseMolarVolume(const Case& c, const PhaseState& phase, const std::vector<double>& moleFractions)
{
    if (phase.molarVolume) return *phase.molarVolume;
    double vm = 0;
    for (std::size_t k = 0; k < c.components.size(); ++k) {
        // Skipped before the volume is looked up, so a component that is absent from the phase
        // needs no molar volume.
        if (moleFractions[k] == 0) continue;
        const Component& comp = c.components[k];
        if (!comp.molarVolume)
            throw std::invalid_argument("the phase has no molar volume and component '" + comp.name
                                        + "' has none to mix it from");
        vm += moleFractions[k] * *comp.molarVolume;
    }
    return vm;
}

// Can be called again for another stream on the same laid case. Flows and attribute values are
// therefore cleared before the given ones are set, or those of the previous stream would remain. A
// bad attribute throws after flows and phases are already changed.
void applyStream(const Case& c, const Stream& stream, LaidCase& laid)
{
    const Indexer ix(c);
    sh::KineticsCall& call = laid.call;
    const auto ncc = static_cast<std::int64_t>(c.components.size());
    for (std::int64_t k = 1; k <= ncc; ++k) call.setFlow(k, 0.0);
    for (const auto& [name, amount] : stream.amounts) call.setFlow(ix.component(name), amount);
    call.setTemperature(stream.temperature);

    for (int p = 0; p < 4; ++p) {
        const PhaseState& ps = stream.phases[p];
        sh::KineticsCall::Phase& out = call.phases[p];
        out.fraction = ps.fraction;
        out.volume = ps.volume;
        out.moleFractions = phaseMoleFractions(c, stream, ps);
        // An empty phase without a molar volume gets 0 and is not mixed, so a case is not refused
        // for component volumes that only an unused phase would need.
        out.molarVolume = (ps.molarVolume || ps.fraction > 0) ? phaseMolarVolume(c, ps, out.moleFractions) : 0.0;
    }

    // Absent attribute values are zero.
    for (std::size_t j = 0; j < laid.attributeLabels.size(); ++j)
        call.stream[static_cast<std::size_t>(ncc + 9) + j] = 0.0;
    sh::Host& host = sh::Host::instance();
    for (const auto& av : stream.attributes) {
        const std::int64_t comp = ix.component(av.component);
        // The start value -1 marks an attribute the component does not carry, and keeps that apart
        // from one with length 0.
        std::int64_t length = -1;
        for (const auto& [name, len] : host.attributes(comp))
            if (name == av.attribute) length = len;
        if (length < 0)
            throw std::invalid_argument("component '" + av.component + "' does not carry attribute '" + av.attribute
                                        + "'");
        // The count must match exactly, because a shorter or longer list would leave it open which
        // segment or site each value belongs to.
        if (static_cast<std::int64_t>(av.values.size()) != length)
            throw std::invalid_argument("attribute '" + av.attribute + "' of '" + av.component + "' holds "
                                        + std::to_string(length) + " values, " + std::to_string(av.values.size())
                                        + " given");
        for (std::int64_t k = 1; k <= length; ++k)
            call.setAttribute(comp, av.attribute, k, av.values[static_cast<std::size_t>(k - 1)]);
    }
}

}  // namespace qelt::tool
