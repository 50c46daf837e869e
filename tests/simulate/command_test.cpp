// `qelt simulate` end to end: the built command on a case file, as a user runs it.
#include "case/case.h"
#include "case/simulate_section.h"
#include "simulate/batch_setup.h"
#include "simulate/process.h"
#include "python_found.h"

#include <gtest/gtest.h>

#include <unistd.h>  // getpid

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace qelt::simulate {
namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

/// A program's text output with \n line ends (a Windows program writes \r\n).
std::string textOf(std::string s)
{
    s.erase(std::remove(s.begin(), s.end(), '\r'), s.end());
    return s;
}

std::vector<std::string> split(const std::string& line)
{
    std::vector<std::string> cells;
    std::stringstream s(line);
    for (std::string cell; std::getline(s, cell, ',');) cells.push_back(cell);
    return cells;
}

class SimulateCommand : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("qelt-simulate-cmd-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    /// Runs qelt with these arguments; its standard output and error land in out and err.
    int run(const std::vector<std::string>& args)
    {
        std::vector<std::string> all{QELT_COMMAND_UNDER_TEST, "simulate"};
        all.insert(all.end(), args.begin(), args.end());
        ProgramStreams streams;
        streams.outFile = (dir / "stdout").string();
        streams.errFile = (dir / "stderr").string();
        const ProgramEnding end = runProgram(all, streams);
        out = textOf(readFile(streams.outFile));
        err = textOf(readFile(streams.errFile));
        return end.exited ? end.code : -1;
    }

    fs::path dir;
    std::string out, err;
};

TEST_F(SimulateCommand, WritesTheResultsAndThePicture)
{
    if (!plotPythonFound()) GTEST_SKIP() << "no " << pythonInterpreter() << " on PATH to draw the picture";
    const fs::path csv = dir / "results.csv", png = dir / "results.png";
    ASSERT_EQ(run({QELT_SIMULATE_CASE_DIR "/living_styrene.yaml", "--until", "20 min", "--points", "13", "--out",
                   csv.string(), "--plot", png.string()}),
              0)
        << err;
    EXPECT_NE(out.find("dispersity overall"), std::string::npos) << out;

    std::ifstream in(csv);
    std::string line;
    std::getline(in, line);
    const std::vector<std::string> head = split(line);
    auto column = [&](const std::string& name) {
        for (std::size_t i = 0; i < head.size(); ++i)
            if (head[i] == name) return i;
        ADD_FAILURE() << "no column " << name << " in " << line;
        return std::size_t{0};
    };
    const std::size_t t = column("time [s]"), temp = column("temperature [K]"), x = column("conversion STY [-]"),
                      dpn = column("DPn overall [-]"), pdi = column("dispersity overall [-]"),
                      chains = column("chains site 1 [kmol]"), mn = column("Mn site 1 [kg/kmol]");
    std::vector<std::vector<double>> rows;
    while (std::getline(in, line)) {
        std::vector<double> row;
        for (const auto& cell : split(line)) row.push_back(std::stod(cell));
        rows.push_back(row);
    }
    ASSERT_EQ(rows.size(), 13u);
    EXPECT_EQ(rows.back()[t], 1200.0);
    EXPECT_NEAR(rows[3][temp], 313.15 + 10.0 * 300.0 / 600.0, 1e-9);  // on the ramp, 5 min in
    EXPECT_NEAR(rows.back()[temp], 323.15, 1e-9);                     // held after it
    for (std::size_t r = 2; r < rows.size(); ++r) {
        // 0.02 kmol of chains, each took 1 + nu of the 1 kmol of monomer
        const double nu = rows[r][x] * 1.0 / 0.02 - 1.0;
        EXPECT_NEAR(rows[r][chains], 0.02, 1e-9);
        EXPECT_NEAR(rows[r][dpn], 1.0 + nu, 1e-6 * (1.0 + nu));
        EXPECT_NEAR(rows[r][pdi], 1.0 + nu / ((1.0 + nu) * (1.0 + nu)), 1e-6);
        EXPECT_NEAR(rows[r][mn], 104.15 * rows[r][dpn], 1e-6 * rows[r][mn]);
    }
    EXPECT_GT(rows.back()[x], 0.5);

    const std::string picture = readFile(png);
    EXPECT_EQ(picture.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_GT(picture.size(), 20000u);
}

// Tolerances below what double precision resolves make CVODE give up part way (after a few
// output times): its flag and message reach the user, the old results file stays as it was
// and no picture appears.
TEST_F(SimulateCommand, AFailedIntegrationWritesNothing)
{
    const fs::path csv = dir / "results.csv", png = dir / "results.png";
    std::ofstream(csv, std::ios::binary) << "earlier results\n";
    EXPECT_EQ(run({QELT_SIMULATE_CASE_DIR "/living_styrene.yaml", "--until", "20 min", "--points", "13", "--rtol",
                   "1e-30", "--atol", "1e-14", "--out", csv.string(), "--plot", png.string()}),
              1);
    EXPECT_NE(err.find("CV_TOO_MUCH_ACC: At t = "), std::string::npos) << err;
    EXPECT_NE(err.find("too much accuracy requested"), std::string::npos) << err;
    EXPECT_EQ(readFile(csv), "earlier results\n");
    EXPECT_FALSE(fs::exists(png));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), {}), 3);  // results.csv, captured stdout and stderr
}

