// Phase 4 of the rate engine: rates of the three species tracked per site type m,
//     cion   the counter-ion released by ion formation, direct initiation and site conversion,
//     p0     the initiating species formed by ion formation and given back by spontaneous
//            transfer and agent site conversion,
//     pt0    the species formed by transfer to a transfer agent,
// all in kmol/(m^3 s), assigned. Notation: C_j, C_c, C_l, C_g concentrations of initiator j,
// co-initiator c, monomer l, agent g; L(m,t) live ends of site m with end segment t.
//
// Two asymmetries are deliberate: in cionRate the ion-formation terms are scaled by the
// yield y = ionFormCionNum while the recombination's own cion factor stays a plain factor
// (not cion^y); in p0Rate the recombination carries cion whenever y is non-zero, whatever
// its value.
#include <cstdint>

#include "engine/phases.h"
#include "engine/species_layout.h"

namespace qelt::engine {

void siteSpeciesRates(const WorkArrays& e, const CallTables& tables)
{
    const auto& C = e.conc;
    const auto& L = e.liveEnd;

    const SpeciesOffsets o = speciesOffsets(e);
    const std::int64_t oInit = o.init, oCoInit = o.coInit, oMon = o.monomer, oExch = o.exchAgent;
    const std::int64_t oTrans = o.transAgent;

    for (std::int64_t m = 1; m <= e.nSite; ++m) {
        // cionRate(m).
        double rc = 0.0;
        // Step 1, ion formation at site m: y cion formed per forward step, y lost per
        // recombination with p0(m).
        for (std::int64_t j = 1; j <= e.nInit; ++j) {
            const double Cj = C(oInit + j);
            for (std::int64_t c = 1; c <= e.nCoInit; ++c) {
                const double y = static_cast<double>(e.ionFormCionNum(m, j, c));
                double forward = Cj * y * e.kIonForm(m, j, c);
                if (e.ionFormUsesCoInit(m, j, c) != 0) forward = forward * C(oCoInit + c);
                rc = rc + forward;
                if (y != 0.0) rc = rc - e.p0(m) * e.cion(m) * y * e.kIonRecomb(m, j, c);
            }
        }
        // Step 2, direct initiation of monomer l by initiator j at site m releases
        // initDirectCionNum cion.
        for (std::int64_t j = 1; j <= e.nInit; ++j) {
            const double Cj = C(oInit + j);
            for (std::int64_t l = 1; l <= e.nMon; ++l)
                rc = rc + static_cast<double>(e.initDirectCionNum(m, j, l)) * Cj * e.kInitDirect(m, j, l) * C(oMon + l);
        }
        // Step 3, spontaneous site conversion (a,t) -> (m,t) releases a cion of site m; the
        // reverse consumes it.
        for (std::int64_t a = 1; a <= e.nSite; ++a) {
            for (std::int64_t t = 1; t <= e.nSeg; ++t) {
                if (e.siteConvCionFlag(a, t, m) == 0) continue;
                rc = rc + e.kSiteConv(a, t, m) * L(a, t);
                rc = rc - e.cion(m) * e.kSiteConvRev(a, t, m) * L(m, t);
            }
        }
        // Step 4, termination of end (m,t) involving cion consumes a cion.
        for (std::int64_t t = 1; t <= e.nSeg; ++t)
            if (e.termCionFlag(m, t) != 0) rc = rc - e.cion(m) * e.kTermCion(m, t) * L(m, t);
        e.cionRate(m) = rc;

        // p0Rate(m).
        double rp = 0.0;
        // Step 1, ion formation at site m forms p0; recombination consumes it.
        for (std::int64_t j = 1; j <= e.nInit; ++j) {
            const double Cj = C(oInit + j);
            for (std::int64_t c = 1; c <= e.nCoInit; ++c) {
                double forward = e.kIonForm(m, j, c) * Cj;
                if (e.ionFormUsesCoInit(m, j, c) != 0) forward = forward * C(oCoInit + c);
                rp = rp + forward;
                double reverse = e.kIonRecomb(m, j, c) * e.p0(m);
                if (e.ionFormCionNum(m, j, c) != 0) reverse = reverse * e.cion(m);
                rp = rp - reverse;
            }
        }
        // Step 2, initiation of monomer l by p0 of site m consumes p0.
        for (std::int64_t l = 1; l <= e.nMon; ++l) rp = rp - e.kInitP0(m, l) * e.p0(m) * C(oMon + l);
        // Step 3, agent site conversion (m,t) -> (b,t) by exchange agent g releases a p0 of
        // site m; the reverse consumes it.
        for (std::int64_t b = 1; b <= e.nSite; ++b) {
            for (std::int64_t t = 1; t <= e.nSeg; ++t) {
                for (std::int64_t g = 1; g <= e.nExchAgent; ++g) {
                    if (e.agentConvP0Flag(m, t, b, g) == 0) continue;
                    rp = rp + L(m, t) * e.kAgentConv(m, t, b, g) * C(oExch + g);
                    rp = rp - e.p0(m) * L(b, t) * e.kAgentConvRev(m, t, b, g);
                }
            }
        }
        // Step 4, spontaneous transfer of end (m,t) gives back a p0.
        for (std::int64_t t = 1; t <= e.nSeg; ++t) rp = rp + e.kSpontTrans(m, t) * L(m, t);
        e.p0Rate(m) = rp;
    }

    // pt0Rate, in a loop of its own after all sites.
    e.pt0Rate.fill(0.0);
    for (std::int64_t m = 1; m <= e.nSite; ++m) {
        // Step 1, initiation of monomer l by pt0 of site m consumes pt0.
        for (std::int64_t l = 1; l <= e.nMon; ++l)
            e.pt0Rate(m) = e.pt0Rate(m) - e.kInitPT0(m, l) * e.pt0(m) * C(oMon + l);
        // Step 2, transfer of end (m,t) to transfer agent g forms pt0; only agents present
        // (C_g > 0) react, and no power is taken otherwise.
        for (std::int64_t g = 1; g <= e.nTransAgent; ++g) {
            const double Cg = C(oTrans + g);
            if (!(Cg > 0.0)) continue;
            for (std::int64_t t = 1; t <= e.nSeg; ++t)
                e.pt0Rate(m) = e.pt0Rate(m) + e.kTransAgent(m, t, g) * L(m, t) * tables.transAgentPower(m, t, g);
        }
    }
}

void siteSpeciesRates(const WorkArrays& e)
{
    const CallTables tables(e);
    siteSpeciesRates(e, tables);
}

}  // namespace qelt::engine
