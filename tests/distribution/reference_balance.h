// An independent discrete population balance for the distribution tests: every chain length
// 1..bound of live, held and dead chains for one segment type and one or two site types,
// written from the chemistry directly, and a run that integrates it side by side with the
// distribution module (built from the same reactions through a case) on the reference's own
// concentrations, so that both see one trajectory of the small species.
#pragma once

#include "balance.h"
#include "curves.h"
#include "stiff_integrator.h"
#include "mechanism_from_case.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace qelt::simulate::distribution::testing {

/// The reactions of a test, as rate constants in m^3, kmol, s; the volume is 1 m^3, so amounts
/// and concentrations share their numbers.
struct ReferenceMechanism {
    struct Site {
        double ki = 0;       ///< initiator + monomer -> chain of one unit
        double kp = 0;       ///< propagation
        double ktrM = 0;     ///< transfer to monomer
        double ktrS = 0;     ///< transfer to the transfer agent S (order 1), forming pt0
        double kpt0 = 0;     ///< pt0 + monomer -> chain of one unit
        double kterm = 0;    ///< termination by the terminating agent X (order 1)
        double kassoc = 0;   ///< two live ends -> a pair (kassoc L per end)
        double kdissoc = 0;  ///< per held end
    };
    std::size_t nSites = 1;
    Site site[2];
    double k12 = 0, k21 = 0;  ///< site conversion 1 -> 2 and back
    double kc = 0;            ///< coupling of two live ends of site 1 into a live chain of site 1
    double I0 = 0, M0 = 0, S0 = 0, X0 = 0;
    double q = 0, If = 0, Mf = 0;  ///< continuous tank: outflow over volume [1/s] and feed concentrations
    std::size_t bound = 1500;      ///< longest chain length of the reference
};

/// The case that describes the same reactions.
inline tool::Case referenceCase(const ReferenceMechanism& r)
{
    using tool::ReactionType;
    tool::Case c;
    c.components = {{"I", 64.06, 0.09, {}},    {"M", 104.15, 0.115, {}}, {"SEG", 104.15, 0.1, {}},
                    {"POLY", 104.15, 0.1, {}}, {"S", 100, 0.1, {}},      {"X", 32, 0.04, {}}};
    c.polymer.component = "POLY";
    c.polymer.segments = {"SEG"};
    c.polymer.nSite = static_cast<std::int64_t>(r.nSites);
    c.roles.initiators = {"I"};
    c.roles.monomers = {{"M", "SEG"}};
    c.roles.transferAgents = {"S"};
    c.roles.terminatingAgents = {"X"};
    const auto add = [&](ReactionType type, std::int64_t site, double k0, double kRev = 0) {
        if (k0 == 0 && kRev == 0) return;
        tool::Reaction x = tool::makeReaction(type);
        x.site = site;
        x.forward.k0 = k0;
        x.reverse.k0 = kRev;
        x.initiator = "I";
        x.monomer = "M";
        x.segment = "SEG";
        if (type == ReactionType::TransferToAgent) x.agent = std::string("S");
        if (type == ReactionType::TerminationAgent) x.agent = std::string("X");
        x.toSite = type == ReactionType::SiteConversion ? 2 : site;
        x.partnerSite = site;
        c.reactions.push_back(x);
    };
    for (std::size_t s = 0; s < r.nSites; ++s) {
        const auto m = static_cast<std::int64_t>(s + 1);
        const auto& p = r.site[s];
        add(ReactionType::DirectInitiation, m, p.ki);
        add(ReactionType::Propagation, m, p.kp);
        add(ReactionType::TransferToMonomer, m, p.ktrM);
        add(ReactionType::TransferToAgent, m, p.ktrS);
        add(ReactionType::InitiationPT0, m, p.kpt0);
        add(ReactionType::TerminationAgent, m, p.kterm);
        add(ReactionType::Association, m, p.kassoc, p.kdissoc);
    }
    add(ReactionType::SiteConversion, 1, r.k12, r.k21);
    add(ReactionType::Coupling, 1, r.kc);
    return c;
}

/// The reference balance: small species I, M, S, X, pt0 (two sites), then for every chain
/// length n and site s the live, held and dead chains, interleaved by length.
class ReferenceBalance {
public:
    static constexpr std::size_t kSmall = 6;
    explicit ReferenceBalance(const ReferenceMechanism& r) : r_(r), per_(3 * r.nSites) {}

