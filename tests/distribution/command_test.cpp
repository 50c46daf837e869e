// `qelt simulate --distribution` end to end: the built command on a case file, its distribution
// file against its own results table, and the refusals of the options. The command runs as a
// child process through the tool's process helper (no shell), on Linux and on Windows alike.
#include <gtest/gtest.h>

#include <unistd.h>  // getpid
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "python_found.h"
#include "simulate/process.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> cells(const std::string& line)
{
    std::vector<std::string> v;
    std::stringstream s(line);
    for (std::string c; std::getline(s, c, ',');) v.push_back(c);
    return v;
}

double num(const std::string& s) { return std::strtod(s.c_str(), nullptr); }

std::string slurp(const fs::path& p)
{
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class DistributionCommand : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("qelt-distribution-cmd-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    /// Runs `qelt simulate` on a case (the test case unless told) with these arguments; standard
    /// output and error land in out and err.
    int simulate(const std::vector<std::string>& args,
                 const std::string& casePath = QELT_SIMULATE_CASE_DIR "/living_styrene.yaml")
    {
        std::vector<std::string> all{QELT_COMMAND_UNDER_TEST, "simulate", casePath};
        all.insert(all.end(), args.begin(), args.end());
        qelt::simulate::ProgramStreams streams;
        streams.outFile = (dir / "out").string();
        streams.errFile = (dir / "err").string();
        const qelt::simulate::ProgramEnding end = qelt::simulate::runProgram(all, streams);
        out = slurp(dir / "out");
        err = slurp(dir / "err");
        return end.exited ? end.code : -1;
    }

    /// Chains of the sample (the chains the results table counts) of site 1 per time in a
    /// distribution file [kmol], each trace's area checked to be 1 on the way.
    static std::map<double, double> sampleChains(const fs::path& csv)
    {
        std::ifstream in(csv);
        std::string line;
        std::getline(in, line);
        EXPECT_EQ(line,
                  "time [s],site,population,chain length [-],from chain length [-],to chain length [-],"
                  "chains [kmol],number fraction [-],weight fraction [-],log10 M [-],w(log10 M) [-]");
        std::map<double, double> chains, area;
        while (std::getline(in, line)) {
            const auto c = cells(line);
            EXPECT_EQ(c.size(), 11u) << line;
            if (c.size() != 11u || c[1] != "1" || c[2] != "sample") continue;
            const double t = num(c[0]), from = num(c[4]), to = num(c[5]), mseg = 104.15;
            chains[t] += num(c[6]);
            area[t] += num(c[10]) * std::log10(to / from);
            EXPECT_NEAR(num(c[9]), std::log10(num(c[3]) * mseg), 1e-9) << line;
        }
        for (const auto& [t, a] : area) EXPECT_NEAR(a, 1.0, 1e-9) << "t = " << t;
        return chains;
    }
    /// Expects a results table's chains of site 1 at each of these times to be these chains.
    static void expectTableChains(const fs::path& results, const std::map<double, double>& chains)
    {
        std::ifstream table(results);
        std::string line;
        std::getline(table, line);
        const auto head = cells(line);
        std::size_t tc = 0, cc = 0;
        for (std::size_t i = 0; i < head.size(); ++i) {
            if (head[i] == "time [s]") tc = i;
            if (head[i] == "chains site 1 [kmol]") cc = i;
        }
        ASSERT_GT(cc, 0u) << line;
        std::size_t found = 0;
        while (std::getline(table, line)) {
            const auto c = cells(line);
            const auto it = chains.find(num(c[tc]));
            if (it == chains.end()) continue;
            ++found;
            EXPECT_NEAR(it->second, num(c[cc]), 1e-6 * num(c[cc])) << "t = " << it->first;
        }
        EXPECT_EQ(found, chains.size());
    }

    fs::path dir;
    std::string out, err;
};

TEST_F(DistributionCommand, WritesDistributionsWhoseChainsAreTheResultsTablesChains)
{
    const fs::path csv = dir / "d.csv", json = dir / "d.json", results = dir / "r.csv", png = dir / "p.png";
    // The picture needs the plot's Python, which a Windows machine may not have (always there on Linux).
    const bool plot = qelt::simulate::plotPythonFound();
    std::vector<std::string> args{
        "--until",           "20 min",       "--points", "5", "--out", results.string(), "--distribution", csv.string(),
        "--distribution-at", "10 min,20 min"};
    if (plot) args.insert(args.end(), {"--plot", png.string()});
    ASSERT_EQ(simulate(args), 0) << err;
    EXPECT_NE(out.find("Distribution against the library's moments"), std::string::npos) << out;
    if (plot) {
        EXPECT_TRUE(fs::exists(png));
    }

    // Chains of the sample (the chains the table counts), site 1, per time [kmol], and the area
    // under each trace; against the results table's chains.
    const std::map<double, double> chains = sampleChains(csv);
    ASSERT_EQ(chains.size(), 2u);
    expectTableChains(results, chains);

    ASSERT_EQ(simulate({"--until", "20 min", "--points", "3", "--distribution", json.string()}), 0) << err;
    const std::string text = slurp(json);
    EXPECT_EQ(text.rfind("{", 0), 0u);
    EXPECT_NE(text.find("\"M\": \"chain length times the mean segment molecular weight"), std::string::npos);
    EXPECT_NE(text.find("\"time\": 1200,"), std::string::npos) << "the end time is the default";
}

// The distribution does not feed back into the vessel: the results table of a run with it is the
// table of the run without it, value for value, distribution times between output times included.
TEST_F(DistributionCommand, LeavesTheResultsTableAsTheRunWithoutIt)
{
    const fs::path with = dir / "with.csv", without = dir / "without.csv";
    const std::vector<std::string> plain{"--until", "20 min", "--points", "7", "--out", without.string()};
    const std::vector<std::string> distributed{"--until",
                                               "20 min",
                                               "--points",
                                               "7",
                                               "--out",
                                               with.string(),
                                               "--distribution",
                                               (dir / "d.csv").string(),
                                               "--distribution-at",
                                               "150,600,1100"};
    ASSERT_EQ(simulate(plain), 0) << err;
    ASSERT_EQ(simulate(distributed), 0) << err;
    const std::string a = slurp(without), b = slurp(with);
    EXPECT_GT(a.size(), 100u);
    EXPECT_EQ(a, b);
}

TEST_F(DistributionCommand, RefusesTimesItCannotRecord)
{
    struct Refusal {
        std::vector<std::string> args;
        std::string message;
    };
    const std::string csv = (dir / "d.csv").string();
    for (const Refusal& r :
         {Refusal{{"--until", "60", "--distribution-at", "30"}, "--distribution-at: needs --distribution"},
          Refusal{{"--until", "60", "--distribution", csv, "--distribution-at", "90"},
                  "--distribution-at: 90 s lies after the end of the run (60 s)"},
          Refusal{{"--until", "60", "--distribution", csv, "--distribution-at", "ten s"}, "--distribution-at: "},
          Refusal{{"--until", "60", "--distribution", dir.string()},
                  "--distribution: '" + dir.string() + "' is a directory"}}) {
        const std::string shown = ::testing::PrintToString(r.args);
        EXPECT_EQ(simulate(r.args), 1) << shown;
        EXPECT_NE(err.find(r.message), std::string::npos) << shown << ": " << err;
        EXPECT_FALSE(fs::exists(dir / "d.csv"));
    }
}

// The step budget holds for the vessel's integration and the distribution's own steps alike (on
// the test case over 60 s the vessel takes some 260 steps, the distribution some 390): a budget
// used up by either is refused naming --max-steps, and nothing is written.
TEST_F(DistributionCommand, AUsedUpStepBudgetNamesTheOption)
{
    struct Budget {
        std::string steps, message;
    };
    const std::string csv = (dir / "d.csv").string(), results = (dir / "r.csv").string();
    for (const Budget& b :
         {Budget{"100", "qelt: error: the integration stopped at its step budget of 100 steps (--max-steps) at t = "},
          Budget{"300", "qelt: error: the integration of the distribution stopped at its step budget of 300 steps "
                        "(--max-steps) at t = "}}) {
        EXPECT_EQ(simulate({"--until", "60", "--points", "3", "--max-steps", b.steps, "--distribution", csv, "--out",
                            results}),
                  1)
            << b.steps;
        EXPECT_NE(err.find(b.message), std::string::npos) << err;
        EXPECT_NE(err.find("of 60 s, nothing was written: the rates keep the integrator at small steps; a larger "
                           "--max-steps lets it go on\n"),
                  std::string::npos)
            << err;
        EXPECT_EQ(err.find("failed"), std::string::npos) << err;
        EXPECT_FALSE(fs::exists(csv));
        EXPECT_FALSE(fs::exists(results));
    }
}

// The grid of the distribution as the options give it: the summary and the file say which, and
// a coarser grid still holds the chains the results table counts. A grid the command cannot
// hold is refused before anything runs, naming the option.
TEST_F(DistributionCommand, TakesTheGridItIsGivenAndRefusesOnesItCannotHold)
{
    const fs::path csv = dir / "d.csv", json = dir / "d.json", results = dir / "r.csv";
    ASSERT_EQ(simulate({"--until", "20 min", "--points", "5", "--out", results.string(), "--distribution", csv.string(),
                        "--distribution-at", "10 min,20 min", "--distribution-exact", "64", "--distribution-ratio",
                        "1.05"}),
              0)
        << err;
    EXPECT_NE(out.find("Grid: every chain length to 64, then pivots whose spacing widens smoothly to 5 % of the length"),
              std::string::npos)
        << out;
    const std::map<double, double> chains = sampleChains(csv);
    ASSERT_EQ(chains.size(), 2u);
    expectTableChains(results, chains);
    ASSERT_EQ(simulate({"--until", "20 min", "--points", "3", "--distribution", json.string(), "--distribution-exact",
                        "64", "--distribution-ratio", "1.05"}),
              0)
        << err;
    EXPECT_NE(slurp(json).find("\"grid\": {\"exact length\": 64, \"ratio\": 1.05, "), std::string::npos);

    struct Refusal {
        std::vector<std::string> args;
        std::string message;
    };
    const std::string file = (dir / "refused.csv").string();
    const std::string star = QELT_SHIPPED_CASES_DIR "/anionic_star_coupling.yaml";
    for (const Refusal& r : {
             Refusal{{"--distribution-exact", "0"}, "--distribution-exact: expected the longest chain length held "
                                                    "exactly (a whole number, 1..200000), found '0'"},
             Refusal{{"--distribution-exact", "1e3"}, "found '1e3'"},
             Refusal{{"--distribution-exact", "200001"}, "found '200001'"},
             Refusal{{"--distribution-ratio", "1"},
                     "--distribution-ratio: expected the ratio of neighbouring pivots (a number, 1.001..2), found '1'"},
             Refusal{{"--distribution-ratio", "2.5"}, "found '2.5'"},
             Refusal{{"--distribution-ratio", "nan"}, "found 'nan'"},
             Refusal{{"--distribution-exact", "9000", "--case", star},
                     "--distribution-exact: under COUPLING at most 8192 chain lengths can be held exactly"},
         }) {
        std::vector<std::string> args{"--until", "60", "--distribution", file};
        std::string casePath;
        for (std::size_t i = 0; i < r.args.size(); i += 2) {
            if (r.args[i] == "--case")
                casePath = r.args[i + 1];
            else
                args.insert(args.end(), {r.args[i], r.args[i + 1]});
        }
        const std::string shown = ::testing::PrintToString(r.args);
        EXPECT_EQ(casePath.empty() ? simulate(args) : simulate(args, casePath), 1) << shown;
        EXPECT_NE(err.find(r.message), std::string::npos) << shown << ": " << err;
        EXPECT_FALSE(fs::exists(file)) << shown;
    }
    for (const char* option : {"--distribution-exact", "--distribution-ratio"}) {
        EXPECT_EQ(simulate({"--until", "60", option, "2"}), 1) << option;
        EXPECT_NE(err.find(std::string(option) + ": needs --distribution"), std::string::npos) << err;
    }
}

}  // namespace
