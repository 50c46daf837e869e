// The kinetics routine works in place on the host's arrays: a full call, with the rate
// engine and the rate assembly, asks the free store for nothing.
#include <vector>

#include "abi/abi_support.h"
#include "support/heap_watch.h"  // the program's allocation counter

namespace qelt::abitest {
namespace {

class ModelBodyHeap : public HostTest {};

TEST_F(ModelBodyHeap, FullCallAllocatesNothing)
{
    lib.irxnio();
    host().setEpsilon(1e-12);
    const std::int64_t buli = host().addComponent("BULI", 64.0);
    const std::int64_t sty = host().addComponent("STY", 104.0);
    const std::int64_t seg = host().addComponent("STY-SEG", 104.0);
    const std::int64_t ps = host().addComponent("PS", 1000.0, true);
    host().definePolymer({seg}, 2);
    for (const char* n : {"MWN", "LSEFLOW", "LSSFLOW", "SSFLOW", "SZMOM", "SSMOM", "LSSMOM", "DYADFLOW"})
        host().addAttribute(ps, n, std::string(n) == "MWN" || std::string(n) == "DYADFLOW" ? 1 : 2);
    for (const char* n : {"P0FLOW", "PT0FLOW", "CIONFLOW"}) host().addAttribute(buli, n, 2);

    simhost::ReactionSet set;
    set.inits = {buli};
    set.monomers = {sty};
    set.segments = {seg};
    set.polymer = ps;
    host().setTableElement(set, "propagation", "k0", 1, seg, sty, 100.0);
    host().setTableElement(set, "propagation", "Tref", 1, seg, sty, 300.0);
    host().setTableElement(set, "direct-initiation", "k0", 2, buli, sty, 1.0);
    host().setTableElement(set, "direct-initiation", "Tref", 2, buli, sty, 300.0);
    set.endExchange = {{1, seg, 2, seg, 1.0, 0.0, 300.0}};
    auto call = host().newCall(host().layParagraph(set));
    call.setTemperature(330.0);
    call.phases[1] = {1.0, 2.0, 0.5, {0.01, 0.1, 0.0, 0.05}};
    call.setFlow(buli, 0.001);
    call.setFlow(sty, 0.1);
    call.setFlow(ps, 0.01);
    call.setAttribute(ps, "LSEFLOW", 1, 0.001);

    // The host's side of the call, prepared beforehand: identity packing.
    std::vector<std::int64_t> packing1 = {1, 2, 3, 4};
    std::int64_t packing2 = 4;
    std::vector<double> packed[4];
    for (int p = 0; p < 4; ++p) {
        packed[p] = call.phases[p].moleFractions;
        packed[p].resize(4, 0.0);
    }
    auto ioni = [&] {
        lib.ioni(call.stream.data(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                 nullptr, &call.componentCount, nullptr, call.componentRates.data(), nullptr, &call.paragraphId,
                 &call.attributeRateCount, call.attributeRates.data(), nullptr, nullptr, nullptr, nullptr,
                 &call.phases[0].volume, &call.phases[1].volume, &call.phases[2].volume, &call.phases[3].volume,
                 nullptr, call.intWork.data(), call.realWork.data(), nullptr, nullptr, nullptr, nullptr, nullptr,
                 nullptr, nullptr, &call.polymerIndex, packing1.data(), &packing2, &call.phases[0].fraction,
                 &call.phases[1].fraction, &call.phases[2].fraction, &call.phases[3].fraction, packed[0].data(),
                 packed[1].data(), packed[2].data(), packed[3].data(), &call.phases[0].molarVolume,
                 &call.phases[1].molarVolume, &call.phases[2].molarVolume, &call.phases[3].molarVolume);
    };
    // A first call lets the stand-in's service log reach its size; clearing keeps its room.
    ioni();
    ASSERT_TRUE(host().messageLines().empty());
    host().clearLog();

    EXPECT_EQ(testing::heap::allocationsDuring(ioni), 0);
    EXPECT_TRUE(host().messageLines().empty());
    EXPECT_LT(call.componentRates[static_cast<std::size_t>(sty - 1)], 0.0);  // the call did its work
}

}  // namespace
}  // namespace qelt::abitest