#if defined(_WIN32)
// Windows: the plot's Python is the one on PATH. Without one, --plot fails in one clear line
// before anything is written, and the old results file stays as it was.
TEST_F(SimulateCommand, PlotWithoutPythonSaysSoAndWritesNothing)
{
    const fs::path csv = dir / "results.csv", png = dir / "results.png";
    std::ofstream(csv, std::ios::binary) << "earlier results\n";
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    _putenv_s("PATH", dir.string().c_str());  // a PATH with no Python on it
    const int status = run({QELT_SIMULATE_CASE_DIR "/living_styrene.yaml", "--until", "20 min", "--points", "13",
                            "--out", csv.string(), "--plot", png.string()});
    _putenv_s("PATH", path.c_str());
    EXPECT_EQ(status, 1);
    EXPECT_EQ(err, "qelt: error: no Python to draw the plot with: python was not found (install Python with "
                   "matplotlib, or leave out --plot)\n");
    EXPECT_EQ(readFile(csv), "earlier results\n");
    EXPECT_FALSE(fs::exists(png));
}
#endif

// Bad command lines: exit status 1, exactly one line on standard error, nothing on standard
// output, and nothing written. "{dir}" stands for the test's directory.
struct BadCommandLine {
    const char* name;
    std::vector<std::string> args;
    const char* message;
};

class SimulateBadCommandLine : public SimulateCommand, public ::testing::WithParamInterface<BadCommandLine> {};

TEST_P(SimulateBadCommandLine, OneMessageAndNothingWritten)
{
    const BadCommandLine& row = GetParam();
    auto expand = [&](std::string s) {
        for (auto at = s.find("{dir}"); at != std::string::npos; at = s.find("{dir}"))
            s.replace(at, 5, dir.string());
        return s;
    };
    std::vector<std::string> args{QELT_SIMULATE_CASE_DIR "/living_styrene.yaml"};
    for (const auto& a : row.args) args.push_back(expand(a));
    EXPECT_EQ(run(args), 1) << err;
    EXPECT_EQ(err, "qelt: error: " + expand(row.message) + "\n");
    EXPECT_EQ(out, "");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), {}), 2);  // the captured stdout and stderr only
}

const BadCommandLine kBadCommandLines[] = {
    {"until_zero", {"--until", "0"}, "--until: expected a time above 0, found '0'"},
    {"until_negative", {"--until", "-5 min"}, "--until: expected a time above 0, found '-5 min'"},
    {"until_unit", {"--until", "2 days"},
     "--until: unknown unit 'days' for a time; expected one of s, min, h"},
    {"one_point", {"--until", "60", "--points", "1"},
     "--points: expected the number of output times (a whole number, 2..10000000), found '1' (see qelt --help)"},
    {"fractional_points", {"--until", "60", "--points", "2.5"},
     "--points: expected the number of output times (a whole number, 2..10000000), found '2.5' (see qelt --help)"},
    {"zero_rtol", {"--until", "60", "--rtol", "0"},
     "--rtol: expected the relative tolerance (a number above 0), found '0' (see qelt --help)"},
    {"out_in_missing_directory", {"--until", "60", "--out", "{dir}/none/r.csv"},
     "--out: cannot write '{dir}/none/r.csv': the directory '{dir}/none' does not exist"},
    {"plot_is_a_directory", {"--until", "60", "--plot", "{dir}"}, "--plot: '{dir}' is a directory"},
    {"out_and_plot_alike", {"--until", "60", "--out", "{dir}/r", "--plot", "{dir}/r"},
     "--out and --plot name the same file '{dir}/r'"},
};

