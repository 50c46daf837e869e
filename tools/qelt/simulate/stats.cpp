/*
 * Turns the moments of a chain population into averages, and adds populations moment by moment so
 * that overall averages can be taken from the sums.
 */
#include "simulate/stats.h"

#include <cmath>

namespace qelt::simulate {

ChainAverages averages(const ChainMoments& m)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    ChainAverages a;
    a.chains = m.chains;
    a.liveChains = m.liveChains;
    // 2 kmol of chains with 200 kmol of segments give 100; a second moment of 40000 then gives DPw
    // 200 and dispersity 2.
    a.dpn = m.chains > 0 && m.segments > 0 ? m.segments / m.chains : nan;
    a.dpw = m.segments > 0 && std::isfinite(m.mom2) ? m.mom2 / m.segments : nan;
    a.mn = m.chains > 0 && m.segments > 0 ? m.segmentMass / m.chains : nan;
    const double meanSegmentWeight = m.segments > 0 ? m.segmentMass / m.segments : nan;
    // A NaN in dpw carries on into mw and dispersity, while dpn and mn stay usable.
    a.mw = a.dpw * meanSegmentWeight;
    a.dispersity = a.dpw / a.dpn;
    return a;
}

ChainMoments operator+(const ChainMoments& a, const ChainMoments& b)
{
    ChainMoments s;
    s.chains = a.chains + b.chains;
    s.liveChains = a.liveChains + b.liveChains;
    s.segments = a.segments + b.segments;
    s.mom2 = a.mom2 + b.mom2;  // NaN when either site does not track it
    s.segmentMass = a.segmentMass + b.segmentMass;
    return s;
}

}  // namespace qelt::simulate
