#include "inputs/sparse_lists.h"

#include <cstring>

#include "host/host.h"
#include "paragraph/words.h"

namespace qelt::inputs {

namespace {

/// One field column of a list: the field of entry e (1-based) is word e of the run that the
/// column's start word points at, in the integer block (integer fields) or the real block
/// (real fields). The start is looked up once per list, not once per entry.
class Column {
public:
    Column(const std::int64_t* block, const ParagraphBlocks& pb, std::int64_t s) : first_(block + (pb.w(s) - 1)) {}
    std::int64_t integer(std::int64_t e) const { return first_[e - 1]; }
    double real(std::int64_t e) const
    {
        double v;
        std::memcpy(&v, &first_[e - 1], sizeof v);
        return v;
    }

private:
    const std::int64_t* first_;
};

/// Position of component c in a group through its map; 0 when c is not a member (a
/// component number the host does not have is no member either).
std::int64_t positionOf(const View<std::int64_t, 1>& map, std::int64_t c)
{
    return (c >= 1 && c <= map.extent(1)) ? map(c) : 0;
}

/// The four index columns of a list (site a, segment component, site b, component of the
/// fourth index), the maps of its two component fields, and the shape its arrays share.
struct IndexColumns {
    Column a, t, b, x;
    View<std::int64_t, 1> segmentPos, fourthPos;
    std::int64_t nSite;
    View<double, 4> shape;

    /// Offset, in the list's arrays, of the element (a, t, b, x) that entry e addresses; -1
    /// when it addresses none.
    std::int64_t target(std::int64_t e) const
    {
        const std::int64_t sa = a.integer(e), sb = b.integer(e);
        const std::int64_t st = positionOf(segmentPos, t.integer(e));
        const std::int64_t sx = positionOf(fourthPos, x.integer(e));
        if (!(sa >= 1 && sa <= nSite && sb >= 1 && sb <= nSite && st >= 1 && sx >= 1)) return -1;
        return shape.offset(sa, st, sb, sx);
    }
};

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
    const std::int64_t* ints = pb.intBlock;
    const std::int64_t* reals = pb.realBlock;
    const auto index = [&](std::int64_t a, std::int64_t t, std::int64_t b, std::int64_t x,
                           const View<std::int64_t, 1>& fourthPos, const View<double, 4>& shape) {
        return IndexColumns{Column(ints, pb, a), Column(ints, pb, t), Column(ints, pb, b), Column(ints, pb, x),
                            ws.segmentPos, fourthPos, n.nSite, shape};
    };

    // End exchange between an end of segment t on site a and one of segment u on site b.
    if (const std::int64_t count = pb.w(words::kEndExchCount.word); count > 0) {
        const IndexColumns idx = index(words::kEndExchSiteA.word, words::kEndExchSegmentA.word,
                                       words::kEndExchSiteB.word, words::kEndExchSegmentB.word, ws.segmentPos,
                                       ws.endExchK0);
        const Column k0(reals, pb, words::kEndExchK0.word), E(reals, pb, words::kEndExchE.word),
            tref(reals, pb, words::kEndExchTref.word);
        for (std::int64_t e = 1; e <= count; ++e) {
            const std::int64_t o = idx.target(e);
            if (o < 0) continue;
            ws.endExchK0.data()[o] = k0.real(e);
            ws.endExchE.data()[o] = E.real(e);
            ws.endExchTref.data()[o] = tref.real(e);
        }
    }

    // Conversion of site a to site b of an end of segment t by exchange agent g.
    if (const std::int64_t count = pb.w(words::kAgentConvCount.word); count > 0) {
        const IndexColumns idx = index(words::kAgentConvSiteA.word, words::kAgentConvSegment.word,
                                       words::kAgentConvSiteB.word, words::kAgentConvAgent.word, ws.exchAgentPos,
                                       ws.agentConvK0);
        const Column k0(reals, pb, words::kAgentConvK0.word), E(reals, pb, words::kAgentConvE.word),
            k0Rev(reals, pb, words::kAgentConvRevK0.word), ERev(reals, pb, words::kAgentConvRevE.word),
            p0Flag(ints, pb, words::kAgentConvP0Flag.word), tref(reals, pb, words::kAgentConvTref.word);
        for (std::int64_t e = 1; e <= count; ++e) {
            const std::int64_t o = idx.target(e);
            if (o < 0) continue;
            ws.agentConvK0.data()[o] = k0.real(e);
            ws.agentConvE.data()[o] = E.real(e);
            ws.agentConvRevK0.data()[o] = k0Rev.real(e);
            ws.agentConvRevE.data()[o] = ERev.real(e);
            ws.agentConvP0Flag.data()[o] = p0Flag.integer(e);
            ws.agentConvTref.data()[o] = tref.real(e);
        }
    }

    // Transfer to monomer l from an end of segment t on site a, the new chain on site b.
    if (const std::int64_t count = pb.w(words::kTransMonSiteCount.word); count > 0) {
        const IndexColumns idx = index(words::kTransMonSiteSiteA.word, words::kTransMonSiteSegment.word,
                                       words::kTransMonSiteSiteB.word, words::kTransMonSiteMonomer.word, ws.monomerPos,
                                       ws.transMonSiteK0);
        const Column k0(reals, pb, words::kTransMonSiteK0.word), E(reals, pb, words::kTransMonSiteE.word),
            tref(reals, pb, words::kTransMonSiteTref.word);
        for (std::int64_t e = 1; e <= count; ++e) {
            const std::int64_t o = idx.target(e);
            if (o < 0) continue;
            ws.transMonSiteK0.data()[o] = k0.real(e);
            ws.transMonSiteE.data()[o] = E.real(e);
            ws.transMonSiteTref.data()[o] = tref.real(e);
        }
    }
}

}  // namespace qelt::inputs
