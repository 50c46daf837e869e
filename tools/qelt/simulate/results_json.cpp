/*
 * Turns a finished run into text: a JSON document or CSV, chosen by the requested format or the
 * path's ending, and the option strings that mark charges and feed windows in a plot. The JSON is
 * streamed piece by piece, so each section here places its own brackets and commas, while numbers
 * go through jsonValue and texts through jsonString. The run is only read, and nothing is kept
 * between calls.
 */
#include "simulate/results_json.h"

#include "library/rates.h"  // jsonString
#include "text_path.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <ostream>
#include <sstream>

namespace qelt::simulate {

namespace {

/// The shortest text that reads back to the same double; null for no value and for NaN or
/// infinity, which JSON does not have.
std::string jsonValue(double v)
{
    if (isNoValue(v) || !std::isfinite(v)) return "null";
    return fmt::format("{}", v);
}

void writeValues(std::ostream& out, const std::vector<double>& row)
{
    out << '[';
    // The separator goes before every value but the first, so an empty row gives [] and no
    // trailing comma can arise, which JSON forbids.
    for (std::size_t i = 0; i < row.size(); ++i) out << (i ? ", " : "") << jsonValue(row[i]);
    out << ']';
}

}  // namespace

bool resultsAsJson(const std::string& format, const std::string& path)
{
    // A given format wins over the path: "csv" with out.json gives CSV. The path comparison is
    // case-sensitive, so out.JSON without a format is CSV too.
    return format == "json" || (format.empty() && tool::pathFromUtf8(path).extension() == ".json");
}

std::string resultsText(const RunResult& result, bool json, const std::string& caseFile, const std::string& caseName)
{
    std::ostringstream text;
    // CSV carries the table alone; the case's names, the events and the steady state appear only
    // in the JSON.
    if (json)
        writeResultsJson(text, result, caseFile, caseName);
    else
        writeCsv(text, result.table);
    return text.str();
}

std::vector<std::string> plotMarks(const RunResult& result, const tool::Recipe& recipe, double until)
{
    std::vector<std::string> marks;
    // Option and value are separate elements, as in an argument list: a charge of BD at 600 s adds
    // "--event" and "600:BD".
    for (const RecipeEvent& e : result.events)
        if (e.kind == RecipeEvent::Kind::Charge)
            marks.insert(marks.end(), {"--event", fmt::format("{}:{}", e.time, e.component)});
    // Windows come from the recipe because an event holds just one end of a feed. A feed from 100
    // s to 5000 s in a run until 3600 s is cut to 100:3600, and one starting at or after the end
    // is dropped.
    for (const tool::Feed& f : recipe.feeds)
        if (f.start < until)
            marks.insert(marks.end(),
                         {"--window", fmt::format("{}:{}:{}", f.start, std::min(f.end, until), f.component)});
    return marks;
}

const char* eventKindName(RecipeEvent::Kind kind)
{
    switch (kind) {
    case RecipeEvent::Kind::Charge: return "charge";
    case RecipeEvent::Kind::FeedStart: return "feed start";
    case RecipeEvent::Kind::FeedEnd: return "feed end";
    case RecipeEvent::Kind::ProfilePoint: return "profile point";
    }
    return "event";
}

void writeResultsJson(std::ostream& out, const RunResult& result, const std::string& caseFile,
                      const std::string& caseName)
{
    using tool::jsonString;
    out << "{\n";
    out << "  \"format\": \"qelt-simulate\",\n";
    out << "  \"format_version\": 1,\n";
    out << "  \"case\": " << jsonString(caseFile) << ",\n";
    out << "  \"name\": " << jsonString(caseName) << ",\n";
    out << "  \"columns\": [";
    for (std::size_t i = 0; i < result.table.columns.size(); ++i) {
        const Column& c = result.table.columns[i];
        out << (i ? ",\n" : "\n") << "    {\"name\": " << jsonString(c.name) << ", \"unit\": " << jsonString(c.unit)
            << "}";
    }
    out << "\n  ],\n";
    out << "  \"rows\": [";
    for (std::size_t r = 0; r < result.table.rows.size(); ++r) {
        out << (r ? ",\n    " : "\n    ");
        writeValues(out, result.table.rows[r]);
    }
    out << "\n  ],\n";
    out << "  \"events\": [";
    for (std::size_t i = 0; i < result.events.size(); ++i) {
        const RecipeEvent& e = result.events[i];
        out << (i ? ",\n" : "\n") << "    {\"time\": " << jsonValue(e.time)
            << ", \"kind\": " << jsonString(eventKindName(e.kind));
        // The event's amount field holds a temperature for a profile point, so key and unit depend
        // on the kind; for a charge it is an amount and for a feed a rate.
        if (e.kind == RecipeEvent::Kind::ProfilePoint) {
            out << ", \"temperature\": " << jsonValue(e.amount) << ", \"unit\": \"K\"}";
        } else {
            out << ", \"component\": " << jsonString(e.component) << ", \"amount\": " << jsonValue(e.amount)
                << ", \"unit\": " << (e.kind == RecipeEvent::Kind::Charge ? "\"kmol\"" : "\"kmol/s\"") << "}";
        }
    }
    // Without events the array closes on its opening line as [].
    out << (result.events.empty() ? "],\n" : "\n  ],\n");
    out << "  \"steady_state\": ";
    if (!result.steadyState) {
        out << "null\n";
    } else {
        const SteadyState& s = *result.steadyState;
        out << "{\n";
        out << "    \"method\": " << (s.method == SteadyState::Method::Newton ? "\"newton\"" : "\"dynamic run\"")
            << ",\n";
        out << "    \"converged\": " << (s.converged ? "true" : "false") << ",\n";
        out << "    \"scaled_residual\": " << jsonValue(s.residual) << ",\n";
        out << "    \"iterations\": " << s.iterations << ",\n";
        out << "    \"time\": " << jsonValue(s.time) << ",\n";
        out << "    \"newton_failure\": " << (s.newtonFailure.empty() ? "null" : jsonString(s.newtonFailure)) << ",\n";
        out << "    \"values\": ";
        // The row has the table's columns, so value i belongs to entry i of "columns".
        writeValues(out, result.steadyRow);
        out << "\n  }\n";
    }
    out << "}\n";
}

}  // namespace qelt::simulate
