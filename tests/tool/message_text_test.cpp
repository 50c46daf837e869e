// How messages show a text they found: control and invisible characters spelled out, bytes that
// are not UTF-8 shown as bytes, long texts cut; and output text made valid UTF-8.
#include <gtest/gtest.h>

#include <string>

#include "case/message_text.h"

namespace {

using qelt::tool::hasInvisibleCharacters;
using qelt::tool::quoted;
using qelt::tool::validUtf8;

// One table pairs raw texts with the exact form quoted() must give them, and two tests walk it.
// The first compares the output; the second derives from the same expected text whether
// hasInvisibleCharacters() must say true, so a new row tests both functions. validUtf8() is
// checked apart, on literal byte strings.
struct Shown {
    const char* what;
    // A std::string and not a C string, because the NUL row goes on past its zero byte: its length
    // of 3 is given by hand.
    std::string text;
    std::string shown;
};

const Shown kShown[] = {
    {"plain text as it is", "STY-SEG", "'STY-SEG'"},
    {"UTF-8 letters as they are", "\xC3\xA9thyl", "'\xC3\xA9thyl'"},
    {"a tab and a control character", "a\tb\x07", "'a\\tb\\x07'"},
    {"an escape sequence that would recolour the terminal", "\x1b[31mred", "'\\x1b[31mred'"},
    {"DEL", "a\x7f", "'a\\x7f'"},
    {"a C1 control character (U+0085)", "a\xC2\x85", "'a\\u{0085}'"},
    {"a zero-width space and a right-to-left override", "a\xE2\x80\x8B\xE2\x80\xAE", "'a\\u{200B}\\u{202E}'"},
    {"a byte-order mark", "\xEF\xBB\xBFx", "'\\u{FEFF}x'"},
    {"a Latin-1 byte, which is no UTF-8", "AG\xC9NT", "'AG\\xc9NT'"},
    {"a cut UTF-8 sequence at the end", "ab\xE2\x80", "'ab\\xe2\\x80'"},
    {"a NUL from an escape", std::string("a\0b", 3), "'a\\x00b'"},
    {"80 characters: all of them", std::string(80, 'x'), "'" + std::string(80, 'x') + "'"},
    {"81 characters: cut at 80", std::string(81, 'x'), "'" + std::string(80, 'x') + "...' (cut; 81 bytes in all)"},
    {"cut by characters, not bytes", std::string(40, 'x') + std::string(60, '\x07'),
     "'" + std::string(40, 'x') +
         [] {
             std::string s;
             // Each \x07 counts as one character though it is shown as four: 40 x's and 40 of
             // these make the 80 kept.
             for (int k = 0; k < 40; ++k) s += "\\x07";
             return s;
         }()
         + "...' (cut; 100 bytes in all)"},
};

TEST(MessageText, QuotedShowsWhatATerminalWouldHideAndCutsLongTexts)
{
    for (const Shown& row : kShown) EXPECT_EQ(quoted(row.text), row.shown) << row.what;
}

TEST(MessageText, InvisibleCharactersAreFoundWhereQuotedSpellsThemOut)
{
    for (const Shown& row : kShown) {
        // Works only while no row's text holds a backslash of its own. A cut alone adds none, so
        // the row of 81 x's expects false.
        const bool spelled = row.shown.find('\\') != std::string::npos;
        EXPECT_EQ(hasInvisibleCharacters(row.text), spelled) << row.what;
    }
}

TEST(MessageText, ValidUtf8ReplacesEveryByteThatIsNotUtf8)
{
    EXPECT_EQ(validUtf8("caf\xC3\xA9.yaml"), "caf\xC3\xA9.yaml");
    // One bad byte grows to three, the UTF-8 form of U+FFFD.
    EXPECT_EQ(validUtf8("caf\xE9.yaml"), "caf\xEF\xBF\xBD.yaml");
    EXPECT_EQ(validUtf8("\xC0\xAF"), "\xEF\xBF\xBD\xEF\xBF\xBD");                  // an overlong '/'
    EXPECT_EQ(validUtf8("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // a surrogate
    EXPECT_EQ(validUtf8("\xF0\x9F\x98\x80"), "\xF0\x9F\x98\x80");                  // U+1F600
}

}  // namespace
