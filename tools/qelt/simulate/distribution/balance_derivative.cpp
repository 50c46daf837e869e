// The time derivative of the population balance, reaction family by reaction family, and the
// parts of its Jacobian. The families are taken in one fixed order, each adding its terms to
// the same sums in the same order, so that the derivative's bits do not depend on how it is
// split into steps: every step is inlined into the loops' body (vector_loop.h), compiled for
// the run's vector width.
#include "balance.h"
#include "convolution.h"
#include "vector_loop.h"

#include "core/elementary.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace qelt::simulate::distribution {

namespace {

void checkSpan(std::span<const double> v, std::size_t n, const char* what)
{
    if (v.size() != n)
        throw std::invalid_argument(std::string("the reactor state holds ") + std::to_string(v.size()) + " " + what
                                    + ", the mechanism has " + std::to_string(n));
}

// One bin's values into the sums of its slots; returns the bin's largest magnitude.
QELT_INLINE_LOOP double addBin(const double* row, std::size_t s, double x, double* amount, double* first, double* second)
{
    double inBin = 0;
#pragma GCC unroll 8
    for (std::size_t p = 0; p < s; ++p) {
        const double v = row[p];
        inBin = std::max(inBin, std::abs(v));
        amount[p] += v;
        first[p] += x * v;
        second[p] += x * x * v;
    }
    return inBin;
}

// One pass over the bins: the moments of every slot (zeroth, first, second) and each bin's
// largest value (by magnitude). S is the number of slots when it is small enough to unroll (the
// sums then stay in registers), 0 otherwise (s holds it). The sums are taken bin by bin from the
// shortest chains up, as a plain loop takes them; empty values add nothing (a sum that starts at
// +0 never becomes -0).
template <std::size_t S>
QELT_INLINE_LOOP void momentsAndLargest(const double* y, std::size_t s, std::size_t bins, const ChainLengthGrid& grid,
                                        double* amount, double* first, double* second, double* binLargest)
{
    if constexpr (S > 0) {
        double a[S] = {}, f[S] = {}, q[S] = {};
        for (std::size_t k = 0; k < bins; ++k) binLargest[k] = addBin(y + k * S, S, grid.pivot(k), a, f, q);
        for (std::size_t p = 0; p < S; ++p) amount[p] = a[p], first[p] = f[p], second[p] = q[p];
    } else {
        for (std::size_t k = 0; k < bins; ++k)
            binLargest[k] = addBin(y + k * s, s, grid.pivot(k), amount, first, second);
    }
}

// The same-bin terms of the first `end` bins: each slot's own rate, then the moves from one slot
// to another in the order of the list, each value gaining its terms in that order. S as above.
template <std::size_t S, class Move>
QELT_INLINE_LOOP void sameBinTerms(const double* y, double* ydot, std::size_t s, std::size_t end, const double* diagonal,
                  const std::vector<Move>& moves)
{
    if constexpr (S > 0) {
        s = S;
        double d[S];
        for (std::size_t p = 0; p < S; ++p) d[p] = diagonal[p];
        for (std::size_t k = 0; k < end; ++k) {
            const double* row = y + k * S;
            double* out = ydot + k * S;
#pragma GCC unroll 8
            for (std::size_t p = 0; p < S; ++p) out[p] += d[p] * row[p];
        }
    } else {
        for (std::size_t k = 0; k < end; ++k) {
            const double* row = y + k * s;
            double* out = ydot + k * s;
            for (std::size_t p = 0; p < s; ++p) out[p] += diagonal[p] * row[p];
        }
    }
    for (const Move& t : moves) {
        const double c = t.coef;
        const double* from = y + t.src;
        double* to = ydot + t.dst;
        for (std::size_t k = 0; k < end; ++k) to[k * s] += c * from[k * s];
    }
}

}  // namespace

std::size_t ChainLengthBalance::place(std::size_t slot) const
{
    const std::size_t at = place_[slot];
    if (at == kLeftOut) throw std::logic_error("a reaction names population slot " + std::to_string(slot)
                                               + ", which is left out as constant");
    return at;
}

