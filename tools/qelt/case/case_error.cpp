// The message of a case-file error: "FILE:LINE:COL: TEXT".
#include "case/case_error.h"

namespace qelt::tool {

namespace {

std::string locationPrefix(const SourceLocation& where)
{
    std::string s = where.file.empty() ? std::string("<case>") : where.file;
    if (where.line > 0) {
        s += ':' + std::to_string(where.line);
        if (where.column > 0) s += ':' + std::to_string(where.column);
    }
    return s;
}

}  // namespace

// Keeps the location and bare text apart from the combined message.
CaseError::CaseError(const SourceLocation& where, const std::string& text)
    : std::runtime_error(locationPrefix(where) + ": " + text), where_(where), text_(text)
{}

}  // namespace qelt::tool