    std::size_t size() const { return kSmall + r_.bound * per_; }
    std::size_t index(std::size_t n, std::size_t s, int population) const
    {
        return kSmall + (n - 1) * per_ + 3 * s + static_cast<std::size_t>(population);
    }
    std::vector<double> initialState() const
    {
        std::vector<double> y(size(), 0.0);
        y[0] = r_.I0, y[1] = r_.M0, y[2] = r_.S0, y[3] = r_.X0;
        return y;
    }
    double liveChains(std::span<const double> y, std::size_t s) const
    {
        double L = 0;
        for (std::size_t n = 1; n <= r_.bound; ++n) L += y[index(n, s, 0)];
        return L;
    }

    /// Rates of the small species I, M, S, X, pt0 from their values and the live chains per site.
    void smallSpeciesRates(std::span<const double> y, const double* live, std::span<double> dy) const
    {
        const double I = y[0], M = y[1], S = y[2], X = y[3], q = r_.q;
        dy[0] = q * (r_.If - I);
        dy[1] = q * (r_.Mf - M);
        dy[2] = -q * S;
        dy[3] = -q * X;
        dy[4] = dy[5] = 0.0;
        for (std::size_t s = 0; s < r_.nSites; ++s) {
            const auto& k = r_.site[s];
            const double L = live[s], pt0 = y[4 + s];
            dy[0] -= k.ki * I * M;
            dy[1] -= k.ki * I * M + k.kpt0 * pt0 * M + (k.kp + k.ktrM) * M * L;
            dy[2] -= k.ktrS * S * L;
            dy[3] -= k.kterm * X * L;
            dy[4 + s] = k.ktrS * S * L - k.kpt0 * pt0 * M - q * pt0;
        }
    }

    void derivative(std::span<const double> y, std::span<double> dy) const
    {
        std::fill(dy.begin(), dy.end(), 0.0);
        const double I = y[0], M = y[1], S = y[2], X = y[3], q = r_.q;
        const double live[2] = {liveChains(y, 0), r_.nSites > 1 ? liveChains(y, 1) : 0.0};
        smallSpeciesRates(y, live, dy);
        for (std::size_t s = 0; s < r_.nSites; ++s) {
            const auto& k = r_.site[s];
            const double L = live[s], pt0 = y[4 + s];
            const double started = k.ki * I * M + k.kpt0 * pt0 * M + k.ktrM * M * L;
            const double ends = (k.ktrM * M + k.ktrS * S + k.kterm * X);
            for (std::size_t n = 1; n <= r_.bound; ++n) {
                const double P = y[index(n, s, 0)], H = y[index(n, s, 1)], D = y[index(n, s, 2)];
                double dP = -(k.kp * M + ends + k.kassoc * L + q) * P + k.kdissoc * H;
                if (n > 1)
                    dP += k.kp * M * y[index(n - 1, s, 0)];
                else
                    dP += started;
                dy[index(n, s, 0)] += dP;
                dy[index(n, s, 1)] += k.kassoc * L * P - (k.kdissoc + q) * H;
                dy[index(n, s, 2)] += ends * P - q * D;
            }
        }
        if (r_.nSites == 2)
            for (std::size_t n = 1; n <= r_.bound; ++n) {
                const double f = r_.k12 * y[index(n, 0, 0)] - r_.k21 * y[index(n, 1, 0)];
                dy[index(n, 0, 0)] -= f;
                dy[index(n, 1, 0)] += f;
            }
        if (r_.kc != 0) {
            // Two live chains of lengths i and j join into one of length i + j; the arm of the
            // first partner is kept in the coupled record.
            const double L = liveChains(y, 0);
            for (std::size_t n = 1; n <= r_.bound; ++n) {
                double gain = 0;
                for (std::size_t i = 1; i < n; ++i) gain += y[index(i, 0, 0)] * y[index(n - i, 0, 0)];
                dy[index(n, 0, 0)] += r_.kc * (gain - 2.0 * L * y[index(n, 0, 0)]);
                dy[index(n, 0, 1)] += r_.kc * L * y[index(n, 0, 0)];
            }
        }
    }

private:
    ReferenceMechanism r_;
    std::size_t per_;
};

/// The reference and the distribution module integrated side by side in one system, each with
/// its own copy of the small species (balanced with its own live chains), so that each copy
/// sits next to the chains it feeds: [reference | small species | module].
class PairedRun {
public:
    PairedRun(const ReferenceMechanism& r, const GridOptions& grid = {})
        : r_(r), ref_(r), balance_(mechanismFromCase(referenceCase(r)), grid)
    {
        y_ = ref_.initialState();
        y_.insert(y_.end(), y_.begin(), y_.begin() + ReferenceBalance::kSmall);
        const auto m = balance_.emptyState();
        y_.insert(y_.end(), m.begin(), m.end());
        start(0.0);
    }

