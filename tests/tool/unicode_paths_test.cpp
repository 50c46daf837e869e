// File names outside ASCII, end to end: the command installed in a folder so named finds the
// library beside itself, reads case files so named, and writes every output (results, final
// state, distribution, picture) under the names given; its messages name them as given. The
// names hold characters of Latin-1 (ü, in the ANSI code page of a western Windows) and of CJK
// (聚合, in none of the single-byte code pages), so that a name taken through the ANSI code
// page anywhere on Windows shows up as a missing or misnamed file. The fixtures are named
// through the standard's own char8_t conversion, not through the command's text_path.h.
#include "simulate/process.h"
#include "text_path.h"

#include <gtest/gtest.h>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>  // GetEnvironmentVariableW, SetEnvironmentVariableW
#endif
#include <unistd.h>  // getpid

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace qelt::tool {
namespace {

namespace fs = std::filesystem;

/// The file named by UTF-8 text, through std::u8string.
fs::path named(const std::string& utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }

/// A path as UTF-8 text with forward slashes, through std::u8string.
std::string textOf(const fs::path& p)
{
    const std::u8string s = p.generic_u8string();
    return std::string(s.begin(), s.end());
}

std::string readFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string firstLine(const std::string& text) { return text.substr(0, text.find_first_of("\r\n")); }

/// Text output with \n line ends (a Windows program writes \r\n).
std::string withoutCarriageReturns(std::string s)
{
    s.erase(std::remove(s.begin(), s.end(), '\r'), s.end());
    return s;
}

/// What follows `label` on its line of `text`; empty when no line has it.
std::string lineAfter(const std::string& text, const std::string& label)
{
    const std::size_t at = text.find(label);
    if (at == std::string::npos) return {};
    const std::size_t begin = at + label.size();
    return text.substr(begin, text.find('\n', begin) - begin);
}

TEST(TextPath, NamesTheSameFileAsTheStandardUtf8Conversion)
{
    // ASCII, Latin-1, CJK, a character outside the Basic Multilingual Plane (a UTF-16 surrogate
    // pair on Windows), a folder, and nothing at all.
    for (const std::string text :
         {"case.yaml", "J\xC3\xBCrgen", "\xE8\x81\x9A\xE5\x90\x88.yaml",
          "Programme \xC3\xBC/\xE8\x81\x9A\xE5\x90\x88.yaml", "\xF0\x9F\xA7\xAA run.csv", ""}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(pathFromUtf8(text).native(), named(text).native());
        EXPECT_EQ(utf8FromPath(named(text)), text);
    }
#if defined(_WIN32)
    EXPECT_EQ(pathFromUtf8("J\xC3\xBCrgen").native(), L"J\u00FCrgen");
    EXPECT_EQ(pathFromUtf8("\xE8\x81\x9A\xE5\x90\x88").native(), L"\u805A\u5408");
    EXPECT_EQ(utf8FromWide(L"\U0001F9EA"), "\xF0\x9F\xA7\xAA");
    // A broken sequence becomes the replacement character, the rest of the text stays.
    EXPECT_EQ(wideFromUtf8("a\xFFz"), L"a\uFFFDz");
#else
    // The bytes are the file name.
    EXPECT_EQ(pathFromUtf8("a\xFFz").native(), "a\xFFz");
#endif
}

class UnicodeNames : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = fs::temp_directory_path() / ("qelt-unicode-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root);
    }
    void TearDown() override { fs::remove_all(root); }

    /// The command with its library (and on Windows the host module it and the library import)
    /// and the plot script copied into root/folder, as an install there would have them.
    fs::path install(const std::string& folder)
    {
        const fs::path dir = root / named(folder);
        fs::create_directories(dir);
        const fs::path command = dir / fs::path(QELT_COMMAND_UNDER_TEST).filename();
        fs::copy_file(QELT_COMMAND_UNDER_TEST, command);
        fs::copy_file(QELT_LIBRARY_FILE_UNDER_TEST, dir / QELT_LIBRARY_FILE_NAME);
#ifdef QELT_HOST_MODULE_UNDER_TEST
        fs::copy_file(QELT_HOST_MODULE_UNDER_TEST, dir / fs::path(QELT_HOST_MODULE_UNDER_TEST).filename());
#endif
        fs::copy_file(QELT_PLOT_SCRIPT_SOURCE, dir / "plot_results.py");
        return command;
    }

    /// A shipped case copied to root/name; returns its path as UTF-8 text.
    std::string caseFile(const std::string& name, const std::string& shipped = "anionic_styrene_nbuli.yaml")
    {
        const fs::path p = root / named(name);
        fs::create_directories(p.parent_path());
        fs::copy_file(fs::path(QELT_SOURCE_DIR) / "cases" / shipped, p);
        return textOf(p);
    }

    /// Runs the command with these arguments; its standard output and error land in out and err.
    int run(const fs::path& command, const std::vector<std::string>& args)
    {
        std::vector<std::string> all{textOf(command)};
        all.insert(all.end(), args.begin(), args.end());
        simulate::ProgramStreams streams;
        streams.outFile = textOf(root / "stdout");
        streams.errFile = textOf(root / "stderr");
        const simulate::ProgramEnding end = simulate::runProgram(all, streams);
        out = withoutCarriageReturns(readFile(root / "stdout"));
        err = withoutCarriageReturns(readFile(root / "stderr"));
        return end.exited ? end.code : -1;
    }
    int run(const std::vector<std::string>& args) { return run(QELT_COMMAND_UNDER_TEST, args); }

    /// The names in a folder.
    static std::vector<std::string> filesIn(const fs::path& dir)
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) names.push_back(textOf(e.path().filename()));
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path root;
    std::string out, err;
};

