#include "simulate/figures.h"

#include <cmath>
#include <limits>
#include <string>

namespace qelt::simulate {

namespace {

std::string siteLabel(std::int64_t m) { return m == 0 ? "overall" : "site " + std::to_string(m); }

std::int64_t segmentCount(const BatchReactor& r) { return static_cast<std::int64_t>(r.setup().polymerSegments.size()); }

/// Sum over the end segments of site m of a segment-and-site attribute.
double overSegments(const BatchReactor& r, std::span<const double> y, const char* name, std::int64_t m)
{
    const std::int64_t n = segmentCount(r);
    double s = 0;
    for (std::int64_t p = 1; p <= n; ++p) s += r.attribute(y, r.setup().polymer, name, p + n * (m - 1));
    return s;
}

/// Whether the pairs of ASSOCIATION are counted in the site totals, so that the two views differ.
bool associationPairs(const BatchReactor& r) { return r.setup().association && !r.setup().coupling; }

void addChainColumns(ResultTable& t, const std::string& label, const std::string& view)
{
    const std::string tail = (view.empty() ? "" : view + " ") + label;
    t.addColumn("chains " + tail, "kmol");
    if (view.empty()) t.addColumn("live chains " + tail, "kmol");
    t.addColumn("DPn " + tail, "-");
    t.addColumn("DPw " + tail, "-");
    t.addColumn("Mn " + tail, "kg/kmol");
    t.addColumn("Mw " + tail, "kg/kmol");
    t.addColumn("dispersity " + tail, "-");
}

void addChainValues(std::vector<double>& row, const ChainAverages& a, bool withLive)
{
    row.push_back(a.chains);
    if (withLive) row.push_back(a.liveChains);
    row.insert(row.end(), {a.dpn, a.dpw, a.mn, a.mw, a.dispersity});
}

}  // namespace

ChainMoments chainMoments(const BatchReactor& reactor, std::span<const double> y, std::int64_t m, ChainView view)
{
    if (m == 0) {
        ChainMoments total;
        total.mom2 = 0;
        for (std::int64_t k = 1; k <= reactor.setup().nSite; ++k) total = total + chainMoments(reactor, y, k, view);
        if (reactor.setup().nSite < 1) total.mom2 = std::numeric_limits<double>::quiet_NaN();
        return total;
    }
    ChainMoments s = reactor.siteMoments(y, m);
    if (view == ChainView::SizeExclusion && associationPairs(reactor)) {
        // A pair (ASEFLOW, ASSMOM) counts once in the site totals; its ends (DSEFLOW, DSSMOM)
        // are the chains a measurement finds once the pairs have come apart.
        const std::int64_t poly = reactor.setup().polymer;
        s.chains += overSegments(reactor, y, "DSEFLOW", m) - overSegments(reactor, y, "ASEFLOW", m);
        if (std::isfinite(s.mom2))
            s.mom2 += reactor.attribute(y, poly, "DSSMOM", m) - reactor.attribute(y, poly, "ASSMOM", m);
    }
    return s;
}

ChainAverages chainAverages(const ChainMoments& moments, double chainTolerance)
{
    ChainAverages a = averages(moments);
    if (!(moments.chains > chainTolerance)) a.dpn = a.dpw = a.mn = a.mw = a.dispersity = noValue();
    return a;
}

std::vector<double> composition(const BatchReactor& reactor, std::span<const double> y, std::int64_t m)
{
    const std::int64_t n = segmentCount(reactor), poly = reactor.setup().polymer;
    std::vector<double> x(static_cast<std::size_t>(n), 0.0);
    double total = 0;
    for (std::int64_t site = (m == 0 ? 1 : m); site <= (m == 0 ? reactor.setup().nSite : m); ++site)
        for (std::int64_t p = 1; p <= n; ++p) {
            const double v = reactor.attribute(y, poly, "SSFLOW", p + n * (site - 1));
            x[static_cast<std::size_t>(p - 1)] += v;
            total += v;
        }
    for (double& v : x) v = total > 0 ? v / total : noValue();
    return x;
}

std::vector<double> instantaneousComposition(const BatchReactor& reactor, std::span<const double> rates,
                                             std::int64_t m)
{
    const std::int64_t n = segmentCount(reactor);
    std::vector<double> x(static_cast<std::size_t>(n), 0.0);
    const StateBlock* ss = nullptr;
    for (const StateBlock& b : reactor.blocks())
        if (b.component == reactor.setup().polymer && b.attribute == "SSFLOW") ss = &b;
    double total = 0;
    if (ss)
        for (std::int64_t site = (m == 0 ? 1 : m); site <= (m == 0 ? reactor.setup().nSite : m); ++site)
            for (std::int64_t p = 1; p <= n; ++p) {
                const double v = rates[ss->stateIndex + static_cast<std::size_t>(p - 1 + n * (site - 1))];
                x[static_cast<std::size_t>(p - 1)] += v;
                total += v;
            }
    for (double& v : x) v = total > 0 ? v / total : noValue();
    return x;
}

ResultTable recipeColumns(const Vessel& vessel)
{
    const BatchReactor& reactor = vessel.reactor();
    const BatchSetup& setup = reactor.setup();
    ResultTable t;
    t.addColumn("time", "s");
    t.addColumn("temperature", "K");
    t.addColumn("volume", "m^3");
    t.addColumn("mass", "kg");
    if (vessel.isTank()) t.addColumn("mass withdrawn", "kg");
    if (vessel.hasHeats()) {
        t.addColumn("heat release", "W");
        t.addColumn("heat released", "J");
    }
    if (vessel.recipe().energy.mode == tool::ThermalMode::Jacket) t.addColumn("jacket duty", "W");
    if (vessel.isTank()) t.addColumn("outflow coefficient", "1/s");
    for (std::int64_t mon : setup.monomers)
        t.addColumn("conversion " + setup.componentNames[static_cast<std::size_t>(mon - 1)], "-");
    if (setup.monomers.size() > 1) t.addColumn("conversion overall", "-");
    for (const std::string& name : setup.componentNames) t.addColumn("amount " + name, "kmol");
    const bool pairs = associationPairs(reactor);
    const bool copolymer = setup.polymerSegments.size() > 1;
    auto addSite = [&](std::int64_t m) {
        addChainColumns(t, siteLabel(m), "");
        if (pairs) addChainColumns(t, siteLabel(m), "in solution");
        if (copolymer) {
            for (std::int64_t seg : setup.polymerSegments)
                t.addColumn("composition " + setup.componentNames[static_cast<std::size_t>(seg - 1)] + " " + siteLabel(m), "-");
            for (std::int64_t seg : setup.polymerSegments)
                t.addColumn("instantaneous composition " + setup.componentNames[static_cast<std::size_t>(seg - 1)] + " " +
                                siteLabel(m),
                            "-");
        }
    };
    for (std::int64_t m = 1; m <= setup.nSite; ++m) addSite(m);
    addSite(0);
    return t;
}

std::vector<double> recipeRow(Vessel& vessel, double t, std::span<const double> y, double chainTolerance,
                              bool cumulative)
{
    BatchReactor& reactor = vessel.reactor();
    const BatchSetup& setup = reactor.setup();
    std::vector<double> rates(reactor.stateSize());
    vessel.reactionRates(t, y, rates);

    std::vector<double> row{t, vessel.temperature(t, y), vessel.volume(y), vessel.contentsMass(y)};
    if (vessel.isTank()) row.push_back(cumulative ? vessel.withdrawnMass(y) : noValue());
    if (vessel.hasHeats()) {
        row.push_back(vessel.heatRelease(rates));
        row.push_back(cumulative ? vessel.heatReleased(y) : noValue());
    }
    if (vessel.recipe().energy.mode == tool::ThermalMode::Jacket) row.push_back(vessel.jacketDuty(t, y));
    if (vessel.isTank()) row.push_back(vessel.outflowCoefficient(t));
    for (std::int64_t mon : setup.monomers) row.push_back(vessel.conversion(t, y, mon));
    if (setup.monomers.size() > 1) row.push_back(vessel.overallConversion(t, y));
    for (std::int64_t c = 1; c <= reactor.componentCount(); ++c) row.push_back(reactor.amount(y, c));
    const bool pairs = associationPairs(reactor);
    const bool copolymer = setup.polymerSegments.size() > 1;
    auto addSite = [&](std::int64_t m) {
        addChainValues(row, chainAverages(chainMoments(reactor, y, m, ChainView::SizeExclusion), chainTolerance), true);
        if (pairs)
            addChainValues(row, chainAverages(chainMoments(reactor, y, m, ChainView::InSolution), chainTolerance), false);
        if (copolymer) {
            for (double v : composition(reactor, y, m)) row.push_back(v);
            for (double v : instantaneousComposition(reactor, rates, m)) row.push_back(v);
        }
    };
    for (std::int64_t m = 1; m <= setup.nSite; ++m) addSite(m);
    addSite(0);
    return row;
}

std::vector<std::size_t> summaryColumns(const ResultTable& table)
{
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
        const std::string& name = table.columns[i].name;
        if (name == "time" || name == "temperature" || name == "heat release" || name.rfind("conversion ", 0) == 0 ||
            name == "DPn overall" || name == "Mn overall" || name == "Mw overall" || name == "dispersity overall")
            out.push_back(i);
    }
    return out;
}

}  // namespace qelt::simulate