    void advanceTo(double t) { solver_->advanceTo(t), y_ = solver_->state(); }
    /// Adds terminating agent to the reactor at the current time (a charge).
    void chargeTerminatingAgent(double concentration)
    {
        y_[3] += concentration;
        y_[ref_.size() + 3] += concentration;
        start(solver_->time());
    }

    const ChainLengthBalance& balance() const { return balance_; }
    std::span<const double> moduleState() const
    {
        return std::span<const double>(y_).subspan(ref_.size() + ReferenceBalance::kSmall);
    }
    /// The small species next to the module: I, M, S, X, pt0 per site [kmol/m^3].
    std::span<const double> moduleSmallSpecies() const
    {
        return std::span<const double>(y_).subspan(ref_.size(), ReferenceBalance::kSmall);
    }
    std::span<const double> referenceState() const { return std::span<const double>(y_).first(ref_.size()); }
    double monomer() const { return moduleSmallSpecies()[1]; }

    /// Chains per bin of the module's grid [kmol]: the module's own, and the reference's lumped.
    std::vector<double> moduleBins(Population p, std::size_t site) const
    {
        std::vector<double> out(balance_.grid().size(), 0.0);
        const auto y = moduleState();
        for (std::size_t k = 0; k < out.size(); ++k) out[k] = y[balance_.index(p, site, 0, k)];
        return out;
    }
    std::vector<double> referenceBins(Population p, std::size_t site) const
    {
        const int pop = p == Population::Live ? 0 : p == Population::Held ? 1 : 2;
        std::vector<double> out(balance_.grid().size(), 0.0);
        const auto y = referenceState();
        // Lumped the way the grid holds chains: a length between two pivots is shared between them.
        for (std::size_t n = 1; n <= r_.bound; ++n) {
            const auto [k, share] = balance_.grid().place(static_cast<double>(n));
            const double v = y[ref_.index(n, site, pop)];
            out[k] += share * v;
            if (share < 1.0) out[k + 1] += (1.0 - share) * v;
        }
        return out;
    }
    /// Share of the reference's chains of a population at its longest length (must be tiny).
    double referenceAtBound(std::size_t site) const
    {
        const auto y = referenceState();
        double all = 0;
        for (std::size_t n = 1; n <= r_.bound; ++n) all += y[ref_.index(n, site, 0)] + y[ref_.index(n, site, 2)];
        return all > 0 ? (y[ref_.index(r_.bound, site, 0)] + y[ref_.index(r_.bound, site, 2)]) / all : 0.0;
    }

private:
    void start(double t0)
    {
        const std::size_t nRef = ref_.size();
        const long band = static_cast<long>(std::max({3 * r_.nSites, balance_.slots(), ReferenceBalance::kSmall})) + 2;
        solver_ = std::make_unique<StiffIntegrator>(
            t0, y_,
            [this, nRef](double, std::span<const double> y, std::span<double> dy) {
                ref_.derivative(y.first(nRef), dy.first(nRef));
                const auto small = y.subspan(nRef, ReferenceBalance::kSmall);
                const auto chains = y.subspan(nRef + ReferenceBalance::kSmall);
                double live[2] = {0.0, 0.0};
                for (std::size_t s = 0; s < r_.nSites; ++s)
                    live[s] = balance_.moments(chains, Population::Live, s, 0).zeroth;
                ref_.smallSpeciesRates(small, live, dy.subspan(nRef, ReferenceBalance::kSmall));
                const double zero[] = {0.0, 0.0};
                ReactorState s;
                s.temperature = 300;
                s.volume = 1.0;
                s.outflow = r_.q;
                s.initiators = small.subspan(0, 1);
                s.monomers = small.subspan(1, 1);
                s.transferAgents = small.subspan(2, 1);
                s.terminatingAgents = small.subspan(3, 1);
                s.p0 = std::span<const double>(zero, r_.nSites);
                s.cion = s.p0;
                s.pt0 = small.subspan(4, r_.nSites);
                balance_.derivative(s, chains, dy.subspan(nRef + ReferenceBalance::kSmall));
            },
            band);
    }

    ReferenceMechanism r_;
    ReferenceBalance ref_;
    ChainLengthBalance balance_;
    std::vector<double> y_;
    std::unique_ptr<StiffIntegrator> solver_;
};

}  // namespace qelt::simulate::distribution::testing
