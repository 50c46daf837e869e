#include "batch_distribution.h"

#include "mechanism_from_case.h"
#include "newton_system.h"
#include "stiff_integrator.h"
#include "subnormals.h"

#include "core/elementary.h"

#include "csv_text.h"
#include "qelt/simhost.h"

#include "simulate/figures.h"
#include "simulate/output.h"
#include "simulate/steady_state.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>

namespace qelt::simulate::distribution {

namespace {

constexpr double kBinTolerance = 1e-2;
// The host's threshold below which the library counts a concentration as zero: the stand-in's
// word 2 of DMS_RGLOB, which the tool leaves at its default.
constexpr double kHostEpsilon = simhost::kDefaultEpsilon;
// Steps at most between two factorizations of Newton's matrix: the vessel's conditions (the
// monomer above all) change the rates from step to step, and a factorization costs about one
// right-hand side. Under ASSOCIATION the matrix also follows the live ends themselves (the fast
// association equilibrium's rates are proportional to them), and a matrix one step old already
// costs Newton iterations: it is factored at every step. Measured on the shipped cases (valgrind
// instruction counts), these took the fewest operations.
constexpr long kSetupSteps = 3;
constexpr long kSetupStepsUnderAssociation = 1;
// Bins held above the longest chains, at least (half the occupied bins when that is more).
constexpr std::size_t kWindowMargin = 64;

// The run's progress as the caller asked for it, drawn with the caller's floating-point mode
// (subnormals.h): whatever reports it runs outside the run's arithmetic.
class RunProgress {
public:
    RunProgress(const FlushSubnormals& flush, double start, double end, bool wanted)
        : flush_(flush), wanted_(wanted), bar_(start, end, wanted)
    {}
    ~RunProgress() { finish(); }
    RunProgress(const RunProgress&) = delete;
    RunProgress& operator=(const RunProgress&) = delete;

