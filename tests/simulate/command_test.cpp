// `qelt simulate` end to end: the built command on a case file, as a user runs it.
#include "case/case.h"
#include "case/recipe_section.h"
#include "case/simulate_section.h"
#include "library/layout.h"
#include "library/rates.h"
#include "python_found.h"
#include "simulate/batch_setup.h"
#include "simulate/process.h"
#include "simulate/simulation.h"
#include "simulate/vessel.h"

#include <gtest/gtest.h>

#include <unistd.h>  // getpid

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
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
        // an empty cell has no value: the averages before there are chains
        for (const auto& cell : split(line)) row.push_back(cell.empty() ? std::nan("") : std::stod(cell));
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
    // The one error, last (the case's own warnings, such as its phase volume, may come before).
    const std::string error = "qelt: error: no Python to draw the plot with: python was not found (install Python "
                              "with matplotlib, or leave out --plot)\n";
    ASSERT_GE(err.size(), error.size()) << err;
    EXPECT_EQ(err.substr(err.size() - error.size()), error) << err;
    EXPECT_EQ(err.find("error"), err.size() - error.size() + 6) << err;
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
        for (auto at = s.find("{dir}"); at != std::string::npos; at = s.find("{dir}")) s.replace(at, 5, dir.string());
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
    {"until_unit", {"--until", "2 days"}, "--until: unknown unit 'days' for a time; expected one of s, min, h"},
    {"one_point",
     {"--until", "60", "--points", "1"},
     "--points: expected the number of output times (a whole number, 2..10000000), found '1' (see qelt --help)"},
    {"fractional_points",
     {"--until", "60", "--points", "2.5"},
     "--points: expected the number of output times (a whole number, 2..10000000), found '2.5' (see qelt --help)"},
    {"zero_rtol",
     {"--until", "60", "--rtol", "0"},
     "--rtol: expected the relative tolerance (a number above 0), found '0' (see qelt --help)"},
    {"out_in_missing_directory",
     {"--until", "60", "--out", "{dir}/none/r.csv"},
     "--out: cannot write '{dir}/none/r.csv': the directory '{dir}/none' does not exist"},
    {"plot_is_a_directory", {"--until", "60", "--plot", "{dir}"}, "--plot: '{dir}' is a directory"},
    {"format_without_out",
     {"--until", "60", "--format", "json"},
     "--format: needs --out, the file the results go to (standard output has the summary)"},
    {"out_and_plot_alike",
     {"--until", "60", "--out", "{dir}/r", "--plot", "{dir}/r"},
     "--out and --plot name the same file '{dir}/r'"},
};

INSTANTIATE_TEST_SUITE_P(Rows, SimulateBadCommandLine, ::testing::ValuesIn(kBadCommandLines),
                         [](const ::testing::TestParamInfo<BadCommandLine>& p) { return std::string(p.param.name); });

// A recipe the reader refuses stops the command before the run, at the entry's file, line and
// column: the inlet flow a residence time gives a tiny tank is none.
TEST_F(SimulateCommand, ARefusedRecipeNamesItsEntry)
{
    const std::string head = readFile(QELT_SIMULATE_CASE_DIR "/living_styrene.yaml");
    const std::string base = head.substr(0, head.find("simulate:"));
    const int line = static_cast<int>(std::count(base.begin(), base.end(), '\n')) + 4;
    const fs::path file = dir / "tiny_tank.yaml", csv = dir / "r.csv";
    std::ofstream(file) << base
                        << "recipe:\n  tank:\n    volume: 1e-300 m^3\n"
                           "    inlet: {residence-time: 1e30 s, concentrations: {STY: 1}}\n";
    EXPECT_EQ(run({file.string(), "--until", "60", "--out", csv.string()}), 1) << err;
    EXPECT_EQ(err, file.string() + ":" + std::to_string(line)
                       + ":29: error: expected a residence time that gives the inlet a flow (the tank's volume over "
                         "it) above 0 and of at most 1e35 m^3/s, found '1e30 s' (0 m^3/s)\n");
    EXPECT_EQ(out, "");
    EXPECT_FALSE(fs::exists(csv));
}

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
        settings(
            "simulate:\n  temperature-profile:\n    - {time: 1 h, temperature: 300}\n"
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
        EXPECT_EQ(e.text(),
                  "unknown key 'volum' in the simulate section; expected one of: volume, molar-volume, "
                  "temperature-profile");
    }
}

