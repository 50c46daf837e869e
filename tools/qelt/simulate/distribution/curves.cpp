/*
 * Turns the state vector of the population balance into chain-length curves, and curves into
 * molecular-weight traces. curves() reads bins out of y with binCurve, adds up segments and
 * populations per site, forms the shape of associated pairs with selfConvolution, and passes each
 * curve it returns through finish, which fills in lengths and normalised fractions. The trace
 * functions work from a curve's chains and take the bin edges from the grid, so the curve and the
 * grid given to them must belong together.
 */
#include "curves.h"

#include "core/elementary.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace qelt::simulate::distribution {

namespace {

const char* const kGridMethod =
    "population balance: every chain length up to the exact bound, "
    "fixed-pivot bins conserving chains and segments above it";

// Adds one slot of the state to `into` and hands the sum back, so repeated calls add up several
// segments. y holds the bins one after another with b.slots() values each: with 5 slots, slot 2 of
// bin 3 is y[17].
Curve binCurve(const ChainLengthBalance& b, std::span<const double> y, Population p, std::size_t site,
               std::size_t segment, Curve into)
{
    const std::size_t s = b.slot(p, site, segment);
    const std::size_t n = b.grid().size();
    // Gives a fresh curve its zeros; a curve that already has n bins keeps its earlier sums.
    into.chains.resize(n, 0.0);
    for (std::size_t k = 0; k < n; ++k) into.chains[k] += y[k * b.slots() + s];
    return into;
}

// Completes a curve whose chains are already in place, one value per bin. With momentsFromBins
// false the moments stay as they are, so the caller has to set them itself.
void finish(Curve& c, const ChainLengthGrid& grid, bool momentsFromBins)
{
    const std::size_t n = grid.size();
    c.length = grid.pivots();
    if (momentsFromBins) {
        c.moments = {};
        for (std::size_t k = 0; k < n; ++k) {
            const double x = grid.pivot(k), v = c.chains[k];
            c.moments.zeroth += v;
            c.moments.first += x * v;
            c.moments.second += x * x * v;
        }
    }
    // The fractions are normalised by sums over the bins, not by c.moments, so they integrate to
    // one even where the moments came from the balance.
    double z = 0, f = 0;
    for (std::size_t k = 0; k < n; ++k) {
        z += c.chains[k];
        f += grid.pivot(k) * c.chains[k];
    }
    c.numberFraction.assign(n, 0.0);
    c.weightFraction.assign(n, 0.0);
    for (std::size_t k = 0; k < n; ++k) {
        // A bin can cover many lengths, so its share is divided by its span: 2 of 8 chains in a
        // bin of span 4 give 0.25 / 4 = 0.0625 per unit length. A curve without chains keeps its
        // zeros instead of dividing by zero.
        if (z > 0) c.numberFraction[k] = c.chains[k] / (grid.span(k) * z);
        if (f > 0) c.weightFraction[k] = grid.pivot(k) * c.chains[k] / (grid.span(k) * f);
    }
}

// Chains formed by joining two arms drawn at random from `arms` (chains per bin), `pairs` of
// them, shared between enclosing pivots as in the coupling balance.
std::vector<double> selfConvolution(const ChainLengthGrid& grid, const std::vector<double>& arms, double pairs)
{
    const std::size_t n = grid.size();
    std::vector<double> out(n, 0.0);
    double total = 0;
    std::size_t top = 0;
    for (std::size_t k = 0; k < n; ++k)
        if (arms[k] != 0) total += arms[k], top = k;
    if (!(total > 0) || pairs == 0) return out;
    // The loops below visit ordered pairs (i, j), whose products add up to total squared, so this
    // scale makes the result hold `pairs` chains. With arms 3 and 1 and 2 pairs it is 2 / 16: the
    // products 9, 3, 3 and 1 give 1.125, 0.375, 0.375 and 0.125, together 2.
    const double scale = pairs / (total * total);
    // The occupied bins once (the pairs are those of two occupied bins).
    std::vector<std::size_t> occupied;
    for (std::size_t k = 0; k <= top; ++k)
        if (arms[k] != 0) occupied.push_back(k);
    for (const std::size_t i : occupied) {
        std::size_t k = i;  // the joined lengths grow with j, from above pivot(i)
        const double xi = grid.pivot(i), fi = scale * arms[i];
        for (const std::size_t j : occupied) {
            const double f = fi * arms[j];
            // The bin found for the previous j is where the search starts, which relies on
            // `occupied` being in ascending order.
            const auto p = grid.place(xi + grid.pivot(j), k);
            k = p.bin;
            out[k] += p.share * f;
            // out has no element k + 1 at the last bin, so a placement there has to come with a
            // share of 1.
            if (p.share < 1.0) out[k + 1] += (1.0 - p.share) * f;
        }
    }
    return out;
}

}  // namespace

