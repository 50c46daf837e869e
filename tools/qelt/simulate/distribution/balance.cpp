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

// Bins below this share of the largest bin, above all larger chains, take no part in the
// right-hand side.
constexpr double kNegligible = 1e-30;

void require(bool ok, const std::string& what)
{
    if (!ok) throw std::invalid_argument(what);
}

void checkSpan(std::span<const double> v, std::size_t n, const char* what)
{
    if (v.size() != n)
        throw std::invalid_argument(std::string("the reactor state holds ") + std::to_string(v.size()) + " " + what
                                    + ", the mechanism has " + std::to_string(n));
}

// The largest of term(i) (at least 0) over i < n, in four partial maxima that the compiler can
// keep side by side: the same value as one maximum taken in order (a NaN is passed over either way).
template <class Term>
QELT_INLINE_LOOP double largestOf(std::size_t n, Term term)
{
    return inFourParts(n, term, [](double a, double b) { return std::max(a, b); });
}

// One past the last of `bins` bins that holds a value above kNegligible times the largest of
// them all, 0 when all are 0: bin k's values y[k stride + j] (those below n), and the largest
// magnitude leftOut[k] of values held elsewhere when leftOut is given.
QELT_INLINE_LOOP std::size_t lastOccupied(const double* y, std::size_t n, std::size_t stride, std::size_t bins,
                                          const double* leftOut)
{
    double largest = largestOf(n, [&](std::size_t i) { return std::abs(y[i]); });
    if (leftOut) largest = std::max(largest, largestOf(bins, [&](std::size_t k) { return leftOut[k]; }));
    if (!(largest > 0)) return 0;
    const double negligible = kNegligible * largest;
    for (std::size_t k = bins; k-- > 0;) {
        if (leftOut && leftOut[k] > negligible) return k + 1;
        for (std::size_t i = k * stride; i < std::min((k + 1) * stride, n); ++i)
            if (std::abs(y[i]) > negligible) return k + 1;
    }
    return 0;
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

ChainLengthBalance::ChainLengthBalance(Mechanism mechanism, const GridOptions& grid)
    : mechanism_(std::move(mechanism)), grid_(grid)
{
    const Mechanism& m = mechanism_;
    nSite_ = m.nSite;
    nSeg_ = m.nSeg;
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
    for (const auto& r : m.coupling)
        site(r.site, "coupling"), site(r.partnerSite, "coupling"), site(r.toSite, "coupling");

    coupling_ = m.couplingActive();
    association_ = m.associationActive();
    slots_ = nSite_ * nSeg_ * (hasHeld() ? 2 : 1) + nSite_;
    bins_ = grid_.size();
    pairBase_ = bins_ * slots_;
    stateSize_ = pairBase_ + (association_ ? 3 * nSite_ * nSeg_ : 0);
    leaveOut({}, {});
}

std::vector<bool> ChainLengthBalance::constantSlots(double outflow) const
{
    std::vector<bool> constant(slots_, outflow == 0);
    const Mechanism& m = mechanism_;
    const auto live = [&](std::size_t site, std::size_t t) { constant[site * nSeg_ + t] = false; };
    const auto held = [&](std::size_t site, std::size_t t) { constant[slot(Population::Held, site, t)] = false; };
    const auto dead = [&](std::size_t site) { constant[slot(Population::Dead, site)] = false; };
    for (const auto& r : m.directInitiation) live(r.site, r.monomer);
    for (const auto* list : {&m.initiationP0, &m.initiationPT0})
        for (const auto& r : *list) live(r.site, r.monomer);
    for (const auto& r : m.propagation) live(r.site, r.segment), live(r.site, r.monomer);
    for (const auto& r : m.transferToMonomer) live(r.site, r.segment), live(r.site, r.monomer), dead(r.site);
    for (const auto& r : m.transferMonomerSite)
        live(r.site, r.segment), live(r.toSite, r.segment), live(r.site, r.monomer);
    for (const auto& r : m.spontaneousTransfer) live(r.site, r.segment), dead(r.site);
    for (const auto& r : m.terminationCion) live(r.site, r.segment), dead(r.site);
    for (const auto* list : {&m.transferToAgent, &m.terminationByAgent})
        for (const auto& r : *list) live(r.site, r.segment), dead(r.site);
    for (const auto& r : m.siteConversion) live(r.site, r.segment), live(r.toSite, r.segment);
    for (const auto& r : m.agentConversion) live(r.site, r.segment), live(r.toSite, r.segment);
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

void ChainLengthBalance::leaveOut(const std::vector<bool>& constant, std::span<const double> y)
{
    require(constant.empty() || constant.size() == slots_,
            "one flag per population slot (" + std::to_string(slots_) + ") is needed");
    const bool any = std::find(constant.begin(), constant.end(), true) != constant.end();
    require(!any || y.size() == stateSize_, "the left-out populations' chains need a whole state");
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
    for (std::size_t p = 0; p < nSite_ * nSeg_; ++p) liveKept_ += place_[p] != kLeftOut;
    leftOutLargest_.clear();
    if (any) {
        leftOutLargest_.assign(bins_, 0.0);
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

std::size_t ChainLengthBalance::place(std::size_t slot) const
{
    const std::size_t at = place_[slot];
    if (at == kLeftOut) throw std::logic_error("a reaction names population slot " + std::to_string(slot)
                                               + ", which is left out as constant");
    return at;
}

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

std::size_t ChainLengthBalance::pairIndex(std::size_t site, std::size_t segment, int j) const
{
    if (!association_) throw std::out_of_range("the mechanism forms no associated pairs");
    if (site >= nSite_ || segment >= nSeg_ || j < 0 || j > 2) throw std::out_of_range("no such pair moment");
    return pairBase_ + (site * nSeg_ + segment) * 3 + static_cast<std::size_t>(j);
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

void ChainLengthBalance::derivative(const ReactorState& r, std::span<const double> y, std::span<double> ydot)
{
    return inVectorLoops(width_, [&]() QELT_INLINE_LAMBDA -> void {
        const Mechanism& mech = mechanism_;
        const std::size_t pairs = stateSize_ - pairBase_;
        const std::size_t bins = y.size() >= pairs ? (y.size() - pairs) / stride_ : 0;
        if (ydot.size() != y.size() || bins == 0 || bins > bins_ || bins * stride_ + pairs != y.size()
            || (coupling_ && bins != bins_))
            throw std::invalid_argument("the distribution's state holds " + std::to_string(bins_ * stride_ + pairs)
                                        + " values (or those of its first bins, without COUPLING), "
                                        + std::to_string(y.size()) + " given");
        if (r.outflow != 0 && stride_ != slots_)
            throw std::invalid_argument("populations left out as constant would flow out of the tank");
        const std::size_t pairBase = bins * stride_;
        activeBins_ = bins;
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
        const double V = r.volume;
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

        // Amounts and moments of every population, and the highest occupied bin. A bin counts as
        // occupied above kNegligible times the largest bin: growth gives every bin above the chains
        // a value that is not zero but far below anything a moment or a curve can show, and leaving
        // those bins out keeps the cost proportional to the lengths the chains have reached.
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
        const double negligible = kNegligible * largest;
        std::size_t top = 0;
        for (std::size_t k = bins; k-- > 0;)
            if (binLargest_[k] > negligible) {
                top = k;
                break;
            }
        const std::size_t end = std::min(top + 2, bins);  // bins that can change
        end_ = end;

        std::fill(ydot.begin(), ydot.end(), 0.0);
        std::fill(diagonal_.begin(), diagonal_.end(), 0.0);
        std::fill(newChains_.begin(), newChains_.end(), 0.0);
        transfers_.clear();
        propagations_.clear();

        // Each population's place in the integrated bins.
        const auto live = [&](std::size_t m, std::size_t t) { return place(m * nSeg_ + t); };
        const auto held = [&](std::size_t m, std::size_t t) { return place(nSite_ * nSeg_ + m * nSeg_ + t); };
        const auto dead = [&](std::size_t m) { return place(nSite_ * nSeg_ * (hasHeld() ? 2 : 1) + m); };
        const auto& C = monomers_;

        // Initiation: new chains of one unit at (m, l) [kmol/s].
        for (std::size_t i = 0; i < mech.directInitiation.size(); ++i) {
            const auto& x = mech.directInitiation[i];
            newChains_[live(x.site, x.monomer)] += kDirect_[i] * C[x.monomer] * initiators_[x.initiator] * V;
        }
        for (std::size_t i = 0; i < mech.initiationP0.size(); ++i) {
            const auto& x = mech.initiationP0[i];
            newChains_[live(x.site, x.monomer)] += kP0_[i] * r.p0[x.site] * C[x.monomer] * V;
        }
        for (std::size_t i = 0; i < mech.initiationPT0.size(); ++i) {
            const auto& x = mech.initiationPT0[i];
            newChains_[live(x.site, x.monomer)] += kPT0_[i] * r.pt0[x.site] * C[x.monomer] * V;
        }
        // Transfer to monomer: the chain ends (it joins the dead chains) and a chain of one unit starts.
        for (std::size_t i = 0; i < mech.transferToMonomer.size(); ++i) {
            const auto& x = mech.transferToMonomer[i];
            const double coef = kTransMon_[i] * C[x.monomer];
            addMove(live(x.site, x.segment), dead(x.site), coef);
            newChains_[live(x.site, x.monomer)] += coef * amount_[live(x.site, x.segment)];
        }
        // Transfer to monomer with site change: the chain moves to toSite, a new one starts at site.
        for (std::size_t i = 0; i < mech.transferMonomerSite.size(); ++i) {
            const auto& x = mech.transferMonomerSite[i];
            const double coef = kTransMonSite_[i] * C[x.monomer];
            addMove(live(x.site, x.segment), live(x.toSite, x.segment), coef);
            newChains_[live(x.site, x.monomer)] += coef * amount_[live(x.site, x.segment)];
        }
        // First-order ends of live chains.
        for (std::size_t i = 0; i < mech.spontaneousTransfer.size(); ++i) {
            const auto& x = mech.spontaneousTransfer[i];
            addMove(live(x.site, x.segment), dead(x.site), kSpont_[i]);
        }
        for (std::size_t i = 0; i < mech.terminationCion.size(); ++i) {
            const auto& x = mech.terminationCion[i];
            addMove(live(x.site, x.segment), dead(x.site),
                    x.withCion ? r.cion[x.site] * kTermCion_[i] : kTermCion_[i]);
        }
        for (std::size_t i = 0; i < mech.transferToAgent.size(); ++i) {
            const auto& x = mech.transferToAgent[i];
            const double Cg = transferAgents_[x.agent];
            if (Cg > 0) addMove(live(x.site, x.segment), dead(x.site), elementary::pow(Cg, x.order) * kTransAgent_[i]);
        }
        for (std::size_t i = 0; i < mech.terminationByAgent.size(); ++i) {
            const auto& x = mech.terminationByAgent[i];
            const double Cg = terminatingAgents_[x.agent];
            if (Cg > 0) addMove(live(x.site, x.segment), dead(x.site), elementary::pow(Cg, x.order) * kTermAgent_[i]);
        }
        // Moves between site types that keep the chain's length.
        for (std::size_t i = 0; i < mech.siteConversion.size(); ++i) {
            const auto& x = mech.siteConversion[i];
            addMove(live(x.site, x.segment), live(x.toSite, x.segment), kSiteConv_[i]);
            addMove(live(x.toSite, x.segment), live(x.site, x.segment),
                    x.withCion ? kSiteConvRev_[i] * r.cion[x.toSite] : kSiteConvRev_[i]);
        }
        for (std::size_t i = 0; i < mech.agentConversion.size(); ++i) {
            const auto& x = mech.agentConversion[i];
            addMove(live(x.site, x.segment), live(x.toSite, x.segment), kAgentConv_[i] * exchangeAgents_[x.agent]);
            addMove(live(x.toSite, x.segment), live(x.site, x.segment),
                    x.formsP0 ? kAgentConvRev_[i] * r.p0[x.site] : kAgentConvRev_[i]);
        }
        for (std::size_t i = 0; i < mech.endExchange.size(); ++i) {
            const auto& x = mech.endExchange[i];
            addMove(live(x.site, x.segment), live(x.partnerSite, x.segment),
                    kEndExch_[i] * amount_[live(x.partnerSite, x.partnerSegment)] / V);
        }
        // ASSOCIATION: a live end enters a pair at kAssoc L per end and leaves it at kDissoc; the
        // pairs, each two arms drawn from the live chains of (m, t), are carried by their moments.
        if (association_) {
            for (std::size_t i = 0; i < mech.association.size(); ++i) {
                const auto& x = mech.association[i];
                const std::size_t l = live(x.site, x.segment);
                const double L = amount_[l], ka = kAssoc_[i], kd = kDissoc_[i];
                addMove(l, held(x.site, x.segment), ka * L / V);
                addMove(held(x.site, x.segment), l, kd);
                const std::size_t a0 = pairBase + (x.site * nSeg_ + x.segment) * 3;
                ydot[a0] += 0.5 * ka * L * L / V - kd * y[a0];
                ydot[a0 + 1] += ka * L * first_[l] / V - kd * y[a0 + 1];
                ydot[a0 + 2] += ka * (L * second_[l] + first_[l] * first_[l]) / V - kd * y[a0 + 2];
            }
        }
        // COUPLING: live ends of a and b with one end segment u join into a live chain of c
        // (rate kA L(a,u) L(b,u)); the arm from a is also kept in the coupled record of (c, u).
        // The second constant hands the record's arms back to a and b and takes live chains of c
        // out of the balance at twice its value, as the library's two passes do.
        if (coupling_) {
            for (std::size_t i = 0; i < mech.coupling.size(); ++i) {
                const auto& x = mech.coupling[i];
                const double coef = kCouplA_[i] / V, kb = kCouplB_[i];
                for (std::size_t u = 0; u < nSeg_; ++u) {
                    const std::size_t la = live(x.site, u), lb = live(x.partnerSite, u), lc = live(x.toSite, u);
                    const std::size_t dc = held(x.toSite, u);
                    if (coef != 0) {
                        diagonal_[la] -= coef * amount_[lb];
                        diagonal_[lb] -= coef * amount_[la];
                        transfers_.push_back({dc, la, coef * amount_[lb]});
                        if (withBinTerms_) addCoupling(y, ydot, la, lb, lc, coef, top, negligible);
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
        // Outflow of a continuous tank.
        if (r.outflow != 0) {
            for (double& d : diagonal_) d -= r.outflow;
            for (std::size_t i = pairBase; i < y.size(); ++i) ydot[i] -= r.outflow * y[i];
        }

        // Moves between the same two populations from several reactions act as one (summed in the
        // order of the reactions), so that each bin takes one product per pair of populations.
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

        // Same-length terms (not needed when only the Jacobian's parts are asked for).
        if (withBinTerms_)
            withSlots(stride_, [&](auto size) QELT_INLINE_LAMBDA {
                sameBinTerms<decltype(size)::value>(y.data(), ydot.data(), stride_, end, diagonal_.data(), transfers_);
            });
        // Propagation: (m, t, n) + monomer l -> (m, l, n + 1); the grown chain is shared between the
        // pivots that enclose n + 1 so that chains and segments are kept exactly.
        for (std::size_t i = 0; i < mech.propagation.size(); ++i) {
            const auto& x = mech.propagation[i];
            const double rate = kProp_[i] * C[x.monomer];
            if (rate == 0) continue;
            const std::size_t src = live(x.site, x.segment), dst = live(x.site, x.monomer);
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

    const auto live = [&](std::size_t m, std::size_t t) { return place(m * nSeg_ + t); };
    const auto held = [&](std::size_t m, std::size_t t) { return place(nSite_ * nSeg_ + m * nSeg_ + t); };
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
    if (!association_) return out;
    for (std::size_t t = 0; t < nSeg_; ++t) {
        out.zeroth += y[pairIndex(site, t, 0)];
        out.first += y[pairIndex(site, t, 1)];
        out.second += y[pairIndex(site, t, 2)];
    }
    return out;
}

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
        const std::size_t n = std::min(std::min(bins, bins_) * slots_, y.size());
        return lastOccupied(y.data(), n, slots_, (n + slots_ - 1) / slots_, nullptr);
    });
}

std::size_t ChainLengthBalance::occupiedIntegratedBins(std::span<const double> y,
                                                                        std::size_t bins) const
{
    return inVectorLoops(width_, [&]() QELT_INLINE_LAMBDA -> std::size_t {
        if (leftOutLargest_.empty()) return occupiedBins(y, bins);
        // Over the integrated values and the left-out ones alike (neither the largest value nor the
        // last bin above its negligible share depends on the order the values are taken in).
        bins = std::min(bins, bins_);
        return lastOccupied(y.data(), std::min(bins * stride_, y.size()), stride_, bins, leftOutLargest_.data());
    });
}

double ChainLengthBalance::lastBinShare(std::span<const double> y) const
{
    double all = 0, last = 0;
    for (std::size_t i = 0; i < pairBase_; ++i) all += y[i];
    for (std::size_t p = 0; p < slots_; ++p) last += y[(bins_ - 1) * slots_ + p];
    return all > 0 ? last / all : 0.0;
}

}  // namespace qelt::simulate::distribution