/// The simulate section is read with the same helpers as the rest of the case: a wrong key is
/// named at the key, a key that is not a name is called so, and a found text shows its control
/// characters.
struct SectionError {
    const char* name;
    const char* section;  // the section (simulate, recipe or both), appended to the case
    int line;             // line and column inside it (1: its first line)
    int column;
    const char* message;
};

/// Reads the case of living_styrene.yaml with `row.section` in place of its simulate section
/// through `read`, and expects the row's error at the row's place.
template <class Read>
void expectEntryError(const SectionError& row, Read read)
{
    const std::string head = readFile(QELT_SIMULATE_CASE_DIR "/living_styrene.yaml");
    const std::string base = head.substr(0, head.find("simulate:"));
    const int baseLines = static_cast<int>(std::count(base.begin(), base.end(), '\n'));
    try {
        read(tool::loadCaseFromString(base + row.section, "case.yaml"));
        FAIL() << "no error";
    } catch (const tool::CaseError& e) {
        EXPECT_EQ(e.where().file, "case.yaml");
        EXPECT_EQ(e.where().line, baseLines + row.line) << e.what();
        EXPECT_EQ(e.where().column, row.column) << e.what();
        EXPECT_NE(e.text().find(row.message), std::string::npos) << e.what();
    }
}

const SectionError kSectionErrors[] = {
    {"unknown_key_at_the_key", "simulate:\n  volume: 1 m^3\n  volum:\n    - 2\n", 3, 3,
     "unknown key 'volum' in the simulate section; expected one of: volume, molar-volume, temperature-profile"},
    {"unknown_key_in_a_point", "simulate:\n  temperature-profile:\n    - {time: 0, temperature: 300, x: 1}\n", 3, 35,
     "unknown key 'x' in a temperature-profile point; expected one of: time, temperature"},
    {"key_not_a_name", "simulate:\n  {[a]: 1}\n", 2, 4,
     "expected a key (a name) in the simulate section, found a list"},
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
    expectEntryError(GetParam(), [](const tool::Case& c) { readReactorSettings(c); });
}

INSTANTIATE_TEST_SUITE_P(Rows, SimulateSectionError, ::testing::ValuesIn(kSectionErrors),
                         [](const ::testing::TestParamInfo<SectionError>& p) { return std::string(p.param.name); });

/// The last data row of a CSV results file, by column name; an empty cell is NaN.
std::map<std::string, double> lastRow(const fs::path& csv)
{
    std::ifstream in(csv);
    std::string head, line, last;
    std::getline(in, head);
    while (std::getline(in, line)) last = line;
    std::map<std::string, double> row;
    const auto names = split(head), cells = split(last);
    for (std::size_t i = 0; i < names.size() && i < cells.size(); ++i)
        row[names[i]] = cells[i].empty() ? std::nan("") : std::stod(cells[i]);
    return row;
}

// A run stopped half way and continued from its --final-state file ends where the whole run
// ends: the file holds the contents (amounts, chain attributes, temperature) and what remained
// of the recipe (the charge still to come, the rest of the feed window), shifted to start at 0.
TEST_F(SimulateCommand, TheFinalStateContinuesTheRun)
{
    const std::string recipe = QELT_SIMULATE_CASE_DIR "/recipe_styrene.yaml";
    const fs::path half = dir / "half.yaml", whole = dir / "whole.csv", continued = dir / "continued.csv";
    ASSERT_EQ(run({recipe, "--until", "20 min", "--final-state", half.string(), "--rtol", "1e-10"}), 0) << err;
    ASSERT_EQ(run({half.string(), "--until", "20 min", "--out", continued.string(), "--rtol", "1e-10"}), 0) << err;
    ASSERT_EQ(run({recipe, "--until", "40 min", "--out", whole.string(), "--rtol", "1e-10"}), 0) << err;
    const std::string text = readFile(half);
    EXPECT_NE(text.find("- {time: 300 s, component: SBULI, amount: 0.0099906337808304"), std::string::npos) << text;
    EXPECT_NE(text.find("from: 0 s, to: 600 s"), std::string::npos) << text;
    const auto a = lastRow(whole), b = lastRow(continued);
    for (const char* name :
         {"temperature [K]", "amount STY [kmol]", "amount SBULI [kmol]", "amount PS [kmol]", "chains overall [kmol]",
          "Mn overall [kg/kmol]", "dispersity overall [-]", "mass [kg]", "volume [m^3]"}) {
        ASSERT_TRUE(a.count(name) && b.count(name)) << name;
        // relative to the value, or to the 1e-9 kmol of an amount that has all but gone
        EXPECT_NEAR(b.at(name), a.at(name), 1e-6 * std::abs(a.at(name)) + 1e-9) << name;
    }
    // the whole run took every event; the continued one only those after 20 min
    EXPECT_NE(out.find("Recipe       3 events"), std::string::npos) << out;
}

