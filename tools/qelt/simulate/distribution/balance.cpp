/*
 * Lays out the chain-length state, decides which populations are integrated, and reads moments and
 * occupied bins back out of it. The constructor checks the reactions' indices once, fixes the slot
 * numbering and ends in leaveOut, which sizes the work arrays of the right-hand side. From then on
 * there are two layouts: the whole state with slots_ values per bin, read by the moment functions,
 * and the integrated one with stride_ values per bin. A caller asks constantSlots what may be
 * dropped and passes the answer to leaveOut, whose place_ and leftOutLargest_ then link the two
 * layouts.
 */
#include "balance.h"
#include "vector_loop.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace qelt::simulate::distribution {

namespace {

// The message is built by the caller even when the check passes, so this suits set-up code and not
// the loops of a right-hand side.
void require(bool ok, const std::string& what)
{
    if (!ok) throw std::invalid_argument(what);
}

// One past the last of `bins` bins that holds a value above kNegligibleBinShare times the largest of
// them all, 0 when all are 0: bin k's values y[k stride + j] (those below n), and the largest
// magnitude leftOut[k] of values held elsewhere when leftOut is given.
QELT_INLINE_LOOP std::size_t lastOccupied(const double* y, std::size_t n, std::size_t stride, std::size_t bins,
                                          const double* leftOut)
{
    double largest = largestOf(n, [&](std::size_t i) { return std::abs(y[i]); });
    if (leftOut) largest = std::max(largest, largestOf(bins, [&](std::size_t k) { return leftOut[k]; }));
    // Written as a negation so that a NaN ends here too, as does a state without chains.
    if (!(largest > 0)) return 0;
    const double negligible = kNegligibleBinShare * largest;
    // Counts down from bins - 1 and stops after bin 0; the test before the decrement keeps the
    // unsigned index from wrapping. The search goes from the longest chains down, so gaps of empty
    // bins below the top one do not matter.
    for (std::size_t k = bins; k-- > 0;) {
        if (leftOut && leftOut[k] > negligible) return k + 1;
        // The upper limit is cut at n because the last bin may be only partly present: with stride
        // 8 and n = 20, bin 2 is read from 16 to 19.
        for (std::size_t i = k * stride; i < std::min((k + 1) * stride, n); ++i)
            if (std::abs(y[i]) > negligible) return k + 1;
    }
    return 0;
}

}  // namespace

