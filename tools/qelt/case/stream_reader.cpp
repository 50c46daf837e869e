// The reaction-phase and stream sections: the phase the reactions take place in, and the
// stream's temperature, amounts, phase states and attribute values (by component, attribute,
// segment and site type, laid out in storage order).
#include <algorithm>
#include <cstdint>
#include <map>

#include "case/section_readers.h"

namespace qelt::tool {

namespace {

// Finds the kind by comparing the text with phaseName of each one, so the spelling accepted here
// is the one readStream uses to look up its phases.
PhaseKind phaseFromName(const Node& n, const Reader& in)
{
    const std::string name = in.text(n, "a phase");
    for (PhaseKind k : {PhaseKind::Vapor, PhaseKind::Liquid, PhaseKind::Liquid1, PhaseKind::Liquid2})
        if (name == phaseName(k)) return k;
    in.fail(n, "unknown phase " + quoted(name) + "; expected one of: vapor, liquid, liquid-1, liquid-2");
}

}  // namespace

// Each key is optional, and one that is absent leaves the field of the case's phase selection as
// it was.
void readReactionPhase(const Node& n, const Scope& s)
{
    const Reader& in = s.in;
    in.expectMap(n, "the reaction phase");
    in.checkKeys(n, {"phase", "no-phase-warning", "use-total-liquid"}, "the reaction phase");
    PhaseSelection& p = s.c.phase;
    if (const Node* v = n.find("phase")) p.phase = phaseFromName(*v, in);
    if (const Node* v = n.find("no-phase-warning")) p.noPhaseWarning = in.boolean(*v, "no-phase-warning");
    if (const Node* v = n.find("use-total-liquid")) p.useTotalLiquid = in.boolean(*v, "use-total-liquid");
}

namespace {

/// A site-resolved value: a list of nSite values, or one value when there is one site type.
std::vector<double> siteValues(const Node& n, const Scope& s, const std::string& what)
{
    const std::int64_t nSite = s.c.polymer.nSite;
    // With one site type, a bare number stands for a list of one; the list form is accepted as
    // well.
    if (n.isScalar() && nSite == 1) return {s.in.nonNegative(n, what)};
    // The length must match exactly because attributeValues reads one element per site type from
    // the result. With three site types, a list of two is refused rather than padded.
    if (!n.isSequence() || static_cast<std::int64_t>(n.items.size()) != nSite)
        s.in.fail(n, "expected " + what + " as a list of " + std::to_string(nSite) + " value" + (nSite == 1 ? "" : "s")
                         + " (one per site type), found "
                         + (n.isSequence() ? "a list of " + std::to_string(n.items.size()) : Reader::found(n)));
    std::vector<double> v;
    for (const Node& item : n.items) v.push_back(s.in.nonNegative(item, what));
    return v;
}

// Gives the 0-based position of a segment in the polymer's order, which is the index the storage
// layouts below are built on. The polymer's segments must have been read before.
std::size_t segmentPosition(const Node& key, const Scope& s)
{
    const auto& segs = s.c.polymer.segments;
    // The member check refuses an unknown name, so the search that follows finds its entry and
    // cannot yield the end position.
    const std::string name = s.member(key, segs, "segment of the polymer", "the polymer's segments are");
    return static_cast<std::size_t>(std::find(segs.begin(), segs.end(), name) - segs.begin());
}

// Turns the nested lists and maps of one attribute into a flat vector whose length and order
// depend on its shape. Values are checked to be not below 0 as they are placed.
std::vector<double> attributeValues(const Node& n, AttributeShape shape, const Scope& s, const std::string& what)
{
    const Reader& in = s.in;
    const auto nPolySeg = static_cast<std::int64_t>(s.c.polymer.segments.size());
    const std::int64_t nSite = s.c.polymer.nSite;
    // Starting from zeros lets the file name only some segments or pairs; those left out keep the
    // value 0.
    std::vector<double> v(static_cast<std::size_t>(attributeLength(shape, nPolySeg, nSite)), 0.0);
    switch (shape) {
    case AttributeShape::Scalar: v[0] = in.nonNegative(n, what); break;
    // The whole vector is replaced, which keeps its size because siteValues returns exactly one
    // value per site type.
    case AttributeShape::Site: v = siteValues(n, s, what); break;
    case AttributeShape::Segment:
        in.expectMap(n, what + " by segment");
        for (const MapEntry& kv : n.entries) v[segmentPosition(kv.key, s)] = in.nonNegative(kv.value, what);
        break;
    case AttributeShape::SegmentSite:
        in.expectMap(n, what + " by segment");
        for (const MapEntry& kv : n.entries) {
            const std::size_t p = segmentPosition(kv.key, s);
            const auto sites = siteValues(kv.value, s, what);
            // The segment index runs fastest and each site type fills a block of nPolySeg values.
            // With 2 segments and 3 site types, the second segment (p = 1) at the third site type
            // (m = 2) goes to 1 + 2 * 2 = 5, the last of 6.
            for (std::int64_t m = 0; m < nSite; ++m)
                v[p + static_cast<std::size_t>(nPolySeg * m)] = sites[static_cast<std::size_t>(m)];
        }
        break;
    case AttributeShape::SegmentPair:
        in.expectMap(n, what + " by pair of segments");
        for (const MapEntry& kv : n.entries) {
            const std::size_t a = segmentPosition(kv.key, s);
            in.expectMap(kv.value, what + " by second segment");
            for (const MapEntry& kv2 : kv.value.entries) {
                const std::size_t b = segmentPosition(kv2.key, s);
                // upper triangle, row by row: (1,1), (1,2), ..., (1,n), (2,2), ...
                const auto lo = static_cast<std::int64_t>(std::min(a, b)) + 1;
                // Sorting the two positions makes the pair symmetric: A under B and B under A
                // reach the same slot. Both are made 1-based here for the formula below.
                const auto hi = static_cast<std::int64_t>(std::max(a, b)) + 1;
                // The index is 1-based, so 1 is taken off when storing. For 3 segments and the
                // pair (2,3): (3 - 3) + (2 * 3 - 1 * 2 / 2) = 5, the fifth after (1,1), (1,2),
                // (1,3) and (2,2).
                const std::int64_t idx = (hi - nPolySeg) + (lo * nPolySeg - (lo - 1) * lo / 2);
                v[static_cast<std::size_t>(idx - 1)] = in.nonNegative(kv2.value, what);
            }
        }
        break;
    }
    return v;
}

// Fraction and volume are required, while molar volume and composition may be left out. An omitted
// one stays unset in the phase state, which readStream relies on to choose where the values come
// from.
void readPhaseState(const Node& n, const std::string& name, const Scope& s, PhaseState& p)
{
    const Reader& in = s.in;
    const std::string what = "the " + name + " phase";
    in.expectMap(n, what);
    in.checkKeys(n, {"fraction", "volume", "molar-volume", "composition"}, what);
    p.fraction = in.nonNegative(in.require(n, "fraction", what), "the phase fraction");
    // The lower end is already checked by nonNegative, so only the upper one is left. The lookup
    // can be dereferenced because require has found the same key.
    if (p.fraction > 1)
        in.fail(*n.find("fraction"), "expected the phase fraction (0..1), found " + quoted(n.find("fraction")->text));
    p.volume = in.nonNegativeQuantity(in.require(n, "volume", what), Quantity::Volume, "the phase volume");
    if (const Node* v = n.find("molar-volume"))
        p.molarVolume = in.positiveQuantity(*v, Quantity::MolarVolume, "the phase molar volume");
    if (const Node* found = n.find("composition")) {
        const Node& comp = *found;
        // The composition stays unset here, just as when the key is absent, and readStream then
        // takes the components present from the stream amounts.
        if (comp.isScalar() && comp.text == "from-amounts") {
            // the default: mole fractions from the stream amounts
        } else {
            in.expectMap(comp, "the composition (mole fractions by component, or from-amounts)");
            // The fractions are gathered in a local map and assigned once all have passed their
            // checks. Setting it, even from an empty map, makes readStream use it instead of the
            // amounts.
            std::map<std::string, double> x;
            for (const MapEntry& kv : comp.entries) {
                const std::string c = s.component(kv.key, "a component");
                const double v = in.nonNegative(kv.value, "a mole fraction");
                if (v > 1) in.fail(kv.value, "expected a mole fraction (0..1), found " + quoted(kv.value.text));
                x[c] = v;
            }
            p.composition = x;
        }
    }
}

}  // namespace

// Reads the amounts before the phases, because the molar-volume check of a phase may need to know
// which components are present. The attributes come last and depend on the polymer and the
// initiator roles already in the case.
void readStream(const Node& n, const Scope& s)
{
    const Reader& in = s.in;
    Case& c = s.c;
    Stream& st = c.stream;
    in.expectMap(n, "the stream");
    in.checkKeys(n, {"temperature", "amounts", "phases", "attributes"}, "the stream");
    st.temperature =
        in.positiveQuantity(in.require(n, "temperature", "the stream"), Quantity::Temperature, "the temperature");
    if (const Node* found = n.find("amounts")) {
        const Node& am = *found;
        in.expectMap(am, "the amounts (amount by component)");
        for (const MapEntry& kv : am.entries) {
            const std::string comp = s.component(kv.key, "a component");
            // The amounts are a list in file order, not a map, so a repeated component has to be
            // searched for; otherwise it would be counted twice in the total.
            for (const auto& [name, v] : st.amounts)
                if (name == comp) in.fail(kv.key, "amount of '" + comp + "' given twice");
            // The quantity is read without a sign check so that a negative one can be refused
            // below with the component's name in the message.
            const double v = in.quantity(kv.value, Quantity::Amount, "the amount of '" + comp + "'");
            if (v < 0)
                in.fail(kv.value, "negative amount of '" + comp + "': expected a value not below 0, found "
                                      + quoted(kv.value.text));
            st.amounts.emplace_back(comp, v);
        }
    }

    const Node& phases = in.require(n, "phases", "the stream");
    in.expectMap(phases, "the phases");
    in.checkKeys(phases, {"vapor", "liquid", "liquid-1", "liquid-2"}, "the phases");
    // Phases are visited in this fixed order, not the file's, so with several faulty phases the
    // first in this list is reported. A phase that is not given keeps its default state.
    for (PhaseKind k : {PhaseKind::Vapor, PhaseKind::Liquid, PhaseKind::Liquid1, PhaseKind::Liquid2}) {
        const Node* found = phases.find(phaseName(k));
        if (!found) continue;
        const Node& pn = *found;
        // The slot is the kind's number less one, so the order of the array is tied to the
        // enumerator values.
        PhaseState& ps = st.phases[static_cast<int>(k) - 1];
        readPhaseState(pn, phaseName(k), s, ps);
        // A molar volume mixed from the components needs each present component's own.
        if (!ps.molarVolume && ps.fraction > 0) {
            double total = 0;
            // No amount is below 0, so the total is above 0 exactly when some component is
            // present.
            for (const auto& [name, v] : st.amounts) total += v;
            std::vector<std::string> present;
            // A given composition takes precedence over the amounts. Components with a fraction or
            // amount of 0 are skipped, since they contribute nothing to the mixture.
            if (ps.composition) {
                for (const auto& [name, x] : *ps.composition)
                    if (x > 0) present.push_back(name);
            } else if (total > 0) {
                for (const auto& [name, v] : st.amounts)
                    if (v > 0) present.push_back(name);
            }
            // The lookup is dereferenced directly: each name in the composition or the amounts
            // went through Scope::component, which accepts defined components only.
            for (const auto& name : present)
                if (!c.findComponent(name)->molarVolume)
                    in.fail(pn, "missing required field 'molar-volume' in the " + std::string(phaseName(k))
                                    + " phase: component '" + name + "' has no molar-volume to mix it from");
        }
    }

    if (const Node* found = n.find("attributes")) {
        const Node& attrs = *found;
        in.expectMap(attrs, "the attribute values (by component)");
        for (const MapEntry& kv : attrs.entries) {
            const std::string comp = s.component(kv.key, "a component");
            // What a component may carry depends on its part in the case: the polymer has its own
            // list, an initiator a fixed one, and for other components the list stays empty, so
            // that any attribute is refused with "none".
            std::vector<std::string> carried;
            if (comp == c.polymer.component)
                carried = c.polymer.attributes;
            else if (std::find(c.roles.initiators.begin(), c.roles.initiators.end(), comp) != c.roles.initiators.end())
                carried = initiatorAttributes();
            in.expectMap(kv.value, "the attribute values of '" + comp + "'");
            for (const MapEntry& av : kv.value.entries) {
                const std::string attr = in.text(av.key, "an attribute name");
                if (std::find(carried.begin(), carried.end(), attr) == carried.end())
                    in.fail(av.key, "component '" + comp + "' does not carry attribute " + quoted(attr)
                                        + "; it carries: " + (carried.empty() ? std::string("none") : joined(carried)));
                // Only names from the carried list get this far, and the dereference below relies
                // on each of them having a known shape.
                const auto shape = attributeShape(attr);
                st.attributes.push_back({comp, attr, attributeValues(av.value, *shape, s, "the values of " + attr)});
            }
        }
    }
}

}  // namespace qelt::tool