// The final state, read by `qelt rates`, gives the rates the run's reactor computes for it: the
// file's stream (amounts, attributes, temperature, phase volume and molar volume) is the state
// as the reactor lays it out for the library, whatever the volume model (here a tank, whose
// volume is not the amounts' ideally mixed volume).
TEST(FinalState, RatesSeeTheStateTheReactorSaw)
{
    const tool::Case tank = tool::loadCase(QELT_SOURCE_CASES_DIR "/living_cstr_styrene_thf.yaml");
    SimulationOptions options;
    options.run.until = 1800;
    options.run.points = 2;
    options.run.progress = false;
    options.library = QELT_LIBRARY_FILE_UNDER_TEST;
    options.finalState = true;
    const SimulationResult sim = simulateCase(tank, options);
    const tool::Case c = tool::loadCaseFromString(sim.finalStateCase, "continued.yaml");
    const tool::RatesResult rates = tool::computeRates(c, QELT_LIBRARY_FILE_UNDER_TEST);

    tool::ReactorSettings settings = tool::readReactorSettings(c);
    const tool::Recipe recipe = tool::readRecipe(c, settings);
    settings.volume = recipe.tank->volume;
    BatchReactor reactor(
        batchSetupFromCase(c, tool::layCase(c), simhost::Library::open(QELT_LIBRARY_FILE_UNDER_TEST), settings));
    Vessel vessel(reactor, recipe);
    std::vector<double> y = vessel.initialState(), r(reactor.stateSize());
    vessel.reactionRates(0.0, y, r);
    ASSERT_EQ(rates.componentRates.size(), static_cast<std::size_t>(reactor.componentCount()));
    double scale = 0;
    for (double v : r) scale = std::max(scale, std::abs(v));
    ASSERT_GT(scale, 0.0);
    for (std::size_t k = 0; k < rates.componentRates.size(); ++k)
        EXPECT_NEAR(rates.componentRates[k].second, r[k], 1e-12 * scale) << rates.componentRates[k].first;
    EXPECT_TRUE(tool::phaseVolumeWarning(c).empty()) << tool::phaseVolumeWarning(c);
}

// --out writes JSON when its name ends in .json or --format says so, CSV otherwise.
TEST_F(SimulateCommand, TheFormatFollowsTheExtensionOrTheOption)
{
    const std::string recipe = QELT_SIMULATE_CASE_DIR "/recipe_styrene.yaml";
    for (const auto& [file, extra, json] : std::vector<std::tuple<std::string, std::string, bool>>{
             {"r.json", "", true}, {"r.csv", "", false}, {"r.txt", "json", true}, {"r2.json", "csv", false}}) {
        std::vector<std::string> args{recipe, "--until", "10 min", "--points", "3", "--out", (dir / file).string()};
        if (!extra.empty()) args.insert(args.end(), {"--format", extra});
        ASSERT_EQ(run(args), 0) << err;
        const std::string text = readFile(dir / file);
        EXPECT_EQ(text.rfind("{\n  \"format\": \"qelt-simulate\"", 0) == 0, json) << file << ": " << text.substr(0, 40);
        EXPECT_EQ(text.rfind("time [s],", 0) == 0, !json) << file;
    }
}

