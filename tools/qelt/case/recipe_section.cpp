// The recipe section, read with the case reader's helpers.
#include "case/recipe_section.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "case/limits.h"
#include "case/message_text.h"
#include "case/node_reader.h"
#include "case/units.h"

namespace qelt::tool {

namespace {

/// A value for a message, as the unit conversions show theirs.
std::string shown(double v)
{
    // %g gives at most six significant digits, a sign and an exponent, which fits well within 32
    // characters. The text is for messages only; values are not read back from it.
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

// Holds references only, so the reader and the case must outlive it. The case is const here: each
// method returns what it read, and readRecipe puts the recipe together.
struct RecipeReader {
    const Reader& in;
    const Case& c;

    bool isSegmentOrPolymer(const std::string& name) const
    {
        return name == c.polymer.component
               || std::find(c.polymer.segments.begin(), c.polymer.segments.end(), name) != c.polymer.segments.end();
    }

    /// A component of the case; `added`: one that can be added to the reactor (not the polymer
    /// or a segment, which only the reactions make).
    const Component& component(const Node& n, const std::string& what, bool added) const
    {
        const std::string name = in.text(n, what);
        const Component* comp = c.findComponent(name);
        // The list of known names is gathered only once the lookup has failed, for the message.
        if (!comp) {
            std::vector<std::string> names;
            for (const Component& k : c.components) names.push_back(k.name);
            in.fail(n, "unknown component " + quoted(name) + " in " + what + "; the components are " + joined(names));
        }
        // The energy balance passes added = false, because the polymer does have a heat capacity
        // although it cannot be charged or fed.
        if (added && isSegmentOrPolymer(name))
            in.fail(n, quoted(name) + " cannot be added: the polymer and its segments are made by the reactions "
                           + "(their chains would need a state of their own)");
        return *comp;
    }

    /// An amount from "amount" [kmol] or "mass" [kg], exactly one of them.
    double amountOrMass(const Node& map, const Component& comp, const char* amountKey, Quantity amountKind,
                        const char* massKey, Quantity massKind, const std::string& what) const
    {
        // Also serves feeds, with a rate and a mass rate in place of the amounts. The keys are
        // passed in so that the messages name what the user may write.
        const Node* a = map.find(amountKey);
        const Node* m = map.find(massKey);
        if (a && m)
            in.fail(*m, std::string("give either '") + amountKey + "' or '" + massKey + "' in " + what + ", not both");
        if (!a && !m)
            in.fail(map, std::string("missing required field '") + amountKey + "' (or '" + massKey + "') in " + what);
        if (a) return in.nonNegativeQuantity(*a, amountKind, std::string("the ") + amountKey);
        // Dividing by the molecular weight turns kg into kmol, and kg/s into kmol/s: 208 kg of a
        // component of 104 kg/kmol is 2 kmol. Zero is accepted in either form.
        return in.nonNegativeQuantity(*m, massKind, std::string("the ") + massKey) / comp.molWeight;
    }

    // An empty result means the reactor's own temperature, so no number is filled in here. A
    // temperature that is given must be above 0 K.
    std::optional<double> temperature(const Node& map) const
    {
        if (const Node* t = map.find("temperature"))
            return in.positiveQuantity(*t, Quantity::Temperature, "the temperature");
        return std::nullopt;
    }

    Charge charge(const Node& n) const
    {
        const std::string what = "a charge";
        in.expectMap(n, what);
        in.checkKeys(n, {"time", "component", "amount", "mass", "temperature"}, what);
        Charge ch;
        ch.where = n.where;
        ch.time = in.nonNegativeQuantity(in.require(n, "time", what), Quantity::Time, "the time of the charge");
        // The component is read before the amount because a mass can be converted only with that
        // component's molecular weight.
        const Component& comp = component(in.require(n, "component", what), "a charge", true);
        ch.component = comp.name;
        ch.amount = amountOrMass(n, comp, "amount", Quantity::Amount, "mass", Quantity::Mass, what);
        ch.temperature = temperature(n);
        return ch;
    }

    Feed feed(const Node& n) const
    {
        const std::string what = "a feed";
        in.expectMap(n, what);
        in.checkKeys(n, {"component", "rate", "mass-rate", "from", "to", "temperature"}, what);
        Feed f;
        f.where = n.where;
        const Component& comp = component(in.require(n, "component", what), "a feed", true);
        f.component = comp.name;
        f.rate = amountOrMass(n, comp, "rate", Quantity::MolarFlow, "mass-rate", Quantity::MassFlow, what);
        if (const Node* v = n.find("from"))
            f.start = in.nonNegativeQuantity(*v, Quantity::Time, "the start of the feed");
        // Without "to" the end stays at infinity, and without "from" the start stays at 0. The
        // start has to be read first, as the end is compared with it.
        if (const Node* v = n.find("to")) {
            f.end = in.positiveQuantity(*v, Quantity::Time, "the end of the feed");
            // An empty window is refused as well as a reversed one: from 1 h to 30 min compares
            // 1800 s with 3600 s and fails, and so do equal times.
            if (!(f.end > f.start))
                in.fail(*v, "the feed must end after it starts; found " + quoted(v->text) + " for the end");
        }
        f.temperature = temperature(n);
        return f;
    }

    Tank tank(const Node& n, const ReactorSettings& settings) const
    {
        const std::string what = "the tank";
        in.expectMap(n, what);
        in.checkKeys(n, {"volume", "inlet"}, what);
        Tank t;
        t.where = n.where;
        const Node& vn = in.require(n, "volume", what);
        t.volume = in.positiveQuantity(vn, Quantity::Volume, "the tank's volume");
        // A molar volume in the settings conflicts with the tank's constant volume, so the two are
        // refused together rather than one being ignored.
        if (settings.molarVolume)
            in.fail(vn, "a continuous tank holds a constant volume; remove 'molar-volume' from the simulate section");
        // The same volume may be given in both places. The tolerance is relative, 2e-12 m^3 for a
        // tank of 2 m^3, so that rounding in a unit conversion does not count as a difference.
        if (settings.volume && std::abs(*settings.volume - t.volume) > 1e-12 * t.volume)
            in.fail(vn, "the tank's volume differs from the simulate section's 'volume'; give it once");

        const Node& inlet = in.require(n, "inlet", what);
        const std::string iw = "the tank's inlet";
        in.expectMap(inlet, iw);
        in.checkKeys(inlet, {"flow", "residence-time", "temperature", "concentrations"}, iw);
        t.inlet.where = inlet.where;
        const Node* flow = inlet.find("flow");
        const Node* tau = inlet.find("residence-time");
        // Exactly one of the two is needed, as each fixes the flow once the volume is known.
        if (flow && tau) in.fail(*tau, "give either 'flow' or 'residence-time' for the inlet, not both");
        if (!flow && !tau) in.fail(inlet, "missing required field 'flow' (or 'residence-time') in " + iw);
        if (flow) {
            t.inlet.flow = in.positiveQuantity(*flow, Quantity::VolumeFlow, "the inlet flow");
        } else {
            // The flow is the tank's volume over the residence time; the quotient of two values
            // in their ranges can leave the range of a flow (a tiny tank emptied over ages
            // flows with none, a large one emptied at once with more than the host can hold).
            t.inlet.flow = t.volume / in.positiveQuantity(*tau, Quantity::Time, "the residence time");
            // A quotient that underflows to zero fails the first test; one that overflows to
            // infinity is caught by the second.
            if (!(t.inlet.flow > 0) || t.inlet.flow > limits::kLargestReal)
                in.fail(*tau, "expected a residence time that gives the inlet a flow (the tank's volume over it) "
                              "above 0 and of at most 1e35 m^3/s, found "
                                  + quoted(tau->text) + " (" + shown(t.inlet.flow) + " m^3/s)");
        }
        t.inlet.temperature = temperature(inlet);
        const Node& conc = in.require(inlet, "concentrations", iw);
        in.expectMap(conc, "the inlet's concentrations (by component)");
        // The polymer and its segments are refused in the inlet as they are in charges and feeds.
        // Entries keep the order of the file, and a concentration of zero is accepted.
        for (const MapEntry& e : conc.entries) {
            const Component& comp = component(e.key, "the inlet", true);
            t.inlet.concentrations.emplace_back(
                comp.name, in.nonNegativeQuantity(e.value, Quantity::Concentration, "the concentration"));
        }
        return t;
    }

    EnergyBalance energy(const Node& n, const ReactorSettings& settings) const
    {
        const std::string what = "the energy balance";
        in.expectMap(n, what);
        in.checkKeys(n, {"mode", "UA", "coolant", "heats-of-polymerization", "heat-capacities"}, what);
        EnergyBalance e;
        e.where = n.where;
        const Node& mode = in.require(n, "mode", what);
        const std::string m = in.text(mode, "the mode");
        // "isothermal" gives the same mode as leaving the section out, so readRecipe then asks for
        // no heat capacities. Any heats given are still read and checked.
        if (m == "isothermal")
            e.mode = ThermalMode::Held;
        else if (m == "adiabatic")
            e.mode = ThermalMode::Adiabatic;
        else if (m == "jacket")
            e.mode = ThermalMode::Jacket;
        else
            in.fail(mode, "expected the mode (isothermal, adiabatic or jacket), found " + quoted(m));
        // With a held temperature a profile is allowed; otherwise the temperature would be set by
        // two sources at once.
        if (e.mode != ThermalMode::Held && !settings.temperatureProfile.empty())
            in.fail(
                mode,
                "an energy balance finds the temperature itself; remove the simulate section's temperature-profile");
        // Requires both keys for a jacket and refuses each of them in the other modes, so a
        // coolant left behind after a change of mode is reported rather than ignored. Once the
        // loop is done, a jacket is known to have both nodes, and the lookups below rely on that.
        for (const char* key : {"UA", "coolant"}) {
            const Node* v = n.find(key);
            if (e.mode == ThermalMode::Jacket && !v)
                in.fail(n, std::string("missing required field '") + key + "' for a jacket");
            if (e.mode != ThermalMode::Jacket && v)
                in.fail(*v, std::string("'") + key + "' belongs to a jacket (mode: jacket)");
        }
        if (e.mode == ThermalMode::Jacket) {
            // UA may be zero, which leaves a jacket that exchanges no heat; the coolant
            // temperature must be above 0 K.
            e.ua = in.nonNegativeQuantity(*n.find("UA"), Quantity::HeatTransfer, "UA");
            e.coolant = in.positiveQuantity(*n.find("coolant"), Quantity::Temperature, "the coolant temperature");
        }
        if (const Node* h = n.find("heats-of-polymerization")) {
            in.expectMap(*h, "the heats of polymerization (by monomer)");
            std::vector<std::string> monomers;
            for (const MonomerRole& r : c.roles.monomers) monomers.push_back(r.monomer);
            for (const MapEntry& kv : h->entries) {
                const Component& comp = component(kv.key, "the heats of polymerization", false);
                // Being a component of the case is not enough: the name must also appear in the
                // monomer roles. A monomer that is left out simply gets no entry and raises no
                // error here.
                if (std::find(monomers.begin(), monomers.end(), comp.name) == monomers.end())
                    in.fail(kv.key, quoted(comp.name) + " is not a monomer; the monomers are " + joined(monomers));
                // Read without a bound on the sign, because a heat released is negative: -73
                // kJ/mol is stored as -7.3e7 J/kmol.
                e.heatsOfPolymerization[comp.name] =
                    in.quantity(kv.value, Quantity::HeatOfPolymerization, "the heat of polymerization");
            }
        }
        if (const Node* h = n.find("heat-capacities")) {
            in.expectMap(*h, "the heat capacities (by component)");
            for (const MapEntry& kv : h->entries) {
                // The polymer and its segments are accepted here. A segment's value is stored too,
                // although readRecipe does not ask for one.
                const Component& comp = component(kv.key, "the heat capacities", false);
                e.heatCapacities[comp.name] =
                    in.positiveQuantity(kv.value, Quantity::HeatCapacity, "the heat capacity");
            }
        }
        return e;
    }
};

}  // namespace

// Reads the parts in an order that matters: charges and feeds come before the tank, whose check on
// molar volumes goes through both lists. The settings are used only to find conflicts with the
// tank and the energy balance.
Recipe readRecipe(const Case& c, const ReactorSettings& settings)
{
    Recipe r;
    const auto it = c.sections.find("recipe");
    // A section that is absent or left blank gives a default Recipe, for which empty() is true.
    if (it == c.sections.end() || it->second.isNull()) return r;
    const Node& sec = it->second;
    const Reader in(c.file);
    const RecipeReader rr{in, c};
    in.expectMap(sec, "the recipe section");
    in.checkKeys(sec, {"charges", "feeds", "tank", "energy-balance"}, "the recipe section");
    r.where = sec.where;
    if (const Node* list = sec.find("charges")) {
        in.expectList(*list, "the charges");
        for (const Node& n : list->items) r.charges.push_back(rr.charge(n));
        // The sort must be stable to keep the file's order among charges made at the same time: A
        // at 30 min, B at 0 and C at 30 min become B, A, C.
        std::stable_sort(r.charges.begin(), r.charges.end(),
                         [](const Charge& a, const Charge& b) { return a.time < b.time; });
    }
    if (const Node* list = sec.find("feeds")) {
        in.expectList(*list, "the feeds");
        for (const Node& n : list->items) r.feeds.push_back(rr.feed(n));
    }
    if (const Node* t = sec.find("tank")) {
        r.tank = rr.tank(*t, settings);
        // What a charge or a feed adds to a full tank pushes its own volume out.
        for (const Charge& ch : r.charges)
            if (!c.findComponent(ch.component)->molarVolume)
                throw CaseError(ch.where, "the charged component " + quoted(ch.component)
                                              + " needs a molar-volume: in a full tank it pushes out its own volume");
        for (const Feed& f : r.feeds)
            if (!c.findComponent(f.component)->molarVolume)
                throw CaseError(f.where, "the fed component " + quoted(f.component)
                                             + " needs a molar-volume: in a full tank it pushes out its own volume");
    }
    if (const Node* e = sec.find("energy-balance")) {
        r.energy = rr.energy(*e, settings);
        // Only a mode that solves for the temperature needs the heat capacities, so a held one
        // skips the check.
        if (r.energy.mode != ThermalMode::Held) {
            // The contents' heat capacity sums over everything the reactor can hold: every
            // component but the segments, also one that only the reactions make.
            std::vector<std::string> missing;
            // The condition passes over a name only when it is a segment and not the polymer
            // component itself, so the polymer's heat capacity is required even though it cannot
            // be charged. Missing names are collected first, so that one message lists them all.
            for (const Component& comp : c.components)
                if (!(rr.isSegmentOrPolymer(comp.name) && comp.name != c.polymer.component)
                    && !r.energy.heatCapacities.count(comp.name))
                    missing.push_back(comp.name);
            if (!missing.empty())
                throw CaseError(e->where, "the energy balance needs the heat capacity of " + joined(missing)
                                              + " (in 'heat-capacities', per unit mass)");
        }
    }
    return r;
}

}  // namespace qelt::tool
