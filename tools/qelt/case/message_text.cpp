// Pieces of the messages about case files.
#include "case/message_text.h"

#include <cstdio>

#include "case/limits.h"

namespace qelt::tool {

std::size_t utf8Sequence(const std::string& s, std::size_t i, char32_t& cp)
{
    // char may be signed, so the bytes are made unsigned before they are compared and masked.
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char lead = b(i);
    std::size_t n = 0;
    char32_t min = 0;
    if (lead < 0x80) {
        cp = lead;
        return 1;
    }
    // The lead byte gives the length, the first bits of the code point and the smallest value that
    // needs this length. For the bytes C3 A9 the lead leaves 3, and the loop below makes (3 << 6)
    // | 0x29 = 0xE9.
    if ((lead & 0xE0) == 0xC0)
        n = 2, cp = lead & 0x1F, min = 0x80;
    else if ((lead & 0xF0) == 0xE0)
        n = 3, cp = lead & 0x0F, min = 0x800;
    else if ((lead & 0xF8) == 0xF0)
        n = 4, cp = lead & 0x07, min = 0x10000;
    else
        return 0;
    // Checked before the loop, so a sequence cut off by the end of the text is never read past it.
    if (i + n > s.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    // The minimum refuses overlong forms: C0 80 decodes to 0, which is below 0x80.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

namespace {

/// Characters that show nothing, or move the text around, on a terminal.
bool invisible(char32_t cp)
{
    return cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp <= 0x9F) || cp == 0xAD || (cp >= 0x200B && cp <= 0x200F)
           || (cp >= 0x2028 && cp <= 0x202E) || (cp >= 0x2060 && cp <= 0x2064) || (cp >= 0x2066 && cp <= 0x2069)
           || cp == 0xFEFF;
}

std::string spelled(char32_t cp)
{
    char buf[16];
    if (cp == '\t') return "\\t";
    if (cp < 0x80)
        std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned>(cp));
    else
        std::snprintf(buf, sizeof buf, "\\u{%04X}", static_cast<unsigned>(cp));
    return buf;
}

}  // namespace

std::string joined(const std::vector<std::string>& v, const char* sep)
{
    std::string s;
    for (const auto& x : v) s += (s.empty() ? "" : sep) + x;
    return s;
}

std::string article(const std::string& word)
{
    // The choice goes by the first letter, in lower case, and not by sound. An empty word is
    // treated as starting with a consonant, which avoids reading word[0].
    return (std::string("aeiou").find(word.empty() ? 'x' : word[0]) != std::string::npos ? "an " : "a ") + word;
}

std::string quoted(const std::string& s)
{
    std::string q = "'";
    std::size_t shown = 0;
    std::size_t i = 0;
    // shown counts characters, not bytes or output length: a three-byte character and a
    // spelled-out one each count once, so the result can be longer than the limit.
    for (; i < s.size() && shown < limits::kShownCharacters; ++shown) {
        char32_t cp = 0;
        const std::size_t n = utf8Sequence(s, i, cp);
        if (n == 0) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned char>(s[i]));
            q += buf;
            ++i;
            continue;
        }
        if (invisible(cp))
            q += spelled(cp);
        else
            q.append(s, i, n);
        i += n;
    }
    // A text of exactly the limit has been consumed in full and is not marked as cut.
    if (i == s.size()) return q + "'";
    return q + "...' (cut; " + std::to_string(s.size()) + " bytes in all)";
}

std::string validUtf8(const std::string& s)
{
    std::string out;
    for (std::size_t i = 0; i < s.size();) {
        char32_t cp = 0;
        const std::size_t n = utf8Sequence(s, i, cp);
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            // One byte is skipped, not a whole sequence, so valid text right after a bad byte is
            // kept.
            ++i;
        } else {
            out.append(s, i, n);
            i += n;
        }
    }
    return out;
}

bool hasInvisibleCharacters(const std::string& s)
{
    for (std::size_t i = 0; i < s.size();) {
        char32_t cp = 0;
        const std::size_t n = utf8Sequence(s, i, cp);
        if (n == 0 || invisible(cp)) return true;
        i += n;
    }
    return false;
}

}  // namespace qelt::tool
