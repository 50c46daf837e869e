// Pieces of the messages about case files.
#include "case/message_text.h"

#include <cstdio>

namespace qelt::tool {

std::string joined(const std::vector<std::string>& v, const char* sep) {
    std::string s;
    for (const auto& x : v) s += (s.empty() ? "" : sep) + x;
    return s;
}

std::string article(const std::string& word) {
    return (std::string("aeiou").find(word.empty() ? 'x' : word[0]) != std::string::npos ? "an " : "a ") + word;
}

std::string quoted(const std::string& s) {
    std::string q = "'";
    for (unsigned char ch : s) {
        if (ch == '\t') q += "\\t";
        else if (ch < 0x20 || ch == 0x7f) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", ch);
            q += buf;
        } else q += static_cast<char>(ch);
    }
    return q + "'";
}

}  // namespace qelt::tool
