// The population balance of chain lengths: the number of chains [kmol] in every bin of the
// chain-length grid, for every chain population the mechanism distinguishes, and its time
// derivative at a reactor state. The caller integrates this state alongside its own (the
// small species, the library's moment attributes); the balance reads only the state it is
// given and keeps nothing between calls but its rate constants at the last temperature.
//
// Populations, for every site type m (0-based):
//   live(m, t)     chains whose end can grow, by end segment t;
//   held(m, t)     under ASSOCIATION the live chains whose end is held in an associated pair
//                  (one arm each), under COUPLING the record of coupled arms that the library
//                  keeps in its D attributes; absent when neither family acts;
//   dead(m)        chains ended by transfer or termination.
// Under ASSOCIATION the pairs themselves are carried as three moments per (m, t) (pairs, their
// segments and second moment), formed exactly as the pairs form: see docs/distribution.md.
//
// Every event rate is the library's: the same rate constants (mechanism.h), the same
// concentrations and orders, the same end-segment resolution. Amounts are kmol, times s.
#pragma once

#include "convolution.h"
#include "grid.h"
#include "mechanism.h"

#include "core/vector_width.h"

#include <cstddef>
#include <span>
#include <utility>
#include <vector>

namespace qelt::simulate::distribution {

/// Bins below this share of the largest bin, above all larger chains, take no part in the
/// right-hand side (occupiedBins).
inline constexpr double kNegligibleBinShare = 1e-30;

/// The reactor at one right-hand side. Concentrations are those of the reaction phase, in the
/// order of the case's role lists.
struct ReactorState {
    double temperature = 0;                     ///< [K]
    double volume = 0;                          ///< reaction volume [m^3], > 0
    double outflow = 0;                         ///< outflow over volume of a continuous tank [1/s]; 0: batch
    std::span<const double> initiators;         ///< [kmol/m^3], nInit values
    std::span<const double> monomers;           ///< [kmol/m^3], nSeg values
    std::span<const double> exchangeAgents;     ///< [kmol/m^3]
    std::span<const double> transferAgents;     ///< [kmol/m^3]
    std::span<const double> terminatingAgents;  ///< [kmol/m^3]
    std::span<const double> p0, pt0, cion;      ///< per site type [kmol/m^3]
    /// The host's threshold: the library counts a concentration of a small species below it
    /// (negative ones included) as zero, and so does the balance [kmol/m^3]. p0, pt0 and cion are
    /// taken as they stand, as the library takes them.
    double concentrationFloor = 0;
};

/// The Jacobian of the derivative with respect to the chains, in the parts a direct solver of
/// I - gamma J factors in time proportional to the occupied bins [1/s]:
/// - same-bin terms, alike in every bin: the slots' own rates (`diagonal`) and moves from one slot
///   to another (`transfers`);
/// - growth by one unit (`propagations`): bin k of src loses `rate`, bin k + 1 of dst gains the
///   grid's growth share of it and bin k of dst the rest (all of it in the last bin);
/// - terms that couple every bin with every other one through the amount of one population
///   (`sums`): J += u v^T with v the sum over the bins of slot `ofSlot`; u is `factor` times the
///   chains of slot `fromSlot` bin by bin, into each (slot, factor) of `spread`, plus single
///   entries (`points`, state index and value);
/// - under ASSOCIATION the pair moments' rows (`pairs`), which depend on the live chains' sums;
///   the chains do not depend on them.
/// Rows of bins from `bins` on have no terms (they do not change). Left out: the coupling
/// convolution's dependence on the arms, which no such form holds (a solver with it left out
/// converges more slowly where coupling is fast).
struct JacobianParts {
    struct Move {
        std::size_t dst, src;
        double coef;
    };
    struct Growth {
        std::size_t src, dst;
        double rate;
    };
    struct Sum {
        std::size_t ofSlot = 0, fromSlot = 0;
        std::vector<std::pair<std::size_t, double>> spread, points;
    };
    /// Pair moments j = 0, 1, 2 at `index` + j, formed from live slot `slot` at kAssoc/V =
    /// `formation` from its chains' moments (L, F, S) and lost at `loss` [1/s].
    struct PairRows {
        std::size_t index = 0, slot = 0;
        double formation = 0, loss = 0, L = 0, F = 0, S = 0;
    };
    std::size_t slots = 0, bins = 0;
    std::vector<double> diagonal;
    std::vector<Move> transfers;
    std::vector<Growth> propagations;
    std::vector<Sum> sums;
    std::vector<PairRows> pairs;
    double outflow = 0;  ///< taken from the pair moments too [1/s]
};

/// Chain populations of the balance.
enum class Population { Live, Held, Dead };

/// The first three moments of a chain population: sum over chains of n^0, n^1, n^2 [kmol].
struct Moments {
    double zeroth = 0, first = 0, second = 0;
    Moments& operator+=(const Moments& o)
    {
        zeroth += o.zeroth;
        first += o.first;
        second += o.second;
        return *this;
    }
};

class ChainLengthBalance {
public:
    /// Throws std::invalid_argument when a reaction's index lies outside the mechanism's counts.
    explicit ChainLengthBalance(Mechanism mechanism, const GridOptions& grid = {});

