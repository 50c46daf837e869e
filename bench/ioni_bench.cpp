// One QELT_IONI call through the host stand-in, for (nSite, nMon) = (1,1), (2,2), (4,4),
// (8,8), every reaction family present at every index it has (ASSOCIATION rather than
// COUPLING, which excludes it), two members of every other species group.
//
// The case is laid out once (components, polymer and its attributes, paragraph, stream,
// phases, work arrays); the timed loop is the library's kinetics routine alone, called with
// the 51 arguments as a host passes them. The compositions are packed once beforehand, as
// KineticsCall::invoke would pack them on every call. Reported per call: the time, and
// allocs (heap allocations of the whole process during the call).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "alloc_counter.h"
#include "case/case.h"
#include "core/work_arrays.h"
#include "counted_engine.h"
#include "driver/kinetics_entry.h"
#include "driver/model_body.h"
#include "engine/engine.h"
#include "library/layout.h"
#include "qelt/simhost.h"

namespace {

namespace sh = qelt::simhost;
namespace tl = qelt::tool;
using tl::ReactionType;

/// prefix followed by k, built by appending (g++ 12 at -O2 warns, falsely, of overlapping
/// copies in prefix + std::to_string(k)).
std::string name(const char* prefix, std::int64_t k)
{
    std::string s = prefix;
    s += std::to_string(k);
    return s;
}

/// A reaction of the case: activation energies spread over 0 to 200 kJ/mol (0 to 2e8
/// J/kmol) from one reaction to the next, as real reaction sets have them; Tref near T.
tl::Reaction reaction(ReactionType type, double k0)
{
    static std::int64_t made = 0;
    const double spreadE = 2.0e8 * static_cast<double>((made++ * 7919 + 311) % 1000) / 1000.0;
    tl::Reaction r = tl::makeReaction(type);
    r.forward = {k0, spreadE};
    r.reverse = {0.1 * k0, 0.75 * spreadE};
    r.Tref = 320.0;
    return r;
}

tl::Case benchCase(std::int64_t nSite, std::int64_t nMon)
{
    tl::Case c;
    c.name = "bench";
    auto add = [&](const std::string& n, double mw) { c.components.push_back({n, mw, std::nullopt, {}}); };
    // Associated initiators consistent with both initiators: 120 = 4 x 30 = 2 x 60,
    // 60 = 2 x 30 = 1 x 60.
    add("AI1", 120.0);
    add("AI2", 60.0);
    add("I1", 30.0);
    add("I2", 60.0);
    add("CI1", 133.3);
    add("CI2", 189.7);
    for (std::int64_t l = 1; l <= nMon; ++l) add(name("M", l), 50.0 + 10.0 * static_cast<double>(l));
    for (std::int64_t l = 1; l <= nMon; ++l) add(name("S", l), 50.0 + 10.0 * static_cast<double>(l));
    for (const char* g : {"XA1", "XA2", "TA1", "TA2", "KA1", "KA2"}) add(g, 80.0);
    add("POLY", 5.0e4);

    c.polymer.component = "POLY";
    for (std::int64_t l = 1; l <= nMon; ++l) c.polymer.segments.push_back(name("S", l));
    c.polymer.nSite = nSite;
    c.polymer.attributes = tl::defaultPolymerAttributes();

    auto& roles = c.roles;
    roles.associatedInitiators = {"AI1", "AI2"};
    roles.initiators = {"I1", "I2"};
    roles.coInitiators = {"CI1", "CI2"};
    for (std::int64_t l = 1; l <= nMon; ++l) roles.monomers.push_back({name("M", l), name("S", l)});
    roles.exchangeAgents = {"XA1", "XA2"};
    roles.transferAgents = {"TA1", "TA2"};
    roles.terminatingAgents = {"KA1", "KA2"};

    auto& rx = c.reactions;
    const std::int64_t yield[2][2] = {{4, 2}, {2, 1}};
    for (int i = 0; i < 2; ++i) {
        for (int j = 0; j < 2; ++j) {
            auto r = reaction(ReactionType::InitDissoc, 1.0e-3);
            r.associatedInitiator = roles.associatedInitiators[i];
            r.initiator = roles.initiators[j];
            r.initiatorYield = yield[i][j];
            rx.push_back(r);
        }
    }
    for (std::int64_t m = 1; m <= nSite; ++m) {
        for (const auto& j : roles.initiators) {
            for (const auto& ci : roles.coInitiators) {
                auto r = reaction(ReactionType::IonFormation, 0.1);
                r.site = m;
                r.initiator = j;
                r.coInitiator = ci;
                rx.push_back(r);
            }
            for (const auto& mon : roles.monomers) {
                auto r = reaction(ReactionType::DirectInitiation, 1.0);
                r.site = m;
                r.initiator = j;
                r.monomer = mon.monomer;
                rx.push_back(r);
            }
        }
        for (const auto& mon : roles.monomers) {
            for (ReactionType t : {ReactionType::InitiationP0, ReactionType::InitiationPT0}) {
                auto r = reaction(t, 10.0);
                r.site = m;
                r.monomer = mon.monomer;
                rx.push_back(r);
            }
        }
        for (const auto& end : roles.monomers) {
            const std::string& seg = end.segment;
            for (const auto& mon : roles.monomers) {
                for (ReactionType t : {ReactionType::Propagation, ReactionType::TransferToMonomer}) {
                    auto r = reaction(t, t == ReactionType::Propagation ? 1.0e3 : 1.0e-2);
                    r.site = m;
                    r.segment = seg;
                    r.monomer = mon.monomer;
                    rx.push_back(r);
                }
                for (std::int64_t b = 1; b <= nSite; ++b) {
                    auto r = reaction(ReactionType::TransferToMonomerSite, 1.0e-3);
                    r.site = m;
                    r.segment = seg;
                    r.toSite = b;
                    r.monomer = mon.monomer;
                    rx.push_back(r);
                }
            }
            for (ReactionType t :
                 {ReactionType::Association, ReactionType::SpontaneousTransfer, ReactionType::TerminationCion}) {
                auto r = reaction(t, 1.0e-2);
                r.site = m;
                r.segment = seg;
                rx.push_back(r);
            }
            for (std::int64_t b = 1; b <= nSite; ++b) {
                auto r = reaction(ReactionType::SiteConversion, 1.0e-2);
                r.site = m;
                r.segment = seg;
                r.toSite = b;
                r.withCion = (m + b) % 2 == 0;
                rx.push_back(r);
                for (const auto& g : roles.exchangeAgents) {
                    auto x = reaction(ReactionType::AgentSiteConversion, 10.0);
                    x.site = m;
                    x.segment = seg;
                    x.toSite = b;
                    x.agent = g;
                    x.formsP0 = (m + b) % 2 == 1;
                    rx.push_back(x);
                }
                for (const auto& other : roles.monomers) {
                    auto x = reaction(ReactionType::EndExchange, 1.0e2);
                    x.site = m;
                    x.segment = seg;
                    x.partnerSite = b;
                    x.partnerSegment = other.segment;
                    rx.push_back(x);
                }
            }
            for (const auto& g : roles.transferAgents) {
                auto r = reaction(ReactionType::TransferToAgent, 0.1);
                r.site = m;
                r.segment = seg;
                r.agent = g;
                r.agentOrder = 0.5;
                rx.push_back(r);
            }
            for (const auto& g : roles.terminatingAgents) {
                auto r = reaction(ReactionType::TerminationAgent, 10.0);
                r.site = m;
                r.segment = seg;
                r.agent = g;
                rx.push_back(r);
            }
        }
    }

    // One liquid of 1 m^3 at 0.1 m^3/kmol with every component present.
    auto& st = c.stream;
    st.temperature = 330.0;
    for (const auto& comp : c.components) st.amounts.push_back({comp.name, 1.0});
    st.phases[1].fraction = 1.0;
    st.phases[1].volume = 1.0;
    st.phases[1].molarVolume = 0.1;
    const auto nPolySeg = nMon;
    for (const auto& attr : c.polymer.attributes) {
        const auto len = tl::attributeLength(*tl::attributeShape(attr), nPolySeg, nSite);
        std::vector<double> v(static_cast<std::size_t>(len));
        for (std::size_t k = 0; k < v.size(); ++k) v[k] = 1.0e-3 * (1.0 + 0.1 * static_cast<double>(k));
        st.attributes.push_back({"POLY", attr, v});
    }
    for (const auto& j : roles.initiators)
        for (const auto& attr : tl::initiatorAttributes())
            st.attributes.push_back({j, attr, std::vector<double>(static_cast<std::size_t>(nSite), 1.0e-5)});
    return c;
}

/// The compositions packed as a host hands them over: the components present in any phase.
struct Packed {
    std::vector<std::int64_t> packing1;
    std::int64_t packing2 = 0;
    std::vector<double> x[4];

