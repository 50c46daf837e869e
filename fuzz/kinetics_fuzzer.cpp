// The kinetics call through the host stand-in, with a case drawn from the fuzzer's bytes:
// components and their molecular weights, the polymer definition, attributes, the eight
// component lists, dense-table elements, sparse-list entries, options and option words, the
// host's globals and its answers to DMS_IRRCHK, the stream and the four phases. Arrays are
// laid out to match the counts drawn (the host is trusted for that: the interface carries
// no array lengths); every value in them is free. The library is reached through its
// exported names only, like a host reaches it, and the calls come in the orders a host may
// make them.
//
// Counts stay small (at most 12 components, 4 site types, 4 entries per list), so that one
// input lays out a case of a few thousand words and runs in well under a millisecond.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "draw.h"
#include "qelt/host_abi.h"
#include "qelt/simhost.h"

namespace {

namespace sh = qelt::simhost;
using qelt::fuzz::drawCount;
using qelt::fuzz::drawInteger;
using qelt::fuzz::drawReal;

constexpr std::int64_t kMostComponents = 12;
constexpr std::int64_t kMostSiteTypes = 4;
constexpr std::int64_t kMostListEntries = 4;
constexpr std::int64_t kMostSparseEntries = 6;
constexpr int kMostTableElements = 40;

// The polymer attributes the library reads or rates, by how many values they hold: '1' one,
// 'S' one per site type, 'G' one per segment, 'B' one per segment and site type, 'P' one per
// unordered pair of segments.
struct AttributeKind {
    const char* name;
    char shape;
};
constexpr AttributeKind kPolymerAttributes[] = {
    {"SFLOW", 'G'},   {"ZMOM", '1'},    {"MWN", '1'},     {"SZMOM", 'S'},   {"SSMOM", 'S'},
    {"STMOM", 'S'},   {"SSFLOW", 'B'},  {"LSEFLOW", 'B'}, {"LSSFLOW", 'B'}, {"LSSMOM", 'S'},
    {"LSTMOM", 'S'},  {"ASEFLOW", 'B'}, {"ASSFLOW", 'B'}, {"ASSMOM", 'S'},  {"ASTMOM", 'S'},
    {"DSEFLOW", 'B'}, {"DSSFLOW", 'B'}, {"DSSMOM", 'S'},  {"DSTMOM", 'S'},  {"DYADFLOW", 'P'},
};
constexpr const char* kInitiatorAttributes[] = {"P0FLOW", "PT0FLOW", "CIONFLOW"};

std::int64_t attributeLength(char shape, std::int64_t nSeg, std::int64_t nSite)
{
    switch (shape) {
    case 'S': return nSite;
    case 'G': return nSeg;
    case 'B': return nSeg * nSite;
    case 'P': return nSeg * (nSeg + 1) / 2;
    default: return 1;
    }
}

std::int64_t drawComponent(FuzzedDataProvider& in, std::int64_t ncc)
{
    return in.ConsumeIntegralInRange<std::int64_t>(1, ncc);
}

std::vector<std::int64_t> drawList(FuzzedDataProvider& in, std::int64_t ncc)
{
    std::vector<std::int64_t> list(static_cast<std::size_t>(drawCount(in, kMostListEntries)));
    for (auto& c : list) c = drawComponent(in, ncc);
    return list;
}

// A site number of a sparse entry: mostly inside 1..nSite, sometimes just outside.
std::int64_t drawSite(FuzzedDataProvider& in, std::int64_t nSite)
{
    return in.ConsumeIntegralInRange<std::int64_t>(-1, nSite + 1);
}

// Integer-block words that a host may set to anything: the phase option and its two
// switches, and words the paragraph leaves unused. A count word may also be lowered (to 0 or
// below): the arrays behind it then stay long enough.
constexpr int kFreeWords[] = {1,  2,  19, 20, 27, 28, 29, 30, 31,  39,  40,  41,  42,  46,  47,  48,  49,
                              50, 55, 56, 57, 58, 62, 90, 92, 103, 105, 139, 141, 175, 176, 177, 178, 179};
constexpr int kCountWords[] = {3, 5, 7, 9, 11, 13, 18, 91, 104, 140};

void drawParagraph(FuzzedDataProvider& in, sh::Host& host, sh::ReactionSet& set, std::int64_t ncc, std::int64_t polymer)
{
    set.assocInits = drawList(in, ncc);
    set.inits = drawList(in, ncc);
    set.coInits = drawList(in, ncc);
    set.monomers = drawList(in, ncc);
    for (std::size_t k = 0; k < set.monomers.size(); ++k) set.segments.push_back(drawComponent(in, ncc));
    set.exchAgents = drawList(in, ncc);
    set.transAgents = drawList(in, ncc);
    set.termAgents = drawList(in, ncc);
    // The host's side of the bargain: the species vector (list members, segments, polymer)
    // fits the NCC + 10 positions of the library's species arrays. Lists are cut from the
    // last one back until it does.
    std::vector<std::int64_t>* lists[] = {&set.termAgents, &set.transAgents, &set.exchAgents,
                                          &set.coInits,    &set.inits,       &set.assocInits};
    auto species = [&] {
        return set.assocInits.size() + set.inits.size() + set.coInits.size() + 2 * set.monomers.size()
               + set.exchAgents.size() + set.transAgents.size() + set.termAgents.size() + 1;
    };
    for (auto* list : lists)
        while (!list->empty() && static_cast<std::int64_t>(species()) > ncc + 10) list->pop_back();
    while (static_cast<std::int64_t>(species()) > ncc + 10) {
        set.monomers.pop_back();
        set.segments.pop_back();
    }

    const std::int64_t nSite = host.siteTypeCount();
    const auto& families = sh::denseFamilies();
    for (int k = in.ConsumeIntegralInRange<int>(0, kMostTableElements); k > 0 && in.remaining_bytes() > 0; --k) {
        const sh::DenseFamily& fam = families[in.ConsumeIntegralInRange<std::size_t>(0, families.size() - 1)];
        const sh::TableSlot& slot = fam.tables[in.ConsumeIntegralInRange<std::size_t>(0, fam.tables.size() - 1)];
        const std::int64_t len = sh::tableLength(fam.shape, ncc, nSite);
        if (len < 1) continue;
        const auto at = static_cast<std::size_t>(in.ConsumeIntegralInRange<std::int64_t>(0, len - 1));
        if (slot.integer) {
            auto& t = set.intTables[slot.word];
            t.resize(static_cast<std::size_t>(len));
            t[at] = drawInteger(in);
        } else {
            auto& t = set.realTables[slot.word];
            t.resize(static_cast<std::size_t>(len));
            t[at] = drawReal(in);
        }
    }

    for (std::int64_t e = drawCount(in, kMostSparseEntries); e > 0; --e)
        set.endExchange.push_back({drawSite(in, nSite), drawComponent(in, ncc), drawSite(in, nSite),
                                   drawComponent(in, ncc), drawReal(in), drawReal(in), drawReal(in)});
    for (std::int64_t e = drawCount(in, kMostSparseEntries); e > 0; --e)
        set.agentConversion.push_back({drawSite(in, nSite), drawComponent(in, ncc), drawSite(in, nSite),
                                       drawComponent(in, ncc), drawReal(in), drawReal(in), drawReal(in), drawReal(in),
                                       drawInteger(in), drawReal(in)});
    for (std::int64_t e = drawCount(in, kMostSparseEntries); e > 0; --e)
        set.transferMonomerSite.push_back({drawSite(in, nSite), drawComponent(in, ncc), drawSite(in, nSite),
                                           drawComponent(in, ncc), drawReal(in), drawReal(in), drawReal(in)});

    set.polymer = in.ConsumeIntegralInRange<int>(0, 7) != 0 ? polymer : drawComponent(in, ncc);
    set.headerWord5 = drawInteger(in);
    set.headerWord7 = drawInteger(in);
    set.phaseOption = in.ConsumeIntegralInRange<int>(0, 7) == 0 ? drawInteger(in) : in.ConsumeIntegralInRange(1, 4);
    set.noPhaseWarning = in.ConsumeBool();
    set.useTotalLiquid = in.ConsumeBool();
    for (int k = in.ConsumeIntegralInRange<int>(0, 3); k > 0; --k)
        set.wordOverrides[kFreeWords[in.ConsumeIntegralInRange<std::size_t>(0, std::size(kFreeWords) - 1)]] =
            drawInteger(in);
    if (in.ConsumeIntegralInRange<int>(0, 7) == 0)
        set.wordOverrides[kCountWords[in.ConsumeIntegralInRange<std::size_t>(0, std::size(kCountWords) - 1)]] =
            in.ConsumeIntegralInRange<std::int64_t>(std::numeric_limits<std::int64_t>::min(), 0);
}

void drawStream(FuzzedDataProvider& in, sh::KineticsCall& call, std::int64_t ncc)
{
    for (double& v : call.stream)
        if (in.ConsumeBool()) v = drawReal(in);
    call.setTemperature(in.ConsumeBool() ? in.ConsumeFloatingPointInRange<double>(250.0, 450.0) : drawReal(in));
    for (auto& ph : call.phases) {
        if (in.ConsumeIntegralInRange<int>(0, 2) == 0) continue;  // a missing phase
        ph.fraction = in.ConsumeBool() ? 1.0 : drawReal(in);
        ph.volume = drawReal(in);
        ph.molarVolume = drawReal(in);
        for (std::int64_t c = 0; c < ncc; ++c)
            if (in.ConsumeBool()) ph.moleFractions[static_cast<std::size_t>(c)] = drawReal(in);
    }
    call.polymerIndex = in.ConsumeIntegralInRange<std::int64_t>(0, ncc);
    // Work arrays hold whatever the previous user left there.
    if (in.ConsumeBool()) call.fillWork(drawReal(in), drawInteger(in));
}

// With QELT_FUZZ_DESCRIBE set, the drawn set is described on standard error, for reading a
// reproducer.
void describe(const sh::ReactionSet& set, std::int64_t ncc, std::int64_t nSite)
{
    if (!std::getenv("QELT_FUZZ_DESCRIBE")) return;
    auto list = [](const char* name, const std::vector<std::int64_t>& v) {
        std::fprintf(stderr, "  %s:", name);
        for (std::int64_t c : v) std::fprintf(stderr, " %lld", static_cast<long long>(c));
        std::fprintf(stderr, "\n");
    };
    std::fprintf(stderr, "NCC %lld, site types %lld, polymer %lld, phase option %lld\n", static_cast<long long>(ncc),
                 static_cast<long long>(nSite), static_cast<long long>(set.polymer),
                 static_cast<long long>(set.phaseOption));
    list("associated initiators", set.assocInits);
    list("initiators", set.inits);
    list("co-initiators", set.coInits);
    list("monomers", set.monomers);
    list("segments", set.segments);
    list("exchange agents", set.exchAgents);
    list("transfer agents", set.transAgents);
    list("terminating agents", set.termAgents);
    for (const auto& [word, value] : set.wordOverrides)
        std::fprintf(stderr, "  word %d = %lld\n", word, static_cast<long long>(value));
    std::fprintf(stderr, "  sparse entries: %zu end exchange, %zu agent conversion, %zu transfer to monomer site\n",
                 set.endExchange.size(), set.agentConversion.size(), set.transferMonomerSite.size());
}

sh::Library& library()
{
    static sh::Library lib = sh::Library::linked();
    return lib;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    sh::Host& host = sh::Host::instance();
    host.reset();
    const sh::Library& lib = library();

    // The host's globals and its answers to "may a message be written now".
    if (in.ConsumeIntegralInRange<int>(0, 3) == 0) host.setEpsilon(drawReal(in));
    if (in.ConsumeIntegralInRange<int>(0, 3) == 0) host.setLargestReal(drawReal(in));
    host.setDefaultIrrchkAnswer(in.ConsumeIntegralInRange<std::int64_t>(-1, 2));
    std::vector<std::int64_t> script(static_cast<std::size_t>(drawCount(in, 4)));
    for (auto& a : script) a = in.ConsumeIntegralInRange<std::int64_t>(0, 1);
    host.scriptIrrchk(script);

    // Components, the polymer definition, attributes.
    const std::int64_t ncc = in.ConsumeIntegralInRange<std::int64_t>(1, kMostComponents);
    const std::int64_t polymer = in.ConsumeIntegralInRange<std::int64_t>(1, ncc);
    for (std::int64_t c = 1; c <= ncc; ++c)
        host.addComponent("C" + std::to_string(c), in.ConsumeBool() ? 100.0 : drawReal(in),
                          c == polymer || in.ConsumeIntegralInRange<int>(0, 7) == 0);
    std::vector<std::int64_t> polySegments;
    for (std::int64_t k = drawCount(in, kMostListEntries); k > 0; --k) polySegments.push_back(drawComponent(in, ncc));
    if (in.ConsumeIntegralInRange<int>(0, 7) != 0)
        host.definePolymer(polySegments, drawCount(in, kMostSiteTypes));
    else
        host.removePolymer(-drawCount(in, 1));

    sh::ReactionSet set;
    drawParagraph(in, host, set, ncc, polymer);

    // Attribute lengths cover both segment counts the library may use (the polymer's and the
    // monomer list's), so that no attribute is shorter than what is read of it.
    const std::int64_t nSeg = std::max<std::int64_t>(static_cast<std::int64_t>(polySegments.size()),
                                                     static_cast<std::int64_t>(set.monomers.size()));
    const std::int64_t nSite = host.siteTypeCount();
    for (const AttributeKind& a : kPolymerAttributes)
        if (in.ConsumeIntegralInRange<int>(0, 3) != 0)
            host.addAttribute(polymer, a.name, attributeLength(a.shape, nSeg, nSite));
    for (std::int64_t init : set.inits)
        for (const char* name : kInitiatorAttributes)
            if (host.attributeOffset(init, name) == 0 && in.ConsumeIntegralInRange<int>(0, 3) != 0)
                host.addAttribute(init, name, nSite);
    for (int k = in.ConsumeIntegralInRange<int>(0, 2); k > 0; --k)
        host.defineAttributeKey(drawInteger(in), drawComponent(in, ncc), drawInteger(in),
                                kPolymerAttributes[in.ConsumeIntegralInRange<std::size_t>(0, 19)].name);

    describe(set, ncc, nSite);
    const std::int64_t id = host.layParagraph(set);
    sh::KineticsCall call = host.newCall(id);
    drawStream(in, call, ncc);

    // The calls, in an order a host may choose: QELT_IRXNIO before anything that reads the
    // paragraph (the library's one rule of order), then any of the others, in turn.
    lib.irxnio();
    for (int k = in.ConsumeIntegralInRange<int>(1, 4); k > 0; --k) {
        switch (in.ConsumeIntegralInRange<int>(0, 6)) {
        case 6: lib.irxnio(); break;
        case 0: lib.zrxnio(host.integerBlock(id)); break;
        case 1: {
            const std::int64_t base = host.integerBlockBase(id);
            const std::int64_t component = drawComponent(in, ncc);
            std::int64_t takesPart = -7;
            lib.iopack(&base, nullptr, &component, &takesPart);
            break;
        }
        case 2: {
            const std::int64_t keyA = drawInteger(in), component = drawComponent(in, ncc), keyB = drawInteger(in);
            std::int64_t flag = -7;
            lib.iocapk(nullptr, nullptr, &keyA, nullptr, &component, &keyB, &flag);
            break;
        }
        case 3: lib.iorxwr(); break;
        default: call.invoke(lib); break;
        }
    }
    call.invoke(lib);
    return 0;
}