// Each population's place in the integrated bins.
QELT_INLINE_LOOP std::size_t ChainLengthBalance::livePlace(std::size_t site, std::size_t segment) const
{
    return place(site * nSeg_ + segment);
}

QELT_INLINE_LOOP std::size_t ChainLengthBalance::heldPlace(std::size_t site, std::size_t segment) const
{
    return place(nSite_ * nSeg_ + site * nSeg_ + segment);
}

QELT_INLINE_LOOP std::size_t ChainLengthBalance::deadPlace(std::size_t site) const
{
    return place(nSite_ * nSeg_ * (hasHeld() ? 2 : 1) + site);
}

void ChainLengthBalance::rateConstants(double T)
{
    if (T == lastTemperature_) return;
    const Mechanism& m = mechanism_;
    const auto eval = [T](std::vector<double>& k, const auto& list, auto pick) {
        k.resize(list.size());
        for (std::size_t i = 0; i < list.size(); ++i) k[i] = pick(list[i]).at(T);
    };
    const auto fwd = [](const auto& r) -> const RateConstant& { return r.k; };
    eval(kDirect_, m.directInitiation, fwd);
    eval(kP0_, m.initiationP0, fwd);
    eval(kPT0_, m.initiationPT0, fwd);
    eval(kProp_, m.propagation, fwd);
    eval(kTransMon_, m.transferToMonomer, fwd);
    eval(kSpont_, m.spontaneousTransfer, fwd);
    eval(kTermCion_, m.terminationCion, fwd);
    eval(kTransAgent_, m.transferToAgent, fwd);
    eval(kTermAgent_, m.terminationByAgent, fwd);
    eval(kEndExch_, m.endExchange, fwd);
    eval(kTransMonSite_, m.transferMonomerSite, fwd);
    const auto f = [](const auto& r) -> const RateConstant& { return r.forward; };
    const auto b = [](const auto& r) -> const RateConstant& { return r.reverse; };
    eval(kAssoc_, m.association, f);
    eval(kDissoc_, m.association, b);
    eval(kSiteConv_, m.siteConversion, f);
    eval(kSiteConvRev_, m.siteConversion, b);
    eval(kAgentConv_, m.agentConversion, f);
    eval(kAgentConvRev_, m.agentConversion, b);
    eval(kCouplA_, m.coupling, f);
    eval(kCouplB_, m.coupling, b);
    lastTemperature_ = T;
}

void ChainLengthBalance::addMove(std::size_t src, std::size_t dst, double coef)
{
    if (coef == 0) return;
    diagonal_[src] -= coef;
    if (dst != src)
        transfers_.push_back({dst, src, coef});
    else
        diagonal_[src] += coef;
}

// The bins of a state (the whole grid or its first bins, then the pair moments), checked
// against the balance's layout.
QELT_INLINE_LOOP std::size_t ChainLengthBalance::binsOf(const ReactorState& r, std::span<const double> y,
                                                        std::span<const double> ydot) const
{
    const std::size_t pairs = stateSize_ - pairBase_;
    const std::size_t bins = y.size() >= pairs ? (y.size() - pairs) / stride_ : 0;
    if (ydot.size() != y.size() || bins == 0 || bins > bins_ || bins * stride_ + pairs != y.size()
        || (coupling_ && bins != bins_))
        throw std::invalid_argument("the distribution's state holds " + std::to_string(bins_ * stride_ + pairs)
                                    + " values (or those of its first bins, without COUPLING), "
                                    + std::to_string(y.size()) + " given");
    if (r.outflow != 0 && stride_ != slots_)
        throw std::invalid_argument("populations left out as constant would flow out of the tank");
    return bins;
}

