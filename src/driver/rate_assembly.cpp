#include "driver/rate_assembly.h"

#include <algorithm>

#include "host/host.h"

namespace qelt::driver {

namespace {

using inputs::Attr;

void assembleComponentRates(const BodyArgs& args, double volume, double polymerMolWeight)
{
    const Counts& n = args.counts;
    const WorkArrays& ws = args.ws;
    const View<double, 1>& rates = args.componentRates;

    for (std::int64_t c = 1; c <= args.componentCount; ++c) rates(c) = 0.0;

    // Every species group but the segments, which are no components of their own; a
    // component in several groups collects every contribution.
    for (int g : {1, 2, 3, 4, 6, 7, 8}) {
        const std::int64_t first = n.groupStart(g);
        const std::int64_t last = n.groupStart(g + 1);
        for (std::int64_t p = first; p < last; ++p) {
            const std::int64_t c = ws.speciesComponent(p);
            rates(c) = ws.compRate(p) * volume + rates(c);
        }
    }

    // The polymer's rate is on the basis of polymerMolWeight; the host counts it on the basis
    // of its own molecular weight. Without one the conversion has no meaning.
    const std::int64_t p = n.polymerPos();
    const std::int64_t c = ws.speciesComponent(p);
    const double hostMolWeight = host::componentMolWeight(c);
    if (hostMolWeight != 0.0) rates(c) = ((ws.compRate(p) * polymerMolWeight) / hostMolWeight) * volume + rates(c);
}

}  // namespace

void assembleRates(const BodyArgs& args, const inputs::PolymerAttributes& attrs,
                   const inputs::InitiatorOffsets& initiator, double phaseVolume, double polymerMolWeight)
{
    assembleComponentRates(args, phaseVolume, polymerMolWeight);

    const Counts& n = args.counts;
    const WorkArrays& ws = args.ws;
    const double volume = phaseVolume;
    const View<double, 1>& rates = args.attributeRates;
    const std::int64_t base = args.componentCount + 9;  // stream elements before the attribute section
    const std::int64_t nPolySeg = n.nPolySeg;

    for (std::int64_t k = 1; k <= args.attributeRateCount; ++k) rates(k) = 0.0;

    struct SegmentSource {
        Attr attr;
        const View<double, 2>* source;
    };
    const SegmentSource segmentSources[] = {
        {Attr::LSEFLOW, &ws.liveEndRate}, {Attr::LSSFLOW, &ws.liveSegRate}, {Attr::SSFLOW, &ws.segRate},
        {Attr::ASEFLOW, &ws.aEndRate},    {Attr::DSEFLOW, &ws.dEndRate},    {Attr::ASSFLOW, &ws.aSegRate},
        {Attr::DSSFLOW, &ws.dSegRate},
    };
    struct SiteSource {
        Attr attr;
        const View<double, 1>* source;
    };
    const SiteSource siteSources[] = {
        {Attr::SZMOM, &ws.siteMom0Rate},  {Attr::SSMOM, &ws.siteMom2Rate},  {Attr::STMOM, &ws.siteMom3Rate},
        {Attr::LSSMOM, &ws.liveMom2Rate}, {Attr::LSTMOM, &ws.liveMom3Rate}, {Attr::ASSMOM, &ws.aMom2Rate},
        {Attr::DSSMOM, &ws.dMom2Rate},    {Attr::ASTMOM, &ws.aMom3Rate},    {Attr::DSTMOM, &ws.dMom3Rate},
    };

    for (std::int64_t m = 1; m <= n.nSite; ++m) {
        for (std::int64_t t = 1; t <= n.nSeg; ++t) {
            const std::int64_t p = ws.segPolyPos(t);
            if (p < 1 || p > nPolySeg) continue;  // a segment the polymer does not carry
            const std::int64_t k = p + nPolySeg * (m - 1);
            for (const SegmentSource& s : segmentSources)
                if (attrs.present(s.attr)) rates(attrs.offset(s.attr) - base + k) = volume * (*s.source)(m, t);
        }
        for (const SiteSource& s : siteSources)
            if (attrs.present(s.attr)) rates(attrs.offset(s.attr) - base + m) = volume * (*s.source)(m);
    }

    // The per-site species belong to the initiator examined last.
    if (n.nInit >= 1) {
        const std::int64_t offsets[3] = {initiator.p0Flow, initiator.pt0Flow, initiator.cionFlow};
        const View<double, 1>* sources[3] = {&ws.p0Rate, &ws.pt0Rate, &ws.cionRate};
        for (std::int64_t m = 1; m <= n.nSite; ++m)
            for (int q = 0; q < 3; ++q)
                if (offsets[q] != 0) rates(offsets[q] - base + m) = volume * (*sources[q])(m);
    }

    // Dyad flows: one value per unordered pair (lo, hi) of polymer segment types, numbered
    // row by row through the upper triangle; both orders of a pair go to the same value.
    if (attrs.dyadPresent && nPolySeg >= 1) {
        const std::int64_t d = attrs.offset(Attr::DYADFLOW);
        const std::int64_t pairs = nPolySeg * (nPolySeg + 1) / 2;
        for (std::int64_t k = 1; k <= pairs; ++k) rates(d + k) = 0.0;
        for (std::int64_t a = 1; a <= n.nSeg; ++a) {
            for (std::int64_t b = 1; b <= n.nSeg; ++b) {
                const std::int64_t pa = ws.segPolyPos(a);
                const std::int64_t pb = ws.segPolyPos(b);
                if (pa < 1 || pa > nPolySeg || pb < 1 || pb > nPolySeg) continue;
                const std::int64_t lo = std::min(pa, pb);
                const std::int64_t hi = std::max(pa, pb);
                const std::int64_t idx = (hi - nPolySeg) + (lo * nPolySeg - (lo - 1) * lo / 2);
                rates(d + idx) = rates(d + idx) + volume * ws.dyadRate(a, b);
            }
        }
    }
}

}  // namespace qelt::driver
