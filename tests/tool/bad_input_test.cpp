// Bad case files: each row changes one piece of a valid case and names the error message the
// reader must give and the token it must point at (file:line:column).
#include <gtest/gtest.h>

#include <string>

#include "base_case.h"
#include "case/case.h"

namespace {

using qelt::tool::CaseError;
using qelt::tool::loadCaseFromString;

// A row is one edit of the base case and the error it must cause. The parameterized test copies
// the base case, swaps `find` for `replace`, works out from `locator` and `offset` where the error
// must point, and then loads the text. Rows share no state, so their order does not matter and
// each can fail alone.
struct BadInput {
    const char* name;
    // Only the first occurrence is replaced, so the text has to be long enough to hit the intended
    // place first. Leading blanks and the line end are often included for that, and they let an
    // empty replacement take out a whole line, as `missing_k0` does.
    const char* find;     // text of the valid case to replace
    const char* replace;  // its replacement
    const char* locator;  // text whose position the error must name, in the changed case
    // Needed where the token alone is too short to find reliably. For `site_above_range` the
    // locator "site: 3" starts at column 5, and offset 6 moves the expected column to 11, where
    // the 3 stands.
    int offset;           // column offset of the offending token inside the locator
    // Compared as a substring, so a row may give just a fragment, even one that starts in
    // mid-sentence as in `long_site_list`.
    const char* message;  // text the message must contain
};

const BadInput kBadInputs[] = {
    {"yaml_syntax", "  temperature: 40 degC\n", "  temperature: 40 degC\n    pressure: 1\n", "pressure: 1", 8,
     "YAML syntax error: mapping values are not allowed in this context; a 'key: value' where no map can begin"},
    {"unknown_key", "    k0: 50\n", "    k00: 50\n", "k00", 0,
     "unknown key 'k00' in a propagation reaction; expected one of: type, site, segment, monomer, k0, E, Tref, name"},
    {"unknown_section", "stream:\n", "reaction-phases: {phase: liquid}\nstream:\n", "reaction-phases", 0,
     "unknown key 'reaction-phases' in the case; expected one of: name, description, components, polymer, roles, "
     "reactions, reaction-phase, stream, simulate"},
    {"repeated_key", "    k0: 50\n", "    k0: 50\n    k0: 60\n", "k0: 60", 0,
     "key 'k0' repeated in a propagation reaction"},
    {"unknown_component", "    monomer: STY\n", "    monomer: STYRENE\n", "STYRENE", 0,
     "unknown component 'STYRENE'; expected one of the components: BULI, STY, STY-SEG, AGENT, PS"},
    {"unknown_reaction_type", "type: propagation", "type: propogation", "propogation", 0,
     "unknown reaction type 'propogation'; expected one of: init-dissoc, ion-formation, direct-initiation, "
     "initiation-p0, initiation-pt0, propagation, association, end-exchange, agent-site-conversion, site-conversion, "
     "spontaneous-transfer, transfer-to-monomer, transfer-to-monomer-site, transfer-to-agent, termination-cion, "
     "termination-agent, coupling"},
    {"site_above_range", "    site: 1\n", "    site: 3\n", "site: 3", 6,
     "site type 3 is outside 1..2 (the polymer has 2 site types)"},
    {"site_zero", "    site: 1\n", "    site: 0\n", "site: 0", 6, "site type 0 is outside 1..2"},
    {"site_not_a_number", "    site: 1\n", "    site: first\n", "first", 0,
     "expected the site type (a site type, 1..2), found 'first'"},
    {"agent_as_monomer", "    monomer: STY\n", "    monomer: AGENT\n", "AGENT\n", 0,
     "component 'AGENT' is not a monomer; the monomers are: STY"},
    {"monomer_as_segment", "    segment: STY-SEG\n", "    segment: STY\n", "STY\n", 0,
     "component 'STY' is not a segment; the monomers' segments are: STY-SEG"},
    {"segment_not_of_polymer", "{monomer: STY, segment: STY-SEG}", "{monomer: STY, segment: STY}", "STY}", 0,
     "component 'STY' is not a segment of the polymer; the polymer's segments are: STY-SEG"},
    {"missing_k0", "    k0: 50\n", "", "type: propagation", 0, "missing required field 'k0' in a propagation reaction"},
    {"missing_stream", "stream:", "streams:", "streams", 0, "unknown key 'streams' in the case"},
    {"missing_volume", "{fraction: 1, volume: 0.08726}", "{fraction: 1}", "{fraction: 1}", 0,
     "missing required field 'volume' in the liquid phase"},
    {"negative_amount", "{STY: 0.5, PS: 0.3}", "{STY: -0.5, PS: 0.3}", "-0.5", 0,
     "negative amount of 'STY': expected a value not below 0, found '-0.5'"},
    {"negative_k0", "    k0: 50\n", "    k0: -50\n", "-50", 0,
     "expected the pre-exponential factor k0 (a number not below 0), found '-50'"},
    {"k0_not_a_number", "    k0: 50\n", "    k0: fifty\n", "fifty", 0,
     "expected the pre-exponential factor k0 (a number), found 'fifty'"},
    {"short_site_list", "SZMOM: [1.0e-3, 0]", "SZMOM: [1.0e-3]", "[1.0e-3]", 0,
     "expected the values of SZMOM as a list of 2 values (one per site type), found a list of 1"},
    {"long_site_list", "SZMOM: [1.0e-3, 0]", "SZMOM: [1.0e-3, 0, 0]", "[1.0e-3, 0, 0]", 0,
     "as a list of 2 values (one per site type), found a list of 3"},
    {"unknown_energy_unit", "E: 30 kJ/mol", "E: 30 kJ", "30 kJ", 0,
     "the activation energy E: unknown unit 'kJ' for an activation energy; expected one of J/kmol, J/mol, kJ/mol, "
     "cal/mol, kcal/mol"},
    {"unknown_temperature_unit", "temperature: 40 degC", "temperature: 40 F", "40 F", 0,
     "the temperature: unknown unit 'F' for a temperature; expected one of K, degC"},
    {"attribute_not_carried", "    PS:\n", "    BULI: {LSEFLOW: [1, 1]}\n    PS:\n", "LSEFLOW", 0,
     "component 'BULI' does not carry attribute 'LSEFLOW'; it carries: P0FLOW, PT0FLOW, CIONFLOW"},
    {"omitted_attribute_given", "  site-types: 2\n", "  site-types: 2\n  omit-attributes: [SZMOM]\n", "SZMOM: [", 0,
     "component 'PS' does not carry attribute 'SZMOM'"},
    {"unknown_attribute", "  site-types: 2\n", "  site-types: 2\n  omit-attributes: [SZMON]\n", "SZMON", 0,
     "unknown polymer attribute 'SZMON'"},
    {"duplicate_reaction", "    E: 30 kJ/mol\n",
     "    E: 30 kJ/mol\n  - {type: propagation, site: 1, segment: STY-SEG, monomer: STY, k0: 2}\n",
     "{type: propagation, site: 1", 0,
     "this propagation reaction names the same sites and components as the one at line 17"},
    {"repeated_reaction_name", "    E: 30 kJ/mol\n",
     "    E: 30 kJ/mol\n    name: kp\n  - {type: propagation, site: 2, segment: STY-SEG, monomer: STY, k0: 2, name: "
     "kp}\n",
     "kp}", 0, "reaction name 'kp' given twice; the first is at line 23"},
    {"reaction_name_not_a_text", "    E: 30 kJ/mol\n", "    E: 30 kJ/mol\n    name: [kp]\n", "[kp]", 0,
     "expected the reaction's name (a text), found a list"},
    {"molar_volume_to_mix_missing", "{name: STY, MW: 104.15, molar-volume: 0.115}", "{name: STY, MW: 104.15}",
     "{fraction: 1, volume: 0.08726}", 0,
     "missing required field 'molar-volume' in the liquid phase: component 'STY' has no molar-volume to mix it from"},
    {"no_site_types", "  site-types: 2\n", "  site-types: 0\n", "0\n", 0,
     "expected the number of site types (a whole number, 1..1000), found '0'"},
    {"reverse_on_irreversible", "    k0: 50\n", "    k0: 50\n    reverse: {k0: 1}\n", "reverse", 0,
     "unknown key 'reverse' in a propagation reaction"},
    {"tab_indentation", "    site: 1\n", "\tsite: 1\n", "\tsite", 0,
     "YAML syntax error: found a tab character that violates indentation; YAML indents with spaces only: replace the "
     "tab"},
    // An unclosed bracket is reported where it opens, not where the parser gives up.
    {"unclosed_flow_list", "segments: [STY-SEG]", "segments: [STY-SEG", "[STY-SEG", 0,
     "YAML syntax error: the '[' here is not closed by ']'"},
    {"molecular_weight_not_a_number", "{name: AGENT, MW: 50,", "{name: AGENT, MW: heavy,", "heavy", 0,
     "the molecular weight: expected a molecular weight (a number, optionally followed by kg/kmol, g/mol), found "
     "'heavy'"},
    {"energy_unit_typo", "E: 30 kJ/mol", "E: 30 kJ/mole", "30 kJ/mole", 0,
     "unknown unit 'kJ/mole' for an activation energy; expected one of J/kmol, J/mol, kJ/mol, cal/mol, kcal/mol"},
    {"repeated_attribute_value", "      SZMOM: [1.0e-3, 0]\n", "      SZMOM: [1.0e-3, 0]\n      SZMOM: [2.0e-3, 0]\n",
     "SZMOM: [2.0e-3", 0, "key 'SZMOM' repeated; it is already given at line 30"},
    {"repeated_segment_value", "      SZMOM: [1.0e-3, 0]\n", "      SFLOW: {STY-SEG: 0.3, STY-SEG: 0.2}\n",
     "STY-SEG: 0.2", 0, "key 'STY-SEG' repeated; it is already given at line 30"},
    {"repeated_component_attributes", "    PS:\n", "    PS: {MWN: 1}\n    PS:\n", "PS:\n", 0,
     "key 'PS' repeated; it is already given at line 29"},
    {"monomer_without_segment", "{monomer: STY, segment: STY-SEG}", "{monomer: STY}", "{monomer: STY}", 0,
     "missing required field 'segment' in monomer 'STY'"},
    {"monomer_by_name_only", "    - {monomer: STY, segment: STY-SEG}\n", "    - STY\n", "STY\n", 0,
     "expected a monomer (a map of keys), found 'STY'"},
    {"segment_left_empty", "{monomer: STY, segment: STY-SEG}", "{monomer: STY, segment: }", " }", 1,
     "expected a segment of the polymer (a text), found nothing"},
    {"second_document", "stream:\n", "---\nstream:\n", "stream:", 0, "a case file holds one YAML document, found 2"},
    {"key_that_is_a_map", "  site-types: 2\n", "  site-types: 2\n  ? {a: 1}\n  : 2\n", "{a: 1}", 0,
     "expected a key (a name) in the polymer, found a map"},
    // A control character is no YAML text: refused where it stands. Written as an escape in
    // double quotes it is text, and shown spelled out.
    {"control_character", "    k0: 50\n", "    k0: 5\a0\n", "\a0", 0,
     "the control character \\x07: YAML text holds no control characters but tabs and line ends"},
    {"control_character_escaped", "    k0: 50\n", "    k0: \"5\\a0\"\n", "\"5", 0,
     "expected the pre-exponential factor k0 (a number), found '5\\x070'"},
    {"component_twice", "  - {name: PS,", "  - {name: STY, MW: 1}\n  - {name: PS,", "STY, MW: 1}", 0,
     "component 'STY' defined twice"},
    // A name or unit that is not one of the known ones is shown with its control characters
    // spelled out, like every found text (an escape sequence would otherwise recolour the terminal).
    {"control_character_in_type", "type: propagation", "type: \"propa\\e[31mgation\"", "\"propa", 0,
     "unknown reaction type 'propa\\x1b[31mgation'; expected one of:"},
    {"control_character_in_unit", "E: 30 kJ/mol", "E: \"30 kJ\\a/mol\"", "\"30 kJ", 0,
     "the activation energy E: unknown unit 'kJ\\x07/mol' for an activation energy"},
    {"control_character_in_key", "    k0: 50\n", "    \"k\\t0\": 50\n", "\"k", 0,
     "unknown key 'k\\t0' in a propagation reaction"},
    // An alias inside its own anchor would make the value endless: an error at the alias.
    {"alias_inside_its_anchor", "  amounts: {STY: 0.5, PS: 0.3}\n", "  amounts: &a {STY: 0.5, PS: *a}\n", "*a", 0,
     "the alias '*a' stands inside the value it refers to (anchored at line 25)"},
};

/// 1-based line and column of `locator` (plus `offset` columns) in `text`.
std::pair<int, int> positionOf(const std::string& text, const std::string& locator, int offset)
{
    // The first match decides, so a locator that also occurs earlier in the case would give the
    // wrong expected position.
    const auto at = text.find(locator);
    if (at == std::string::npos) return {-1, -1};
    int line = 1;
    // Index of the first character of the current line, kept in step with `line` so that the
    // column is a plain subtraction.
    std::size_t lineStart = 0;
    // Stops before `at`, so that just the line ends in front of the locator are counted.
    for (std::size_t i = 0; i < at; ++i)
        if (text[i] == '\n') {
            ++line;
            lineStart = i + 1;
        }
    // Columns count bytes from 1, and a tab counts as one: in `tab_indentation` the locator begins
    // with the tab, `at` equals `lineStart`, and the column is 1.
    return {line, static_cast<int>(at - lineStart) + 1 + offset};
}

class BadInputTest : public ::testing::TestWithParam<BadInput> {};

// Checks position and message separately, with non-fatal expectations, so that one run shows every
// mismatch of a row.
TEST_P(BadInputTest, NamesFileLineColumnAndWhatWasExpected)
{
    const BadInput& row = GetParam();
    // A fresh copy for each row, so no edit carries over to the next.
    std::string text = kBaseCase;
    const auto at = text.find(row.find);
    // Stops the row when the base case has changed under it; `replace` at `npos` would throw
    // `std::out_of_range` instead of giving this explanation.
    ASSERT_NE(at, std::string::npos) << "the row's text is not in the base case";
    text.replace(at, std::string(row.find).size(), row.replace);
    // Must follow the replacement, because locators are often text that exists only in the changed
    // case and added lines shift the positions.
    const auto [line, column] = positionOf(text, row.locator, row.offset);
    // `positionOf` gives line -1 for a missing locator, and without this stop the row would wait
    // for an error at "-1:-1".
    ASSERT_GT(line, 0) << "the row's locator is not in the changed case";

    try {
        loadCaseFromString(text, "bad.yaml");
        // Reached when the loader accepts the bad case. An exception of another type is not caught
        // below and fails the test through the framework.
        FAIL() << "no error for:\n" << text;
    } catch (const CaseError& e) {
        // The closing ": " makes the column match whole: an expected column 1 does not pass for a
        // reported 11.
        const std::string prefix = "bad.yaml:" + std::to_string(line) + ":" + std::to_string(column) + ": ";
        // A starts-with comparison; `substr` shortens itself when `what()` is shorter than the
        // prefix, so a short message fails the comparison and does not throw.
        EXPECT_EQ(std::string(e.what()).substr(0, prefix.size()), prefix) << e.what();
        EXPECT_NE(e.text().find(row.message), std::string::npos) << e.what();
        EXPECT_EQ(e.where().file, "bad.yaml");
    }
}

// Row names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Rows, BadInputTest, ::testing::ValuesIn(kBadInputs),
                         [](const ::testing::TestParamInfo<BadInput>& p) { return std::string(p.param.name); });

