#include "inputs/sparse_lists.h"

#include "host/host.h"
#include "paragraph/words.h"

namespace qelt::inputs {

namespace {

/// Field of entry e (1-based) in the list column whose start is held in word s.
std::int64_t intField(const ParagraphBlocks& pb, std::int64_t s, std::int64_t e) { return pb.w(pb.w(s) + e - 1); }
double realField(const ParagraphBlocks& pb, std::int64_t s, std::int64_t e) { return pb.r(pb.w(s) + e - 1); }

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
Target target(const ParagraphBlocks& pb, const std::int64_t columns[4], std::int64_t e, std::int64_t nSite,
              const View<std::int64_t, 1>& segmentPos, const View<std::int64_t, 1>& fourthPos)
{
    Target tg;
    tg.a = intField(pb, columns[0], e);
    tg.t = positionOf(segmentPos, intField(pb, columns[1], e));
    tg.b = intField(pb, columns[2], e);
    tg.x = positionOf(fourthPos, intField(pb, columns[3], e));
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
        constexpr std::int64_t idx[4] = {words::kEndExchSiteA.word, words::kEndExchSegmentA.word,
                                          words::kEndExchSiteB.word, words::kEndExchSegmentB.word};
        const std::int64_t count = pb.w(words::kEndExchCount.word);
        for (std::int64_t e = 1; e <= count; ++e) {
            const Target tg = target(pb, idx, e, n.nSite, ws.segmentPos, ws.segmentPos);
            if (!tg.valid) continue;
            ws.endExchK0(tg.a, tg.t, tg.b, tg.x) = realField(pb, words::kEndExchK0.word, e);
            ws.endExchE(tg.a, tg.t, tg.b, tg.x) = realField(pb, words::kEndExchE.word, e);
            ws.endExchTref(tg.a, tg.t, tg.b, tg.x) = realField(pb, words::kEndExchTref.word, e);
        }
    }

    // Conversion of site a to site b of an end of segment t by exchange agent g.
    {
        constexpr std::int64_t idx[4] = {words::kAgentConvSiteA.word, words::kAgentConvSegment.word,
                                          words::kAgentConvSiteB.word, words::kAgentConvAgent.word};
        const std::int64_t count = pb.w(words::kAgentConvCount.word);
        for (std::int64_t e = 1; e <= count; ++e) {
            const Target tg = target(pb, idx, e, n.nSite, ws.segmentPos, ws.exchAgentPos);
            if (!tg.valid) continue;
            ws.agentConvK0(tg.a, tg.t, tg.b, tg.x) = realField(pb, words::kAgentConvK0.word, e);
            ws.agentConvE(tg.a, tg.t, tg.b, tg.x) = realField(pb, words::kAgentConvE.word, e);
            ws.agentConvRevK0(tg.a, tg.t, tg.b, tg.x) = realField(pb, words::kAgentConvRevK0.word, e);
            ws.agentConvRevE(tg.a, tg.t, tg.b, tg.x) = realField(pb, words::kAgentConvRevE.word, e);
            ws.agentConvP0Flag(tg.a, tg.t, tg.b, tg.x) = intField(pb, words::kAgentConvP0Flag.word, e);
            ws.agentConvTref(tg.a, tg.t, tg.b, tg.x) = realField(pb, words::kAgentConvTref.word, e);
        }
    }

    // Transfer to monomer l from an end of segment t on site a, the new chain on site b.
    {
        constexpr std::int64_t idx[4] = {words::kTransMonSiteSiteA.word, words::kTransMonSiteSegment.word,
                                          words::kTransMonSiteSiteB.word, words::kTransMonSiteMonomer.word};
        const std::int64_t count = pb.w(words::kTransMonSiteCount.word);
        for (std::int64_t e = 1; e <= count; ++e) {
            const Target tg = target(pb, idx, e, n.nSite, ws.segmentPos, ws.monomerPos);
            if (!tg.valid) continue;
            ws.transMonSiteK0(tg.a, tg.t, tg.b, tg.x) = realField(pb, words::kTransMonSiteK0.word, e);
            ws.transMonSiteE(tg.a, tg.t, tg.b, tg.x) = realField(pb, words::kTransMonSiteE.word, e);
            ws.transMonSiteTref(tg.a, tg.t, tg.b, tg.x) = realField(pb, words::kTransMonSiteTref.word, e);
        }
    }
}

}  // namespace qelt::inputs
