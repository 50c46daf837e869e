/*
 * Writes the state of a run at one moment as a new case from which the run can go on. The original
 * text is cut into top-level sections; stream, simulate and recipe are replaced by text the Writer
 * makes from the vessel and the state vector, and the other lines are copied as they stand. Times
 * in the new sections count from the moment of the state, so what is already over drops out. The
 * result is built in memory and returned as one string.
 */
#include "simulate/final_state.h"

#include "simulate/figures.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace qelt::simulate {

namespace {

/// The shortest text that reads back to the same double.
std::string num(double v) { return fmt::format("{}", std::isfinite(v) ? v : 0.0); }

/// A name as a YAML key or value: plain when it reads back as itself, else double-quoted.
std::string yamlName(const std::string& s)
{
    // A name that starts with a digit, such as 1-butene, is quoted, as is an empty one.
    bool plain = !s.empty() && (std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_');
    for (char ch : s)
        plain = plain && (std::isalnum(static_cast<unsigned char>(ch)) || ch == '_' || ch == '-' || ch == '.');
    std::string lower;
    for (char ch : s) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    // YAML 1.1 readers take these words for booleans or null in several letter cases, so a
    // component named NO has to be quoted to stay a name.
    for (const char* word : {"true", "false", "null", "yes", "no", "on", "off", "y", "n"})
        plain = plain && lower != word;
    if (plain) return s;
    std::string q = "\"";
    for (char ch : s) {
        // Inside double quotes a quote would end the text and a backslash would start an escape,
        // so both get a backslash in front.
        if (ch == '"' || ch == '\\') q += '\\';
        q += ch;
    }
    return q + '"';
}

/// One top-level section of a block-style YAML text: its key and its lines [begin, end),
/// without the comments and blank lines that lead into the next section.
struct Section {
    std::string key;
    std::size_t begin = 0, end = 0;
};

// The line ends are dropped and finalStateCase() puts one after each line, so the copy ends in a
// newline even if the original did not.
std::vector<std::string> splitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

// Only lines that start in the first column can open a section; indented lines, comments, list
// items, document markers and directives cannot. `key` is set only when the result is true.
bool isTopLevelKey(const std::string& line, std::string& key)
{
    if (line.empty() || std::isspace(static_cast<unsigned char>(line[0])) || line[0] == '#' || line[0] == '-'
        || line[0] == '.' || line[0] == '%')
        return false;
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) return false;
    key = line.substr(0, colon);
    while (!key.empty() && std::isspace(static_cast<unsigned char>(key.back()))) key.pop_back();
    // Matching quotes come off, so that "stream" in quotes is found as the same section as plain
    // stream.
    if (key.size() >= 2 && (key.front() == '"' || key.front() == '\'') && key.back() == key.front())
        key = key.substr(1, key.size() - 2);
    return true;
}

// A carriage return counts as blank, so empty lines of a text with Windows line ends are filler
// too.
bool isFiller(const std::string& line)
{
    const std::size_t first = line.find_first_not_of(" \t\r");
    return first == std::string::npos || line[first] == '#';
}

// A section runs from its key to the line before the next key, less the filler at its end. Before
// the first key only filler and a document start are accepted; an indented line or a list item
// there throws.
std::vector<Section> sections(const std::vector<std::string>& lines)
{
    std::vector<Section> out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string key;
        if (isTopLevelKey(lines[i], key)) {
            if (!out.empty()) out.back().end = i;
            // The end is provisional: the next key moves it up, and the last section keeps the end
            // of the text.
            out.push_back({key, i, lines.size()});
        } else if (out.empty() && !isFiller(lines[i]) && lines[i].rfind("---", 0) != 0) {
            throw std::invalid_argument(
                "the case is not written as a map of sections in block style; its state "
                "cannot be written as a continued case");
        }
    }
    for (Section& s : out)
        while (s.end > s.begin + 1 && isFiller(lines[s.end - 1])) --s.end;
    return out;
}

std::string siteList(const std::vector<double>& v)
{
    std::string s = "[";
    for (std::size_t i = 0; i < v.size(); ++i) s += (i ? ", " : "") + num(v[i]);
    return s + "]";
}

std::string phaseKey(tool::PhaseKind p) { return tool::phaseName(p); }

// Makes the three replaced sections, each as complete text with its heading. It keeps references
// and a span, so the case, the vessel and the state must outlive it, and `y` must be the state at
// `until`.
class Writer {
public:
    Writer(const tool::Case& c, const Vessel& v, double until, std::span<const double> y)
        : c_(c), vessel_(v), reactor_(v.reactor()), setup_(v.reactor().setup()), until_(until), y_(y)
    {}

