// The figures of a run as an engineer reads them, and the results table built from them.
//
// Chain averages come in two views of the same chains:
//   - as a size-exclusion measurement sees them once the chains are terminated (the headline
//     figures): every chain end held in an associated pair is a chain of its own, since the
//     pairs come apart when the ends are killed; chains joined by COUPLING stay joined;
//   - "in solution": the site totals as the library balances them, an associated pair counted
//     as one chain of the joined length.
// Without ASSOCIATION the two are the same. A site type whose chains number no more than the
// run's absolute tolerance has no averages (noValue()), never the noise of the integrator.
#pragma once

#include "simulate/output.h"
#include "simulate/stats.h"
#include "simulate/vessel.h"

#include <cstdint>
#include <span>
#include <vector>

namespace qelt::simulate {

enum class ChainView {
    SizeExclusion,  ///< each associated end one chain; coupled chains joined
    InSolution,     ///< the site totals: an associated pair one chain
};

/// The moments of site type m (1-based), or of all site types together for m = 0.
ChainMoments chainMoments(const BatchReactor& reactor, std::span<const double> y, std::int64_t m, ChainView view);

/// The averages of a population; every average is noValue() when the chains number no more
/// than `chainTolerance` [kmol].
ChainAverages chainAverages(const ChainMoments& moments, double chainTolerance);

/// Mole fraction of each polymer segment type among the segments of site type m (0: all
/// sites), in the polymer's segment order; noValue() for every entry when there are none.
std::vector<double> composition(const BatchReactor& reactor, std::span<const double> y, std::int64_t m);
/// Below this rate of segment formation, as a fraction of the amounts of the monomers and of
/// the segments of the site type per second [1/s] (the rounding of a double), the segments
/// being formed have no composition: the rate is the rounding of the amounts.
inline constexpr double kFormingRate = 0x1p-52;
/// The same for the segments being formed now, from the rates of SSFLOW in `rates` (the
/// reactor's part of a derivative at the state y); noValue() for every entry while the
/// segments of site type m form at no more than kFormingRate times the amounts of the monomers
/// and those segments.
std::vector<double> instantaneousComposition(const BatchReactor& reactor, std::span<const double> y,
                                             std::span<const double> rates, std::int64_t m);

/// The columns of a run, in order: first those a plain batch has always had, time [s],
/// temperature [K], the conversion of each monomer [-], the amount of each component [kmol], and
/// for each site type and overall the headline chain figures (chains, live chains [kmol], DPn,
/// DPw [-], Mn, Mw [kg/kmol], dispersity [-]); then, with several monomers, the overall
/// conversion [-]; the volume [m^3] and the mass of the contents [kg]; when the recipe adds
/// material the mass added so far [kg]; for a tank the mass withdrawn so far [kg]; with heats of
/// polymerization the heat release [W] and the heat released so far [J]; with a jacket its duty
/// [W]; for a tank the outflow coefficient [1/s]; under ASSOCIATION the chain figures "in
/// solution" per site type and overall; with several monomers the cumulative and instantaneous
/// composition [-] of each segment type per site type and overall.
ResultTable recipeColumns(const Vessel& vessel);

/// The row of one moment. `cumulative` false leaves the running totals (heat released) without
/// a value (heat released, mass withdrawn), as for a steady state.
/// `chargesMadeAtT` false: a charge at t is still to come (the row before it).
std::vector<double> recipeRow(Vessel& vessel, double t, std::span<const double> y, double chainTolerance,
                              bool cumulative = true, bool chargesMadeAtT = true);

/// Positions of the columns the terminal summary shows: time, temperature, the conversions and
/// the overall headline averages (and the heat release when there is one).
std::vector<std::size_t> summaryColumns(const ResultTable& table);

}  // namespace qelt::simulate