    const Mechanism& mechanism() const { return mechanism_; }
    const ChainLengthGrid& grid() const { return grid_; }
    bool association() const { return association_; }
    bool coupling() const { return coupling_; }
    bool hasHeld() const { return association_ || coupling_; }

    /// Length of the state: bins times populations, then the pair moments.
    std::size_t stateSize() const { return stateSize_; }
    /// Populations per bin; the state holds bin k of population slot p at k * slots() + p.
    std::size_t slots() const { return slots_; }
    /// A state without chains.
    std::vector<double> emptyState() const { return std::vector<double>(stateSize_, 0.0); }

    /// Slot of a population (segment ignored for Dead). Throws std::out_of_range when absent.
    std::size_t slot(Population p, std::size_t site, std::size_t segment = 0) const;
    /// State index of bin k of a population.
    std::size_t index(Population p, std::size_t site, std::size_t segment, std::size_t bin) const
    {
        return bin * slots_ + slot(p, site, segment);
    }
    /// State index of the pairs' moment j (0, 1, 2) of (site, segment); association only.
    std::size_t pairIndex(std::size_t site, std::size_t segment, int j) const;

    /// Slots whose chains stay as they are through a stage of outflow coefficient `outflow`
    /// [1/s]: no reaction of the mechanism names them (none moves chains into or out of them,
    /// none reads their amount), whatever its rate, and no outflow takes chains from them; such
    /// as the dead chains of a living system.
    std::vector<bool> constantSlots(double outflow) const;

    /// The slots derivative() and jacobianParts() take from now on: all but those marked in
    /// `constant` (empty: all), bin k of the j-th of them at k * integratedSlots() + j, then the
    /// pair moments; the Jacobian's parts name a slot by its place j. `y` is a whole state
    /// holding the left-out slots' chains: they take part only in which bins count as occupied
    /// (through each bin's largest value). Throws std::invalid_argument when a marked slot is
    /// one that constantSlots(0) keeps; derivative() throws when a left-out slot would flow out.
    void leaveOut(const std::vector<bool>& constant, std::span<const double> y);
    /// Populations per bin of the states derivative() takes (slots() but those left out).
    std::size_t integratedSlots() const { return stride_; }

    /// Time derivative of the state [kmol/s], laid out by integratedSlots(). The state may also
    /// hold only the first bins of the grid, then the pair moments (without COUPLING, whose
    /// joined chains reach twice the longest): the bins past it are empty, and chains that would
    /// grow past its last bin stay there. Throws std::invalid_argument for a state or a
    /// concentration vector of the wrong length or a volume that is not positive.
    void derivative(const ReactorState& reactor, std::span<const double> y, std::span<double> ydot);

    /// The widest vector registers derivative(), occupiedBins() and the coupling convolution
    /// take from now on (the run's RunOptions::vectorWidth; the widest the build has unless
    /// set). Every width gives the same bits.
    void setVectorWidth(simd::VectorWidth width) { width_ = width; }
    simd::VectorWidth vectorWidth() const { return width_; }

    /// The Jacobian at a reactor state and chain state in the parts of JacobianParts.
    void jacobianParts(const ReactorState& reactor, std::span<const double> y, JacobianParts& out);

