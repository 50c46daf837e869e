// The plot script draws a picture from a results file; a failure leaves no picture.
#include "simulate/plot.h"
#include "simulate/output.h"

#include <gtest/gtest.h>

#include "python_found.h"

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>

namespace qelt::simulate {
namespace {

namespace fs = std::filesystem;

class PlotScript : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("qelt-plot-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

// A results table in the layout of the simulate command: a living polymerization with
// DPn = 1 + nu and the Poisson dispersity.
ResultTable livingRun()
{
    ResultTable t;
    for (const char* name :
         {"time", "temperature", "conversion styrene", "Mn overall", "Mw overall", "dispersity overall"})
        t.addColumn(name, "-");
    for (int i = 0; i <= 40; ++i) {
        const double time = 25.0 * i, x = 1.0 - std::exp(-time / 300.0), nu = 20.0 * x;
        const double pdi = 1.0 + nu / ((1.0 + nu) * (1.0 + nu));
        t.rows.push_back({time, 323.15, x, 104.15 * (1 + nu), 104.15 * (1 + nu) * pdi, pdi});
    }
    return t;
}

TEST_F(PlotScript, DrawsAPngPicture)
{
    if (!plotPythonFound()) GTEST_SKIP() << "no " << pythonInterpreter() << " on PATH to run the plot script";
    const fs::path csv = dir / "results with space.csv", png = dir / "picture;$(x).png";
    writeCsvFile(csv.string(), livingRun());
    runPlotScript(QELT_PLOT_SCRIPT_SOURCE, csv.string(), png.string(), pythonInterpreter(), "living; $(title)");

    std::ifstream in(png, std::ios::binary);
    char sig[8] = {};
    in.read(sig, 8);
    EXPECT_EQ(std::string(sig, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_GT(fs::file_size(png), 20000u);  // three panels with curves, not an empty canvas
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), {}), 2);
}

TEST_F(PlotScript, FailureLeavesNoPicture)
{
    if (!plotPythonFound()) GTEST_SKIP() << "no " << pythonInterpreter() << " on PATH to run the plot script";
    const fs::path png = dir / "p.png";
    std::ofstream(dir / "bad.csv") << "time [s],Mn overall [kg/kmol]\n0,abc\n";
    // one message: the script's reason travels in the exception, not as a second line on stderr
    try {
        runPlotScript(QELT_PLOT_SCRIPT_SOURCE, (dir / "bad.csv").string(), png.string());
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "the plot script failed with exit status 1: " + (dir / "bad.csv").string()
                                             + ":2: expected a number in column 'Mn overall', found 'abc'");
    }
    EXPECT_FALSE(fs::exists(png));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), {}), 1);
}

}  // namespace
}  // namespace qelt::simulate
