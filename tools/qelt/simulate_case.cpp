/*
 * Turns a parsed case into the input of a batch reactor in two steps. The first reads the optional
 * simulate section into ReactorSettings, checking its shape, units and ranges, and reports a bad
 * entry as a CaseError at that entry's position. The second joins those settings with the case and
 * its laid-out form into a BatchSetup, and throws std::invalid_argument where the reactor cannot
 * be formed. The helpers in the unnamed namespace serve the first step only.
 */
#include "simulate_case.h"

#include "units.h"

#include <stdexcept>
#include <string>

namespace qelt::simulate {

namespace {

using tool::CaseError;
using tool::DataNode;
using tool::Quantity;

// Gives the tail of a "found ..." message. A scalar is quoted as it was written in the case, so
// the user can recognise the text.
std::string found(const DataNode& n)
{
    switch (n.kind) {
        case DataNode::Kind::Null: return "nothing";
        case DataNode::Kind::List: return "a list";
        case DataNode::Kind::Map: return "a map";
        case DataNode::Kind::Scalar: break;
    }
    return "'" + n.scalar + "'";
}

// Rejects unknown keys, so a misspelt optional key raises an error instead of being silently
// ignored. Missing keys are not checked here; require does that for the mandatory ones.
void expectMap(const DataNode& n, const std::string& what, const std::vector<std::string>& keys)
{
    if (n.kind != DataNode::Kind::Map) throw CaseError(n.where, "expected " + what + " (a map of keys), found " + found(n));
    for (const auto& [key, value] : n.entries) {
        bool known = false;
        for (const auto& k : keys) known = known || k == key;
        if (!known) {
            std::string list;
            for (const auto& k : keys) list += (list.empty() ? "" : ", ") + k;
            throw CaseError(value.where, "unknown key '" + key + "' in " + what + "; expected one of: " + list);
        }
    }
}

// Parses a scalar with its unit and insists on a value above zero. Time alone may also be exactly
// 0, so that a profile can start at 0 s.
double positive(const DataNode& n, Quantity kind, const std::string& what)
{
    if (n.kind != DataNode::Kind::Scalar)
        throw CaseError(n.where, std::string("expected ") + what + " (" + tool::quantityDescription(kind) +
                                     "), found " + found(n));
    double v = 0;
    try {
        v = tool::parseQuantity(n.scalar, kind);
    } catch (const tool::UnitError& e) {
        // Rethrown as a CaseError so that the message carries the node's position in the case.
        throw CaseError(n.where, e.what());
    }
    // Written as !(v > 0) rather than v <= 0 so that a NaN is refused too.
    if (!(v > 0) && !(kind == Quantity::Time && v == 0))
        throw CaseError(n.where, "expected " + what + " above 0, found '" + n.scalar + "'");
    return v;
}

// The returned reference points into the case's own tree, so it must not outlive the case.
const DataNode& require(const DataNode& map, const std::string& key, const std::string& what)
{
    const DataNode* v = map.find(key);
    if (!v) throw CaseError(map.where, "missing required field '" + key + "' in " + what);
    return *v;
}

}  // namespace

ReactorSettings readReactorSettings(const tool::Case& c)
{
    ReactorSettings s;
    const auto it = c.sections.find("simulate");
    // An absent section and one left empty mean the same: no volume model set and no temperature
    // profile.
    if (it == c.sections.end() || it->second.kind == DataNode::Kind::Null) return s;
    const DataNode& sec = it->second;
    expectMap(sec, "the simulate section", {"volume", "molar-volume", "temperature-profile"});
    if (const DataNode* v = sec.find("volume")) s.volume = positive(*v, Quantity::Volume, "the reactor volume");
    if (const DataNode* v = sec.find("molar-volume"))
        s.molarVolume = positive(*v, Quantity::MolarVolume, "the molar volume");
    // Both values are parsed before this test, so a malformed one is reported ahead of the
    // conflict. The find below cannot return null, because molarVolume is set only when that key
    // was found.
    if (s.volume && s.molarVolume)
        throw CaseError(sec.find("molar-volume")->where,
                        "give either 'volume' or 'molar-volume' in the simulate section, not both");
    if (const DataNode* p = sec.find("temperature-profile")) {
        if (p->kind != DataNode::Kind::List || p->items.empty())
            throw CaseError(p->where, "expected the temperature profile (a list of {time, temperature} points), found " +
                                          found(*p));
        std::string previous;
        for (const DataNode& point : p->items) {
            expectMap(point, "a temperature-profile point", {"time", "temperature"});
            const DataNode& tn = require(point, "time", "a temperature-profile point");
            const double t = positive(tn, Quantity::Time, "the time");
            // The sign test applies to the converted value, so -10 degC passes as 263.15 K.
            const double kelvin =
                positive(require(point, "temperature", "a temperature-profile point"), Quantity::Temperature,
                         "the temperature");
            // Times must rise strictly, and they are compared after conversion: 90 s may follow 1
            // min (90 > 60), but 60 s may not. The message quotes both times as written, which is
            // why previous keeps the text.
            if (!s.temperatureProfile.empty() && !(t > s.temperatureProfile.back().first))
                throw CaseError(tn.where, "the times of the temperature profile must increase; found '" + tn.scalar +
                                              "' after '" + previous + "'");
            s.temperatureProfile.emplace_back(t, kelvin);
            previous = tn.scalar;
        }
    }
    return s;
}

BatchSetup batchSetupFromCase(const tool::Case& c, tool::LaidCase laid, simhost::Library library,
                            const ReactorSettings& settings)
{
    if (c.phase.phase == tool::PhaseKind::Vapor)
        throw std::invalid_argument("the case reacts in the vapor phase; the batch reactor holds one liquid phase");

    BatchSetup setup;
    setup.library = library;
    setup.componentNames = laid.componentNames;
    // Segment components hold no amount of their own (the library gives them no rate), so only
    // a segment with an amount would need a molar volume.
    std::string missing;
    for (const tool::Component& comp : c.components) {
        setup.molWeights.push_back(comp.molWeight);
        // A missing molar volume is stored as 0 to keep one entry per component; whether that
        // matters is decided through missing below.
        setup.molarVolumes.push_back(comp.molarVolume.value_or(0.0));
        bool isSegment = false;
        for (const auto& s : c.polymer.segments) isSegment = isSegment || s == comp.name;
        // A component the stream does not list counts as amount 0.
        double amount = 0;
        for (const auto& [name, v] : c.stream.amounts)
            if (name == comp.name) amount = v;
        // A segment with amount 0 may lack a molar volume, but any other component without one is
        // recorded, even at amount 0.
        if (!comp.molarVolume && !(isSegment && amount == 0)) missing += (missing.empty() ? "" : ", ") + comp.name;
    }
    // Order of choice: the fixed volume, the fixed molar volume, then ideal mixing, which is
    // requested by leaving both fields unset. Only when mixing is impossible does the stream's
    // liquid molar volume step in, so components listed in missing do no harm if a setting was
    // given.
    if (settings.volume) {
        setup.volume = *settings.volume;
    } else if (settings.molarVolume) {
        setup.molarVolume = *settings.molarVolume;
    } else if (!missing.empty()) {
        // The phases are indexed by the enum value less one.
        const tool::PhaseState& liquid = c.stream.phases[static_cast<int>(tool::PhaseKind::Liquid) - 1];
        if (!liquid.molarVolume)
            throw std::invalid_argument("the reactor volume cannot be mixed: no molar-volume for " + missing +
                                        "; give those components one, or give 'volume' or 'molar-volume' in the "
                                        "case's simulate section");
        setup.molarVolume = *liquid.molarVolume;
    }

    setup.polymer = laid.polymerIndex;
    setup.nSite = c.polymer.nSite;
    // Segments, monomers and initiators are named in the case but passed on as indices from the
    // layout, each list keeping the case's order.
    for (const auto& s : c.polymer.segments) setup.polymerSegments.push_back(laid.componentIndex.at(s));
    for (const auto& m : c.roles.monomers) setup.monomers.push_back(laid.componentIndex.at(m.monomer));
    for (const auto& i : c.roles.initiators) setup.initiators.push_back(laid.componentIndex.at(i));
    // A single association reaction is enough to set the flag.
    for (const tool::Reaction& r : c.reactions)
        setup.association = setup.association || r.type == tool::ReactionType::Association;
    setup.temperatureProfile = settings.temperatureProfile;
    setup.paragraphId = laid.paragraphId;
    // laid is a by-value parameter, so its call can be moved out instead of copied; laid.call must
    // not be read after this.
    setup.call = std::move(laid.call);
    return setup;
}

}  // namespace qelt::simulate
