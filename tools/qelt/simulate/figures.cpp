#include "simulate/figures.h"

#include <cmath>
#include <limits>
#include <string>

namespace qelt::simulate {

namespace {

/// What a column's value is found from.
struct RowContext {
    // References and spans borrow from the caller of recipeRow and from its local rates, so a
    // context must not outlive that call.
    const Vessel& vessel;
    double t;
    std::span<const double> y;
    std::span<const double> rates;  ///< the library's rates, the reactor's part
    double chainTolerance;
    bool cumulative, chargesMadeAtT;
};

// Site 0 stands for all sites together. The word "overall" also ends the names that summaryColumns
// looks for, so the two must change together.
std::string siteLabel(std::int64_t m) { return m == 0 ? "overall" : "site " + std::to_string(m); }

std::int64_t segmentCount(const BatchReactor& r) { return static_cast<std::int64_t>(r.setup().polymerSegments.size()); }

/// Sum over the end segments of site m of a segment-and-site attribute.
double overSegments(const BatchReactor& r, std::span<const double> y, const char* name, std::int64_t m)
{
    // Elements are numbered from 1 with the segment running fastest: with 2 segment types, the
    // first segment of site 3 is element 1 + 2 * 2 = 5.
    const std::int64_t n = segmentCount(r);
    double s = 0;
    for (std::int64_t p = 1; p <= n; ++p) s += r.attribute(y, r.setup().polymer, name, p + n * (m - 1));
    return s;
}

/// Whether the pairs of ASSOCIATION are counted in the site totals, so that the two views differ.
bool associationPairs(const BatchReactor& r) { return r.setup().association && !r.setup().coupling; }

}  // namespace

// For m = 0 the function calls itself for each site and adds the results, so the correction for
// pairs is made once per site and never again on the total.
ChainMoments chainMoments(const BatchReactor& reactor, std::span<const double> y, std::int64_t m, ChainView view)
{
    if (m == 0) {
        ChainMoments total;
        total.mom2 = 0;
        for (std::int64_t k = 1; k <= reactor.setup().nSite; ++k) total = total + chainMoments(reactor, y, k, view);
        // Without site types the loop adds nothing, and a zero second moment would pass for a real
        // one; NaN marks it as unknown.
        if (reactor.setup().nSite < 1) total.mom2 = std::numeric_limits<double>::quiet_NaN();
        return total;
    }
    ChainMoments s = reactor.siteMoments(y, m);
    if (view == ChainView::SizeExclusion && associationPairs(reactor)) {
        // A pair (ASEFLOW, ASSMOM) counts once in the site totals; its ends (DSEFLOW, DSSMOM)
        // are the chains a measurement finds once the pairs have come apart.
        const std::int64_t poly = reactor.setup().polymer;
        // With 10 chains of which 3 are pairs, ASEFLOW sums to 3 and DSEFLOW to 6, which gives 13
        // chains. The first moment needs no correction, since parting a pair neither adds nor
        // removes segments.
        s.chains += overSegments(reactor, y, "DSEFLOW", m) - overSegments(reactor, y, "ASEFLOW", m);
        // A pair of two 100-segment chains counts 200^2 = 40000 in the second moment, its parted
        // ends 2 * 100^2 = 20000, so the correction lowers it. An unknown second moment stays
        // unknown, and the two attributes are not read.
        if (std::isfinite(s.mom2))
            s.mom2 += reactor.attribute(y, poly, "DSSMOM", m) - reactor.attribute(y, poly, "ASSMOM", m);
    }
    return s;
}

ChainAverages chainAverages(const ChainMoments& moments, double chainTolerance)
{
    ChainAverages a = averages(moments);
    // The comparison is negated so that a NaN chain count also loses its averages. The counts of
    // chains and live chains are kept.
    if (!(moments.chains > chainTolerance)) a.dpn = a.dpw = a.mn = a.mw = a.dispersity = noValue();
    return a;
}

std::vector<double> composition(const BatchReactor& reactor, std::span<const double> y, std::int64_t m)
{
    const std::int64_t n = segmentCount(reactor), poly = reactor.setup().polymer;
    std::vector<double> x(static_cast<std::size_t>(n), 0.0);
    double total = 0;
    // For one site the loop runs once; for m = 0 it pools the segments of the sites before
    // dividing, so each site weighs by its segments.
    for (std::int64_t site = (m == 0 ? 1 : m); site <= (m == 0 ? reactor.setup().nSite : m); ++site)
        for (std::int64_t p = 1; p <= n; ++p) {
            const double v = reactor.attribute(y, poly, "SSFLOW", p + n * (site - 1));
            x[static_cast<std::size_t>(p - 1)] += v;
            total += v;
        }
    // Segments of 3 and 1 kmol give 0.75 and 0.25. A total that is zero, negative or NaN gives
    // noValue() throughout.
    for (double& v : x) v = total > 0 ? v / total : noValue();
    return x;
}

std::vector<double> instantaneousComposition(const BatchReactor& reactor, std::span<const double> y,
                                             std::span<const double> rates, std::int64_t m)
{
    const BatchSetup& setup = reactor.setup();
    const std::int64_t n = segmentCount(reactor), poly = setup.polymer;
    std::vector<double> x(static_cast<std::size_t>(n), 0.0);
    const StateBlock* ss = nullptr;
    for (const StateBlock& b : reactor.blocks())
        if (b.component == poly && b.attribute == "SSFLOW") ss = &b;
    // What the polymerization moves between: the monomers and the segments already formed.
    double total = 0, held = 0;
    for (std::int64_t mon : setup.monomers) held += std::abs(reactor.amount(y, mon));
    // Over all site types (and so for the one site type of a case that has one) the segments
    // formed are the monomers consumed, each monomer forming its own segment. The segment rates
    // of the polymer's attributes are not that alone under ASSOCIATION: they also carry the
    // segments of the chains that the library moves between its accounts in proportion to the
    // live ends, terms that cancel over the segment types but would leave the shares of a rate
    // near zero outside 0..1. So those rates make the composition of one of several site types.
    const bool fromMonomers = m == 0 || setup.nSite == 1;
    if (fromMonomers)
        for (std::size_t l = 0; l < setup.monomers.size(); ++l) {
            const double used = -rates[static_cast<std::size_t>(setup.monomers[l] - 1)];
            for (std::int64_t p = 1; p <= n; ++p)
                if (setup.polymerSegments[static_cast<std::size_t>(p - 1)] == setup.monomerSegments[l]) {
                    x[static_cast<std::size_t>(p - 1)] += used;
                    total += used;
                }
        }
    if (ss)
        for (std::int64_t site = (m == 0 ? 1 : m); site <= (m == 0 ? setup.nSite : m); ++site)
            for (std::int64_t p = 1; p <= n; ++p) {
                const std::size_t i = ss->stateIndex + static_cast<std::size_t>(p - 1 + n * (site - 1));
                if (!fromMonomers) {
                    x[static_cast<std::size_t>(p - 1)] += rates[i];
                    total += rates[i];
                }
                held += std::abs(y[i]);
            }
    // A rate that changes those amounts by less than their rounding in a second is no rate to
    // take a composition of: its terms are the rounding of the amounts.
    const bool forming = total > kFormingRate * held;
    for (double& v : x) v = forming ? v / total : noValue();
    return x;
}

namespace {

/// The one list of the table's columns, in order, each with how its value is found. The columns
/// and the rows are both made from it, so that they cannot disagree. Column order: what a plain
/// batch has always had first (time, temperature, conversions, amounts, the headline chain
/// figures per site type and overall), then what recipes, association and copolymers add.
template <class Add>
void forEachColumn(const Vessel& vessel, Add&& add)
{
    const BatchReactor& reactor = vessel.reactor();
    const BatchSetup& setup = reactor.setup();
    auto name = [&](std::int64_t c) { return setup.componentNames[static_cast<std::size_t>(c - 1)]; };
    add("time", "s", [](const RowContext& r) { return r.t; });
    add("temperature", "K", [](const RowContext& r) { return r.vessel.temperature(r.t, r.y); });
    for (std::int64_t mon : setup.monomers)
        add("conversion " + name(mon), "-", [mon](const RowContext& r) {
            return r.vessel.conversion(r.t, r.y, mon, r.chargesMadeAtT, r.chainTolerance);
        });
    for (std::int64_t c = 1; c <= reactor.componentCount(); ++c)
        add("amount " + name(c), "kmol", [c](const RowContext& r) { return r.vessel.reactor().amount(r.y, c); });

    const std::vector<std::int64_t> sites = [&] {
        std::vector<std::int64_t> v;
        for (std::int64_t m = 1; m <= setup.nSite; ++m) v.push_back(m);
        v.push_back(0);
        return v;
    }();
    auto chainColumns = [&](std::int64_t m, ChainView view) {
        const std::string tail = (view == ChainView::InSolution ? "in solution " : "") + siteLabel(m);
        auto avg = [m, view](double ChainAverages::*field) {
            return [m, view, field](const RowContext& r) {
                return chainAverages(chainMoments(r.vessel.reactor(), r.y, m, view), r.chainTolerance).*field;
            };
        };
        add("chains " + tail, "kmol", avg(&ChainAverages::chains));
        if (view == ChainView::SizeExclusion) add("live chains " + tail, "kmol", avg(&ChainAverages::liveChains));
        add("DPn " + tail, "-", avg(&ChainAverages::dpn));
        add("DPw " + tail, "-", avg(&ChainAverages::dpw));
        add("Mn " + tail, "kg/kmol", avg(&ChainAverages::mn));
        add("Mw " + tail, "kg/kmol", avg(&ChainAverages::mw));
        add("dispersity " + tail, "-", avg(&ChainAverages::dispersity));
    };
    for (std::int64_t m : sites) chainColumns(m, ChainView::SizeExclusion);

    if (setup.monomers.size() > 1)
        add("conversion overall", "-", [](const RowContext& r) {
            return r.vessel.overallConversion(r.t, r.y, r.chargesMadeAtT, r.chainTolerance);
        });
    add("volume", "m^3", [](const RowContext& r) { return r.vessel.volume(r.y); });
    add("mass", "kg", [](const RowContext& r) { return r.vessel.contentsMass(r.y); });
    if (vessel.addsMaterial())
        add("mass added", "kg",
            [](const RowContext& r) { return r.cumulative ? r.vessel.addedMass(r.t, r.chargesMadeAtT) : noValue(); });
    if (vessel.isTank())
        add("mass withdrawn", "kg",
            [](const RowContext& r) { return r.cumulative ? r.vessel.withdrawnMass(r.y) : noValue(); });
    if (vessel.hasHeats()) {
        add("heat release", "W", [](const RowContext& r) { return r.vessel.heatRelease(r.rates); });
        add("heat released", "J",
            [](const RowContext& r) { return r.cumulative ? r.vessel.heatReleased(r.y) : noValue(); });
    }
    if (vessel.recipe().energy.mode == tool::ThermalMode::Jacket)
        add("jacket duty", "W", [](const RowContext& r) { return r.vessel.jacketDuty(r.t, r.y); });
    if (vessel.isTank())
        add("outflow coefficient", "1/s", [](const RowContext& r) { return r.vessel.outflowCoefficient(r.t); });

    if (associationPairs(reactor))
        for (std::int64_t m : sites) chainColumns(m, ChainView::InSolution);
    if (setup.polymerSegments.size() > 1)
        for (std::int64_t m : sites)
            for (std::size_t p = 0; p < setup.polymerSegments.size(); ++p) {
                const std::string seg = name(setup.polymerSegments[p]) + " " + siteLabel(m);
                add("composition " + seg, "-",
                    [m, p](const RowContext& r) { return composition(r.vessel.reactor(), r.y, m)[p]; });
                add("instantaneous composition " + seg, "-", [m, p](const RowContext& r) {
                    return instantaneousComposition(r.vessel.reactor(), r.y, r.rates, m)[p];
                });
            }
}

}  // namespace

// The value functions are ignored, so the columns can be laid out before there is a state.
ResultTable recipeColumns(const Vessel& vessel)
{
    ResultTable t;
    forEachColumn(vessel, [&t](const std::string& name, const char* unit, auto&&) { t.addColumn(name, unit); });
    return t;
}

// The values line up with recipeColumns() only when both are given a vessel of the same setup and
// recipe.
std::vector<double> recipeRow(Vessel& vessel, double t, std::span<const double> y, double chainTolerance,
                              bool cumulative, bool chargesMadeAtT)
{
    std::vector<double> rates(vessel.reactor().stateSize());
    // Must come before the walk: the heat release and the instantaneous compositions are read from
    // these rates.
    vessel.reactionRates(t, y, rates);
    const RowContext context{vessel, t, y, rates, chainTolerance, cumulative, chargesMadeAtT};
    std::vector<double> row;
    forEachColumn(vessel, [&](const std::string&, const char*, auto&& value) { row.push_back(value(context)); });
    return row;
}

std::vector<std::size_t> summaryColumns(const ResultTable& table)
{
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
        const std::string& name = table.columns[i].name;
        // Exact names keep "heat released" out, while the prefix "conversion " takes in each
        // monomer and the overall conversion.
        if (name == "time" || name == "temperature" || name == "heat release" || name.rfind("conversion ", 0) == 0
            || name == "DPn overall" || name == "Mn overall" || name == "Mw overall" || name == "dispersity overall")
            out.push_back(i);
    }
    return out;
}

}  // namespace qelt::simulate