ChainLengthBalance::ChainLengthBalance(Mechanism mechanism, const GridOptions& grid)
    : mechanism_(std::move(mechanism)), grid_(grid)
{
    // The parameter has been moved from by now, so everything below reads the member.
    const Mechanism& m = mechanism_;
    nSite_ = m.nSite;
    nSeg_ = m.nSeg;
    // These checks are the only ones on the reactions' indices: later code computes slots from
    // them without a test, and a segment that is too large would land silently in the next site
    // type's slots.
    const auto site = [&](std::size_t s, const char* family) {
        require(s < nSite_, std::string("a ") + family + " reaction names a site type outside the mechanism's "
                                + std::to_string(nSite_));
    };
    const auto seg = [&](std::size_t s, const char* family) {
        require(s < nSeg_, std::string("a ") + family + " reaction names a segment or monomer outside the mechanism's "
                               + std::to_string(nSeg_));
    };
    const auto below = [&](std::size_t i, std::size_t n, const char* family, const char* what) {
        require(i < n, std::string("a ") + family + " reaction names " + what + " " + std::to_string(i + 1) + " of "
                           + std::to_string(n));
    };
    for (const auto& r : m.directInitiation) {
        site(r.site, "direct-initiation"), seg(r.monomer, "direct-initiation");
        below(r.initiator, m.nInit, "direct-initiation", "initiator");
    }
    for (const auto* list : {&m.initiationP0, &m.initiationPT0})
        for (const auto& r : *list) site(r.site, "initiation"), seg(r.monomer, "initiation");
    for (const auto* list : {&m.propagation, &m.transferToMonomer})
        for (const auto& r : *list)
            site(r.site, "propagation"), seg(r.segment, "propagation"), seg(r.monomer, "propagation");
    for (const auto& r : m.spontaneousTransfer)
        site(r.site, "spontaneous-transfer"), seg(r.segment, "spontaneous-transfer");
    for (const auto& r : m.terminationCion) site(r.site, "termination-cion"), seg(r.segment, "termination-cion");
    for (const auto& r : m.transferToAgent) {
        site(r.site, "transfer-to-agent"), seg(r.segment, "transfer-to-agent");
        below(r.agent, m.nTransAgent, "transfer-to-agent", "transfer agent");
    }
    for (const auto& r : m.terminationByAgent) {
        site(r.site, "termination-agent"), seg(r.segment, "termination-agent");
        below(r.agent, m.nTermAgent, "termination-agent", "terminating agent");
    }
    for (const auto& r : m.association) site(r.site, "association"), seg(r.segment, "association");
    for (const auto& r : m.siteConversion)
        site(r.site, "site-conversion"), site(r.toSite, "site-conversion"), seg(r.segment, "site-conversion");
    for (const auto& r : m.agentConversion) {
        site(r.site, "agent-site-conversion"), site(r.toSite, "agent-site-conversion");
        seg(r.segment, "agent-site-conversion");
        below(r.agent, m.nExchAgent, "agent-site-conversion", "exchange agent");
    }
    for (const auto& r : m.endExchange) {
        site(r.site, "end-exchange"), site(r.partnerSite, "end-exchange");
        seg(r.segment, "end-exchange"), seg(r.partnerSegment, "end-exchange");
    }
    for (const auto& r : m.transferMonomerSite) {
        site(r.site, "transfer-to-monomer-site"), site(r.toSite, "transfer-to-monomer-site");
        seg(r.segment, "transfer-to-monomer-site"), seg(r.monomer, "transfer-to-monomer-site");
    }
    // Coupling names no segment, as it acts on every end segment of its site types.
    for (const auto& r : m.coupling)
        site(r.site, "coupling"), site(r.partnerSite, "coupling"), site(r.toSite, "coupling");

    // Both flags must be set before slots_ is computed, since hasHeld() reads them.
    coupling_ = m.couplingActive();
    association_ = m.associationActive();
    // Order within a bin: live, then held if present, then one dead slot per site type. With 2
    // site types and 3 segments that is 6 + 6 + 2 = 14 slots, or 8 without held chains.
    slots_ = nSite_ * nSeg_ * (hasHeld() ? 2 : 1) + nSite_;
    bins_ = grid_.size();
    pairBase_ = bins_ * slots_;
    stateSize_ = pairBase_ + (association_ ? 3 * nSite_ * nSeg_ : 0);
    // Starts with every slot integrated. This has to come last, because it uses slots_, bins_ and
    // the list of reactions.
    leaveOut({}, {});
}

// Starts from all slots constant and clears those that a reaction touches. With any outflow it
// starts from none, so the reactions then change nothing.
std::vector<bool> ChainLengthBalance::constantSlots(double outflow) const
{
    std::vector<bool> constant(slots_, outflow == 0);
    const Mechanism& m = mechanism_;
    const auto live = [&](std::size_t site, std::size_t t) { constant[site * nSeg_ + t] = false; };
    // slot() throws for held chains when the mechanism has none, so this is called only under the
    // association_ and coupling_ tests below.
    const auto held = [&](std::size_t site, std::size_t t) { constant[slot(Population::Held, site, t)] = false; };
    const auto dead = [&](std::size_t site) { constant[slot(Population::Dead, site)] = false; };
    for (const auto& r : m.directInitiation) live(r.site, r.monomer);
    for (const auto* list : {&m.initiationP0, &m.initiationPT0})
        for (const auto& r : *list) live(r.site, r.monomer);
    for (const auto& r : m.propagation) live(r.site, r.segment), live(r.site, r.monomer);
    for (const auto& r : m.transferToMonomer) live(r.site, r.segment), live(r.site, r.monomer), dead(r.site);
    // The chain moves to the other site type instead of ending, so no dead slot is cleared here.
    for (const auto& r : m.transferMonomerSite)
        live(r.site, r.segment), live(r.toSite, r.segment), live(r.site, r.monomer);
    for (const auto& r : m.spontaneousTransfer) live(r.site, r.segment), dead(r.site);
    for (const auto& r : m.terminationCion) live(r.site, r.segment), dead(r.site);
    for (const auto* list : {&m.transferToAgent, &m.terminationByAgent})
        for (const auto& r : *list) live(r.site, r.segment), dead(r.site);
    for (const auto& r : m.siteConversion) live(r.site, r.segment), live(r.toSite, r.segment);
    for (const auto& r : m.agentConversion) live(r.site, r.segment), live(r.toSite, r.segment);
    // The partner's own end segment is only read, for its amount in the rate, but it must stay
    // integrated: amounts are summed over integrated slots alone.
    for (const auto& r : m.endExchange)
        live(r.site, r.segment), live(r.partnerSite, r.segment), live(r.partnerSite, r.partnerSegment);
    if (association_)
        for (const auto& r : m.association) live(r.site, r.segment), held(r.site, r.segment);
    if (coupling_)
        for (const auto& r : m.coupling)
            for (std::size_t u = 0; u < nSeg_; ++u)
                live(r.site, u), live(r.partnerSite, u), live(r.toSite, u), held(r.toSite, u);
    return constant;
}

