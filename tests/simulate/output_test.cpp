// Chain statistics from moments, the results as CSV and JSON, and their all-or-nothing writing;
// the quoting and numbers of every CSV file the tool writes.
#include "simulate/output.h"
#include "csv_text.h"
#include "library/rates.h"
#include "simulate/distribution/batch_distribution.h"
#include "simulate/figures.h"
#include "simulate/results_json.h"
#include "simulate/stats.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

namespace qelt::simulate {
namespace {

namespace fs = std::filesystem;

// Two chains of 1 segment and one of 3, segment weight 100 kg/kmol (amounts in kmol):
// lambda0 = 3, lambda1 = 1 + 1 + 3 = 5, lambda2 = 1 + 1 + 9 = 11, so DPn = 5/3, DPw = 11/5,
// dispersity = 33/25, Mn = 500/3 and Mw = 220.
TEST(ChainStatistics, AveragesOfAKnownPopulation)
{
    ChainMoments m{3.0, 1.0, 5.0, 11.0, 500.0};
    const ChainAverages a = averages(m);
    EXPECT_DOUBLE_EQ(a.dpn, 5.0 / 3.0);
    EXPECT_DOUBLE_EQ(a.dpw, 11.0 / 5.0);
    EXPECT_DOUBLE_EQ(a.dispersity, 33.0 / 25.0);
    EXPECT_DOUBLE_EQ(a.mn, 500.0 / 3.0);
    EXPECT_DOUBLE_EQ(a.mw, 220.0);

    // Adding a site with one chain of 5 segments of weight 50: lambda = (4, 10, 36),
    // mass 750, so DPw = 3.6 and Mw = DPw * 75.
    const ChainAverages s = averages(m + ChainMoments{1.0, 0.0, 5.0, 25.0, 250.0});
    EXPECT_DOUBLE_EQ(s.dpn, 2.5);
    EXPECT_DOUBLE_EQ(s.dpw, 3.6);
    EXPECT_DOUBLE_EQ(s.mn, 187.5);
    EXPECT_DOUBLE_EQ(s.mw, 3.6 * 75.0);
}

TEST(ChainStatistics, UndefinedWithoutChainsOrSecondMoment)
{
    EXPECT_TRUE(std::isnan(averages(ChainMoments{}).dpn));
    ChainMoments noMom2;
    noMom2.chains = 1;
    noMom2.segments = 4;
    noMom2.segmentMass = 400;
    const ChainAverages a = averages(noMom2);
    EXPECT_DOUBLE_EQ(a.dpn, 4.0);
    EXPECT_TRUE(std::isnan(a.dpw));
    EXPECT_TRUE(std::isnan(a.dispersity));
}

ResultTable smallTable()
{
    ResultTable t;
    t.addColumn("time", "s");
    t.addColumn("amount a,b", "kmol");
    t.rows = {{0.0, 1.5}, {10.0, std::nan("")}};
    return t;
}

// A site type whose chains are no more than the run's absolute tolerance has no averages: the
// integrator's noise in so few chains would give any number (a dispersity of thousands, a
// negative Mw). Its chain count is still reported; above the tolerance the averages are those
// of the moments.
TEST(ChainStatistics, ASiteWithoutChainsHasNoAverages)
{
    const double tol = 1e-12;
    for (const double chains : {0.0, 3e-13, 1e-12}) {
        const ChainAverages a = chainAverages(ChainMoments{chains, 0.0, 5e-13, -7e-10, 5e-11}, tol);
        for (double v : {a.dpn, a.dpw, a.mn, a.mw, a.dispersity}) EXPECT_TRUE(isNoValue(v)) << chains;
        EXPECT_EQ(a.chains, chains);
    }
    const ChainMoments known{3.0, 1.0, 5.0, 11.0, 500.0};
    const ChainAverages a = chainAverages(known, tol);
    EXPECT_DOUBLE_EQ(a.dispersity, averages(known).dispersity);
    EXPECT_DOUBLE_EQ(a.mw, averages(known).mw);
}

// A cell without a value is an empty CSV cell and null in JSON; a value that is not a number
// stays "nan" in CSV (null in JSON, which has no NaN).
TEST(ResultCsv, NoValueIsAnEmptyCellAndNullInJson)
{
    RunResult r;
    r.table.addColumn("time", "s");
    r.table.addColumn("Mn overall", "kg/kmol");
    r.table.addColumn("DPw overall", "-");
    r.table.rows = {{0.0, noValue(), std::nan("")}, {10.0, 5200.5, 50.0}};
    EXPECT_EQ(resultsText(r, false, "c.yaml", "c"),
              "time [s],Mn overall [kg/kmol],DPw overall [-]\n0,,nan\n10,5200.5,50\n");
    const std::string json = resultsText(r, true, "c.yaml", "c");
    EXPECT_NE(json.find("[0, null, null],\n    [10, 5200.5, 50]"), std::string::npos) << json;
    EXPECT_NE(json.find("\"steady_state\": null"), std::string::npos) << json;
    EXPECT_FALSE(isNoValue(std::nan("")));
}

TEST(ResultCsv, HeaderCarriesUnitsAndQuotesCommas)
{
    std::ostringstream out;
    writeCsv(out, smallTable());
    EXPECT_EQ(out.str(), "time [s],\"amount a,b [kmol]\"\n0,1.5\n10,nan\n");
}

class ResultFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("qelt-simulate-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::size_t entries() const { return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), {})); }
    fs::path dir;
};

TEST_F(ResultFile, WrittenWholeAndReplacesTheOldFile)
{
    const fs::path file = dir / "r.csv";
    std::ofstream(file) << "old\n";
    writeCsvFile(file.string(), smallTable());
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str().substr(0, 10), "time [s],\"");
    EXPECT_EQ(entries(), 1u);  // no temporary file left behind
}

TEST_F(ResultFile, FailureLeavesNothingHalfWritten)
{
    // The target is a directory: the final rename fails, the temporary file is removed, and
    // the directory is untouched.
    const fs::path target = dir / "taken";
    fs::create_directories(target);
    EXPECT_THROW(writeCsvFile(target.string(), smallTable()), std::runtime_error);
    EXPECT_TRUE(fs::is_directory(target));
    EXPECT_EQ(entries(), 1u);

    try {
        writeCsvFile((dir / "missing" / "r.csv").string(), smallTable());
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find((fs::path("missing") / "r.csv").string()), std::string::npos) << e.what();
    }
}

}  // namespace
}  // namespace qelt::simulate

