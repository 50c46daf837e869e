// Chain-length statistics of a polymer population from its moments.
#pragma once

#include <limits>

namespace qelt::simulate {

/// The moments of one chain population, as amounts in the reactor.
struct ChainMoments {
    double chains = 0;                                       ///< zeroth moment: number of chains [kmol]
    double liveChains = 0;                                   ///< chains whose end can still grow [kmol]
    double segments = 0;                                     ///< first moment: segments in the chains [kmol]
    double mom2 = std::numeric_limits<double>::quiet_NaN();  ///< second moment [kmol]; NaN: not tracked
    double segmentMass = 0;                                  ///< mass of the segments [kg]
};

/// Averages of a chain population; NaN where a moment needed for it is zero or not tracked.
struct ChainAverages {
    double chains = 0;      ///< [kmol]
    double liveChains = 0;  ///< [kmol]
    double dpn = 0;         ///< number-average degree of polymerization, lambda1/lambda0 [-]
    double dpw = 0;         ///< weight-average degree of polymerization, lambda2/lambda1 [-]
    double mn = 0;          ///< number-average molecular weight: segment mass per chain [kg/kmol]
    double mw = 0;          ///< weight-average molecular weight: DPw times the mean segment weight [kg/kmol]
    double dispersity = 0;  ///< DPw/DPn = lambda0*lambda2/lambda1^2 [-]
};

/// The averages of a population. Molecular weights count segments only (no end groups); Mw
/// takes the mean segment weight for every chain, which is exact for a homopolymer and for a
/// copolymer whose composition does not depend on chain length.
ChainAverages averages(const ChainMoments& m);

/// Sum of two populations (for the overall figures over all site types).
ChainMoments operator+(const ChainMoments& a, const ChainMoments& b);

}  // namespace qelt::simulate
