// A kinetics call for the model body's steps without the exports: the stand-in lays out the
// components, polymer, attributes and reaction paragraph, and the fixture builds the body's
// arguments from that call the way the kinetics entry does (paragraph blocks, counts, the
// carved work arrays, segPolyPos, identity packing of the phase compositions).
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "core/work_arrays.h"
#include "driver/driver_state.h"
#include "driver/model_body.h"
#include "host/host.h"
#include "qelt/simhost.h"

namespace qelt::testing {

inline constexpr double kPoison = std::numeric_limits<double>::quiet_NaN();
inline constexpr std::int64_t kIntPoison = -777;

/// The 80-character line a message service emits: indent blanks, text, blank padding.
inline std::string line80(int indent, const std::string& text)
{
    std::string s(static_cast<std::size_t>(indent), ' ');
    s += text;
    s.resize(80, ' ');
    return s;
}

class BodyFixture : public ::testing::Test {
protected:
    simhost::Host& host = simhost::Host::instance();
    simhost::ReactionSet set;
    std::vector<std::int64_t> polymerSegments;
    std::int64_t paragraphId = 0;
    simhost::KineticsCall call;
    BodyArgs args;

    std::vector<std::int64_t> packing1;
    std::int64_t packing2 = 0;
    std::array<std::vector<double>, 4> packed;

    void SetUp() override
    {
        host.reset();
        driver::driverState() = driver::DriverState{};
    }

    void definePolymer(const std::vector<std::int64_t>& segments, std::int64_t nSite)
    {
        polymerSegments = segments;
        host.definePolymer(segments, nSite);
    }

    /// Lays the set out and makes the call's arrays; the work arrays hold poison.
    void lay()
    {
        paragraphId = host.layParagraph(set);
        call = host.newCall(paragraphId);
        call.fillWork(kPoison, kIntPoison);
    }

    /// Builds the body's arguments from the call as it stands (fill phases and stream first).
    BodyArgs& bind()
    {
        const host::ParagraphLocation where = host::locateParagraph(paragraphId);
        const std::int64_t h6 = host::plexInt(where.loc + 6);
        const std::int64_t h11 = host::plexInt(where.loc + 11);
        const std::int64_t* pointerWords = host::plexAddress(where.loc + h11 + 1);

        BodyArgs a;
        a.paragraph.intBlock = host::plexAddress(where.loc + h6);
        a.paragraph.realBlock = host::plexAddress(where.rloc);
        auto w = [&](std::int64_t k) {
            const std::int64_t v = a.paragraph.w(k);
            return v > 0 ? v : 0;
        };
        Counts& n = a.counts;
        n.ncc = host.componentCount();
        n.nSite = host.siteTypeCount();
        n.nPolySeg = host.polymerSegmentCount();
        n.nAssocInit = w(3);
        n.nInit = w(5);
        n.nCoInit = w(7);
        n.nExchAgent = w(9);
        n.nTransAgent = w(11);
        n.nTermAgent = w(13);
        n.nMon = n.nSeg = w(18);

        a.streamVector = call.stream.data();
        a.componentCount = call.componentCount;
        a.componentRates = View<double, 1>(call.componentRates.data(), {call.componentCount});
        a.attributeRateCount = call.attributeRateCount;
        a.attributeRates = View<double, 1>(call.attributeRates.data(), {call.attributeRateCount});
        a.polymerIndex = &call.polymerIndex;

        packing1.clear();
        for (std::int64_t c = 1; c <= call.componentCount; ++c) packing1.push_back(c);
        packing1.push_back(0);
        packing2 = call.componentCount;
        a.packing1 = packing1.data();
        a.packing2 = &packing2;
        for (int p = 0; p < 4; ++p) {
            packed[static_cast<std::size_t>(p)] = call.phases[p].moleFractions;
            packed[static_cast<std::size_t>(p)].push_back(0.0);
            a.phases[p].volume = &call.phases[p].volume;
            a.phases[p].fraction = &call.phases[p].fraction;
            a.phases[p].molarVolume = &call.phases[p].molarVolume;
            a.phases[p].composition = packed[static_cast<std::size_t>(p)].data();
        }

        a.phaseOption = a.paragraph.w(177);
        a.noPhaseWarning = a.paragraph.w(178) == 1;
        a.useTotalLiquid = a.paragraph.w(179) == 1;
        a.ws = carveWorkArrays(n, pointerWords, call.intWork.data(), call.realWork.data());

        // Each paragraph segment's position among the polymer's segment types (0: not there).
        for (std::int64_t t = 1; t <= n.nSeg; ++t) {
            std::int64_t pos = 0;
            for (std::size_t k = 0; k < polymerSegments.size(); ++k)
                if (polymerSegments[k] == set.segments[static_cast<std::size_t>(t - 1)])
                    pos = static_cast<std::int64_t>(k) + 1;
            a.ws.segPolyPos(t) = pos;
        }
        args = a;
        return args;
    }

    /// Number of DMS_IRRCHK questions with the routine name and codes.
    std::int64_t irrchkCount(const std::string& routine, std::int64_t a, std::int64_t b) const
    {
        std::int64_t n = 0;
        for (const auto& c : host.irrchkCalls())
            if (c.routine == routine && c.codeA == a && c.codeB == b) ++n;
        return n;
    }
};

}  // namespace qelt::testing
