// The reaction set as the chain-length distribution needs it: every reaction that creates,
// grows, moves, joins or ends chains, indexed the way the kinetics library indexes its
// parameter tables (site type, end segment, monomer, agent), with the library's rate-constant
// triple. Plain values only; the adapter (mechanism_from_case.h) fills it from a case.
//
// Indices are 0-based here: site types 0..nSite-1, end segments and monomers 0..nSeg-1 (segment
// l is the segment that monomer l forms), initiators and the agents of each group in their list
// order. Rate constants are in the units of the library's rate laws: m^3, kmol and s.
#pragma once

#include "core/arrhenius.h"

#include <cstddef>
#include <vector>

namespace qelt::simulate::distribution {

/// Reference temperature that leaves the plain Arrhenius form k0 exp(-E/(R T)) [K].
using ::qelt::arrhenius::kNoReferenceTemperature;

/// k = k0 exp(-(E/R)(1/T - 1/Tref)), by the library's own law (core/arrhenius.h) so that both
/// hold the same value to the last bit.
struct RateConstant {
    double k0 = 0;                          ///< pre-exponential factor [m^3, kmol, s]
    double E = 0;                           ///< activation energy [J/kmol]
    double Tref = kNoReferenceTemperature;  ///< reference temperature [K]
    double at(double temperature) const { return arrhenius::rateConstant(k0, E, Tref, temperature); }
};

struct Mechanism {
    std::size_t nSite = 0;        ///< site types
    std::size_t nSeg = 0;         ///< segment types = monomers
    std::size_t nInit = 0;        ///< initiators
    std::size_t nExchAgent = 0;   ///< exchange agents
    std::size_t nTransAgent = 0;  ///< transfer agents
    std::size_t nTermAgent = 0;   ///< terminating agents

    /// Initiator + monomer -> live chain of one unit at (site, monomer's segment); rate k C_j C_l.
    struct DirectInitiation {
        std::size_t site, initiator, monomer;
        RateConstant k;
    };
    /// p0 (or pt0) of a site + monomer -> live chain of one unit; rate k p0 C_l (k pt0 C_l).
    struct SiteSpeciesInitiation {
        std::size_t site, monomer;
        RateConstant k;
    };
    /// End (site, segment) + monomer: propagation adds one unit and the end becomes the monomer's
    /// segment; transfer to monomer ends the chain and starts one of one unit. Rate k C_l L.
    struct EndWithMonomer {
        std::size_t site, segment, monomer;
        RateConstant k;
    };
    /// First-order ends of live chains (the chain becomes dead), per end (site, segment).
    struct SpontaneousTransfer {
        std::size_t site, segment;
        RateConstant k;
    };  ///< rate k L
    struct TerminationCion {
        std::size_t site, segment;
        RateConstant k;
        bool withCion;
    };  ///< rate k [cion] L
    /// Transfer to a transfer agent or termination by a terminating agent: k C_g^order L, only
    /// while C_g > 0.
    struct EndWithAgent {
        std::size_t site, segment, agent;
        RateConstant k;
        double order;
    };
    /// Two live ends of one (site, segment) <=> an associated pair; forward rate k L^2 counts ends
    /// taken into pairs (the pairs form at half that rate), reverse rate k' D per associated end.
    struct Association {
        std::size_t site, segment;
        RateConstant forward, reverse;
    };
    /// End (site, segment) -> (toSite, segment), rate k L; reverse k' [cion of toSite] L(toSite).
    struct SiteConversion {
        std::size_t site, segment, toSite;
        RateConstant forward, reverse;
        bool withCion;
    };
    /// End (site, segment) + exchange agent -> (toSite, segment), rate k C_g L; reverse
    /// k' [p0 of site] L(toSite) (no agent factor, as in the library).
    struct AgentConversion {
        std::size_t site, segment, toSite, agent;
        RateConstant forward, reverse;
        bool formsP0;
    };
    /// End (site, segment) meets end (partnerSite, partnerSegment) and moves to partnerSite;
    /// rate k L(site, segment) L(partnerSite, partnerSegment).
    struct EndExchange {
        std::size_t site, segment, partnerSite, partnerSegment;
        RateConstant k;
    };
    /// End (site, segment) + monomer -> the chain moves to (toSite, segment) and a chain of one
    /// unit starts at (site, monomer's segment); rate k L C_l.
    struct TransferMonomerSite {
        std::size_t site, segment, toSite, monomer;
        RateConstant k;
    };
    /// Live ends of site and partnerSite with one end segment join into a live chain of toSite
    /// (rate kA L(site) L(partnerSite)); the second constant takes arms back out of the coupled
    /// record as the library balances it (see docs/distribution.md).
    struct Coupling {
        std::size_t site, partnerSite, toSite;
        RateConstant forward, reverse;
    };

    std::vector<DirectInitiation> directInitiation;
    std::vector<SiteSpeciesInitiation> initiationP0, initiationPT0;
    std::vector<EndWithMonomer> propagation, transferToMonomer;
    std::vector<SpontaneousTransfer> spontaneousTransfer;
    std::vector<TerminationCion> terminationCion;
    std::vector<EndWithAgent> transferToAgent, terminationByAgent;
    std::vector<Association> association;
    std::vector<SiteConversion> siteConversion;
    std::vector<AgentConversion> agentConversion;
    std::vector<EndExchange> endExchange;
    std::vector<TransferMonomerSite> transferMonomerSite;
    std::vector<Coupling> coupling;

    /// COUPLING is on when a coupling constant has a positive pre-exponential factor; it then
    /// takes the place of ASSOCIATION, as in the library.
    bool couplingActive() const
    {
        for (const auto& c : coupling)
            if (c.forward.k0 > 0 || c.reverse.k0 > 0) return true;
        return false;
    }
    /// The ASSOCIATION terms act (COUPLING is off and some association constant is not zero).
    bool associationActive() const
    {
        if (couplingActive()) return false;
        for (const auto& a : association)
            if (a.forward.k0 != 0 || a.reverse.k0 != 0) return true;
        return false;
    }
};

}  // namespace qelt::simulate::distribution