std::vector<Curve> curves(const ChainLengthBalance& b, std::span<const double> y)
{
    const Mechanism& mech = b.mechanism();
    const ChainLengthGrid& grid = b.grid();
    const std::size_t n = grid.size();
    const std::string liveMethod =
        b.coupling() ? std::string(kGridMethod) + "; coupled chains by the convolution of the live arms on the grid"
                     : kGridMethod;
    std::vector<Curve> out;
    Curve overall{"total", std::nullopt, "", {}, std::vector<double>(n, 0.0), {}, {}, {}};
    Curve overallSample{"sample", std::nullopt, "", {}, std::vector<double>(n, 0.0), {}, {}, {}};
    for (std::size_t m = 0; m < mech.nSite; ++m) {
        Curve live{"live", m, liveMethod, {}, {}, {}, {}, {}};
        for (std::size_t t = 0; t < mech.nSeg; ++t) live = binCurve(b, y, Population::Live, m, t, live);
        finish(live, grid, true);
        // Dead chains are read from segment 0 alone, whereas live and held chains are summed over
        // the end segments.
        Curve dead = binCurve(b, y, Population::Dead, m, 0, Curve{"dead", m, liveMethod, {}, {}, {}, {}, {}});
        finish(dead, grid, true);
        Curve total{"total", m, liveMethod, {}, std::vector<double>(n, 0.0), {}, {}, {}};
        for (std::size_t k = 0; k < n; ++k) total.chains[k] = live.chains[k] + dead.chains[k];
        // The chains a quenched sample holds: associated pairs come apart into their arms.
        Curve sample{"sample", m, liveMethod, {}, total.chains, {}, {}, {}};
        out.push_back(live);
        if (b.hasHeld()) {
            Curve held{"held",
                       m,
                       b.association() ? std::string(kGridMethod) + "; arms held in associated pairs"
                                       : liveMethod + "; the record of coupled arms (not in the site total)",
                       {},
                       {},
                       {},
                       {},
                       {}};
            Curve pairs{"pairs",
                        m,
                        "associated pairs: shape from the self-convolution of the held arms of each end segment "
                        "(exact while the arms' distribution changes slowly against the pairs' lifetime); "
                        "moments carried exactly by the balance",
                        {},
                        std::vector<double>(n, 0.0),
                        {},
                        {},
                        {}};
            held.chains.assign(n, 0.0);
            for (std::size_t t = 0; t < mech.nSeg; ++t) {
                const Curve arms = binCurve(b, y, Population::Held, m, t, Curve{});
                for (std::size_t k = 0; k < n; ++k) held.chains[k] += arms.chains[k];
                if (b.association()) {
                    // Each end segment is convolved with itself before adding up; convolving the
                    // summed held arms would also join arms of different segments.
                    const auto p = selfConvolution(grid, arms.chains, y[b.pairIndex(m, t, 0)]);
                    for (std::size_t k = 0; k < n; ++k) pairs.chains[k] += p[k];
                }
            }
            finish(held, grid, true);
            out.push_back(held);
            if (b.association()) {
                // sample was copied from total while that held only live and dead chains, so the
                // arms are added here and the pairs further down go to total alone. No chain is
                // counted both as an arm and as part of a pair.
                for (std::size_t k = 0; k < n; ++k) sample.chains[k] += held.chains[k];
                sample.method = liveMethod + "; held arms as single chains";
            }
            if (b.association()) {
                // Has to be set before finish, which leaves the moments alone when its last
                // argument is false.
                pairs.moments = b.pairMoments(y, m);
                finish(pairs, grid, false);
                for (std::size_t k = 0; k < n; ++k) total.chains[k] += pairs.chains[k];
                total.method = liveMethod + "; pairs as in the pairs curve";
                out.push_back(pairs);
            }
        }
        out.push_back(dead);
        total.moments = b.siteTotal(y, m);
        finish(total, grid, false);
        for (std::size_t k = 0; k < n; ++k) overall.chains[k] += total.chains[k];
        overall.moments += total.moments;
        // The method text depends on the mechanism and not on the site, so overwriting it on each
        // pass loses nothing.
        overall.method = total.method;
        out.push_back(total);
        finish(sample, grid, true);
        for (std::size_t k = 0; k < n; ++k) overallSample.chains[k] += sample.chains[k];
        overallSample.method = sample.method;
        out.push_back(sample);
    }
    // Keeps the moments summed over the sites; the overall sample below has its moments taken from
    // its bins instead.
    finish(overall, grid, false);
    out.push_back(overall);
    finish(overallSample, grid, true);
    out.push_back(overallSample);
    return out;
}