    /// Moments of one population [kmol] from the state (segment ignored for Dead).
    Moments moments(std::span<const double> y, Population p, std::size_t site, std::size_t segment) const;
    /// Moments of the associated pairs of a site type, summed over end segments [kmol].
    Moments pairMoments(std::span<const double> y, std::size_t site) const;
    /// The site type's chains as the library counts them in its site totals: live, dead and
    /// (under ASSOCIATION) each associated pair as one chain.
    Moments siteTotal(std::span<const double> y, std::size_t site) const;
    /// Bins up to the longest chains among the first `bins` bins of y (laid out as the state):
    /// one past the last bin holding more than a negligible share (1e-30) of the largest bin,
    /// the bins the right-hand side works on; 0 without chains.
    std::size_t occupiedBins(std::span<const double> y, std::size_t bins) const;
    /// The same for a state laid out as derivative() takes it, the left-out populations' chains
    /// (leaveOut) counted as they stand in the whole state.
    std::size_t occupiedIntegratedBins(std::span<const double> y, std::size_t bins) const;
    /// Chains [kmol] in the last bin of the grid over all chains of the state: chains there no
    /// longer grow, so a share above rounding says the grid is too short for the run.
    double lastBinShare(std::span<const double> y) const;

private:
    struct Propagation {  // per bin: src loses rate y, dst gains at k + 1 (share) and k (1 - share)
        std::size_t src, dst;
        double rate;
    };
    struct Transfer {  // dy[dst] += coef y[src], per bin
        std::size_t dst, src;
        double coef;
    };
    // The highest bin holding more than the negligible share of the largest, and that share.
    struct Occupied {
        std::size_t top = 0;
        double negligible = 0;
    };
    void rateConstants(double temperature);
    std::size_t place(std::size_t slot) const;  // a slot's place in the integrated bins
    std::size_t livePlace(std::size_t site, std::size_t segment) const;
    std::size_t heldPlace(std::size_t site, std::size_t segment) const;
    std::size_t deadPlace(std::size_t site) const;

    // The steps of derivative(), in the order it takes them (balance_derivative.cpp).
    std::size_t binsOf(const ReactorState& r, std::span<const double> y, std::span<const double> ydot) const;
    void takeConditions(const ReactorState& r);
    Occupied momentsAndOccupied(std::span<const double> y, std::size_t bins);
    void clearTerms(std::span<double> ydot);
    void initiation(const ReactorState& r);
    void transferToMonomer();
    void chainEnds(const ReactorState& r);
    void siteChanges(const ReactorState& r);
    void associationTerms(const ReactorState& r, std::span<const double> y, std::span<double> ydot,
                          std::size_t pairBase);
    void couplingTerms(const ReactorState& r, std::span<const double> y, std::span<double> ydot,
                       const Occupied& occupied);
    void outflow(const ReactorState& r, std::span<const double> y, std::span<double> ydot, std::size_t pairBase);
    void mergeTransfers();
    void propagation(std::span<const double> y, std::span<double> ydot, std::size_t bins, std::size_t top);
    void addMove(std::size_t src, std::size_t dst, double coef);
    void addCoupling(std::span<const double> y, std::span<double> ydot, std::size_t a, std::size_t b, std::size_t c,
                     double coef, std::size_t top, double negligible);

    Mechanism mechanism_;
    ChainLengthGrid grid_;
    simd::VectorWidth width_ = simd::kWidestVectorWidth;
    bool association_ = false, coupling_ = false;
    std::size_t nSite_ = 0, nSeg_ = 0, slots_ = 0, bins_ = 0, pairBase_ = 0, stateSize_ = 0;

    // The integrated slots (leaveOut): each slot's place in a bin (kLeftOut for those left out),
    // their number, the live slots among them (the first ones), and per bin of the grid the
    // largest magnitude of the left-out slots' chains (empty when none is left out).
    static constexpr std::size_t kLeftOut = static_cast<std::size_t>(-1);
    std::vector<std::size_t> place_;
    std::size_t stride_ = 0, liveKept_ = 0;
    std::vector<double> leftOutLargest_;

    // Rate constants at lastTemperature_, in the order of the mechanism's lists.
    double lastTemperature_ = -1;
    std::vector<double> kDirect_, kP0_, kPT0_, kProp_, kTransMon_, kSpont_, kTermCion_, kTransAgent_, kTermAgent_,
        kAssoc_, kDissoc_, kSiteConv_, kSiteConvRev_, kAgentConv_, kAgentConvRev_, kEndExch_, kTransMonSite_, kCouplA_,
        kCouplB_;

    // The derivative's terms bin by bin (the coupling convolution among them): off while
    // jacobianParts forms its parts, which need only its amounts, moments and rates.
    bool withBinTerms_ = true;
    std::size_t activeBins_ = 0;   // bins of the state of the last derivative

    // Work space of one right-hand side.
    std::vector<Transfer> transfers_;
    std::vector<Propagation> propagations_;
    std::size_t end_ = 0;  // bins the last derivative changed
    std::vector<double> scratch_;
    std::vector<double> diagonal_, amount_, first_, second_, newChains_, binLargest_;
    // The coupling convolution's work space (its run tables and transform plans among it), kept
    // from one right-hand side to the next of this balance alone.
    CouplingConvolution convolution_;
    std::vector<double> initiators_, monomers_, exchangeAgents_, transferAgents_, terminatingAgents_;
};

}  // namespace qelt::simulate::distribution
