// The rate engine never writes into its inputs: with every element of both work arrays set
// to a distinct value, a whole engine call changes only elements of the arrays it returns
// (its "out" and "acc" sub-arrays), with COUPLING active and not.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/work_storage.h"
#include "engine/engine.h"

namespace qelt {
namespace {

/// The real elements the engine may write: its out and acc sub-arrays, as address ranges.
std::vector<std::pair<const double*, const double*>> writtenRanges(const WorkArrays& a)
{
    std::vector<std::pair<const double*, const double*>> r;
    auto add = [&](const auto& v) { r.emplace_back(v.data(), v.data() + v.size()); };
    add(a.liveMom0), add(a.liveEndRate), add(a.siteMom0Rate), add(a.liveMom1), add(a.liveSegRate);
    add(a.segRate), add(a.liveMom2Rate), add(a.siteMom2Rate), add(a.liveMom3Rate), add(a.siteMom3Rate);
    add(a.cionRate), add(a.p0Rate), add(a.pt0Rate), add(a.endLossCoef), add(a.liveEndFrac), add(a.compRate);
    add(a.kEndExch), add(a.kTransMonSite), add(a.kAgentConv), add(a.kAgentConvRev), add(a.kInitDiss);
    add(a.kInitAssoc), add(a.kIonForm), add(a.kIonRecomb), add(a.kInitP0), add(a.kInitDirect), add(a.kInitPT0);
    add(a.kProp), add(a.kAssoc), add(a.kSiteConv), add(a.kSiteConvRev), add(a.kSpontTrans), add(a.kTransMon);
    add(a.kTransAgent), add(a.kTermCion), add(a.kTermAgent), add(a.kDissoc), add(a.dEndRate), add(a.dSegRate);
    add(a.dMom2Rate), add(a.dMom3Rate), add(a.dEndFrac), add(a.aEndRate), add(a.aSegRate), add(a.aMom2Rate);
    add(a.aMom3Rate), add(a.aEndFrac), add(a.kCouplA), add(a.kCouplB), add(a.dyadRate);
    return r;
}

TEST(EngineInputs, AWholeCallChangesOnlyTheArraysItReturns)
{
    for (bool coupling : {false, true}) {
        Counts n;
        n.nSite = 2;
        n.nAssocInit = 2;
        n.nInit = 2;
        n.nCoInit = 2;
        n.nMon = 2;
        n.nSeg = 2;
        n.nExchAgent = 2;
        n.nTransAgent = 2;
        n.nTermAgent = 2;
        n.ncc = 17;
        WorkStorage s(n);
        WorkArrays& a = s.args;
        a.temperature = 330.0;
        a.polymerMolWeight = 5.0e4;
        a.siteCouplingFlag = coupling;
        // Distinct positive values everywhere, integer flags and orders alternating 1 and 2,
        // species positions inside the species vector.
        auto* reals = const_cast<double*>(s.realWork().data());
        for (std::size_t q = 0; q < s.realWork().size(); ++q) reals[q] = 0.5 + 0.001 * static_cast<double>(q);
        auto* ints = const_cast<std::int64_t*>(s.intWork().data());
        for (std::size_t q = 0; q < s.intWork().size(); ++q) ints[q] = 1 + static_cast<std::int64_t>(q % 2);
        a.initDissTref.fill(320.0);
        a.ionFormTref.fill(320.0);
        a.propTref.fill(320.0);
        a.couplTref.fill(320.0);

        const std::vector<double> realsBefore = s.realWork();
        const std::vector<std::int64_t> intsBefore = s.intWork();
        a.compRate.fill(0.0);
        rateEngine(a);

        EXPECT_EQ(s.intWork(), intsBefore) << "the engine writes no integer array";
        const auto written = writtenRanges(a);
        std::int64_t changed = 0;
        for (std::size_t q = 0; q < realsBefore.size(); ++q) {
            const double* at = s.realWork().data() + q;
            bool isOutput = false;
            for (const auto& [lo, hi] : written) isOutput = isOutput || (at >= lo && at < hi);
            if (isOutput) {
                changed += std::bit_cast<std::uint64_t>(*at) != std::bit_cast<std::uint64_t>(realsBefore[q]);
                continue;
            }
            EXPECT_EQ(std::bit_cast<std::uint64_t>(*at), std::bit_cast<std::uint64_t>(realsBefore[q]))
                << "real work element " << q + 1 << " is an input, coupling " << coupling;
        }
        EXPECT_GT(changed, 100) << "the call computed rates";
    }
}

}  // namespace
}  // namespace qelt
