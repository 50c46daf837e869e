#include "inputs/sparse_lists.h"

#include "host/host.h"

namespace qelt::inputs {

namespace {

/// Field of entry e (1-based) in the list column whose start is held in word s.
std::int64_t intField(const ParagraphBlocks& pb, int s, std::int64_t e) { return pb.w(pb.w(s) + e - 1); }
double realField(const ParagraphBlocks& pb, int s, std::int64_t e) { return pb.r(pb.w(s) + e - 1); }

/// Position of component c in a group through its map; 0 when c is not a member (a
/// component number the host does not have is no member either).
std::int64_t positionOf(const View<std::int64_t, 1>& map, std::int64_t c)
{
    return (c >= 1 && c <= map.extent(1)) ? map(c) : 0;
}

/// The element (a, t, b, x) that an entry addresses, or none.
struct Target {
    std::int64_t a = 0, t = 0, b = 0, x = 0;
    bool valid = false;
};

/// Reads the four index fields of entry e (site a, segment component, site b, component of
/// the fourth index) and maps the components to positions.
Target target(const ParagraphBlocks& pb, const int words[4], std::int64_t e, std::int64_t nSite,
              const View<std::int64_t, 1>& segmentPos, const View<std::int64_t, 1>& fourthPos)
{
    Target tg;
    tg.a = intField(pb, words[0], e);
    tg.t = positionOf(segmentPos, intField(pb, words[1], e));
    tg.b = intField(pb, words[2], e);
    tg.x = positionOf(fourthPos, intField(pb, words[3], e));
    tg.valid = tg.a >= 1 && tg.a <= nSite && tg.b >= 1 && tg.b <= nSite && tg.t >= 1 && tg.x >= 1;
    return tg;
}

}  // namespace

void gatherSparseLists(const ParagraphBlocks& pb, const Counts& n, const WorkArrays& ws)
{
    if (n.nSite >= 1) {
        const double noReference = host::largestReal();
        for (const auto& v : {ws.kEndExch, ws.kAgentConv, ws.kAgentConvRev, ws.kTransMonSite, ws.endExchK0,
                              ws.endExchE, ws.agentConvK0, ws.agentConvE, ws.agentConvRevK0, ws.agentConvRevE,
                              ws.transMonSiteK0, ws.transMonSiteE})
            v.fill(0.0);
        ws.agentConvP0Flag.fill(0);
        ws.endExchTref.fill(noReference);
        ws.agentConvTref.fill(noReference);
        ws.transMonSiteTref.fill(noReference);
    }

    // End exchange between an end of segment t on site a and one of segment u on site b.
    {
        constexpr int idx[4] = {83, 84, 85, 86};
        const std::int64_t count = pb.w(91);
        for (std::int64_t e = 1; e <= count; ++e) {
            const Target tg = target(pb, idx, e, n.nSite, ws.segmentPos, ws.segmentPos);
            if (!tg.valid) continue;
            ws.endExchK0(tg.a, tg.t, tg.b, tg.x) = realField(pb, 87, e);
            ws.endExchE(tg.a, tg.t, tg.b, tg.x) = realField(pb, 88, e);
            ws.endExchTref(tg.a, tg.t, tg.b, tg.x) = realField(pb, 89, e);
        }
    }

    // Conversion of site a to site b of an end of segment t by exchange agent g.
    {
        constexpr int idx[4] = {93, 94, 95, 96};
        const std::int64_t count = pb.w(104);
        for (std::int64_t e = 1; e <= count; ++e) {
            const Target tg = target(pb, idx, e, n.nSite, ws.segmentPos, ws.exchAgentPos);
            if (!tg.valid) continue;
            ws.agentConvK0(tg.a, tg.t, tg.b, tg.x) = realField(pb, 97, e);
            ws.agentConvE(tg.a, tg.t, tg.b, tg.x) = realField(pb, 98, e);
            ws.agentConvRevK0(tg.a, tg.t, tg.b, tg.x) = realField(pb, 99, e);
            ws.agentConvRevE(tg.a, tg.t, tg.b, tg.x) = realField(pb, 100, e);
            ws.agentConvP0Flag(tg.a, tg.t, tg.b, tg.x) = intField(pb, 101, e);
            ws.agentConvTref(tg.a, tg.t, tg.b, tg.x) = realField(pb, 102, e);
        }
    }

    // Transfer to monomer l from an end of segment t on site a, the new chain on site b.
    {
        constexpr int idx[4] = {132, 133, 134, 135};
        const std::int64_t count = pb.w(140);
        for (std::int64_t e = 1; e <= count; ++e) {
            const Target tg = target(pb, idx, e, n.nSite, ws.segmentPos, ws.monomerPos);
            if (!tg.valid) continue;
            ws.transMonSiteK0(tg.a, tg.t, tg.b, tg.x) = realField(pb, 136, e);
            ws.transMonSiteE(tg.a, tg.t, tg.b, tg.x) = realField(pb, 137, e);
            ws.transMonSiteTref(tg.a, tg.t, tg.b, tg.x) = realField(pb, 138, e);
        }
    }
}

}  // namespace qelt::inputs
