// The distribution's moments against the kinetics library's moment attributes on short batch
// runs: the batch reactor calls the built libqelt.so through its exports, and at every
// right-hand side the distribution reads the reactor's temperature, volume and concentrations.
// With one segment type every chain of a site type carries the site's moments, which is what the
// library's balances assume, so chains, segments and second moments agree to the integration's
// accuracy while every chain lies in the exact range of the grid.
#include "balance.h"
#include "batch_fixture.h"
#include "mechanism_from_case.h"
#include "stiff_integrator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace qelt::simulate::distribution::testing {
namespace {

using distribution::ChainLengthBalance;
using simulate::testing::directInitiation;
using simulate::testing::index;
using simulate::testing::makeReactor;
using simulate::testing::propagation;
using simulate::testing::reaction;
using simulate::testing::setAmount;
using simulate::testing::styreneCase;

// One batch run to compare. The case is built by a function, so the test list holds only recipes
// and each test makes its own fresh case. The name becomes part of the test's name and must be
// unique, and the test body compares it with "Coupling", so renaming that entry changes what is
// asserted.
struct LibraryCase {
    const char* name;
    std::function<tool::Case()> build;
    double until;  // [s]
};

// Works on its own copy of the reaction, so the result can be built in one expression. Site types
// are counted from 1 here, while the balance counts them from 0.
tool::Reaction withSegment(tool::Reaction r, std::int64_t site = 1)
{
    r.site = site;
    r.segment = "seg-styrene";
    r.monomer = "styrene";
    return r;
}

// Styrene in cyclohexane with an alkyllithium, 1 m^3 of liquid at 50 degC, plus a transfer
// agent and a terminating agent that the families below may use.
tool::Case baseCase()
{
    // The third number of each added component is molar mass over density, a molar volume: 92.14 /
    // 867 is about 0.106 m^3/kmol.
    tool::Case c = styreneCase();
    c.components.push_back({"toluene", 92.14, 92.14 / 867.0, {}});
    c.components.push_back({"methanol", 32.04, 32.04 / 792.0, {}});
    c.roles.transferAgents = {"toluene"};
    c.roles.terminatingAgents = {"methanol"};
    // With 1.0 kmol of monomer to 0.01 kmol of initiator, full conversion with one chain per
    // initiator gives 100 segments per chain on average. This ratio keeps the chains short;
    // raising it pushes them towards the widening bins, where the comparison is no longer exact.
    setAmount(c, "BuLi", 0.01);
    setAmount(c, "styrene", 1.0);
    setAmount(c, "cyclohexane", 8.0);
    return c;
}

std::vector<LibraryCase> libraryCases()
{
    using tool::ReactionType;
    std::vector<LibraryCase> cases;
    cases.push_back({"SlowInitiationTransferAndTermination",
                     [] {
                         tool::Case c = baseCase();
                         setAmount(c, "toluene", 0.05);
                         setAmount(c, "methanol", 2e-4);
                         tool::Reaction tr = withSegment(reaction(ReactionType::TransferToAgent, 0.02));
                         tr.agent = "toluene";
                         tool::Reaction te = withSegment(reaction(ReactionType::TerminationAgent, 5.0));
                         te.agent = "methanol";
                         tool::Reaction pt0 = withSegment(reaction(ReactionType::InitiationPT0, 2.0));
                         tool::Reaction trm = withSegment(reaction(ReactionType::TransferToMonomer, 2e-4));
                         // Initiation is given an activation energy and a reference temperature
                         // away from the batch's 323 K, so agreement also requires both sides to
                         // correct the rate constant for temperature alike.
                         tool::Reaction ki = directInitiation("BuLi", "styrene", 0.002);
                         ki.forward.E = 3e7;
                         ki.Tref = 330.0;
                         // The assignment replaces the whole reaction list, so nothing that came
                         // with the base case takes part.
                         c.reactions = {ki, propagation("seg-styrene", "styrene", 0.2), tr, te, pt0, trm};
                         return c;
                     },
                     600.0});
    cases.push_back(
        {"ChainEndAssociation",
         [] {
             tool::Case c = baseCase();
             // The forward over the reverse constant is 50 / 0.2 = 250 m^3/kmol. At chain ends
             // near 0.01 kmol/m^3 the product is about 2.5, of order one, so neither free nor
             // associated ends are negligible in the comparison.
             tool::Reaction a = withSegment(reaction(ReactionType::Association, 50.0));
             a.reverse.k0 = 0.2;
             c.reactions = {directInitiation("BuLi", "styrene", 0.05), propagation("seg-styrene", "styrene", 0.2), a};
             return c;
         },
         600.0});
    cases.push_back(
        {"Coupling",
         [] {
             tool::Case c = baseCase();
             // Both partners and the product belong to site type 1, so the joined chains stay in
             // the moments of the one site that is compared.
             tool::Reaction k = reaction(ReactionType::Coupling, 0.5);
             k.partnerSite = 1;
             k.toSite = 1;
             c.reactions = {directInitiation("BuLi", "styrene", 0.5), propagation("seg-styrene", "styrene", 0.05), k};
             return c;
         },
         300.0});
    cases.push_back({"TwoSiteTypes",
                     [] {
                         tool::Case c = baseCase();
                         c.polymer.nSite = 2;
                         // Ends pass from site 1 to site 2 and back. Taken as first order, the
                         // exchange relaxes in about 1 / (0.01 + 0.004) = 71 s, well within the
                         // 400 s of the run, so both sites hold chains to compare.
                         tool::Reaction conv = withSegment(reaction(ReactionType::SiteConversion, 0.01));
                         conv.toSite = 2;
                         conv.reverse.k0 = 0.004;
                         tool::Reaction p2 = propagation("seg-styrene", "styrene", 0.6);
                         p2.site = 2;
                         tool::Reaction t2 = withSegment(reaction(ReactionType::TransferToMonomer, 1e-3), 2);
                         c.reactions = {directInitiation("BuLi", "styrene", 0.05),
                                        propagation("seg-styrene", "styrene", 0.2), p2, conv, t2};
                         return c;
                     },
                     400.0});
    return cases;
}

class LibraryMoments : public ::testing::TestWithParam<LibraryCase> {};

// Reactor and distribution are integrated as one state vector, so both see the same time steps.
// The link runs one way: the distribution reads the reactor's state, and the reactor never reads
// the distribution. A difference in the moments therefore does not feed back into the
// concentrations.
TEST_P(LibraryMoments, DistributionMomentsAgreeWithTheLibrarysAttributes)
{
    const tool::Case c = GetParam().build();
    tool::ReactorSettings fixed;
    fixed.volume = 1.0;
    auto reactor = makeReactor(c, fixed);
    // The first message is read only when the assertion fails, that is, when there is one.
    ASSERT_TRUE(reactor->libraryMessages().empty()) << reactor->libraryMessages().front();
    ChainLengthBalance balance(mechanismFromCase(c));
    // Guards the set-up: the balance must see coupling in the coupling case and in no other.
    ASSERT_EQ(balance.coupling(), std::string(GetParam().name) == "Coupling");

    const auto comp = [&](const std::string& name) { return index(c, name); };
    const auto group = [&](const std::vector<std::string>& names) {
        std::vector<std::int64_t> v;
        for (const auto& n : names) v.push_back(comp(n));
        return v;
    };
    // The balance receives concentrations by position, so these index lists keep the order of the
    // case's role lists.
    const auto inits = group(c.roles.initiators), trans = group(c.roles.transferAgents),
               term = group(c.roles.terminatingAgents);
    std::vector<std::int64_t> mons;
    for (const auto& m : c.roles.monomers) mons.push_back(comp(m.monomer));
    const std::size_t nSite = balance.mechanism().nSite, nR = reactor->initialState().size();
    const std::int64_t poly = comp(c.polymer.component);

    // The first nR entries are the reactor's, the rest the distribution's, which starts without
    // chains. Every later split of the state relies on this order.
    std::vector<double> y0 = reactor->initialState();
    const auto empty = balance.emptyState();
    y0.insert(y0.end(), empty.begin(), empty.end());
    // The width passed after the right-hand side covers the larger of the reactor's block and the
    // distance between neighbouring bins, which is one entry per slot. The tolerances are far
    // tighter than the 1e-6 allowed in the comparison, so integration error does not decide the
    // result.
    StiffIntegrator solver(
        0.0, y0,
        [&](double t, std::span<const double> y, std::span<double> dy) {
            const auto yr = y.first(nR);
            reactor->derivative(t, yr, dy.first(nR));
            const double V = reactor->volume(yr);
            const auto conc = [&](const std::vector<std::int64_t>& ks) {
                std::vector<double> v;
                for (auto k : ks) v.push_back(reactor->amount(yr, k) / V);
                return v;
            };
            // The reactor state only views these vectors and the three below, so they must live
            // until the balance's derivative has been called.
            const auto I = conc(inits), M = conc(mons), S = conc(trans), X = conc(term);
            std::vector<double> p0(nSite), pt0(nSite), cion(nSite);
            for (std::size_t m = 0; m < nSite; ++m) {  // the last initiator's, as the library reads them
                const auto k = static_cast<std::int64_t>(m + 1);
                // The attributes are amounts per site type, numbered from 1; dividing by the
                // volume gives the concentrations the balance expects. The case must name at least
                // one initiator.
                p0[m] = reactor->attribute(yr, inits.back(), "P0FLOW", k) / V;
                pt0[m] = reactor->attribute(yr, inits.back(), "PT0FLOW", k) / V;
                cion[m] = reactor->attribute(yr, inits.back(), "CIONFLOW", k) / V;
            }
            ReactorState s;
            s.temperature = reactor->temperature(t);
            s.volume = V;
            s.initiators = I, s.monomers = M, s.transferAgents = S, s.terminatingAgents = X;
            s.p0 = p0, s.pt0 = pt0, s.cion = cion;
            s.concentrationFloor = 1e-15;  // the stand-in's threshold, as the library applies it
            balance.derivative(s, y.subspan(nR), dy.subspan(nR));
        },
        static_cast<long>(std::max(nR, balance.slots())) + 1, 1e-10, 1e-18);
    solver.advanceTo(GetParam().until);
    const auto y = solver.state();
    const auto yr = std::span<const double>(y).first(nR), yd = std::span<const double>(y).subspan(nR);
    // Chains piling up at the end of the grid would distort the moments. The absolute value also
    // catches a share the integrator has taken below zero.
    ASSERT_LT(std::abs(balance.lastBinShare(yd)), 1e-12);

    const auto attr = [&](const char* name, std::size_t m) {
        return reactor->attribute(yr, poly, name, static_cast<std::int64_t>(m + 1));
    };
    // The tolerance is relative to the library's value: 0.01 kmol of chains may differ by 1e-8. If
    // the library gives zero, only the tiny absolute term remains, so the module must give zero
    // too.
    const auto expectClose = [&](double module, double library, const char* what, std::size_t m) {
        EXPECT_NEAR(module, library, 1e-6 * std::abs(library) + 1e-300) << what << ", site " << m + 1;
    };
    double chains = 0;
    for (std::size_t m = 0; m < nSite; ++m) {
        // Segment index 0 covers all live chains of the site only because these cases have a
        // single segment type.
        const Moments total = balance.siteTotal(yd, m), live = balance.moments(yd, Population::Live, m, 0);
        chains += total.zeroth;
        expectClose(total.zeroth, attr("SZMOM", m), "site chains", m);
        expectClose(total.first, attr("SSFLOW", m), "site segments", m);
        expectClose(total.second, attr("SSMOM", m), "site second moment", m);
        expectClose(live.zeroth, attr("LSEFLOW", m), "live chains", m);
        expectClose(live.first, attr("LSSFLOW", m), "live segments", m);
        expectClose(live.second, attr("LSSMOM", m), "live second moment", m);
        if (balance.hasHeld()) {
            const Moments held = balance.moments(yd, Population::Held, m, 0);
            expectClose(held.zeroth, attr("DSEFLOW", m), "held ends", m);
            expectClose(held.first, attr("DSSFLOW", m), "held segments", m);
            expectClose(held.second, attr("DSSMOM", m), "held second moment", m);
        }
        if (balance.association()) {
            // Pairs have moments of their own because a pair's second moment cannot be summed from
            // its arms: arms of 2 and 4 segments give 4 + 16 = 20 singly, but 36 as one pair of 6.
            const Moments pairs = balance.pairMoments(yd, m);
            expectClose(pairs.zeroth, attr("ASEFLOW", m), "pairs", m);
            expectClose(pairs.first, attr("ASSFLOW", m), "pair segments", m);
            expectClose(pairs.second, attr("ASSMOM", m), "pair second moment", m);
        }
    }
    // Without this check a run that formed nothing would pass, zero agreeing with zero. The bound
    // is one percent of the 0.01 kmol of initiator charged.
    EXPECT_GT(chains, 1e-4);  // the run formed chains worth comparing
}

INSTANTIATE_TEST_SUITE_P(ShortBatches, LibraryMoments, ::testing::ValuesIn(libraryCases()),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace qelt::simulate::distribution::testing
