#include "inputs/sparse_lists.h"

#include <array>
#include <cstring>
#include <type_traits>

#include "host/host.h"
#include "paragraph/words.h"

namespace qelt::inputs {

namespace {

/// One index column of a list: the field of entry e (1-based) is word e of the run that the
/// column's start word points at in the integer block. The start is looked up once per
/// list, not once per entry.
class Column {
public:
    Column() = default;
    Column(const std::int64_t* block, const ParagraphBlocks& pb, std::int64_t s) : first_(block + (pb.w(s) - 1)) {}
    std::int64_t integer(std::int64_t e) const { return first_[e - 1]; }

private:
    const std::int64_t* first_ = nullptr;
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

/// Sets the n elements at d to v: the first few one by one, the rest by copying the filled
/// part onto the next, so that the bulk goes at the speed of a block copy.
template <class T>
void fillElements(T* d, std::int64_t n, T v)
{
    constexpr std::int64_t kSeed = 32;
    std::int64_t done = n < kSeed ? n : kSeed;
    for (std::int64_t k = 0; k < done; ++k) d[k] = v;
    while (done < n) {
        const std::int64_t step = done < n - done ? done : n - done;
        std::memcpy(d + done, d, static_cast<std::size_t>(step) * sizeof(T));
        done += step;
    }
}

/// One value field of a list: its column, its destination array, and the value every
/// element of that array is reset to before the entries are stored.
struct ValueField {
    const std::int64_t* block;  ///< the paragraph block of the column
    std::int64_t startWord;     ///< the field of entry e is block word w(startWord) + e - 1
    void* array;                ///< double* or std::int64_t*, by `integer`
    std::int64_t size;          ///< elements of the array
    bool integer;
    double reset;  ///< the reset value of a real array (an integer array's is 0)
};

/// Stores value column `from` (entry e at from[e - 1]) into `to` at the run's targets.
template <class T>
void storeRun(T* to, const std::int64_t* from, const std::int64_t* target, std::int64_t first, std::int64_t count)
{
    for (std::int64_t k = 0; k < count; ++k) {
        const std::int64_t o = target[k];
        if (o < 0) continue;
        if constexpr (std::is_same_v<T, double>)
            std::memcpy(&to[o], &from[first + k - 1], sizeof(double));
        else
            to[o] = from[first + k - 1];
    }
}

/// Entries are taken in runs of up to this many: the targets of a run are formed once from
/// the index columns, then each array of the list is stored along them, one array after the
/// other, so that the array being written stays in the nearest cache (and, on the first run,
/// right after its reset). Every array still receives its entries in list order, so a later
/// entry replaces an earlier one.
constexpr std::int64_t kRun = 4096;

/// Resets the list's arrays (when `reset`) and stores its `count` entries into them; the
/// columns are located only for a list that has entries.
template <std::size_t F, class Index>
void gatherList(const ParagraphBlocks& pb, const Index& makeIndex, std::int64_t count, bool reset,
                const std::array<ValueField, F>& fields)
{
    // A negative count is an empty list (and would overflow the run arithmetic below).
    if (count < 0) count = 0;
    std::int64_t target[kRun];
    const std::int64_t* columns[F] = {};
    IndexColumns idx{};
    if (count > 0) {
        idx = makeIndex();
        for (std::size_t f = 0; f < F; ++f) columns[f] = fields[f].block + (pb.w(fields[f].startWord) - 1);
    }
    std::int64_t first = 1;
    do {
        const std::int64_t left = count - first + 1;
        const std::int64_t run = left < 0 ? 0 : left < kRun ? left : kRun;
        for (std::int64_t k = 0; k < run; ++k) target[k] = idx.target(first + k);
        for (std::size_t fi = 0; fi < F; ++fi) {
            const ValueField& f = fields[fi];
            if (f.integer) {
                auto* to = static_cast<std::int64_t*>(f.array);
                if (reset && first == 1) fillElements(to, f.size, std::int64_t{0});
                storeRun(to, columns[fi], target, first, run);
            } else {
                auto* to = static_cast<double*>(f.array);
                if (reset && first == 1) fillElements(to, f.size, f.reset);
                storeRun(to, columns[fi], target, first, run);
            }
        }
        first += kRun;
    } while (first <= count);
}

}  // namespace

void gatherSparseLists(const ParagraphBlocks& pb, const Counts& n, const WorkArrays& ws)
{
    const bool reset = n.nSite >= 1;
    const double noReference = host::largestReal();
    // The rate constants of the three families are reset with their parameters.
    if (reset)
        for (const auto& v : {ws.kEndExch, ws.kAgentConv, ws.kAgentConvRev, ws.kTransMonSite})
            fillElements(v.data(), v.size(), 0.0);

    const std::int64_t* ints = pb.intBlock;
    const std::int64_t* reals = pb.realBlock;
    const auto index = [&](std::int64_t a, std::int64_t t, std::int64_t b, std::int64_t x,
                           const View<std::int64_t, 1>& fourthPos, const View<double, 4>& shape) {
        return [=, &pb, &ws, &n] {
            return IndexColumns{Column(ints, pb, a),
                                Column(ints, pb, t),
                                Column(ints, pb, b),
                                Column(ints, pb, x),
                                ws.segmentPos,
                                fourthPos,
                                n.nSite,
                                shape};
        };
    };
    const auto real = [&](std::int64_t s, const View<double, 4>& to, double resetValue) {
        return ValueField{reals, s, to.data(), to.size(), false, resetValue};
    };
    const auto integer = [&](std::int64_t s, const View<std::int64_t, 4>& to) {
        return ValueField{ints, s, to.data(), to.size(), true, 0.0};
    };
    // A count of 0 or less is an empty list, whose arrays are only reset.
    const auto count = [&](std::int64_t s) { return pb.w(s); };

    // End exchange between an end of segment t on site a and one of segment u on site b.
    gatherList(
        pb,
        index(words::kEndExchSiteA.word, words::kEndExchSegmentA.word, words::kEndExchSiteB.word,
              words::kEndExchSegmentB.word, ws.segmentPos, ws.endExchK0),
        count(words::kEndExchCount.word), reset,
        std::array{real(words::kEndExchK0.word, ws.endExchK0, 0.0), real(words::kEndExchE.word, ws.endExchE, 0.0),
                   real(words::kEndExchTref.word, ws.endExchTref, noReference)});

    // Conversion of site a to site b of an end of segment t by exchange agent g.
    gatherList(pb,
               index(words::kAgentConvSiteA.word, words::kAgentConvSegment.word, words::kAgentConvSiteB.word,
                     words::kAgentConvAgent.word, ws.exchAgentPos, ws.agentConvK0),
               count(words::kAgentConvCount.word), reset,
               std::array{real(words::kAgentConvK0.word, ws.agentConvK0, 0.0),
                          real(words::kAgentConvE.word, ws.agentConvE, 0.0),
                          real(words::kAgentConvRevK0.word, ws.agentConvRevK0, 0.0),
                          real(words::kAgentConvRevE.word, ws.agentConvRevE, 0.0),
                          integer(words::kAgentConvP0Flag.word, ws.agentConvP0Flag),
                          real(words::kAgentConvTref.word, ws.agentConvTref, noReference)});

    // Transfer to monomer l from an end of segment t on site a, the new chain on site b.
    gatherList(pb,
               index(words::kTransMonSiteSiteA.word, words::kTransMonSiteSegment.word, words::kTransMonSiteSiteB.word,
                     words::kTransMonSiteMonomer.word, ws.monomerPos, ws.transMonSiteK0),
               count(words::kTransMonSiteCount.word), reset,
               std::array{real(words::kTransMonSiteK0.word, ws.transMonSiteK0, 0.0),
                          real(words::kTransMonSiteE.word, ws.transMonSiteE, 0.0),
                          real(words::kTransMonSiteTref.word, ws.transMonSiteTref, noReference)});
}

}  // namespace qelt::inputs
