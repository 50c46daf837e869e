#include "batch_distribution.h"

#include "batch_distribution_steps.h"
#include "mechanism_from_case.h"
#include "newton_system.h"
#include "stiff_integrator.h"
#include "subnormals.h"

#include "core/elementary.h"

#include "csv_text.h"

#include "simulate/output.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

namespace qelt::simulate::distribution {

namespace {

// Steps at most between two factorizations of Newton's matrix: the vessel's conditions (the
// monomer above all) change the rates from step to step, and a factorization costs about one
// right-hand side. Under ASSOCIATION the matrix also follows the live ends themselves (the fast
// association equilibrium's rates are proportional to them), and a matrix one step old already
// costs Newton iterations: it is factored at every step. Measured on the shipped cases (valgrind
// instruction counts), these took the fewest operations.
constexpr long kSetupSteps = 3;
constexpr long kSetupStepsUnderAssociation = 1;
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

// A time [s] as the messages give it: 12 significant digits.
std::string seconds(double v) { return tool::csvNumber(v, 12); }

// The balance takes every population again when the run ends, however it ends.
struct AllPopulations {
    ChainLengthBalance& balance;
    ~AllPopulations() { balance.leaveOut({}, {}); }
};

}  // namespace

// What the steps of one run share: the vessel and its recorded solution, the reactor's
// conditions as the balance reads them, the window the integrator holds, the distribution's
// whole state and the snapshots still to take.
struct BatchDistribution::RunContext {
    Vessel& vessel;
    const RunOptions& options;
    double absTol;                    // the amounts' tolerance of the vessel's run [kmol]
    std::size_t reactorStateSize;     // the reactor's part of the vessel's state
    RecordedSolution& solution;
    ReactorConditionsReader& conditions;
    IntegrationWindow& window;
    std::vector<double>& chains;      // the distribution's whole state, laid out by the balance
    RunProgress& progress;
    JacobianParts parts{};
    std::size_t nextSnapshot = 0;     // the first of times_ not yet taken