INSTANTIATE_TEST_SUITE_P(Rows, SimulateBadCommandLine, ::testing::ValuesIn(kBadCommandLines),
                         [](const ::testing::TestParamInfo<BadCommandLine>& p) { return std::string(p.param.name); });

TEST(SimulateSection, ErrorsNameTheEntry)
{
    const std::string head = readFile(QELT_SIMULATE_CASE_DIR "/living_styrene.yaml");
    const std::string base = head.substr(0, head.find("simulate:"));
    auto settings = [&](const std::string& section) {
        return readReactorSettings(tool::loadCaseFromString(base + section, "case.yaml"));
    };
    const tool::ReactorSettings ok = settings("simulate:\n  volume: 1500 L\n");
    EXPECT_DOUBLE_EQ(*ok.volume, 1.5);
    try {
        settings("simulate:\n  temperature-profile:\n    - {time: 1 h, temperature: 300}\n"
                 "    - {time: 30 min, temperature: 310}\n");
        FAIL() << "no error";
    } catch (const tool::CaseError& e) {
        EXPECT_EQ(e.where().column, 14);
        EXPECT_EQ(e.text(), "the times of the temperature profile must increase; found '30 min' after '1 h'");
    }
    try {
        settings("simulate:\n  volume: 1 m^3\n  volum: 2\n");
        FAIL() << "no error";
    } catch (const tool::CaseError& e) {
        EXPECT_EQ(e.text(), "unknown key 'volum' in the simulate section; expected one of: volume, molar-volume, "
                            "temperature-profile");
    }
}

/// The simulate section is read with the same helpers as the rest of the case: a wrong key is
/// named at the key, a key that is not a name is called so, and a found text shows its control
/// characters.
struct SectionError {
    const char* name;
    const char* section;  // the simulate section, appended to the case
    int line;             // line and column inside the section (1: the "simulate:" line)
    int column;
    const char* message;
};

const SectionError kSectionErrors[] = {
    {"unknown_key_at_the_key", "simulate:\n  volume: 1 m^3\n  volum:\n    - 2\n", 3, 3,
     "unknown key 'volum' in the simulate section; expected one of: volume, molar-volume, temperature-profile"},
    {"unknown_key_in_a_point", "simulate:\n  temperature-profile:\n    - {time: 0, temperature: 300, x: 1}\n", 3, 35,
     "unknown key 'x' in a temperature-profile point; expected one of: time, temperature"},
    {"key_not_a_name", "simulate:\n  {[a]: 1}\n", 2, 4, "expected a key (a name) in the simulate section, found a list"},
    {"control_character_in_key", "simulate:\n  \"vol\\e[2J\": 1\n", 2, 3,
     "unknown key 'vol\\x1b[2J' in the simulate section"},
    {"control_character_in_unit", "simulate:\n  molar-volume: \"1 \\a\"\n", 2, 17,
     "unknown unit '\\x07' for a molar volume"},
    {"control_character_in_value", "simulate:\n  volume: \"\\a\"\n", 2, 11, "found '\\x07'"},
    {"empty_value_at_its_key", "simulate:\n  volume:\n", 2, 3, "expected the reactor volume (a volume), found nothing"},
};

class SimulateSectionError : public ::testing::TestWithParam<SectionError> {};

TEST_P(SimulateSectionError, NamesTheEntry)
{
    const SectionError& row = GetParam();
    const std::string head = readFile(QELT_SIMULATE_CASE_DIR "/living_styrene.yaml");
    const std::string base = head.substr(0, head.find("simulate:"));
    const int baseLines = static_cast<int>(std::count(base.begin(), base.end(), '\n'));
    try {
        readReactorSettings(tool::loadCaseFromString(base + row.section, "case.yaml"));
        FAIL() << "no error";
    } catch (const tool::CaseError& e) {
        EXPECT_EQ(e.where().line, baseLines + row.line) << e.what();
        EXPECT_EQ(e.where().column, row.column) << e.what();
        EXPECT_NE(e.text().find(row.message), std::string::npos) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, SimulateSectionError, ::testing::ValuesIn(kSectionErrors),
                         [](const ::testing::TestParamInfo<SectionError>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace qelt::simulate