// The reactor's conditions as the rates take them: its volume and temperature checked, the rate
// constants at its temperature, and the small species' concentrations with those below the
// host's threshold (or negative) as zero.
QELT_INLINE_LOOP void ChainLengthBalance::takeConditions(const ReactorState& r)
{
    const Mechanism& mech = mechanism_;
    if (!(r.volume > 0) || !std::isfinite(r.volume))
        throw std::invalid_argument("the reaction volume must be positive");
    if (!(r.temperature > 0)) throw std::invalid_argument("the temperature must be positive");
    checkSpan(r.initiators, mech.nInit, "initiator concentrations");
    checkSpan(r.monomers, nSeg_, "monomer concentrations");
    checkSpan(r.exchangeAgents, mech.nExchAgent, "exchange-agent concentrations");
    checkSpan(r.transferAgents, mech.nTransAgent, "transfer-agent concentrations");
    checkSpan(r.terminatingAgents, mech.nTermAgent, "terminating-agent concentrations");
    checkSpan(r.p0, nSite_, "p0 concentrations");
    checkSpan(r.pt0, nSite_, "pt0 concentrations");
    checkSpan(r.cion, nSite_, "counter-ion concentrations");
    rateConstants(r.temperature);
    const auto floored = [&r](std::span<const double> in, std::vector<double>& out) {
        out.assign(in.begin(), in.end());
        for (double& c : out)
            if (c < r.concentrationFloor || !(c >= 0)) c = 0.0;
    };
    floored(r.initiators, initiators_);
    floored(r.monomers, monomers_);
    floored(r.exchangeAgents, exchangeAgents_);
    floored(r.transferAgents, transferAgents_);
    floored(r.terminatingAgents, terminatingAgents_);
}

// Amounts and moments of every population, and the highest occupied bin. A bin counts as
// occupied above kNegligibleBinShare times the largest bin: growth gives every bin above the
// chains a value that is not zero but far below anything a moment or a curve can show, and
// leaving those bins out keeps the cost proportional to the lengths the chains have reached.
QELT_INLINE_LOOP ChainLengthBalance::Occupied ChainLengthBalance::momentsAndOccupied(std::span<const double> y,
                                                                                     std::size_t bins)
{
    std::fill(amount_.begin(), amount_.end(), 0.0);
    std::fill(first_.begin(), first_.end(), 0.0);
    std::fill(second_.begin(), second_.end(), 0.0);
    // One pass: the moments and each bin's largest value; then the last bin above the
    // negligible share of the largest of all.
    binLargest_.resize(bins);
    withSlots(stride_, [&](auto size) QELT_INLINE_LAMBDA {
        momentsAndLargest<decltype(size)::value>(y.data(), stride_, bins, grid_, amount_.data(), first_.data(),
                                                 second_.data(), binLargest_.data());
    });
    if (!leftOutLargest_.empty())  // (the largest of a bin's values does not depend on their order)
        for (std::size_t k = 0; k < bins; ++k) binLargest_[k] = std::max(binLargest_[k], leftOutLargest_[k]);
    const double largest = largestOf(bins, [&](std::size_t k) { return binLargest_[k]; });
    Occupied occupied;
    occupied.negligible = kNegligibleBinShare * largest;
    for (std::size_t k = bins; k-- > 0;)
        if (binLargest_[k] > occupied.negligible) {
            occupied.top = k;
            break;
        }
    return occupied;
}

// The terms of one right-hand side start from nothing.
QELT_INLINE_LOOP void ChainLengthBalance::clearTerms(std::span<double> ydot)
{
    std::fill(ydot.begin(), ydot.end(), 0.0);
    std::fill(diagonal_.begin(), diagonal_.end(), 0.0);
    std::fill(newChains_.begin(), newChains_.end(), 0.0);
    transfers_.clear();
    propagations_.clear();
}

// Initiation: new chains of one unit at (m, l) [kmol/s], from an initiator directly and from the
// site types' p0 and pt0 species.
QELT_INLINE_LOOP void ChainLengthBalance::initiation(const ReactorState& r)
{
    const Mechanism& mech = mechanism_;
    const double volume = r.volume;
    for (std::size_t i = 0; i < mech.directInitiation.size(); ++i) {
        const auto& x = mech.directInitiation[i];
        newChains_[livePlace(x.site, x.monomer)] +=
            kDirect_[i] * monomers_[x.monomer] * initiators_[x.initiator] * volume;
    }
    for (std::size_t i = 0; i < mech.initiationP0.size(); ++i) {
        const auto& x = mech.initiationP0[i];
        newChains_[livePlace(x.site, x.monomer)] += kP0_[i] * r.p0[x.site] * monomers_[x.monomer] * volume;
    }
    for (std::size_t i = 0; i < mech.initiationPT0.size(); ++i) {
        const auto& x = mech.initiationPT0[i];
        newChains_[livePlace(x.site, x.monomer)] += kPT0_[i] * r.pt0[x.site] * monomers_[x.monomer] * volume;
    }
}

