// The whole engine call: constants are formed before any rate, accumulators are cleared
// before the live-end phase writes them, and absent reactions contribute nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "core/work_storage.h"
#include "engine/engine.h"

namespace qelt {
namespace {

Counts oneOfEach()
{
    Counts n;
    n.nSite = 1;
    n.nAssocInit = 1;
    n.nInit = 1;
    n.nCoInit = 1;
    n.nMon = 1;
    n.nSeg = 1;
    n.nExchAgent = 1;
    n.nTransAgent = 1;
    n.nTermAgent = 1;
    n.ncc = 10;
    return n;
}

void setConcentrations(WorkStorage& s)
{
    auto& a = s.args;
    for (std::int64_t p = 1; p < s.polymerPos(); ++p) {
        a.conc(p) = 0.1 * static_cast<double>(p);
        a.molWeight(p) = 10.0 * static_cast<double>(p);
    }
    a.liveEnd(1, 1) = 0.5;
    a.liveSeg(1, 1) = 5.0;
    a.dEnd(1, 1) = 0.2;
    a.aEnd(1, 1) = 0.1;
    a.cion(1) = 0.3;
    a.p0(1) = 0.4;
    a.pt0(1) = 0.6;
    a.initDissOrder(1, 1) = 2;
}

TEST(RateEngine, ConstantsAreFormedBeforeTheRates)
{
    // Only propagation, k0 = 4 at Tref = T: kProp = 4, and the monomer (C = 0.4, the
    // fourth species) loses 4 * 0.4 * 0.5 = 0.8.
    WorkStorage s(oneOfEach());
    setConcentrations(s);
    auto& a = s.args;
    a.temperature = 320.0;
    a.propK0(1, 1, 1) = 4.0;
    a.propE(1, 1, 1) = 3.0e7;
    a.propTref(1, 1, 1) = 320.0;
    rateEngine(a);
    EXPECT_EQ(a.kProp(1, 1, 1), 4.0);
    EXPECT_NEAR(a.compRate(s.monomerPos(1)), -0.8, 1e-15);
}

TEST(RateEngine, AbsentReactionsWithUnsetReferenceTemperaturesContributeNothing)
{
    // Every parameter zero, Tref included: 1/Tref is infinite. Each k must be 0, not
    // 0 * inf, so every rate of these phases is exactly zero although species and chains
    // are present.
    WorkStorage s(oneOfEach());
    setConcentrations(s);
    auto& a = s.args;
    a.polymerMolWeight = 1000.0;
    rateEngine(a);
    for (std::int64_t p = 1; p <= s.polymerPos(); ++p) EXPECT_EQ(a.compRate(p), 0.0) << p;
    EXPECT_EQ(a.kCouplA(1, 1, 1), 0.0);
    EXPECT_EQ(a.cionRate(1), 0.0);
    EXPECT_EQ(a.p0Rate(1), 0.0);
    EXPECT_EQ(a.pt0Rate(1), 0.0);
    EXPECT_EQ(a.endLossCoef(1, 1), 0.0);
    EXPECT_EQ(a.dEndRate(1, 1), 0.0);
    EXPECT_EQ(a.aEndRate(1, 1), 0.0);
    EXPECT_EQ(a.liveEndRate(1, 1), 0.0);
}

TEST(RateEngine, AccumulatorsAreClearedBeforeTheLiveEndPhase)
{
    // With COUPLING active the live-end phase adds to dEndRate and leaves aEndRate alone;
    // whatever the arrays held before the call is gone.
    WorkStorage s(oneOfEach());
    setConcentrations(s);
    auto& a = s.args;
    a.siteCouplingFlag = true;
    a.dEndRate(1, 1) = 7.0;
    a.aEndRate(1, 1) = 7.0;
    rateEngine(a);
    EXPECT_EQ(a.dEndRate(1, 1), 0.0);
    EXPECT_EQ(a.aEndRate(1, 1), 0.0);
}

}  // namespace
}  // namespace qelt
