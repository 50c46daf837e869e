// The fields and numbers of the tool's CSV files: the results table, the chain-length
// distributions and the rates, all written by these two functions.
#pragma once

#include <string>

namespace qelt::tool {

/// One field of a CSV row: as it stands, or in double quotes (a quote in it doubled) when it
/// holds a comma, a double quote, a carriage return or a line feed, so that a reader takes it
/// back as one field.
std::string csvField(const std::string& text);

/// A number as the CSV files write it: with `digits` significant digits (printf's %g), or, with
/// digits 0, the shortest text that reads back to the same double. A value that is not finite
/// is written nan, inf or -inf (CSV has no null).
std::string csvNumber(double v, int digits);

}  // namespace qelt::tool