// Transfer to monomer: the chain ends (it joins the dead chains) and a chain of one unit starts;
// with site change the chain moves to toSite, and the new one starts at site.
QELT_INLINE_LOOP void ChainLengthBalance::transferToMonomer()
{
    const Mechanism& mech = mechanism_;
    for (std::size_t i = 0; i < mech.transferToMonomer.size(); ++i) {
        const auto& x = mech.transferToMonomer[i];
        const double coef = kTransMon_[i] * monomers_[x.monomer];
        addMove(livePlace(x.site, x.segment), deadPlace(x.site), coef);
        newChains_[livePlace(x.site, x.monomer)] += coef * amount_[livePlace(x.site, x.segment)];
    }
    for (std::size_t i = 0; i < mech.transferMonomerSite.size(); ++i) {
        const auto& x = mech.transferMonomerSite[i];
        const double coef = kTransMonSite_[i] * monomers_[x.monomer];
        addMove(livePlace(x.site, x.segment), livePlace(x.toSite, x.segment), coef);
        newChains_[livePlace(x.site, x.monomer)] += coef * amount_[livePlace(x.site, x.segment)];
    }
}

// First-order ends of live chains: spontaneous transfer, termination (with the counter-ion
// where the reaction names it), transfer to an agent and termination by one (each agent's
// concentration to the reaction's order).
QELT_INLINE_LOOP void ChainLengthBalance::chainEnds(const ReactorState& r)
{
    const Mechanism& mech = mechanism_;
    for (std::size_t i = 0; i < mech.spontaneousTransfer.size(); ++i) {
        const auto& x = mech.spontaneousTransfer[i];
        addMove(livePlace(x.site, x.segment), deadPlace(x.site), kSpont_[i]);
    }
    for (std::size_t i = 0; i < mech.terminationCion.size(); ++i) {
        const auto& x = mech.terminationCion[i];
        addMove(livePlace(x.site, x.segment), deadPlace(x.site),
                x.withCion ? r.cion[x.site] * kTermCion_[i] : kTermCion_[i]);
    }
    for (std::size_t i = 0; i < mech.transferToAgent.size(); ++i) {
        const auto& x = mech.transferToAgent[i];
        const double agent = transferAgents_[x.agent];
        if (agent > 0)
            addMove(livePlace(x.site, x.segment), deadPlace(x.site), elementary::pow(agent, x.order) * kTransAgent_[i]);
    }
    for (std::size_t i = 0; i < mech.terminationByAgent.size(); ++i) {
        const auto& x = mech.terminationByAgent[i];
        const double agent = terminatingAgents_[x.agent];
        if (agent > 0)
            addMove(livePlace(x.site, x.segment), deadPlace(x.site), elementary::pow(agent, x.order) * kTermAgent_[i]);
    }
}

// Moves between site types that keep the chain's length: site conversion (back with the
// counter-ion where the reaction names it), conversion by an exchange agent (back with p0 where
// it forms p0), and the exchange of ends with the live chains of a partner site type.
QELT_INLINE_LOOP void ChainLengthBalance::siteChanges(const ReactorState& r)
{
    const Mechanism& mech = mechanism_;
    const double volume = r.volume;
    for (std::size_t i = 0; i < mech.siteConversion.size(); ++i) {
        const auto& x = mech.siteConversion[i];
        addMove(livePlace(x.site, x.segment), livePlace(x.toSite, x.segment), kSiteConv_[i]);
        addMove(livePlace(x.toSite, x.segment), livePlace(x.site, x.segment),
                x.withCion ? kSiteConvRev_[i] * r.cion[x.toSite] : kSiteConvRev_[i]);
    }
    for (std::size_t i = 0; i < mech.agentConversion.size(); ++i) {
        const auto& x = mech.agentConversion[i];
        addMove(livePlace(x.site, x.segment), livePlace(x.toSite, x.segment),
                kAgentConv_[i] * exchangeAgents_[x.agent]);
        addMove(livePlace(x.toSite, x.segment), livePlace(x.site, x.segment),
                x.formsP0 ? kAgentConvRev_[i] * r.p0[x.site] : kAgentConvRev_[i]);
    }
    for (std::size_t i = 0; i < mech.endExchange.size(); ++i) {
        const auto& x = mech.endExchange[i];
        addMove(livePlace(x.site, x.segment), livePlace(x.partnerSite, x.segment),
                kEndExch_[i] * amount_[livePlace(x.partnerSite, x.partnerSegment)] / volume);
    }
}

