// A case file as the tool's own data tree: the YAML text is parsed once (yaml_document.cpp, the
// only code that sees the YAML library) into these nodes, and every section is read from them
// (node_reader.h). Nothing here depends on the parser, so the parser can change behind
// parseDocuments alone.
#pragma once

#include <string>
#include <vector>

#include "case/case_error.h"

namespace qelt::tool {

struct MapEntry;

/// One node of a YAML document.
struct Node {
    /// Null: an empty value or a plain "~" / "null"; Scalar: any other text, quoted or not.
    enum class Kind { Null, Scalar, Sequence, Map };
    Kind kind = Kind::Null;
    std::string text;               ///< the text of a scalar, as written (quotes and escapes resolved)
    bool quoted = false;            ///< a scalar written in quotes ('...' or "...")
    std::vector<Node> items;        ///< sequence items, in file order
    std::vector<MapEntry> entries;  ///< map entries, in file order; a repeated key is kept twice
    SourceLocation where;           ///< the position of the node's first character

    bool isNull() const { return kind == Kind::Null; }
    bool isScalar() const { return kind == Kind::Scalar; }
    bool isSequence() const { return kind == Kind::Sequence; }
    bool isMap() const { return kind == Kind::Map; }
    /// The value of the first entry whose key is the scalar `key`, or nullptr (maps only).
    const Node* find(const std::string& key) const;
};

/// A key and its value. A key is a node too: YAML lets it be a list or a map, which a case
/// file never wants, so the reader reports it at its own position.
struct MapEntry {
    Node key;
    Node value;
};

/// The documents of a YAML text, in order (none for a text of comments only). `file` is the
/// name used in positions and messages. Throws CaseError at a syntax error, saying in plain
/// words what usually causes it.
std::vector<Node> parseDocuments(const std::string& text, const std::string& file);

}  // namespace qelt::tool