// Numbers the kept slots without gaps and in their old order. With 8 slots and slot 6 marked,
// slots 0 to 5 keep their places, slot 7 gets place 6 and stride_ becomes 7.
void ChainLengthBalance::leaveOut(const std::vector<bool>& constant, std::span<const double> y)
{
    require(constant.empty() || constant.size() == slots_,
            "one flag per population slot (" + std::to_string(slots_) + ") is needed");
    const bool any = std::find(constant.begin(), constant.end(), true) != constant.end();
    require(!any || y.size() == stateSize_, "the left-out populations' chains need a whole state");
    // Checked for zero outflow, since the outflow belongs to the reactor state and is not known
    // yet; derivative() tests it against the left-out slots.
    const std::vector<bool> unnamed = constantSlots(0.0);
    place_.assign(slots_, kLeftOut);
    stride_ = 0;
    for (std::size_t p = 0; p < slots_; ++p) {
        if (any && constant[p]) {
            require(unnamed[p], "population slot " + std::to_string(p) + " is not constant: a reaction names it");
            continue;
        }
        place_[p] = stride_++;
    }
    liveKept_ = 0;
    // Live slots come first in a bin and keep their order, so those kept fill places 0 to
    // liveKept_ - 1. derivative() relies on this when it adds newChains_ straight onto the first
    // bin.
    for (std::size_t p = 0; p < nSite_ * nSeg_; ++p) liveKept_ += place_[p] != kLeftOut;
    // Left empty, this tells the occupied-bin searches that no slot is left out.
    leftOutLargest_.clear();
    if (any) {
        leftOutLargest_.assign(bins_, 0.0);
        // A copy of the largest magnitudes, read from y in the whole layout. It stays valid only
        // while the left-out chains do not change; a new state needs a new call.
        for (std::size_t k = 0; k < bins_; ++k)
            for (std::size_t p = 0; p < slots_; ++p)
                if (constant[p]) leftOutLargest_[k] = std::max(leftOutLargest_[k], std::abs(y[k * slots_ + p]));
    }
    diagonal_.assign(stride_, 0.0);
    amount_.assign(stride_, 0.0);
    first_.assign(stride_, 0.0);
    second_.assign(stride_, 0.0);
    newChains_.assign(liveKept_, 0.0);
}


// With 2 site types, 3 segments and held chains, the last live slot is 1 * 3 + 2 = 5, the last
// held one 6 + 5 = 11 and the last dead one 12 + 1 = 13. Messages count from 1, the arguments from
// 0.
std::size_t ChainLengthBalance::slot(Population p, std::size_t site, std::size_t segment) const
{
    if (site >= nSite_) throw std::out_of_range("site type " + std::to_string(site + 1) + " is not in the balance");
    if (p != Population::Dead && segment >= nSeg_)
        throw std::out_of_range("end segment " + std::to_string(segment + 1) + " is not in the balance");
    switch (p) {
    case Population::Live: return site * nSeg_ + segment;
    case Population::Held:
        if (!hasHeld()) throw std::out_of_range("the mechanism holds no chains in pairs or coupled records");
        return nSite_ * nSeg_ + site * nSeg_ + segment;
    case Population::Dead: return nSite_ * nSeg_ * (hasHeld() ? 2 : 1) + site;
    }
    throw std::out_of_range("unknown population");
}