// ASSOCIATION: a live end enters a pair at kAssoc L per end and leaves it at kDissoc; the pairs,
// each two arms drawn from the live chains of (m, t), are carried by their moments (from
// pairBase on).
QELT_INLINE_LOOP void ChainLengthBalance::associationTerms(const ReactorState& r, std::span<const double> y,
                                                           std::span<double> ydot, std::size_t pairBase)
{
    const Mechanism& mech = mechanism_;
    const double volume = r.volume;
    for (std::size_t i = 0; i < mech.association.size(); ++i) {
        const auto& x = mech.association[i];
        const std::size_t l = livePlace(x.site, x.segment);
        const double ends = amount_[l], ka = kAssoc_[i], kd = kDissoc_[i];
        addMove(l, heldPlace(x.site, x.segment), ka * ends / volume);
        addMove(heldPlace(x.site, x.segment), l, kd);
        const std::size_t a0 = pairBase + (x.site * nSeg_ + x.segment) * 3;
        ydot[a0] += 0.5 * ka * ends * ends / volume - kd * y[a0];
        ydot[a0 + 1] += ka * ends * first_[l] / volume - kd * y[a0 + 1];
        ydot[a0 + 2] += ka * (ends * second_[l] + first_[l] * first_[l]) / volume - kd * y[a0 + 2];
    }
}

// COUPLING: live ends of a and b with one end segment u join into a live chain of c (rate
// kA L(a,u) L(b,u)); the arm from a is also kept in the coupled record of (c, u). The second
// constant hands the record's arms back to a and b and takes live chains of c out of the
// balance at twice its value, as the library's two passes do. The joined chains' lengths are
// the convolution of the arms' (up to the occupied bins).
QELT_INLINE_LOOP void ChainLengthBalance::couplingTerms(const ReactorState& r, std::span<const double> y,
                                                        std::span<double> ydot, const Occupied& occupied)
{
    const Mechanism& mech = mechanism_;
    for (std::size_t i = 0; i < mech.coupling.size(); ++i) {
        const auto& x = mech.coupling[i];
        const double coef = kCouplA_[i] / r.volume, kb = kCouplB_[i];
        for (std::size_t u = 0; u < nSeg_; ++u) {
            const std::size_t la = livePlace(x.site, u), lb = livePlace(x.partnerSite, u), lc = livePlace(x.toSite, u);
            const std::size_t dc = heldPlace(x.toSite, u);
            if (coef != 0) {
                diagonal_[la] -= coef * amount_[lb];
                diagonal_[lb] -= coef * amount_[la];
                transfers_.push_back({dc, la, coef * amount_[lb]});
                if (withBinTerms_) addCoupling(y, ydot, la, lb, lc, coef, occupied.top, occupied.negligible);
            }
            if (kb != 0) {
                transfers_.push_back({la, dc, kb});
                transfers_.push_back({lb, dc, kb});
                diagonal_[dc] -= kb;
                diagonal_[lc] -= 2.0 * kb;
            }
        }
    }
}

// Outflow of a continuous tank: every population and every pair moment at the same rate.
QELT_INLINE_LOOP void ChainLengthBalance::outflow(const ReactorState& r, std::span<const double> y,
                                                  std::span<double> ydot, std::size_t pairBase)
{
    for (double& d : diagonal_) d -= r.outflow;
    for (std::size_t i = pairBase; i < y.size(); ++i) ydot[i] -= r.outflow * y[i];
}

