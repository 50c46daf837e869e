// One kinetics call through the whole road: propagation of a single monomer on one site
// type, its rate back at the host with the phase volume and the polymer's mass balance.
#include <vector>

#include "abi/abi_support.h"

namespace qelt::abitest {
namespace {

class ModelBodyRates : public HostTest {};

TEST_F(ModelBodyRates, PropagationConsumesMonomerAndBuildsPolymerMass)
{
    lib.irxnio();
    host().setEpsilon(1e-12);
    const std::int64_t sty = host().addComponent("STY", 104.0);
    const std::int64_t seg = host().addComponent("STY-SEG", 104.0);
    const std::int64_t ps = host().addComponent("PS", 1000.0, true);
    host().definePolymer({seg}, 1);
    for (const char* n : {"LSEFLOW", "LSSFLOW", "SSFLOW", "SZMOM"}) host().addAttribute(ps, n, 1);

    simhost::ReactionSet set;
    set.monomers = {sty};
    set.segments = {seg};
    set.polymer = ps;
    set.phaseOption = 2;
    // kp = 100 m^3/(kmol s) at every temperature (E = 0).
    host().setTableElement(set, "propagation", "k0", 1, seg, sty, 100.0);
    host().setTableElement(set, "propagation", "Tref", 1, seg, sty, 300.0);
    auto call = host().newCall(host().layParagraph(set));
    call.setTemperature(330.0);

    // Liquid: beta 1, V 2 m^3, Vm 0.5 m^3/kmol, x(STY) 0.1 -> C(STY) = 0.2 kmol/m^3.
    // Polymer: flow 0.01, x 0.05 -> s = 5; D = 0.5; LSEFLOW 0.001 -> L = 5 x 0.001 / 0.5 = 0.01.
    call.phases[1] = {1.0, 2.0, 0.5, {0.1, 0.0, 0.05}};
    call.setFlow(sty, 0.1);
    call.setFlow(ps, 0.01);
    call.setAttribute(ps, "LSEFLOW", 1, 0.001);
    call.invoke(lib);

    // Monomer: -kp C L = -100 x 0.2 x 0.01 = -0.2 per m^3, times V = 2: -0.4 kmol/s.
    EXPECT_DOUBLE_EQ(call.componentRates[static_cast<std::size_t>(sty - 1)], -0.4);
    // Polymer (no MWN, so its own molecular weight): 0.2 x 104 / 1000 per m^3, times 2.
    EXPECT_DOUBLE_EQ(call.componentRates[static_cast<std::size_t>(ps - 1)], 0.0416);
    EXPECT_EQ(call.componentRates[static_cast<std::size_t>(seg - 1)], 0.0);
    // Mass is conserved.
    EXPECT_NEAR(-0.4 * 104.0 + call.componentRates[static_cast<std::size_t>(ps - 1)] * 1000.0, 0.0, 1e-12);
}

}  // namespace
}  // namespace qelt::abitest