// Valid for a state over the whole grid; in one that holds only the first bins the pair moments
// start earlier, and derivative() works out that start itself. Site 1, segment 2, j = 1 of 3
// segments lies 5 * 3 + 1 = 16 past pairBase_.
std::size_t ChainLengthBalance::pairIndex(std::size_t site, std::size_t segment, int j) const
{
    if (!association_) throw std::out_of_range("the mechanism forms no associated pairs");
    if (site >= nSite_ || segment >= nSeg_ || j < 0 || j > 2) throw std::out_of_range("no such pair moment");
    return pairBase_ + (site * nSeg_ + segment) * 3 + static_cast<std::size_t>(j);
}


// Expects the whole layout over the full grid, not the integrated one. Each bin's chains count at
// its pivot length.
Moments ChainLengthBalance::moments(std::span<const double> y, Population p, std::size_t site,
                                    std::size_t segment) const
{
    const std::size_t s = slot(p, site, segment);
    Moments out;
    for (std::size_t k = 0; k < bins_; ++k) {
        const double v = y[k * slots_ + s], x = grid_.pivot(k);
        out.zeroth += v;
        out.first += x * v;
        out.second += x * x * v;
    }
    return out;
}

Moments ChainLengthBalance::pairMoments(std::span<const double> y, std::size_t site) const
{
    Moments out;
    // Returns zeros before pairIndex can throw, so that siteTotal may add the pairs without
    // asking.
    if (!association_) return out;
    for (std::size_t t = 0; t < nSeg_; ++t) {
        out.zeroth += y[pairIndex(site, t, 0)];
        out.first += y[pairIndex(site, t, 1)];
        out.second += y[pairIndex(site, t, 2)];
    }
    return out;
}

// Held chains are not added: under association their arms are already in the pairs, and under
// coupling the joined chains are already among the live ones.
Moments ChainLengthBalance::siteTotal(std::span<const double> y, std::size_t site) const
{
    Moments out = moments(y, Population::Dead, site, 0);
    for (std::size_t t = 0; t < nSeg_; ++t) out += moments(y, Population::Live, site, t);
    out += pairMoments(y, site);
    return out;
}

std::size_t ChainLengthBalance::occupiedBins(std::span<const double> y, std::size_t bins) const
{
    return inVectorLoops(width_, [&]() QELT_INLINE_LAMBDA -> std::size_t {
        // `bins` must not exceed the bins that y really holds: in a shortened state the values
        // after them are pair moments and would be taken for chains.
        const std::size_t n = std::min(std::min(bins, bins_) * slots_, y.size());
        return lastOccupied(y.data(), n, slots_, (n + slots_ - 1) / slots_, nullptr);
    });
}

std::size_t ChainLengthBalance::occupiedIntegratedBins(std::span<const double> y,
                                                                        std::size_t bins) const
{
    return inVectorLoops(width_, [&]() QELT_INLINE_LAMBDA -> std::size_t {
        // With nothing left out stride_ equals slots_, so both layouts agree.
        if (leftOutLargest_.empty()) return occupiedBins(y, bins);
        // Over the integrated values and the left-out ones alike (neither the largest value nor the
        // last bin above its negligible share depends on the order the values are taken in).
        bins = std::min(bins, bins_);
        // The bin count is not cut to the length of y, so left-out chains longer than the
        // integrated ones still count: dead chains up to bin 40 over live ones up to bin 10 give
        // 41.
        return lastOccupied(y.data(), std::min(bins * stride_, y.size()), stride_, bins, leftOutLargest_.data());
    });
}

double ChainLengthBalance::lastBinShare(std::span<const double> y) const
{
    double all = 0, last = 0;
    // Stops at pairBase_, because the pair moments behind it include segments and second moments,
    // which cannot be added to numbers of chains.
    for (std::size_t i = 0; i < pairBase_; ++i) all += y[i];
    for (std::size_t p = 0; p < slots_; ++p) last += y[(bins_ - 1) * slots_ + p];
    return all > 0 ? last / all : 0.0;
}

}  // namespace qelt::simulate::distribution