SecTrace secTrace(const Curve& c, const ChainLengthGrid& grid, double Mseg)
{
    // Written as a negated comparison so that NaN is refused too.
    if (!(Mseg > 0)) throw std::invalid_argument("the mean segment molecular weight must be positive");
    SecTrace t;
    t.site = c.site;
    double mass = 0;
    // Mass is counted in segments here; with a single Mseg for the whole curve the factor would
    // cancel in the fraction.
    for (std::size_t k = 0; k < c.chains.size(); ++k) mass += grid.pivot(k) * c.chains[k];
    for (std::size_t k = 0; k < c.chains.size(); ++k) {
        const double lo = elementary::log10(grid.edgeBelow(k) * Mseg), hi = elementary::log10(grid.edgeAbove(k) * Mseg);
        t.log10M.push_back(elementary::log10(grid.pivot(k) * Mseg));
        // Dividing by the bin's width in decades makes the trace a density: a mass share of 0.2
        // between M = 10 and M = 1000 gives 0.2 / 2 = 0.1.
        t.w.push_back(mass > 0 ? grid.pivot(k) * c.chains[k] / mass / (hi - lo) : 0.0);
    }
    return t;
}

SecTrace combinedSecTrace(const std::vector<const Curve*>& sites, const ChainLengthGrid& grid,
                          const std::vector<double>& Mseg, double step)
{
    if (sites.size() != Mseg.size())
        throw std::invalid_argument("one mean segment molecular weight is needed per site curve");
    if (!(step > 0)) throw std::invalid_argument("the trace's step must be positive");
    SecTrace t;
    // The range of log10 M that holds any mass.
    double lo = INFINITY, hi = -INFINITY, total = 0;
    std::vector<double> masses;
    for (std::size_t s = 0; s < sites.size(); ++s) {
        if (!(Mseg[s] > 0)) throw std::invalid_argument("the mean segment molecular weight must be positive");
        double m = 0;
        for (std::size_t k = 0; k < sites[s]->chains.size(); ++k) {
            const double w = grid.pivot(k) * sites[s]->chains[k];
            // Empty bins must not widen the range, or the trace would stretch over the whole grid.
            if (w == 0) continue;
            // Sites can differ in segment weight, so the mass needs the factor Mseg here, unlike
            // in secTrace.
            m += w * Mseg[s];
            lo = std::min(lo, elementary::log10(grid.edgeBelow(k) * Mseg[s]));
            hi = std::max(hi, elementary::log10(grid.edgeAbove(k) * Mseg[s]));
        }
        masses.push_back(m);
        total += m;
    }
    // Without any mass lo and hi are still infinite, so the empty trace is returned before they
    // are used.
    if (!(total > 0)) return t;
    // Starts the grid on a multiple of step, so traces made with the same step have cell edges
    // that line up. With step 0.5 and a range of 3.2 to 4.9, lo becomes 3.0 and 4 cells reach up
    // to 5.0.
    lo = std::floor(lo / step) * step;
    const auto cells = static_cast<std::size_t>(std::ceil((hi - lo) / step));
    std::vector<double> cumulative(cells + 1, 0.0);  // mass fraction below each cell edge
    for (std::size_t s = 0; s < sites.size(); ++s) {
        const Curve& c = *sites[s];
        for (std::size_t k = 0; k < c.chains.size(); ++k) {
            const double w = grid.pivot(k) * c.chains[k] * Mseg[s] / total;
            if (w == 0) continue;
            const double a = elementary::log10(grid.edgeBelow(k) * Mseg[s]), b = elementary::log10(grid.edgeAbove(k) * Mseg[s]);
            // The bin's mass spread evenly over [a, b] in log10 M.
            for (std::size_t e = 0; e <= cells; ++e) {
                const double x = lo + step * static_cast<double>(e);
                // An edge below the bin gets nothing, one above it the full w, one inside it a
                // proportional part. A bin from 3.2 to 3.6 with w = 0.4 adds 0, 0.3 and 0.4 at the
                // edges 3.0, 3.5 and 4.0.
                cumulative[e] += w * std::clamp((x - a) / (b - a), 0.0, 1.0);
            }
        }
    }
    // Differences of the cumulative curve keep the mass however bins and cells overlap; each value
    // belongs to the middle of its cell.
    for (std::size_t e = 0; e < cells; ++e) {
        t.log10M.push_back(lo + step * (static_cast<double>(e) + 0.5));
        t.w.push_back((cumulative[e + 1] - cumulative[e]) / step);
    }
    return t;
}

double numberL1Distance(std::span<const double> a, std::span<const double> b)
{
    if (a.size() != b.size()) throw std::invalid_argument("the two distributions lie on different grids");
    double sa = 0, sb = 0;
    for (double v : a) sa += v;
    for (double v : b) sb += v;
    // Two normalised distributions with no bin in common also differ by 2, the largest value for
    // non-negative input. Two empty inputs give 2 as well, not 0.
    if (!(sa > 0) || !(sb > 0)) return 2.0;
    double d = 0;
    // Each side is divided by its own sum, so only shapes count: {1, 3} against {2, 2} gives 0.25
    // + 0.25 = 0.5.
    for (std::size_t k = 0; k < a.size(); ++k) d += std::abs(a[k] / sa - b[k] / sb);
    return d;
}

}  // namespace qelt::simulate::distribution