    // The reactor's conditions at t within the stage being read.
    ReactorState reactorAt(double t) { return conditions.at(t, solution.at(t)); }
};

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

void BatchDistribution::checkRun(const RunOptions& options)
{
    if (!(options.until > 0)) throw std::invalid_argument("the end time must be positive");
    if (options.points < 2) throw std::invalid_argument("at least 2 output points are needed");
    if (!(options.relTol > 0) || options.absTol < 0) throw std::invalid_argument("tolerances must be positive");
    if (balance_.mechanism().nSite < 1 || balance_.mechanism().nSeg < 1)
        throw std::invalid_argument("the reaction set has no site type or no monomer: there are no chains to follow");
    if (times_.empty()) times_.push_back(options.until);
    for (double t : times_)
        if (!(t > 0) || t > options.until)
            throw std::invalid_argument("a distribution time of " + seconds(t) + " s lies outside the run (0, "
                                        + seconds(options.until) + " s]");
}

RunResult BatchDistribution::run(Vessel& vessel, const RunOptions& options)
{
    checkRun(options);
    // The run's vector width for the balance, its Newton systems and its integrator alike.
    balance_.setVectorWidth(options.vectorWidth);

    BatchReactor& reactor = vessel.reactor();
    const std::size_t reactorStateSize = reactor.initialState().size();
    std::vector<double> chains =
        initialState(reactor, std::span<const double>(vessel.initialState()).first(reactorStateSize));

    // The vessel first, as its run goes without the distribution (the distribution does not feed
    // back into it), keeping its solution step by step.
    RecordedSolution solution(vessel.stateSize());
    RunResult result = runRecipe(vessel, options, solution.recorder());
    ReactorConditionsReader conditions(vessel, case_, balance_.mechanism().nSite);

    // Then the distribution, stage by stage, driven by the vessel's solution.
    IntegrationWindow window(balance_);
    const AllPopulations allPopulations{balance_};
    snapshots_.clear();
    steps_ = 0;
    // Subnormal numbers taken as zero from here to the run's end, however it ends (subnormals.h).
    const FlushSubnormals flush;
    RunProgress progress(flush, 0.0, options.until, options.progress);
    RunContext run{vessel, options, result.absTol, reactorStateSize, solution, conditions, window, chains, progress};
    try {
        for (std::size_t s = 0; s < solution.stages(); ++s)
            if (solution.stageHasSteps(s)) integrateStage(run, s);
    } catch (const IntegrationError&) {
        throw;  // (its integration() names the distribution): the run says what it means
    } catch (const StepBudgetError&) {
        throw;  // as it is: the front ends name the option that sets the budget
    } catch (const std::runtime_error& e) {
        throw std::runtime_error(std::string("the integration of the distribution failed: ") + e.what());
    }
    progress.finish();
    if (solution.stages() > 0) vessel.beginStage(solution.stageStart(solution.stages() - 1));  // as its run left it
    return result;
}

// One stage of the vessel's run: a fresh integrator at every event, so that no step straddles a
// charge or a change of the feeds. The populations that stay constant through the stage (decided
// stage by stage: an outflow takes chains from every population) are left out of the integration
// and put back into the whole state for every snapshot. When the longest chains come within a
// quarter of the margin of the window's end, the integration goes on from that step with a wider
// window.
void BatchDistribution::integrateStage(RunContext& run, std::size_t stage)
{
    const RecordedSolution& solution = run.solution;
    const double start = solution.stageStart(stage);
    const double end = stage + 1 < solution.stages() ? solution.stageStart(stage + 1) : run.options.until;
    run.vessel.beginStage(start);
    run.solution.beginReading(stage);
    const std::vector<bool> constant = balance_.constantSlots(run.vessel.outflowCoefficient(start));
    run.window.holdAllBut(constant);
    double t = start;
    for (bool reached = false; !reached;) {
        run.window.fitTo(balance_.occupiedBins(run.chains, balance_.grid().size()));
        run.window.flushConstantSubnormals(run.chains, constant);
        balance_.leaveOut(constant, run.chains);
        reached = integrateWindow(run, t, end);
    }
}

// Newton's linear systems solved directly. Under COUPLING the direct solve leaves the
// convolution's dependence on the arms out, and Newton's iteration converges more slowly (still
// cheaper than GMRES with the direct solve as preconditioner, which takes a convolution per
// iteration).
StiffIntegrator::Direct BatchDistribution::directSolve(RunContext& run, NewtonSystem& newton,
                                                       const std::vector<double>& tolerances)
{
    const IntegrationWindow& window = run.window;
    StiffIntegrator::Direct direct;
    direct.setupSteps = balance_.association() ? kSetupStepsUnderAssociation : kSetupSteps;
    direct.vectorWidth = run.options.vectorWidth;
    direct.factor = [this, &run, &newton](double t, std::span<const double> y, double gamma) {
        balance_.jacobianParts(run.reactorAt(t), y, run.parts);
        return newton.factor(run.parts, y, gamma);
    };
    direct.solve = [&newton](std::span<double> x) { newton.solve(x); };
    // The error test holds each population's chains and segments as well as its bins: over the
    // thousands of bins the weighted RMS norm would let the chains the distribution starts (the
    // integral of the initiation rate) drift from the vessel's by some 2e-6 at the run's
    // tolerance, where the sums stay within 2e-7. Their absolute tolerances are the sums of their
    // bins'.
    const std::size_t kept = window.heldSlots();
    const ChainLengthGrid& grid = balance_.grid();
    direct.guards.slots = kept;
    direct.guards.bins = window.bins();
    direct.guards.lengths.assign(grid.pivots().begin(),
                                 grid.pivots().begin() + static_cast<std::ptrdiff_t>(window.bins()));
    direct.guards.absTol.assign(2 * kept, 0.0);
    for (std::size_t k = 0; k < window.bins(); ++k)
        for (std::size_t j = 0; j < kept; ++j) {
            direct.guards.absTol[2 * j] += tolerances[k * kept + j];
            direct.guards.absTol[2 * j + 1] += grid.pivot(k) * tolerances[k * kept + j];
        }
    // The RMS norm counts the constant populations' values too (with no error), as the
    // integration of every population would.
    direct.guards.countedValues = window.countedValues();
    return direct;
}

// One window's integration from t towards the stage's end, taking the snapshots on the way;
// returns whether it reached the end (else the chains outgrew the window, at the new t).
bool BatchDistribution::integrateWindow(RunContext& run, double& t, double end)
{
    const IntegrationWindow& window = run.window;
    NewtonSystem newton(balance_.grid(), window.heldSlots(), window.bins(), window.heldValues(),
                        run.options.vectorWidth);
    const std::vector<double> tolerances = window.tolerances(run.absTol);
    // The balance works on the window's values as they stand (the bins above it are empty).
    StiffIntegrator solver(
        t, window.held(run.chains),
        [this, &run](double tt, std::span<const double> y, std::span<double> ydot) {
            balance_.derivative(run.reactorAt(tt), y, ydot);
            run.progress.update(tt);
        },
        directSolve(run, newton, tolerances), run.options.relTol, tolerances);
    // After every step: the step budget of the run holds for the distribution's own steps too,
    // and the window is widened before the chains reach its end.
    const auto outgrown = [&](double tt, std::span<const double> y) {
        if (steps_ + solver.steps() >= run.options.maxSteps)
            throw StepBudgetError(run.options.maxSteps, tt, run.options.until, kDistributionIntegration);
        // (A window of the whole grid cannot grow: no need to find the occupied bins.)
        return !window.wholeGrid() && window.outgrownBy(balance_.occupiedIntegratedBins(y, window.bins()));
    };
    // A time at the stage's end is taken before the charges made there.
    bool reached = true;
    while (reached && run.nextSnapshot < times_.size() && times_[run.nextSnapshot] <= end) {
        const double ts = times_[run.nextSnapshot];
        reached = solver.advanceTo(ts, outgrown);
        if (!reached) break;
        window.whole(solver.state(), run.chains);
        const std::span<const double> vesselState = run.solution.at(ts);
        snapshots_.push_back(snapshot(run.vessel.reactor(), ts, vesselState.first(run.reactorStateSize), run.chains));
        ++run.nextSnapshot;
    }
    if (reached) reached = solver.advanceTo(end, outgrown);
    window.whole(solver.state(), run.chains);
    t = solver.time();
    steps_ += solver.steps();
    return reached;
}

}  // namespace qelt::simulate::distribution
