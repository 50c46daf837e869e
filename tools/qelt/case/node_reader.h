// The helpers every case-file section is read with: each takes a node of the data tree
// (document.h), checks its kind and its text, and converts units. A problem throws CaseError
// at the node's file:line:column, saying what was expected and what was found.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "case/case_error.h"
#include "case/document.h"
#include "case/message_text.h"
#include "case/units.h"

namespace qelt::tool {

/// A scalar's text that a reader's rule refuses; what() is the message, without a position.
class ValueTextError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

/// A finite number of magnitude at most the host's largest value from a scalar's text, by
/// Reader::number's rules (`what` names it in the message). Throws ValueTextError.
double numberFromText(const std::string& text, const std::string& what);

/// The helpers for the nodes of one case file.
class Reader {
public:
    /// `file`: the case file's name, as messages give it.
    explicit Reader(std::string file) : file_(std::move(file)) {}

    const std::string& file() const { return file_; }

    /// Throws CaseError at the node's position.
    [[noreturn]] void fail(const Node& n, const std::string& text) const;

    /// What a node is, for "found ...": "nothing", "a map", "a list" or its text in quotes.
    static std::string found(const Node& n);

    void expectMap(const Node& n, const std::string& what) const;
    void expectList(const Node& n, const std::string& what) const;
    /// Rejects keys that are not names, keys outside `allowed` and repeated keys.
    void checkKeys(const Node& map, const std::vector<std::string>& allowed, const std::string& what) const;
    /// The value of a required key.
    const Node& require(const Node& map, const std::string& key, const std::string& what) const;

    /// A scalar's text.
    std::string text(const Node& n, const std::string& what) const;
    /// A finite number without a unit.
    double number(const Node& n, const std::string& what) const;
    double nonNegative(const Node& n, const std::string& what) const;
    /// A number with an optional unit, in the library's unit of `kind`.
    double quantity(const Node& n, Quantity kind, const std::string& what) const;
    double positiveQuantity(const Node& n, Quantity kind, const std::string& what) const;
    double nonNegativeQuantity(const Node& n, Quantity kind, const std::string& what) const;
    /// A whole number in lo..hi.
    std::int64_t integer(const Node& n, const std::string& what, std::int64_t lo, std::int64_t hi) const;
    /// true or false.
    bool boolean(const Node& n, const std::string& what) const;

private:
    std::string file_;
};

}  // namespace qelt::tool
