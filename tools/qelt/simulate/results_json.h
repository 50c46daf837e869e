// The results of a run as text for programs, and the marks of its recipe in the picture. The
// JSON document: every column with its name and
// unit, the rows, the events of the recipe and a tank's steady state.
//
//   {"format": "qelt-simulate", "format_version": 1,
//    "case": "cases/x.yaml", "name": "...",
//    "columns": [{"name": "time", "unit": "s"}, ...],
//    "rows": [[0, 313.15, ...], ...],
//    "events": [{"time": 600, "kind": "charge", "component": "BD", "amount": 0.5, "unit": "kmol"}, ...],
//    "steady_state": null or {"method": "newton", "converged": true, "scaled_residual": 3e-13,
//                             "iterations": 6, "time": 18000, "values": [...]}}
//
// A cell without a value (a site type without chains) and a value that is not finite are null.
#pragma once

#include "simulate/run.h"

#include <iosfwd>
#include <string>
#include <vector>

namespace qelt::simulate {

/// Writes the document; `caseFile` and `caseName` identify the case.
void writeResultsJson(std::ostream& out, const RunResult& result, const std::string& caseFile,
                      const std::string& caseName);

/// Whether results go out as JSON: `format` "json", or no format and a path ending in .json.
bool resultsAsJson(const std::string& format, const std::string& path);
/// The results in that format: JSON (writeResultsJson) or CSV (writeCsv).
std::string resultsText(const RunResult& result, bool json, const std::string& caseFile, const std::string& caseName);

/// The plot script's options that mark the recipe (plot.h): "--event TIME:COMPONENT" for every
/// charge and "--window START:END:COMPONENT" for every feed window, times in s, up to `until`.
std::vector<std::string> plotMarks(const RunResult& result, const tool::Recipe& recipe, double until);

/// "charge", "feed start", "feed end" or "profile point".
const char* eventKindName(RecipeEvent::Kind kind);

}  // namespace qelt::simulate
