// qelt_bitdump: every output of a kinetics library over many randomised reaction sets, as
// the raw bits of each value, one value a line, so that two builds of the library can be
// compared bit for bit.
//
// Usage:
//     qelt_bitdump --library PATH [--seed N] [--count N] [--no-work]
//
// For each of `count` reaction sets drawn from `seed` the program lays out a random reaction
// paragraph through the host stand-in (site types 1..4, monomers 1..3, every reaction family
// and every species group present or absent at random, ASSOCIATION and COUPLING options,
// random rate parameters with zero activation energies and unset reference temperatures,
// random polymer and initiator attribute sets with optional attributes missing, every phase
// option including unknown ones, random stream values and scripted answers to DMS_IRRCHK),
// asks the library the host's questions (QELT_IOPACK for every component, QELT_ZRXNIO) and
// makes two kinetics calls with different streams (the second one sees what the first one
// left behind). It prints the component rates, the attribute rates (the initiators' per-site
// values among them), the work arrays after the call (unless --no-work), every message line
// and every host service call the library made, each as hex of its bits.
//
// To compare two libraries, run it with the same seed and count against each and diff:
//     qelt_bitdump --library old/libqelt.so --seed 1 --count 3000 > old.txt
//     qelt_bitdump --library new/libqelt.so --seed 1 --count 3000 > new.txt
//     cmp old.txt new.txt
// The draws depend only on the seed (a fixed generator and hand-written distributions), so
// the two runs lay out the same paragraphs.
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "qelt/simhost.h"

namespace {

namespace sh = qelt::simhost;

/// SplitMix64: a small generator whose output is the same on every platform and library.
class Draw {
public:
    explicit Draw(std::uint64_t seed) : s_(seed) {}