    std::string stream() const
    {
        std::string s = "stream:\n";
        s += "  temperature: " + num(vessel_.temperature(until_, y_)) + " K\n";
        s += "  amounts:\n";
        for (std::int64_t k = 1; k <= reactor_.componentCount(); ++k) {
            const double n = reactor_.amount(y_, k);
            // Components with nothing in the reactor are left out.
            if (n != 0)
                s += "    " + yamlName(setup_.componentNames[static_cast<std::size_t>(k - 1)]) + ": " + num(n) + "\n";
        }
        s += "  phases:\n";
        const double V = vessel_.volume(y_);
        double N = 0;
        for (std::int64_t k = 1; k <= reactor_.componentCount(); ++k) N += reactor_.amount(y_, k);
        std::vector<tool::PhaseKind> phases{tool::PhaseKind::Liquid};
        // The liquid phase is written in every case; a case set in the first liquid phase gets
        // that one as well, with the same fraction, volume and molar volume.
        if (c_.phase.phase == tool::PhaseKind::Liquid1) phases.push_back(tool::PhaseKind::Liquid1);
        for (tool::PhaseKind p : phases) {
            s += "    " + phaseKey(p) + ":\n";
            s += "      fraction: 1\n";
            s += "      volume: " + num(V) + " m^3\n";
            // The molar volume the reactor gave the library, V / N: `rates` on this file then
            // sees the concentrations the run saw, whatever the volume model.
            s += "      molar-volume: " + num(V / N) + " m^3/kmol\n";
        }
        s += "  attributes:\n";
        s += "    " + yamlName(c_.polymer.component) + ":\n";
        // The case's own list decides which attributes are written and in what order;
        // polymerValues() finds the form each one needs.
        for (const std::string& name : c_.polymer.attributes) s += "      " + name + ": " + polymerValues(name) + "\n";
        for (const std::string& init : c_.roles.initiators) {
            const std::int64_t k = index(init);
            s += "    " + yamlName(init) + ":\n";
            for (const std::string& name : tool::initiatorAttributes()) {
                std::vector<double> v;
                // One value per site type, in site order, also when there is only one site.
                for (std::int64_t m = 1; m <= setup_.nSite; ++m) v.push_back(reactor_.attribute(y_, k, name, m));
                s += "      " + name + ": " + siteList(v) + "\n";
            }
        }
        return s;
    }

    // Gives the settings that still matter after `until`, or an empty string when there are none,
    // so that no bare heading is written.
    std::string simulate() const
    {
        std::string s = "simulate:\n";
        // A volume or molar volume that is not positive is left out.
        if (setup_.volume > 0) s += "  volume: " + num(setup_.volume) + " m^3\n";
        if (setup_.molarVolume > 0) s += "  molar-volume: " + num(setup_.molarVolume) + " m^3/kmol\n";
        std::vector<std::pair<double, double>> rest;
        // Points at or before `until` are past. With points at 0, 600 and 1200 s and a state at
        // 900 s, only the last remains, now at 300 s.
        for (const auto& [t, T] : setup_.temperatureProfile)
            if (t > until_) rest.emplace_back(t - until_, T);
        if (!rest.empty()) {
            s += "  temperature-profile:\n";
            // The new profile starts from the temperature the old one has at `until`; without this
            // point a ramp under way would lose its starting value.
            s += "    - {time: 0 s, temperature: " + num(reactor_.temperature(until_)) + " K}\n";
            for (const auto& [t, T] : rest) s += "    - {time: " + num(t) + " s, temperature: " + num(T) + " K}\n";
        }
        return s == "simulate:\n" ? std::string() : s;
    }

