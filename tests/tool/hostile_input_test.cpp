// Hostile case files, each run through the qelt command as a child process: the exit status,
// the message and its file:line:column, and the resources the run took. Every run must end
// within 2 s of wall time and 2 GiB of peak resident memory (the child's ru_maxrss, as wait4
// reports it; it also counts the test's own pages the child held before it became qelt, so it
// can only over-state), whatever the file holds: a run that hangs is killed and fails the row.
// On Windows the child is started with CreateProcess and its peak is its peak working set.
#include <gtest/gtest.h>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

// After windows.h, whose types it uses (a block of its own, so that sorting keeps the order).
#include <psapi.h>  // GetProcessMemoryInfo
#else
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base_case.h"

#if defined(_WIN32)
#include "simulate/process.h"  // windowsCommandLine
#else
// POSIX leaves this declaration to the program. posix_spawn gets it below so that the child runs
// in the test's own environment.
extern char** environ;
#endif

namespace {

/// The base case with `find` replaced by `replace` (the first occurrence).
std::string edited(const std::string& find, const std::string& replace)
{
    // A `find` that is absent does not throw: the sentence returned becomes the case file's text,
    // and the row then fails because that text is not the YAML its expectations describe. Keep the
    // rows in step with the base case when either changes.
    std::string text = kBaseCase;
    const auto at = text.find(find);
    if (at == std::string::npos) return "the row's text is not in the base case: " + find;
    return text.replace(at, find.size(), replace);
}

/// The base case with an associated initiator and an init-dissoc reaction of this order.
std::string initDissocOrder(const std::string& order)
{
    // Goes through edited(), so the new component stands first in the list and adds one line above
    // everything that follows it.
    std::string text = edited("components:\n", "components:\n  - {name: BULI6, MW: 384.36}\n");
    const auto replaceFirst = [&](const std::string& a, const std::string& b) {
        // There is no check for a missing text here: find would give npos, and replace throws
        // std::out_of_range for a position past the end.
        text.replace(text.find(a), a.size(), b);
    };
    // The two leading spaces tie the match to the whole key; without them the tail of a longer key
    // such as co-initiators would match too.
    replaceFirst("  initiators: [BULI]\n", "  associated-initiators: [BULI6]\n  initiators: [BULI]\n");
    replaceFirst("reactions:\n",
                 "reactions:\n  - {type: init-dissoc, associated-initiator: BULI6, initiator: BULI, "
                 "order: "
                     + order + ", k0: 1}\n");
    return text;
}

/// A billion-laughs file of about 1 KB: each of nine anchors lists the one before nine times.
std::string aliasBomb()
{
    // Counting each list and each text as one value, a is 10 values, b is 1 + 9 x 10 = 91, c 820,
    // d 7381 and e 66430. The aliases up to the end of e copy 90 + 819 + 7380 + 66429 = 74718
    // values, so the first *e, in the list of f, passes the limit of 100000; that is where the row
    // expects the error. Written out in full, j would be about 3.9 billion values.
    std::string text = "a: &a [" + std::string(60, 'x');
    // Starts at 1 because the first of the nine texts is already in place.
    for (int k = 1; k < 9; ++k) text += ", " + std::string(60, 'x');
    text += "]\n";
    for (char name = 'b'; name <= 'j'; ++name) {
        text += std::string(1, name) + ": &" + name + " [";
        // The letter before `name` is the anchor of the previous line, so each alias refers to a
        // list that is already complete.
        for (int k = 0; k < 9; ++k) text += (k ? ", *" : "*") + std::string(1, static_cast<char>(name - 1));
        text += "]\n";
    }
    return text;
}

/// The base case with `n` components more, named C0, C1, ..., before its own.
std::string manyComponents(int n)
{
    // Numbering starts at 0, so C4096 is the 4097th component and the first one past a limit of
    // 4096, as the components_20000 row expects. The totals of 1005 and 20005 in the messages
    // include the five components of the base case.
    std::string list;
    for (int k = 0; k < n; ++k) list += "  - {name: C" + std::to_string(k) + ", MW: 1}\n";
    return edited("components:\n", "components:\n" + list);
}

// Replaces every occurrence, where edited() replaces the first one only. `from` must not be empty:
// an empty text is found at every position and the loop would not end.
std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    // The search goes on behind the inserted text, so a replacement that contains `from` is not
    // found again. Turning "\n" into "\r\n" depends on this: a search from the same place would
    // meet the new "\n" and never finish.
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// One row of the table: how to make the file, how to run the command on it, and what must come
// back. The test reads nothing else, so a new case needs only a new row.
struct Hostile {
    const char* name;
    // A function and not a string, so that a text of many megabytes is built when its row runs and
    // not for the whole table at program start.
    std::function<std::string()> text;  // the case file's bytes
    std::vector<std::string> args;      // the command after "qelt", the file's path last
    int exitCode;
    // The first occurrence counts, so the text must be long enough not to match earlier in the
    // file. An example is ", initiator: BULI", whose comma keeps it from matching inside
    // "associated-initiator: BULI".
    std::string locator;  // text whose first place is the error's line and column (empty: none)
    // Added to the column only, so the token must be on the locator's line. In nesting_10000_deep,
    // 63 columns after the first bracket stands the 64th one; the root map is a level too, which
    // makes that bracket level 65, one more than allowed.
    int offset;           // columns from the locator's start to the offending token
    std::string message;  // text the error message must hold (empty: no message)
};

// These three lists must stay above kHostile: variables of one source file are initialised in the
// order of their definitions, and the rows copy them.
const std::vector<std::string> kCheck{"check"};
const std::vector<std::string> kRates{"rates"};
const std::vector<std::string> kJson{"rates", "--format", "json"};

const Hostile kHostile[] = {
    // YAML text the parser must end on, and the bounds on what it builds
    {"only_a_comma", [] { return std::string(","); }, kCheck, 1, ",", 0,
     "YAML syntax error: did not find expected node content; a value is expected here"},
    {"only_a_comma_rates", [] { return std::string(","); }, kRates, 1, ",", 0,
     "YAML syntax error: did not find expected node content"},
    {"self_referencing_alias",
     [] { return edited("  amounts: {STY: 0.5, PS: 0.3}\n", "  amounts: &a {STY: 0.5, PS: *a}\n"); }, kCheck, 1, "*a",
     0, "the alias '*a' stands inside the value it refers to (anchored at line 25): the value would never end"},
    {"alias_bomb_1kb", aliasBomb, kCheck, 1, "*e", 0,
     "the alias '*e' would make the aliases of the file copy more than 100000 values (lists, maps and texts), the "
     "most they may copy"},
    // Three lists of 99,999 items: the root, each key, list and item count once, so value 250,001
    // is item 49,996 of the third list (marked 2).
    {"more_than_250000_values",
     [] {
         std::string text;
         for (int k = 0; k < 3; ++k) {
             // Appended piece by piece: g++ 12's -Wrestrict misreads a literal plus a string here.
             text += 'k';
             text += std::to_string(k);
             text += ": [";
             for (int i = 0; i < 99'999; ++i) text += i == 0 ? "" : ",", text += k == 2 && i == 49'995 ? "2" : "1";
             text += "]\n";
         }
         return text;
     },
     kCheck, 1, ",2,", 1,
     "the file holds more than 250000 values (lists, maps and texts, counting every copy an alias makes)"},
    {"alias_to_no_anchor", [] { return edited("k0: 50", "k0: *k"); }, kCheck, 1, "*k", 0,
     "the alias '*k' refers to no anchor '&k' before it"},
    {"nesting_10000_deep", [] { return "a: " + std::string(10000, '[') + std::string(10000, ']') + "\n"; }, kCheck, 1,
     "[", 63, "lists and maps nested deeper than 64 levels, the most a case file may have"},
    {"list_of_2000000_items",
     [] {
         std::string items;
         for (int k = 0; k < 2'000'000; ++k) items += k ? ",1" : "1";
         return "a: [" + items + "]\n";
     },
     kCheck, 1, "[", 200'001, "the list that begins at line 1 has more than 100000 items, the most one may have"},
    {"file_of_17_mib", [] { return "# " + std::string(17 << 20, 'x') + "\n"; }, kCheck, 1, "# ", 16 << 20,
     "the case file is longer than 16 MiB (16777216 bytes), the most a case file may hold"},
    // counts whose layout would not fit, refused before any of it is allocated
    {"site_types_1000", [] { return edited("site-types: 2", "site-types: 1000"); }, kCheck, 1, "1000", 0,
     "the case is too large to lay out with 1000 site types: its reaction paragraph and polymer records need "
     "5030721547 words of the host stand-in's word store, which holds 4189951"},
    {"site_types_200", [] { return edited("site-types: 2", "site-types: 200"); }, kRates, 1, "200", 0,
     "the case is too large to lay out with 200 site types"},
    {"site_types_1001", [] { return edited("site-types: 2", "site-types: 1001"); }, kCheck, 1, "1001", 0,
     "expected the number of site types (a whole number, 1..1000), found '1001'"},
    {"components_1000", [] { return manyComponents(1000); }, kCheck, 1, "- {name: C0,", 0,
     "the case is too large to lay out with 1005 components"},
    {"components_20000", [] { return manyComponents(20000); }, kRates, 1, "{name: C4096,", 0,
     "more than 4096 components (the list holds 20005), the most a case may have"},
    // integer orders the engine would raise to a power
    {"init_dissoc_order_2p63m1", [] { return initDissocOrder("9223372036854775807"); }, kRates, 1,
     "9223372036854775807", 0,
     "expected the number of initiators formed per associated initiator (a whole number, 1..100), found "
     "'9223372036854775807'"},
    {"init_dissoc_order_1e12", [] { return initDissocOrder("1000000000000"); }, kRates, 1, "1000000000000", 0,
     "(a whole number, 1..100), found '1000000000000'"},
    {"init_dissoc_order_6_runs", [] { return initDissocOrder("6"); }, kRates, 0, "", 0, ""},
    // numbers that overflow, or pass their range, after unit conversion
    {"energy_overflows_in_j_per_kmol", [] { return edited("E: 30 kJ/mol", "E: 1e308 kJ/mol"); }, kRates, 1, "1e308", 0,
     "the activation energy E: expected an activation energy from -1e10 to 1e10 J/kmol, found '1e308 kJ/mol' (inf "
     "in J/kmol)"},
    {"k0_near_the_largest_double", [] { return edited("k0: 50", "k0: 1.7e308"); }, kRates, 1, "1.7e308", 0,
     "expected the pre-exponential factor k0 (a number of magnitude at most 1e35, the host's largest value), found "
     "'1.7e308'"},
    {"attribute_near_the_largest_double", [] { return edited("SZMOM: [1.0e-3, 0]", "SZMOM: [1.0e-3, 1.0e308]"); },
     kRates, 1, "1.0e308", 0, "expected the values of SZMOM (a number of magnitude at most 1e35"},
    {"temperature_1e308_degc", [] { return edited("temperature: 40 degC", "temperature: 1e308 degC"); }, kRates, 1,
     "1e308 degC", 0, "the temperature: expected a temperature from 1 to 10000 K, found '1e308 degC' (1e+308 in K)"},
    {"rate_constant_overflows_at_the_stream_temperature",
     [] { return replaced(edited("E: 30 kJ/mol", "E: -9000 kJ/mol"), "temperature: 40 degC", "temperature: 2 K"); },
     kRates, 1, "-9000", 0,
     "at the stream temperature (2 K), the rate constant of the propagation reaction at line 17, k0 exp(-E/R (1/T - "
     "1/Tref)), is not finite (the exponential overflows); the host holds values up to 1e35: check k0 and E"},
    // k0 = 0: the constant is 0 however large the exponential, as the library forms it
    {"zero_k0_with_an_overflowing_exponential_runs",
     [] {
         return replaced(replaced(edited("E: 30 kJ/mol", "E: -9000 kJ/mol"), "k0: 50", "k0: 0"), "temperature: 40 degC",
                         "temperature: 2 K");
     },
     kRates, 0, "", 0, ""},
    // 1e30 exp(1e8 / (8314.39 x 313.15)) = 1e30 e^38.41 = 4.79e46
    {"reverse_rate_constant_too_large",
     [] { return replaced(initDissocOrder("6"), "k0: 1}", "k0: 1, reverse: {k0: 1e30, E: -100 kJ/mol}}"); }, kRates, 1,
     "-100 kJ/mol", 0,
     "at the stream temperature (313.15 K), the reverse rate constant of the init-dissoc reaction at line 19, k0 "
     "exp(-E/R (1/T - 1/Tref)), is 4.78861e+46"},
    {"rate_constant_overflows_at_a_profile_temperature",
     [] {
         return edited("E: 30 kJ/mol", "E: -100 kJ/mol") +
                "simulate:\n  temperature-profile:\n    - {time: 0 s, temperature: 40 degC}\n"
                "    - {time: 1 min, temperature: 1 K}\n";
     },
     {"simulate", "--until", "1 s"},
     1,
     "1 K}",
     0,
     "at this temperature of the profile, the rate constant of the propagation reaction at line 17, k0 exp(-E/R (1/T "
     "- 1/Tref)), is not finite (the exponential overflows); the host holds values up to 1e35: check that "
     "reaction's k0 and E"},
    // roles that make no sense
    {"monomer_as_its_own_segment",
     [] { return edited("{monomer: STY, segment: STY-SEG}", "{monomer: STY-SEG, segment: STY-SEG}"); }, kCheck, 1,
     "segment: STY-SEG}", 9, "monomer 'STY-SEG' cannot be its own segment"},
    {"polymer_as_an_agent", [] { return edited("terminating-agents: [AGENT]", "terminating-agents: [PS]"); }, kCheck, 1,
     "PS]", 0, "the polymer component 'PS' cannot be a terminating agent: it stands for the chains themselves"},
    {"polymer_as_its_own_segment", [] { return edited("segments: [STY-SEG]", "segments: [STY-SEG, PS]"); }, kCheck, 1,
     "PS]", 0, "the polymer component 'PS' cannot be one of its own segments"},
    {"polymer_as_an_initiator", [] { return edited("initiators: [BULI]", "initiators: [BULI, PS]"); }, kCheck, 1, "PS]",
     0, "the polymer component 'PS' cannot be an initiator"},
    {"segment_as_an_initiator", [] { return edited("initiators: [BULI]", "initiators: [STY-SEG]"); }, kCheck, 1,
     "initiators: [STY-SEG]", 13, "component 'STY-SEG' is a segment of the polymer and cannot be an initiator"},
    {"segment_as_an_agent", [] { return edited("terminating-agents: [AGENT]", "terminating-agents: [STY-SEG]"); },
     kCheck, 1, "terminating-agents: [STY-SEG]", 21,
     "component 'STY-SEG' is a segment of the polymer and cannot be a terminating agent"},
    {"initiator_as_its_own_aggregate",
     [] {
         return replaced(replaced(initDissocOrder("1"), "associated-initiator: BULI6", "associated-initiator: BULI"),
                         "associated-initiators: [BULI6]", "associated-initiators: [BULI]");
     },
     kCheck, 1, ", initiator: BULI", 13,
     "the initiator of an init-dissoc reaction cannot be its associated initiator 'BULI'"},
    {"empty_component_name", [] { return edited("{name: AGENT,", "{name: \"\","); }, kJson, 1, "\"\"", 0,
     "a component name cannot be empty"},
    {"component_name_with_an_escape", [] { return edited("{name: AGENT,", "{name: \"AG\\e[2JENT\","); }, kJson, 1,
     "\"AG", 0, "the component name 'AG\\x1b[2JENT' holds a control or invisible character"},
    // characters that are no YAML text, each named where it stands
    {"huge_non_number", [] { return edited("k0: 50", "k0: " + std::string(5'000'000, 'x')); }, kRates, 1, "xxx", 0,
     "expected the pre-exponential factor k0 (a number), found '" + std::string(80, 'x')
         + "...' (cut; 5000000 bytes in all)"},
    {"huge_site_number", [] { return edited("    site: 1\n", "    site: " + std::string(1'000'000, '9') + "\n"); },
     kCheck, 1, "999", 0, "site type '" + std::string(80, '9') + "...' (cut; 1000000 bytes in all) is outside 1..2"},
    {"component_name_of_201_bytes", [] { return edited("{name: AGENT,", "{name: " + std::string(201, 'A') + ","); },
     kCheck, 1, "AAA", 0,
     "the component name '" + std::string(80, 'A')
         + "...' (cut; 201 bytes in all) is longer "
           "than 200 bytes, the most a name may have"},
    {"byte_order_mark_mid_file", [] { return edited("  site-types: 2\n", "  site-types: 2\n\xEF\xBB\xBF"); }, kCheck, 1,
     "\xEF\xBB\xBF", 0, "a byte-order mark (U+FEFF) inside the file: it may only stand at the very start"},
    {"byte_order_mark_at_the_start_runs", [] { return "\xEF\xBB\xBF" + std::string(kBaseCase); }, kRates, 0, "", 0, ""},
    {"nul_byte",
     [] {
         return edited("k0: 50", std::string("k0: 5\0"
                                             "0",
                                             7));
     },
     kCheck, 1, std::string("\0", 1), 0, "a NUL byte (\\x00): a case file is text"},
    {"cr_only_line_ends", [] { return replaced(kBaseCase, "\n", "\r"); }, kCheck, 1, "\r", 0,
     "a carriage return (\\r) without a line feed: the file has old Mac line ends; save it with LF or CRLF line "
     "ends"},
    {"crlf_line_ends_run", [] { return replaced(kBaseCase, "\n", "\r\n"); }, kRates, 0, "", 0, ""},
    {"unterminated_quote", [] { return edited("E: 30 kJ/mol", "E: \"30 kJ/mol"); }, kCheck, 1, "\"30", 0,
     "YAML syntax error: the quoted text that begins here is not closed: the file ends before its closing quote"},
    {"latin1_name", [] { return edited("{name: AGENT,", "{name: AG\xC9NT,"); }, kJson, 1, "\xC9", 0,
     "the byte \\xc9 is not UTF-8 text: a case file is UTF-8 (was it saved as Latin-1 or Windows-1252?)"},
    // the parser counts columns in characters: the backtick is the 9th character, the 11th byte
    {"reserved_character_after_two_letters_of_two_bytes", [] { return std::string("a: [\xC3\xA9\xC3\xA9, `x]\n"); },
     kCheck, 1, "`", 0,
     "YAML syntax error: a value cannot begin with '`', which YAML reserves: put the value in quotes"},
    {"invalid_utf8_in_a_comment", [] { return "# \xFF\n" + std::string(kBaseCase); }, kCheck, 1, "\xFF", 0,
     "the byte \\xff is not UTF-8 text"},
};

/// 1-based line and column (in characters) of `locator` plus `offset` columns in `text`.
std::pair<int, int> positionOf(const std::string& text, const std::string& locator, int offset)
{
    const auto at = text.find(locator);
    // The test asserts that the line is above 0, so a wrong locator is reported as a fault of the
    // row and not as a wrong position.
    if (at == std::string::npos) return {-1, -1};
    int line = 1, column = 1;
    for (std::size_t i = 0; i < at; ++i) {
        // Bytes of the form 10xxxxxx continue a UTF-8 character and add no column. In "a: [éé,
        // `x]" the backtick has ten bytes before it, two of them continuation bytes, which gives
        // column 9.
        const auto ch = static_cast<unsigned char>(text[i]);
        if (ch == '\n')
            line++, column = 1;
        else if ((ch & 0xC0) != 0x80)
            ++column;
    }
    return {line, column + offset};
}

// What one run gave back. An object left at its defaults stands for a child that could not be
// started; no row expects exit code -1, so such a run fails.
struct ChildRun {
    int exitCode = -1;  // -1: killed or did not end normally
    double seconds = 0;
    // Stays 0 when the POSIX version kills the child; the Windows version sets -1 when the figure
    // cannot be read.
    long peakKiB = 0;
    // Filled only when the child ended before the time limit.
    std::string err;
};

/// The child's standard error as text.
std::string textOf(const std::string& errFile)
{
    // Binary mode keeps the bytes as the child wrote them. If the file is empty, inserting its
    // buffer sets the fail bit of `text`, but str() still returns an empty string, which is what
    // the rows without a message compare with.
    std::ifstream f(errFile, std::ios::binary);
    std::ostringstream text;
    text << f.rdbuf();
    return text.str();
}

#if defined(_WIN32)

/// Runs the qelt command as a child with `args`, killing it after `killAfter` seconds.
ChildRun runQelt(const std::vector<std::string>& args, const std::string& errFile, double killAfter)
{
    std::vector<std::string> argv{QELT_TOOL_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    // CreateProcess takes one command line and not a list of arguments, and it wants a writable
    // buffer, hence a named string.
    std::string commandLine = qelt::simulate::windowsCommandLine(argv);
    // TRUE marks the handles as inheritable; together with the TRUE passed to CreateProcessA it
    // lets the child write to them.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE out = CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    HANDLE err = CreateFileA(errFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    ChildRun run;
    // One of the two may have been opened, so each is closed on its own before the default result
    // is returned.
    if (out == INVALID_HANDLE_VALUE || err == INVALID_HANDLE_VALUE) {
        if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
        if (err != INVALID_HANDLE_VALUE) CloseHandle(err);
        return run;
    }
    STARTUPINFOA start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    start.hStdOutput = out;
    start.hStdError = err;
    PROCESS_INFORMATION child{};
    const auto begin = std::chrono::steady_clock::now();
    const BOOL started =
        CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &start, &child);
    // The child holds its own inherited copies by now, and the parent has no use for these.
    CloseHandle(out);
    CloseHandle(err);
    if (!started) return run;
    const DWORD waited = WaitForSingleObject(child.hProcess, static_cast<DWORD>(killAfter * 1000));
    // Taken before the process is terminated, so that a killed run shows the time it was allowed.
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    if (waited == WAIT_OBJECT_0) {
        DWORD code = 0;
        if (GetExitCodeProcess(child.hProcess, &code)) run.exitCode = static_cast<int>(code);
    } else {
        // The code 1 given here is not copied to run.exitCode, which stays -1; otherwise a hung
        // run would look like the status 1 that many rows expect. Termination is asynchronous, so
        // the wait that follows makes sure the process is gone before its memory is read.
        TerminateProcess(child.hProcess, 1);
        WaitForSingleObject(child.hProcess, INFINITE);
    }
    // The counters can still be read after the process has ended, as long as its handle is open,
    // so this must come before CloseHandle.
    PROCESS_MEMORY_COUNTERS memory{};
    memory.cb = sizeof memory;
    run.peakKiB = GetProcessMemoryInfo(child.hProcess, &memory, sizeof memory)
                      ? static_cast<long>(memory.PeakWorkingSetSize / 1024)
                      : -1;
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    if (waited == WAIT_OBJECT_0) run.err = textOf(errFile);
    return run;
}

#else

/// Runs the qelt command as a child with `args`, killing it after `killAfter` seconds.
ChildRun runQelt(const std::vector<std::string>& args, const std::string& errFile, double killAfter)
{
    std::vector<std::string> argv{QELT_TOOL_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargs;
    // These pointers refer to the characters of the strings in argv, so argv must not change or go
    // away before the spawn.
    for (auto& a : argv) cargs.push_back(a.data());
    // posix_spawn finds the end of the argument list by this null pointer.
    cargs.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Both files are opened in the child, as descriptors 1 and 2, and the test's own output is
    // untouched. O_TRUNC on the second drops what an earlier run left there.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ChildRun run;
    pid_t pid = 0;
    const auto start = std::chrono::steady_clock::now();
    const int spawned = posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, cargs.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number directly, and no child exists that would have to be
    // waited for.
    if (spawned != 0) return run;
    int status = 0;
    struct rusage usage {};
    // wait4 has no time limit, so the loop polls: with WNOHANG it returns 0 while the child is
    // running. The result is looked at before the clock, so a child that has ended is not counted
    // as killed, even if it ended late.
    for (;;) {
        const pid_t done = wait4(pid, &status, WNOHANG, &usage);
        if (done == pid) break;
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (done < 0) return run;
        if (elapsed > killAfter) {
            kill(pid, SIGKILL);
            // A blocking wait, which collects the killed child so that it does not remain as a
            // zombie. The exit code stays -1.
            wait4(pid, &status, 0, &usage);
            run.seconds = elapsed;
            return run;
        }
        // Keeps the loop from using a whole core beside the run it measures, at a cost of about 2
        // ms in the measured time.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Linux reports ru_maxrss in KiB, the unit of peakKiB.
    run.peakKiB = usage.ru_maxrss;
    // A child ended by a signal, as in a crash, has no exit status and keeps -1.
    if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    run.err = textOf(errFile);
    return run;
}

#endif

class HostileInputTest : public ::testing::TestWithParam<Hostile> {};

TEST_P(HostileInputTest, EndsInTimeWithinMemoryWithItsMessage)
{
    const Hostile& row = GetParam();
    // Built once and used twice: as the bytes of the file and as the text in which the expected
    // position is counted.
    const std::string text = row.text();
    const std::string dir = ::testing::TempDir();
    // The row's name is part of both file names, so rows that run at the same time do not
    // overwrite each other.
    const std::string file = dir + "hostile_" + row.name + ".yaml";
    {
        // Binary mode, since the rows about line ends and NUL bytes need their exact bytes on
        // disk. The block closes the stream, so the whole text is written out before the child
        // opens the file.
        std::ofstream out(file, std::ios::binary);
        out << text;
    }
    std::vector<std::string> args = row.args;
    args.push_back(file);
    // The kill limit is far above the 2 s bound, so a run that is merely slow still ends and
    // reports its time, status and message.
    const ChildRun run = runQelt(args, dir + "hostile_" + row.name + ".err", 30);

    RecordProperty("wall_ms", static_cast<int>(run.seconds * 1000));
    RecordProperty("peak_kib", static_cast<int>(run.peakKiB));
    EXPECT_EQ(run.exitCode, row.exitCode) << run.err;
    EXPECT_LT(run.seconds, 2.0) << "wall time of the run";
    EXPECT_GE(run.peakKiB, 0) << "the run's peak memory could not be read";
    // 2 << 20 KiB is 2 GiB.
    EXPECT_LT(run.peakKiB, 2L << 20) << "peak resident memory of the run [KiB]";
    if (row.message.empty()) {
        // Exactly empty, so a warning fails these rows as well.
        EXPECT_EQ(run.err, "");
    } else {
        const auto [line, column] = positionOf(text, row.locator, row.offset);
        // An assertion and not an expectation: with line -1 the comparisons below would only add
        // misleading failures.
        ASSERT_GT(line, 0) << "the row's locator is not in its file";
        // The path is expected just as it was passed on the command line.
        const std::string prefix = file + ":" + std::to_string(line) + ":" + std::to_string(column) + ": error: ";
        EXPECT_EQ(run.err.substr(0, prefix.size()), prefix) << run.err.substr(0, 500);
        EXPECT_NE(run.err.find(row.message), std::string::npos) << run.err.substr(0, 500);
        // one line, whatever the file holds
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err.substr(0, 500);
        // Bounds what a message may quote: a value of 5000000 bytes in the file must appear cut.
        // The path is part of this length too.
        EXPECT_LT(run.err.size(), 1000u);
    }
    std::remove(file.c_str());
}

// The row names become test names, so they may hold only letters, digits and underscores and must
// differ from each other.
INSTANTIATE_TEST_SUITE_P(Rows, HostileInputTest, ::testing::ValuesIn(kHostile),
                         [](const ::testing::TestParamInfo<Hostile>& p) { return std::string(p.param.name); });

}  // namespace
