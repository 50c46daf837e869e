// Pieces of the messages about case files and their quantities.
#pragma once

#include <string>
#include <vector>

namespace qelt::tool {

/// "a, b, c".
std::string joined(const std::vector<std::string>& v, const char* sep = ", ");
/// The word with its indefinite article: "an initiator", "a monomer".
std::string article(const std::string& word);
/// A text in quotes, with control characters (which a terminal would swallow) spelled out:
/// a tab as \t, any other as \xNN.
std::string quoted(const std::string& s);

}  // namespace qelt::tool