namespace qelt::simulate {
namespace {

// A name a CSV reader must take back as one field (a comma, a double quote and a carriage
// return in it), as each of the tool's CSV files writes it, and the values that are not finite.
const std::string kAwkwardName = "a,\"b\rc";
const std::string kQuotedName = "\"a,\"\"b\rc\"";

TEST(CsvFiles, QuoteAFieldWithACommaAQuoteACarriageReturnOrALineFeed)
{
    struct Field {
        std::string text, written;
    };
    for (const Field& f : {Field{"plain", "plain"}, Field{"a,b", "\"a,b\""}, Field{"say \"x\"", "\"say \"\"x\"\"\""},
                           Field{"cr\ronly", "\"cr\ronly\""}, Field{"lf\nonly", "\"lf\nonly\""},
                           Field{kAwkwardName, kQuotedName}, Field{"", ""}})
        EXPECT_EQ(tool::csvField(f.text), f.written) << ::testing::PrintToString(f.text);
}

TEST(CsvFiles, WriteNumbersThatAreNotFiniteAsNanInfAndMinusInf)
{
    const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
    struct Number {
        double value;
        int digits;
        std::string written;
    };
    for (const Number& n : {Number{inf, 12, "inf"}, Number{-inf, 12, "-inf"}, Number{nan, 12, "nan"},
                            Number{inf, 0, "inf"}, Number{-inf, 0, "-inf"}, Number{nan, 0, "nan"},
                            Number{0.1, 0, "0.1"}, Number{1.0 / 3, 12, "0.333333333333"}, Number{2.5e-300, 5, "2.5e-300"}})
        EXPECT_EQ(tool::csvNumber(n.value, n.digits), n.written) << n.value << " with " << n.digits << " digits";
}

TEST(CsvFiles, TheResultsTableQuotesTheNameAndWritesInfinities)
{
    ResultTable t;
    t.addColumn("amount " + kAwkwardName, "kmol");
    t.addColumn("rate", "kmol/s");
    t.rows = {{std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}};
    std::ostringstream out;
    writeCsv(out, t);
    EXPECT_EQ(out.str(), "\"amount a,\"\"b\rc [kmol]\",rate [kmol/s]\ninf,-inf\n");
}

TEST(CsvFiles, TheRatesQuoteTheComponentAndWriteInfinities)
{
    tool::RatesResult r;
    r.componentRates = {{kAwkwardName, std::numeric_limits<double>::infinity()},
                        {"cr\ronly", -std::numeric_limits<double>::infinity()}};
    std::ostringstream out;
    tool::printRatesCsv(out, r);
    EXPECT_NE(out.str().find("component," + kQuotedName + ",,,,,inf,kmol/s,\n"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("component,\"cr\ronly\",,,,,-inf,kmol/s,\n"), std::string::npos) << out.str();
}

TEST(CsvFiles, TheDistributionsQuoteThePopulationAndWriteInfinities)
{
    const distribution::ChainLengthGrid grid;
    distribution::Curve c;
    c.population = kAwkwardName;
    c.length = {1.0};
    c.chains = {1.0};
    c.numberFraction = {std::numeric_limits<double>::infinity()};
    c.weightFraction = {-std::numeric_limits<double>::infinity()};
    distribution::Snapshot s;
    s.time = 60;
    s.overallSegmentMolWeight = 100;
    s.curves = {c};
    const fs::path file = fs::temp_directory_path() / ("qelt-csv-files-" + std::to_string(::getpid()) + ".csv");
    distribution::writeDistributionCsv(file.string(), {s}, grid);
    std::stringstream text;
    {
        std::ifstream in(file, std::ios::binary);
        text << in.rdbuf();
    }  // closed before it is removed: Windows refuses to remove an open file
    fs::remove(file);
    const std::string row = text.str().substr(text.str().find('\n') + 1);
    EXPECT_EQ(row.substr(0, row.find(",inf,")), "60,all," + kQuotedName + ",1,0.5,1.5,1") << row;
    EXPECT_NE(row.find(",1,inf,-inf,"), std::string::npos) << row;
}

}  // namespace
}  // namespace qelt::simulate