    void update(double t)
    {
        if (!wanted_) return;
        const CallerMode caller(flush_);
        bar_.update(t);
    }
    void finish()
    {
        if (!wanted_) return;
        const CallerMode caller(flush_);
        bar_.finish();
    }

private:
    const FlushSubnormals& flush_;
    bool wanted_;
    ProgressBar bar_;
};

std::int64_t componentIndex(const BatchReactor& r, const std::string& name)
{
    const auto& names = r.setup().componentNames;
    for (std::size_t k = 0; k < names.size(); ++k)
        if (names[k] == name) return static_cast<std::int64_t>(k + 1);
    throw std::invalid_argument("component '" + name + "' is not in the reactor");
}

std::vector<std::int64_t> indices(const BatchReactor& r, const std::vector<std::string>& names)
{
    std::vector<std::int64_t> v;
    for (const auto& n : names) v.push_back(componentIndex(r, n));
    return v;
}

// Segment-resolved attribute of the polymer summed over its segment types, for site m (0-based).
double segmentSum(const BatchReactor& r, std::span<const double> y, const char* name, std::size_t m)
{
    const auto nPolySeg = static_cast<std::int64_t>(r.setup().polymerSegments.size());
    double s = 0;
    for (std::int64_t p = 1; p <= nPolySeg; ++p)
        s += r.attribute(y, r.setup().polymer, name, p + nPolySeg * static_cast<std::int64_t>(m));
    return s;
}

double siteValue(const BatchReactor& r, std::span<const double> y, const char* name, std::size_t m)
{
    return r.attribute(y, r.setup().polymer, name, static_cast<std::int64_t>(m + 1));
}

// Chains with moments (zeroth, first, second) placed on the grid as a Schulz-Zimm (gamma)
// distribution of the same mean and dispersity, scaled to the zeroth moment; all in one length
// (shared between the enclosing pivots) when the dispersity is 1 or not defined.
void placeChains(const ChainLengthGrid& g, const Moments& m, std::vector<double>& bins)
{
    bins.assign(g.size(), 0.0);
    if (!(m.zeroth > 0) || !(m.first > 0)) return;
    const double mean = std::max(1.0, m.first / m.zeroth);
    const double dispersity = m.zeroth * m.second / (m.first * m.first);
    if (!(dispersity > 1.0 + 1e-9) || !std::isfinite(dispersity)) {
        const std::size_t k = g.pivotBelow(mean);
        if (k + 1 >= g.size() || g.pivot(k) == mean) {
            bins[k] = m.zeroth;
            return;
        }
        const double share = (g.pivot(k + 1) - mean) / (g.pivot(k + 1) - g.pivot(k));
        bins[k] = share * m.zeroth;
        bins[k + 1] = (1 - share) * m.zeroth;
        return;
    }
    // The gamma density sampled at the pivots has slightly other moments than the continuous one:
    // its scale and shape are adjusted until the sampled mean and dispersity are the given ones.
    double shape = 1.0 / (dispersity - 1.0), centre = mean;
    const auto sample = [&]() {
        const double scale = centre / shape;
        const double lgammaOfShape = elementary::lgamma(shape);  // shape > 0: finite
        double z = 0, f = 0, s2 = 0;
        for (std::size_t k = 0; k < g.size(); ++k) {
            const double x = g.pivot(k);
            bins[k] = g.span(k)
                      * elementary::exp((shape - 1) * elementary::log(x / scale) - x / scale - lgammaOfShape)
                      / scale;
            z += bins[k], f += x * bins[k], s2 += x * x * bins[k];
        }
        return std::array<double, 3>{z, f, s2};
    };
    for (int i = 0; i < 60; ++i) {
        const auto [z, f, s2] = sample();
        if (!(z > 0)) break;
        const double m1 = f / z, d = z * s2 / (f * f);
        if (std::abs(m1 / mean - 1) < 1e-13 && std::abs((d - 1) / (dispersity - 1) - 1) < 1e-10) break;
        centre *= mean / m1;
        if (d > 1) shape *= (d - 1) / (dispersity - 1);
    }
    const auto [z, f, s2] = sample();
    (void)f, (void)s2;
    for (double& b : bins) b = z > 0 ? b * m.zeroth / z : 0.0;
}

std::string csvCell(const std::string& s) { return tool::csvField(s); }

// 12 significant digits; a value that is not finite as nan, inf or -inf.
std::string number(double v) { return tool::csvNumber(v, 12); }

// Through the tool's one writer of files: only a regular file (or a new one) is replaced, by a
// new file beside it renamed into place when complete.
void writeAtomically(const std::string& path, const std::string& text) { writeTextFile(path, text); }

// Bins below this share of a curve's fullest bin are left out of the files: far tails that no
// instrument resolves, down to numbers below the range of a double's normal values.
double shownFloor(const Curve& c)
{
    double top = 0;
    for (double v : c.chains) top = std::max(top, v);
    return 1e-30 * top;
}

std::string siteName(const Curve& c) { return c.site ? std::to_string(*c.site + 1) : std::string("all"); }

double molWeightOf(const Snapshot& s, const Curve& c)
{
    return c.site ? s.segmentMolWeight[*c.site] : s.overallSegmentMolWeight;
}

}  // namespace

BatchDistribution::BatchDistribution(const tool::Case& c, std::vector<double> times, const GridOptions& grid)
    : case_(c), times_(std::move(times)), balance_(mechanismFromCase(c), grid)
{
    if (balance_.coupling() && grid.exactLength > kMaxExactLengthUnderCoupling)
        throw GridLimitError("under COUPLING at most " + std::to_string(kMaxExactLengthUnderCoupling)
                                    + " chain lengths can be held exactly (the joined chains of every two exact "
                                      "lengths are summed at every step), found "
                                    + std::to_string(grid.exactLength));
    std::sort(times_.begin(), times_.end());
    times_.erase(std::unique(times_.begin(), times_.end()), times_.end());
}

std::vector<double> BatchDistribution::initialState(const BatchReactor& r, std::span<const double> y0)
{
    std::vector<double> y = balance_.emptyState();
    const ChainLengthGrid& g = balance_.grid();
    const Mechanism& mech = balance_.mechanism();
    std::vector<std::string> placed;
    std::vector<double> bins;
    const auto put = [&](Population p, std::size_t m, std::size_t t, const Moments& mom, const char* what) {
        if (!(mom.zeroth > 0)) return;
        placeChains(g, mom, bins);
        for (std::size_t k = 0; k < g.size(); ++k) y[balance_.index(p, m, t, k)] += bins[k];
        placed.push_back(what);
    };
    // The library's moments are per site type; with several end segments the site's chains
    // are shared among the segments in proportion to their ends.
    const auto nPolySeg = static_cast<std::int64_t>(r.setup().polymerSegments.size());
    for (std::size_t m = 0; m < mech.nSite; ++m) {
        const Moments live{segmentSum(r, y0, "LSEFLOW", m), segmentSum(r, y0, "LSSFLOW", m),
                           siteValue(r, y0, "LSSMOM", m)};
        const Moments pairs{segmentSum(r, y0, "ASEFLOW", m), segmentSum(r, y0, "ASSFLOW", m),
                            siteValue(r, y0, "ASSMOM", m)};
        const Moments held{segmentSum(r, y0, "DSEFLOW", m), segmentSum(r, y0, "DSSFLOW", m),
                           siteValue(r, y0, "DSSMOM", m)};
        const Moments dead{siteValue(r, y0, "SZMOM", m) - live.zeroth - pairs.zeroth,
                           segmentSum(r, y0, "SSFLOW", m) - live.first - pairs.first,
                           siteValue(r, y0, "SSMOM", m) - live.second - pairs.second};
        for (std::size_t t = 0; t < mech.nSeg && live.zeroth > 0; ++t) {
            // End segment t of the reaction set is the polymer's segment with the same component.
            double ends = 0;
            const std::string& segName = case_.roles.monomers[t].segment;
            for (std::int64_t p = 1; p <= nPolySeg; ++p)
                if (r.setup().componentNames[static_cast<std::size_t>(r.setup().polymerSegments[p - 1] - 1)] == segName)
                    ends = r.attribute(y0, r.setup().polymer, "LSEFLOW", p + nPolySeg * static_cast<std::int64_t>(m));
            const double f = ends / live.zeroth;
            put(Population::Live, m, t, {live.zeroth * f, live.first * f, live.second * f}, "live");
            if (balance_.hasHeld() && held.zeroth > 0)
                put(Population::Held, m, t, {held.zeroth * f, held.first * f, held.second * f}, "held");
            if (balance_.association()) {
                y[balance_.pairIndex(m, t, 0)] = pairs.zeroth * f;
                y[balance_.pairIndex(m, t, 1)] = pairs.first * f;
                y[balance_.pairIndex(m, t, 2)] = pairs.second * f;
            }
        }
        if (dead.zeroth > 1e-12 * std::max(1e-300, siteValue(r, y0, "SZMOM", m)))
            put(Population::Dead, m, 0, dead, "dead");
    }
    if (!placed.empty())
        initialMethod_ =
            "the case's initial chains: a Schulz-Zimm shape with the zeroth, first and second "
            "moments of its attributes (three-moment reconstruction)";
    return y;
}

Snapshot BatchDistribution::snapshot(const BatchReactor& r, double t, std::span<const double> yr,
                                     std::span<const double> yd) const
{
    Snapshot s;
    s.time = t;
    s.curves = curves(balance_, yd);
    s.lastBinShare = balance_.lastBinShare(yd);
    const BatchSetup& setup = r.setup();
    const auto nPolySeg = static_cast<std::int64_t>(setup.polymerSegments.size());
    double massAll = 0, segAll = 0;
    for (std::size_t m = 0; m < balance_.mechanism().nSite; ++m) {
        double mass = 0, seg = 0;
        for (std::int64_t p = 1; p <= nPolySeg; ++p) {
            const double v = r.attribute(yr, setup.polymer, "SSFLOW", p + nPolySeg * static_cast<std::int64_t>(m));
            seg += v;
            mass += v * setup.molWeights[static_cast<std::size_t>(setup.polymerSegments[p - 1] - 1)];
        }
        // Before any segment is formed, the first segment's weight stands for the site.
        const double first = setup.molWeights[static_cast<std::size_t>(setup.polymerSegments.front() - 1)];
        s.segmentMolWeight.push_back(seg > 0 ? mass / seg : first);
        massAll += mass;
        segAll += seg;
        MomentCheck c;
        c.site = m;
        c.library = {siteValue(r, yr, "SZMOM", m), segmentSum(r, yr, "SSFLOW", m), siteValue(r, yr, "SSMOM", m)};
        c.libraryLive = {segmentSum(r, yr, "LSEFLOW", m), segmentSum(r, yr, "LSSFLOW", m),
                         siteValue(r, yr, "LSSMOM", m)};
        c.distribution = balance_.siteTotal(yd, m);
        for (std::size_t u = 0; u < balance_.mechanism().nSeg; ++u)
            c.distributionLive += balance_.moments(yd, Population::Live, m, u);
        s.checks.push_back(c);
    }
    s.overallSegmentMolWeight = segAll > 0 ? massAll / segAll : s.segmentMolWeight.front();
    return s;
}

RunResult BatchDistribution::run(Vessel& vessel, const RunOptions& options)
{
    if (!(options.until > 0)) throw std::invalid_argument("the end time must be positive");
    if (options.points < 2) throw std::invalid_argument("at least 2 output points are needed");
    if (!(options.relTol > 0) || options.absTol < 0) throw std::invalid_argument("tolerances must be positive");
    if (balance_.mechanism().nSite < 1 || balance_.mechanism().nSeg < 1)
        throw std::invalid_argument("the reaction set has no site type or no monomer: there are no chains to follow");
    if (times_.empty()) times_.push_back(options.until);
    for (double t : times_)
        if (!(t > 0) || t > options.until)
            throw std::invalid_argument("a distribution time of " + number(t) + " s lies outside the run (0, "
                                        + number(options.until) + " s]");

    // The run's vector width for the balance, its Newton systems and its integrator alike.
    balance_.setVectorWidth(options.vectorWidth);

    BatchReactor& reactor = vessel.reactor();
    const std::size_t nV = vessel.stateSize(), nR = reactor.initialState().size();
    std::vector<double> yd = initialState(reactor, std::span<const double>(vessel.initialState()).first(nR));

    // The vessel first, as its run goes without the distribution (the distribution does not feed
    // back into it), keeping its solution step by step: CVODE's own interpolating polynomials.
    struct Stage {
        double start = 0;
        std::vector<StepPolynomial> steps;
    };
    std::vector<Stage> stages;
    RunObserver observer;
    observer.stageStart = [&](double t, std::span<const double>) { stages.push_back({t, {}}); };
    observer.step = [&](const StepPolynomial& p) { stages.back().steps.push_back(p); };
    RunResult result = runRecipe(vessel, options, observer);

    const auto inits = indices(reactor, case_.roles.initiators), trans = indices(reactor, case_.roles.transferAgents),
               term = indices(reactor, case_.roles.terminatingAgents),
               exch = indices(reactor, case_.roles.exchangeAgents);
    std::vector<std::int64_t> mons;
    for (const auto& m : case_.roles.monomers) mons.push_back(componentIndex(reactor, m.monomer));
    const std::size_t nSite = balance_.mechanism().nSite;
    std::vector<double> I, M, X, S, G, p0(nSite), pt0(nSite), cion(nSite);

    // The vessel's conditions as the distribution reads them at time t.
    const auto reactorState = [&](double t, std::span<const double> y) {
        const ReactorConditions cond = vessel.conditions(t, y);
        const auto conc = [&](const std::vector<std::int64_t>& ks, std::vector<double>& out) {
            out.resize(ks.size());
            for (std::size_t i = 0; i < ks.size(); ++i)
                out[i] = cond.concentrations[static_cast<std::size_t>(ks[i] - 1)];
        };
        conc(inits, I), conc(mons, M), conc(trans, S), conc(term, X), conc(exch, G);
        const auto yr = y.first(nR);
        for (std::size_t m = 0; m < nSite; ++m) {  // the last initiator's, as the library reads them
            const auto k = static_cast<std::int64_t>(m + 1);
            p0[m] = inits.empty() ? 0.0 : reactor.attribute(yr, inits.back(), "P0FLOW", k) / cond.volume;
            pt0[m] = inits.empty() ? 0.0 : reactor.attribute(yr, inits.back(), "PT0FLOW", k) / cond.volume;
            cion[m] = inits.empty() ? 0.0 : reactor.attribute(yr, inits.back(), "CIONFLOW", k) / cond.volume;
        }
        ReactorState s;
        s.temperature = cond.temperature;
        s.volume = cond.volume;
        s.outflow = cond.outflow;
        s.initiators = I, s.monomers = M, s.exchangeAgents = G, s.transferAgents = S, s.terminatingAgents = X;
        s.p0 = p0, s.pt0 = pt0, s.cion = cion;
        s.concentrationFloor = kHostEpsilon;
        return s;
    };
    // The vessel's state at t within a stage, from the step that holds t (the first or last step
    // for a time a rounding error outside the stage).
    std::vector<double> yv(nV);
    std::size_t lastStep = 0;
    const auto vesselAt = [&](const Stage& st, double t) -> std::span<const double> {
        const auto& steps = st.steps;
        if (lastStep >= steps.size() || !(steps[lastStep].start <= t && t <= steps[lastStep].end)) {
            const auto it = std::lower_bound(steps.begin(), steps.end(), t,
                                             [](const StepPolynomial& p, double v) { return p.end < v; });
            lastStep = it == steps.end() ? steps.size() - 1 : static_cast<std::size_t>(it - steps.begin());
        }
        steps[lastStep].value(t, yv);
        return yv;
    };

    // Then the distribution, stage by stage, driven by the vessel's solution: a fresh
    // integrator at every event, so that no step straddles a charge or a change of the feeds.
    // The chains of one bin are a small part of the chains of a population: their tolerance is
    // that of the amounts times kBinTolerance.
    //
    // The integrator holds only the bins the chains have reached, and a margin above them (a
    // window of the grid): the bins above take no part in the balance, and the integrator's own
    // work per step is proportional to the values it holds. When the longest chains come within
    // a quarter of the margin of the window's end, the integration goes on from that step with
    // a wider window.
    const std::size_t slots = balance_.slots(), gridBins = balance_.grid().size();
    const std::size_t pairBase = gridBins * slots, pairCount = balance_.stateSize() - pairBase;
    // Under COUPLING two arms join into a chain as long as both, and the convolution reads the
    // whole grid: the window is the grid.
    const auto windowFor = [&](std::size_t occupied) {
        if (balance_.coupling()) return gridBins;
        return std::min(gridBins, occupied + std::max(kWindowMargin, occupied / 2));
    };
    const auto outgrows = [&](std::size_t occupied, std::size_t window) {
        return window < gridBins && occupied + std::max(kWindowMargin / 4, occupied / 8) > window;
    };
    // Nor does it hold the populations that stay constant through the stage (no reaction names
    // them: the dead chains of a living system), decided stage by stage (an outflow takes chains
    // from every population); their chains are put back into the whole state for every snapshot.
    // Its error test counts the whole window's values as the integration of every population
    // would (the constant values with no error), so that the steps are those of that integration
    // (to the rounding of the norm's sum).
    std::size_t window = 0;
    std::vector<std::size_t> integrated;  // the slots the integrator holds, in their order
    const auto place = [&](std::size_t k, std::size_t j) { return k * slots + integrated[j]; };
    const auto held = [&](std::span<const double> full) {  // the integrated values of a whole state
        const std::size_t kept = integrated.size();
        std::vector<double> v(window * kept + pairCount);
        for (std::size_t k = 0; k < window; ++k)
            for (std::size_t j = 0; j < kept; ++j) v[k * kept + j] = full[place(k, j)];
        std::copy(full.begin() + static_cast<std::ptrdiff_t>(pairBase), full.end(),
                  v.begin() + static_cast<std::ptrdiff_t>(window * kept));
        return v;
    };
    // And back: the bins above the window are empty, the constant populations' chains within it
    // stay as they are.
    const auto whole = [&](std::span<const double> v, std::vector<double>& full) {
        const std::size_t kept = integrated.size();
        std::fill(full.begin() + static_cast<std::ptrdiff_t>(window * slots), full.end(), 0.0);
        for (std::size_t k = 0; k < window; ++k)
            for (std::size_t j = 0; j < kept; ++j) full[place(k, j)] = v[k * kept + j];
        std::copy(v.begin() + static_cast<std::ptrdiff_t>(window * kept), v.end(),
                  full.begin() + static_cast<std::ptrdiff_t>(pairBase));
    };
    // Chains of a bin are held to the amounts' tolerance times kBinTolerance over the bin's
    // length: an error in the chains of a bin is that error times the length in segments, and
    // the segments are what the amounts' tolerance speaks of (the pair moments: as the chains).
    const auto binTolerances = [&](std::size_t bins) {
        const std::size_t kept = integrated.size();
        std::vector<double> tol(bins * kept + pairCount, kBinTolerance * result.absTol);
        for (std::size_t k = 0; k < bins; ++k)
            for (std::size_t j = 0; j < kept; ++j)
                tol[k * kept + j] = kBinTolerance * result.absTol / balance_.grid().pivot(k);
        return tol;
    };
    // The balance takes every population again when the run ends, however it ends.
    struct AllPopulations {
        ChainLengthBalance& balance;
        ~AllPopulations() { balance.leaveOut({}, {}); }
    } allPopulations{balance_};
    snapshots_.clear();
    steps_ = 0;
    // Subnormal numbers taken as zero from here to the run's end, however it ends (subnormals.h).
    const FlushSubnormals flush;
    std::size_t nextSnapshot = 0;
    JacobianParts parts;
    RunProgress bar(flush, 0.0, options.until, options.progress);
    try {
        for (std::size_t s = 0; s < stages.size(); ++s) {
            const Stage& stage = stages[s];
            if (stage.steps.empty()) continue;
            const double t0 = stage.start, t1 = s + 1 < stages.size() ? stages[s + 1].start : options.until;
            vessel.beginStage(t0);
            lastStep = 0;
            const std::vector<bool> constant = balance_.constantSlots(vessel.outflowCoefficient(t0));
            integrated.clear();
            for (std::size_t p = 0; p < slots; ++p)
                if (!constant[p]) integrated.push_back(p);
            double t = t0;
            for (bool reached = false; !reached;) {
                window = windowFor(balance_.occupiedBins(yd, gridBins));
                // The constant chains as the integrator would keep them: the sum of a value and a
                // zero change, which takes a subnormal value as zero.
                for (std::size_t k = 0; k < window; ++k)
                    for (std::size_t p = 0; p < slots; ++p)
                        if (constant[p] && std::fpclassify(yd[k * slots + p]) == FP_SUBNORMAL) yd[k * slots + p] = 0.0;
                balance_.leaveOut(constant, yd);
                const std::size_t heldValues = window * integrated.size();
                NewtonSystem newton(balance_.grid(), integrated.size(), window, heldValues + pairCount,
                                    options.vectorWidth);
                // The balance works on the window's values as they stand (the bins above it are
                // empty).
                const auto rhs = [&](double tt, std::span<const double> yy, std::span<double> dd) {
                    balance_.derivative(reactorState(tt, vesselAt(stage, tt)), yy, dd);
                };
                // Newton's linear systems solved directly. Under COUPLING the direct solve leaves
                // the convolution's dependence on the arms out, and Newton's iteration converges
                // more slowly (still cheaper than GMRES with the direct solve as preconditioner,
                // which takes a convolution per iteration).
                StiffIntegrator::Direct direct;
                direct.setupSteps = balance_.association() ? kSetupStepsUnderAssociation : kSetupSteps;
                direct.vectorWidth = options.vectorWidth;
                direct.factor = [&](double tt, std::span<const double> yy, double gamma) {
                    balance_.jacobianParts(reactorState(tt, vesselAt(stage, tt)), yy, parts);
                    return newton.factor(parts, yy, gamma);
                };
                direct.solve = [&](std::span<double> x) { newton.solve(x); };
                // The error test holds each population's chains and segments as well as its
                // bins: over the thousands of bins the weighted RMS norm would let the chains the
                // distribution starts (the integral of the initiation rate) drift from the
                // vessel's by some 2e-6 at the run's tolerance, where the sums stay within 2e-7.
                // Their absolute tolerances are the sums of their bins'.
                const std::size_t kept = integrated.size();
                direct.guards.slots = kept;
                direct.guards.bins = window;
                direct.guards.lengths.assign(balance_.grid().pivots().begin(),
                                             balance_.grid().pivots().begin() + static_cast<std::ptrdiff_t>(window));
                direct.guards.absTol.assign(2 * kept, 0.0);
                const std::vector<double> tolerances = binTolerances(window);
                for (std::size_t k = 0; k < window; ++k)
                    for (std::size_t j = 0; j < kept; ++j) {
                        direct.guards.absTol[2 * j] += tolerances[k * kept + j];
                        direct.guards.absTol[2 * j + 1] += balance_.grid().pivot(k) * tolerances[k * kept + j];
                    }
                // The RMS norm counts the constant populations' values too (with no error), as
                // the integration of every population would.
                direct.guards.countedValues = window * slots + pairCount;
                StiffIntegrator solver(
                    t, held(yd),
                    [&](double tt, std::span<const double> yy, std::span<double> dd) {
                        rhs(tt, yy, dd);
                        bar.update(tt);
                    },
                    std::move(direct), options.relTol, tolerances);
                // After every step: the step budget of the run holds for the distribution's
                // own steps too, and the window is widened before the chains reach its end.
                const auto outgrown = [&](double tt, std::span<const double> yy) {
                    if (steps_ + solver.steps() >= options.maxSteps)
                        throw StepBudgetError(options.maxSteps, tt, options.until, kDistributionIntegration);
                    // (A window of the whole grid cannot grow: no need to find the occupied bins.)
                    return window < gridBins && outgrows(balance_.occupiedIntegratedBins(yy, window), window);
                };
                // A time at the stage's end is taken before the charges made there.
                reached = true;
                while (reached && nextSnapshot < times_.size() && times_[nextSnapshot] <= t1) {
                    const double ts = times_[nextSnapshot];
                    reached = solver.advanceTo(ts, outgrown);
                    if (!reached) break;
                    whole(solver.state(), yd);
                    const std::span<const double> y = vesselAt(stage, ts);
                    snapshots_.push_back(snapshot(reactor, ts, y.first(nR), yd));
                    ++nextSnapshot;
                }
                if (reached) reached = solver.advanceTo(t1, outgrown);
                whole(solver.state(), yd);
                t = solver.time();
                steps_ += solver.steps();
            }
        }
    } catch (const IntegrationError&) {
        throw;  // (its integration() names the distribution): the run says what it means
    } catch (const StepBudgetError&) {
        throw;  // as it is: the front ends name the option that sets the budget
    } catch (const std::runtime_error& e) {
        throw std::runtime_error(std::string("the integration of the distribution failed: ") + e.what());
    }
    bar.finish();
    if (!stages.empty()) vessel.beginStage(stages.back().start);  // as the vessel's run left it
    return result;
}

void writeDistributionCsv(const std::string& path, const std::vector<Snapshot>& snapshots, const ChainLengthGrid& g)
{
    std::ostringstream out;
    out << "time [s],site,population,chain length [-],from chain length [-],to chain length [-],chains [kmol],"
           "number fraction [-],weight fraction [-],log10 M [-],w(log10 M) [-]\n";
    for (const Snapshot& s : snapshots)
        for (const Curve& c : s.curves) {
            const SecTrace trace = secTrace(c, g, molWeightOf(s, c));
            const double floor = shownFloor(c);
            for (std::size_t k = 0; k < c.chains.size(); ++k) {
                if (!(c.chains[k] > floor)) continue;
                out << number(s.time) << ',' << siteName(c) << ',' << csvCell(c.population) << ','
                    << number(c.length[k]) << ',' << number(g.edgeBelow(k)) << ',' << number(g.edgeAbove(k)) << ','
                    << number(c.chains[k]) << ',' << number(c.numberFraction[k]) << ',' << number(c.weightFraction[k])
                    << ',' << number(trace.log10M[k]) << ',' << number(trace.w[k]) << '\n';
            }
        }
    writeAtomically(path, out.str());
}

void writeDistributionJson(const std::string& path, const std::vector<Snapshot>& snapshots, const ChainLengthGrid& g,
                           const std::string& initialMethod)
{
    const auto str = [](const std::string& s) {
        std::string o = "\"";
        for (char ch : s) {
            if (ch == '"' || ch == '\\') o += '\\';
            o += ch;
        }
        return o + "\"";
    };
    const auto num = [](double v) { return std::isfinite(v) ? number(v) : std::string("null"); };
    const auto moments = [&](const Moments& m) {
        return "{\"zeroth\": " + num(m.zeroth) + ", \"first\": " + num(m.first) + ", \"second\": " + num(m.second)
               + "}";
    };
    std::ostringstream out;
    out << "{\n  \"units\": {\"time\": \"s\", \"chain length\": \"-\", \"chains\": \"kmol\", \"moments\": \"kmol\", "
           "\"M\": \"kg/kmol\", \"number fraction\": \"per unit chain length\", \"weight fraction\": \"per unit chain "
           "length\", \"w(log10 M)\": \"per decade of M\"},\n";
    out << "  \"M\": \"chain length times the mean segment molecular weight of the site type's chains\",\n";
    out << "  \"grid\": {\"exact length\": " << g.options().exactLength << ", \"ratio\": " << num(g.options().ratio)
        << ", \"bins\": " << g.size() << "},\n";
    out << "  \"initial chains\": " << (initialMethod.empty() ? std::string("null") : str(initialMethod)) << ",\n";
    out << "  \"snapshots\": [";
    for (std::size_t i = 0; i < snapshots.size(); ++i) {
        const Snapshot& s = snapshots[i];
        out << (i ? "," : "") << "\n    {\"time\": " << num(s.time) << ", \"last bin share\": " << num(s.lastBinShare)
            << ",\n     \"moment checks\": [";
        for (std::size_t j = 0; j < s.checks.size(); ++j) {
            const MomentCheck& c = s.checks[j];
            out << (j ? ", " : "") << "{\"site\": " << c.site + 1 << ", \"library\": " << moments(c.library)
                << ", \"distribution\": " << moments(c.distribution) << ", \"library live\": " << moments(c.libraryLive)
                << ", \"distribution live\": " << moments(c.distributionLive) << "}";
        }
        out << "],\n     \"curves\": [";
        for (std::size_t j = 0; j < s.curves.size(); ++j) {
            const Curve& c = s.curves[j];
            const SecTrace trace = secTrace(c, g, molWeightOf(s, c));
            out << (j ? "," : "") << "\n      {\"site\": " << (c.site ? std::to_string(*c.site + 1) : "null")
                << ", \"population\": " << str(c.population) << ", \"method\": " << str(c.method)
                << ", \"segment molecular weight\": " << num(molWeightOf(s, c))
                << ", \"moments\": " << moments(c.moments) << ",\n       \"bins\": [";
            bool first = true;
            const double floor = shownFloor(c);
            for (std::size_t k = 0; k < c.chains.size(); ++k) {
                if (!(c.chains[k] > floor)) continue;
                out << (first ? "" : ", ") << "[" << num(c.length[k]) << ", " << num(c.chains[k]) << ", "
                    << num(c.numberFraction[k]) << ", " << num(c.weightFraction[k]) << ", " << num(trace.log10M[k])
                    << ", " << num(trace.w[k]) << "]";
                first = false;
            }
            out << "]}";
        }
        out << "]}";
    }
    out << "\n  ],\n  \"bin fields\": [\"chain length\", \"chains\", \"number fraction\", \"weight fraction\", "
           "\"log10 M\", \"w(log10 M)\"]\n}\n";
    writeAtomically(path, out.str());
}

}  // namespace qelt::simulate::distribution
