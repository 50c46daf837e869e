// Phase 3 of the rate engine: generation rates of the small species of the reaction set and
// the polymer's rate from the mass balance.
//
// Species vector (conc C, compRate R, molWeight MW), groups in this order: associated
// initiators i, initiators j, co-initiators c, monomers l, segments, exchange agents,
// transfer agents, terminating agents g, then the polymer. compRate arrives cleared; every
// entry but the polymer's is added to, the polymer's is assigned. Rates in kmol/(m^3 s).
//
// Powers. C_j^nu of INIT-DISSOC has an integer exponent (powers.h: nu - 1 multiplications
// from the left for every order a reaction set uses). The agent orders are real; their
// powers come from the call's table (call_tables.h), which holds them only for agents present.
// No power is read of a concentration that is not positive: those terms are left out.
#include <cstdint>

#include "engine/phases.h"
#include "engine/powers.h"
#include "engine/species_layout.h"

namespace qelt::engine {

void speciesRates(const WorkArrays& e, const CallTables& tables)
{
    const auto& C = e.conc;
    const auto& MW = e.molWeight;
    const auto& R = e.compRate;
    const auto& L = e.liveEnd;

    // Offsets of the species groups: member k of a group is at offset + k.
    const SpeciesOffsets o = speciesOffsets(e);
    const std::int64_t oAssoc = o.assocInit, oInit = o.init, oCoInit = o.coInit, oMon = o.monomer;
    const std::int64_t oExch = o.exchAgent, oTrans = o.transAgent, oTerm = o.termAgent, polymer = o.polymer;

    // Steps 1 and 2, INIT-DISSOC: associated initiator i <=> nu initiator j,
    // nu = initDissOrder(i,j); forward kInitDiss(i,j) C_i, reverse kInitAssoc(i,j) C_j^nu.
    // Both steps run j outer, i inner; step 1 changes only associated initiators and step 2
    // only initiators and D, so taking them in one loop gives every entry its terms in the
    // documented order and forms each C_j^nu once.
    double D = 0.0;  // initiator mass gained by dissociation net of association [kg/(m^3 s)]
    for (std::int64_t j = 1; j <= e.nInit; ++j) {
        const std::int64_t pj = oInit + j;
        const double Cj = C(pj);
        double s = 0.0;  // initiator j formed by dissociation
        for (std::int64_t i = 1; i <= e.nAssocInit; ++i) {
            const std::int64_t pi = oAssoc + i;
            const double Ci = C(pi);
            const std::int64_t order = e.initDissOrder(i, j);
            const double nu = static_cast<double>(order);
            const double p = Cj > 0.0 ? integerPower(Cj, order) : 0.0;
            // Step 1: the associated initiator dissociates (loses) and is re-formed (gains).
            R(pi) = (R(pi) - Ci * e.kInitDiss(i, j));
            if (Cj > 0.0) R(pi) = R(pi) + p * e.kInitAssoc(i, j);
            // Step 2: initiator j is formed nu at a time and consumed nu at a time; D
            // records the mass that moves between the two groups.
            s = s + e.kInitDiss(i, j) * nu * Ci;
            D = D + e.kInitDiss(i, j) * (MW(pj) * nu) * Ci;
            if (Cj > 0.0) {
                R(pj) = R(pj) - nu * e.kInitAssoc(i, j) * p;
                D = D - (MW(pj) * nu) * e.kInitAssoc(i, j) * p;
            }
        }
        R(pj) = R(pj) + s;
    }

    // Step 3, ion formation: initiator j [+ co-initiator c] <=> p0(m) [+ cion(m)]; the
    // initiator loses by the forward step and gains by recombination.
    for (std::int64_t j = 1; j <= e.nInit; ++j) {
        const std::int64_t pj = oInit + j;
        const double Cj = C(pj);
        for (std::int64_t m = 1; m <= e.nSite; ++m) {
            for (std::int64_t c = 1; c <= e.nCoInit; ++c) {
                double forward = e.kIonForm(m, j, c) * Cj;
                if (e.ionFormUsesCoInit(m, j, c) != 0) forward = forward * C(oCoInit + c);
                double reverse = e.kIonRecomb(m, j, c) * e.p0(m);
                if (e.ionFormCionNum(m, j, c) != 0) reverse = reverse * e.cion(m);
                R(pj) = R(pj) - forward + reverse;
            }
        }
    }

    // Step 4, direct initiation: initiator j + monomer l -> live end (m,l); the initiator
    // loses.
    for (std::int64_t j = 1; j <= e.nInit; ++j) {
        const std::int64_t pj = oInit + j;
        const double Cj = C(pj);
        for (std::int64_t l = 1; l <= e.nMon; ++l) {
            const double Cl = C(oMon + l);
            for (std::int64_t m = 1; m <= e.nSite; ++m) R(pj) = R(pj) - e.kInitDirect(m, j, l) * Cj * Cl;
        }
    }

    // Step 5, ion formation, co-initiator side: c loses by the forward step and gains by
    // recombination. u = ionFormUsesCoInit(m,j,c) both switches and scales the term; the
    // co-initiator's own factor C_c is always present here.
    for (std::int64_t c = 1; c <= e.nCoInit; ++c) {
        const std::int64_t pc = oCoInit + c;
        const double Cc = C(pc);
        for (std::int64_t m = 1; m <= e.nSite; ++m) {
            for (std::int64_t j = 1; j <= e.nInit; ++j) {
                const double u = static_cast<double>(e.ionFormUsesCoInit(m, j, c));
                double reverse = e.kIonRecomb(m, j, c) * e.p0(m);
                if (e.ionFormCionNum(m, j, c) != 0) reverse = reverse * e.cion(m);
                R(pc) = R(pc) + u * (reverse - e.kIonForm(m, j, c) * Cc * C(oInit + j));
            }
        }
    }

    // Step 6, agent site conversion: end (a,t) + exchange agent g <=> end (b,t)
    // [+ p0(a)]; the agent loses by the forward step and is given back by the reverse.
    for (std::int64_t g = 1; g <= e.nExchAgent; ++g) {
        const std::int64_t pg = oExch + g;
        const double Cg = C(pg);
        for (std::int64_t b = 1; b <= e.nSite; ++b) {
            for (std::int64_t t = 1; t <= e.nSeg; ++t) {
                for (std::int64_t a = 1; a <= e.nSite; ++a) {
                    double reverse = e.kAgentConvRev(a, t, b, g) * L(b, t);
                    if (e.agentConvP0Flag(a, t, b, g) != 0) reverse = reverse * e.p0(a);
                    R(pg) = R(pg) - e.kAgentConv(a, t, b, g) * Cg * L(a, t) + reverse;
                }
            }
        }
    }

    // Step 7, monomers: monomer l is consumed by initiation from p0, direct initiation,
    // initiation from pt0, propagation and transfer to monomer of end (m,t), and transfer to
    // monomer with site change of end (m,t).
    for (std::int64_t l = 1; l <= e.nMon; ++l) {
        const std::int64_t pl = oMon + l;
        const double Cl = C(pl);
        for (std::int64_t m = 1; m <= e.nSite; ++m) {
            R(pl) = R(pl) - e.kInitP0(m, l) * Cl * e.p0(m);
            for (std::int64_t j = 1; j <= e.nInit; ++j) R(pl) = R(pl) - e.kInitDirect(m, j, l) * Cl * C(oInit + j);
            R(pl) = R(pl) - e.kInitPT0(m, l) * Cl * e.pt0(m);
            for (std::int64_t t = 1; t <= e.nSeg; ++t) {
                R(pl) = R(pl) - (e.kProp(m, t, l) + e.kTransMon(m, t, l)) * Cl * L(m, t);
                for (std::int64_t b = 1; b <= e.nSite; ++b) R(pl) = R(pl) - e.kTransMonSite(m, t, b, l) * L(m, t) * Cl;
            }
        }
    }

    // Step 8, transfer of end (m,t) to transfer agent g: the agent is consumed with order
    // transAgentOrder(m,t,g); only agents present (C_g > 0) react.
    for (std::int64_t t = 1; t <= e.nSeg; ++t) {
        for (std::int64_t g = 1; g <= e.nTransAgent; ++g) {
            const std::int64_t pg = oTrans + g;
            const double Cg = C(pg);
            if (!(Cg > 0.0)) continue;
            for (std::int64_t m = 1; m <= e.nSite; ++m)
                R(pg) = R(pg) - e.kTransAgent(m, t, g) * L(m, t) * tables.transAgentPower(m, t, g);
        }
    }

    // Step 9, termination of end (m,t) by terminating agent g: as step 8.
    for (std::int64_t t = 1; t <= e.nSeg; ++t) {
        for (std::int64_t g = 1; g <= e.nTermAgent; ++g) {
            const std::int64_t pg = oTerm + g;
            const double Cg = C(pg);
            if (!(Cg > 0.0)) continue;
            for (std::int64_t m = 1; m <= e.nSite; ++m)
                R(pg) = R(pg) - e.kTermAgent(m, t, g) * L(m, t) * tables.termAgentPower(m, t, g);
        }
    }

    // Step 10, mass rates of the groups that feed the polymer [kg/(m^3 s)]. The initiator
    // sum is taken net of D, the mass that INIT-DISSOC only moves from associated
    // initiators to initiators.
    // Step 11: associated initiators and segments take no part.
    double Smon = 0.0;
    for (std::int64_t l = 1; l <= e.nMon; ++l) Smon = Smon + R(oMon + l) * MW(oMon + l);
    double Sinit = 0.0;
    for (std::int64_t j = 1; j <= e.nInit; ++j) Sinit = Sinit + R(oInit + j) * MW(oInit + j);
    double Sco = 0.0;
    for (std::int64_t c = 1; c <= e.nCoInit; ++c) Sco = Sco + R(oCoInit + c) * MW(oCoInit + c);
    double Sexch = 0.0;
    for (std::int64_t g = 1; g <= e.nExchAgent; ++g) Sexch = Sexch + R(oExch + g) * MW(oExch + g);
    double Strans = 0.0;
    for (std::int64_t g = 1; g <= e.nTransAgent; ++g) Strans = Strans + R(oTrans + g) * MW(oTrans + g);
    double Sterm = 0.0;
    for (std::int64_t g = 1; g <= e.nTermAgent; ++g) Sterm = Sterm + R(oTerm + g) * MW(oTerm + g);
    const double S = (Sinit - D) + Sco + Sexch + Strans + Sterm;

    // Step 12, polymer: gains in moles of polymer the mass the small species lose. Assigned;
    // zero when polymerMolWeight is not positive (zero, negative or not a number).
    R(polymer) = e.polymerMolWeight > 0.0 ? -(Smon + S) / e.polymerMolWeight : 0.0;
}

void speciesRates(const WorkArrays& e)
{
    const CallTables tables(e);
    speciesRates(e, tables);
}

}  // namespace qelt::engine