// Moves between the same two populations from several reactions act as one (summed in the
// order of the reactions), so that each bin takes one product per pair of populations.
QELT_INLINE_LOOP void ChainLengthBalance::mergeTransfers()
{
    std::size_t kept = 0;
    for (std::size_t i = 0; i < transfers_.size(); ++i) {
        std::size_t j = 0;
        while (j < kept && (transfers_[j].dst != transfers_[i].dst || transfers_[j].src != transfers_[i].src)) ++j;
        if (j < kept)
            transfers_[j].coef += transfers_[i].coef;
        else
            transfers_[kept++] = transfers_[i];
    }
    transfers_.resize(kept);
}

// Propagation: (m, t, n) + monomer l -> (m, l, n + 1); the grown chain is shared between the
// pivots that enclose n + 1 so that chains and segments are kept exactly. The growth rates are
// kept for the Jacobian's parts, the terms bin by bin taken up to the highest occupied bin.
QELT_INLINE_LOOP void ChainLengthBalance::propagation(std::span<const double> y, std::span<double> ydot,
                                                      std::size_t bins, std::size_t top)
{
    const Mechanism& mech = mechanism_;
    for (std::size_t i = 0; i < mech.propagation.size(); ++i) {
        const auto& x = mech.propagation[i];
        const double rate = kProp_[i] * monomers_[x.monomer];
        if (rate == 0) continue;
        const std::size_t src = livePlace(x.site, x.segment), dst = livePlace(x.site, x.monomer);
        propagations_.push_back({src, dst, rate});
        if (!withBinTerms_) continue;
        for (std::size_t k = 0; k <= top; ++k) {
            const double f = rate * y[k * stride_ + src];
            if (f == 0) continue;
            ydot[k * stride_ + src] -= f;
            if (k + 1 < bins) {  // (the last bin held; it holds no chains but of a negligible share)
                const double share = grid_.growthShare(k);
                ydot[(k + 1) * stride_ + dst] += share * f;
                ydot[k * stride_ + dst] += (1.0 - share) * f;
            } else {
                ydot[k * stride_ + dst] += f;  // the last bin: the chain stays where it is
            }
        }
    }
}

void ChainLengthBalance::derivative(const ReactorState& r, std::span<const double> y, std::span<double> ydot)
{
    return inVectorLoops(width_, [&]() QELT_INLINE_LAMBDA -> void {
        const std::size_t bins = binsOf(r, y, ydot);
        const std::size_t pairBase = bins * stride_;
        activeBins_ = bins;
        takeConditions(r);
        const Occupied occupied = momentsAndOccupied(y, bins);
        const std::size_t end = std::min(occupied.top + 2, bins);  // bins that can change
        end_ = end;

        clearTerms(ydot);
        initiation(r);
        transferToMonomer();
        chainEnds(r);
        siteChanges(r);
        if (association_) associationTerms(r, y, ydot, pairBase);
        if (coupling_) couplingTerms(r, y, ydot, occupied);
        if (r.outflow != 0) outflow(r, y, ydot, pairBase);
        mergeTransfers();

        // Same-length terms (not needed when only the Jacobian's parts are asked for).
        if (withBinTerms_)
            withSlots(stride_, [&](auto size) QELT_INLINE_LAMBDA {
                sameBinTerms<decltype(size)::value>(y.data(), ydot.data(), stride_, end, diagonal_.data(), transfers_);
            });
        propagation(y, ydot, bins, occupied.top);
        for (std::size_t p = 0; p < newChains_.size(); ++p) ydot[p] += newChains_[p];
    });
}

