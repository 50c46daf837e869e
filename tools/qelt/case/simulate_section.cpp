// The simulate section, read with the case reader's helpers.
#include "case/simulate_section.h"

#include <string>

#include "case/node_reader.h"
#include "case/section_readers.h"
#include "case/units.h"

namespace qelt::tool {

namespace {

/// A quantity above 0 (a time may be 0), in the library's unit of `kind`. The section's own
/// wording: the kind of quantity is named where a number with a unit is expected.
double positive(const Reader& in, const Node& n, Quantity kind, const std::string& what)
{
    // A list, map or null is refused before its text is parsed, and the message names both the
    // entry and the kind of quantity.
    if (!n.isScalar())
        in.fail(n, std::string("expected ") + what + " (" + quantityDescription(kind) + "), found " + Reader::found(n));
    double v = 0;
    try {
        // parseQuantity knows no location, so its UnitError is caught and reported again at the
        // node, which gives the user a line to look at.
        v = parseQuantity(n.text, kind);
    } catch (const UnitError& e) {
        in.fail(n, e.what());
    }
    // The parser bounds only the magnitude of most kinds, so "-2 L" arrives here as -0.002 and is
    // refused. A time of exactly 0 passes, since a profile may start there.
    if (!(v > 0) && !(kind == Quantity::Time && v == 0))
        in.fail(n, "expected " + what + " above 0, found " + quoted(n.text));
    return v;
}

}  // namespace

ReactorSettings readReactorSettings(const Case& c)
{
    ReactorSettings s;
    const auto it = c.sections.find("simulate");
    // A missing section and one left empty both give the defaults: neither volume set and an empty
    // profile.
    if (it == c.sections.end() || it->second.isNull()) return s;
    const Node& sec = it->second;
    const Reader in(c.file);
    in.expectMap(sec, "the simulate section");
    in.checkKeys(sec, {"volume", "molar-volume", "temperature-profile"}, "the simulate section");
    if (const Node* v = sec.find("volume")) s.volume = positive(in, *v, Quantity::Volume, "the reactor volume");
    if (const Node* v = sec.find("molar-volume"))
        s.molarVolume = positive(in, *v, Quantity::MolarVolume, "the molar volume");
    // Each value is checked on its own first, so a malformed one is reported before the conflict
    // between the two.
    if (s.volume && s.molarVolume)
        in.fail(*sec.find("molar-volume"), "give either 'volume' or 'molar-volume' in the simulate section, not both");
    if (const Node* p = sec.find("temperature-profile")) {
        if (!p->isSequence() || p->items.empty())
            in.fail(*p, "expected the temperature profile (a list of {time, temperature} points), found "
                            + Reader::found(*p));
        std::string previous;
        for (const Node& point : p->items) {
            in.expectMap(point, "a temperature-profile point");
            in.checkKeys(point, {"time", "temperature"}, "a temperature-profile point");
            const Node& tn = in.require(point, "time", "a temperature-profile point");
            const double t = positive(in, tn, Quantity::Time, "the time");
            const Node& kn = in.require(point, "temperature", "a temperature-profile point");
            const double kelvin = positive(in, kn, Quantity::Temperature, "the temperature");
            // The rate constant k0 exp(-E/R (1/T - 1/Tref)) rises or falls steadily with T, so
            // between two points it stays within its values at them. Checking the points therefore
            // covers the linear interpolation too.
            if (const auto excess = excessiveRateConstant(c, kelvin))
                in.fail(kn, "at this temperature of the profile, " + describe(*excess, c)
                                + ": check that reaction's k0 and E");
            // Times are compared in seconds after conversion and must strictly increase: "0.5 h"
            // after "30 min" is 1800 after 1800 and is refused. The empty test guards back() at
            // the first point.
            if (!s.temperatureProfile.empty() && !(t > s.temperatureProfile.back().first))
                in.fail(tn, "the times of the temperature profile must increase; found " + quoted(tn.text) + " after "
                                + quoted(previous));
            s.temperatureProfile.emplace_back(t, kelvin);
            // Kept as written, so that the message shows the user's own text and not the converted
            // seconds.
            previous = tn.text;
        }
    }
    return s;
}

}  // namespace qelt::tool