TEST_F(UnicodeNames, TheCommandFindsTheLibraryBesideItselfInAFolderSoNamed)
{
    for (const std::string folder : {"Programme \xC3\xBC", "\xE8\x81\x9A\xE5\x90\x88 bin"}) {
        SCOPED_TRACE(folder);
        const fs::path command = install(folder);
        const std::string c = caseFile(folder + " case.yaml");
        // No --library: the command looks beside itself.
        ASSERT_EQ(run(command, {"check", c}), 0) << err;
        EXPECT_EQ(firstLine(out), c + ": valid; 6 components, 4 reactions, 1 site type; the polymer carries the "
                                      "attributes the library requires, and a kinetics call gives no error");
        ASSERT_EQ(run(command, {"simulate", c, "--until", "1 min", "--points", "3"}), 0) << err;
        const std::string library = lineAfter(out, "Library      ");
        ASSERT_FALSE(library.empty()) << out;
        EXPECT_TRUE(fs::equivalent(named(library), root / named(folder) / QELT_LIBRARY_FILE_NAME)) << library;
    }
}

TEST_F(UnicodeNames, RatesAndCheckReadACaseFileSoNamed)
{
    for (const std::string name :
         {"J\xC3\xBCrgen/\xE8\x81\x9A\xE5\x90\x88.yaml", "\xE8\x81\x9A\xE5\x90\x88/J\xC3\xBCrgen \xC3\xBC.yaml"}) {
        SCOPED_TRACE(name);
        const std::string c = caseFile(name);
        ASSERT_EQ(run({"check", c}), 0) << err;
        EXPECT_EQ(out.rfind(c + ": valid;", 0), 0u) << out;
        ASSERT_EQ(run({"rates", c, "--format", "json"}), 0) << err;
        EXPECT_NE(out.find("\"case\": \"" + c + "\","), std::string::npos) << out;
    }
}

TEST_F(UnicodeNames, AMissingCaseFileIsNamedAsGiven)
{
    const std::string missing = textOf(root / named("\xE7\xBC\xBA J\xC3\xBCrgen.yaml"));
    EXPECT_EQ(run({"check", missing}), 1);
    EXPECT_EQ(err, missing + ": error: cannot open the case file\n");
}

TEST_F(UnicodeNames, SimulateWritesEveryOutputUnderItsName)
{
    struct Outputs {
        std::string results, finalState, distribution;
        char resultsStart;  // CSV begins with its header, JSON with its object
    };
    const std::string dir = "J\xC3\xBCrgen \xE8\x81\x9A\xE5\x90\x88/";
    for (const Outputs& o : {Outputs{"\xE7\xBB\x93\xE6\x9E\x9C \xC3\xBC.csv", "\xE7\xBB\x88\xE6\x80\x81.yaml",
                                     "\xE5\x88\x86\xE5\xB8\x83 \xC3\xBC.json", 't'},
                             Outputs{"\xE7\xBB\x93\xE6\x9E\x9C \xC3\xBC.json", "Endzust\xC3\xA4nd.yaml",
                                     "\xE5\x88\x86\xE5\xB8\x83.csv", '{'}}) {
        SCOPED_TRACE(o.results);
        fs::remove_all(root / named(dir));
        const std::string c = caseFile(dir + "\xE8\x81\x9A\xE5\x90\x88.yaml");
        const std::string results = textOf(root / named(dir + o.results));
        const std::string finalState = textOf(root / named(dir + o.finalState));
        const std::string distribution = textOf(root / named(dir + o.distribution));
        ASSERT_EQ(run({"simulate", c, "--until", "10 min", "--points", "5", "--out", results, "--final-state",
                       finalState, "--distribution", distribution}),
                  0)
            << err;
        EXPECT_EQ(lineAfter(out, "Results      "), results + (o.resultsStart == '{' ? " (JSON)" : " (CSV)"));
        EXPECT_EQ(lineAfter(out, "Final state  "), finalState + " (a case file that continues the run)");
        EXPECT_EQ(lineAfter(out, "Distribution "), distribution);

        // Exactly the case and the three outputs: no temporary file left beside them.
        std::vector<std::string> expected{"\xE8\x81\x9A\xE5\x90\x88.yaml", o.results, o.finalState, o.distribution};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(filesIn(root / named(dir)), expected);

        const std::string table = readFile(named(results));
        ASSERT_FALSE(table.empty());
        EXPECT_EQ(table.front(), o.resultsStart);
        EXPECT_NE(readFile(named(distribution)).find("chain length"), std::string::npos);
        // The final state is a case file the command reads back.
        ASSERT_EQ(run({"check", finalState}), 0) << err;
        EXPECT_EQ(out.rfind(finalState + ": valid;", 0), 0u) << out;
    }
}