void ChainLengthBalance::jacobianParts(const ReactorState& r, std::span<const double> y, JacobianParts& out)
{
    // The derivative leaves its same-bin terms, growth rates, amounts and moments behind (its
    // coupling convolution, which the parts leave out, is not needed for them, nor its terms
    // bin by bin).
    scratch_.resize(y.size());
    withBinTerms_ = false;
    try {
        derivative(r, y, scratch_);
    } catch (...) {
        withBinTerms_ = true;
        throw;
    }
    withBinTerms_ = true;
    const Mechanism& mech = mechanism_;
    const double V = r.volume;
    out.slots = stride_;
    out.bins = end_;
    out.outflow = r.outflow;
    out.diagonal.assign(diagonal_.begin(), diagonal_.end());
    out.transfers.clear();
    for (const Transfer& t : transfers_) out.transfers.push_back({t.dst, t.src, t.coef});
    out.propagations.clear();
    for (const Propagation& g : propagations_) out.propagations.push_back({g.src, g.dst, g.rate});
    out.sums.clear();
    out.pairs.clear();

    const auto live = [&](std::size_t m, std::size_t t) { return livePlace(m, t); };
    const auto held = [&](std::size_t m, std::size_t t) { return heldPlace(m, t); };
    const auto& C = monomers_;
    // A chain of one unit for every chain of `of` that transfers to monomer.
    const auto newChain = [&](std::size_t of, std::size_t to, double coef) {
        if (coef == 0) return;
        JacobianParts::Sum s;
        s.ofSlot = of;
        s.points.push_back({to, coef});
        out.sums.push_back(std::move(s));
    };
    // A move of slot `from` to slot `to` at `coef` times the amount of slot `of`.
    const auto movedByAmount = [&](std::size_t from, std::size_t to, std::size_t of, double coef) {
        if (coef == 0 || from == to) return;
        JacobianParts::Sum s;
        s.ofSlot = of;
        s.fromSlot = from;
        s.spread = {{from, -coef}, {to, coef}};
        out.sums.push_back(std::move(s));
    };
    for (std::size_t i = 0; i < mech.transferToMonomer.size(); ++i) {
        const auto& x = mech.transferToMonomer[i];
        newChain(live(x.site, x.segment), live(x.site, x.monomer), kTransMon_[i] * C[x.monomer]);
    }
    for (std::size_t i = 0; i < mech.transferMonomerSite.size(); ++i) {
        const auto& x = mech.transferMonomerSite[i];
        newChain(live(x.site, x.segment), live(x.site, x.monomer), kTransMonSite_[i] * C[x.monomer]);
    }
    for (std::size_t i = 0; i < mech.endExchange.size(); ++i) {
        const auto& x = mech.endExchange[i];
        movedByAmount(live(x.site, x.segment), live(x.partnerSite, x.segment), live(x.partnerSite, x.partnerSegment),
                      kEndExch_[i] / V);
    }
    if (association_) {
        for (std::size_t i = 0; i < mech.association.size(); ++i) {
            const auto& x = mech.association[i];
            const std::size_t l = live(x.site, x.segment);
            movedByAmount(l, held(x.site, x.segment), l, kAssoc_[i] / V);
            out.pairs.push_back({activeBins_ * stride_ + (x.site * nSeg_ + x.segment) * 3, l, kAssoc_[i] / V,
                                 kDissoc_[i], amount_[l], first_[l], second_[l]});
        }
    }
    if (coupling_) {
        for (std::size_t i = 0; i < mech.coupling.size(); ++i) {
            const auto& x = mech.coupling[i];
            const double coef = kCouplA_[i] / V;
            if (coef == 0) continue;
            for (std::size_t u = 0; u < nSeg_; ++u) {
                const std::size_t la = live(x.site, u), lb = live(x.partnerSite, u), dc = held(x.toSite, u);
                JacobianParts::Sum a;  // arms of a lost at coef L(b), recorded in (c, u)
                a.ofSlot = lb;
                a.fromSlot = la;
                a.spread = {{la, -coef}, {dc, coef}};
                out.sums.push_back(std::move(a));
                JacobianParts::Sum b;  // arms of b lost at coef L(a)
                b.ofSlot = la;
                b.fromSlot = lb;
                b.spread = {{lb, -coef}};
                out.sums.push_back(std::move(b));
            }
        }
    }
}

void ChainLengthBalance::addCoupling(std::span<const double> y, std::span<double> ydot, std::size_t a, std::size_t b,
                                     std::size_t c, double coef, std::size_t top, double negligible)
{
    // Every pair of bins (i, j) forms chains of length pivot(i) + pivot(j), shared between the
    // two enclosing pivots (exact while the sum lies in the exact range): convolution.h. Its
    // work space is the balance's, so that a warm right-hand side allocates nothing.
    convolution_.add(grid_, y, stride_, a, b, c, coef, top, negligible, ydot, width_);
}

}  // namespace qelt::simulate::distribution
