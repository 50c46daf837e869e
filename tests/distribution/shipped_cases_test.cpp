// The distribution of every shipped case through `simulateCase`, as `qelt simulate
// --distribution` runs it (the vessel through the built libqelt.so, then the distribution on the
// vessel's solution, in a window of the grid that widens as the chains grow): chains and
// segments of every site type, and of its live chains, agree with the library's moments, and no
// chains reach the end of the grid. The cases start from a handful of bins (their chains grow
// from one unit, or from initial chains of a few hundred), so every run widens its window.
#include "batch_distribution.h"

#include "case/case.h"
#include "simulate/simulation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace qelt::simulate::distribution::testing {
namespace {

double relative(double a, double b)
{
    const double scale = std::max(std::abs(a), std::abs(b));
    return scale > 0 ? std::abs(a - b) / scale : 0.0;
}

class ShippedCase : public ::testing::TestWithParam<std::string> {};

TEST_P(ShippedCase, DistributionFollowsTheLibrarysChainsAndSegments)
{
    const tool::Case c = tool::loadCase(std::string(QELT_SHIPPED_CASES_DIR) + "/" + GetParam() + ".yaml");
    BatchDistribution dist(c, {60.0, 600.0});
    SimulationOptions o;
    o.run.until = 600;
    o.run.points = 11;
    o.run.progress = false;
    o.library = QELT_LIBRARY_FILE_UNDER_TEST;
    o.runner = [&dist](Vessel& v, const RunOptions& r) { return dist.run(v, r); };
    const SimulationResult r = simulateCase(c, o);
    ASSERT_EQ(dist.snapshots().size(), 2u);
    EXPECT_GT(dist.steps(), 0);
    for (const Snapshot& s : dist.snapshots()) {
        EXPECT_LT(s.lastBinShare, 1e-12) << "t = " << s.time;
        for (const MomentCheck& m : s.checks) {
            const std::string at = "t = " + std::to_string(s.time) + " s, site " + std::to_string(m.site + 1);
            // The vessel and the distribution are two integrations, each to the run's tolerance:
            // their difference is that of their errors (the living tank's vessel, over its many
            // steps, shows the most: 7e-6).
            EXPECT_LT(relative(m.distribution.zeroth, m.library.zeroth), 1e-5) << at;
            EXPECT_LT(relative(m.distribution.first, m.library.first), 1e-5) << at;
            EXPECT_LT(relative(m.distributionLive.zeroth, m.libraryLive.zeroth), 1e-5) << at;
            EXPECT_LT(relative(m.distributionLive.first, m.libraryLive.first), 1e-5) << at;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ShippedCase,
                         ::testing::Values("anionic_styrene_nbuli", "anionic_star_coupling",
                                           "cationic_styrene_two_sites", "adiabatic_styrene_batch",
                                           "living_cstr_styrene_thf", "sbs_triblock_sequential",
                                           "styrene_semibatch_jacket"));

}  // namespace
}  // namespace qelt::simulate::distribution::testing
