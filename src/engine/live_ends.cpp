// Phase 5 of the rate engine: for every live end (m,t), site type m and end segment t,
//     liveEndRate(m,t)  F, the part of d L(m,t)/dt that is not first order in L(m,t):
//                       creation of ends and their moves between site types and end segments
//                       [kmol/(m^3 s)]; the first-order loss E*L is added later;
//     endLossCoef(m,t)  E <= 0, the first-order coefficient with which ends (m,t) turn into
//                       dead chains or give back p0/pt0 [1/s];
//     dEndRate(m,t), aEndRate(m,t)  what ASSOCIATION (or, when active, COUPLING) does to the
//                       D and A chain ends [kmol/(m^3 s)].
// Notation: L live ends, D = dEnd, A = aEnd; C_t, C_l monomer t or l (segment t belongs to
// monomer t), C_j initiator j, C_g agent g. "F += X" forms X first and then adds it.
//
// Each moving reaction enters F in one step as a loss of its source end and a gain of its
// target end. Agent powers come from the call's table (call_tables.h), read only for agents
// present (C_g > 0).
#include <cstdint>

#include "engine/coupling.h"
#include "engine/phases.h"
#include "engine/species_layout.h"

namespace qelt::engine {

void liveEndTerms(const WorkArrays& e, const CallTables& tables)
{
    const auto& C = e.conc;
    const auto& L = e.liveEnd;
    const auto& D = e.dEnd;
    const auto& A = e.aEnd;

    const SpeciesOffsets o = speciesOffsets(e);
    const std::int64_t oInit = o.init, oMon = o.monomer, oExch = o.exchAgent;
    const std::int64_t oTrans = o.transAgent, oTerm = o.termAgent;

    for (std::int64_t m = 1; m <= e.nSite; ++m) {
        for (std::int64_t t = 1; t <= e.nSeg; ++t) {
            const double Lmt = L(m, t);
            const double Ct = C(oMon + t);

            if (!e.siteCouplingFlag) {
                // Step 1, ASSOCIATION: two ends (m,t) form one D chain; D chains dissociate.
                e.dEndRate(m, t) = e.kAssoc(m, t) * Lmt * Lmt - e.kDissoc(m, t) * D(m, t);
                // Step 2: the A chains count the associated pairs, half the ends.
                e.aEndRate(m, t) = 0.5 * e.kAssoc(m, t) * Lmt * Lmt - e.kDissoc(m, t) * A(m, t);
            } else {
                // Step 3, COUPLING of ends (a,t) and (b,t) into site m replaces ASSOCIATION;
                // it adds to the cleared dEndRate and leaves aEndRate at zero.
                coupling::addDEnd(e, m, t);
            }

            // Loss coefficient E of end (m,t).
            // Step 4: spontaneous transfer and termination involving cion; with
            // termCionFlag 0 the termination is first order in L alone.
            double E = 0.0;
            if (e.termCionFlag(m, t) == 0)
                E = -(e.kSpontTrans(m, t) + e.kTermCion(m, t));
            else
                E = -e.kSpontTrans(m, t) - e.cion(m) * e.kTermCion(m, t);
            // Step 5: transfer to monomer l ends the chain (its new end is gained in step 10).
            for (std::int64_t l = 1; l <= e.nMon; ++l) E = E - e.kTransMon(m, t, l) * C(oMon + l);
            // Step 6: transfer to transfer agent g.
            for (std::int64_t g = 1; g <= e.nTransAgent; ++g) {
                const double Cg = C(oTrans + g);
                if (Cg > 0.0) E = E - tables.transAgentPower(m, t, g) * e.kTransAgent(m, t, g);
            }
            // Step 7: termination by terminating agent g.
            for (std::int64_t g = 1; g <= e.nTermAgent; ++g) {
                const double Cg = C(oTerm + g);
                if (Cg > 0.0) E = E - tables.termAgentPower(m, t, g) * e.kTermAgent(m, t, g);
            }
            e.endLossCoef(m, t) = E;

            // Formation rate F of end (m,t).
            // Step 8: initiation of monomer t by p0(m) and pt0(m) creates end (m,t).
            double F = (e.kInitP0(m, t) * e.p0(m) + e.kInitPT0(m, t) * e.pt0(m)) * Ct;
            // Step 9: direct initiation of monomer t by initiator j.
            for (std::int64_t j = 1; j <= e.nInit; ++j) F += e.kInitDirect(m, j, t) * Ct * C(oInit + j);
            // Step 10: transfer to monomer t of end (m,u) creates a new end (m,t).
            for (std::int64_t u = 1; u <= e.nSeg; ++u) F += e.kTransMon(m, u, t) * Ct * L(m, u);
            // Step 11: transfer to monomer t with site change of end (m,u) to site b leaves
            // a new end (m,t).
            for (std::int64_t u = 1; u <= e.nSeg; ++u)
                for (std::int64_t b = 1; b <= e.nSite; ++b) F += e.kTransMonSite(m, u, b, t) * Ct * L(m, u);
            // Step 12: propagation; (m,t) adding monomer l becomes (m,l) (loss), (m,l)
            // adding monomer t becomes (m,t) (gain).
            for (std::int64_t l = 1; l <= e.nMon; ++l)
                F += -e.kProp(m, t, l) * Lmt * C(oMon + l) + e.kProp(m, l, t) * Ct * L(m, l);
            // Step 13: end exchange; (m,t) with (b,u) becomes (b,t) (loss), (b,t) with (m,u)
            // becomes (m,t) (gain).
            for (std::int64_t u = 1; u <= e.nSeg; ++u)
                for (std::int64_t b = 1; b <= e.nSite; ++b)
                    F += -e.kEndExch(m, t, b, u) * Lmt * L(b, u) + e.kEndExch(b, t, m, u) * L(b, t) * L(m, u);
            // Step 14: agent site conversion by exchange agent g; forward (m,t) -> (b,t)
            // loses, (b,t) -> (m,t) gains; the reverse steps the other way, with p0 of the
            // site the forward step left when it released one.
            for (std::int64_t b = 1; b <= e.nSite; ++b) {
                for (std::int64_t g = 1; g <= e.nExchAgent; ++g) {
                    const double Cg = C(oExch + g);
                    double back = e.kAgentConvRev(m, t, b, g) * L(b, t);
                    if (e.agentConvP0Flag(m, t, b, g) != 0) back = back * e.p0(m);
                    double away = e.kAgentConvRev(b, t, m, g) * Lmt;
                    if (e.agentConvP0Flag(b, t, m, g) != 0) away = away * e.p0(b);
                    F += Cg * (-e.kAgentConv(m, t, b, g) * Lmt + e.kAgentConv(b, t, m, g) * L(b, t)) + back - away;
                }
            }
            // Step 15: spontaneous site conversion; forward (m,t) -> (b,t) loses,
            // (b,t) -> (m,t) gains; the reverse steps the other way, with cion of the
            // target site when the forward step released one.
            for (std::int64_t b = 1; b <= e.nSite; ++b) {
                double back = e.kSiteConvRev(m, t, b) * L(b, t);
                if (e.siteConvCionFlag(m, t, b) != 0) back = back * e.cion(b);
                double away = e.kSiteConvRev(b, t, m) * Lmt;
                if (e.siteConvCionFlag(b, t, m) != 0) away = away * e.cion(m);
                F += -e.kSiteConv(m, t, b) * Lmt + e.kSiteConv(b, t, m) * L(b, t) + back - away;
            }
            // Step 16: transfer to monomer l with site change moves (m,t) to (b,t) (loss)
            // and (b,t) to (m,t) (gain).
            for (std::int64_t l = 1; l <= e.nMon; ++l)
                for (std::int64_t b = 1; b <= e.nSite; ++b)
                    F += C(oMon + l) * (-e.kTransMonSite(m, t, b, l) * Lmt + e.kTransMonSite(b, t, m, l) * L(b, t));
            if (!e.siteCouplingFlag) {
                // Step 17: ends bound into D chains by ASSOCIATION leave the live population,
                // dissociation gives them back.
                F -= e.dEndRate(m, t);
            } else {
                // Step 18: COUPLING terms of the live ends, continued in the documented order.
                F = coupling::liveEndInLoop(e, m, t, F);
            }
            // Step 19.
            e.liveEndRate(m, t) = F;
        }
    }
}

void liveEndTerms(const WorkArrays& e)
{
    const CallTables tables(e);
    liveEndTerms(e, tables);
}

}  // namespace qelt::engine