/// Recipe sections that read well, with their units converted.
TEST(RecipeSection, UnitsAreConvertedWhileReading)
{
    const std::string head = readFile(QELT_SIMULATE_CASE_DIR "/living_styrene.yaml");
    const std::string base = head.substr(0, head.find("simulate:"));
    const tool::Case c = tool::loadCaseFromString(
        base + "recipe:\n"
               "  charges:\n    - {time: 2 h, component: STY, mass: 52.075 kg, temperature: 20 degC}\n"
               "  feeds:\n    - {component: CYCLOHEXANE, mass-rate: 84.16 kg/h, from: 1 min}\n"
               "  tank:\n    volume: 1500 L\n    inlet: {residence-time: 30 min, concentrations: {STY: 2 mol/L}}\n"
               "  energy-balance:\n    mode: jacket\n    UA: 1.5 kW/K\n    coolant: 25 degC\n"
               "    heats-of-polymerization: {STY: -73 kJ/mol}\n"
               "    heat-capacities: {SBULI: 2 J/(g K), STY: 1.75 kJ/(kg K), CYCLOHEXANE: 1850, PS: 1.2 kJ/(kg K)}\n",
        "case.yaml");
    const tool::Recipe r = tool::readRecipe(c, {});
    ASSERT_EQ(r.charges.size(), 1u);
    EXPECT_DOUBLE_EQ(r.charges[0].time, 7200.0);
    EXPECT_DOUBLE_EQ(r.charges[0].amount, 0.5);  // 52.075 kg of 104.15 kg/kmol
    EXPECT_DOUBLE_EQ(*r.charges[0].temperature, 293.15);
    ASSERT_EQ(r.feeds.size(), 1u);
    EXPECT_DOUBLE_EQ(r.feeds[0].rate, 1.0 / 3600.0);
    EXPECT_DOUBLE_EQ(r.feeds[0].start, 60.0);
    EXPECT_TRUE(std::isinf(r.feeds[0].end));
    ASSERT_TRUE(r.tank);
    EXPECT_DOUBLE_EQ(r.tank->volume, 1.5);
    EXPECT_DOUBLE_EQ(r.tank->inlet.flow, 1.5 / 1800.0);
    EXPECT_DOUBLE_EQ(r.tank->inlet.concentrations.at(0).second, 2.0);
    EXPECT_EQ(r.energy.mode, tool::ThermalMode::Jacket);
    EXPECT_DOUBLE_EQ(r.energy.ua, 1500.0);
    EXPECT_DOUBLE_EQ(r.energy.coolant, 298.15);
    EXPECT_DOUBLE_EQ(r.energy.heatsOfPolymerization.at("STY"), -73e6);
    EXPECT_DOUBLE_EQ(r.energy.heatCapacities.at("SBULI"), 2000.0);
    EXPECT_DOUBLE_EQ(r.energy.heatCapacities.at("CYCLOHEXANE"), 1850.0);
}

