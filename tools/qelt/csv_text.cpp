/*
 * Writes text and numbers as CSV fields; non-finite values are caught before either formatting
 * path, so their spelling does not depend on the platform's printf, and 40 characters hold the
 * usual digit counts.
 */
#include "csv_text.h"

#include <fmt/format.h>

#include <cmath>
#include <cstdio>

namespace qelt::tool {

std::string csvField(const std::string& text)
{
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char ch : text) {
        if (ch == '"') quoted += '"';
        quoted += ch;
    }
    return quoted + '"';
}

std::string csvNumber(double v, int digits)
{
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
    if (digits <= 0) return fmt::format("{}", v);
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.*g", digits, v);
    return buf;
}

}  // namespace qelt::tool
