// Where a value of a case file came from, and the error that names it.
#pragma once

#include <stdexcept>
#include <string>

namespace qelt::tool {

/// Where a value came from in a case file (1-based line and column; 0 when built in code or
/// when the parser gave no position).
struct SourceLocation {
    std::string file;
    int line = 0;
    int column = 0;
};

/// A problem in a case file. what() is the whole message, "FILE:LINE:COL: TEXT".
class CaseError : public std::runtime_error {
public:
    CaseError(const SourceLocation& where, const std::string& text);
    const SourceLocation& where() const { return where_; }
    /// The message without the location prefix.
    const std::string& text() const { return text_; }

private:
    SourceLocation where_;
    std::string text_;
};

}  // namespace qelt::tool
