// The rates and check commands: kinetics call and output formats.
#include "library/rates.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <ostream>

#include "case/message_text.h"
#include "csv_text.h"
#include "qelt/simhost.h"

namespace qelt::tool {

namespace sh = qelt::simhost;

namespace {

// Strips spaces only, so tabs stay. A line of nothing but spaces becomes empty, because
// find_last_not_of then finds no character to keep.
std::string trimRight(const std::string& s)
{
    const auto e = s.find_last_not_of(' ');
    return e == std::string::npos ? std::string() : s.substr(0, e + 1);
}

// Reads the log of the one shared host, so the lines are those written since prepare() last
// cleared it. They are copied, and a later case does not change them.
std::vector<std::string> libraryMessages()
{
    std::vector<std::string> lines;
    for (const auto& l : sh::Host::instance().messageLines()) lines.push_back(trimRight(l));
    return lines;
}

// Shortest text that reads back to the same double; JSON has no NaN or infinity: null.
std::string jsonNumber(double v)
{
    // fmt would write nan or inf here, which a JSON parser rejects.
    if (!std::isfinite(v)) return "null";
    return fmt::format("{}", v);
}

// CSV has no null: a value that is not finite is written as nan, inf or -inf; the others as
// the shortest text that reads back to the same double.
std::string csvNumber(double v) { return tool::csvNumber(v, 0); }

/// A case laid out in the stand-in and the library prepared for it as a host does at input
/// time: the slot table filled (QELT_IRXNIO) and the attribute check run (QELT_ZRXNIO), with
/// the host's message log cleared before.
struct PreparedCase {
    // Members are initialised in the order of declaration, so the case is laid out before the
    // library is opened, and a case that layCase refuses never gets as far as loading one.
    LaidCase laid;
    sh::Library lib;
};

// Shared by computeRates and runInputCheck, so both see the same input-time messages. It works on
// the single host instance: preparing a second case resets what the first one laid out there.
PreparedCase prepare(const Case& c, const std::string& libraryPath)
{
    PreparedCase p{layCase(c), sh::Library::open(libraryPath)};
    sh::Host& host = sh::Host::instance();
    // Clearing comes after the layout and before the first library routine, so that the log holds
    // what this run of the library writes and nothing from an earlier case.
    host.clearLog();
    // The slot table has to be filled before the attribute check, as in a host's input phase; the
    // check is then handed the integer block of the paragraph just laid out.
    p.lib.irxnio();
    p.lib.zrxnio(host.integerBlock(p.laid.paragraphId));
    return p;
}

}  // namespace

// Runs one kinetics call and copies its output into a result that carries names instead of host
// indices. The rates are passed on as they came back, NaN included; judging them is left to the
// caller.
RatesResult computeRates(const Case& c, const std::string& libraryPath)
{
    PreparedCase p = prepare(c, libraryPath);
    LaidCase& laid = p.laid;
    laid.call.invoke(p.lib);

    RatesResult r;
    r.caseFile = c.file;
    r.caseName = c.name;
    r.library = libraryPath;
    r.temperature = c.stream.temperature;
    r.phase = c.phase.phase;
    // Names and rates run in parallel: element k of both belongs to host component k + 1. The
    // attribute labels and rates below are paired by index in the same way.
    for (std::size_t k = 0; k < laid.componentNames.size(); ++k)
        r.componentRates.emplace_back(laid.componentNames[k], laid.call.componentRates[k]);
    for (std::size_t j = 0; j < laid.attributeLabels.size(); ++j)
        r.attributeRates.push_back({laid.attributeLabels[j], laid.call.attributeRates[j]});
    // Read after the call, so the messages of the input check and those of the kinetics call
    // arrive together, in the order of the log.
    r.messages = libraryMessages();
    return r;
}

// Makes no kinetics call. The prepared case is dropped at once, which loses no messages because
// they live in the host's log and not in the case.
std::vector<std::string> runInputCheck(const Case& c, const std::string& libraryPath)
{
    prepare(c, libraryPath);
    return libraryMessages();
}

// Volume the reaction phase would have if the stream's amounts filled it. With 2 kmol at 0.1 and 1
// kmol at 0.2 m^3/kmol and a fraction of 0.5, it is 0.5 * (0.2 + 0.2) = 0.2 m^3; a phase molar
// volume of 0.1 gives 0.5 * 3 * 0.1 = 0.15 instead. There is no answer for an absent phase, or for
// one with its own composition, which the amounts do not describe.
std::optional<double> amountsVolume(const Case& c)
{
    const PhaseState& ph = c.stream.phases[static_cast<int>(c.phase.phase) - 1];
    if (!(ph.fraction > 0) || ph.composition) return std::nullopt;
    double n = 0, v = 0;
    for (const auto& [name, amount] : c.stream.amounts) {
        // Skipped before the molar volume is looked up, so a component listed with amount 0 needs
        // none.
        if (amount == 0) continue;
        const Component* comp = c.findComponent(name);
        n += amount;
        // One missing molar volume makes the whole sum unknown, unless the phase gives its own.
        // This return is also what allows the next line to dereference comp and its molar volume
        // unchecked.
        if (!ph.molarVolume && !(comp && comp->molarVolume)) return std::nullopt;
        if (!ph.molarVolume) v += amount * *comp->molarVolume;
    }
    return ph.fraction * (ph.molarVolume ? n * *ph.molarVolume : v);
}

// Empty when the two volumes agree within 1 % of the reference, or when the reference is not above
// 0 and could not be divided by. A phase of 2.1 m^3 against 2 m^3 differs by 0.1, more than 0.02,
// and is reported as 5.0 %; a smaller phase gives a negative percentage.
std::string phaseVolumeDifference(const Case& c, double volume, const std::string& what)
{
    const double phase = c.stream.phases[static_cast<int>(c.phase.phase) - 1].volume;
    if (!(volume > 0) || std::abs(phase - volume) <= 0.01 * volume) return {};
    return fmt::format("the {} phase's volume, {:g} m^3, differs from {}, {:g} m^3, by {:.1f} %",
                       phaseName(c.phase.phase), phase, what, volume, 100.0 * (phase - volume) / volume);
}

// An empty text means no warning, both when the volumes agree and when amountsVolume has nothing
// to compare with.
std::string phaseVolumeWarning(const Case& c)
{
    const std::optional<double> v = amountsVolume(c);
    if (!v) return {};
    const std::string difference = phaseVolumeDifference(c, *v, "the volume of the stream's amounts");
    if (difference.empty()) return {};
    const double phase = c.stream.phases[static_cast<int>(c.phase.phase) - 1].volume;
    return fmt::format(
        "{}: the library's concentrations come from the mole fractions and the molar volume, "
        "and its rates are per volume times {:g} m^3",
        difference, phase);
}

void printRatesTable(std::ostream& out, const RatesResult& r)
{
    out << fmt::format("Case         {}{}\n", r.caseFile, r.caseName.empty() ? "" : " (" + r.caseName + ")");
    out << fmt::format("Library      {}\n", r.library);
    out << fmt::format("Temperature  {:.2f} K; reaction phase {}\n\n", r.temperature, phaseName(r.phase));

    // Starts at the length of the heading "component" and grows to the longest name, so both
    // tables share one width and no name breaks the columns.
    std::size_t w = 9;
    for (const auto& [name, rate] : r.componentRates) w = std::max(w, name.size());
    for (const auto& a : r.attributeRates) w = std::max(w, a.label.component.size());
    out << "Component rates [kmol/s]\n";
    for (const auto& [name, rate] : r.componentRates) out << fmt::format("  {:<{}}  {:>14.6e}\n", name, w, rate);

    // Likewise starts at the length of "segment". A dyad needs both names and the slash: two names
    // of 5 characters take 11.
    std::size_t ws = 7;
    for (const auto& a : r.attributeRates)
        ws = std::max(
            ws, a.label.segment.size() + (a.label.partnerSegment.empty() ? 0 : a.label.partnerSegment.size() + 1));
    const bool withMwn = std::any_of(r.attributeRates.begin(), r.attributeRates.end(),
                                     [](const auto& a) { return a.label.attribute == "MWN"; });
    out << (withMwn ? "\nAttribute rates [kmol/s] (MWN in kg/(kmol s))\n" : "\nAttribute rates [kmol/s]\n");
    out << fmt::format("  {:<{}}  {:<9} {:>4}  {:<{}}  {:>14}\n", "component", w, "attribute", "site", "segment", ws,
                       "rate");
    for (const auto& a : r.attributeRates) {
        const AttributeLabel& l = a.label;
        const std::string seg = l.partnerSegment.empty() ? l.segment : l.segment + "/" + l.partnerSegment;
        // Empty cells are shown as "-", so that columns split on blanks keep their count.
        out << fmt::format("  {:<{}}  {:<9} {:>4}  {:<{}}  {:>14.6e}\n", l.component, w, l.attribute,
                           l.site ? std::to_string(l.site) : std::string("-"), seg.empty() ? "-" : seg, ws, a.rate);
    }

    out << fmt::format("\nMessages from the library ({})\n", r.messages.size());
    for (const auto& m : r.messages) out << "  " << m << '\n';
}

/// Units of an attribute's rate: the chain attributes are amounts [kmol] (of ends, segments or
/// length-weighted chains), so their rates are kmol/s; the number-average molecular weight is
/// a property [kg/kmol], whose rate the library leaves at zero.
std::string attributeRateUnits(const std::string& attribute) { return attribute == "MWN" ? "kg/(kmol s)" : "kmol/s"; }

// Returns the text with its quotes, ready to be written as a key or value. Quotes, backslashes and
// control characters are escaped; everything else passes through as UTF-8.
std::string jsonString(const std::string& text)
{
    // JSON is UTF-8: a byte that is not (a file name from the command line, say) becomes U+FFFD.
    const std::string s = validUtf8(text);
    std::string o = "\"";
    // The unsigned type matters: as a signed char, a UTF-8 byte above 0x7f would be negative, pass
    // the test for below 0x20 and be escaped as a control character.
    for (unsigned char ch : s) {
        switch (ch) {
        case '"': o += "\\\""; break;
        case '\\': o += "\\\\"; break;
        case '\n': o += "\\n"; break;
        case '\t': o += "\\t"; break;
        case '\r': o += "\\r"; break;
        default:
            if (ch < 0x20)
                o += fmt::format("\\u{:04x}", ch);
            else
                o += static_cast<char>(ch);
        }
    }
    return o + "\"";
}

// Written by hand, so the commas need care: each array element after the first puts one before
// itself, and an empty array closes on the line that opened it. Numbers go through jsonNumber and
// free text through jsonString.
void printRatesJson(std::ostream& out, const RatesResult& r)
{
    out << "{\n";
    out << "  \"format\": \"qelt-rates\",\n";
    out << "  \"format_version\": 1,\n";
    out << "  \"case\": " << jsonString(r.caseFile) << ",\n";
    out << "  \"name\": " << jsonString(r.caseName) << ",\n";
    out << "  \"library\": " << jsonString(r.library) << ",\n";
    out << "  \"temperature\": {\"value\": " << jsonNumber(r.temperature) << ", \"units\": \"K\"},\n";
    out << "  \"reaction_phase\": " << jsonString(phaseName(r.phase)) << ",\n";
    out << "  \"component_rates\": [";
    for (std::size_t k = 0; k < r.componentRates.size(); ++k)
        out << (k ? ",\n" : "\n") << "    {\"component\": " << jsonString(r.componentRates[k].first)
            << ", \"rate\": " << jsonNumber(r.componentRates[k].second) << ", \"units\": \"kmol/s\"}";
    out << (r.componentRates.empty() ? "],\n" : "\n  ],\n");
    out << "  \"attribute_rates\": [";
    for (std::size_t j = 0; j < r.attributeRates.size(); ++j) {
        const AttributeLabel& l = r.attributeRates[j].label;
        // Holds no, one or two names. The comma before the partner relies on a label with a
        // partner having its first segment too.
        std::string segs = "[";
        if (!l.segment.empty()) segs += jsonString(l.segment);
        if (!l.partnerSegment.empty()) segs += ", " + jsonString(l.partnerSegment);
        segs += "]";
        out << (j ? ",\n" : "\n") << "    {\"component\": " << jsonString(l.component)
            << ", \"attribute\": " << jsonString(l.attribute)
            << ", \"site\": " << (l.site ? std::to_string(l.site) : std::string("null")) << ", \"segments\": " << segs
            << ", \"rate\": " << jsonNumber(r.attributeRates[j].rate)
            << ", \"units\": " << jsonString(attributeRateUnits(l.attribute)) << "}";
    }
    out << (r.attributeRates.empty() ? "],\n" : "\n  ],\n");
    out << "  \"messages\": [";
    for (std::size_t m = 0; m < r.messages.size(); ++m) out << (m ? ",\n    " : "\n    ") << jsonString(r.messages[m]);
    out << (r.messages.empty() ? "]\n" : "\n  ]\n");
    out << "}\n";
}

// Three kinds of row share nine columns, and the first column tells them apart. Each row must keep
// its eight separators: a component row leaves attribute, site and both segments empty, and a
// message row fills just the last column. A new column means changing the header and all three row
// layouts together.
void printRatesCsv(std::ostream& out, const RatesResult& r)
{
    out << "section,component,attribute,site,segment,partner_segment,rate,units,text\n";
    for (const auto& [name, rate] : r.componentRates)
        out << "component," << csvField(name) << ",,,,," << csvNumber(rate) << ",kmol/s,\n";
    for (const auto& a : r.attributeRates) {
        const AttributeLabel& l = a.label;
        out << "attribute," << csvField(l.component) << ',' << csvField(l.attribute) << ','
            << (l.site ? std::to_string(l.site) : std::string()) << ',' << csvField(l.segment) << ','
            << csvField(l.partnerSegment) << ',' << csvNumber(a.rate) << ','
            << csvField(attributeRateUnits(l.attribute)) << ",\n";
    }
    for (const auto& m : r.messages) out << "message,,,,,,,," << csvField(m) << '\n';
}

}  // namespace qelt::tool