#if defined(_WIN32)

// The plot script's Python on Windows is the python on PATH; here a stand-in (python_stand_in.c)
// that writes, into the picture file it is handed, each argument it got and the first line of
// the script and of the results copy as it read them by those names.
TEST_F(UnicodeNames, ThePlotScriptIsHandedItsFilesByTheirNames)
{
    // The command inherits this process's environment, and looks python up in its PATH.
    std::wstring path(32767, L'\0');
    path.resize(GetEnvironmentVariableW(L"PATH", path.data(), static_cast<DWORD>(path.size())));
    path = fs::path(QELT_PYTHON_STAND_IN_DIR).make_preferred().native() + L";" + path;
    ASSERT_TRUE(SetEnvironmentVariableW(L"PATH", path.c_str()));
    const std::string folder = "Programme \xC3\xBC \xE8\x81\x9A\xE5\x90\x88";
    const fs::path command = install(folder);
    const std::string dir = "J\xC3\xBCrgen/";
    const std::string c = caseFile(dir + "\xE8\x81\x9A\xE5\x90\x88.yaml");
    const std::string picture = textOf(root / named(dir + "\xE5\x9B\xBE \xC3\xBC.png"));
    ASSERT_EQ(run(command, {"simulate", c, "--until", "10 min", "--points", "5", "--plot", picture}), 0) << err;
    EXPECT_EQ(lineAfter(out, "Picture      "), picture);
    EXPECT_EQ(filesIn(root / named(dir)),
              (std::vector<std::string>{"\xE5\x9B\xBE \xC3\xBC.png", "\xE8\x81\x9A\xE5\x90\x88.yaml"}));

    const std::string record = withoutCarriageReturns(readFile(named(picture)));
    ASSERT_FALSE(record.empty()) << "the stand-in wrote nothing into the picture";
    // python SCRIPT CSV PNG --title NAME ...
    const std::string script = lineAfter(record, "argument 1: ");
    const std::string csv = lineAfter(record, "argument 2: ");
    const std::string png = lineAfter(record, "argument 3: ");
    EXPECT_TRUE(fs::equivalent(named(script), root / named(folder) / "plot_results.py")) << record;
    // The results copy and the picture are drawn in new files beside the picture, named after it.
    for (const auto& [file, suffix] : {std::pair{csv, ".csv"}, std::pair{png, ".png"}}) {
        EXPECT_EQ(file.rfind(picture + ".tmp", 0), 0u) << record;
        EXPECT_EQ(file.substr(file.size() - 4), suffix) << record;
    }
    EXPECT_EQ(lineAfter(record, "argument 4: "), "--title");
    EXPECT_EQ(lineAfter(record, "argument 5: "), "anionic-styrene-nbuli-cyclohexane");
    EXPECT_EQ(lineAfter(record, "line of argument 1: "), "#!/usr/bin/env python3");
    EXPECT_EQ(lineAfter(record, "line of argument 2: ").rfind("time [s],", 0), 0u) << record;
}

#else

// On Linux the plot is drawn by the python3 the build found, with matplotlib.
TEST_F(UnicodeNames, ThePictureIsDrawnUnderItsName)
{
    const std::string dir = "J\xC3\xBCrgen/";
    const std::string c = caseFile(dir + "\xE8\x81\x9A\xE5\x90\x88.yaml");
    const std::string picture = textOf(root / named(dir + "\xE5\x9B\xBE \xC3\xBC.png"));
    ASSERT_EQ(run({"simulate", c, "--until", "10 min", "--points", "5", "--plot", picture}), 0) << err;
    EXPECT_EQ(filesIn(root / named(dir)),
              (std::vector<std::string>{"\xE5\x9B\xBE \xC3\xBC.png", "\xE8\x81\x9A\xE5\x90\x88.yaml"}));
    EXPECT_EQ(readFile(named(picture)).substr(0, 8), "\x89PNG\r\n\x1A\n");
}

#endif

}  // namespace
}  // namespace qelt::tool
