// Pieces of the messages about case files and their quantities.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace qelt::tool {

/// "a, b, c".
std::string joined(const std::vector<std::string>& v, const char* sep = ", ");
/// The word with its indefinite article: "an initiator", "a monomer".
std::string article(const std::string& word);
/// A text in quotes as a message shows it: control characters (which a terminal would
/// swallow) spelled out, a tab as \t and any other as \xNN; invisible characters (C1 controls,
/// zero-width spaces, direction marks, a byte-order mark) as \u{XXXX}; a byte that is not UTF-8
/// as \xNN. A text of more than limits::kShownCharacters characters is cut there, and the
/// message says how long it is. The result is always valid UTF-8.
std::string quoted(const std::string& s);
/// The text with every byte that is not UTF-8 replaced by U+FFFD, for output that must be
/// valid UTF-8 (a file name from the command line, say).
std::string validUtf8(const std::string& s);
/// The length of the UTF-8 sequence at byte `i` of `s` and its code point, or 0 when the bytes
/// there are not UTF-8 (a stray continuation byte, a cut sequence, an overlong form, a
/// surrogate, a code point past U+10FFFF).
std::size_t utf8Sequence(const std::string& s, std::size_t i, char32_t& cp);
/// Whether a text holds a control or invisible character (those quoted() spells out).
bool hasInvisibleCharacters(const std::string& s);

}  // namespace qelt::tool
