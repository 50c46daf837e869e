// The engine's guards: no power of an agent concentration that is not positive, in any of
// the three phases that take one.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "core/work_storage.h"
#include "engine/phases.h"

namespace qelt {
namespace {

struct AgentGuardCase {
    double C;      // agent concentration, not positive
    double order;  // chosen so that the power, if taken, would be non-zero or NaN
};

class AgentGuard : public ::testing::TestWithParam<AgentGuardCase> {};

TEST_P(AgentGuard, AbsentAgentsTakeNoPartAnywhere)
{
    // One site, one segment, one live end L = 0.5; one transfer and one terminating agent
    // at the concentration of the case, kTransAgent = 2, kTermAgent = 3. Were the power
    // taken, 0^0 = 1, (-2)^2 = 4 and (-0.5)^0.5 = NaN would all leave a trace; guarded,
    // the agents have no rate, pt0 is not formed, the ends lose nothing and the polymer
    // gains nothing.
    const AgentGuardCase c = GetParam();
    Counts n;
    n.nSite = 1;
    n.nMon = 1;
    n.nSeg = 1;
    n.nTransAgent = 1;
    n.nTermAgent = 1;
    n.ncc = 5;
    WorkStorage s(n);
    auto& a = s.args;
    a.conc(s.transAgentPos(1)) = c.C;
    a.conc(s.termAgentPos(1)) = c.C;
    a.molWeight(s.transAgentPos(1)) = 50.0;
    a.molWeight(s.termAgentPos(1)) = 60.0;
    a.liveEnd(1, 1) = 0.5;
    a.kTransAgent(1, 1, 1) = 2.0;
    a.kTermAgent(1, 1, 1) = 3.0;
    a.transAgentOrder(1, 1, 1) = c.order;
    a.termAgentOrder(1, 1, 1) = c.order;
    a.polymerMolWeight = 1000.0;

    engine::speciesRates(a);
    engine::siteSpeciesRates(a);
    engine::liveEndTerms(a);
    EXPECT_EQ(a.compRate(s.transAgentPos(1)), 0.0);
    EXPECT_EQ(a.compRate(s.termAgentPos(1)), 0.0);
    EXPECT_EQ(a.compRate(s.polymerPos()), 0.0);
    EXPECT_EQ(a.pt0Rate(1), 0.0);
    EXPECT_EQ(a.endLossCoef(1, 1), 0.0);
}

INSTANTIATE_TEST_SUITE_P(Concentrations, AgentGuard,
                         ::testing::Values(AgentGuardCase{0.0, 0.0}, AgentGuardCase{-2.0, 2.0},
                                           AgentGuardCase{-0.5, 0.5},
                                           AgentGuardCase{std::numeric_limits<double>::quiet_NaN(), 1.0}));

}  // namespace
}  // namespace qelt
