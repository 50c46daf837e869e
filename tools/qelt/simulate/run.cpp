#include "simulate/run.h"

#include "simulate/cvode.h"

#include <stdexcept>
#include <string>

namespace qelt::simulate {

namespace {

std::string siteLabel(std::int64_t m) { return m == 0 ? "overall" : "site " + std::to_string(m); }

void addChainColumns(ResultTable& t, const std::string& label)
{
    t.addColumn("chains " + label, "kmol");
    t.addColumn("live chains " + label, "kmol");
    t.addColumn("DPn " + label, "-");
    t.addColumn("DPw " + label, "-");
    t.addColumn("Mn " + label, "kg/kmol");
    t.addColumn("Mw " + label, "kg/kmol");
    t.addColumn("dispersity " + label, "-");
}

void addChainValues(std::vector<double>& row, const ChainMoments& m)
{
    const ChainAverages a = averages(m);
    row.insert(row.end(), {a.chains, a.liveChains, a.dpn, a.dpw, a.mn, a.mw, a.dispersity});
}

}  // namespace

ResultTable resultColumns(const BatchReactor& reactor)
{
    const BatchSetup& setup = reactor.setup();
    ResultTable t;
    t.addColumn("time", "s");
    t.addColumn("temperature", "K");
    for (std::int64_t mon : setup.monomers)
        t.addColumn("conversion " + setup.componentNames[static_cast<std::size_t>(mon - 1)], "-");
    for (const std::string& name : setup.componentNames) t.addColumn("amount " + name, "kmol");
    for (std::int64_t m = 1; m <= setup.nSite; ++m) addChainColumns(t, siteLabel(m));
    addChainColumns(t, siteLabel(0));
    return t;
}

std::vector<double> resultRow(const BatchReactor& reactor, double t, std::span<const double> y)
{
    const BatchSetup& setup = reactor.setup();
    std::vector<double> row{t, reactor.temperature(t)};
    for (std::int64_t mon : setup.monomers) row.push_back(reactor.conversion(y, mon));
    for (std::int64_t c = 1; c <= reactor.componentCount(); ++c) row.push_back(reactor.amount(y, c));
    for (std::int64_t m = 1; m <= setup.nSite; ++m) addChainValues(row, reactor.siteMoments(y, m));
    addChainValues(row, reactor.overallMoments(y));
    return row;
}

RunResult runBatch(BatchReactor& reactor, const RunOptions& options)
{
    if (!(options.until > 0)) throw std::invalid_argument("the end time must be positive");
    if (options.points < 2) throw std::invalid_argument("at least 2 output points are needed");
    if (!(options.relTol > 0) || options.absTol < 0) throw std::invalid_argument("tolerances must be positive");

    const std::vector<double> y0 = reactor.initialState();
    IntegratorOptions io;
    io.relTol = options.relTol;
    double total0 = 0;
    for (std::int64_t c = 1; c <= reactor.componentCount(); ++c) total0 += reactor.amount(y0, c);
    io.absTol = options.absTol > 0 ? options.absTol : 1e-12 * total0;
    ProgressBar bar(0.0, options.until, options.progress);
    CvodeIntegrator solver(
        0.0, y0,
        [&reactor, &bar](double t, std::span<const double> y, std::span<double> ydot) {
            reactor.derivative(t, y, ydot);
            bar.update(t);
        },
        io);

    // Breakpoints of the temperature profile: the integrator stops at each so that no step
    // straddles a kink.
    std::vector<double> breaks;
    for (const auto& point : reactor.setup().temperatureProfile)
        if (point.first > 0 && point.first < options.until) breaks.push_back(point.first);
    std::size_t nextBreak = 0;

    RunResult result;
    result.absTol = io.absTol;
    result.table = resultColumns(reactor);
    for (std::size_t i = 0; i < result.table.columns.size(); ++i) {
        const std::string& name = result.table.columns[i].name;
        if (name == "time" || name == "temperature" || name.rfind("conversion ", 0) == 0 ||
            name == "DPn overall" || name == "DPw overall" || name == "Mn overall" || name == "Mw overall" ||
            name == "dispersity overall")
            result.summaryColumns.push_back(i);
    }
    result.table.rows.push_back(resultRow(reactor, 0.0, y0));

    for (int i = 1; i < options.points; ++i) {
        const double tout = i + 1 == options.points ? options.until
                                                    : options.until * static_cast<double>(i) /
                                                          static_cast<double>(options.points - 1);
        while (nextBreak < breaks.size() && breaks[nextBreak] < tout) {
            solver.advanceTo(breaks[nextBreak++]);
        }
        solver.advanceTo(tout);
        result.table.rows.push_back(resultRow(reactor, tout, solver.state()));
    }
    bar.finish();
    result.steps = solver.steps();
    return result;
}

}  // namespace qelt::simulate
