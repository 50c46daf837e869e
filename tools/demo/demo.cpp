// The library driven the way a process simulator drives it: loaded by file name and called
// through its exported names, with the project's host stand-in providing the host: components, a polymer with one site
// type, a reaction paragraph for the anionic polymerization of styrene initiated by n-butyllithium in cyclohexane, then
// the host's questions and one kinetics call. The rate parameters are illustrative, not measured.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "qelt/simhost.h"

namespace {

using qelt::simhost::Host;
using qelt::simhost::KineticsCall;
using qelt::simhost::Library;
using qelt::simhost::ReactionSet;

void printMessages(Host& host)
{
    for (const std::string& line : host.messageLines()) {
        std::string l = line;
        l.erase(l.find_last_not_of(' ') + 1);
        std::printf("  | %s\n", l.c_str());
    }
    host.clearLog();
}

int run(const std::string& libraryPath)
{
    Host& host = Host::instance();
    host.reset();
    const Library lib = Library::open(libraryPath);

    const auto buli = host.addComponent("BULI", 64.06);
    const auto sty = host.addComponent("STY", 104.15);
    const auto stySeg = host.addComponent("STY-SEG", 104.15);
    const auto solvent = host.addComponent("CYCLOHEX", 84.16);
    const auto ps = host.addComponent("PS", 104.15, true);
    const std::int64_t nSite = 1;
    host.definePolymer({stySeg}, nSite);

    // The polymer's attributes (one segment type, one site type) and the initiator's.
    for (const char* name : {"SFLOW", "ZMOM", "LSEFLOW", "LSSFLOW", "SZMOM", "SSFLOW", "MWN"})
        host.addAttribute(ps, name, 1);
    for (const char* name : {"P0FLOW", "PT0FLOW", "CIONFLOW"}) host.addAttribute(buli, name, nSite);

    ReactionSet set;
    set.inits = {buli};
    set.monomers = {sty};
    set.segments = {stySeg};
    set.polymer = ps;
    set.phaseOption = 2;  // the total liquid
    // Illustrative constants at 323.15 K [m^3/(kmol s)], no temperature dependence (E = 0).
    host.setTableElement(set, "direct-initiation", "k0", 1, buli, sty, 2.0e-2);
    host.setTableElement(set, "direct-initiation", "Tref", 1, buli, sty, 323.15);
    host.setTableElement(set, "propagation", "k0", 1, stySeg, sty, 1.0);
    host.setTableElement(set, "propagation", "Tref", 1, stySeg, sty, 323.15);
    const std::int64_t paragraph = host.layParagraph(set);

    std::printf("QELT demo: anionic styrene / n-butyllithium in cyclohexane, host stand-in\n");
    std::printf("(illustrative rate constants)\n\n");

    lib.irxnio();
    std::printf("slot table: polymer at word %lld, segment list at word %lld, phase option at word %lld\n",
                static_cast<long long>(lib.crxnio[10]), static_cast<long long>(lib.crxnio[12]),
                static_cast<long long>(lib.crxnio[155]));

    std::printf("\ncomponents taking part in the reaction set:\n");
    const std::int64_t base = host.integerBlockBase(paragraph);
    for (std::int64_t c = 1; c <= host.componentCount(); ++c) {
        std::int64_t takesPart = 0;
        lib.iopack(&base, nullptr, &c, &takesPart);
        std::printf("  %-9s %s\n", host.componentName(c).c_str(), takesPart == 1 ? "yes" : "no");
    }

    std::printf("\npolymer attributes the model accounts for itself (flag 0):\n");
    const std::vector<std::string> names = {"SFLOW", "ZMOM", "SMOM", "LSEFLOW", "SSFLOW", "MWN"};
    for (std::size_t k = 0; k < names.size(); ++k) {
        const std::int64_t keyA = 1, keyB = static_cast<std::int64_t>(k) + 1;
        host.defineAttributeKey(keyA, ps, keyB, names[k]);
        std::int64_t flag = 1;
        lib.iocapk(nullptr, nullptr, &keyA, nullptr, &ps, &keyB, &flag);
        std::printf("  %-8s %lld\n", names[k].c_str(), static_cast<long long>(flag));
    }

    std::printf("\nrequired-attribute check:\n");
    lib.zrxnio(host.integerBlock(paragraph));
    if (host.messageLines().empty()) std::printf("  the polymer carries every required attribute\n");
    printMessages(host);

    // One kinetics call: 1 m^3 of liquid at 323.15 K, 1 mol% initiator, 10 mol% styrene,
    // no chains yet.
    KineticsCall call = host.newCall(paragraph);
    call.setTemperature(323.15);
    call.setFlow(buli, 0.01);
    call.setFlow(sty, 0.1);
    call.setFlow(solvent, 0.89);
    KineticsCall::Phase& liquid = call.phases[1];
    liquid.fraction = 1.0;
    liquid.volume = 1.0;
    liquid.molarVolume = 0.108;
    liquid.moleFractions[static_cast<std::size_t>(buli - 1)] = 0.01;
    liquid.moleFractions[static_cast<std::size_t>(sty - 1)] = 0.1;
    liquid.moleFractions[static_cast<std::size_t>(solvent - 1)] = 0.89;
    call.invoke(lib);

    std::printf("\nkinetics call, component generation rates [kmol/s]:\n");
    for (std::int64_t c = 1; c <= host.componentCount(); ++c)
        std::printf("  %-9s % .6e\n", host.componentName(c).c_str(),
                    call.componentRates[static_cast<std::size_t>(c - 1)]);
    std::printf("attribute rates:\n");
    for (std::int64_t c = 1; c <= host.componentCount(); ++c)
        for (const auto& [name, length] : host.attributes(c))
            for (std::int64_t k = 1; k <= length; ++k)
                std::printf("  %-9s %-8s %lld % .6e\n", host.componentName(c).c_str(), name.c_str(),
                            static_cast<long long>(k), call.attributeRate(c, name, k));
    if (!host.messageLines().empty()) std::printf("host messages:\n");
    printMessages(host);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    try {
        return run(argc > 1 ? argv[1] : QELT_DEMO_LIBRARY);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qelt_demo: %s\n", e.what());
        return 1;
    }
}