    // Charges and feeds are shifted to the new zero of time; the tank and the energy balance hold
    // no times and are carried over as they are.
    std::string recipe() const
    {
        const tool::Recipe& r = vessel_.recipe();
        std::string s;
        std::string charges, feeds;
        // A charge due exactly at `until` is kept and comes at 0 s, so the state must be the one
        // before that charge is made, or it would count twice.
        for (const tool::Charge& ch : r.charges)
            if (ch.time >= until_)
                charges += "    - {time: " + num(ch.time - until_) + " s, component: " + yamlName(ch.component)
                           + ", amount: " + num(ch.amount) + " kmol" + temperature(ch.temperature) + "}\n";
        for (const tool::Feed& f : r.feeds)
            if (f.end > until_) {
                // A feed already running starts at once: from 100 to 500 s with a state at 300 s
                // becomes from 0 to 200 s. One still to start keeps its delay.
                feeds += "    - {component: " + yamlName(f.component) + ", rate: " + num(f.rate)
                         + " kmol/s, from: " + num(std::max(0.0, f.start - until_)) + " s";
                // A feed without an end gets no "to"; num() would write infinity as 0 and so end
                // the feed at its start.
                if (std::isfinite(f.end)) feeds += ", to: " + num(f.end - until_) + " s";
                feeds += temperature(f.temperature) + "}\n";
            }
        if (!charges.empty()) s += "  charges:\n" + charges;
        if (!feeds.empty()) s += "  feeds:\n" + feeds;
        if (r.tank) {
            s += "  tank:\n";
            s += "    volume: " + num(r.tank->volume) + " m^3\n";
            s += "    inlet:\n";
            s += "      flow: " + num(r.tank->inlet.flow) + " m^3/s\n";
            if (r.tank->inlet.temperature) s += "      temperature: " + num(*r.tank->inlet.temperature) + " K\n";
            s += "      concentrations:\n";
            for (const auto& [name, conc] : r.tank->inlet.concentrations)
                s += "        " + yamlName(name) + ": " + num(conc) + " kmol/m^3\n";
        }
        const tool::EnergyBalance& e = r.energy;
        // A held temperature without heats or heat capacities says nothing beyond an absent
        // section, so it is not written.
        if (e.mode != tool::ThermalMode::Held || !e.heatsOfPolymerization.empty() || !e.heatCapacities.empty()) {
            s += "  energy-balance:\n";
            // Any mode other than held and adiabatic is written as jacket, so a new mode needs its
            // own branch here.
            s += std::string("    mode: ")
                 + (e.mode == tool::ThermalMode::Held        ? "isothermal"
                    : e.mode == tool::ThermalMode::Adiabatic ? "adiabatic"
                                                             : "jacket")
                 + "\n";
            if (e.mode == tool::ThermalMode::Jacket) {
                s += "    UA: " + num(e.ua) + " W/K\n";
                s += "    coolant: " + num(e.coolant) + " K\n";
            }
            if (!e.heatsOfPolymerization.empty()) {
                s += "    heats-of-polymerization:\n";
                for (const auto& [name, v] : e.heatsOfPolymerization)
                    s += "      " + yamlName(name) + ": " + num(v) + " J/kmol\n";
            }
            if (!e.heatCapacities.empty()) {
                s += "    heat-capacities:\n";
                for (const auto& [name, v] : e.heatCapacities)
                    s += "      " + yamlName(name) + ": " + num(v) + " J/(kg K)\n";
            }
        }
        return s.empty() ? s : "recipe:\n" + s;
    }

private:
    // The optional tail of a charge or feed entry, with its leading comma; empty when no
    // temperature was given.
    static std::string temperature(const std::optional<double>& t)
    {
        return t ? ", temperature: " + num(*t) + " K" : "";
    }

    // Component numbers count from 1. A name that is not in the list gives one more than the last
    // number, so callers must pass names the setup knows.
    std::int64_t index(const std::string& name) const
    {
        const auto& names = setup_.componentNames;
        return static_cast<std::int64_t>(std::find(names.begin(), names.end(), name) - names.begin() + 1);
    }