    std::uint64_t next()
    {
        std::uint64_t z = (s_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    /// Integer in [lo, hi].
    std::int64_t between(std::int64_t lo, std::int64_t hi)
    {
        return lo + static_cast<std::int64_t>(next() % static_cast<std::uint64_t>(hi - lo + 1));
    }
    bool chance(int percent) { return between(1, 100) <= percent; }
    /// Uniform in [0, 1).
    double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
    /// A positive value spread over several decades: 10^w (1 + 9 f) for e = w + f in [lo, hi).
    double decades(double lo, double hi)
    {
        const double e = lo + (hi - lo) * unit();
        const auto whole = static_cast<int>(e < 0 ? e - 1 : e);
        double v = 1.0;
        for (int k = 0; k < (whole < 0 ? -whole : whole); ++k) v = whole < 0 ? v / 10.0 : v * 10.0;
        return v * (1.0 + 9.0 * (e - whole));
    }
    template <class T>
    const T& pick(const std::vector<T>& v)
    {
        return v[static_cast<std::size_t>(between(0, static_cast<std::int64_t>(v.size()) - 1))];
    }

private:
    std::uint64_t s_;
};

void printBits(const char* what, std::int64_t k, double v)
{
    std::printf("%s %lld %016llx\n", what, static_cast<long long>(k),
                static_cast<unsigned long long>(std::bit_cast<std::uint64_t>(v)));
}

void printInt(const char* what, std::int64_t k, std::int64_t v)
{
    std::printf("%s %lld %016llx\n", what, static_cast<long long>(k),
                static_cast<unsigned long long>(static_cast<std::uint64_t>(v)));
}

// Attributes of the polymer the library reads or writes, with how their length follows
// from the polymer's counts: 'S' site, 'G' segment and site, 'D' segment pair, '1' scalar.
struct AttrShape {
    const char* name;
    char shape;
};
const std::vector<AttrShape> kPolymerAttributes = {
    {"SFLOW", 'g'},   {"ZMOM", '1'},    {"SZMOM", 'S'},  {"SSMOM", 'S'},    {"STMOM", 'S'},
    {"SSFLOW", 'G'},  {"LSSMOM", 'S'},  {"LSTMOM", 'S'}, {"LSSFLOW", 'G'},  {"LSEFLOW", 'G'},
    {"ASEFLOW", 'G'}, {"ASSFLOW", 'G'}, {"ASSMOM", 'S'}, {"ASTMOM", 'S'},   {"DSEFLOW", 'G'},
    {"DSSFLOW", 'G'}, {"DSSMOM", 'S'},  {"DSTMOM", 'S'}, {"DYADFLOW", 'D'}, {"MWN", '1'},
};
// Attributes the library must find present, drawn more often so that calls get past the
// attribute binding.
bool oftenPresent(const std::string& n)
{
    return n == "SFLOW" || n == "ZMOM" || n == "LSEFLOW" || n == "LSSFLOW" || n == "SZMOM" || n == "SSFLOW"
           || n == "DSEFLOW" || n == "DSSFLOW" || n == "ASEFLOW" || n == "ASSFLOW";
}

/// A random value for a table field: zero often, activation energies zero at times,
/// reference temperatures unset at times, options small integers (some out of range).
double fieldValue(Draw& d, const std::string& field, bool integer)
{
    if (integer) return static_cast<double>(d.between(-1, 3));
    if (d.chance(30)) return 0.0;
    if (field == "E" || field == "ERev") return d.chance(25) ? 0.0 : d.decades(6, 8);
    if (field == "Tref") return d.chance(20) ? 0.0 : 250.0 + 150.0 * d.unit();
    if (field == "transAgentOrder" || field == "termAgentOrder") return d.pick(std::vector<double>{0.0, 0.5, 1.0, 2.0});
    if (d.chance(5)) return -d.decades(-2, 2);
    return d.decades(-3, 4);
}

void runOne(const sh::Library& lib, Draw& d, bool withWork)
{
    sh::Host& host = sh::Host::instance();
    host.reset();
    lib.irxnio();
    if (d.chance(20)) host.setEpsilon(d.pick(std::vector<double>{0.0, 1e-12, 1e-30}));

    const std::int64_t nSite = d.between(1, 4);
    const std::int64_t nMon = d.between(1, 3);
    auto groupSize = [&] { return d.chance(50) ? 0 : d.between(1, 2); };
    const std::int64_t nAssocInit = groupSize(), nInit = groupSize(), nCoInit = groupSize();
    const std::int64_t nExch = groupSize(), nTrans = groupSize(), nTerm = groupSize();

    sh::ReactionSet set;
    auto add = [&](const char* stem, std::int64_t k, double mw) {
        return host.addComponent(std::string(stem) + std::to_string(k), mw);
    };
    const double initMw = d.chance(70) ? 64.0 : 50.0 + 50.0 * d.unit();
    for (std::int64_t k = 1; k <= nAssocInit; ++k)
        set.assocInits.push_back(add("AI", k, initMw * static_cast<double>(d.between(1, 4))));
    for (std::int64_t k = 1; k <= nInit; ++k) set.inits.push_back(add("IN", k, initMw));
    for (std::int64_t k = 1; k <= nCoInit; ++k) set.coInits.push_back(add("CO", k, 100.0 + 100.0 * d.unit()));
    for (std::int64_t k = 1; k <= nMon; ++k) {
        const double mw = 50.0 + 100.0 * d.unit();
        set.monomers.push_back(add("MO", k, mw));
        set.segments.push_back(add("SG", k, mw));
    }
    for (std::int64_t k = 1; k <= nExch; ++k) set.exchAgents.push_back(add("EX", k, 80.0));
    for (std::int64_t k = 1; k <= nTrans; ++k) set.transAgents.push_back(add("TR", k, 90.0));
    for (std::int64_t k = 1; k <= nTerm; ++k) set.termAgents.push_back(add("TE", k, 18.0));
    if (d.chance(30)) host.addComponent("SOLVENT", 86.0);
    set.polymer = host.addComponent("POL", 1000.0 * d.unit() + 100.0, true);
    if (d.chance(10)) host.addComponent("AFTER", 30.0);

    // The polymer's segment types: the monomers' segments, in the paragraph's order or not.
    std::vector<std::int64_t> polySegs = set.segments;
    if (polySegs.size() > 1 && d.chance(30)) std::swap(polySegs.front(), polySegs.back());
    host.definePolymer(polySegs, nSite);
    const auto nPolySeg = static_cast<std::int64_t>(polySegs.size());
    for (const AttrShape& a : kPolymerAttributes) {
        if (!d.chance(oftenPresent(a.name) ? 90 : 50)) continue;
        std::int64_t len = 1;
        switch (a.shape) {
        case 'S': len = nSite; break;
        case 'G': len = nSite * nPolySeg; break;
        case 'g': len = nPolySeg; break;
        case 'D': len = nPolySeg * (nPolySeg + 1) / 2; break;
        default: break;
        }
        host.addAttribute(set.polymer, a.name, len);
    }
    for (std::int64_t init : set.inits)
        for (const char* n : {"P0FLOW", "PT0FLOW", "CIONFLOW"})
            if (d.chance(85)) host.addAttribute(init, n, nSite);

    // Dense families, each on or off; ASSOCIATION and COUPLING on together at times.
    for (const sh::DenseFamily& fam : sh::denseFamilies()) {
        if (!d.chance(45)) continue;
        const std::int64_t len = sh::tableLength(fam.shape, host.componentCount(), nSite);
        for (const sh::TableSlot& slot : fam.tables) {
            if (slot.integer) {
                std::vector<std::int64_t> t(static_cast<std::size_t>(len));
                for (auto& v : t) v = d.chance(50) ? 0 : static_cast<std::int64_t>(fieldValue(d, slot.field, true));
                set.intTables[slot.word] = t;
            } else {
                std::vector<double> t(static_cast<std::size_t>(len));
                for (auto& v : t) v = d.chance(60) ? 0.0 : fieldValue(d, slot.field, false);
                set.realTables[slot.word] = t;
            }
        }
    }
    // Sparse lists.
    auto site = [&] { return d.between(1, nSite); };
    auto segment = [&] { return d.pick(set.segments); };
    auto k0 = [&] { return fieldValue(d, "k0", false); };
    auto E = [&] { return fieldValue(d, "E", false); };
    auto tref = [&] { return fieldValue(d, "Tref", false); };
    for (std::int64_t k = d.chance(40) ? d.between(1, 3) : 0; k > 0; --k)
        set.endExchange.push_back({site(), segment(), site(), segment(), k0(), E(), tref()});
    if (!set.exchAgents.empty())
        for (std::int64_t k = d.chance(50) ? d.between(1, 3) : 0; k > 0; --k)
            set.agentConversion.push_back(
                {site(), segment(), site(), d.pick(set.exchAgents), k0(), E(), k0(), E(), d.between(0, 1), tref()});
    for (std::int64_t k = d.chance(40) ? d.between(1, 3) : 0; k > 0; --k)
        set.transferMonomerSite.push_back({site(), segment(), site(), d.pick(set.monomers), k0(), E(), tref()});

    set.headerWord5 = d.between(-3, 3);
    set.headerWord7 = d.between(-3, 3);
    set.phaseOption = d.between(0, 6);
    set.noPhaseWarning = d.chance(30);
    set.useTotalLiquid = d.chance(30);

    std::vector<std::int64_t> answers;
    for (int k = 0; k < 4; ++k) answers.push_back(d.chance(80) ? 1 : d.between(0, 2));
    host.scriptIrrchk(answers);
    host.setDefaultIrrchkAnswer(d.chance(90) ? 1 : 0);

    const std::int64_t id = host.layParagraph(set);

    // The host's questions outside a kinetics call.
    const std::int64_t base = host.integerBlockBase(id);
    for (std::int64_t c = 1; c <= host.componentCount(); ++c) {
        std::int64_t takesPart = 0;
        lib.iopack(&base, nullptr, &c, &takesPart);
        printInt("iopack", c, takesPart);
    }
    lib.zrxnio(host.integerBlock(id));

    // Two kinetics calls; an unknown phase option in the second reuses the first's phase.
    for (int callNo = 1; callNo <= 2; ++callNo) {
        sh::KineticsCall call = host.newCall(id);
        const std::int64_t ncc = host.componentCount();
        call.setTemperature(250.0 + 150.0 * d.unit());
        for (std::int64_t c = 1; c <= ncc; ++c) call.setFlow(c, d.chance(20) ? 0.0 : d.decades(-4, 0));
        for (std::int64_t c = 1; c <= ncc; ++c)
            for (const auto& [name, length] : host.attributes(c))
                for (std::int64_t k = 1; k <= length; ++k)
                    call.setAttribute(c, name, k, d.chance(15) ? 0.0 : d.decades(-6, 0));
        for (sh::KineticsCall::Phase& ph : call.phases) {
            ph.fraction = d.chance(10) ? 0.0 : d.unit();
            ph.volume = d.chance(5) ? 0.0 : d.decades(-1, 1);
            ph.molarVolume = d.decades(-2, 0);
            ph.moleFractions.assign(static_cast<std::size_t>(ncc), 0.0);
            for (double& x : ph.moleFractions) x = d.chance(20) ? 0.0 : d.unit();
        }
        call.fillWork(d.chance(50) ? 0.0 : -7.25, d.chance(50) ? 0 : -3);
        call.invoke(lib);

        std::printf("call %d\n", callNo);
        for (std::size_t k = 0; k < call.componentRates.size(); ++k)
            printBits("comp", static_cast<std::int64_t>(k + 1), call.componentRates[k]);
        for (std::size_t k = 0; k < call.attributeRates.size(); ++k)
            printBits("attr", static_cast<std::int64_t>(k + 1), call.attributeRates[k]);
        if (withWork) {
            for (std::size_t k = 0; k < call.realWork.size(); ++k)
                printBits("rwork", static_cast<std::int64_t>(k + 1), call.realWork[k]);
            for (std::size_t k = 0; k < call.intWork.size(); ++k)
                printInt("iwork", static_cast<std::int64_t>(k + 1), call.intWork[k]);
        }
    }

    for (const std::string& line : host.messageLines()) std::printf("line |%s|\n", line.c_str());
    for (const sh::IrrchkCall& q : host.irrchkCalls())
        std::printf(
            "irrchk %s %lld %lld %lld %lld %lld %lld %lld\n", q.routine.c_str(), static_cast<long long>(q.codeA),
            static_cast<long long>(q.codeB), static_cast<long long>(q.words[0]), static_cast<long long>(q.words[1]),
            static_cast<long long>(q.words[2]), static_cast<long long>(q.words[3]), static_cast<long long>(q.words[4]));
    for (const sh::ServiceCall& s : host.serviceLog())
        std::printf("service %s %lld\n", s.service.c_str(), static_cast<long long>(s.argument));
}

}  // namespace

int main(int argc, char** argv)
{
    std::string library;
    std::uint64_t seed = 1;
    long count = 100;
    bool withWork = true;
    for (int k = 1; k < argc; ++k) {
        const std::string a = argv[k];
        if (a == "--library" && k + 1 < argc)
            library = argv[++k];
        else if (a == "--seed" && k + 1 < argc)
            seed = std::strtoull(argv[++k], nullptr, 10);
        else if (a == "--count" && k + 1 < argc)
            count = std::strtol(argv[++k], nullptr, 10);
        else if (a == "--no-work")
            withWork = false;
        else {
            std::fprintf(stderr, "usage: qelt_bitdump --library PATH [--seed N] [--count N] [--no-work]\n");
            return 2;
        }
    }
    if (library.empty()) {
        std::fprintf(stderr, "qelt_bitdump: --library PATH is required\n");
        return 2;
    }
    try {
        sh::Library lib = sh::Library::open(library);
        for (long n = 1; n <= count; ++n) {
            Draw d(seed * 1000003ULL + static_cast<std::uint64_t>(n));
            std::printf("set %ld\n", n);
            runOne(lib, d, withWork);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qelt_bitdump: %s\n", e.what());
        return 1;
    }
    return 0;
}