// Guards the table: if the base case had an error of its own, rows could meet that one instead of
// the error they introduce.
TEST(BadInput, TheBaseCaseIsValid)
{
    const auto c = loadCaseFromString(kBaseCase, "base.yaml");
    // The segment STY-SEG and the polymer PS count as components, next to BULI, STY and AGENT.
    EXPECT_EQ(c.components.size(), 5u);
    EXPECT_EQ(c.reactions.size(), 1u);
}

// With no text read there is no line or column to report, so the whole message is compared and the
// path is followed directly by the reason.
TEST(BadInput, MissingFileNamesTheFile)
{
    try {
        qelt::tool::loadCase("/nonexistent/case.yaml");
        FAIL();
    } catch (const CaseError& e) {
        EXPECT_STREQ(e.what(), "/nonexistent/case.yaml: cannot open the case file");
    }
}

// On Linux a directory can be opened for reading and fails only at the read, so it needs its own
// message, distinct from that of a file that cannot be opened.
TEST(BadInput, DirectoryNamesTheFile)
{
    try {
        // `QELT_SOURCE_DIR` has to be a string literal, since it is joined to "/cases" at compile
        // time; that directory must exist in the source tree.
        qelt::tool::loadCase(QELT_SOURCE_DIR "/cases");
        FAIL();
    } catch (const CaseError& e) {
        EXPECT_STREQ(e.what(), QELT_SOURCE_DIR "/cases: cannot read the case file: it is a directory");
    }
}

// Empty text still gets a position, 1:1, unlike a file that could not be read.
TEST(BadInput, EmptyFile)
{
    try {
        loadCaseFromString("", "empty.yaml");
        FAIL();
    } catch (const CaseError& e) {
        EXPECT_STREQ(e.what(), "empty.yaml:1:1: empty case file: expected a map of sections");
    }
}

}  // namespace