    explicit Packed(const sh::KineticsCall& call)
    {
        for (std::int64_t c = 1; c <= call.componentCount; ++c) {
            bool present = false;
            for (const auto& ph : call.phases) {
                const auto at = static_cast<std::size_t>(c - 1);
                if (at < ph.moleFractions.size() && ph.moleFractions[at] != 0.0) present = true;
            }
            if (present) packing1.push_back(c);
        }
        packing2 = static_cast<std::int64_t>(packing1.size());
        for (int p = 0; p < 4; ++p) {
            for (auto c : packing1) {
                const auto at = static_cast<std::size_t>(c - 1);
                x[p].push_back(at < call.phases[p].moleFractions.size() ? call.phases[p].moleFractions[at] : 0.0);
            }
            if (x[p].empty()) x[p].push_back(0.0);
        }
    }
};

/// The benchmark case laid out once, the library opened and a first call made through the
/// stand-in's own path, which must give rates and no message.
struct Prepared {
    tl::LaidCase laid;
    sh::Library lib;
    std::string error;
};

Prepared prepare(std::int64_t nSite, std::int64_t nMon)
{
    sh::Host& host = sh::Host::instance();
    Prepared p{tl::layCase(benchCase(nSite, nMon)), sh::Library::open(QELT_LIBRARY_PATH), {}};
    p.lib.irxnio();
    host.clearLog();
    p.laid.call.invoke(p.lib);
    if (!host.messageLines().empty()) p.error = "the library reported: " + host.messageLines().front();
    bool anyRate = false;
    for (double r : p.laid.call.componentRates) anyRate = anyRate || r != 0.0;
    if (!anyRate && p.error.empty()) p.error = "the call gave no component rates";
    return p;
}

/// The call's arguments as the library's kinetics entry receives them.
qelt::IoniArgs ioniArgs(sh::KineticsCall& k, const Packed& pk)
{
    qelt::IoniArgs a;
    a.streamVector = k.stream.data();
    a.componentCount = &k.componentCount;
    a.componentRates = k.componentRates.data();
    a.paragraphId = &k.paragraphId;
    a.attributeRateCount = &k.attributeRateCount;
    a.attributeRates = k.attributeRates.data();
    a.intWork = k.intWork.data();
    a.realWork = k.realWork.data();
    a.polymerIndex = &k.polymerIndex;
    a.packing1 = pk.packing1.data();
    a.packing2 = &pk.packing2;
    for (int p = 0; p < 4; ++p) {
        a.volume[p] = &k.phases[p].volume;
        a.fraction[p] = &k.phases[p].fraction;
        a.composition[p] = pk.x[p].data();
        a.molarVolume[p] = &k.phases[p].molarVolume;
    }
    return a;
}

/// What the model body hands to the rate engine, kept by a body that runs the library's own.
qelt::BodyArgs* engineArgs = nullptr;
void keepingBody(qelt::BodyArgs& b)
{
    qelt::modelBody(b);
    *engineArgs = b;
}

/// The work arrays exactly as the kinetics call hands them to the rate engine: the library's
/// kinetics entry run once in this process on the laid-out case, its arguments to the engine
/// kept. The arrays are the call's own.
qelt::BodyArgs callEngineArgs(Prepared& p, const Packed& pk)
{
    qelt::BodyArgs kept;
    engineArgs = &kept;
    qelt::kineticsEntry(ioniArgs(p.laid.call, pk), keepingBody);
    engineArgs = nullptr;
    return kept;
}

void BM_Ioni(benchmark::State& state)
{
    sh::Host& host = sh::Host::instance();
    Prepared p = prepare(state.range(0), state.range(1));
    if (!p.error.empty()) {
        state.SkipWithError(p.error.c_str());
        return;
    }
    sh::KineticsCall& k = p.laid.call;
    const sh::Library& lib = p.lib;
    Packed pk(k);
    auto& ph = k.phases;
    const std::int64_t before = qelt::bench::allocationCount();
    for (auto _ : state) {
        lib.ioni(k.stream.data(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                 nullptr, &k.componentCount, nullptr, k.componentRates.data(), nullptr, &k.paragraphId,
                 &k.attributeRateCount, k.attributeRates.data(), nullptr, nullptr, nullptr, nullptr, &ph[0].volume,
                 &ph[1].volume, &ph[2].volume, &ph[3].volume, nullptr, k.intWork.data(), k.realWork.data(), nullptr,
                 nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &k.polymerIndex, pk.packing1.data(),
                 &pk.packing2, &ph[0].fraction, &ph[1].fraction, &ph[2].fraction, &ph[3].fraction, pk.x[0].data(),
                 pk.x[1].data(), pk.x[2].data(), pk.x[3].data(), &ph[0].molarVolume, &ph[1].molarVolume,
                 &ph[2].molarVolume, &ph[3].molarVolume);
        benchmark::DoNotOptimize(k.componentRates.data());
        benchmark::ClobberMemory();
        host.clearLog();  // the stand-in logs every host service call; keep its log short
    }
    state.counters["allocs"] = benchmark::Counter(static_cast<double>(qelt::bench::allocationCount() - before),
                                                  benchmark::Counter::kAvgIterations);
}

/// Runs run(prepared case, the engine's arguments of its call) for the benchmark's size, or
/// skips the benchmark when the case gives no rates.
template <class Run>
void withCallEngine(benchmark::State& state, Run run)
{
    Prepared p = prepare(state.range(0), state.range(1));
    if (!p.error.empty()) {
        state.SkipWithError(p.error.c_str());
        return;
    }
    const Packed pk(p.laid.call);
    run(p, callEngineArgs(p, pk));
}

/// One engine call per iteration on the arguments b.
void timeEngine(benchmark::State& state, const qelt::BodyArgs& b)
{
    const std::int64_t before = qelt::bench::allocationCount();
    for (auto _ : state) {
        b.ws.compRate.fill(0.0);  // the caller's part: compRate arrives cleared
        qelt::rateEngine(b.ws);
        benchmark::DoNotOptimize(b.ws.compRate.data());
        benchmark::ClobberMemory();
    }
    state.counters["allocs"] = benchmark::Counter(static_cast<double>(qelt::bench::allocationCount() - before),
                                                  benchmark::Counter::kAvgIterations);
}

/// The arithmetic floor of one engine call: its operations, counted, at the processor's speed
/// (floor_bench.cpp).
void floorOf(benchmark::State& state, const Prepared& p, const qelt::BodyArgs& b)
{
    const qelt::Counts& n = b.counts;
    qelt::bench::CallInputs in;
    in.ncc = n.ncc;
    in.nSite = n.nSite;
    in.nPolySeg = n.nPolySeg;
    in.nAssocInit = n.nAssocInit;
    in.nInit = n.nInit;
    in.nCoInit = n.nCoInit;
    in.nMon = n.nMon;
    in.nSeg = n.nSeg;
    in.nExchAgent = n.nExchAgent;
    in.nTransAgent = n.nTransAgent;
    in.nTermAgent = n.nTermAgent;
    in.pointerWords = p.laid.call.subArrayStart.data();
    in.intWork = p.laid.call.intWork;
    in.realWork = p.laid.call.realWork;
    in.temperature = b.ws.temperature;
    in.polymerMolWeight = b.ws.polymerMolWeight;
    in.siteCouplingFlag = b.ws.siteCouplingFlag;
    qelt::bench::runFloor(state, qelt::bench::countEngineOps(in));
}

/// The rate engine alone on the kinetics call's own case and work arrays (BM_Ioni's engine).
void BM_CallEngine(benchmark::State& state)
{
    withCallEngine(state, [&](const Prepared&, const qelt::BodyArgs& b) { timeEngine(state, b); });
}

/// The arithmetic floor of BM_CallEngine.
void BM_CallFloor(benchmark::State& state)
{
    withCallEngine(state, [&](const Prepared& p, const qelt::BodyArgs& b) { floorOf(state, p, b); });
}

void callSizes(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"nSite", "nMon"})->Args({1, 1})->Args({2, 2})->Args({4, 4})->Args({8, 8});
}

BENCHMARK(BM_Ioni)->Apply(callSizes);
BENCHMARK(BM_CallEngine)->Apply(callSizes);
BENCHMARK(BM_CallFloor)->Apply(callSizes);

}  // namespace