    /// A polymer attribute's values in the stream section's form for its shape.
    std::string polymerValues(const std::string& name) const
    {
        const std::int64_t poly = setup_.polymer, nSeg = static_cast<std::int64_t>(c_.polymer.segments.size()),
                           nSite = setup_.nSite;
        // Gives element k, counted from 1, in the order of the attribute's shape. MWN, SFLOW and
        // ZMOM are worked out from the site figures; the others are read from the state directly.
        auto value = [&](std::int64_t k) {
            if (name == "MWN") {
                // The host keeps MWN as the segment mass per chain of the site totals.
                const double mn = averages(chainMoments(reactor_, y_, 0, ChainView::InSolution)).mn;
                // Without chains there is no average, and 0 is written in its place.
                return std::isfinite(mn) ? mn : 0.0;
            }
            if (name == "SFLOW" || name == "ZMOM") {
                // Summed over the site types: the segments by type, the chains.
                double s = 0;
                // With 2 segment types and 2 sites, SFLOW of segment 1 is the sum of SSFLOW
                // elements 1 and 3. For ZMOM k plays no part.
                for (std::int64_t m = 1; m <= nSite; ++m)
                    s += name == "SFLOW" ? reactor_.attribute(y_, poly, "SSFLOW", k + nSeg * (m - 1))
                                         : reactor_.attribute(y_, poly, "SZMOM", m);
                return s;
            }
            return reactor_.attribute(y_, poly, name, k);
        };
        // The shape decides both how many elements are read and how they are nested, so an
        // attribute without one cannot be written.
        const auto shape = tool::attributeShape(name);
        if (!shape) throw std::invalid_argument("the polymer's attribute " + name + " has no known shape");
        switch (*shape) {
        case tool::AttributeShape::Scalar: return num(value(1));
        case tool::AttributeShape::Site: {
            std::vector<double> v;
            for (std::int64_t m = 1; m <= nSite; ++m) v.push_back(value(m));
            return siteList(v);
        }
        case tool::AttributeShape::Segment: {
            std::string s = "{";
            for (std::int64_t p = 1; p <= nSeg; ++p)
                s += (p > 1 ? ", " : "") + yamlName(c_.polymer.segments[static_cast<std::size_t>(p - 1)]) + ": "
                     + num(value(p));
            return s + "}";
        }
        case tool::AttributeShape::SegmentSite: {
            std::string s = "{";
            for (std::int64_t p = 1; p <= nSeg; ++p) {
                std::vector<double> v;
                // The text groups by segment, while the elements run through the segments first:
                // with 2 segment types and 2 sites, segment 1 takes elements 1 and 3, segment 2
                // takes 2 and 4.
                for (std::int64_t m = 1; m <= nSite; ++m) v.push_back(value(p + nSeg * (m - 1)));
                s += (p > 1 ? ", " : "") + yamlName(c_.polymer.segments[static_cast<std::size_t>(p - 1)]) + ": "
                     + siteList(v);
            }
            return s + "}";
        }
        case tool::AttributeShape::SegmentPair: {
            // The upper triangle row by row: (1,1), (1,2), ..., (1,n), (2,2), ...
            std::string s = "{";
            // k runs on across the rows and is not reset: with 3 segment types the rows take
            // elements 1 to 3, 4 to 5, and 6.
            std::int64_t k = 1;
            for (std::int64_t a = 1; a <= nSeg; ++a) {
                s += (a > 1 ? ", " : "") + yamlName(c_.polymer.segments[static_cast<std::size_t>(a - 1)]) + ": {";
                for (std::int64_t b = a; b <= nSeg; ++b, ++k)
                    s += (b > a ? ", " : "") + yamlName(c_.polymer.segments[static_cast<std::size_t>(b - 1)]) + ": "
                         + num(value(k));
                s += "}";
            }
            return s + "}";
        }
        }
        return "0";
    }

    const tool::Case& c_;
    const Vessel& vessel_;
    const BatchReactor& reactor_;
    const BatchSetup& setup_;
    double until_;
    std::span<const double> y_;
};

}  // namespace

// Merges the new sections into the original text in the order the original has them. Throws
// std::invalid_argument when the text has no usable block-style sections or a polymer attribute
// has no known shape.
std::string finalStateCase(const std::string& originalText, const tool::Case& c, const Vessel& vessel, double until,
                           std::span<const double> y)
{
    const std::vector<std::string> lines = splitLines(originalText);
    const std::vector<Section> found = sections(lines);
    const Writer w(c, vessel, until, y);
    // The texts are all made before any copying; `written` uses the same positions as this table.
    const std::string replaced[3][2] = {{"stream", w.stream()}, {"simulate", w.simulate()}, {"recipe", w.recipe()}};
    bool written[3] = {false, false, false};

    std::string out = fmt::format("# The state of {} at t = {} s, written by qelt simulate --final-state.\n",
                                  c.file.empty() ? std::string("the case") : c.file, num(until));
    out += "# Its stream holds the reactor's contents then; what remained of the recipe starts at 0.\n";
    // The first line not yet copied. Lines between it and the next section are the filler that
    // sections() trimmed off, and they are copied unchanged.
    std::size_t next = 0;
    for (const Section& s : found) {
        for (; next < s.begin; ++next) out += lines[next] + "\n";
        int which = -1;
        for (int k = 0; k < 3; ++k)
            if (s.key == replaced[k][0]) which = k;
        if (which < 0) {
            for (std::size_t i = s.begin; i < s.end; ++i) out += lines[i] + "\n";
        } else {
            // The new text may be empty, as for a recipe with nothing left to do; the section then
            // disappears, heading included.
            out += replaced[which][1];
            written[which] = true;
        }
        next = s.end;
    }
    // What follows the last section, such as closing comments, is still to be copied.
    for (; next < lines.size(); ++next) out += lines[next] + "\n";
    // Sections the original did not have go at the end after a blank line, unless there is nothing
    // to write in them.
    for (int k = 0; k < 3; ++k)
        if (!written[k] && !replaced[k][1].empty()) out += "\n" + replaced[k][1];
    return out;
}

}  // namespace qelt::simulate