/// A recipe section with one fault each: the file, line and column of the entry and what was
/// wrong with it.
const SectionError kRecipeErrors[] = {
    {"unknown_key", "recipe:\n  charge:\n    - {time: 0}\n", 2, 3,
     "unknown key 'charge' in the recipe section; expected one of: charges, feeds, tank, energy-balance"},
    {"unknown_component", "recipe:\n  charges:\n    - {time: 1 h, component: STYRENE, amount: 1}\n", 3, 30,
     "unknown component 'STYRENE' in a charge"},
    {"charging_the_polymer", "recipe:\n  charges:\n    - {time: 1 h, component: PS, amount: 1}\n", 3, 30,
     "'PS' cannot be added: the polymer and its segments are made by the reactions"},
    {"amount_and_mass", "recipe:\n  charges:\n    - {time: 1 h, component: STY, amount: 1, mass: 2 kg}\n", 3, 52,
     "give either 'amount' or 'mass' in a charge, not both"},
    {"no_amount", "recipe:\n  charges:\n    - {time: 1 h, component: STY}\n", 3, 7,
     "missing required field 'amount' (or 'mass') in a charge"},
    {"negative_time", "recipe:\n  charges:\n    - {time: -1 h, component: STY, amount: 1}\n", 3, 14, "-1 h"},
    {"mass_unit_for_an_amount", "recipe:\n  charges:\n    - {time: 1 h, component: STY, amount: 3 kg}\n", 3, 43,
     "unknown unit 'kg' for an amount"},
    {"feed_ends_before_it_starts", "recipe:\n  feeds:\n    - {component: STY, rate: 1 mol/s, from: 1 h, to: 30 min}\n",
     3, 54, "the feed must end after it starts"},
    {"feed_rate_unit", "recipe:\n  feeds:\n    - {component: STY, mass-rate: 1 kmol/s}\n", 3, 35,
     "unknown unit 'kmol/s' for a mass flow"},
    {"tank_flow_and_residence_time",
     "recipe:\n  tank:\n    volume: 1 m^3\n    inlet: {flow: 1 L/s, residence-time: 1 h, concentrations: {}}\n", 4, 42,
     "give either 'flow' or 'residence-time' for the inlet, not both"},
    {"tank_without_concentrations", "recipe:\n  tank:\n    volume: 1 m^3\n    inlet: {flow: 1 L/s}\n", 4, 12,
     "missing required field 'concentrations'"},
    {"tank_and_another_volume",
     "simulate:\n  volume: 2 m^3\nrecipe:\n  tank:\n    volume: 1 m^3\n    inlet: {flow: 1 L/s, concentrations: {STY: "
     "1}}\n",
     5, 13, "the tank's volume differs from the simulate section's 'volume'"},
    // The inlet flow from the residence time is the tank's volume over it: within the range of
    // a flow, neither none (a tiny tank emptied over ages) nor beyond the host's largest value.
    {"residence_time_gives_no_flow",
     "recipe:\n  tank:\n    volume: 1e-300 m^3\n    inlet: {residence-time: 1e30 s, concentrations: {STY: 1}}\n", 4,
     29,
     "expected a residence time that gives the inlet a flow (the tank's volume over it) above 0 and of at most "
     "1e35 m^3/s, found '1e30 s' (0 m^3/s)"},
    {"residence_time_gives_too_much_flow",
     "recipe:\n  tank:\n    volume: 1e35 m^3\n    inlet: {residence-time: 1e-300 s, concentrations: {STY: 1}}\n", 4,
     29,
     "expected a residence time that gives the inlet a flow (the tank's volume over it) above 0 and of at most "
     "1e35 m^3/s, found '1e-300 s' (inf m^3/s)"},
    {"unknown_mode", "recipe:\n  energy-balance: {mode: cooled}\n", 2, 26,
     "expected the mode (isothermal, adiabatic or jacket), found 'cooled'"},
    {"jacket_without_ua", "recipe:\n  energy-balance: {mode: jacket, coolant: 300}\n", 2, 19,
     "missing required field 'UA' for a jacket"},
    {"ua_without_jacket", "recipe:\n  energy-balance: {mode: adiabatic, UA: 1 kW/K}\n", 2, 41,
     "'UA' belongs to a jacket (mode: jacket)"},
    {"heat_of_a_solvent",
     "recipe:\n  energy-balance:\n    mode: isothermal\n    heats-of-polymerization: {CYCLOHEXANE: -10 kJ/mol}\n", 4,
     31, "'CYCLOHEXANE' is not a monomer; the monomers are STY"},
    {"missing_heat_capacity",
     "recipe:\n  energy-balance:\n    mode: adiabatic\n    heat-capacities: {STY: 1.75 kJ/(kg K), PS: 1.2 kJ/(kg K)}\n",
     3, 5, "the energy balance needs the heat capacity of SBULI, CYCLOHEXANE"},
    {"heat_capacity_unit", "recipe:\n  energy-balance:\n    mode: isothermal\n    heat-capacities: {STY: 1.75 kJ/kg}\n",
     4, 28, "unknown unit 'kJ/kg' for a heat capacity per unit mass"},
    {"energy_balance_and_profile",
     "simulate:\n  temperature-profile:\n    - {time: 0, temperature: 300}\nrecipe:\n  energy-balance: {mode: "
     "adiabatic}\n",
     5, 26, "an energy balance finds the temperature itself"},
};

class RecipeSectionError : public ::testing::TestWithParam<SectionError> {};

TEST_P(RecipeSectionError, NamesTheEntry)
{
    expectEntryError(GetParam(), [](const tool::Case& c) { tool::readRecipe(c, tool::readReactorSettings(c)); });
}

INSTANTIATE_TEST_SUITE_P(Rows, RecipeSectionError, ::testing::ValuesIn(kRecipeErrors),
                         [](const ::testing::TestParamInfo<SectionError>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace qelt::simulate
